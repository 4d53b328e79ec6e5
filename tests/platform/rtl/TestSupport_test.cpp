#include "qzTestGrowth.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

long ThreadPageFaults()
{
    rusage usage {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The page faults of taking, writing and freeing Count blocks of 1 MiB, one after the other.
long ChurnFaults(int Count)
{
    constexpr size_t block = 1024 * 1024;
    const long before = ThreadPageFaults();
    for (int i = 0; i < Count; ++i) {
        // Through a volatile pointer: the compiler would drop a block written and freed at once.
        char* volatile p = static_cast<char*>(std::malloc(block));
        std::memset(p, i, block);
        std::free(p);
    }
    return ThreadPageFaults() - before;
}

// Whether glibc maps a block of Bytes of its own, seen without changing its mmap threshold: glibc raises the
// threshold when a mapped block is freed, to the block's size, so the block is shrunk to a page first.
bool MapsBlockOf(size_t Bytes)
{
    const size_t before = ::mallinfo2().hblks;
    void* volatile block = std::malloc(Bytes);
    const bool mapped = ::mallinfo2().hblks > before;
    void* shrunk = std::realloc(block, 1);
    std::free(shrunk != nullptr ? shrunk : block);
    return mapped;
}

} // namespace

TEST(QzTestSupport, QtStringsPrintAsText)
{
    struct Case {
        const char* name;
        std::string printed;
        const char* expected;
    };
    const QString mark = QStringLiteral("\uFEFFa\"b\\c") + QChar(0xD800) + QStringLiteral("\u00E9\n");
    const Case cases[] = {
        { "text with a mark, quotes, a lone surrogate and a control", testing::PrintToString(mark),
            "u\"\\uFEFFa\\\"b\\\\c\\uD800\xC3\xA9\\u000A\"" },
        { "character beyond the first plane", testing::PrintToString(QString::fromUcs4(U"x\U0001F600")),
            "u\"x\xF0\x9F\x98\x80\"" },
        { "list", testing::PrintToString(QStringList { QStringLiteral("a"), QString() }),
            "{ u\"a\", u\"\" }" },
        { "view", testing::PrintToString(QStringView(u"v")), "u\"v\"" },
        { "character", testing::PrintToString(QChar(u'\t')), "u\"\\u0009\"" },
        { "bytes", testing::PrintToString(QByteArray("caf\xE9\0\"", 6)), "\"caf\\xE9\\x00\\\"\"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.printed, c.expected);
    }
}

// A helper of the growth tests leaves the allocator as it found it: glibc maps the blocks it mapped before
// (a helper that freed a mapped block just under 32 MiB raised glibc's mmap threshold to that size, so that
// blocks of 4 to 31 MiB came from the heap ever after), and blocks taken and freed after it cost no more page
// faults than before it (a helper that fixed the allocator's thresholds made each block of 1 MiB come from
// the system again: 256 faults a block).
TEST(QzTestSupport, AWarmedHeapLeavesTheAllocatorAsItFoundIt)
{
    // Which blocks glibc maps; the sanitizers' allocator takes glibc's place.
    constexpr size_t mib = 1024 * 1024;
    std::vector<size_t> sizes;
    if (!qztest::Sanitized) {
        ASSERT_TRUE(MapsBlockOf(40 * mib)) << "glibc maps every block over 32 MiB";
        sizes = { 4 * mib, 16 * mib, 31 * mib };
    }
    ChurnFaults(2);
    const long plain = ChurnFaults(200);
    std::vector<bool> mapped;
    for (const size_t size : sizes)
        mapped.push_back(MapsBlockOf(size));
    {
        const qztest::TWarmHeap warm;
        qztest::LeastThreadCpuNs(2, [] { ChurnFaults(4); });
    }
    for (size_t i = 0; i < sizes.size(); ++i)
        EXPECT_EQ(MapsBlockOf(sizes[i]), mapped[i]) << sizes[i] / mib << " MiB, mapped before: " << mapped[i];
    const long after = ChurnFaults(200);
    EXPECT_LE(after, plain + plain / 2 + 1024) << plain << " faults before, " << after << " after";
}
