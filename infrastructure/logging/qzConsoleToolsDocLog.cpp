// The document log of TqzConsoleTools: tables "qz_log" and "qz_meta".

#include "qzConsoleTools.h"

#include "foundation/qzStringsCore.h"
#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/database/qzADODataSet.h"
#include "platform/ado/ADODB.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Utf.h"

namespace {

// The configuration node that holds DocLogCreate, DocMetaCreate, DocLogRetention and DocLogLevel.
const QString CommonNode = QStringLiteral("/tevra/Software/Basics/Common");

// Sets a meta column when its type takes the value; a value it refuses is left out.
void SetMetaValue(TField& Field, const Variant& Value)
{
    // A failed conversion or field error is swallowed, so the column keeps the value Append gave
    // it and the row is still posted.
    try {
        switch (Field.DataType()) {
        case ftSmallint:
        case ftInteger:
        case ftLargeint:
            Field.SetAsLargeInt(Value.ToInt64());
            break;
        case ftFloat:
            Field.SetAsFloat(Value.ToDouble());
            break;
        case ftBoolean:
            Field.SetAsBoolean(Value.ToBool());
            break;
        case ftDateTime:
        case ftDate:
        case ftTime:
            Field.SetAsDateTime(Value.ToDate());
            break;
        default:
            // String and other column types take the variant as it is.
            Field.SetAsVariant(Value);
            break;
        }
    } catch (const Exception&) {
    }
}

} // namespace

void TqzConsoleTools::LoadDocLogSettings()
{
    // The settings are read before the first row while log writing is on, and on every call while
    // meta writing is on. Once a row has been logged with meta writing off, the values read last
    // stay in force, and with both flags off nothing is read.
    if (!((DocLogCount == 0 && WriteDocLogDatabase) || WriteDocMetaDatabase))
        return;
    TqzConfigManager config(false, QString(), QStringLiteral("qz_configuration"));
    // Defaults when a value is absent: log rows on, meta rows off, retention 30, level 4.
    WriteDocLogDatabase
        = config.GetConfigValue(CommonNode, QStringLiteral("DocLogCreate"), Variant(true), true).ToBool();
    WriteDocMetaDatabase
        = config.GetConfigValue(CommonNode, QStringLiteral("DocMetaCreate"), Variant(false), true).ToBool();
    DocLogRetention
        = config.GetConfigValue(CommonNode, QStringLiteral("DocLogRetention"), Variant(30), true).ToInt32();
    DocLogLevel
        = config.GetConfigValue(CommonNode, QStringLiteral("DocLogLevel"), Variant(4), true).ToInt32();
}

bool TqzConsoleTools::DocLog(TqzLogInfoType LogType, const QString& Msg, const TIdType& DocId,
    const TIdType& StackId, const QString& Address, const QString& User, const QString& Application,
    const TqzMetaData& MetaData)
{
    // A failure to read the settings reaches the caller.
    LoadDocLogSettings();
    // A type that IsLogTypeEnabled rejects for the configured level is skipped but still reported
    // as success.
    if (!IsLogTypeEnabled(DocLogLevel, LogType))
        return true;
    // LogType is passed on so the meta table can tell creations, changes and deletions apart.
    return DocLog(
        GetLogTypeText(LogType).toUtf8(), Msg, DocId, StackId, Address, User, Application, MetaData, LogType);
}

