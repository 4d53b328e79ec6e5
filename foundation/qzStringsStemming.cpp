#include "foundation/qzStringsStemming.h"

#include "foundation/qzStringsCore.h"
#include "foundation/qzStringsFormat.h"
#include "foundation/qzStringsPatterns.h"
#include "foundation/qzStringsReplace.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/HashedStringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/stemmer/Stemmer.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>

namespace {

struct Language {
    const char* code; // of the UTF-16 operations and the stop-word files
    const char* cacheCode; // of the cached variant
    TStemmerLanguage stemmer;
};

const Language kLanguages[] = {
    { "en", "en", slEnglish },
    { "fr", "fr", slFrench },
    { "sp", "es", slSpanish },
    { "it", "it", slItalian },
    { "hu", "hu", slHungarian },
    { "da", "da", slDanish },
    { "fi", "fi", slFinnish },
    { "no", "no", slNorwegian },
    { "po", "po", slPorter },
    { "pt", "pt", slPortuguese },
    { "ro", "ro", slRomanian },
    { "ru", "ru", slRussian },
    { "sw", "sv", slSwedish },
    { "de", "de", slGerman },
};

const Language* FindLanguage(const QString& id, bool cacheCodes)
{
    const QString code = LowerCaseW(Trim(id));
    for (const Language& language : kLanguages)
        if (code == QLatin1String(cacheCodes ? language.cacheCode : language.code))
            return &language;
    return nullptr;
}

QString Separators(bool removeNumerical)
{
    return removeNumerical ? QStringLiteral("\r,1,2,3,4,5,6,7,8,9,0,\n,', ") : QStringLiteral("\r,\n,', ");
}

// Everything but ASCII letters, digits and "_" becomes a blank, umlauts two letters. Russian would
// lose every letter that way: there, every letter and digit stays.
QString Flatten(const QString& text, const Language* language)
{
    if (language && language->stemmer == slRussian) {
        QString result = text;
        for (QChar& c : result)
            if (!c.isLetterOrNumber() && c != u'_')
                c = u' ';
        return result;
    }
    return TqzStringsFormat::FlatStringW(text, u' ', true);
}

TStringList Words(const QString& text, bool removeNumerical)
{
    TStringList words;
    TqzStringsPatterns::GetEachFragment(text, true, Separators(removeNumerical), words);
    return words;
}

QString RemoveWords(const QString& content, const TStrings& words)
{
    QString result = content;
    for (int i = 0; i < words.Count(); ++i)
        result = TqzStringsReplace::ReplaceW(result, u' ' + words[i] + u' ', QStringLiteral(" "), true);
    return result;
}

QString StopWordFile(const QString& folder, const Language& language)
{
    if (folder.isEmpty())
        return QString();
    QString path = folder;
    if (!path.endsWith(u'/'))
        path += u'/';
    return path + QStringLiteral("stopList_") + QLatin1String(language.code) + QStringLiteral(".txt");
}

// A stop-word file as text: UTF-8 when it is valid UTF-8, otherwise the ANSI code page.
std::optional<QString> ReadTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = AnsiToUnicode(bytes);
    return text;
}

// The holder of one cached list inside the object hash list.
class TStopWordList : public TObject {
public:
    explicit TStopWordList(std::shared_ptr<const TStringList> AWords)
        : Words(std::move(AWords))
    {
    }
    std::shared_ptr<const TStringList> Words;
};

} // namespace

TStrings& TqzStringsStemming::StemStringW(const QString& Content, const QString& PathStemLanguageFiles,
    const QString& LanguageID, bool ToLowerCase, bool RemoveNumerical, int MinSizeWord, TStrings& StringList,
    bool UseStopWordList)
{
    const Language* language = FindLanguage(LanguageID, false);
    QString text = Content;
    if (UseStopWordList && language) {
        const QString file = StopWordFile(PathStemLanguageFiles, *language);
        if (!file.isEmpty() && QFileInfo(file).isFile())
            text = DeleteStopWords(text, file);
    }
    if (ToLowerCase)
        text = LowerCaseW(text);
    const TStringList words = Words(Flatten(text, language), RemoveNumerical);
    if (!language) {
        for (int i = 0; i < words.Count(); ++i) {
            const QString word = Trim(words[i]);
            if (!word.isEmpty())
                StringList.Add(word);
        }
        return StringList;
    }
    TStemmer stemmer(language->stemmer);
    for (int i = 0; i < words.Count(); ++i) {
        const QString word = words[i];
        if (!word.isEmpty() && word.size() >= MinSizeWord)
            StringList.Add(Trim(stemmer.Stem(word)));
    }
    return StringList;
}

