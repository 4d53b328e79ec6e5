/*
 * Keeps the loaded translations of one application, keyed by language code. It sends loading,
 * saving, export and the store listings to either the database store or the XML file store,
 * depending on the connection string's type. Translations maps codes to raw pointers that the
 * manager owns: each one is made by NewTranslation, added to the map and only then released from
 * its unique_ptr. FreeTranslations deletes them all before every full load and at destruction.
 * Listing failures are swallowed, while load and save errors pass through, and save errors are
 * prefixed with the failing language.
 */
#include "translation/qzTranslationManager.h"

#include "foundation/qzStrings.h"
#include "platform/rtl/Threading.h"
#include "translation/qzTranslationDB.h"
#include "translation/qzTranslationTools.h"
#include "translation/qzTranslationXML.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

namespace {

using TListReader = std::function<void(TStrings&)>;

// Runs the reader of the store's kind; failures are dropped and leave what was collected.
std::unique_ptr<TStringList> CollectList(
    const QString& ConnectionString, const TListReader& Database, const TListReader& XML)
{
    auto list = std::make_unique<TStringList>();
    try {
        // MDB files and generic database connections both go to the database reader. Any type
        // other than these and XML falls to default and returns an empty list.
        switch (TqzTranslationTools::GetConnectionType(ConnectionString)) {
        case qzTCT_MDB:
        case qzTCT_Database:
            Database(*list);
            break;
        case qzTCT_XML:
            XML(*list);
            break;
        default:
            break;
        }
    } catch (...) {
    }
    return list;
}

} // namespace

TqzTranslationManager::TqzTranslationManager()
    : Language(QStringLiteral("EN"))
    , ConnectionString(TqzTranslationTools::GetDefaultConnectionString())
{
}

TqzTranslationManager::~TqzTranslationManager()
{
    FreeTranslations();
}

void TqzTranslationManager::FreeTranslations()
{
    // Many items are freed by several threads, a translation each.
    std::vector<TqzTranslation*> translations;
    // TParallel::Threads is given the total item count of all translations, not the number of
    // translations, together with 2048.
    std::size_t items = 0;
    for (auto& [code, translation] : Translations) {
        translations.push_back(translation);
        items += std::size_t(translation->Items.Count());
    }
    TParallel::For(
        translations.size(), TParallel::Threads(items, 2048), [&](std::size_t I) { delete translations[I]; });
    // The map is cleared only after every translation is deleted, because it holds the only owning
    // pointers; clearing it first would leak them.
    Translations.Clear();
}

std::unique_ptr<TqzTranslation> TqzTranslationManager::NewTranslation() const
{
    // The default store is looked up only when it is the one meant.
    if (!ConnectionString.isEmpty())
        return std::make_unique<TqzTranslation>(ConnectionString);
    auto translation = std::make_unique<TqzTranslation>(QString());
    translation->SetConnectionString(ConnectionString);
    return translation;
}

bool TqzTranslationManager::LoadTranslations()
{
    FreeTranslations();
    // A failing or unknown store gives an empty language list here, so the load then adds nothing
    // and still returns true.
    const std::unique_ptr<TStringList> languages = GetAvailableLanguages(ConnectionString, Application);
    if (TqzTranslationTools::GetConnectionType(ConnectionString) == qzTCT_XML) {
        LoadXMLTranslations(*languages);
        return true;
    }
    for (int i = 0; i < languages->Count(); ++i) {
        const QString code = languages->Strings(i);
        std::unique_ptr<TqzTranslation> translation = NewTranslation();
        // A Load error propagates and leaves the languages added so far in the map.
        translation->Load(Application, code);
        // Add comes before release, so the unique_ptr still frees the translation if Add raises;
        // after that the map owns it. The same order is kept wherever a translation is added.
        Translations.Add(code, translation.get());
        translation.release();
    }
    return true;
}

