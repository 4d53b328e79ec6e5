/*
 * Provides locale-aware comparison and sort keys on ICU collators, for UTF-16 strings and for
 * Windows-1252 byte strings. A Collators record holds a case-sensitive and a case-insensitive
 * collator for one locale. It is built lazily from the environment or through SetCollationLocale,
 * published through an atomic pointer and kept alive in a list, so readers never lock. Byte
 * strings are widened to UTF-16 through a cached table, except when both sides are ASCII, where
 * ICU compares them directly as UTF-8. Without a collator, comparisons and keys fall back to
 * code-unit order.
 */
#include "Collation.h"

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Utf.h"

#include <QStringView>
#include <QVarLengthArray>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Collators {
    QString localeName;
    std::unique_ptr<icu::Collator> exact; // tertiary: case counts
    std::unique_ptr<icu::Collator> noCase; // secondary: accents count, case does not
};

std::mutex collatorLock;
// The name SetCollationLocale last set; it stays empty until then, which means the environment
// locale. It is read and written under collatorLock.
QString chosenLocale;

QString UserCollationLocale()
{
    // LC_ALL overrides LC_COLLATE, which overrides LANG. Unset or empty variables are skipped, and
    // "C" is returned when none is set.
    for (const char* variable : { "LC_ALL", "LC_COLLATE", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return Utf8ToUnicode(value);
    }
    return QStringLiteral("C");
}

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" -> the root collation.
QByteArray IcuLocaleId(const QString& Name)
{
    QString id = Name;
    const qsizetype cut = id.indexOf(u'.');
    if (cut >= 0)
        id.truncate(cut);
    const qsizetype at = id.indexOf(u'@');
    if (at >= 0)
        id.truncate(at);
    if (id == u"C" || id == u"POSIX")
        return QByteArray("root");
    // Hyphens become underscores, so "en-US" yields "en_US".
    return id.replace(u'-', u'_').toLatin1();
}

std::unique_ptr<icu::Collator> MakeCollator(
    const icu::Locale& Locale, icu::Collator::ECollationStrength Strength)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> result(icu::Collator::createInstance(Locale, status));
    // A locale ICU cannot open falls back to the root collation. The result is still null only if
    // that also fails, which Compare treats as code-unit order.
    if (U_FAILURE(status) || !result) {
        status = U_ZERO_ERROR;
        result.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (result)
        result->setStrength(Strength);
    return result;
}

std::shared_ptr<Collators> MakeCollators(const QString& Name)
{
    auto next = std::make_shared<Collators>();
    next->localeName = Name;
    const icu::Locale locale(IcuLocaleId(Name).constData());
    next->exact = MakeCollator(locale, icu::Collator::TERTIARY);
    next->noCase = MakeCollator(locale, icu::Collator::SECONDARY);
    return next;
}

// Collators are made once per locale and then only read, which ICU allows from several threads.
// Replaced ones are kept, since a comparison may still run on them.
std::atomic<const Collators*> current { nullptr };
// Gains one entry per install and is never cleared, so every pointer ever published stays valid.
// It is only changed under collatorLock.
std::vector<std::shared_ptr<Collators>> made;

// Callers must hold collatorLock. An empty name means the user's environment locale.
void Install(const QString& Name)
{
    made.push_back(MakeCollators(Name.isEmpty() ? UserCollationLocale() : Name));
    // The release store pairs with the acquire loads in Current, so a reader that sees the pointer
    // also sees the built collators.
    current.store(made.back().get(), std::memory_order_release);
}

const Collators& Current()
{
    const Collators* c = current.load(std::memory_order_acquire);
    if (c)
        return *c;
    const std::lock_guard<std::mutex> guard(collatorLock);
    // Checked again under the lock so that two first callers do not both install.
    if (!current.load(std::memory_order_acquire))
        Install(chosenLocale);
    return *current.load(std::memory_order_acquire);
}

int Compare(const icu::Collator* Collator, const char16_t* S1, qsizetype N1, const char16_t* S2, qsizetype N2)
{
    // QStringView::compare orders by UTF-16 code unit, and its result is squeezed to -1, 0 or 1
    // like ICU's.
    if (!Collator) {
        const int c = QStringView(S1, N1).compare(QStringView(S2, N2));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = Collator->compare(reinterpret_cast<const UChar*>(S1), static_cast<int32_t>(N1),
        reinterpret_cast<const UChar*>(S2), static_cast<int32_t>(N2), status);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// Windows-1252 widened on the stack for the usual short entries, through one table read per byte.
using Widened = QVarLengthArray<char16_t, 256>;

const std::array<char16_t, 256>& AnsiUnits()
{
    static const std::array<char16_t, 256> units = [] {
        std::array<char16_t, 256> table {};
        for (int b = 0; b < 256; ++b)
            table[std::size_t(b)] = AnsiCharToUnicode(static_cast<unsigned char>(b));
        return table;
    }();
    return units;
}

// Runs of eight ASCII bytes widen without the table.
void WidenAnsiBytes(const unsigned char* In, qsizetype N, char16_t* Out)
{
    const std::array<char16_t, 256>& units = AnsiUnits();
    qsizetype i = 0;
    // A 20-byte entry runs two 8-byte blocks, then 4 bytes through the table. A block with any
    // byte at or above 0x80 is looked up byte by byte. memcpy reads the block without alignment
    // requirements.
    for (; i + 8 <= N; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, In + i, 8);
        if (word & 0x8080808080808080ull) {
            for (int k = 0; k < 8; ++k)
                Out[i + k] = units[In[i + k]];
        } else {
            for (int k = 0; k < 8; ++k)
                Out[i + k] = char16_t(In[i + k]);
        }
    }
    for (; i < N; ++i)
        Out[i] = units[In[i]];
}

void Widen(const QByteArray& Bytes, Widened& Out)
{
    // Stays on the stack up to 256 units and uses the heap only beyond that.
    Out.resize(Bytes.size());
    WidenAnsiBytes(reinterpret_cast<const unsigned char*>(Bytes.constData()), Bytes.size(), Out.data());
}

// A key whose byte order is the order Compare gives: ICU's sort key, or without a collator the
// code units big-endian.
QByteArray SortKey(const icu::Collator* Collator, const char16_t* S, qsizetype N)
{
    if (!Collator) {
        // Big-endian so that memcmp on keys matches code-unit order: 0x0100 becomes 01 00 and
        // sorts after 0x00FF as 00 FF.
        QByteArray key(N * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < N; ++i) {
            key[2 * i] = char(S[i] >> 8);
            key[2 * i + 1] = char(S[i] & 0xFF);
        }
        return key;
    }
    const auto* text = reinterpret_cast<const UChar*>(S);
    std::array<uint8_t, 512> buffer;
    // getSortKey returns the full length it needs even when the buffer is too small. A longer key
    // costs a second call into a buffer of exactly that size.
    const int32_t size = Collator->getSortKey(text, int32_t(N), buffer.data(), int32_t(buffer.size()));
    if (size <= int32_t(buffer.size()))
        return QByteArray(reinterpret_cast<const char*>(buffer.data()), size);
    QByteArray key(size, Qt::Uninitialized);
    Collator->getSortKey(text, int32_t(N), reinterpret_cast<uint8_t*>(key.data()), size);
    return key;
}

bool IsAscii(const QByteArray& Bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes.constData());
    const qsizetype n = Bytes.size();
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull)
            return false;
    }
    for (; i < n; ++i)
        if (p[i] & 0x80)
            return false;
    return true;
}

