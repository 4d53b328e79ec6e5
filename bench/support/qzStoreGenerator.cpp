/*
 * Produces deterministic translation data for benchmarks. Item derives one entry purely from the
 * application, language and entry indices: the entry index picks the type and names, and a hash of
 * all three picks the text. FillTranslation loads such entries into a TqzTranslation, WriteStore
 * saves one per application and language through a connection string, and WriteXMLStore writes the
 * same items into one XML document. Because Item depends only on its indices, both stores hold
 * identical texts.
 */
#include "bench/support/qzStoreGenerator.h"

#include "platform/xml/XMLDoc.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationTools.h"

#include <QHash>

namespace {

// Indices below this count use these codes; beyond it, Language composes two letters.
const char* const LanguageCodes[]
    = { "EN", "DE", "FR", "IT", "ES", "NL", "PL", "CS", "HU", "PT", "SV", "DA" };
constexpr int LanguageCodeCount = int(sizeof LanguageCodes / sizeof LanguageCodes[0]);

// Holds accented Latin, several non-Latin scripts, a character outside the Basic Multilingual
// Plane, quotes and markup characters.
const char16_t* const Words[] = { u"Grüße", u"Straße", u"naïve", u"Ångström", u"日本語", u"Ελληνικά",
    u"Кириллица", u"עברית", u"العربية", u"ℕ≠∅", u"😀✓", u"save", u"open", u"\"quoted\"", u"<tag> & more" };
constexpr int WordCount = int(sizeof Words / sizeof Words[0]);

// A small deterministic mix so that texts differ per entry and language.
unsigned Mix(int A, int B, int C)
{
    // Each argument is xored in and then multiplied, so changing any one of them changes the bits
    // that every later step mixes; unsigned arithmetic wraps.
    unsigned h = 2166136261u;
    for (int v : { A, B, C }) {
        h ^= unsigned(v);
        h *= 16777619u;
    }
    return h;
}

} // namespace

QString TqzStoreGenerator::Application(int Index)
{
    // Index 0 gives "APP01" and index 11 gives "APP12".
    return QStringLiteral("APP%1").arg(Index + 1, 2, 10, QLatin1Char('0'));
}

QString TqzStoreGenerator::Language(int Index)
{
    if (Index < LanguageCodeCount)
        return QString::fromLatin1(LanguageCodes[Index]);
    // Index 12 gives "AM" and index 27 gives "BB".
    return QString(QChar(u'A' + (Index / 26) % 26)) + QChar(u'A' + Index % 26);
}

QStringList TqzStoreGenerator::Languages(int Count)
{
    QStringList codes;
    for (int i = 0; i < Count; ++i)
        codes << Language(i);
    return codes;
}

TqzTranslationItem TqzStoreGenerator::Item(int Application, int Language, int Entry)
{
    TqzTranslationItem item;
    item.Status = qzTIS_Active;
    // Entries repeat in blocks of ten: 0-5 are components, 6-7 items, 8-9 messages. Entry 243 is
    // component CONTROL_243 in FORM1 with TCLASS3, while entry 247 is ITEM_247.
    const int kind = Entry % 10;
    if (kind < 6) {
        item.ItemType = qzLIT_Component;
        item.Form = QStringLiteral("FORM%1").arg(Entry / 240);
        item.ClassName = QStringLiteral("TCLASS%1").arg(Entry % 4);
        item.Control = QStringLiteral("CONTROL_%1").arg(Entry);
    } else if (kind < 8) {
        item.ItemType = qzLIT_Item;
        item.Control = QStringLiteral("ITEM_%1").arg(Entry);
    } else {
        item.ItemType = qzLIT_Message;
        item.Control = QStringLiteral("MSG_%1").arg(Entry);
    }
    // h chooses one to four words, line breaks when h % 5 == 0, a description when h % 3 == 0, and
    // a second note line when h % 15 == 0, which always comes with a description.
    const unsigned h = Mix(Application, Language, Entry);
    QString text
        = QStringLiteral("%1 %2 #%3").arg(TqzStoreGenerator::Language(Language)).arg(Entry).arg(h % 1000);
    // Word w is Words[(h >> 3w) % 15], taking a separate bit window of h for each word.
    for (unsigned w = 0; w < 1 + h % 4; ++w)
        text += QLatin1Char(' ') + QString::fromUtf16(Words[(h >> (3 * w)) % WordCount]);
    if (h % 5 == 0)
        text += QStringLiteral("\r\nsecond line %1\r\n\r\nlast line").arg(Entry);
    item.Text = text;
    if (h % 3 == 0)
        item.Description = QStringLiteral("Note for %1: käse \"%2\"").arg(item.Control).arg(h % 97);
    if (h % 15 == 0)
        item.Description += QStringLiteral("\r\nsecond note line");
    return item;
}

