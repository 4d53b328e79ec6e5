#pragma once

#include "platform/rtl/Classes.h"

#include <QString>

class TqzTranslation;

// The database table store (Access file or ADO database): the database branch of TqzTranslation's
// load and save and of the manager's lists.
class TqzTranslationDBStore final {
public:
    TqzTranslationDBStore() = delete;

    static bool Load(TqzTranslation& Translation, const QString& Form);
    static bool Save(TqzTranslation& Translation, bool Overwrite);

    // The lists append to List and may raise; the manager swallows failures.
    static void GetApplications(const QString& ConnectionString, TStrings& List);
    static void GetLanguages(const QString& ConnectionString, const QString& Application, TStrings& List);
    static void GetForms(const QString& ConnectionString, const QString& Application, TStrings& List);
    static void GetFormClasses(
        const QString& ConnectionString, const QString& Application, const QString& Form, TStrings& List);
};
