#include "platform/xml/XMLInput.h"

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Utf.h"

#include <unicode/ucnv.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

bool IsBlank(char C)
{
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

bool IsAsciiLetter(char C)
{
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

bool IsAsciiDigit(char C)
{
    return C >= '0' && C <= '9';
}

// What may follow a byte that begins a sequence of more than one byte: its length (0 when the
// byte begins none) and the range of the second byte, which excludes overlong forms, surrogates
// and code points beyond U+10FFFF.
struct TUtf8Lead {
    unsigned char Length;
    unsigned char Low;
    unsigned char High;
};

constexpr std::array<TUtf8Lead, 256> Utf8Leads = [] {
    std::array<TUtf8Lead, 256> leads {};
    for (TUtf8Lead& lead : leads)
        lead = { 0, 0x80, 0xBF };
    for (int c = 0xC2; c <= 0xDF; ++c)
        leads[c].Length = 2;
    for (int c = 0xE0; c <= 0xEF; ++c)
        leads[c].Length = 3;
    leads[0xE0].Low = 0xA0;
    leads[0xED].High = 0x9F;
    for (int c = 0xF0; c <= 0xF4; ++c)
        leads[c].Length = 4;
    leads[0xF0].Low = 0x90;
    leads[0xF4].High = 0x8F;
    return leads;
}();

// Offset of the first byte from From on that does not begin a well-formed UTF-8 sequence, or -1;
// Ascii tells whether no byte from From on is above 0x7F.
qsizetype InvalidUtf8Scalar(const unsigned char* s, qsizetype n, qsizetype From, bool& Ascii)
{
    Ascii = true;
    qsizetype i = From;
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    while (i < n) {
        // ASCII is passed sixteen or eight bytes at a time, up to the first byte above it.
#ifdef __SSE2__
        while (i + 16 <= n) {
            const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
            if (high != 0) {
                i += std::countr_zero(unsigned(high));
                break;
            }
            i += 16;
        }
#endif
        if (std::endian::native == std::endian::little && i + 8 <= n) {
            std::uint64_t word = 0;
            std::memcpy(&word, s + i, 8);
            if ((word & highBits) == 0) {
                i += 8;
                continue;
            }
            i += std::countr_zero(word & highBits) / 8;
        } else {
            while (i < n && s[i] < 0x80)
                ++i;
            if (i >= n)
                break;
        }
        Ascii = false;
        // A run of sequences, as the words of most scripts are, stays in this loop.
        do {
            const unsigned c = s[i];
            if (c >= 0xC2 && c < 0xE0) {
                if (i + 1 >= n || (s[i + 1] & 0xC0) != 0x80)
                    return i;
                i += 2;
                continue;
            }
            const TUtf8Lead lead = Utf8Leads[c];
            if (lead.Length == 0 || i + lead.Length > n || s[i + 1] < lead.Low || s[i + 1] > lead.High)
                return i;
            if ((s[i + 2] & 0xC0) != 0x80)
                return i;
            if (lead.Length > 3 && (s[i + 3] & 0xC0) != 0x80)
                return i;
            i += lead.Length;
        } while (i < n && s[i] >= 0x80);
    }
    return -1;
}

#if defined(__x86_64__) || defined(__i386__)
#define QZ_UTF8_SSSE3 1

// The last place at or before End where a sequence begins, in text from From to End that is
// well-formed but for a sequence the end may cut: a check can start again there.
qsizetype SequenceStart(const unsigned char* s, qsizetype From, qsizetype End)
{
    qsizetype i = End;
    while (i > From && i > End - 4) {
        --i;
        if ((s[i] & 0xC0) != 0x80)
            break;
    }
    return i;
}

__attribute__((target("ssse3"))) inline __m128i Table16(const std::array<unsigned char, 16>& Bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes.data()));
}

// The faults a pair of a byte and the one before it can show, for the bytes named ("_" any bit).
constexpr unsigned char Utf8TooShort = 1 << 0; // 11______ 0_______, 11______ 11______
constexpr unsigned char Utf8TooLong = 1 << 1; // 0_______ 10______
constexpr unsigned char Utf8Overlong3 = 1 << 2; // 11100000 100_____
constexpr unsigned char Utf8TooLarge = 1 << 3; // 11110100 1001____ and above
constexpr unsigned char Utf8Surrogate = 1 << 4; // 11101101 101_____
constexpr unsigned char Utf8Overlong2 = 1 << 5; // 1100000_ 10______
constexpr unsigned char Utf8TooLarge1000 = 1 << 6; // 11110101 1000____ and above
constexpr unsigned char Utf8Overlong4 = 1 << 6; // 11110000 1000____
constexpr unsigned char Utf8TwoConts = 1 << 7; // 10______ 10______, right only inside a sequence

// The faults that hold whatever the low nibble of the first byte.
constexpr unsigned char Utf8Carry = Utf8TooShort | Utf8TooLong | Utf8TwoConts;
constexpr unsigned char Utf8Large = Utf8Carry | Utf8TooLarge | Utf8TooLarge1000;
constexpr unsigned char Utf8Second1000
    = Utf8TooLong | Utf8Overlong2 | Utf8TwoConts | Utf8Overlong3 | Utf8TooLarge1000 | Utf8Overlong4;
