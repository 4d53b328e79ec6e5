#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/Variant.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <vector>

// ADO over Qt Sql. Providers by the "Provider" key of the connection string:
//   SQLite                      embedded; Data Source is the database file (":memory:" allowed)
//   PostgreSQL                  Data Source host[:port], Port, Initial Catalog, User ID, Password,
//                               Extended Properties: further libpq options ("options=-csearch_path=s")
//   MSDASQL                     ODBC; Extended Properties (or every other pair) is the ODBC string
//   SQLOLEDB, SQLNCLI*, MSOLEDBSQL
//                               SQL Server through its ODBC driver (env QZ_ADO_MSSQL_DRIVER)
//   Microsoft.Jet.OLEDB.4.0, Microsoft.ACE.OLEDB.12.0
//                               Data Source is a file: an SQLite file or a new file is served by SQLite
//                               read-write; a genuine Access file is copied read-only
// A string without a provider that holds "Driver=" or "DSN=" is an ODBC string. "File Name=" reads a
// data link file. Error texts never carry a password.

QZ_DECLARE_EXCEPTION(EADOError, EDatabaseError)

enum TCursorLocation : int { clUseServer, clUseClient };
enum TCursorType : int { ctUnspecified, ctOpenForwardOnly, ctKeyset, ctDynamic, ctStatic };
enum TCommandType : int { cmdUnknown, cmdText, cmdTable, cmdStoredProc, cmdFile, cmdTableDirect };
enum TIsolationLevel : int {
    ilUnspecified,
    ilChaos,
    ilReadUncommitted,
    ilBrowse,
    ilCursorStability,
    ilReadCommitted,
    ilRepeatableRead,
    ilSerializable,
    ilIsolated
};
enum TDataSetState : int { dsInactive, dsBrowse, dsEdit, dsInsert };
enum TFieldType : int {
    ftUnknown,
    ftString,
    ftWideString,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftBoolean,
    ftFloat,
    ftDateTime,
    ftDate,
    ftTime,
    ftBlob,
    ftMemo
};

// Conversions between TDateTime (days since 1899-12-30, local time) and Qt.
QDateTime DateTimeToQDateTime(TDateTime Value);
// The text a date and time is bound as ("yyyy-MM-dd HH:mm:ss.zzz", local time).
QString DateTimeToSQLText(TDateTime Value);
TDateTime QDateTimeToDateTime(const QDateTime& Value);
// A column's value read as a date and time, as a field reads it: 0 for NULL, EConvertError for a text
// that is none.
TDateTime ColumnToDateTime(const QVariant& Value);

// Conversions between the platform's variants and Qt's: dates travel as QDateTime, texts as QString,
// empty and null as a null QVariant.
QVariant VariantToQVariant(const Variant& Value);
Variant QVariantToVariant(const QVariant& Value);

struct TADOProperty {
    QString Name;
    QVariant Value;
};

class TADOConnection {
public:
    TADOConnection();
    explicit TADOConnection(const QString& ConnectionString);
    ~TADOConnection();
    TADOConnection(const TADOConnection&) = delete;
    TADOConnection& operator=(const TADOConnection&) = delete;

