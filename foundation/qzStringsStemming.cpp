#include "foundation/qzStringsStemming.h"

#include "foundation/qzStringsCore.h"
#include "foundation/qzStringsFormat.h"
#include "foundation/qzStringsPatterns.h"
#include "foundation/qzStringsReplace.h"
#include "platform/rtl/CaseMap.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/HashedStringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/stemmer/Stemmer.h"

#include <QFileInfo>

#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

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
QString Flatten(QString text, const Language* language)
{
    if (language && language->stemmer == slRussian) {
        for (QChar& c : text)
            if (!c.isLetterOrNumber() && c != u'_')
                c = u' ';
        return text;
    }
    return TqzStringsFormat::FlatStringW(std::move(text), u' ', true);
}

TStringList Words(const QString& text, bool removeNumerical)
{
    TStringList words;
    TqzStringsPatterns::GetEachFragment(text, true, Separators(removeNumerical), words);
    return words;
}

// Hashing of texts by their views, so that views find texts kept as keys.
struct StemmingViewHash {
    using is_transparent = void;
    std::size_t operator()(QStringView v) const noexcept { return qHash(v); }
    std::size_t operator()(const QString& s) const noexcept { return qHash(QStringView(s)); }
};
struct StemmingViewEqual {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
};

// The non-empty words that GetEachFragment gives with the separators above, in one pass: the runs
// between blanks and apostrophes (and digits with removeNumerical); ForEachWord lower-cases them.
template <typename Visit> void ForEachWordRun(const QString& text, bool removeNumerical, Visit visit)
{
    const QStringView view(text);
    qsizetype from = 0;
    for (qsizetype i = 0; i <= view.size(); ++i) {
        const char16_t c = i < view.size() ? view[i].unicode() : u' ';
        if (c == u' ' || c == u'\'' || (removeNumerical && c >= u'0' && c <= u'9')) {
            if (i > from)
                visit(view.mid(from, i - from));
            from = i + 1;
        }
    }
}

template <typename Visit> void ForEachWord(const QString& text, bool removeNumerical, Visit visit)
{
    // Case mapping goes unit by unit, so each word is lower-cased on its own, and only when it holds
    // a unit that may change.
    QString lowered;
    ForEachWordRun(text, removeNumerical, [&](QStringView word) {
        for (const QChar c : word)
            if (c.unicode() >= 0x80 || (c >= u'A' && c <= u'Z')) {
                lowered = LowerCaseW(word.toString());
                visit(QStringView(lowered));
                return;
            }
        visit(word);
    });
}