constexpr unsigned char Utf8Second1001
    = Utf8TooLong | Utf8Overlong2 | Utf8TwoConts | Utf8Overlong3 | Utf8TooLarge;
constexpr unsigned char Utf8Second101
    = Utf8TooLong | Utf8Overlong2 | Utf8TwoConts | Utf8Surrogate | Utf8TooLarge;
constexpr std::array<unsigned char, 16> Utf8FirstHigh = { Utf8TooLong, Utf8TooLong, Utf8TooLong, Utf8TooLong,
    Utf8TooLong, Utf8TooLong, Utf8TooLong, Utf8TooLong, Utf8TwoConts, Utf8TwoConts, Utf8TwoConts,
    Utf8TwoConts, Utf8TooShort | Utf8Overlong2, Utf8TooShort, Utf8TooShort | Utf8Overlong3 | Utf8Surrogate,
    Utf8TooShort | Utf8TooLarge | Utf8TooLarge1000 | Utf8Overlong4 };
constexpr std::array<unsigned char, 16> Utf8FirstLow
    = { Utf8Carry | Utf8Overlong3 | Utf8Overlong2 | Utf8Overlong4, Utf8Carry | Utf8Overlong2, Utf8Carry,
          Utf8Carry, Utf8Carry | Utf8TooLarge, Utf8Large, Utf8Large, Utf8Large, Utf8Large, Utf8Large,
          Utf8Large, Utf8Large, Utf8Large, Utf8Large | Utf8Surrogate, Utf8Large, Utf8Large };
constexpr std::array<unsigned char, 16> Utf8SecondHigh = { Utf8TooShort, Utf8TooShort, Utf8TooShort,
    Utf8TooShort, Utf8TooShort, Utf8TooShort, Utf8TooShort, Utf8TooShort, Utf8Second1000, Utf8Second1001,
    Utf8Second101, Utf8Second101, Utf8TooShort, Utf8TooShort, Utf8TooShort, Utf8TooShort };
// Above these the last three bytes of a block begin a sequence the block does not end.
constexpr std::array<unsigned char, 16> Utf8OpenMax
    = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xEF, 0xDF, 0xBF };

// Lookups of the high nibble of the first byte of a pair, its low nibble and the high nibble of
// the second: ANDed, the faults of the pair.
struct TUtf8Tables {
    __m128i FirstHigh;
    __m128i FirstLow;
    __m128i SecondHigh;
};

// The faults of the pairs that end in Block, Previous being the block before it.
__attribute__((target("ssse3"))) inline __m128i Utf8BlockFaults(
    const TUtf8Tables& Tables, __m128i Block, __m128i Previous)
{
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i first = _mm_alignr_epi8(Block, Previous, 15);
    const __m128i faults = _mm_and_si128(
        _mm_and_si128(_mm_shuffle_epi8(Tables.FirstHigh, _mm_and_si128(_mm_srli_epi16(first, 4), nibble)),
            _mm_shuffle_epi8(Tables.FirstLow, _mm_and_si128(first, nibble))),
        _mm_shuffle_epi8(Tables.SecondHigh, _mm_and_si128(_mm_srli_epi16(Block, 4), nibble)));
    // Two and three places after a three- or four-byte lead a byte must continue it: there two
    // continuations are right, and anything else is wrong.
    const __m128i third = _mm_subs_epu8(_mm_alignr_epi8(Block, Previous, 14), _mm_set1_epi8(0xE0 - 0x80));
    const __m128i fourth = _mm_subs_epu8(_mm_alignr_epi8(Block, Previous, 13), _mm_set1_epi8(0xF0 - 0x80));
    const __m128i must = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(char(0x80)));
    return _mm_xor_si128(must, faults);
}

__attribute__((target("ssse3"))) inline bool AnyBit(__m128i Bytes)
{
    return _mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, _mm_setzero_si128())) != 0xFFFF;
}

