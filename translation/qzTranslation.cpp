/*
 * Holds one language's translation of an application: items keyed by their normalised names, each
 * with text, description and status, plus the application, language codes and connection string
 * that choose a store. Load, Save and Export hand the whole object to the DB, XML or T4 store by
 * the connection type, which is recomputed whenever the string is set. The intake methods add
 * active items: they trim and upper-case names, build the item key, trim texts and turn their line
 * breaks into CR LF, the UTF-8 variant doing all of it in one pass over the bytes. Lookups by
 * form, class and component read texts back, optionally through Format.
 */
#include "translation/qzTranslation.h"

#include "foundation/qzStrings.h"
#include "foundation/qzTextBlocks.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Utf.h"
#include "translation/qzTranslationDB.h"
#include "translation/qzTranslationT4.h"
#include "translation/qzTranslationTools.h"
#include "translation/qzTranslationXML.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Every LF that does not follow a CR becomes CR LF; lone CRs stay.
QString ToCrLf(const QString& S)
{
    // Texts without a lone LF are kept as they are, without a copy.
    qsizetype lone = 0;
    // The first pass only counts lone LFs so the result can be sized once: each adds one unit.
    for (qsizetype i = S.indexOf(QLatin1Char('\n')); i >= 0; i = S.indexOf(QLatin1Char('\n'), i + 1))
        if (i == 0 || S[i - 1] != QLatin1Char('\r'))
            ++lone;
    if (lone == 0)
        return S;
    QString result;
    result.reserve(S.size() + lone);
    qsizetype from = 0;
    for (qsizetype i = S.indexOf(QLatin1Char('\n')); i >= 0; i = S.indexOf(QLatin1Char('\n'), i + 1))
        if (i == 0 || S[i - 1] != QLatin1Char('\r')) {
            // Copies up to the LF and adds a CR; 'from' stays on the LF so it starts the next
            // piece. 'a\nb' becomes 'a\r\nb', while 'a\r\nb' is returned unchanged.
            result.append(QStringView(S).mid(from, i - from));
            result.append(QLatin1Char('\r'));
            from = i;
        }
    result.append(QStringView(S).mid(from));
    return result;
}

// A name that is already trimmed, upper-case ASCII without blanks needs no work (and no copy).
bool IsPlainName(const QString& S)
{
    // Control characters, blanks, non-ASCII and lower-case letters make a name not plain; an empty
    // name counts as plain.
    for (const QChar c : S) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u >= 0x80 || (u >= u'a' && u <= u'z'))
            return false;
    }
    return true;
}

QString KeyName(const QString& S)
{
    // Example: ' main ' becomes 'MAIN', while 'MAIN' is returned as it is.
    return IsPlainName(S) ? S : UpperCaseW(Trim(S));
}

QString IntakeText(const QString& S)
{
    // Only the first and last character decide whether Trim is needed; an empty text counts as
    // trimmed.
    const bool trimmed = S.isEmpty() || (S.front().unicode() > 0x20 && S.back().unicode() > 0x20);
    return ToCrLf(trimmed ? S : Trim(S));
}

