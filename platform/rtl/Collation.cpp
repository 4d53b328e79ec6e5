#include "Collation.h"

#include "platform/rtl/CodePages.h"

#include <QStringView>
#include <QVarLengthArray>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <atomic>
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

std::shared_ptr<Collators> MakeCollators(const QString& Name)
{
    auto next = std::make_shared<Collators>();
    next->localeName = Name;
    const icu::Locale locale(IcuLocaleId(Name).constData());
    next->exact = MakeCollator(locale, icu::Collator::TERTIARY);
    next->noCase = MakeCollator(locale, icu::Collator::SECONDARY);
    return next;
}

// Collators are made once per locale and then only read, which ICU allows from several threads.
// Replaced ones are kept, since a comparison may still run on them.
std::atomic<const Collators*> current { nullptr };
std::vector<std::shared_ptr<Collators>> made;

void Install(const QString& Name)
{
    made.push_back(MakeCollators(Name.isEmpty() ? UserCollationLocale() : Name));
    current.store(made.back().get(), std::memory_order_release);
}

const Collators& Current()
{
    const Collators* c = current.load(std::memory_order_acquire);
    if (c)
        return *c;
    const std::lock_guard<std::mutex> guard(collatorLock);
    if (!current.load(std::memory_order_acquire))
        Install(chosenLocale);
    return *current.load(std::memory_order_acquire);
}

int Compare(const icu::Collator* Collator, const char16_t* S1, qsizetype N1, const char16_t* S2, qsizetype N2)
{
    if (!Collator) {
        const int c = QStringView(S1, N1).compare(QStringView(S2, N2));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = Collator->compare(reinterpret_cast<const UChar*>(S1), static_cast<int32_t>(N1),
        reinterpret_cast<const UChar*>(S2), static_cast<int32_t>(N2), status);
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

// Windows-1252 widened on the stack for the usual short entries.
using Widened = QVarLengthArray<char16_t, 256>;

void Widen(const QByteArray& Bytes, Widened& Out)
{
    Out.resize(Bytes.size());
    for (qsizetype i = 0; i < Bytes.size(); ++i)
        Out[i] = AnsiCharToUnicode(static_cast<unsigned char>(Bytes[i]));
}

int CompareAnsi(const icu::Collator* Collator, const QByteArray& S1, const QByteArray& S2)
{
    Widened a;
    Widened b;
    Widen(S1, a);
    Widen(S2, b);
    return Compare(Collator, a.constData(), a.size(), b.constData(), b.size());
}

} // namespace

int LocaleCompareStr(const QString& S1, const QString& S2)
{
    return Compare(Current().exact.get(), reinterpret_cast<const char16_t*>(S1.utf16()), S1.size(),
        reinterpret_cast<const char16_t*>(S2.utf16()), S2.size());
}

int LocaleCompareText(const QString& S1, const QString& S2)
{
    return Compare(Current().noCase.get(), reinterpret_cast<const char16_t*>(S1.utf16()), S1.size(),
        reinterpret_cast<const char16_t*>(S2.utf16()), S2.size());
}

int AnsiLocaleCompareStr(const QByteArray& S1, const QByteArray& S2)
{
    return CompareAnsi(Current().exact.get(), S1, S2);
}

int AnsiLocaleCompareText(const QByteArray& S1, const QByteArray& S2)
{
    return CompareAnsi(Current().noCase.get(), S1, S2);
}

QString CollationLocaleName()
{
    return Current().localeName;
}

void SetCollationLocale(const QString& LocaleName)
{
    const std::lock_guard<std::mutex> guard(collatorLock);
    chosenLocale = LocaleName;
    Install(chosenLocale);
}