// Sixteen bytes at a time, every pair of bytes classed by three table lookups. Where a block
// fails, the bytes are checked one by one from the last sequence before the block, so that the
// offset is the one the byte-wise check gives.
__attribute__((target("ssse3"))) qsizetype InvalidUtf8Ssse3(
    const unsigned char* s, qsizetype n, qsizetype From, bool& Ascii)
{
    const TUtf8Tables tables { Table16(Utf8FirstHigh), Table16(Utf8FirstLow), Table16(Utf8SecondHigh) };
    const __m128i openMax = Table16(Utf8OpenMax);
    const __m128i zero = _mm_setzero_si128();

    __m128i previous = zero;
    __m128i open = zero;
    __m128i high = zero;
    qsizetype i = From;
    for (; i + 64 <= n; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        __m128i faults = open;
        open = zero;
        if (_mm_movemask_epi8(any) != 0) {
            high = _mm_or_si128(high, any);
            faults = _mm_or_si128(
                _mm_or_si128(Utf8BlockFaults(tables, a, previous), Utf8BlockFaults(tables, b, a)),
                _mm_or_si128(Utf8BlockFaults(tables, c, b), Utf8BlockFaults(tables, d, c)));
            open = _mm_subs_epu8(d, openMax);
        }
        // Otherwise ASCII throughout: only a sequence left open before is a fault.
        previous = d;
        if (AnyBit(faults))
            return InvalidUtf8Scalar(s, n, SequenceStart(s, From, i), Ascii);
    }
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        high = _mm_or_si128(high, a);
        if (AnyBit(Utf8BlockFaults(tables, a, previous)))
            return InvalidUtf8Scalar(s, n, SequenceStart(s, From, i), Ascii);
        previous = a;
    }
    // The rest, and a sequence the last block left open, byte by byte.
    const qsizetype bad = InvalidUtf8Scalar(s, n, SequenceStart(s, From, i), Ascii);
    Ascii = Ascii && _mm_movemask_epi8(high) == 0;
    return bad;
}

#define QZ_UTF8_AVX2 1

__attribute__((target("avx2"), always_inline)) inline __m256i Table32(
    const std::array<unsigned char, 16>& Bytes)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Bytes.data())));
}

// The bytes N places before those of Block, Previous being the block before it.
template <int N>
__attribute__((target("avx2"), always_inline)) inline __m256i Before(__m256i Block, __m256i Previous)
{
    return _mm256_alignr_epi8(Block, _mm256_permute2x128_si256(Previous, Block, 0x21), 16 - N);
}

struct TUtf8Tables32 {
    __m256i FirstHigh;
    __m256i FirstLow;
    __m256i SecondHigh;
};

// As Utf8BlockFaults, for 32 bytes.
__attribute__((target("avx2"), always_inline)) inline __m256i Utf8BlockFaults32(
    const TUtf8Tables32& Tables, __m256i Block, __m256i Previous)
{
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i first = Before<1>(Block, Previous);
    const __m256i faults = _mm256_and_si256(
        _mm256_and_si256(
            _mm256_shuffle_epi8(Tables.FirstHigh, _mm256_and_si256(_mm256_srli_epi16(first, 4), nibble)),
            _mm256_shuffle_epi8(Tables.FirstLow, _mm256_and_si256(first, nibble))),
        _mm256_shuffle_epi8(Tables.SecondHigh, _mm256_and_si256(_mm256_srli_epi16(Block, 4), nibble)));
    const __m256i third = _mm256_subs_epu8(Before<2>(Block, Previous), _mm256_set1_epi8(0xE0 - 0x80));
    const __m256i fourth = _mm256_subs_epu8(Before<3>(Block, Previous), _mm256_set1_epi8(0xF0 - 0x80));
    const __m256i must = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
    return _mm256_xor_si256(must, faults);
}

// As InvalidUtf8Ssse3, 32 bytes at a time.
__attribute__((target("avx2"))) qsizetype InvalidUtf8Avx2(
    const unsigned char* s, qsizetype n, qsizetype From, bool& Ascii)
{
    const TUtf8Tables32 tables { Table32(Utf8FirstHigh), Table32(Utf8FirstLow), Table32(Utf8SecondHigh) };
    // Only the last three bytes of the upper half matter.
    const __m256i openMax = _mm256_setr_m128i(
        _mm_set1_epi8(char(0xFF)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(Utf8OpenMax.data())));
    const __m256i zero = _mm256_setzero_si256();
    const auto load = [s](qsizetype At) { return reinterpret_cast<const __m256i*>(s + At); };

    __m256i previous = zero;
    __m256i open = zero;
    __m256i high = zero;
    qsizetype i = From;
    for (; i + 64 <= n; i += 64) {
        const __m256i a = _mm256_loadu_si256(load(i));
        const __m256i b = _mm256_loadu_si256(load(i + 32));
        const __m256i any = _mm256_or_si256(a, b);
        __m256i faults = open;
        open = zero;
        if (_mm256_movemask_epi8(any) != 0) {
            high = _mm256_or_si256(high, any);
            faults = _mm256_or_si256(Utf8BlockFaults32(tables, a, previous), Utf8BlockFaults32(tables, b, a));
            open = _mm256_subs_epu8(b, openMax);
        }
        previous = b;
        if (!_mm256_testz_si256(faults, faults))
            return InvalidUtf8Scalar(s, n, SequenceStart(s, From, i), Ascii);
    }
    // The rest, and a sequence the last block left open, byte by byte.
    const qsizetype bad = InvalidUtf8Scalar(s, n, SequenceStart(s, From, i), Ascii);
    Ascii = Ascii && _mm256_movemask_epi8(high) == 0;
    return bad;
}
#endif

