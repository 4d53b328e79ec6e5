#include "foundation/qzTextBlocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

QString Make(TqzTextBlocks& Blocks, const QString& Text)
{
    char16_t* out = Blocks.Reserve(Text.size());
    std::copy(Text.utf16(), Text.utf16() + Text.size(), out);
    return Blocks.Take(Text.size());
}

} // namespace

// Texts share blocks but behave as strings of their own: they outlive the builder and each other,
// and a change to one never shows in another.
TEST(TqzTextBlocks, TextsBehaveAsStringsOfTheirOwn)
{
    std::vector<QString> texts;
    {
        TqzTextBlocks blocks;
        for (int i = 0; i < 3000; ++i)
            texts.push_back(Make(blocks, QStringLiteral("text %1 äø€😀").arg(i)));
        texts.push_back(Make(blocks, QString(10000, QLatin1Char('x'))));
        EXPECT_TRUE(blocks.Take(0).isNull());
    }
    for (int i = 0; i < 3000; ++i) {
        ASSERT_EQ(texts[std::size_t(i)], QStringLiteral("text %1 äø€😀").arg(i));
        ASSERT_EQ(texts[std::size_t(i)].utf16()[texts[std::size_t(i)].size()], 0);
    }
    EXPECT_EQ(texts.back(), QString(10000, QLatin1Char('x')));

    // Changes while the block is shared, and by the last text left in a block.
    texts[1].append(QStringLiteral(" more"));
    texts[2][0] = QLatin1Char('T');
    EXPECT_EQ(texts[1], QStringLiteral("text 1 äø€😀 more"));
    EXPECT_EQ(texts[2], QStringLiteral("Text 2 äø€😀"));
    EXPECT_EQ(texts[3], QStringLiteral("text 3 äø€😀"));
    QString last = texts[5];
    texts.clear();
    last.append(QString(5000, QLatin1Char('y')));
    last.prepend(QStringLiteral("<"));
    EXPECT_EQ(last, QStringLiteral("<text 5 äø€😀") + QString(5000, QLatin1Char('y')));
}