// ASCII is the same text in Windows-1252 and UTF-8, which the collator reads without widening.
bool CompareAsciiUtf8(const icu::Collator& Collator, const QByteArray& S1, const QByteArray& S2, int& Result)
{
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = Collator.compareUTF8(icu::StringPiece(S1.constData(), int32_t(S1.size())),
        icu::StringPiece(S2.constData(), int32_t(S2.size())), status);
    Result = r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
    return U_SUCCESS(status);
}

int CompareAnsi(const icu::Collator* Collator, const QByteArray& S1, const QByteArray& S2)
{
    int result = 0;
    // The UTF-8 shortcut needs a collator, two ASCII inputs and success from ICU. Otherwise both
    // sides are widened and compared as UTF-16.
    if (Collator && IsAscii(S1) && IsAscii(S2) && CompareAsciiUtf8(*Collator, S1, S2, result))
        return result;
    Widened a;
    Widened b;
    Widen(S1, a);
    Widen(S2, b);
    return Compare(Collator, a.constData(), a.size(), b.constData(), b.size());
}

} // namespace

int LocaleCompareStr(const QString& S1, const QString& S2)
{
    return Compare(Current().exact.get(), reinterpret_cast<const char16_t*>(S1.utf16()), S1.size(),
        reinterpret_cast<const char16_t*>(S2.utf16()), S2.size());
}