qsizetype InvalidUtf8(
    const unsigned char* s, qsizetype n, qsizetype From, bool& Ascii, TXMLCheckWay Way = TXMLCheckWay::Widest)
{
#ifdef QZ_UTF8_SSSE3
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (avx2 && Way == TXMLCheckWay::Widest)
        return InvalidUtf8Avx2(s, n, From, Ascii);
    if (ssse3 && Way != TXMLCheckWay::Plain)
        return InvalidUtf8Ssse3(s, n, From, Ascii);
#endif
    (void)Way;
    return InvalidUtf8Scalar(s, n, From, Ascii);
}

qsizetype InvalidUtf8(const QByteArray& Data, qsizetype From, bool& Ascii)
{
    return InvalidUtf8(reinterpret_cast<const unsigned char*>(Data.constData()), Data.size(), From, Ascii);
}

bool IsAscii(const QByteArray& Data)
{
    bool ascii = true;
    InvalidUtf8(Data, 0, ascii);
    return ascii;
}

void SetFault(TXMLInput& In, const QString& Fault, const QByteArray& Text, qsizetype Offset)
{
    In.Fault = Fault;
    In.FaultText = Text;
    In.FaultOffset = Offset;
}

struct Declaration {
    QByteArray Encoding;
    qsizetype EncodingOffset = 0;
};

// Checks the declaration at From, if the text begins with one, and reads its encoding. Only the
// declaration's own grammar is accepted: references are not allowed in it.
bool ReadDeclaration(const QByteArray& Text, qsizetype From, Declaration& Decl, TXMLInput& In)
{
    const qsizetype n = Text.size();
    if (Text.mid(From, 5) != "<?xml" || From + 5 >= n || !(IsBlank(Text[From + 5]) || Text[From + 5] == '?'))
        return true;
    static const char* const names[] = { "version", "encoding", "standalone" };
    int next = 0;
    qsizetype i = From + 5;
    for (;;) {
        const qsizetype blanks = i;
        while (i < n && IsBlank(Text[i]))
            ++i;
        if (i + 1 < n && Text[i] == '?' && Text[i + 1] == '>')
            break;
        if (i >= n) {
            SetFault(In, QStringLiteral("unterminated XML declaration"), Text, From);
            return false;
        }
        const qsizetype nameStart = i;
        while (i < n && IsAsciiLetter(Text[i]))
            ++i;
        const QByteArray name = Text.mid(nameStart, i - nameStart);
        int which = next;
        while (which < 3 && name != names[which])
            ++which;
        if (i == blanks || which == 3 || (next == 0 && which != 0)) {
            SetFault(In,
                next == 0 ? QStringLiteral("the XML declaration has no version")
                          : QStringLiteral("malformed XML declaration"),
                Text, nameStart);
            return false;
        }
        while (i < n && IsBlank(Text[i]))
            ++i;
        if (i < n && Text[i] == '=')
            ++i;
        else {
            SetFault(In, QStringLiteral("malformed XML declaration"), Text, i);
            return false;
        }
        while (i < n && IsBlank(Text[i]))
            ++i;
        const char quote = i < n ? Text[i] : '\0';
        const qsizetype valueStart = i + 1;
        const qsizetype valueEnd = quote == '"' || quote == '\'' ? Text.indexOf(quote, valueStart) : -1;
        if (valueEnd < 0) {
            SetFault(In, QStringLiteral("malformed XML declaration"), Text, i);
            return false;
        }
        const QByteArray value = Text.mid(valueStart, valueEnd - valueStart);
        QString fault;
        if (which == 0)
            fault = XMLVersionFault(Utf8ToUnicode(value));
        else if (which == 1) {
            fault = XMLEncodingFault(Utf8ToUnicode(value));
            Decl.Encoding = value.toLower();
            Decl.EncodingOffset = valueStart;
        } else if (value != "yes" && value != "no")
            fault
                = QStringLiteral("standalone \"%1\" is neither \"yes\" nor \"no\"").arg(Utf8ToUnicode(value));
        if (!fault.isEmpty()) {
            SetFault(In, fault, Text, valueStart);
            return false;
        }
        next = which + 1;
        i = valueEnd + 1;
    }
    if (next == 0) {
        SetFault(In, QStringLiteral("the XML declaration has no version"), Text, From);
        return false;
    }
    return true;
}

// Decodes Data from From with an ICU converter; a sequence the encoding does not allow is a fault.
bool DecodeWithIcu(const QByteArray& Data, qsizetype From, const char* Encoding, TXMLInput& In)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, void (*)(UConverter*)> converter(
        ucnv_open(Encoding, &status), ucnv_close);
    if (U_FAILURE(status))
        return false;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const char* source = Data.constData() + From;
    const char* const sourceEnd = Data.constData() + Data.size();
    QString text;
    std::vector<UChar> chunk(16384);
    for (;;) {
        UChar* target = chunk.data();
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, chunk.data() + chunk.size(), &source, sourceEnd, nullptr,
            true, &status);
        text.append(reinterpret_cast<const QChar*>(chunk.data()), target - chunk.data());
        if (status == U_BUFFER_OVERFLOW_ERROR)
            continue;
        break;
    }
    if (U_FAILURE(status)) {
        // The place is counted in what was decoded before the fault.
        const QByteArray before = text.toUtf8();
        SetFault(In, QStringLiteral("the text is not well-formed %1").arg(QLatin1String(Encoding)), before,
            before.size());
        return true;
    }
    In.Utf8 = text.toUtf8();
    In.Ascii = IsAscii(In.Utf8);
    return true;
}