    const QString& ConnectionString() const { return FConnectionString; }
    // Closes an open connection first.
    void SetConnectionString(const QString& Value);

    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool Value) { FLoginPrompt = Value; } // there is no prompt: ignored
    bool KeepConnection() const { return FKeepConnection; }
    void SetKeepConnection(bool Value) { FKeepConnection = Value; }
    int ConnectionTimeout() const { return FConnectionTimeout; }
    void SetConnectionTimeout(int Seconds) { FConnectionTimeout = Seconds; }
    int CommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int Seconds) { FCommandTimeout = Seconds; }
    TCursorLocation CursorLocation() const { return FCursorLocation; }
    void SetCursorLocation(TCursorLocation Value) { FCursorLocation = Value; }
    TIsolationLevel IsolationLevel() const { return FIsolationLevel; }
    void SetIsolationLevel(TIsolationLevel Value) { FIsolationLevel = Value; }

    void Open();
    void Close();
    bool Connected() const;
    void SetConnected(bool Value);

    // Transactions run on the calling thread's connection.
    int BeginTrans();
    // A transaction that is going to write: SQLite takes its write lock at the start, so that the rows
    // read in it are the ones the writes apply to.
    int BeginTrans(bool ForWriting);
    void CommitTrans();
    void RollbackTrans();
    bool InTransaction() const;

    // The provider as named in the connection string ("SQLite", "PostgreSQL", "MSDASQL", ...).
    QString Provider() const;
    // The "Data Source" in use (after a data link file was read); empty while closed.
    QString DataSource() const;
    // True when the store is a read-only copy (a genuine Access file).
    bool ReadOnly() const;
    // Provider properties: "Connection Status" ("1" usable, "2" failed, "0" closed), "Provider Name",
    // "Data Source", "DBMS Name", "DBMS Version", "Read-Only Data Source".
    std::vector<TADOProperty> Properties();
    QVariant PropertyValue(const QString& Name);

    // Runs a statement without parameters and returns the number of rows it changed.
    int Execute(const QString& CommandText);
    // Runs every statement of a script (statements end with ";"; comments and literals are kept whole).
    void ExecuteScript(const QString& Script);
    QStringList GetTableNames();

    // The calling thread's Qt connection, opened on first use (Qt allows a connection on one thread only).
    QSqlDatabase Database();
    QString DriverName() const;
    // The calling thread's prepared query for a statement text, kept for reuse; the caller finishes it.
    QSqlQuery& PreparedQuery(const QString& Text);

    // A statement of the calling thread's connection, prepared once per text: its ":NAME" placeholders
    // (when ParamCheck), the query and the fields it returned last. Kept for reuse; the caller finishes
    // the query.
    struct TPreparedStatement;
    TPreparedStatement& PreparedStatement(const QString& Text, bool ParamCheck);
    // Forgets the calling thread's prepared statement of a text, so that the next use prepares it anew.
    void DropPreparedStatement(const QString& Text, bool ParamCheck);
    // SQLite: the calling thread's statement of a text read straight from the sqlite3 library, prepared
    // once per text; none for other providers, a statement the library refuses or one still being read.
    // Rows tells the kind asked for: one that returns rows, or a command that returns none.
    struct TDirectStatement;
    std::shared_ptr<TDirectStatement> DirectStatement(const QString& Text, bool Rows = true);
    void DropDirectStatement(const QString& Text);

    // A clear error for a failed statement, with secrets masked.
    [[noreturn]] void RaiseError(const QString& What, const class QSqlError& Error) const;
    QString Masked(const QString& Text) const;

private:
    struct TConfig;
    struct TThreadConnection;

    void Prepare();
    QSqlDatabase OpenForThread();
    TThreadConnection& ThreadEntry();
    void ApplySessionSettings(QSqlDatabase& Db);
    void CloseAll();
    qint64 SQLiteSchemaVersion(TThreadConnection& Entry);

    QString FConnectionString;
    bool FLoginPrompt = false;
    bool FKeepConnection = true;
    int FConnectionTimeout = 15;
    int FCommandTimeout = 30;
    TCursorLocation FCursorLocation = clUseClient;
    TIsolationLevel FIsolationLevel = ilReadCommitted;

    mutable std::recursive_mutex FLock;
    std::unique_ptr<TConfig> FConfig;
    std::vector<std::unique_ptr<TThreadConnection>> FThreads;
    bool FOpen = false;
    int FSerial = 0;
};

class TCustomADODataSet;

// Rows of equal width kept in blocks that double in size: a one-row result takes one small block, and
// reading many rows never moves the ones read before.
class TRowStore {
public:
    void Clear(int Columns)
    {
        FChunks.clear();
        FCount = 0;
        FColumns = Columns;
    }
    int Count() const { return FCount; }
    int Columns() const { return FColumns; }
    QVariant* Row(int Index) const
    {
        // Block k holds the rows 2^k - 1 to 2^(k+1) - 2.
        const unsigned n = unsigned(Index) + 1;
        const int chunk = std::bit_width(n) - 1;
        return FChunks[size_t(chunk)].get() + size_t(n - (1u << chunk)) * size_t(FColumns);
    }
    QVariant* AppendRow()
    {
        const unsigned n = unsigned(FCount) + 1;
        if (std::has_single_bit(n))
            FChunks.push_back(std::make_unique<QVariant[]>(size_t(n) * size_t(FColumns)));
        return Row(FCount++);
    }
    void EraseRow(int Index)
    {
        for (int r = Index; r + 1 < FCount; ++r)
            std::move(Row(r + 1), Row(r + 1) + FColumns, Row(r));
        --FCount;
        std::fill(Row(FCount), Row(FCount) + FColumns, QVariant());
        if (std::has_single_bit(unsigned(FCount) + 1))
            FChunks.pop_back();
    }

private:
    std::vector<std::unique_ptr<QVariant[]>> FChunks;
    int FCount = 0;
    int FColumns = 0;
};

// The name and type of one column a statement returns.
struct TFieldDef {
    QString Name;
    TFieldType Type;
};
using TFieldDefs = std::vector<TFieldDef>;