int LocaleCompareText(const QString& S1, const QString& S2)
{
    return Compare(Current().noCase.get(), reinterpret_cast<const char16_t*>(S1.utf16()), S1.size(),
        reinterpret_cast<const char16_t*>(S2.utf16()), S2.size());
}

int AnsiLocaleCompareStr(const QByteArray& S1, const QByteArray& S2)
{
    return CompareAnsi(Current().exact.get(), S1, S2);
}

int AnsiLocaleCompareText(const QByteArray& S1, const QByteArray& S2)
{
    return CompareAnsi(Current().noCase.get(), S1, S2);
}

// The collator pointer is fixed here, so a later SetCollationLocale does not change this probe.
// made keeps that collator alive. The widened text and its ASCII flag are cached, so each Compare
// widens only the entry.
TAnsiCollationProbe::TAnsiCollationProbe(const QByteArray& Text, bool CaseSensitive)
    : FCollator(CaseSensitive ? Current().exact.get() : Current().noCase.get())
    , FText(Text)
    , FAscii(IsAscii(Text))
{
    Widen(Text, FWide);
}

int TAnsiCollationProbe::Compare(const QByteArray& Entry) const
{
    int result = 0;
    // The entry is the first argument, so a negative result means the entry sorts before the probe
    // text.
    if (FCollator && FAscii && IsAscii(Entry) && CompareAsciiUtf8(*FCollator, Entry, FText, result))
        return result;
    Widened wide;
    Widen(Entry, wide);
    return ::Compare(FCollator, wide.constData(), wide.size(), FWide.constData(), FWide.size());
}

QByteArray AnsiCollationKey(const QByteArray& S, bool CaseSensitive)
{
    const Collators& c = Current();
    Widened wide;
    Widen(S, wide);
    // Uses the same collator choice as the comparisons, so sorting these keys with
    // CompareCollationKeys follows the order of the Ansi compare functions.
    return SortKey(CaseSensitive ? c.exact.get() : c.noCase.get(), wide.constData(), wide.size());
}

int CompareCollationKeys(const QByteArray& Key1, const QByteArray& Key2)
{
    const qsizetype n = std::min(Key1.size(), Key2.size());
    // memcmp is skipped when either key is empty. A key that is a prefix of the other sorts first,
    // so "ab" comes before "abc".
    const int c = n > 0 ? std::memcmp(Key1.constData(), Key2.constData(), std::size_t(n)) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return Key1.size() < Key2.size() ? -1 : (Key1.size() > Key2.size() ? 1 : 0);
}

QString CollationLocaleName()
{
    // Returns the name as given or as read from the environment, not the ICU id; "de_DE.UTF-8"
    // stays as written.
    return Current().localeName;
}

// Always builds and publishes a new record, even for the locale already in use. Readers that
// already hold the old record keep it, because made retains it.
void SetCollationLocale(const QString& LocaleName)
{
    const std::lock_guard<std::mutex> guard(collatorLock);
    chosenLocale = LocaleName;
    Install(chosenLocale);
}