// The first C at or after From, or npos. The runs between markup are short: a loop in line
// passes them faster than a call.
std::size_t FindByte(std::string_view Text, std::size_t From, char C)
{
    const std::size_t n = Text.size();
    std::size_t i = From;
#ifdef __SSE2__
    const auto* s = reinterpret_cast<const unsigned char*>(Text.data());
    const __m128i wanted = _mm_set1_epi8(C);
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
        if (hits != 0)
            return i + std::size_t(std::countr_zero(hits));
    }
#endif
    for (; i < n; ++i)
        if (Text[i] == C)
            return i;
    return std::string_view::npos;
}

bool IsOneOf(const QByteArray& Name, std::initializer_list<const char*> Names)
{
    for (const char* n : Names)
        if (Name == n)
            return true;
    return false;
}

// Passes a comment, CDATA section or processing instruction, At being the "!" or "?" after its
// "<": where the look for names goes on, or npos when its names may not be ASCII.
std::size_t PassOtherMarkup(std::string_view Text, std::size_t At)
{
    std::size_t i = At;
    if (Text[i] == '?') {
        for (++i; i < Text.size() && !IsBlank(Text[i]) && Text[i] != '?'; ++i)
            if (static_cast<unsigned char>(Text[i]) >= 0x80)
                return std::string_view::npos;
        return Text.find("?>", i);
    }
    if (Text.compare(i, 3, "!--") == 0)
        return Text.find("-->", i + 3);
    if (Text.compare(i, 8, "![CDATA[") == 0)
        return Text.find("]]>", i + 8);
    return std::string_view::npos;
}

// The look from tag to tag, passing the runs between them sixteen bytes at a time where SSE2 is there.
bool NamesAreAsciiTagByTag(const char* Text, std::size_t Size)
{
    // Bytes a tag may hold between its quoted values without a closer look.
    static constexpr std::array<bool, 256> plain = [] {
        std::array<bool, 256> table {};
        for (int c = 0; c < 0x80; ++c)
            table[std::size_t(c)] = c != '>' && c != '"' && c != '\'' && c != '<';
        return table;
    }();
    const std::string_view text(Text, Size);
    const auto* s = reinterpret_cast<const unsigned char*>(Text);
    std::size_t i = 0;
    for (;;) {
        // Character data runs to the next markup.
        i = FindByte(text, i, '<');
        if (i == std::string_view::npos || ++i >= Size)
            return true;
        switch (text[i]) {
        case '/':
            // An end tag repeats the name of its start tag, as the parser makes sure.
            i = FindByte(text, i, '>');
            if (i == std::string_view::npos)
                return false;
            continue;
        case '!':
        case '?':
            i = PassOtherMarkup(text, i);
            if (i == std::string_view::npos)
                return false;
            continue;
        default:
            break;
        }
        // A start tag: names, blanks and "=" up to its end, values in quotes.
        for (;;) {
#ifdef __SSE2__
            // Sixteen bytes at a time up to the first that is not plain.
            for (; i + 16 <= Size; i += 16) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                const __m128i quotes = _mm_or_si128(
                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\'')));
                const __m128i brackets = _mm_or_si128(
                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')));
                const unsigned stops
                    = unsigned(_mm_movemask_epi8(_mm_or_si128(bytes, _mm_or_si128(quotes, brackets))));
                if (stops != 0) {
                    i += std::size_t(std::countr_zero(stops));
                    break;
                }
            }
#endif
            while (i < Size && plain[s[i]])
                ++i;
            if (i >= Size)
                return false;
            const char c = text[i];
            if (c == '>')
                break;
            if (c != '"' && c != '\'')
                return false;
            i = FindByte(text, i + 1, c);
            if (i == std::string_view::npos)
                return false;
            ++i;
        }
    }
}

#ifdef __SSE2__
// Bytes of a 64-byte stretch that matter to the look for names, one bit each.
struct TMarkupMasks {
    std::uint64_t Open = 0; // "<"
    std::uint64_t Close = 0; // ">"
    std::uint64_t Double = 0; // '"'
    std::uint64_t High = 0; // above 0x7F
    std::uint64_t SlashNext = 0; // followed by "/"
    std::uint64_t Odd = 0; // "'", "!" or "?"
    char After = ' '; // the byte after the stretch
};