// XML end-of-line handling: a document read from its file holds line breaks as LF only.
QString XMLLineBreaks(const QString& S)
{
    if (!S.contains(QLatin1Char('\r')))
        return S;
    QString result = S;
    // CR LF pairs go first, or each would turn into two LFs; the remaining lone CRs then become
    // LF, so 'a\r\nb\rc' gives 'a\nb\nc'.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

// IntakeText of the UTF-8 text S, after XMLLineBreaks when LoneCr says so, in one pass and one
// allocation, or none when Blocks is given. Anything but well-formed UTF-8 goes the general way,
// so that it reads as the conversion would read it.
QString IntakeTextUtf8(std::string_view S, bool LoneCr, TqzTextBlocks* Blocks)
{
    const auto* s = reinterpret_cast<const unsigned char*>(S.data());
    std::size_t from = 0;
    std::size_t to = S.size();
    // Characters up to the blank are single bytes in UTF-8 and trimmed as Trim trims them.
    while (from < to && s[from] <= 0x20)
        ++from;
    while (to > from && s[to - 1] <= 0x20)
        --to;
    // A text of blanks only gives an empty string without touching any buffer.
    if (from == to)
        return QString();
    const unsigned char* p = s + from;
    const unsigned char* const end = s + to;
    // A byte gives at most two units (a line break).
    thread_local std::vector<char16_t> buffer;
    // The thread-local buffer only grows and is reused by later calls on the same thread; with
    // Blocks the room comes from the blocks instead.
    if (!Blocks && buffer.size() < 2 * (to - from))
        buffer.resize(2 * (to - from));
    char16_t* const begin = Blocks ? Blocks->Reserve(qsizetype(2 * (to - from))) : buffer.data();
    char16_t* out = begin;
    // Fallback for any byte sequence the loop does not accept: the partial output is dropped and
    // the whole untrimmed input is converted and taken through IntakeText, which trims and applies
    // the line-break rules itself.
    const auto general = [&] {
        const QString read = Utf8ToUnicode(S);
        return IntakeText(LoneCr ? XMLLineBreaks(read) : read);
    };
    while (p < end) {
        // ASCII above CR is widened sixteen or eight bytes at a time, up to the first other byte.
        // The buffer has room for all units of a block: two units per byte were reserved.
#ifdef __SSE2__
        // The signed compare flags the bytes below 0x0E and those from 0x80 up.
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const unsigned stop = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x0E))));
            const __m128i zero = _mm_setzero_si128();
            // Bytes are widened to UTF-16 units by interleaving with zero; all 16 units are
            // stored, but only the run before the first flagged byte is kept, and later writes
            // overwrite the rest.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
            // countr_zero gives the position of the first flagged byte; with no flag the whole
            // block is plain ASCII.
            const int run = stop ? std::countr_zero(stop) : 16;
            out += run;
            p += run;
            if (run < 16)
                break;
        }
#else
        // The lowest flagged byte is exact: a borrow only flags bytes above a byte below CR.
        while (std::endian::native == std::endian::little && end - p >= 8) {
            constexpr std::uint64_t ones = 0x0101010101010101ULL;
            constexpr std::uint64_t highs = 0x8080808080808080ULL;
            std::uint64_t word = 0;
            std::memcpy(&word, p, 8);
            // The first term flags bytes from 0x80, the second sets the high bit of bytes below
            // 0x0E after 0x0E is subtracted from each byte.
            const std::uint64_t stop = (word & highs) | ((word - ones * 0x0E) & ~word & highs);
            // On little-endian the first byte sits in the lowest bits, so the trailing zero count
            // divided by 8 is its index.
            const int run = stop ? std::countr_zero(stop) / 8 : 8;
            for (int k = 0; k < 8; ++k)
                out[k] = char16_t(p[k]);
            out += run;
            p += run;
            if (run < 8)
                break;
        }
