#include "translation/qzTranslationDB.h"

#include "foundation/qzStringsCore.h"
#include "infrastructure/database/qzADODataSet.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Math.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationTools.h"

namespace {

// The statements of the table store; the blanks inside them are part of the text.
const QString CountSQL = QStringLiteral(
    "SELECT COUNT(*) FROM qz_language WHERE APPLICATION = :APPNAME AND   LANGCODE    = :LANGUAGE ");
const QString RowsSQL
    = QStringLiteral("SELECT * FROM qz_language WHERE APPLICATION = :APPNAME AND   LANGCODE    = :LANGUAGE ");
const QString FormFilterSQL = QStringLiteral("AND FORM = :FORMNAME ");
const QString FindSQL
    = QStringLiteral("SELECT * FROM qz_language WHERE APPLICATION = :APPNAME AND   LANGCODE    = :LANGUAGE "
                     "AND   FORM        = :FORM "
                     "AND   CLASS       = :CLASSNAME AND   CONTROL     = :CONTROL AND   TYPE        = :TYPE");
const QString DeleteSQL
    = QStringLiteral("DELETE FROM qz_language WHERE APPLICATION = :APPNAME AND   LANGCODE    = :LANGUAGE AND "
                     "  FORM        = :FORM "
                     "AND   CLASS       = :CLASSNAME AND   CONTROL     = :CONTROL AND   TYPE        = :TYPE");
const QString ApplicationsSQL = QStringLiteral("SELECT DISTINCT APPLICATION FROM qz_language");
const QString LanguagesSQL
    = QStringLiteral("SELECT DISTINCT LANGCODE FROM qz_language WHERE APPLICATION = :APPNAME");
const QString FormsSQL = QStringLiteral("SELECT DISTINCT FORM FROM qz_language WHERE APPLICATION = :APPNAME");
const QString ClassesSQL = QStringLiteral(
    "SELECT DISTINCT CLASS FROM qz_language WHERE APPLICATION = :APPNAME AND FORM = :FORMNAME");

// Trims every character up to U+0020 at both ends.
QString TrimText(const QString& S)
{
    qsizetype start = 0;
    qsizetype end = S.size();
    while (start < end && S[start].unicode() <= 0x20)
        ++start;
    while (end > start && S[end - 1].unicode() <= 0x20)
        --end;
    return S.mid(start, end - start);
}

// A name as the record writer stores it.
QString StoredName(const QString& S)
{
    return UpperCaseW(TrimText(S));
}

void SetParam(TParameters& Params, const QString& Name, const QString& Value)
{
    Params.ParamByName(Name).SetValue(Value);
}

// The six values that identify an item's row. They are the names as the record writer stores them:
// searching with untrimmed or lower-case names would miss the row written before and add one more
// row on every save.
void SetRowParams(TParameters& Params, const TqzTranslation& Translation, const TqzTranslationItem& Item)
{
    SetParam(Params, QStringLiteral("APPNAME"), Translation.Application());
    SetParam(Params, QStringLiteral("LANGUAGE"), Translation.LanguageCodeISO2());
    SetParam(Params, QStringLiteral("FORM"), StoredName(Item.Form));
    SetParam(Params, QStringLiteral("CLASSNAME"), StoredName(Item.ClassName));
    SetParam(Params, QStringLiteral("CONTROL"), StoredName(Item.Control));
    SetParam(Params, QStringLiteral("TYPE"), TqzTranslationTools::GetItemTypeStr(Item.ItemType));
}

void WriteRecord(TqzADODataSet& DataSet, const TqzTranslation& Translation, const TqzTranslationItem& Item)
{
    DataSet.FieldByName(QStringLiteral("CHANGED")).SetAsDateTime(Now());
    DataSet.FieldByName(QStringLiteral("APPLICATION")).SetAsString(Translation.Application());
    DataSet.FieldByName(QStringLiteral("LANGCODE")).SetAsString(Translation.LanguageCodeISO2());
    DataSet.FieldByName(QStringLiteral("TYPE"))
        .SetAsString(TqzTranslationTools::GetItemTypeStr(Item.ItemType));
    DataSet.FieldByName(QStringLiteral("FORM")).SetAsString(StoredName(Item.Form));
    DataSet.FieldByName(QStringLiteral("CLASS")).SetAsString(StoredName(Item.ClassName));
    DataSet.FieldByName(QStringLiteral("CONTROL")).SetAsString(StoredName(Item.Control));
    DataSet.FieldByName(QStringLiteral("TEXT")).SetAsString(Item.Text);
    DataSet.FieldByName(QStringLiteral("DESCRIPTION")).SetAsString(Item.Description);
    DataSet.Post();
}

void PrepareDataSet(TqzADODataSet& DataSet, const QString& ConnectionString)
{
    DataSet.SetCursorLocation(clUseClient);
    DataSet.SetConnectionString(TqzTranslationTools::GetConnectionString(ConnectionString));
}

void ReadList(const QString& ConnectionString, const QString& Statement, const QString& Application,
    const QString* Form, const QString& Column, TStrings& List)
{
    TqzADODataSet dataSet;
    PrepareDataSet(dataSet, ConnectionString);
    dataSet.SetCommandText(Statement);
    if (Statement.contains(QStringLiteral(":APPNAME")))
        SetParam(dataSet.Parameters(), QStringLiteral("APPNAME"), Application);
    if (Form)
        SetParam(dataSet.Parameters(), QStringLiteral("FORMNAME"), *Form);
    dataSet.Open();
    TField& field = dataSet.FieldByName(Column);
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next())
        List.Add(field.AsString());
}

} // namespace