// The masks of the 64 bytes at P, sixteen bytes at a time.
struct TMarkupMasks16 {
    static TMarkupMasks Of(const unsigned char* p)
    {
        TMarkupMasks m;
        std::uint64_t slash = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const auto bits
                = [k](__m128i Hits) { return std::uint64_t(unsigned(_mm_movemask_epi8(Hits))) << (16 * k); };
            const auto is = [&](char C) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(C)); };
            m.Open |= bits(is('<'));
            m.Close |= bits(is('>'));
            m.Double |= bits(is('"'));
            m.High |= bits(bytes);
            slash |= bits(is('/'));
            m.Odd |= bits(_mm_or_si128(is('\''), _mm_or_si128(is('!'), is('?'))));
        }
        m.SlashNext = slash >> 1;
        return m;
    }
};

#if defined(__x86_64__) || defined(__i386__)
#define QZ_MARKUP_AVX2 1

// The same, 32 bytes at a time.
struct TMarkupMasks32 {
    __attribute__((target("avx2"))) static std::uint64_t Bits(__m256i Low, __m256i High)
    {
        return std::uint64_t(unsigned(_mm256_movemask_epi8(Low)))
            | std::uint64_t(unsigned(_mm256_movemask_epi8(High))) << 32;
    }
    __attribute__((target("avx2"))) static __m256i Is(__m256i Bytes, char C)
    {
        return _mm256_cmpeq_epi8(Bytes, _mm256_set1_epi8(C));
    }
    __attribute__((target("avx2"))) static TMarkupMasks Of(const unsigned char* p)
    {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        TMarkupMasks m;
        m.Open = Bits(Is(low, '<'), Is(high, '<'));
        m.Close = Bits(Is(low, '>'), Is(high, '>'));
        m.Double = Bits(Is(low, '"'), Is(high, '"'));
        m.High = Bits(low, high);
        m.SlashNext = Bits(Is(low, '/'), Is(high, '/')) >> 1;
        m.Odd = Bits(_mm256_or_si256(Is(low, '\''), _mm256_or_si256(Is(low, '!'), Is(low, '?'))),
            _mm256_or_si256(Is(high, '\''), _mm256_or_si256(Is(high, '!'), Is(high, '?'))));
        return m;
    }
};
#endif

// The masks of the 64 bytes from From; those past Size are padding that does not matter.
template <typename Masks> TMarkupMasks MarkupMasks(const unsigned char* s, std::size_t From, std::size_t Size)
{
    if (Size - From > 64) {
        TMarkupMasks m = Masks::Of(s + From);
        m.After = char(s[From + 64]);
        return m;
    }
    unsigned char padded[64];
    std::memset(padded, ' ', sizeof padded);
    std::memcpy(padded, s + From, Size - From);
    return Masks::Of(padded);
}

enum class TMarkupState { Text, Tag, Double, Single, EndTag };

// Visits the bytes of the stretch at Base that matter in State one by one: "<" in character data;
// in a start tag its end, quotes, "<" and any byte above 0x7F, which is then in a name; in a value
// its closing quote; in an end tag its end. Returns 1 or 0 when that decides the answer, else -1
// and where the look goes on.
int VisitMarkup(
    std::string_view Text, const TMarkupMasks& M, std::size_t Base, TMarkupState& State, std::size_t& Next)
{
    using In = TMarkupState;
    const std::size_t size = Text.size();
    // Rare enough here to be found byte by byte.
    std::uint64_t single = 0;
    for (std::size_t k = 0; k < 64 && Base + k < size; ++k)
        single |= std::uint64_t(Text[Base + k] == '\'') << k;
    const std::uint64_t inTag = M.Open | M.Close | M.Double | single | M.High;
    Next = Base + 64;
    std::uint64_t from = ~std::uint64_t(0);
    for (;;) {
        std::uint64_t events = 0;
        switch (State) {
        case In::Text:
            events = M.Open;
            break;
        case In::Tag:
            events = inTag;
            break;
        case In::Double:
            events = M.Double;
            break;
        case In::Single:
            events = single;
            break;
        case In::EndTag:
            events = M.Close;
            break;
        }
        events &= from;
        if (events == 0)
            return -1;
        const int j = std::countr_zero(events);
        const std::size_t at = Base + std::size_t(j);
        from = j == 63 ? 0 : ~std::uint64_t(0) << (j + 1);
        switch (State) {
        case In::Text:
            if (at + 1 >= size)
                return 1;
            if (Text[at + 1] == '/')
                State = In::EndTag;
            else if (Text[at + 1] == '!' || Text[at + 1] == '?') {
                Next = PassOtherMarkup(Text, at + 1);
                if (Next == std::string_view::npos)
                    return 0;
                return -1;
            } else
                State = In::Tag;
            break;
        case In::Tag:
            if (Text[at] == '>')
                State = In::Text;
            else if (Text[at] == '"')
                State = In::Double;
            else if (Text[at] == '\'')
                State = In::Single;
            else
                return 0;
            break;
        case In::Double:
        case In::Single:
            State = In::Tag;
            break;
        case In::EndTag:
            State = In::Text;
            break;
        }
        if (from == 0)
            return -1;
    }
}

std::uint64_t AddWithCarry(std::uint64_t A, std::uint64_t B, bool CarryIn, bool& CarryOut)
{
    std::uint64_t sum = 0;
    const bool first = __builtin_add_overflow(A, B, &sum);
    const bool second = __builtin_add_overflow(sum, std::uint64_t(CarryIn), &sum);
    CarryOut = first || second;
    return sum;
}

