#include "translation/qzTranslationT4.h"

#include "platform/rtl/SysUtils.h"

// The configuration-tree store is not built yet: loads and saves raise.

namespace {
[[noreturn]] void NotAvailable()
{
    throw Exception(
        QStringLiteral("The configuration-tree translation store is not available in this build"));
}
} // namespace

bool TqzTranslationT4Store::Load(TqzTranslation&, const QString&)
{
    NotAvailable();
}

bool TqzTranslationT4Store::Save(TqzTranslation&, bool)
{
    NotAvailable();
}
