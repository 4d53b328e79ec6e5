#pragma once

#include "translation/qzTranslationTypes.h"

#include <QString>
#include <QStringList>

class TqzTranslation;

// Generated translation stores of any size for benchmarks and tests. Every entry is a pure
// function of (application, language, entry), so a reader can check what it loaded without
// keeping the whole store in memory. The texts mix Unicode (also beyond the BMP), CR LF line
// breaks and notes; they are trimmed, so the engine reads them back unchanged.
struct TqzStoreShape {
    int Applications = 1;
    int Languages = 1;
    // Entries per language of each application.
    int Entries = 100;
    // Each further application has this many languages fewer (at least one), so that the
    // applications of one store differ in their number of languages.
    int LanguageStep = 0;
    int LanguagesOf(int Application) const
    {
        return Languages - Application * LanguageStep > 0 ? Languages - Application * LanguageStep : 1;
    }
};

class TqzStoreGenerator final {
public:
    TqzStoreGenerator() = delete;

    static QString Application(int Index);
    // Two-letter codes; EN first.
    static QString Language(int Index);
    static QStringList Languages(int Count);
    // Six of ten entries are form components, two free-standing items, two messages.
    static TqzTranslationItem Item(int Application, int Language, int Entry);
    static QString ItemKey(int Entry);

    // Adds the generated entries of one application and language to a translation (status
    // active, as the intake leaves them) and sets its application and language.
    static void FillTranslation(TqzTranslation& Translation, int Application, int Language, int Entries);

    // Writes a whole XML language file in one go, independently of the engine's own writer.
    static void WriteXMLStore(const QString& FileName, const TqzStoreShape& Shape);
    // Writes a store of any kind through the engine, one translation at a time.
    static void WriteStore(const QString& ConnectionString, const TqzStoreShape& Shape);
};