bool IsAscii(QStringView word)
{
    for (const QChar c : word)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Trimmed stems of the words of one text, each word stemmed once: a text repeats most of its words.
class StemsOfText {
public:
    // ansi: the word goes to the stemmer through the ANSI code page and comes back from it.
    StemsOfText(TStemmerLanguage language, bool ansi)
        : FStemmer(language)
        , FAnsi(ansi)
    {
    }

    QString Stem(QStringView word)
    {
        const auto found = FStems.find(word);
        if (found != FStems.end())
            return found->second;
        QString stem = Trim(StemOnce(word.toString()));
        if (FStems.size() < kMostKept)
            FStems.emplace(word.toString(), stem);
        return stem;
    }

private:
    static constexpr std::size_t kMostKept = 1 << 16;

    // ASCII is the same in the ANSI code page: only other texts take the way through it.
    QString ThroughAnsi(const QString& text) const
    {
        return !FAnsi || IsAscii(text) ? text : AnsiToUnicode(UnicodeToAnsi(text));
    }

    QString StemOnce(const QString& word) { return ThroughAnsi(FStemmer.Stem(ThroughAnsi(word))); }

    TStemmer FStemmer;
    bool FAnsi;
    std::unordered_map<QString, QString, StemmingViewHash, StemmingViewEqual> FStems;
};

// The words of text appended to list: stemmed when a language is given and at least minSize long,
// otherwise trimmed and kept when not empty.
void AddWordsOf(const QString& text, const Language* language, bool ansi, bool removeNumerical, int minSize,
    TStrings& list)
{
    // A list that grows in small steps would move its entries many times over: it gets room for every
    // word at once.
    if (auto* plain = dynamic_cast<TStringList*>(&list)) {
        qsizetype words = 0;
        ForEachWordRun(text, removeNumerical, [&words](QStringView) { ++words; });
        const qsizetype wanted = qsizetype(plain->Count()) + words;
        if (wanted > plain->Capacity() && wanted <= std::numeric_limits<int>::max())
            plain->SetCapacity(static_cast<int>(wanted));
    }
    if (!language) {
        ForEachWord(text, removeNumerical, [&list](QStringView word) {
            const QString trimmed = Trim(word.toString());
            if (!trimmed.isEmpty())
                list.Add(trimmed);
        });
        return;
    }
    StemsOfText stems(language->stemmer, ansi);
    ForEachWord(text, removeNumerical, [&](QStringView word) {
        if (word.size() >= minSize)
            list.Add(stems.Stem(word));
    });
}

// The result of replacing, entry by entry in list order, every " " + entry + " " by one blank, ignoring
// case, as the case-insensitive replacement does it, from one index of the text. The text is a row of
// tokens between blanks; an entry is a row of one or more tokens. A match removes its tokens and one
// blank; the first and last tokens never match (no blank on their outer side), and the token behind a
// match lost its blank in front to the match, so in one pass the next match begins behind it.
// The text is taken whole: when no other copy shares it, the kept runs are moved to the front of its
// own storage instead of into a new text.
QString RemoveWords(QString content, const TStrings& words)
{
    const int count = words.Count();
    if (count == 0 || content.isEmpty())
        return content;

    // Keys: the upper-cased tokens of all entries.
    std::vector<QString> upperWords;
    upperWords.reserve(count);
    std::unordered_map<QStringView, int, StemmingViewHash, StemmingViewEqual> keys;
    std::vector<std::vector<int>> entryKeys(count);
    for (int i = 0; i < count; ++i) {
        upperWords.push_back(UpperCaseW(words[i]));
        const QStringView word(upperWords.back());
        qsizetype from = 0;
        for (;;) {
            const qsizetype blank = word.indexOf(u' ', from);
            const QStringView part = word.mid(from, (blank < 0 ? word.size() : blank) - from);
            const int key = keys.try_emplace(part, static_cast<int>(keys.size())).first->second;
            entryKeys[i].push_back(key);
            if (blank < 0)
                break;
            from = blank + 1;
        }
    }

    // Tokens of the text and the key of each (-1: no entry holds it). Case mapping goes unit by unit,
    // so a token is upper-cased on its own, and only when it holds a unit that may change.
    const QStringView text(content);
    std::vector<qsizetype> starts;
    std::vector<int> keyOf;
    starts.reserve(text.size() / 4 + 1);
    keyOf.reserve(starts.capacity());
    QString upperToken;
    const auto addToken = [&](qsizetype from, qsizetype to) {
        QStringView token = text.mid(from, to - from);
        for (const QChar c : token)
            if (c.unicode() >= 0x80 || (c >= u'a' && c <= u'z')) {
                upperToken.resize(token.size());
                QChar* out = upperToken.data();
                for (const QChar unit : token)
                    *out++ = WideUpperChar(unit);
                token = upperToken;
                break;
            }
        const auto found = keys.find(token);
        starts.push_back(from);
        keyOf.push_back(found == keys.end() ? -1 : found->second);
    };
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u' ') {
            addToken(from, i);
            from = i + 1;
        }
    addToken(from, text.size());
    const int tokenCount = static_cast<int>(starts.size());
    const int last = tokenCount - 1;
    if (tokenCount < 3)
        return content;

    // The tokens of each key in text order.
    std::vector<int> firstOfKey(keys.size() + 1, 0);
    for (const int key : keyOf)
        if (key >= 0)
            ++firstOfKey[key + 1];
    for (std::size_t k = 1; k < firstOfKey.size(); ++k)
        firstOfKey[k] += firstOfKey[k - 1];
    std::vector<int> tokensOfKey(firstOfKey.back());
    {
        std::vector<int> fill(firstOfKey.begin(), firstOfKey.end() - 1);
        for (int t = 0; t < tokenCount; ++t)
            if (keyOf[t] >= 0)
                tokensOfKey[fill[keyOf[t]]++] = t;
    }

    // The tokens still in the text as a doubly linked row.
    std::vector<int> next(tokenCount);
    std::vector<int> prev(tokenCount);
    std::vector<char> removed(tokenCount, 0);
    for (int t = 0; t < tokenCount; ++t) {
        next[t] = t + 1;
        prev[t] = t - 1;
    }
    bool changed = false;
    for (const std::vector<int>& parts : entryKeys) {
        const std::size_t k = parts.size();
        int behind = 0; // a match begins behind this token
        const int begin = firstOfKey[parts[0]];
        const int end = firstOfKey[parts[0] + 1];
        for (int o = begin; o < end; ++o) {
            const int first = tokensOfKey[o];
            if (first <= behind || first == last || removed[first])
                continue;
            int t = first;
            bool matches = true;
            for (std::size_t j = 1; j < k && matches; ++j) {
                t = next[t];
                matches = t != last && keyOf[t] == parts[j];
            }
            if (!matches)
                continue;
            for (int u = first;; u = next[u]) {
                removed[u] = 1;
                if (u == t)
                    break;
            }
            const int before = prev[first];
            const int after = next[t];
            next[before] = after;
            prev[after] = before;
            behind = after;
            changed = true;
        }
    }
    if (!changed)
        return content;

    // The text is copied in runs of tokens that stand together; one blank joins two runs. Each run
    // goes to a place at or before its own, so the text's own storage can take the result.
    const bool inPlace = content.isDetached();
    QString fresh = inPlace ? QString() : QString(content.size(), Qt::Uninitialized);
    QChar* out = inPlace ? content.data() : fresh.data();
    const QChar* in = content.constData();
    qsizetype written = 0;
    const auto copyRun = [&](qsizetype from, qsizetype to) {
        std::memmove(out + written, in + from, static_cast<std::size_t>(to - from) * sizeof(QChar));
        written += to - from;
    };
    qsizetype runStart = 0;
    for (int t = 0; t != last; t = next[t])
        if (next[t] != t + 1) {
            copyRun(runStart, starts[t + 1] - 1);
            out[written++] = u' ';
            runStart = starts[next[t]];
        }
    copyRun(runStart, content.size());
    QString& result = inPlace ? content : fresh;
    result.truncate(written);
    return std::move(result);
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

// The holder of one cached list inside the object hash list.
class TStopWordList : public TObject {
public:
    explicit TStopWordList(std::shared_ptr<const TStringList> AWords)
        : Words(std::move(AWords))
    {
    }
    std::shared_ptr<const TStringList> Words;
};

// Lower-cased as LowerCaseW does it; an ASCII text that no other copy shares is changed where it is.
QString LowerCaseOwned(QString text)
{
    if (!text.isDetached() || !IsAscii(text))
        return LowerCaseW(text);
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(char16_t(c.unicode() + 32));
    return text;
}

// DeleteStopWords with a language, on a text of its own: trimming, lower-casing and the removal work
// in its storage when no other copy shares it.
QString DeleteStopWordsOf(QString text, const QString& languageId, const QString& listAsStringSeparatorCRLF,
    bool trimBefore, bool ignoreCase, bool useCache)
{
    if (trimBefore && !text.isDetached()) {
        text = Trim(text);
    } else if (trimBefore) {
        // As Trim does it: every unit up to the blank goes at both ends.
        qsizetype to = text.size();
        while (to > 0 && text[to - 1].unicode() <= 32)
            --to;
        qsizetype from = 0;
        while (from < to && text[from].unicode() <= 32)
            ++from;
        text.truncate(to);
        text.remove(0, from);
    }
    if (ignoreCase)
        text = LowerCaseOwned(std::move(text));
    if (useCache) {
        const std::shared_ptr<const TStringList> words
            = TqzStopwordCache::GetInstance()->GetListForLanguage(languageId);
        return words ? RemoveWords(std::move(text), *words) : text;
    }
    TStringList words;
    words.SetText(listAsStringSeparatorCRLF);
    return RemoveWords(std::move(text), words);
}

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
    AddWordsOf(Flatten(std::move(text), language), language, false, RemoveNumerical, MinSizeWord, StringList);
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
        text = DeleteStopWordsOf(std::move(text), LanguageID, QString(), true, ToLowerCase, true);
    // Russian has no letters in the ANSI code page: its words go to the stemmer as they are.
    const bool ansi = language && language->stemmer != slRussian;
    // Every other text is ASCII once flattened, and its words are lower-cased one by one anyway.
    if (ToLowerCase && language && !ansi)
        text = LowerCaseOwned(std::move(text));
    AddWordsOf(text, language, ansi, RemoveNumerical, MinSizeWord, StringList);
    return StringList;
}

QString TqzStringsStemming::DeleteStopWords(const QString& Content, const QString& FilePath)
{
    THashedStringList words;
    words.LoadFromFile(FilePath);
    return RemoveWords(Content, words);
}

QString TqzStringsStemming::DeleteStopWords(const QString& Content, const QString& LanguageId,
    const QString& ListAsStringSeparatorCRLF, bool TrimBefore, bool IgnoreCase, const bool UseCache)
{
    return DeleteStopWordsOf(Content, LanguageId, ListAsStringSeparatorCRLF, TrimBefore, IgnoreCase, UseCache);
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
