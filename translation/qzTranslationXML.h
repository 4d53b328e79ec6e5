#pragma once

#include "platform/rtl/Classes.h"

#include <QString>
#include <span>

class TqzTranslation;

// The XML language file store: the file-store branch of TqzTranslation's load and save and of the
// manager's lists. The file name is the translation's connection string.
class TqzTranslationXMLStore final {
public:
    TqzTranslationXMLStore() = delete;

    // Form is upper-cased; empty reads all forms. A missing file reads nothing.
    static bool Load(TqzTranslation& Translation, const QString& Form);
    // Loads the translations, all of the same file and application, in one pass over the
    // entries, each as Load would. When translation k (0-based) fails, Failed is k, the ones
    // before it are loaded and the error passes on; else Failed is -1.
    static void LoadAll(std::span<TqzTranslation* const> Translations, const QString& Form, int& Failed);
    // Writes the items, removes the deleted ones (from the file and from Items) and saves the
    // file, also when there are no items.
    static bool Save(TqzTranslation& Translation, bool Overwrite);
    // Saves the translations into the file one after the other as Save would, on one document
    // that is written once. When translation k (0-based) fails, Failed is k, the file holds
    // what the translations before it saved and the error passes on; else Failed is -1.
    static void SaveAll(
        std::span<TqzTranslation* const> Translations, const QString& FileName, bool Overwrite, int& Failed);

    // The lists append to List; a missing file adds nothing. They raise on a file that cannot be
    // read; the manager swallows that.
    static void GetApplications(const QString& FileName, TStrings& List);
    static void GetLanguages(const QString& FileName, const QString& Application, TStrings& List);
    static void GetForms(const QString& FileName, const QString& Application, TStrings& List);
    static void GetFormClasses(
        const QString& FileName, const QString& Application, const QString& Form, TStrings& List);

    // Drops the parsed documents kept of the two files used last (each is kept while its file is
    // unchanged, so that several loads and saves in a row parse the file once).
    static void ClearCache();
};