#endif
        if (p == end)
            break;
        const unsigned c = *p;
        // Bytes from 0x0E to 0x7F left after the block loops, such as a tail shorter than a block,
        // are copied one by one.
        if (c > '\r' && c < 0x80) {
            *out++ = char16_t(c);
            ++p;
            continue;
        }
        // CR LF stays a pair, a lone LF becomes CR LF, and a lone CR becomes CR LF only when
        // LoneCr is set, as XMLLineBreaks followed by ToCrLf would give: 'a\rb' turns into
        // 'a\r\nb' with LoneCr and stays as it is without. Other control bytes such as TAB pass
        // through.
        if (c < 0x80) {
            if (c == '\r' && p + 1 < end && p[1] == '\n') {
                *out++ = u'\r';
                *out++ = u'\n';
                p += 2;
            } else if (c == '\n' || (c == '\r' && LoneCr)) {
                *out++ = u'\r';
                *out++ = u'\n';
                ++p;
            } else {
                *out++ = char16_t(c);
                ++p;
            }
            continue;
        }
        // Continuation bytes 0x80 to 0xBF and the overlong leads 0xC0 and 0xC1 cannot start a
        // character.
        if (c < 0xC2)
            return general();
        // Runs of characters of one length, as words of most scripts are, stay in their loop.
        if (c < 0xE0) {
            do {
                if (end - p < 2 || (p[1] & 0xC0) != 0x80)
                    return general();
                *out++ = char16_t(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
                p += 2;
            } while (p < end && *p >= 0xC2 && *p < 0xE0);
            continue;
        }
        if (c < 0xF0) {
            do {
                // The second byte's range excludes overlong forms and surrogates.
                const unsigned lead = *p;
                const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
                const unsigned high = lead == 0xED ? 0x9F : 0xBF;
                // Example: E2 82 AC decodes to U+20AC.
                if (end - p < 3 || p[1] < low || p[1] > high || (p[2] & 0xC0) != 0x80)
                    return general();
                *out++ = char16_t(((lead & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
                p += 3;
            } while (p < end && *p >= 0xE0 && *p < 0xF0);
            continue;
        }
        // And here points past U+10FFFF.
        const unsigned low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned high = c == 0xF4 ? 0x8F : 0xBF;
        if (c > 0xF4 || end - p < 4 || p[1] < low || p[1] > high || (p[2] & 0xC0) != 0x80
            || (p[3] & 0xC0) != 0x80)
            return general();
        // Split into a surrogate pair: for U+1F600, minus 0x10000 is 0xF600, giving 0xD800 + 0x3D
        // = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        const char32_t point
            = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        *out++ = char16_t(0xD800 + ((point - 0x10000) >> 10));
        *out++ = char16_t(0xDC00 + ((point - 0x10000) & 0x3FF));
        p += 4;
    }
    // With Blocks the written units are taken from the blocks; otherwise they are copied out of
    // the shared buffer into a new QString.
    return Blocks ? Blocks->Take(out - begin) : QString(reinterpret_cast<const QChar*>(begin), out - begin);
}

} // namespace

TqzTranslation::TqzTranslation(const QString& ConnectionString)
{
    // An empty connection string selects the default store; the type is derived from whichever
    // string is kept.
    SetConnectionString(
        ConnectionString.isEmpty() ? TqzTranslationTools::GetDefaultConnectionString() : ConnectionString);
}

TqzTranslation::~TqzTranslation() = default;

void TqzTranslation::SetApplication(const QString& Value)
{
    FApplication = UpperCaseW(Value);
}

void TqzTranslation::SetConnectionString(const QString& Value)
{
    FConnectionString = Value;
    FConnectionType = TqzTranslationTools::GetConnectionType(Value);
}

void TqzTranslation::SetLanguageCodeISO2(const QString& Value)
{
    // Both codes come from the one value, so a code without a counterpart leaves that field empty,
    // as the tests show for 'ENG'.
    FLanguageCodeISO2 = TqzTranslationTools::GetLanguageISO2Code(Value);
    FLanguageCodeISO3 = TqzTranslationTools::GetLanguageISO3Code(Value);
}

void TqzTranslation::SetLanguageCodeISO3(const QString& Value)
{
    // Same conversion as for ISO2, so the value may be given in either form.
    SetLanguageCodeISO2(Value);
}

bool TqzTranslation::Load(const QString& Application, const QString& LanguageCode, const QString& Form)
{
    // Names are normalised before the store runs: application upper-cased, both codes derived from
    // LanguageCode, form trimmed and upper-cased; the overloads without a form pass an empty one.
    SetApplication(Application);
    SetLanguageCodeISO2(LanguageCode);
    SetLanguageCodeISO3(LanguageCode);
    const QString form = UpperCaseW(Trim(Form));
    switch (FConnectionType) {
    // MDB files and databases share the DB store.
    case qzTCT_MDB:
    case qzTCT_Database:
        return TqzTranslationDBStore::Load(*this, form);
    case qzTCT_XML:
        return TqzTranslationXMLStore::Load(*this, form);
    case qzTCT_T4:
        return TqzTranslationT4Store::Load(*this, form);
    default:
        // Unlike Save, an unknown type is an error here.
        throw Exception(QStringLiteral("unknown connection type"));
    }
}

bool TqzTranslation::Load(const QString& Application, const QString& LanguageCode)
{
    return Load(Application, LanguageCode, QString());
}

bool TqzTranslation::Load()
{
    // Copies: Load sets these very fields.
    const QString application = FApplication;
    const QString language = FLanguageCodeISO2;
    return Load(application, language, QString());
}

bool TqzTranslation::Save(bool Overwrite)
{
    switch (FConnectionType) {
    case qzTCT_MDB:
    case qzTCT_Database:
        return TqzTranslationDBStore::Save(*this, Overwrite);
    case qzTCT_XML:
        return TqzTranslationXMLStore::Save(*this, Overwrite);
    case qzTCT_T4:
        return TqzTranslationT4Store::Save(*this, Overwrite);
    default:
        // An unknown store is answered with false rather than an exception.
        return false;
    }
}

bool TqzTranslation::Export(const QString& ConnectionString)
{
    // The own string is kept and set back on both paths, so string and type return whether Save
    // answers or throws; the exception is rethrown unchanged.
    const QString own = FConnectionString;
    SetConnectionString(ConnectionString);
    try {
        const bool result = Save(true);
        SetConnectionString(own);
        return result;
    } catch (...) {
        SetConnectionString(own);
        throw;
    }
}

void TqzTranslation::DeleteItem(const QString& ItemKey)
{
    // Only marks the item: it stays in Items, is still found by lookups and listed by GetItemList;
    // an absent key is ignored, and the key is matched exactly as given.
    if (TqzTranslationItem* item = Items.Find(ItemKey))
        item->Status = qzTIS_Deleted;
}

void TqzTranslation::DeleteItem(const TqzTranslationItem& Item)
{
    // The key is derived from the item's names, so they may be given in any case and with
    // surrounding blanks.
    DeleteItem(TqzTranslationTools::GetItemKey(Item));
}

QString TqzTranslation::GetComponentText(
    const QString& Form, const QString& ClassName, const QString& Component, const QString& Default) const
{
    // Returns the text whatever the item's status, deleted items included.
    const TqzTranslationItem* item = Items.Find(TqzTranslationTools::GetItemKey(Form, ClassName, Component));
    return item ? item->Text : Default;
}

QString TqzTranslation::GetFormattedComponentText(const QString& Form, const QString& ClassName,
    const QString& Component, const QString& Default, std::span<const TVarRec> Args) const
{
    // Errors of Format pass to the caller.
    return Format(GetComponentText(Form, ClassName, Component, Default), Args);
}

QString TqzTranslation::GetFormattedComponentText(const QString& Form, const QString& ClassName,
    const QString& Component, const QString& Default, std::initializer_list<TVarRec> Args) const
{
    return GetFormattedComponentText(
        Form, ClassName, Component, Default, std::span<const TVarRec>(Args.begin(), Args.size()));
}

QString TqzTranslation::GetMetaTag(const QString& Tag, const QString& Default) const
{
    // Meta tags are items with empty form and class.
    return GetComponentText(QString(), QString(), Tag, Default);
}

QString TqzTranslation::GetFormattedTag(const QString& Tag, std::span<const TVarRec> Args) const
{
    try {
        // The fallback text is formatted as well, so a '%' in the tag name is read as a format
        // directive.
        return Format(
            GetMetaTag(Tag, QStringLiteral("METATAG ") + Tag + QStringLiteral(" NOT FOUND!")), Args);
    } catch (const Exception& e) {
        return QStringLiteral("METATAG ") + Tag + QStringLiteral(" CONVERSION EXCEPTION (") + e.Message()
            + QStringLiteral(")!");
    } catch (const std::exception& e) {
        return QStringLiteral("METATAG ") + Tag + QStringLiteral(" CONVERSION EXCEPTION (")
            + QString::fromUtf8(e.what()) + QStringLiteral(")!");
    }
}

QString TqzTranslation::GetFormattedTag(const QString& Tag, std::initializer_list<TVarRec> Args) const
{
    return GetFormattedTag(Tag, std::span<const TVarRec>(Args.begin(), Args.size()));
}

void TqzTranslation::GetItemList(const QString& Path, TStrings& List) const
{
    // Cleared first; only kind, form and class of the path filter, so its control part does not
    // matter, and deleted items are included in the order Items iterates.
    List.Clear();
    TqzTranslationItemType itemType = qzLIT_Unknown;
    QString form;
    QString className;
    QString control;
    TqzTranslationTools::SplitPath(Path, itemType, form, className, control);
    for (const auto& [key, item] : Items)
        if (item.ItemType == itemType && item.Form == form && item.ClassName == className)
            List.Add(TqzTranslationTools::GetItemPath(item));
}

void TqzTranslation::IntakeItem(TqzTranslationItemType ItemType, const QString& Form,
    const QString& ClassName, const QString& Control, const QString& Text, const QString& Description)
{
    TqzTranslationItem item;
    item.ItemType = ItemType;
    item.Form = Form;
    item.ClassName = ClassName;
    item.Control = Control;
    // The key is taken after the names are normalised and before the item is moved into the map;
    // an existing item under the key is replaced and becomes active again.
    QString key = IntakeNames(item);
    item.Text = IntakeText(Text);
    item.Description = IntakeText(Description);
    item.Status = qzTIS_Active;
    Items.AddOrSetValue(std::move(key), std::move(item));
}

QString TqzTranslation::IntakeNames(TqzTranslationItem& Entry)
{
    // Trims and upper-cases the three names in place; the returned key is built from these
    // normalised names.
    Entry.Form = KeyName(Entry.Form);
    Entry.ClassName = KeyName(Entry.ClassName);
    Entry.Control = KeyName(Entry.Control);
    // Plain names give the item key by joining them; anything else goes the general way.
    QString key;
    // Example: form 'MAIN', class '' and control 'OK' give 'MAIN.OK', empty parts adding no dot;
    // names still not plain after normalising, such as ones with inner blanks or non-ASCII
    // letters, go through GetItemKey.
    if (Entry.Form.isEmpty() && Entry.ClassName.isEmpty() && IsPlainName(Entry.Control))
        key = Entry.Control;
    else if (IsPlainName(Entry.Form) && IsPlainName(Entry.ClassName) && IsPlainName(Entry.Control)) {
        // Room for the three names and at most two dots.
        key.reserve(Entry.Form.size() + Entry.ClassName.size() + Entry.Control.size() + 2);
        if (!Entry.Form.isEmpty())
            key.append(Entry.Form).append(QLatin1Char('.'));
        if (!Entry.ClassName.isEmpty())
            key.append(Entry.ClassName).append(QLatin1Char('.'));
        key.append(Entry.Control);
    } else
        key = TqzTranslationTools::GetItemKey(Entry);
    return key;
}

void TqzTranslation::IntakeItem(
    const TqzTranslationItem& Entry, const QString& Key, const QString& Text, const QString& Description)
{
    // The caller supplies the key, and the names are copied as they are, without normalising.
    TqzTranslationItem item;
    item.ItemType = Entry.ItemType;
    item.Form = Entry.Form;
    item.ClassName = Entry.ClassName;
    item.Control = Entry.Control;
    item.Text = IntakeText(Text);
    item.Description = IntakeText(Description);
    item.Status = qzTIS_Active;
    Items.AddOrSetValue(Key, std::move(item));
}

void TqzTranslation::IntakeItemUtf8(const TqzTranslationItem& Entry, const QString& Key, std::size_t KeyHash,
    std::string_view Text, std::string_view Description, bool KeyIsNew, TqzTextBlocks* Texts)
{
    // Only the text gets the XML rule for lone CRs, the description does not. KeyIsNew lets AddNew
    // skip the lookup using the given hash, so it may only be set when Key is not yet in Items.
    TqzTranslationItem item = Entry;
    item.Text = IntakeTextUtf8(Text, true, Texts);
    item.Description = IntakeTextUtf8(Description, false, Texts);
    item.Status = qzTIS_Active;
    if (KeyIsNew)
        Items.AddNew(Key, KeyHash, std::move(item));
    else
        Items.AddOrSetValue(Key, KeyHash, std::move(item));
}