class TParameter {
public:
    explicit TParameter(const QString& Name)
        : FName(Name)
    {
    }
    const QString& Name() const { return FName; }
    const QVariant& Value() const { return FValue; }
    void SetValue(const QVariant& Value) { FValue = Value; }
    Variant AsVariant() const { return QVariantToVariant(FValue); }
    void SetAsVariant(const Variant& Value) { FValue = VariantToQVariant(Value); }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType Value) { FDataType = Value; }

private:
    QString FName;
    QVariant FValue;
    TFieldType FDataType = ftUnknown;
};

// Named parameters ":NAME" of a statement, one per distinct name (case-insensitive).
class TParameters {
public:
    int Count() const { return int(FItems.size()); }
    TParameter& Items(int Index) { return *FItems.at(Index); }
    TParameter* FindParam(const QString& Name);
    // Raises EADOError "Parameter NAME not found" for an unknown name.
    TParameter& ParamByName(const QString& Name);
    TParameter& AddParameter(const QString& Name);
    void Clear() { FItems.clear(); }
    // Re-creates the list from the statement's placeholders, keeping values of names that stay.
    void ParseSQL(const QString& SQL);

private:
    std::vector<std::unique_ptr<TParameter>> FItems;
};

class TField {
public:
    TField(TCustomADODataSet* DataSet, int Index, const QString& Name, TFieldType Type);

    const QString& FieldName() const { return FName; }
    TFieldType DataType() const { return FType; }
    int Index() const { return FIndex; }

    QVariant Value() const;
    // The value as the dataset holds it, without a copy; valid until the dataset moves or changes.
    const QVariant& ValueRef() const;
    void SetValue(const QVariant& Value);
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }
    Variant AsVariant() const { return QVariantToVariant(Value()); }
    void SetAsVariant(const Variant& Value) { SetValue(VariantToQVariant(Value)); }

    QString AsString() const;
    void SetAsString(const QString& Value);
    int AsInteger() const;
    void SetAsInteger(int Value);
    Int64 AsLargeInt() const;
    void SetAsLargeInt(Int64 Value);
    double AsFloat() const;
    void SetAsFloat(double Value);
    bool AsBoolean() const;
    void SetAsBoolean(bool Value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime Value);

private:
    TCustomADODataSet* FDataSet;
    int FIndex;
    QString FName;
    TFieldType FType;
};

// A dataset with a client-side cursor: opening reads every row, so RecordCount is known at once.
// Append/Edit/Post/Delete write through to the single table of the statement.
class TCustomADODataSet {
public:
    TCustomADODataSet();
    virtual ~TCustomADODataSet();
    TCustomADODataSet(const TCustomADODataSet&) = delete;
    TCustomADODataSet& operator=(const TCustomADODataSet&) = delete;
    // The rows of an executed statement, read one at a time.
    struct TRowStream;

    TADOConnection* Connection() const { return FConnection; }
    void SetConnection(TADOConnection* Value);
    // A connection string gives the dataset a connection of its own.
    QString ConnectionString() const;
    void SetConnectionString(const QString& Value);

    TCursorLocation CursorLocation() const { return FCursorLocation; }
    void SetCursorLocation(TCursorLocation Value) { FCursorLocation = Value; }
    // A server-side forward-only cursor reads one row at a time as it moves: nothing is kept, the
    // record count is -1, it moves forward only and cannot change rows.
    TCursorType CursorType() const { return FCursorType; }
    void SetCursorType(TCursorType Value) { FCursorType = Value; }
    TCommandType CommandType() const { return FCommandType; }
    void SetCommandType(TCommandType Value) { FCommandType = Value; }
    int CommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int Seconds) { FCommandTimeout = Seconds; }
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool Value) { FParamCheck = Value; }
    bool Prepared() const { return FPrepared; }
    void SetPrepared(bool Value) { FPrepared = Value; }

    QString CommandText() const;
    void SetCommandText(const QString& Value);
    TParameters& Parameters();

    void Open();
    void Close();
    bool Active() const { return FState != dsInactive; }
    void SetActive(bool Value);
    TDataSetState State() const { return FState; }

    int RecordCount() const;
    int RecNo() const { return RowCount() == 0 ? 0 : FCurrent + 1; }
    bool IsEmpty() const { return RowCount() == 0; }
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    void First();
    void Next();
    void Prior();
    void Last();
    void MoveBy(int Distance);

    int FieldCount() const { return int(FFields.size()); }
    TField& Fields(int Index);
    TField* FindField(const QString& FieldName);
    // Raises EADOError "Field 'NAME' not found" for an unknown name.
    TField& FieldByName(const QString& FieldName);
    QStringList FieldNames() const;

    void Append();
    void Insert() { Append(); }
    void Edit();
    void Post();
    void Cancel();
    void Delete();