// The file store reads all languages in one pass; a failing language leaves those before it.
void TqzTranslationManager::LoadXMLTranslations(const TStringList& Languages)
{
    std::vector<std::unique_ptr<TqzTranslation>> loaded;
    std::vector<TqzTranslation*> translations;
    for (int i = 0; i < Languages.Count(); ++i) {
        const QString code = Languages.Strings(i);
        std::unique_ptr<TqzTranslation> translation = NewTranslation();
        translation->SetApplication(Application);
        translation->SetLanguageCodeISO2(code);
        translation->SetLanguageCodeISO3(code);
        translations.push_back(translation.get());
        loaded.push_back(std::move(translation));
    }
    // failed stays -1 unless LoadAll reports the index of the language it stopped at.
    int failed = -1;
    std::exception_ptr failure;
    try {
        TqzTranslationXMLStore::LoadAll(translations, QString(), failed);
    } catch (...) {
        // With no failing index nothing is kept: the exception goes on and loaded frees every
        // translation.
        if (failed < 0)
            throw;
        failure = std::current_exception();
    }
    // Example: with languages EN, DE, FR and failed = 2, EN and DE go into the map, FR is freed
    // with loaded, and the error is then rethrown.
    const int count = failed < 0 ? Languages.Count() : failed;
    for (int i = 0; i < count; ++i) {
        Translations.Add(Languages.Strings(i), loaded[std::size_t(i)].get());
        loaded[std::size_t(i)].release();
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool TqzTranslationManager::LoadTranslation(const QString& Language)
{
    FreeTranslations();
    // Language is stored as given and used unchanged as the map key, unlike AddTranslation, which
    // upper-cases its key.
    this->Language = Language;
    std::unique_ptr<TqzTranslation> translation = NewTranslation();
    translation->Load(Application, Language);
    Translations.Add(Language, translation.get());
    translation.release();
    return true;
}

bool TqzTranslationManager::AddTranslation(const QString& Language)
{
    const QString key = UpperCaseW(Language);
    // An existing key leaves the present translation untouched and still reports success.
    if (Translations.ContainsKey(key))
        return true;
    // Nothing is loaded; the new translation starts with only its application and ISO2 code set.
    std::unique_ptr<TqzTranslation> translation = NewTranslation();
    translation->SetApplication(Application);
    translation->SetLanguageCodeISO2(Language);
    Translations.Add(key, translation.get());
    translation.release();
    return true;
}

namespace {

// The error of one translation of a save or export names its language.
[[noreturn]] void RethrowNaming(const QString& Language)
{
    // Must be called only from inside a catch handler, since the bare throw rethrows the exception
    // in flight. Exceptions not derived from Exception leave unchanged.
    try {
        throw;
    } catch (Exception& e) {
        // The message is changed in place and the same object rethrown, e.g. "Translation DE: "
        // followed by the original message.
        e.SetMessage(QStringLiteral("Translation %1: %2").arg(Language, e.Message()));
        throw;
    }
}

} // namespace

bool TqzTranslationManager::SaveAll(const QString* Target, bool Overwrite)
{
    // The map is copied into a vector so runs can be found by index and a failing index mapped
    // back to its language key.
    std::vector<std::pair<QString, TqzTranslation*>> translations(Translations.begin(), Translations.end());
    std::size_t i = 0;
    while (i < translations.size()) {
        TqzTranslation* translation = translations[i].second;
        // With a Target every translation goes to that one store; otherwise each is saved to its
        // own connection string.
        const QString store = Target ? *Target : translation->ConnectionString();
        if (TqzTranslationTools::GetConnectionType(store) == qzTCT_XML) {
            // A run of translations of one file is written to it once.
            std::vector<TqzTranslation*> run;
            std::size_t end = i;
            // With a Target the run takes all remaining translations. Otherwise it stops at the
            // first one whose connection string differs, so only adjacent entries sharing a file
            // are grouped.
            for (; end < translations.size()
                 && (Target || translations[end].second->ConnectionString() == store);
                 ++end)
                run.push_back(translations[end].second);
            int failed = -1;
            try {
                TqzTranslationXMLStore::SaveAll(run, store, Overwrite, failed);
            } catch (...) {
                // failed is an index within run, so it is offset by i. For example, i = 2 and
                // failed = 1 names translations[3], and an unreported failure names the run's
                // first language.
                RethrowNaming(translations[i + std::size_t(std::max(failed, 0))].first);
            }
            i = end;
            continue;
        }
        bool ok = false;
        try {
            // Export is used when there is a Target and Save otherwise, so Overwrite only reaches
            // Save.
            ok = Target ? translation->Export(*Target) : translation->Save(Overwrite);
        } catch (...) {
            RethrowNaming(translations[i].first);
        }
        // A false result stops at once and leaves the later translations unsaved.
        if (!ok)
            return false;
        ++i;
    }
    return true;
}

bool TqzTranslationManager::SaveTranslations(bool Overwrite)
{
    // A null Target saves each translation back to its own store.
    return SaveAll(nullptr, Overwrite);
}

bool TqzTranslationManager::ExportTranslations(const QString& ConnectionString)
{
    // An export always overwrites the target.
    return SaveAll(&ConnectionString, true);
}

void TqzTranslationManager::DeleteItems(const QString& ItemKey)
{
    // The item is removed from every loaded language.
    for (auto& [code, translation] : Translations)
        translation->DeleteItem(ItemKey);
}

void TqzTranslationManager::DeleteItems(const TqzTranslationItem& Item)
{
    for (auto& [code, translation] : Translations)
        translation->DeleteItem(Item);
}

std::unique_ptr<TStringList> TqzTranslationManager::GetAvailableApplications(
    const QString& ConnectionString) const
{
    // CollectList swallows listing errors, so callers get an empty or partial list instead of an
    // exception.
    return CollectList(
        ConnectionString,
        [&](TStrings& List) { TqzTranslationDBStore::GetApplications(ConnectionString, List); },
        [&](TStrings& List) { TqzTranslationXMLStore::GetApplications(ConnectionString, List); });
}

std::unique_ptr<TStringList> TqzTranslationManager::GetAvailableApplications() const
{
    // Lists the manager's own store.
    return GetAvailableApplications(ConnectionString);
}

std::unique_ptr<TStringList> TqzTranslationManager::GetAvailableLanguages(
    const QString& ConnectionString, const QString& Application) const
{
    return CollectList(
        ConnectionString,
        [&](TStrings& List) { TqzTranslationDBStore::GetLanguages(ConnectionString, Application, List); },
        [&](TStrings& List) { TqzTranslationXMLStore::GetLanguages(ConnectionString, Application, List); });
}

std::unique_ptr<TStringList> TqzTranslationManager::GetAvailableLanguages(
    const TqzTranslation& Translation) const
{
    // Lists the translation's own store and application, which can differ from the manager's.
    return GetAvailableLanguages(Translation.ConnectionString(), Translation.Application());
}

std::unique_ptr<TStringList> TqzTranslationManager::GetAvailableLanguages() const
{
    return GetAvailableLanguages(ConnectionString, Application);
}

std::unique_ptr<TStringList> TqzTranslationManager::GetAvailableForms(
    const QString& ConnectionString, const QString& Application) const
{
    return CollectList(
        ConnectionString,
        [&](TStrings& List) { TqzTranslationDBStore::GetForms(ConnectionString, Application, List); },
        [&](TStrings& List) { TqzTranslationXMLStore::GetForms(ConnectionString, Application, List); });
}

std::unique_ptr<TStringList> TqzTranslationManager::GetAvailableForms(const TqzTranslation& Translation) const
{
    return GetAvailableForms(Translation.ConnectionString(), Translation.Application());
}

std::unique_ptr<TStringList> TqzTranslationManager::GetAvailableForms() const
{
    return GetAvailableForms(ConnectionString, Application);
}

std::unique_ptr<TStringList> TqzTranslationManager::GetAvailableFormClasses(
    const QString& ConnectionString, const QString& Application, const QString& Form) const
{
    // Form classes are listed for one form of the given application.
    return CollectList(
        ConnectionString,
        [&](TStrings& List) {
            TqzTranslationDBStore::GetFormClasses(ConnectionString, Application, Form, List);
        },
        [&](TStrings& List) {
            TqzTranslationXMLStore::GetFormClasses(ConnectionString, Application, Form, List);
        });
}

std::unique_ptr<TStringList> TqzTranslationManager::GetAvailableFormClasses(
    const TqzTranslation& Translation, const QString& Form) const
{
    return GetAvailableFormClasses(Translation.ConnectionString(), Translation.Application(), Form);
}

std::unique_ptr<TStringList> TqzTranslationManager::GetAvailableFormClasses(const QString& Form) const
{
    return GetAvailableFormClasses(ConnectionString, Application, Form);
}
