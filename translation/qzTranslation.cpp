#include "translation/qzTranslation.h"

#include "foundation/qzStrings.h"
#include "platform/rtl/SysUtils.h"
#include "translation/qzTranslationDB.h"
#include "translation/qzTranslationT4.h"
#include "translation/qzTranslationTools.h"
#include "translation/qzTranslationXML.h"

namespace {

// Every LF that does not follow a CR becomes CR LF; lone CRs stay.
QString ToCrLf(const QString& S)
{
    // Texts without a lone LF are kept as they are, without a copy.
    qsizetype lone = 0;
    for (qsizetype i = S.indexOf(QLatin1Char('\n')); i >= 0; i = S.indexOf(QLatin1Char('\n'), i + 1))
        if (i == 0 || S[i - 1] != QLatin1Char('\r'))
            ++lone;
    if (lone == 0)
        return S;
    QString result;
    result.reserve(S.size() + lone);
    qsizetype from = 0;
    for (qsizetype i = S.indexOf(QLatin1Char('\n')); i >= 0; i = S.indexOf(QLatin1Char('\n'), i + 1))
        if (i == 0 || S[i - 1] != QLatin1Char('\r')) {
            result.append(QStringView(S).mid(from, i - from));
            result.append(QLatin1Char('\r'));
            from = i;
        }
    result.append(QStringView(S).mid(from));
    return result;
}

// A name that is already trimmed, upper-case ASCII without blanks needs no work (and no copy).
bool IsPlainName(const QString& S)
{
    for (const QChar c : S) {
        const char16_t u = c.unicode();
        if (u <= 0x20 || u >= 0x80 || (u >= u'a' && u <= u'z'))
            return false;
    }
    return true;
}

QString KeyName(const QString& S)
{
    return IsPlainName(S) ? S : UpperCaseW(Trim(S));
}

QString IntakeText(const QString& S)
{
    const bool trimmed = S.isEmpty() || (S.front().unicode() > 0x20 && S.back().unicode() > 0x20);
    return ToCrLf(trimmed ? S : Trim(S));
}

} // namespace

TqzTranslation::TqzTranslation(const QString& ConnectionString)
{
    SetConnectionString(
        ConnectionString.isEmpty() ? TqzTranslationTools::GetDefaultConnectionString() : ConnectionString);
}

TqzTranslation::~TqzTranslation() = default;

void TqzTranslation::SetApplication(const QString& Value)
{
    FApplication = UpperCaseW(Value);
}

void TqzTranslation::SetConnectionString(const QString& Value)
{
    FConnectionString = Value;
    FConnectionType = TqzTranslationTools::GetConnectionType(Value);
}

void TqzTranslation::SetLanguageCodeISO2(const QString& Value)
{
    FLanguageCodeISO2 = TqzTranslationTools::GetLanguageISO2Code(Value);
    FLanguageCodeISO3 = TqzTranslationTools::GetLanguageISO3Code(Value);
}

void TqzTranslation::SetLanguageCodeISO3(const QString& Value)
{
    SetLanguageCodeISO2(Value);
}

bool TqzTranslation::Load(const QString& Application, const QString& LanguageCode, const QString& Form)
{
    SetApplication(Application);
    SetLanguageCodeISO2(LanguageCode);
    SetLanguageCodeISO3(LanguageCode);
    const QString form = UpperCaseW(Trim(Form));
    switch (FConnectionType) {
    case qzTCT_MDB:
    case qzTCT_Database:
        return TqzTranslationDBStore::Load(*this, form);
    case qzTCT_XML:
        return TqzTranslationXMLStore::Load(*this, form);
    case qzTCT_T4:
        return TqzTranslationT4Store::Load(*this, form);
    default:
        throw Exception(QStringLiteral("unknown connection type"));
    }
}

bool TqzTranslation::Load(const QString& Application, const QString& LanguageCode)
{
    return Load(Application, LanguageCode, QString());
}

bool TqzTranslation::Load()
{
    // Copies: Load sets these very fields.
    const QString application = FApplication;
    const QString language = FLanguageCodeISO2;
    return Load(application, language, QString());
}

bool TqzTranslation::Save(bool Overwrite)
{
    switch (FConnectionType) {
    case qzTCT_MDB:
    case qzTCT_Database:
        return TqzTranslationDBStore::Save(*this, Overwrite);
    case qzTCT_XML:
        return TqzTranslationXMLStore::Save(*this, Overwrite);
    case qzTCT_T4:
        return TqzTranslationT4Store::Save(*this, Overwrite);
    default:
        return false;
    }
}

bool TqzTranslation::Export(const QString& ConnectionString)
{
    const QString own = FConnectionString;
    SetConnectionString(ConnectionString);
    try {
        const bool result = Save(true);
        SetConnectionString(own);
        return result;
    } catch (...) {
        SetConnectionString(own);
        throw;
    }
}

