#include "Collation.h"

#include "platform/rtl/CodePages.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct Collators {
    QString localeName;
    std::unique_ptr<icu::Collator> exact; // tertiary: case counts
    std::unique_ptr<icu::Collator> noCase; // secondary: accents count, case does not
};

std::mutex collatorLock;
QString chosenLocale;

QString UserCollationLocale()
{
    for (const char* variable : { "LC_ALL", "LC_COLLATE", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return QString::fromLocal8Bit(value);
    }
    return QStringLiteral("C");
}

// "de_DE.UTF-8@euro" -> "de_DE"; "C" and "POSIX" -> the root collation.
QByteArray IcuLocaleId(const QString& Name)
{
    QString id = Name;
    const qsizetype cut = id.indexOf(u'.');
    if (cut >= 0)
        id.truncate(cut);
    const qsizetype at = id.indexOf(u'@');
    if (at >= 0)
        id.truncate(at);
    if (id == u"C" || id == u"POSIX")
        return QByteArray("root");
    return id.replace(u'-', u'_').toLatin1();
}

std::unique_ptr<icu::Collator> MakeCollator(
    const icu::Locale& Locale, icu::Collator::ECollationStrength Strength)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> result(icu::Collator::createInstance(Locale, status));
    if (U_FAILURE(status) || !result) {
        status = U_ZERO_ERROR;
        result.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (result)
        result->setStrength(Strength);
    return result;
}

// Collators are made once per locale and then only read, which ICU allows from several threads.
const Collators& Current()
{
    static std::shared_ptr<Collators> current;
    const std::lock_guard<std::mutex> guard(collatorLock);
    const QString name = chosenLocale.isEmpty() ? UserCollationLocale() : chosenLocale;
    if (!current || current->localeName != name) {
        auto next = std::make_shared<Collators>();
        next->localeName = name;
        const icu::Locale locale(IcuLocaleId(name).constData());
        next->exact = MakeCollator(locale, icu::Collator::TERTIARY);
        next->noCase = MakeCollator(locale, icu::Collator::SECONDARY);
        static std::vector<std::shared_ptr<Collators>> retired; // callers may still hold the old ones
        if (current)
            retired.push_back(current);
        current = std::move(next);
    }
    return *current;
}

int Compare(const icu::Collator* Collator, const QString& S1, const QString& S2)
{
    if (!Collator)
        return S1 < S2 ? -1 : (S2 < S1 ? 1 : 0);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r
        = Collator->compare(reinterpret_cast<const UChar*>(S1.utf16()), static_cast<int32_t>(S1.size()),
            reinterpret_cast<const UChar*>(S2.utf16()), static_cast<int32_t>(S2.size()), status);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

} // namespace

int LocaleCompareStr(const QString& S1, const QString& S2)
{
    return Compare(Current().exact.get(), S1, S2);
}

int LocaleCompareText(const QString& S1, const QString& S2)
{
    return Compare(Current().noCase.get(), S1, S2);
}

int AnsiLocaleCompareStr(const QByteArray& S1, const QByteArray& S2)
{
    return LocaleCompareStr(AnsiToUnicode(S1), AnsiToUnicode(S2));
}

int AnsiLocaleCompareText(const QByteArray& S1, const QByteArray& S2)
{
    return LocaleCompareText(AnsiToUnicode(S1), AnsiToUnicode(S2));
}

QString CollationLocaleName()
{
    return Current().localeName;
}

void SetCollationLocale(const QString& LocaleName)
{
    const std::lock_guard<std::mutex> guard(collatorLock);
    chosenLocale = LocaleName;
}