bool TqzConsoleTools::DocLog(const QByteArray& LogTypeStr, const QString& Msg, const TIdType& DocId,
    const TIdType& StackId, const QString& Address, const QString& User, const QString& Application,
    const TqzMetaData& MetaData, TqzLogInfoType LogType)
{
    try {
        LoadDocLogSettings();
        if (WriteDocLogDatabase) {
            TqzADODataSet log;
            log.SetConnectionString(ConnectionString);
            log.SetCommandTimeout(0);
            // Only rows without a DOCID are selected, so the data set opens with the table's
            // columns for appending without reading the logged documents.
            log.SetCommandText(QStringLiteral("SELECT * FROM qz_log WHERE DOCID IS NULL"));
            log.Open();
            // The META_ column list is rebuilt from the table on every call, upper-cased, and it
            // decides which metadata lands in the row.
            DocLogMetaFields.Clear();
            for (const QString& name : log.FieldNames())
                if (UpperCaseW(name).startsWith(QLatin1StringView("META_")))
                    DocLogMetaFields.Add(UpperCaseW(name));
            log.Append();
            log.FieldByName(QStringLiteral("DOCID")).SetAsString(DocId);
            log.FieldByName(QStringLiteral("STACKID")).SetAsString(StackId);
            log.FieldByName(QStringLiteral("CREATIONDATE")).SetAsDateTime(Now());
            // An empty user is logged as "system" and an empty address as "localhost". Names and
            // types are lower-cased; the message is kept as given.
            log.FieldByName(QStringLiteral("USERNAME"))
                .SetAsString(LowerCaseW(User.isEmpty() ? QStringLiteral("SYSTEM") : User));
            log.FieldByName(QStringLiteral("SERVICE")).SetAsString(LowerCaseW(ServerTechName));
            log.FieldByName(QStringLiteral("APPLICATION")).SetAsString(LowerCaseW(Application));
            log.FieldByName(QStringLiteral("HOST"))
                .SetAsString(LowerCaseW(Address.isEmpty() ? QStringLiteral("localhost") : Address));
            log.FieldByName(QStringLiteral("LOGTYPE")).SetAsString(LowerCaseW(Utf8ToUnicode(LogTypeStr)));
            log.FieldByName(QStringLiteral("LOGTEXT")).SetAsString(Msg);
            for (const TqzMetaField& field : MetaData) {
                // ExtField "Customer" goes to column META_CUSTOMER; a field with no such column is
                // dropped without error.
                const QString column = QStringLiteral("META_") + UpperCaseW(field.ExtField);
                if (DocLogMetaFields.IndexOf(column) >= 0)
                    if (TField* f = log.FindField(column))
                        SetMetaValue(*f, field.VarValue);
            }
            log.Post();
            ++DocLogCount;

            // Old rows are purged with this object's first row and then with rows 1000, 2000 and
            // so on; a retention of zero or less turns purging off.
            if (DocLogRetention > 0 && (DocLogCount == 1 || DocLogCount % 1000 == 0)) {
                TADOCommand purge;
                purge.SetConnectionString(ConnectionString);
                purge.SetCommandTimeout(0);
                // Rows whose CREATIONDATE is older than Now() minus DocLogRetention are deleted.
                purge.SetCommandText(QStringLiteral("DELETE FROM qz_log WHERE CREATIONDATE < :KILLDATE"));
                purge.Parameters()
                    .ParamByName(QStringLiteral("KILLDATE"))
                    .SetAsVariant(Variant::FromDate(Now() - DocLogRetention));
                purge.Execute();
            }
        }

        if (WriteDocMetaDatabase) {
            // A change or deletion first drops every meta row of the document. A change then
            // writes the new set, so it replaces the old rows rather than adding to them.
            if (LogType == qzLog_Modify || LogType == qzLog_Delete) {
                TADOCommand remove;
                remove.SetConnectionString(ConnectionString);
                remove.SetCommandTimeout(0);
                remove.SetCommandText(QStringLiteral("DELETE FROM qz_meta WHERE DOCID = :DOCID"));
                remove.Parameters().ParamByName(QStringLiteral("DOCID")).SetAsVariant(Variant(DocId));
                remove.Execute();
            }
            if (LogType == qzLog_Create || LogType == qzLog_Modify) {
                TqzADODataSet meta;
                meta.SetConnectionString(ConnectionString);
                meta.SetCommandTimeout(0);
                meta.SetCommandText(QStringLiteral("SELECT * FROM qz_meta WHERE DOCID IS NULL"));
                meta.Open();
                // One row per metadata field, named by IntField with its text Value, unlike the
                // log row, which uses ExtField and VarValue; empty metadata writes nothing.
                for (const TqzMetaField& field : MetaData) {
                    meta.Append();
                    meta.FieldByName(QStringLiteral("DOCID")).SetAsString(DocId);
                    meta.FieldByName(QStringLiteral("FIELDNAME")).SetAsString(field.IntField);
                    meta.FieldByName(QStringLiteral("FIELDVALUE")).SetAsString(field.Value);
                    meta.Post();
                }
            }
        }
        return true;
    } catch (...) {
        // Any exception gives false; rows posted before it stay written.
        return false;
    }
}