void TqzTranslation::DeleteItem(const QString& ItemKey)
{
    if (TqzTranslationItem* item = Items.Find(ItemKey))
        item->Status = qzTIS_Deleted;
}

void TqzTranslation::DeleteItem(const TqzTranslationItem& Item)
{
    DeleteItem(TqzTranslationTools::GetItemKey(Item));
}

QString TqzTranslation::GetComponentText(
    const QString& Form, const QString& ClassName, const QString& Component, const QString& Default) const
{
    const TqzTranslationItem* item = Items.Find(TqzTranslationTools::GetItemKey(Form, ClassName, Component));
    return item ? item->Text : Default;
}

QString TqzTranslation::GetFormattedComponentText(const QString& Form, const QString& ClassName,
    const QString& Component, const QString& Default, std::span<const TVarRec> Args) const
{
    return Format(GetComponentText(Form, ClassName, Component, Default), Args);
}

QString TqzTranslation::GetFormattedComponentText(const QString& Form, const QString& ClassName,
    const QString& Component, const QString& Default, std::initializer_list<TVarRec> Args) const
{
    return GetFormattedComponentText(
        Form, ClassName, Component, Default, std::span<const TVarRec>(Args.begin(), Args.size()));
}

QString TqzTranslation::GetMetaTag(const QString& Tag, const QString& Default) const
{
    return GetComponentText(QString(), QString(), Tag, Default);
}

QString TqzTranslation::GetFormattedTag(const QString& Tag, std::span<const TVarRec> Args) const
{
    try {
        return Format(
            GetMetaTag(Tag, QStringLiteral("METATAG ") + Tag + QStringLiteral(" NOT FOUND!")), Args);
    } catch (const Exception& e) {
        return QStringLiteral("METATAG ") + Tag + QStringLiteral(" CONVERSION EXCEPTION (") + e.Message()
            + QStringLiteral(")!");
    } catch (const std::exception& e) {
        return QStringLiteral("METATAG ") + Tag + QStringLiteral(" CONVERSION EXCEPTION (")
            + QString::fromUtf8(e.what()) + QStringLiteral(")!");
    }
}

QString TqzTranslation::GetFormattedTag(const QString& Tag, std::initializer_list<TVarRec> Args) const
{
    return GetFormattedTag(Tag, std::span<const TVarRec>(Args.begin(), Args.size()));
}

void TqzTranslation::GetItemList(const QString& Path, TStrings& List) const
{
    List.Clear();
    TqzTranslationItemType itemType = qzLIT_Unknown;
    QString form;
    QString className;
    QString control;
    TqzTranslationTools::SplitPath(Path, itemType, form, className, control);
    for (const auto& [key, item] : Items)
        if (item.ItemType == itemType && item.Form == form && item.ClassName == className)
            List.Add(TqzTranslationTools::GetItemPath(item));
}

void TqzTranslation::IntakeItem(TqzTranslationItemType ItemType, const QString& Form,
    const QString& ClassName, const QString& Control, const QString& Text, const QString& Description)
{
    TqzTranslationItem item;
    item.ItemType = ItemType;
    item.Form = Form;
    item.ClassName = ClassName;
    item.Control = Control;
    QString key = IntakeNames(item);
    item.Text = IntakeText(Text);
    item.Description = IntakeText(Description);
    item.Status = qzTIS_Active;
    Items.AddOrSetValue(std::move(key), std::move(item));
}

QString TqzTranslation::IntakeNames(TqzTranslationItem& Entry)
{
    Entry.Form = KeyName(Entry.Form);
    Entry.ClassName = KeyName(Entry.ClassName);
    Entry.Control = KeyName(Entry.Control);
    // Plain names give the item key by joining them; anything else goes the general way.
    QString key;
    if (Entry.Form.isEmpty() && Entry.ClassName.isEmpty() && IsPlainName(Entry.Control))
        key = Entry.Control;
    else if (IsPlainName(Entry.Form) && IsPlainName(Entry.ClassName) && IsPlainName(Entry.Control)) {
        key.reserve(Entry.Form.size() + Entry.ClassName.size() + Entry.Control.size() + 2);
        if (!Entry.Form.isEmpty())
            key.append(Entry.Form).append(u'.');
        if (!Entry.ClassName.isEmpty())
            key.append(Entry.ClassName).append(u'.');
        key.append(Entry.Control);
    } else
        key = TqzTranslationTools::GetItemKey(Entry);
    return key;
}

void TqzTranslation::IntakeItem(
    const TqzTranslationItem& Entry, const QString& Key, const QString& Text, const QString& Description)
{
    TqzTranslationItem item;
    item.ItemType = Entry.ItemType;
    item.Form = Entry.Form;
    item.ClassName = Entry.ClassName;
    item.Control = Entry.Control;
    item.Text = IntakeText(Text);
    item.Description = IntakeText(Description);
    item.Status = qzTIS_Active;
    Items.AddOrSetValue(Key, std::move(item));
}