QString TqzStoreGenerator::ItemKey(int Entry)
{
    // Application 0 and language 0 are used because the type, form, class and control that Item
    // sets depend only on Entry.
    return TqzTranslationTools::GetItemKey(Item(0, 0, Entry));
}

void TqzStoreGenerator::FillTranslation(
    TqzTranslation& Translation, int Application, int Language, int Entries)
{
    Translation.SetApplication(TqzStoreGenerator::Application(Application));
    Translation.SetLanguageCodeISO2(TqzStoreGenerator::Language(Language));
    for (int e = 0; e < Entries; ++e) {
        const TqzTranslationItem item = Item(Application, Language, e);
        Translation.Items.AddOrSetValue(TqzTranslationTools::GetItemKey(item), item);
    }
}

// The document is laid out as Applications, then one node per application carrying a Languages
// attribute, then kind nodes. Components nest further by form and class. Each entry holds one
// child per language code, containing the text and an optional Description.
void TqzStoreGenerator::WriteXMLStore(const QString& FileName, const TqzStoreShape& Shape)
{
    IXMLDocument doc = NewXMLDocument();
    IXMLNode applications
        = doc.AddChild(QStringLiteral("qzTranslation")).AddChild(QStringLiteral("Applications"));
    for (int a = 0; a < Shape.Applications; ++a) {
        const QStringList codes = Languages(Shape.LanguagesOf(a));
        IXMLNode app = applications.AddChild(Application(a));
        app.SetAttribute(QStringLiteral("Languages"), codes.join(QLatin1Char(',')));
        IXMLNodeList kinds = app.ChildNodes();
        // These caches are per application, so each form and class node is created once, on its
        // first entry; a default node in the hash stays null until it is set.
        QHash<QString, IXMLNode> forms;
        QHash<QString, IXMLNode> classes;
        for (int e = 0; e < Shape.Entries; ++e) {
            const TqzTranslationItem first = Item(a, 0, e);
            IXMLNode entry;
            if (first.ItemType == qzLIT_Component) {
                IXMLNode& form = forms[first.Form];
                if (!form)
                    form = kinds[QStringLiteral("Components")].AddChild(first.Form);
                IXMLNode& cls = classes[first.Form + QLatin1Char('.') + first.ClassName];
                if (!cls)
                    cls = form.AddChild(first.ClassName);
                entry = cls.AddChild(first.Control);
            } else
                entry = kinds[TqzTranslationTools::GetItemTypeLongStr(first.ItemType, true)].AddChild(
                    first.Control);
            for (int l = 0; l < codes.size(); ++l) {
                // Language 0 reuses the item already built for the entry's placement.
                const TqzTranslationItem item = l == 0 ? first : Item(a, l, e);
                IXMLNode language = entry.AddChild(codes[l]);
                if (!item.Description.isEmpty())
                    language.SetAttribute(QStringLiteral("Description"), item.Description);
                language.SetText(item.Text);
            }
        }
    }
    doc.SaveToFile(FileName);
}

void TqzStoreGenerator::WriteStore(const QString& ConnectionString, const TqzStoreShape& Shape)
{
    // Saves one TqzTranslation per application-language pair; LanguagesOf lets each application
    // have its own language count.
    for (int a = 0; a < Shape.Applications; ++a)
        for (int l = 0; l < Shape.LanguagesOf(a); ++l) {
            TqzTranslation translation(ConnectionString);
            FillTranslation(translation, a, l, Shape.Entries);
            translation.Save(true);
        }
}