// Bit i: whether an odd number of the bits up to i is set.
std::uint64_t PrefixXor(std::uint64_t Bits)
{
    for (int shift = 1; shift < 64; shift *= 2)
        Bits ^= Bits << shift;
    return Bits;
}

// The whole stretch at once, as VisitMarkup would pass it, when every "<" in it begins a start or
// end tag that the next ">" closes and no start tag holds "'", "!" or "?" (which also finds
// comments and processing instructions) or a ">" in a value: the tags are found by adding each
// "<" to the bits that are not ">", whose carry runs on to the ">" that closes it, and the values
// in them by the parity of the quotes. False when the stretch is not so plain; else Ascii tells
// whether no start tag holds a byte above 0x7F outside its values, and State is the state at the
// stretch's end.
bool PassPlainMarkup(const TMarkupMasks& M, TMarkupState& State, bool& Ascii)
{
    using In = TMarkupState;
    if (State == In::Single || (M.Open >> 63 != 0 && (M.After == '!' || M.After == '?')))
        return false;
    const std::uint64_t slashNext = M.SlashNext | std::uint64_t(M.After == '/') << 63;
    const std::uint64_t notClose = ~M.Close;
    bool out = false;
    // A "<" that takes a carry lies in a tag still open.
    if ((AddWithCarry(notClose, M.Open, State != In::Text, out) & M.Open) != 0)
        return false;
    const std::uint64_t starts = M.Open & ~slashNext;
    const std::uint64_t ends = M.Open & slashNext;
    bool startOut = false;
    const std::uint64_t inStart
        = (AddWithCarry(notClose, starts, State == In::Tag || State == In::Double, startOut) ^ notClose
              ^ starts)
        & notClose;
    bool endOut = false;
    AddWithCarry(notClose, ends, State == In::EndTag, endOut);
    if ((M.Odd & inStart) != 0)
        return false;
    const std::uint64_t quotes = M.Double & inStart;
    std::uint64_t values = quotes != 0 ? PrefixXor(quotes) : 0;
    if (State == In::Double)
        values = ~values;
    if ((M.Close & values) != 0)
        return false;
    Ascii = (M.High & inStart & ~values) == 0;
    State = startOut ? (values >> 63 != 0 ? In::Double : In::Tag) : endOut ? In::EndTag : In::Text;
    return true;
}

// The same look as from tag to tag, 64 bytes at a time: a stretch of plain tags at once, any
// other by the bytes that matter in it.
template <typename Masks> bool NamesAreAsciiByMasks(const char* Text, std::size_t Size)
{
    const std::string_view text(Text, Size);
    const auto* s = reinterpret_cast<const unsigned char*>(Text);
    TMarkupState state = TMarkupState::Text;
    std::size_t base = 0;
    while (base < Size) {
        const TMarkupMasks m = MarkupMasks<Masks>(s, base, Size);
        bool ascii = true;
        // The last stretch is visited, where a "<" at the very end ends the look.
        if (base + 64 < Size && PassPlainMarkup(m, state, ascii)) {
            if (!ascii)
                return false;
            base += 64;
            continue;
        }
        const int decided = VisitMarkup(text, m, base, state, base);
        if (decided >= 0)
            return decided == 1;
    }
    return state == TMarkupState::Text;
}

#ifdef QZ_MARKUP_AVX2
// The look with the masks made 32 bytes at a time, all of it compiled for AVX2.
__attribute__((target("avx2"), flatten)) bool NamesAreAsciiByMasks32(const char* Text, std::size_t Size)
{
    return NamesAreAsciiByMasks<TMarkupMasks32>(Text, Size);
}
#endif
#endif

} // namespace

bool XMLNamesAreAscii(const char* Text, std::size_t Size, TXMLCheckWay Way)
{
#ifdef __SSE2__
#ifdef QZ_MARKUP_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && Way == TXMLCheckWay::Widest)
        return NamesAreAsciiByMasks32(Text, Size);
#endif
    if (Way != TXMLCheckWay::Plain)
        return NamesAreAsciiByMasks<TMarkupMasks16>(Text, Size);
#endif
    (void)Way;
    return NamesAreAsciiTagByTag(Text, Size);
}

QString XMLVersionFault(const QString& Version)
{
    bool ok = Version.size() > 2 && Version.startsWith(QStringLiteral("1."));
    for (qsizetype i = 2; ok && i < Version.size(); ++i)
        ok = Version[i] >= u'0' && Version[i] <= u'9';
    return ok ? QString()
              : QStringLiteral("the XML version \"%1\" is not \"1.\" followed by digits").arg(Version);
}

