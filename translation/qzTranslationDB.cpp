#include "translation/qzTranslationDB.h"

#include "platform/rtl/SysUtils.h"

// The database store is not built yet: loads and saves raise, the lists stay empty.

namespace {
[[noreturn]] void NotAvailable()
{
    throw Exception(QStringLiteral("The database translation store is not available in this build"));
}
} // namespace

bool TqzTranslationDBStore::Load(TqzTranslation&, const QString&)
{
    NotAvailable();
}

bool TqzTranslationDBStore::Save(TqzTranslation&, bool)
{
    NotAvailable();
}

void TqzTranslationDBStore::GetApplications(const QString&, TStrings&) { }

void TqzTranslationDBStore::GetLanguages(const QString&, const QString&, TStrings&) { }

void TqzTranslationDBStore::GetForms(const QString&, const QString&, TStrings&) { }

void TqzTranslationDBStore::GetFormClasses(const QString&, const QString&, const QString&, TStrings&) { }