QString TqzStringsStemming::StemStringW(const QString& SingleWord, const QString& LanguageID,
    bool ToLowerCase, bool RemoveNumerical, int MinSizeWord)
{
    const Language* language = FindLanguage(LanguageID, false);
    if (!language)
        return SingleWord;
    const QString text = ToLowerCase ? LowerCaseW(SingleWord) : SingleWord;
    const QString joined = Trim(Words(Flatten(text, language), RemoveNumerical).Text());
    if (joined.isEmpty() || joined.size() < MinSizeWord)
        return QString();
    TStemmer stemmer(language->stemmer);
    return Trim(stemmer.Stem(joined));
}

TStrings& TqzStringsStemming::StemStringUseCacheW(const QString& Content, const QString& LanguageID,
    bool ToLowerCase, bool RemoveNumerical, int MinSizeWord, TStrings& StringList, bool UseStopWordList)
{
    const Language* language = FindLanguage(LanguageID, true);
    QString text = Flatten(Content, language);
    if (UseStopWordList && language)
        text = DeleteStopWords(text, LanguageID, QString(), true, ToLowerCase, true);
    if (ToLowerCase)
        text = LowerCaseW(text);
    const TStringList words = Words(text, RemoveNumerical);
    if (!language) {
        for (int i = 0; i < words.Count(); ++i) {
            const QString word = Trim(words[i]);
            if (!word.isEmpty())
                StringList.Add(word);
        }
        return StringList;
    }
    // Russian has no letters in the ANSI code page: its words go to the stemmer as they are.
    if (language->stemmer == slRussian) {
        TStemmer stemmer(language->stemmer);
        for (int i = 0; i < words.Count(); ++i)
            if (!words[i].isEmpty() && words[i].size() >= MinSizeWord)
                StringList.Add(Trim(stemmer.Stem(words[i])));
        return StringList;
    }
    TAnsiStemmer stemmer(language->stemmer);
    for (int i = 0; i < words.Count(); ++i)
        if (!words[i].isEmpty() && words[i].size() >= MinSizeWord)
            StringList.Add(Trim(AnsiToUnicode(stemmer.Stem(UnicodeToAnsi(words[i])))));
    return StringList;
}

QString TqzStringsStemming::DeleteStopWords(const QString& Content, const QString& FilePath)
{
    const std::optional<QString> text = ReadTextFile(FilePath);
    if (!text)
        return Content;
    THashedStringList words;
    words.SetText(*text);
    return RemoveWords(Content, words);
}

QString TqzStringsStemming::DeleteStopWords(const QString& Content, const QString& LanguageId,
    const QString& ListAsStringSeparatorCRLF, bool TrimBefore, bool IgnoreCase, const bool UseCache)
{
    QString text = Content;
    if (TrimBefore)
        text = Trim(text);
    if (IgnoreCase)
        text = LowerCaseW(text);
    if (UseCache) {
        const std::shared_ptr<const TStringList> words
            = TqzStopwordCache::GetInstance()->GetListForLanguage(LanguageId);
        return words ? RemoveWords(text, *words) : text;
    }
    TStringList words;
    words.SetText(ListAsStringSeparatorCRLF);
    return RemoveWords(text, words);
}

TqzStopwordCache::TqzStopwordCache()
{
    StopWordLists.SetOwnObjects(true);
}

TqzStopwordCache::~TqzStopwordCache() = default;

TqzStopwordCache* TqzStopwordCache::GetInstance()
{
    static TqzStopwordCache instance;
    return &instance;
}

std::shared_ptr<const TStringList> TqzStopwordCache::GetListForLanguage(const QString& LanguageID) const
{
    const std::lock_guard lock(FLock);
    const auto* holder = static_cast<const TStopWordList*>(StopWordLists.Get(LanguageID));
    return holder ? holder->Words : nullptr;
}

bool TqzStopwordCache::IsInCache(const QString& LanguageID) const
{
    const std::lock_guard lock(FLock);
    return StopWordLists.Get(LanguageID) != nullptr;
}

bool TqzStopwordCache::SetListForLanguage(const QString& ListAsStringCRLFSeperated, const QString& LanguageId)
{
    if (Trim(ListAsStringCRLFSeperated).isEmpty())
        return false;
    auto words = std::make_shared<TStringList>();
    words->SetText(ListAsStringCRLFSeperated);
    const std::lock_guard lock(FLock);
    if (StopWordLists.Get(LanguageId))
        return false;
    auto holder = std::make_unique<TStopWordList>(std::move(words));
    StopWordLists.Put(LanguageId, holder.get(), false);
    holder.release();
    return true;
}

bool TqzStopwordCache::RemoveListForLanguage(const QString& LanguageID)
{
    const std::lock_guard lock(FLock);
    while (StopWordLists.Contains(LanguageID))
        StopWordLists.Remove(LanguageID);
    return true;
}