protected:
    // Called after the fields of a newly opened statement are known.
    virtual void InitFieldDefs();
    virtual QString EffectiveCommandText() const;
    TADOConnection& ActiveConnection();
    // Runs a statement that returns no rows with the current parameters; returns the rows changed.
    int ExecuteStatement(const QString& Text);

private:
    friend class TField;

    int RowCount() const { return FRows.Count(); }
    QVariant* Row(int Index) { return FRows.Row(Index); }
    void CheckActive() const;
    void CheckBrowse(const char* What) const;
    const QVariant& FieldValue(int Index) const;
    void SetFieldValue(int Index, const QVariant& Value);
    void ResolveTable();
    void PostInsert();
    void PostEdit();
    QString KeyCondition(const QVariant* Row, std::vector<QVariant>& Binds) const;
    // Runs an UPDATE or DELETE that must hit exactly the current row.
    void RunSingleRowStatement(const QString& Sql, const std::vector<QVariant>& Binds);
    [[noreturn]] void RaiseReadOnly() const;

    TADOConnection* FConnection = nullptr;
    std::unique_ptr<TADOConnection> FOwnConnection;
    TCursorLocation FCursorLocation = clUseClient;
    TCursorType FCursorType = ctStatic;
    TCommandType FCommandType = cmdText;
    int FCommandTimeout = 30;
    bool FParamCheck = true;
    bool FPrepared = false;
    QString FCommandText;
    mutable TParameters FParameters;
    // The statement a forward-only cursor reads from; FStreamMoved once it left the first row.
    std::unique_ptr<TRowStream> FStream;
    bool FStreamMoved = false;
    void OpenForwardOnly(TADOConnection& Connection, const QString& Text);
    bool OpenDirect(TADOConnection& Connection, const QString& Text, bool Stream);
    void AdoptFields(const std::shared_ptr<const TFieldDefs>& Defs);
    mutable QString FParsedText;

    TDataSetState FState = dsInactive;
    std::vector<std::unique_ptr<TField>> FFields;
    // The fields of the last statement, kept over a close so that reopening it builds none.
    std::vector<std::unique_ptr<TField>> FSpareFields;
    std::shared_ptr<const TFieldDefs> FFieldDefs;
    TRowStore FRows;
    std::vector<QVariant> FBuffer;
    std::vector<bool> FModified;
    int FCurrent = 0;
    bool FEof = true;
    bool FBof = true;
    QString FTable;
    QStringList FKeyNames;
    std::vector<int> FKeyFields;
    QString FResolvedFor;
    const TADOConnection* FResolvedOn = nullptr;
};

class TADODataSet : public TCustomADODataSet { };

class TADOQuery : public TCustomADODataSet {
public:
    // The statement as lines; read when the query opens or executes.
    QStringList& SQL() { return FSQL; }
    void SetSQL(const QStringList& Value) { FSQL = Value; }
    // Runs the statement and returns the number of rows it changed.
    int ExecSQL();
    int RowsAffected() const { return FRowsAffected; }

protected:
    QString EffectiveCommandText() const override;

private:
    QStringList FSQL;
    int FRowsAffected = -1;
};

class TADOCommand {
public:
    TADOCommand();
    ~TADOCommand();
    TADOCommand(const TADOCommand&) = delete;
    TADOCommand& operator=(const TADOCommand&) = delete;

    TADOConnection* Connection() const { return FConnection; }
    void SetConnection(TADOConnection* Value);
    QString ConnectionString() const;
    void SetConnectionString(const QString& Value);
    const QString& CommandText() const { return FCommandText; }
    void SetCommandText(const QString& Value);
    TCommandType CommandType() const { return FCommandType; }
    void SetCommandType(TCommandType Value) { FCommandType = Value; }
    int CommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int Seconds) { FCommandTimeout = Seconds; }
    bool ParamCheck() const { return FParamCheck; }
    void SetParamCheck(bool Value) { FParamCheck = Value; }
    bool Prepared() const { return FPrepared; }
    void SetPrepared(bool Value) { FPrepared = Value; }
    TParameters& Parameters() { return FParameters; }

    // Runs the statement with its parameters; returns the number of rows it changed.
    int Execute();

private:
    TADOConnection& ActiveConnection();

    TADOConnection* FConnection = nullptr;
    std::unique_ptr<TADOConnection> FOwnConnection;
    QString FCommandText;
    TCommandType FCommandType = cmdText;
    int FCommandTimeout = 30;
    bool FParamCheck = true;
    bool FPrepared = false;
    TParameters FParameters;
};