bool TqzTranslationDBStore::Load(TqzTranslation& Translation, const QString& Form)
{
    TqzADODataSet dataSet;
    PrepareDataSet(dataSet, Translation.ConnectionString());
    const QString filter = Form.isEmpty() ? QString() : FormFilterSQL;
    auto setParams = [&] {
        TParameters& params = dataSet.Parameters();
        if (!Form.isEmpty())
            SetParam(params, QStringLiteral("FORMNAME"), Form);
        SetParam(params, QStringLiteral("APPNAME"), Translation.Application());
        SetParam(params, QStringLiteral("LANGUAGE"), Translation.LanguageCodeISO2());
    };
    // Rows are counted first so that the progress is known.
    dataSet.SetCommandText(CountSQL + filter);
    setParams();
    dataSet.Open();
    const int count = dataSet.Fields(0).AsInteger();
    if (count == 0)
        return true;
    dataSet.Close();
    dataSet.SetCommandText(RowsSQL + filter);
    setParams();
    dataSet.Open();
    TField& type = dataSet.FieldByName(QStringLiteral("TYPE"));
    TField& form = dataSet.FieldByName(QStringLiteral("FORM"));
    TField& className = dataSet.FieldByName(QStringLiteral("CLASS"));
    TField& control = dataSet.FieldByName(QStringLiteral("CONTROL"));
    TField& text = dataSet.FieldByName(QStringLiteral("TEXT"));
    TField& description = dataSet.FieldByName(QStringLiteral("DESCRIPTION"));
    int index = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next(), ++index) {
        Translation.IntakeItem(TqzTranslationTools::GetItemType(type.AsString()), form.AsString(),
            className.AsString(), control.AsString(), text.AsString(), description.AsString());
        if (Translation.OnProgress && index % 10 == 0)
            Translation.OnProgress(int(RoundHalfEven((index + 1) / double(count) * 100.0)));
    }
    return true;
}

bool TqzTranslationDBStore::Save(TqzTranslation& Translation, bool Overwrite)
{
    TqzADODataSet dataSet;
    PrepareDataSet(dataSet, Translation.ConnectionString());
    TADOCommand command;
    command.SetConnectionString(TqzTranslationTools::GetConnectionString(Translation.ConnectionString()));
    command.SetCommandText(DeleteSQL);
    dataSet.SetCommandText(FindSQL);

    for (const QString& key : Translation.Items.Keys()) {
        const TqzTranslationItem item = Translation.Items.Items(key);
        if (item.Status == qzTIS_Deleted) {
            SetRowParams(command.Parameters(), Translation, item);
            command.Execute();
            Translation.Items.Remove(TqzTranslationTools::GetItemKey(item));
            continue;
        }
        SetRowParams(dataSet.Parameters(), Translation, item);
        dataSet.Open();
        if (dataSet.IsEmpty()) {
            dataSet.Append();
            WriteRecord(dataSet, Translation, item);
        } else if (Overwrite) {
            if (dataSet.FieldByName(QStringLiteral("DESCRIPTION")).AsString() != item.Description
                || dataSet.FieldByName(QStringLiteral("TEXT")).AsString() != item.Text) {
                dataSet.Edit();
                WriteRecord(dataSet, Translation, item);
            }
        }
        dataSet.Close();
    }
    return true;
}

void TqzTranslationDBStore::GetApplications(const QString& ConnectionString, TStrings& List)
{
    ReadList(ConnectionString, ApplicationsSQL, QString(), nullptr, QStringLiteral("APPLICATION"), List);
}

void TqzTranslationDBStore::GetLanguages(
    const QString& ConnectionString, const QString& Application, TStrings& List)
{
    ReadList(ConnectionString, LanguagesSQL, Application, nullptr, QStringLiteral("LANGCODE"), List);
}

void TqzTranslationDBStore::GetForms(
    const QString& ConnectionString, const QString& Application, TStrings& List)
{
    ReadList(ConnectionString, FormsSQL, Application, nullptr, QStringLiteral("FORM"), List);
}

void TqzTranslationDBStore::GetFormClasses(
    const QString& ConnectionString, const QString& Application, const QString& Form, TStrings& List)
{
    ReadList(ConnectionString, ClassesSQL, Application, &Form, QStringLiteral("CLASS"), List);
}
