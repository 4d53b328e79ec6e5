#pragma once

#include "foundation/qzSortableStringLists.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/Classes.h"

#include <QString>

#include <memory>
#include <mutex>

// Texts reduced to the word stems of their language, optionally without the language's stop words.
// Language codes: en fr sp it hu da fi no po (Porter) pt ro ru sw de; the cached variant takes "es"
// for Spanish and "sv" for Swedish. Any other code has no stemmer and no stop words.
class TqzStringsStemming {
public:
    TqzStringsStemming() = delete;

    // The stems of the words of Content (flattened to ASCII letters, digits and "_"; Russian keeps its
    // letters) appended to StringList; words shorter than MinSizeWord are dropped. With
    // UseStopWordList, the words of "stopList_<code>.txt" in PathStemLanguageFiles go first.
    static TStrings& StemStringW(const QString& Content, const QString& PathStemLanguageFiles,
        const QString& LanguageID, bool ToLowerCase, bool RemoveNumerical, int MinSizeWord,
        TStrings& StringList, bool UseStopWordList);
    // The stem of one word; "" when it is shorter than MinSizeWord; the word itself without a stemmer.
    static QString StemStringW(const QString& SingleWord, const QString& LanguageID, bool ToLowerCase,
        bool RemoveNumerical, int MinSizeWord);
    // As StemStringW, with the stop words of the cache.
    static TStrings& StemStringUseCacheW(const QString& Content, const QString& LanguageID, bool ToLowerCase,
        bool RemoveNumerical, int MinSizeWord, TStrings& StringList, bool UseStopWordList);

    // Content with every " word " of the file's words replaced by one blank, ignoring case. The file is
    // read as a string list loads one; EFOpenError when there is none.
    static QString DeleteStopWords(const QString& Content, const QString& FilePath);
    // The same with the cached list of LanguageId (UseCache) or the CR LF separated list given.
    static QString DeleteStopWords(const QString& Content, const QString& LanguageId,
        const QString& ListAsStringSeparatorCRLF, bool TrimBefore, bool IgnoreCase, const bool UseCache);
};

// The process-wide stop-word lists by language. Callers get shared, immutable snapshots, so a list
// that one thread removes stays valid for a thread still reading it.
class TqzStopwordCache : public TObject {
public:
    TqzStopwordCache();
    ~TqzStopwordCache() override;

    static TqzStopwordCache* GetInstance();

    // The cached list of the language; none when there is no list.
    std::shared_ptr<const TStringList> GetListForLanguage(const QString& LanguageID) const;
    bool IsInCache(const QString& LanguageID) const;
    // Caches the lines of the text when the language has no list yet and the text is not blank.
    bool SetListForLanguage(const QString& ListAsStringCRLFSeperated, const QString& LanguageId);
    // Removes the language's list; always true.
    bool RemoveListForLanguage(const QString& LanguageID);

private:
    mutable std::mutex FLock; // the hash list builds its tables on look-ups, so readers lock too
    TqzObjectHashList StopWordLists;
};