QString XMLEncodingFault(const QString& Name)
{
    bool ok = !Name.isEmpty() && Name[0].unicode() < 0x80 && IsAsciiLetter(char(Name[0].unicode()));
    for (qsizetype i = 1; ok && i < Name.size(); ++i) {
        const char16_t c = Name[i].unicode();
        ok = c < 0x80
            && (IsAsciiLetter(char(c)) || IsAsciiDigit(char(c)) || c == u'.' || c == u'_' || c == u'-');
    }
    return ok ? QString() : QStringLiteral("\"%1\" is not an encoding name").arg(Name);
}

std::ptrdiff_t XMLInvalidUtf8(const char* Text, std::size_t Size, bool& Ascii, TXMLCheckWay Way)
{
    return InvalidUtf8(reinterpret_cast<const unsigned char*>(Text), qsizetype(Size), 0, Ascii, Way);
}

TXMLUtf8Check CheckXMLUtf8(const char* Text, std::size_t Size)
{
    TXMLUtf8Check check;
    bool ascii = false;
    check.Invalid = InvalidUtf8(QByteArray::fromRawData(Text, qsizetype(Size)), 0, ascii);
    check.AsciiNames = check.Invalid < 0 && (ascii || XMLNamesAreAscii(Text, Size));
    return check;
}

TXMLInput DecodeXMLInput(const QByteArray& Data, bool Decoded, bool CheckUtf8)
{
    TXMLInput in;
    Declaration decl;
    if (Decoded) {
        in.Utf8 = Data;
        in.Unchanged = true;
        in.Ascii = IsAscii(Data);
        ReadDeclaration(Data, Data.startsWith("\xEF\xBB\xBF") ? 3 : 0, decl, in);
        return in;
    }

    // A byte-order mark, or the first characters "<?" in a wide encoding, decide the encoding.
    const char* wide = nullptr;
    qsizetype from = 0;
    if (Data.startsWith(QByteArray("\xFF\xFE\0\0", 4)))
        wide = "UTF-32LE", from = 4;
    else if (Data.startsWith(QByteArray("\0\0\xFE\xFF", 4)))
        wide = "UTF-32BE", from = 4;
    else if (Data.startsWith("\xFF\xFE"))
        wide = "UTF-16LE", from = 2;
    else if (Data.startsWith("\xFE\xFF"))
        wide = "UTF-16BE", from = 2;
    else if (Data.startsWith(QByteArray("<\0?\0", 4)))
        wide = "UTF-16LE";
    else if (Data.startsWith(QByteArray("\0<\0?", 4)))
        wide = "UTF-16BE";
    if (wide) {
        DecodeWithIcu(Data, from, wide, in);
        if (in.Fault.isEmpty())
            ReadDeclaration(in.Utf8, 0, decl, in);
        return in;
    }

    const bool utf8Mark = Data.startsWith("\xEF\xBB\xBF");
    from = utf8Mark ? 3 : 0;
    if (!ReadDeclaration(Data, from, decl, in))
        return in;
    const QByteArray& encoding = decl.Encoding;
    if (utf8Mark || encoding.isEmpty() || IsOneOf(encoding, { "utf-8", "utf8" })) {
        if (CheckUtf8) {
            const qsizetype bad = InvalidUtf8(Data, from, in.Ascii);
            if (bad >= 0)
                SetFault(in, QStringLiteral("the text is not well-formed UTF-8"), Data, bad);
        } else
            in.Utf8Checked = false;
        in.Utf8 = Data;
        in.Unchanged = true;
    } else if (IsOneOf(encoding,
                   { "iso-8859-1", "iso_8859-1", "iso8859-1", "latin1", "latin-1", "l1", "cp819", "ibm819",
                       "iso-ir-100", "csisolatin1" })) {
        in.Utf8 = QString::fromLatin1(Data).toUtf8();
        in.Ascii = IsAscii(in.Utf8);
    } else if (IsOneOf(encoding, { "windows-1252", "cp1252", "x-cp1252" })) {
        in.Utf8 = AnsiToUnicode(Data).toUtf8();
        in.Ascii = IsAscii(in.Utf8);
    } else if (IsOneOf(encoding, { "us-ascii", "ascii" })) {
        in.Ascii = true;
        for (qsizetype i = from; i < Data.size() && in.Ascii; ++i)
            if (static_cast<unsigned char>(Data[i]) > 0x7F) {
                in.Ascii = false;
                SetFault(in, QStringLiteral("the text is not well-formed US-ASCII"), Data, i);
            }
        in.Utf8 = Data;
        in.Unchanged = true;
    } else if (encoding.startsWith("utf-16") || encoding.startsWith("utf-32") || encoding.startsWith("ucs-")
        || encoding.startsWith("utf16") || encoding.startsWith("utf32")) {
        SetFault(in,
            QStringLiteral("the document is not in the %1 encoding its declaration names")
                .arg(QString::fromLatin1(encoding)),
            Data, decl.EncodingOffset);
    } else if (!DecodeWithIcu(Data, from, encoding.constData(), in)) {
        SetFault(in, QStringLiteral("unsupported encoding \"%1\"").arg(QString::fromLatin1(encoding)), Data,
            decl.EncodingOffset);
    }
    return in;
}
