#pragma once

#include "foundation/qzGenerics.h"
#include "platform/rtl/Classes.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationTypes.h"

#include <QString>
#include <memory>

class TCustomForm;

// The loaded languages of one application of one store, and the lists of what a store holds.
class TqzTranslationManager {
public:
    using TTranslations = TqzDictionary<QString, TqzTranslation*>;

    TqzTranslationManager();
    virtual ~TqzTranslationManager();
    TqzTranslationManager(const TqzTranslationManager&) = delete;
    TqzTranslationManager& operator=(const TqzTranslationManager&) = delete;

    // The engine's version text.
    QString Version() const { return FVersion; }

    QString Application;
    // The language of LoadTranslation; "EN" at creation.
    QString Language;
    // The default store at creation.
    QString ConnectionString;
    TqzProgressEvent OnProgress;
    // Owned by the manager, keyed by language code as the store lists it.
    TTranslations Translations;

    // Replace the loaded translations by every language the store lists for Application.
    bool LoadTranslations();
    // Replace the loaded translations by the one language given.
    bool LoadTranslation(const QString& Language);
    // Adds an empty translation under the upper-cased code unless one is held.
    bool AddTranslation(const QString& Language);
    // Saves every loaded translation with Save(Overwrite), in the order of Translations, and
    // leaves store and translations as those saves one after the other would. The first
    // translation that fails stops it: its error passes on, naming its language; one whose Save
    // returns False makes the result False. Translations of one XML language file are applied
    // to one document and the file is written once.
    bool SaveTranslations(bool Overwrite);
    // The same with Export into the store of ConnectionString: every translation keeps its own
    // connection string.
    bool ExportTranslations(const QString& ConnectionString);
    // Mark the entry deleted in every loaded language that holds it.
    void DeleteItems(const QString& ItemKey);
    void DeleteItems(const TqzTranslationItem& Item);

    // The lists never raise: a store that cannot be read gives what was collected before.
    std::unique_ptr<TStringList> GetAvailableApplications(const QString& ConnectionString) const;
    std::unique_ptr<TStringList> GetAvailableApplications() const;
    std::unique_ptr<TStringList> GetAvailableLanguages(
        const QString& ConnectionString, const QString& Application) const;
    std::unique_ptr<TStringList> GetAvailableLanguages(const TqzTranslation& Translation) const;
    std::unique_ptr<TStringList> GetAvailableLanguages() const;
    std::unique_ptr<TStringList> GetAvailableForms(
        const QString& ConnectionString, const QString& Application) const;
    std::unique_ptr<TStringList> GetAvailableForms(const TqzTranslation& Translation) const;
    std::unique_ptr<TStringList> GetAvailableForms() const;
    std::unique_ptr<TStringList> GetAvailableFormClasses(
        const QString& ConnectionString, const QString& Application, const QString& Form) const;
    std::unique_ptr<TStringList> GetAvailableFormClasses(
        const TqzTranslation& Translation, const QString& Form) const;
    std::unique_ptr<TStringList> GetAvailableFormClasses(const QString& Form) const;

    // Applies the texts and hints of Translation to Form, or to every form the application object
    // owns when Form is none; always True. OnProgress is called on the way.
    bool TranslateForm(const TqzTranslation& Translation, TCustomForm* Form);
    // With the translation held under Language; raises when none is held.
    bool TranslateForm(TCustomForm* Form);
    // A new translation of the default store with what the running application's forms show.
    std::unique_ptr<TqzTranslation> CaptureApplication(const QString& AppName, const QString& LanguageCode);

private:
    void FreeTranslations();
    void LoadXMLTranslations(const TStringList& Languages);
    bool SaveAll(const QString* Target, bool Overwrite);
    std::unique_ptr<TqzTranslation> NewTranslation() const;

    QString FVersion = QStringLiteral("3.0.4");
};
