/*
 * Tests the ADO-style data layer (connections, datasets, queries, commands and parameters) on top
 * of Qt SQL, mostly against temporary SQLite files. PostgreSQL and ODBC run only when qztest
 * reports a test server, and Access files only when fixtures are present. One shared scenario runs
 * on every provider. Further tests cover WAL mode, one Qt connection per thread, key-less updates,
 * error texts, read-only Access files and Variant round trips. Others cover large and forward-only
 * cursors, re-describing fields after a schema change, and direct SQLite reads, parameter binding
 * and U+FEFF handling compared with the Qt driver's own behaviour.
 */
#include "platform/ado/ADODB.h"

#include "qzTestDb.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Backend {
    const char* name;
    QString conStr;
};

// The same dataset work on every provider; the table is "items" in the connection's own database or schema.
void RunDataSetScenario(const QString& ConStr)
{
    // Every table this scenario uses is created here, so each provider needs a database or schema
    // of its own.
    TADOConnection connection(ConStr);
    connection.Open();
    connection.Execute(
        QStringLiteral("CREATE TABLE items (ID INTEGER PRIMARY KEY, FORM VARCHAR(50) NOT NULL, "
                       "TEXT VARCHAR(200), CHANGED TIMESTAMP)"));

    TADODataSet ds;
    ds.SetConnection(&connection);
    ds.SetCommandText(QStringLiteral("SELECT * FROM items WHERE ID = :ID"));
    // The parameter is looked up as "id" while the SQL says ":ID", so parameter names match
    // without regard to case.
    ds.Parameters().ParamByName(QStringLiteral("id")).SetValue(0);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_TRUE(ds.Eof());
    const TDateTime stamp = QDateTimeToDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    const QString texts[] = { QStringLiteral("eins\r\nzwei"), QStringLiteral("O'Brien: \"x\" :NOTAPARAM"),
        QStringLiteral("Straße €") };
    for (int i = 0; i < 3; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("ID")).SetAsInteger(i + 1);
        // FORM is NOT NULL, so an empty string has to reach the database as empty text; the query
        // below then finds these rows with an empty-string parameter.
        ds.FieldByName(QStringLiteral("FORM")).SetAsString(QString()); // empty, never NULL
        ds.FieldByName(QStringLiteral("TEXT")).SetAsString(texts[i]);
        ds.FieldByName(QStringLiteral("CHANGED")).SetAsDateTime(stamp);
        ds.Post();
    }
    ds.Close();

    // Named parameter used twice, a literal that looks like a parameter, and the empty FORM matched as text.
    TADOQuery q;
    q.SetConnection(&connection);
    // The two lines are joined into one statement. ":LOW" occurs twice but counts as one
    // parameter, and ":F" inside quotes is a literal, so Count is 2.
    q.SQL() << QStringLiteral("SELECT * FROM items WHERE FORM = :F AND (ID >= :LOW OR ID = :LOW)")
            << QStringLiteral("AND TEXT <> ':F' ORDER BY ID");
    q.Parameters().ParamByName(QStringLiteral("F")).SetValue(QString());
    q.Parameters().ParamByName(QStringLiteral("LOW")).SetValue(2);
    EXPECT_EQ(q.Parameters().Count(), 2);
    q.Open();
    // ID >= 2 matches rows 2 and 3. The row with ID 2 comes first through ORDER BY, and its text
    // contains ":NOTAPARAM" unchanged.
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("text")).AsString(), texts[1]);
    EXPECT_FALSE(q.FieldByName(QStringLiteral("FORM")).IsNull());
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("CHANGED")).AsDateTime(), stamp);
    q.Next();
    EXPECT_EQ(q.FieldByName(QStringLiteral("TEXT")).AsString(), texts[2]);
    EXPECT_FALSE(q.Eof());
    q.Next();
    EXPECT_TRUE(q.Eof());

    // Edit and delete write through.
    q.First();
    // Row 2 is changed and row 3 deleted, so after reopening only the changed row 2 matches the
    // filter.
    q.Edit();
    q.FieldByName(QStringLiteral("TEXT")).SetAsString(QStringLiteral("changed"));
    q.Post();
    q.Next();
    q.Delete();
    q.Close();
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName(QStringLiteral("TEXT")).AsString(), QStringLiteral("changed"));

    TADOCommand command;
    command.SetConnection(&connection);
    command.SetCommandText(QStringLiteral("DELETE FROM items WHERE ID = :ID"));
    command.Parameters().ParamByName(QStringLiteral("ID")).SetValue(1);
    // The first run deletes row 1; running again finds no row and returns 0 affected rows, not an
    // error.
    EXPECT_EQ(command.Execute(), 1);
    EXPECT_EQ(command.Execute(), 0);
    EXPECT_THROW(command.Parameters().ParamByName(QStringLiteral("NOPE")), EADOError);
}

} // namespace

TEST(ADODataSet, ReadsWritesAndBindsOnEveryProvider)
{
    QTemporaryDir dir;
    // Each case gets a fresh file in the temporary directory, so the table can be created from
    // scratch.
    std::vector<Backend> backends {
        { "SQLite", QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("a.db")) },
        { "Access provider on a new file",
            QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=")
                + dir.filePath(QStringLiteral("b.tvd")) },
    };
    // Each PostgreSQL-backed case gets its own schema, so both can create "items"; the unique_ptrs
    // keep the schemas alive until the loop has finished.
    std::unique_ptr<qztest::TPgSchema> pg1;
    std::unique_ptr<qztest::TPgSchema> pg2;
    if (qztest::PgAvailable()) {
        pg1 = std::make_unique<qztest::TPgSchema>();
        pg2 = std::make_unique<qztest::TPgSchema>();
        backends.push_back({ "PostgreSQL", qztest::PgOleDb(pg1->Name) });
        backends.push_back({ "ODBC", qztest::PgOdbc(pg2->Name) });
    }
    for (const auto& b : backends) {
        SCOPED_TRACE(b.name);
        try {
            RunDataSetScenario(b.conStr);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
    // The skip comes after the loop, so SQLite and the Access provider have already been checked
    // when it is reported.
    if (!qztest::PgAvailable())
        GTEST_SKIP() << "PostgreSQL and ODBC not run: no test server";
}

TEST(ADOConnection, SQLiteStoreUsesWalAndKeepsSecondConnectionInSync)
{
    QTemporaryDir dir;
    const QString conStr
        = QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("w.db"));
    TADOConnection a(conStr);
    // Execute works on a connection that was never opened explicitly.
    a.Execute(QStringLiteral("CREATE TABLE t (v TEXT)"));
    TADODataSet mode;
    mode.SetConnection(&a);
    mode.SetCommandText(QStringLiteral("PRAGMA journal_mode"));
    mode.Open();
    EXPECT_EQ(mode.Fields(0).AsString().toLower(), QStringLiteral("wal"));
    // The property name is matched without regard to case; its value is "1" while open and "0"
    // after Close.
    EXPECT_EQ(a.PropertyValue(QStringLiteral("connection status")).toString(), QStringLiteral("1"));

    a.BeginTrans();
    a.Execute(QStringLiteral("INSERT INTO t VALUES ('x')"));
    // The rolled-back row must not be seen, so the other dataset finds only 'y'.
    a.RollbackTrans();
    a.Execute(QStringLiteral("INSERT INTO t VALUES ('y')"));
    TADODataSet other;
    // This dataset opens the same file through its own connection string, so it reads what the
    // first connection committed.
    other.SetConnectionString(conStr);
    other.SetCommandText(QStringLiteral("SELECT v FROM t"));
    other.Open();
    ASSERT_EQ(other.RecordCount(), 1);
    EXPECT_EQ(other.Fields(0).AsString(), QStringLiteral("y"));
    a.Close();
    EXPECT_EQ(a.PropertyValue(QStringLiteral("Connection Status")).toString(), QStringLiteral("0"));
}

TEST(ADOConnection, EachThreadGetsItsOwnQtConnection)
{
    QTemporaryDir dir;
    TADOConnection connection(
        QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("t.db")));
    connection.Execute(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    const QString mainName = connection.Database().connectionName();
    QString workerName;
    int workerCount = -1;
    std::thread worker([&] {
        // The worker uses the same TADOConnection object, yet it gets its own Qt connection name,
        // and it can still see the table created on the main thread.
        connection.Execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        TADODataSet ds;
        ds.SetConnection(&connection);
        ds.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM t"));
        ds.Open();
        workerCount = ds.Fields(0).AsInteger();
        workerName = connection.Database().connectionName();
    });
    worker.join();
    EXPECT_EQ(workerCount, 1);
    EXPECT_NE(workerName, mainName);
    connection.Close(); // closes the worker's connection too
}

TEST(ADODataSet, RowWithoutKeyIsChangedOnlyWhenItIsUnique)
{
    QTemporaryDir dir;
    TADOConnection connection(
        QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("k.db")));
    // Without a primary key a row can be found again only by all its values.
    connection.Execute(QStringLiteral("CREATE TABLE t (a TEXT, b TEXT)"));
    connection.Execute(QStringLiteral("INSERT INTO t VALUES ('x', '1'), ('x', '1'), ('y', '2')"));
    TADODataSet ds;
    ds.SetConnection(&connection);
    ds.SetCommandText(QStringLiteral("SELECT * FROM t ORDER BY a"));
    ds.Open();
    ds.Edit();
    ds.FieldByName(QStringLiteral("b")).SetAsString(QStringLiteral("9"));
    // After ORDER BY the first row is one of two identical ('x','1') rows; the update would hit
    // both, so Post raises and neither changes.
    EXPECT_THROW(ds.Post(), EADOError); // two identical rows: neither is changed
    // Cancel drops the pending edit, so the dataset can move on.
    ds.Cancel();
    ds.Last();
    ds.Edit();
    ds.FieldByName(QStringLiteral("b")).SetAsString(QStringLiteral("3"));
    ds.Post();
    TADODataSet check;
    check.SetConnection(&connection);
    check.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM t WHERE b = '1' OR b = '3'"));
    check.Open();
    // The two untouched '1' rows plus the row changed to '3' give a count of 3.
    EXPECT_EQ(check.Fields(0).AsInteger(), 3);
}

TEST(ADOConnection, ErrorsNeverCarryThePassword)
{
    // QZ_REQUIRE_PG skips the test when no PostgreSQL test server is set up.
    QZ_REQUIRE_PG();
    const QString secret = QStringLiteral("Wr0ng-Secret-77");
    for (const QString& conStr : { qztest::PgOleDb(QString(), secret), qztest::PgOdbc(QString(), secret) }) {
        TADOConnection connection(conStr);
        try {
            connection.Open();
            ADD_FAILURE() << "opened with a wrong password";
        } catch (const EADOError& e) {
            // Both the OLE DB style and the ODBC connection strings are tried with the wrong
            // password; neither error text may echo it, but each must say something.
            EXPECT_FALSE(e.Message().contains(secret)) << e.what();
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }
}

TEST(ADOConnection, UnknownProviderAndMissingFileFailClearly)
{
    struct Case {
        const char* name;
        QString conStr;
        QString expected;
    };
    // Each case fails to open and is recognised by a fixed fragment of its message. A
    // Windows-style path cannot be found. The "not a database" case points the provider at this
    // test's own source file through QZ_SOURCE_DIR.
    const Case cases[] = {
        { "unknown provider", "Provider=Nope.1;Data Source=x", "Provider cannot be found" },
        { "windows path", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\data\\x.mdb",
            "Could not find file" },
        { "no provider", "Data Source=x", "No provider" },
        { "not a database",
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + qEnvironmentVariable("QZ_SOURCE_DIR")
                + QStringLiteral("/tests/platform/ado/ADODB_test.cpp"),
            "Unrecognized database format" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TADOConnection connection(c.conStr);
        try {
            connection.Open();
            ADD_FAILURE() << "opened";
        } catch (const EADOError& e) {
            EXPECT_TRUE(e.Message().contains(c.expected)) << e.what();
        }
    }
}

TEST(ADOAccess, GenuineAccessFilesAreReadOnlyCopies)
{
    const QString fixtures = qEnvironmentVariable("QZ_FIXTURES_DIR");
    const QString folder = fixtures + QStringLiteral("/access");
    // Both an empty variable and a missing folder skip the whole test.
    if (fixtures.isEmpty() || !QDir(folder).exists())
        GTEST_SKIP() << "Access fixtures not found (QZ_FIXTURES_DIR/access)";
    struct Case {
        const char* file;
        const char* provider;
        QString table;
        int rows;
        QString field;
    };
    // A row count of -1 and an empty field name switch those checks off for that file.
    const Case cases[] = {
        { "nwind.mdb", "Microsoft.Jet.OLEDB.4.0", QStringLiteral("Customers"), 91,
            QStringLiteral("CompanyName") },
        { "ASampleDatabase.accdb", "Microsoft.ACE.OLEDB.12.0", QStringLiteral("[Asset Items]"), -1,
            QStringLiteral("") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = folder + u'/' + QLatin1StringView(c.file);
        const QString conStr = QStringLiteral("Provider=%1;Data Source=%2;Persist Security Info=False")
                                   .arg(QLatin1StringView(c.provider), path);
        // The file's bytes are read before opening, so the final compare shows that opening,
        // reading and the refused writes left it unchanged.
        const QByteArray before = [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        TADODataSet ds;
        ds.SetConnectionString(conStr);
        ds.SetCommandText(QStringLiteral("SELECT * FROM ") + c.table);
        ds.Open();
        // The connection for an Access file is read-only even though nothing in the connection
        // string asks for it.
        EXPECT_TRUE(ds.Connection()->ReadOnly());
        EXPECT_GT(ds.RecordCount(), 0);
        if (c.rows >= 0) {
            EXPECT_EQ(ds.RecordCount(), c.rows);
        }
        if (!c.field.isEmpty()) {
            EXPECT_FALSE(ds.FieldByName(c.field).AsString().isEmpty());
        }
        int seen = 0;
        // Walking from First to Eof must visit exactly RecordCount rows.
        for (ds.First(); !ds.Eof(); ds.Next())
            ++seen;
        EXPECT_EQ(seen, ds.RecordCount());

        // Both an edit through the dataset and a statement run on the connection are refused with
        // the same explaining text.
        const QString clear = QStringLiteral("Access database files are opened read-only");
        try {
            ds.Edit();
            ADD_FAILURE() << "edit allowed";
        } catch (const EADOError& e) {
            EXPECT_TRUE(e.Message().contains(clear)) << e.what();
        }
        try {
            ds.Connection()->Execute(QStringLiteral("DELETE FROM ") + c.table);
            ADD_FAILURE() << "delete allowed";
        } catch (const EADOError& e) {
            EXPECT_TRUE(e.Message().contains(clear)) << e.what();
        }
        ds.Close();
        // Reopening after the refused writes must still show rows.
        ds.Open();
        EXPECT_GT(ds.RecordCount(), 0);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), before);
    }
}

TEST(ADODataSet, VariantsTravelThroughFieldsAndParameters)
{
    QTemporaryDir dir;
    TADOConnection connection(
        QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("v.db")));
    connection.Execute(
        QStringLiteral("CREATE TABLE t (K TEXT PRIMARY KEY, I INTEGER, D REAL, S TEXT, T TIMESTAMP)"));
    TADODataSet ds;
    ds.SetConnection(&connection);
    ds.SetCommandText(QStringLiteral("SELECT * FROM t WHERE K = :K"));
    // A Variant parameter is accepted in place of a QVariant; K is the primary key, so the
    // reopened query finds the posted row.
    ds.Parameters().ParamByName(QStringLiteral("K")).SetAsVariant(Variant(QStringLiteral("a")));
    ds.Open();
    ds.Append();
    ds.FieldByName(QStringLiteral("K")).SetAsVariant(Variant(QStringLiteral("a")));
    ds.FieldByName(QStringLiteral("I")).SetAsVariant(Variant(42));
    ds.FieldByName(QStringLiteral("D")).SetAsVariant(Variant(2.5));
    // A null Variant is stored as SQL NULL and reads back null.
    ds.FieldByName(QStringLiteral("S")).SetAsVariant(Variant::Null());
    // A Variant date travels as a date-time value and reads back as the same number.
    ds.FieldByName(QStringLiteral("T")).SetAsVariant(Variant::FromDate(46000.5));
    ds.Post();
    ds.Close();
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("I")).AsVariant().ToInt32(), 42);
    EXPECT_DOUBLE_EQ(ds.FieldByName(QStringLiteral("D")).AsVariant().ToDouble(), 2.5);
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("S")).AsVariant().IsNull());
    EXPECT_DOUBLE_EQ(ds.FieldByName(QStringLiteral("T")).AsDateTime(), 46000.5);
}

TEST(ADODataSet, ManyRowsStayInOrderAcrossDeletes)
{
    QTemporaryDir dir;
    TADOConnection connection(
        QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("m.db")));
    // The recursive query counts i from 0 to 2999, so the table gets 3000 rows with IDs 0 to 2999
    // and values "v0" to "v2999".
    connection.ExecuteScript(
        QStringLiteral("CREATE TABLE t (ID INTEGER PRIMARY KEY, V TEXT);"
                       "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999)"
                       " INSERT INTO t SELECT i, 'v' || i FROM n;"));
    TADODataSet ds;
    ds.SetConnection(&connection);
    ds.SetCommandText(QStringLiteral("SELECT * FROM t ORDER BY ID"));
    ds.Open();
    ASSERT_EQ(ds.RecordCount(), 3000);
    // From the first row (ID 0), MoveBy(5) lands on ID 5, which is deleted; the second Delete
    // removes ID 2999.
    ds.MoveBy(5);
    ds.Delete();
    ds.Last();
    ds.Delete(); // the last row
    EXPECT_EQ(ds.RecordCount(), 2998);
    int expected = 0;
    // The loop skips 5 and reads IDs 0 to 2998 in order; after the last row expected is
    // incremented to 2999.
    for (ds.First(); !ds.Eof(); ds.Next(), ++expected) {
        if (expected == 5)
            ++expected;
        ASSERT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), expected);
        ASSERT_EQ(ds.FieldByName(QStringLiteral("V")).AsString(), QStringLiteral("v%1").arg(expected));
    }
    EXPECT_EQ(expected, 2999);
    ds.Append();
    ds.FieldByName(QStringLiteral("ID")).SetAsInteger(5000);
    ds.Post();
    // After Post the appended row is current, so its ID is read back directly and the count grows
    // by one.
    EXPECT_EQ(ds.RecordCount(), 2999);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("ID")).AsInteger(), 5000);
}

TEST(ADODataSet, ReopenedStatementDescribesItsFieldsAgainAfterTheTableChanged)
{
    QTemporaryDir dir;
    std::vector<Backend> backends {
        { "SQLite", QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("a.db")) },
    };
    std::unique_ptr<qztest::TPgSchema> pg;
    if (qztest::PgAvailable()) {
        pg = std::make_unique<qztest::TPgSchema>();
        backends.push_back({ "PostgreSQL", qztest::PgOleDb(pg->Name) });
    }
    for (const auto& b : backends) {
        SCOPED_TRACE(b.name);
        TADOConnection connection(b.conStr);
        connection.Execute(QStringLiteral("CREATE TABLE t (ID INTEGER PRIMARY KEY, A VARCHAR(10))"));
        connection.Execute(QStringLiteral("INSERT INTO t (ID, A) VALUES (1, 'x')"));
        TADODataSet ds;
        ds.SetConnection(&connection);
        ds.SetCommandText(QStringLiteral("SELECT * FROM t WHERE ID = :ID"));
        ds.Parameters().ParamByName(QStringLiteral("ID")).SetValue(1);
        ds.Open();
        // The address of the field object is kept to check that reopening the same statement
        // reuses the same TField.
        TField* first = &ds.FieldByName(QStringLiteral("A"));
        ds.Close();
        // The same statement again: the same fields, same values.
        ds.Open();
        EXPECT_EQ(&ds.FieldByName(QStringLiteral("A")), first);
        EXPECT_EQ(ds.FieldByName(QStringLiteral("A")).AsString(), QStringLiteral("x"));
        ds.Close();

        // Adding a column changes what the kept statement returns, so the next Open must describe
        // three fields instead of two.
        connection.Execute(QStringLiteral("ALTER TABLE t ADD COLUMN B VARCHAR(10)"));
        connection.Execute(QStringLiteral("UPDATE t SET B = 'y'"));
        // A failure to reopen is recorded and the loop goes on to the next provider.
        try {
            ds.Open();
            ASSERT_EQ(ds.FieldCount(), 3);
            EXPECT_EQ(ds.FieldByName(QStringLiteral("B")).AsString(), QStringLiteral("y"));
            EXPECT_EQ(ds.FieldByName(QStringLiteral("A")).AsString(), QStringLiteral("x"));
        } catch (const Exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(ADODataSet, ForwardOnlyCursorReadsRowByRowWithoutKeepingThem)
{
    QTemporaryDir dir;
    TADOConnection connection(
        QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("f.db")));
    connection.Execute(QStringLiteral("CREATE TABLE t (ID INTEGER PRIMARY KEY, A VARCHAR(10))"));
    for (int i = 1; i <= 3000; ++i)
        connection.Execute(QStringLiteral("INSERT INTO t (ID, A) VALUES (%1, 'v%1')").arg(i));
    TADODataSet ds;
    ds.SetConnection(&connection);
    // A server-side, forward-only cursor does not keep rows, so RecordCount is -1, and First is
    // allowed only while still on the first row.
    ds.SetCursorLocation(clUseServer);
    ds.SetCursorType(ctOpenForwardOnly);
    ds.SetCommandText(QStringLiteral("SELECT * FROM t WHERE ID > :LOW ORDER BY ID"));
    ds.Parameters().ParamByName(QStringLiteral("LOW")).SetValue(1000);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), -1);
    ds.First(); // still on the first row
    int n = 0;
    for (; !ds.Eof(); ds.Next())
        EXPECT_EQ(ds.FieldByName(QStringLiteral("A")).AsString(), QStringLiteral("v%1").arg(1001 + n++));
    EXPECT_EQ(n, 2000);
    // Once rows have been passed, going back and editing both raise.
    EXPECT_THROW(ds.First(), EADOError);
    EXPECT_THROW(ds.Edit(), EADOError);
    ds.Close();

    // Nothing found: at the end at once; reopened as a client cursor, the rows are kept again.
    ds.Parameters().ParamByName(QStringLiteral("LOW")).SetValue(5000);
    ds.Open();
    EXPECT_TRUE(ds.Eof());
    EXPECT_TRUE(ds.IsEmpty());
    ds.Close();
    ds.SetCursorLocation(clUseClient);
    ds.Parameters().ParamByName(QStringLiteral("LOW")).SetValue(2990);
    ds.Open();
    // IDs above 2990 are 2991 to 3000: 10 rows, now counted because a client cursor keeps them.
    EXPECT_EQ(ds.RecordCount(), 10);
}

namespace {

// The rows of a dataset opened with the given cursor, value by value, as read through TField.
struct TReadRows {
    // Name and data type of each field in column order, compared between two ways of reading.
    std::vector<TFieldDef> Fields;
    // One vector of values per row, taken from the fields as read.
    std::vector<std::vector<QVariant>> Rows;
};

// Opens a fresh dataset with the given cursor and ParamCheck setting, binds the named parameters,
// and reads every field of every row until Eof.
TReadRows ReadAll(TADOConnection& Connection, const QString& Sql, bool ParamCheck, bool ForwardOnly,
    const std::vector<std::pair<QString, QVariant>>& Params = {})
{
    TADODataSet ds;
    ds.SetConnection(&Connection);
    ds.SetParamCheck(ParamCheck);
    if (ForwardOnly) {
        ds.SetCursorLocation(clUseServer);
        ds.SetCursorType(ctOpenForwardOnly);
    }
    ds.SetCommandText(Sql);
    for (const auto& [name, value] : Params)
        ds.Parameters().ParamByName(name).SetValue(value);
    ds.Open();
    TReadRows read;
    for (int i = 0; i < ds.FieldCount(); ++i)
        read.Fields.push_back({ ds.Fields(i).FieldName(), ds.Fields(i).DataType() });
    for (; !ds.Eof(); ds.Next()) {
        std::vector<QVariant> row;
        for (int i = 0; i < ds.FieldCount(); ++i)
            row.push_back(ds.Fields(i).ValueRef());
        read.Rows.push_back(std::move(row));
    }
    return read;
}

// Fails at the first mismatch in field count or row count; beyond that it checks every value's
// type id, nullness and equality.
void ExpectSameRows(const TReadRows& Expected, const TReadRows& Actual, const QString& Sql)
{
    SCOPED_TRACE(Sql.toStdString());
    ASSERT_EQ(Expected.Fields.size(), Actual.Fields.size());
    for (size_t i = 0; i < Expected.Fields.size(); ++i) {
        EXPECT_EQ(Expected.Fields[i].Name, Actual.Fields[i].Name);
        EXPECT_EQ(Expected.Fields[i].Type, Actual.Fields[i].Type) << Expected.Fields[i].Name.toStdString();
    }
    ASSERT_EQ(Expected.Rows.size(), Actual.Rows.size());
    for (size_t r = 0; r < Expected.Rows.size(); ++r)
        for (size_t c = 0; c < Expected.Rows[r].size(); ++c) {
            const QVariant& e = Expected.Rows[r][c];
            const QVariant& a = Actual.Rows[r][c];
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            EXPECT_EQ(e.typeId(), a.typeId());
            EXPECT_EQ(e.isNull(), a.isNull());
            EXPECT_EQ(e, a);
            // QVariant equality treats a null QString and an empty one as equal, so null-ness of
            // the text is compared on its own.
            if (e.typeId() == QMetaType::QString) {
                EXPECT_EQ(e.toString().isNull(), a.toString().isNull());
            }
        }
}

} // namespace

TEST(ADODataSet, SQLiteRowsReadDirectlyMatchTheQtDriver)
{
    QTemporaryDir dir;
    TADOConnection connection(
        QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("d.db")));
    connection.Execute(QStringLiteral(
        "CREATE TABLE t (ID INTEGER PRIMARY KEY, T TEXT, V VARCHAR(20), N NUMERIC(10,2), R REAL, I INT, "
        "B BLOB, F BOOLEAN, X)"));
    // The rows cover NULLs, empty values, wide and non-ASCII text, extreme numbers, values stored
    // under a column type they do not fit, and text bytes that are not valid UTF-8 along with
    // well-formed edge cases.
    connection.Execute(QStringLiteral(
        "INSERT INTO t VALUES (1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
        "(2, '', '', 0, 0.0, 0, x'', 0, ''), "
        "(3, 'Straße € 日本 😀', 'ä', 12.5, -1.25e300, 1099511627776, x'00ff10', 1, 42), "
        "(4, ' lead and trail ', 'x', 7, 3, -9223372036854775808, 'text in a blob', 'yes', 2.5), "
        "(5, 'abc', 'v', 'not a number', 'text', 'ab', 12, 2, x'41'), "
        // Bytes that are no UTF-8: cut sequences, a lone continuation byte, an overlong form, a
        // surrogate, a leading byte order mark.
        "(6, CAST(x'41c3' AS TEXT), CAST(x'80e282' AS TEXT), CAST(x'c0af' AS TEXT), CAST(x'eda080' AS TEXT), "
        "NULL, NULL, NULL, CAST(x'efbbbf41f4908080' AS TEXT)), "
        // Well-formed: a byte order mark, U+FFFD, U+10FFFF, U+FFFE.
        "(7, CAST(x'efbbbf41' AS TEXT), CAST(x'efbfbd' AS TEXT), CAST(x'f48fbfbf' AS TEXT), "
        "CAST(x'41efbfbe' AS TEXT), NULL, NULL, NULL, NULL)"));
    // Plain rows, expressions with aliases and a bare column, an empty result and an aggregate.
    const QString statements[] = {
        QStringLiteral("SELECT * FROM t ORDER BY ID"),
        QStringLiteral("SELECT ID * 2 AS twice, 'lit' AS \"quoted\", NULL AS absent, T || V, 1.5 FROM t"),
        QStringLiteral("SELECT * FROM t WHERE ID > 99"),
        QStringLiteral("SELECT COUNT(*) FROM t"),
    };
    for (const QString& sql : statements) {
        // The read with ParamCheck off is the reference; the parsed read through a client cursor
        // and the forward-only read must both match it.
        const TReadRows qt = ReadAll(connection, sql, false, false);
        ExpectSameRows(qt, ReadAll(connection, sql, true, false), sql);
        ExpectSameRows(qt, ReadAll(connection, sql, true, true), sql);
    }

    // Parameters of every kind bind as the Qt driver binds them.
    const QString byParams
        = QStringLiteral("SELECT ID, :A AS a, :B AS b FROM t WHERE T = :T OR ID = :ID OR R = :R");
    // Each set binds null, empty and typed values of different kinds, including a 64-bit integer,
    // a bool, bytes and a number given as text.
    const std::vector<std::pair<QString, QVariant>> params[] = {
        { { "A", QVariant() }, { "B", QString() }, { "T", QStringLiteral("Straße € 日本 😀") }, { "ID", 2 },
            { "R", 3.0 } },
        { { "A", qlonglong(1) << 40 }, { "B", true }, { "T", QString() }, { "ID", QVariant() },
            { "R", -1.25e300 } },
        { { "A", QByteArray("\x01\x02", 2) }, { "B", QStringLiteral("") }, { "T", QStringLiteral("") },
            { "ID", QStringLiteral("5") }, { "R", 0 } },
        { { "A", QByteArray() }, { "B", QByteArray("") }, { "T", QString() }, { "ID", 1 },
            { "R", QVariant() } },
    };
    for (const auto& set : params) {
        // The reference: the Qt driver given the values the dataset binds (a text never as NULL).
        QSqlQuery q(connection.Database());
        q.setForwardOnly(true);
        ASSERT_TRUE(
            q.prepare(QStringLiteral("SELECT ID, ? AS a, ? AS b FROM t WHERE T = ? OR ID = ? OR R = ?")));
        int index = 0;
        for (const auto& [name, value] : set) {
            // Truncating a one-character string gives text that is empty but not null; it stands
            // in where a null QString is bound, so the reference binds the same way the dataset
            // does.
            QString empty(1, u' ');
            empty.truncate(0);
            const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
            q.bindValue(index++, nullText ? QVariant(empty) : value);
        }
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        TReadRows qt;
        while (q.next()) {
            std::vector<QVariant> row;
            // The reference reads only the three selected columns.
            for (int i = 0; i < 3; ++i)
                row.push_back(q.value(i));
            qt.Rows.push_back(std::move(row));
        }
        // finish releases the reference query before the dataset reads through the same Qt
        // connection.
        q.finish();
        TReadRows client = ReadAll(connection, byParams, true, false, set);
        TReadRows forward = ReadAll(connection, byParams, true, true, set);
        EXPECT_FALSE(qt.Rows.empty());
        ExpectSameRows(client, forward, byParams);
        // The reference records no fields, so the client read's fields are cleared and only the
        // rows are compared.
        client.Fields.clear();
        ExpectSameRows(qt, client, byParams);
    }

    // A statement read again after its table changed gives the new columns; the same text read while a
    // cursor still reads it gives the same rows.
    connection.Execute(QStringLiteral("ALTER TABLE t ADD COLUMN Y VARCHAR(5) DEFAULT 'y'"));
    // The added column Y must appear in the direct read too, not just the field list kept from
    // before.
    ExpectSameRows(ReadAll(connection, statements[0], false, false),
        ReadAll(connection, statements[0], true, true), statements[0]);
    TADODataSet outer;
    outer.SetConnection(&connection);
    outer.SetCursorLocation(clUseServer);
    outer.SetCursorType(ctOpenForwardOnly);
    outer.SetCommandText(statements[0]);
    outer.Open();
    // The outer cursor stays open on the second row while the same statement text is read again.
    outer.Next();
    ExpectSameRows(ReadAll(connection, statements[0], false, false),
        ReadAll(connection, statements[0], true, true), statements[0]);
    EXPECT_EQ(outer.Fields(0).AsInteger(), 2);
    // The outer cursor keeps its own view: nine columns plus Y give 10 fields, and it is still on
    // ID 2.
    EXPECT_EQ(outer.FieldCount(), 10);
}

TEST(ADOCommand, SQLiteCommandsRunDirectlyAsTheQtDriverRunsThem)
{
    QTemporaryDir dir;
    TADOConnection connection(
        QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("c.db")));
    connection.Execute(
        QStringLiteral("CREATE TABLE t (ID INTEGER PRIMARY KEY, T TEXT NOT NULL, V, W, CHANGED TIMESTAMP)"));
    TADOCommand insert;
    insert.SetConnection(&connection);
    insert.SetCommandText(
        QStringLiteral("INSERT INTO t (ID, T, V, W, CHANGED) VALUES (:ID, :T, :V, :V, :C)"));
    // Each value as the Qt driver binds it: a text never as NULL, a date and time as text.
    const QDateTime stamp(QDate(2026, 3, 4), QTime(5, 6, 7, 8));
    // Each row binds V to a different kind, so typeof(V) below reads null, blob, real, integer,
    // integer; the bool is stored as an integer.
    const std::vector<QVariant> values[] = {
        { 1, QString(), QVariant(), stamp },
        { 2, QStringLiteral("Straße € 日本 😀"), QByteArray("\x00\xff", 2), QVariant() },
        { 3, QStringLiteral("x"), 2.5, QVariant() },
        { 4, QStringLiteral("y"), qlonglong(1) << 40, QVariant() },
        { 5, QStringLiteral("z"), true, QVariant() },
    };
    for (const auto& row : values) {
        insert.Parameters().ParamByName(QStringLiteral("ID")).SetValue(row[0]);
        insert.Parameters().ParamByName(QStringLiteral("T")).SetValue(row[1]);
        insert.Parameters().ParamByName(QStringLiteral("V")).SetValue(row[2]);
        insert.Parameters().ParamByName(QStringLiteral("C")).SetValue(row[3]);
        // T is NOT NULL, yet row 1 inserts with a null QString because a text is bound as empty
        // text.
        EXPECT_EQ(insert.Execute(), 1);
    }
    TADODataSet ds;
    ds.SetConnection(&connection);
    ds.SetCommandText(
        QStringLiteral("SELECT ID, T, typeof(T), V, typeof(V), V = W, CHANGED || '' FROM t ORDER BY ID"));
    ds.Open();
    // One expected typeof(V) per inserted row; typeof(T) is "text" on every row, row 1 included.
    const char* kinds[] = { "null", "blob", "real", "integer", "integer" };
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(ds.Fields(2).AsString(), QStringLiteral("text"));
        EXPECT_EQ(ds.Fields(4).AsString(), QLatin1StringView(kind));
        ds.Next();
    }
    ds.First();
    EXPECT_EQ(ds.Fields(1).AsString(), QString());
    // The date-time was bound as text, so concatenating with '' shows the stored form,
    // milliseconds included.
    EXPECT_EQ(ds.Fields(6).AsString(), QStringLiteral("2026-03-04 05:06:07.008"));
    ds.Next();
    EXPECT_EQ(ds.Fields(1).AsString(), QStringLiteral("Straße € 日本 😀"));
    EXPECT_EQ(ds.Fields(3).Value().toByteArray(), QByteArray("\x00\xff", 2));
    // V and W were bound from the same parameter, so they compare equal (1) even for the blob.
    EXPECT_EQ(ds.Fields(5).AsInteger(), 1);
    ds.Close();

    // A failed run names the database's reason and leaves the command usable.
    try {
        // The parameters still hold row 5's values, so this run repeats ID 5.
        insert.Execute();
        ADD_FAILURE() << "a duplicate key was inserted";
    } catch (const EADOError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("UNIQUE constraint failed"))) << e.what();
    }
    insert.Parameters().ParamByName(QStringLiteral("ID")).SetValue(6);
    // After the failure only the ID changes, and the same command inserts normally.
    EXPECT_EQ(insert.Execute(), 1);

    // The count of changed rows, also after the table changed under the kept statement, and inside a
    // transaction that is rolled back.
    TADOCommand update;
    update.SetConnection(&connection);
    update.SetCommandText(QStringLiteral("UPDATE t SET V = :V WHERE ID > :ID"));
    update.Parameters().ParamByName(QStringLiteral("V")).SetValue(QStringLiteral("v"));
    update.Parameters().ParamByName(QStringLiteral("ID")).SetValue(3);
    // IDs 4, 5 and 6 are above 3, so 3 rows change.
    EXPECT_EQ(update.Execute(), 3);
    connection.Execute(QStringLiteral("ALTER TABLE t ADD COLUMN Y TEXT"));
    // After the table changes under the kept statement, the command still runs and reports the
    // same count.
    EXPECT_EQ(update.Execute(), 3);
    connection.BeginTrans();
    update.Parameters().ParamByName(QStringLiteral("ID")).SetValue(0);
    // ID > 0 covers all 6 rows; rolling back restores the previous state, so 3 rows with 'v'
    // remain.
    EXPECT_EQ(update.Execute(), 6);
    connection.RollbackTrans();
    ds.SetCommandText(QStringLiteral("SELECT COUNT(*) FROM t WHERE V = 'v'"));
    ds.Open();
    EXPECT_EQ(ds.Fields(0).AsInteger(), 3);
}

TEST(ADOParameters, NullBytesBindNullAndTextsNeverDo)
{
    // What each parameter value arrives as: its kind and its length in bytes (-1 for NULL).
    struct Case {
        const char* name;
        QVariant value;
        const char* kind;
        int length;
    };
    // A null QByteArray binds as NULL, while an empty one is an empty blob. A QString binds as
    // text whether null or empty. A QVariant without a value binds NULL.
    const Case cases[] = {
        { "null bytes", QByteArray(), "null", -1 },
        { "empty bytes", QByteArray(""), "blob", 0 },
        { "bytes", QByteArray("\x00\x01", 2), "blob", 2 },
        { "null text", QString(), "text", 0 },
        { "empty text", QStringLiteral(""), "text", 0 },
        { "no value", QVariant(), "null", -1 },
    };
    // Decides the column, the cast type and the expected kind name: bytes go to B, everything else
    // to T.
    const auto isBytes = [](const Case& c) { return c.value.typeId() == QMetaType::QByteArray; };

    QTemporaryDir dir;
    struct Target {
        const char* name;
        QString conStr;
        bool postgres;
    };
    std::vector<Target> targets {
        { "SQLite", QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("p.db")),
            false },
    };
    std::unique_ptr<qztest::TPgSchema> pg;
    if (qztest::PgAvailable()) {
        pg = std::make_unique<qztest::TPgSchema>();
        targets.push_back({ "PostgreSQL", qztest::PgOleDb(pg->Name), true });
    }
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        TADOConnection connection(target.conStr);
        // SQLite keeps the value's own kind; PostgreSQL reads it back from a column of its type.
        const auto kindOf = [&](const QString& Value, const Case& c) {
            // For PostgreSQL the kind is taken from the cast column type, with NULL shown as
            // 'null'. For SQLite, typeof gives the kind directly, and the byte length comes from a
            // BLOB cast, with -1 standing for NULL.
            const QString type = isBytes(c) ? QStringLiteral("BYTEA") : QStringLiteral("TEXT");
            const QString kind = isBytes(c) ? QStringLiteral("'blob'") : QStringLiteral("'text'");
            if (!target.postgres)
                return QStringLiteral("typeof(%1), IFNULL(length(CAST(%1 AS BLOB)), -1)").arg(Value);
            const QString typed = QStringLiteral("CAST(%1 AS %2)").arg(Value, type);
            return QStringLiteral(
                "CASE WHEN %1 IS NULL THEN 'null' ELSE %2 END, COALESCE(octet_length(%1), -1)")
                .arg(typed, kind);
        };
        connection.Execute(target.postgres ? QStringLiteral("CREATE TABLE t (ID INTEGER, B BYTEA, T TEXT)")
                                           : QStringLiteral("CREATE TABLE t (ID INTEGER, B BLOB, T TEXT)"));
        int id = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const QString column = isBytes(c) ? QStringLiteral("B") : QStringLiteral("T");
            TADOCommand insert;
            insert.SetConnection(&connection);
            insert.SetCommandText(QStringLiteral("INSERT INTO t (ID, %1) VALUES (:ID, :V)").arg(column));
            // A new ID for each case, so each inserted row is read back on its own.
            insert.Parameters().ParamByName(QStringLiteral("ID")).SetValue(++id);
            insert.Parameters().ParamByName(QStringLiteral("V")).SetValue(c.value);
            EXPECT_EQ(insert.Execute(), 1);

            TADODataSet stored;
            stored.SetConnection(&connection);
            stored.SetCommandText(
                QStringLiteral("SELECT %1 FROM t WHERE ID = %2").arg(kindOf(column, c)).arg(id));
            stored.Open();
            EXPECT_EQ(stored.Fields(0).AsString(), QLatin1StringView(c.kind)) << "through a command";
            EXPECT_EQ(stored.Fields(1).AsInteger(), c.length) << "through a command";

            TADODataSet selected;
            selected.SetConnection(&connection);
            // The same value is also bound into a SELECT with no table, to check binding through a
            // dataset as well as through a command.
            selected.SetCommandText(QStringLiteral("SELECT %1").arg(kindOf(QStringLiteral(":P"), c)));
            selected.Parameters().ParamByName(QStringLiteral("P")).SetValue(c.value);
            selected.Open();
            EXPECT_EQ(selected.Fields(0).AsString(), QLatin1StringView(c.kind)) << "through a dataset";
            EXPECT_EQ(selected.Fields(1).AsInteger(), c.length) << "through a dataset";
        }
    }
}

TEST(ADODataSet, LeadingFeffOfValuesAndNamesIsStoredAndReadBack)
{
    // U+FEFF leading a value or a name is a character; U+FFFE is one too, never a swapped byte order.
    const QString texts[] = { QStringLiteral("\uFEFFx"), QStringLiteral("\uFEFF\uFEFF"),
        QStringLiteral("\uFFFEab"), QStringLiteral("a\uFEFF"), QStringLiteral("\uFEFF") };
    const int count = int(std::size(texts));
    // The column name itself starts with U+FEFF, so names are checked as well as values.
    const QString column = QStringLiteral("\uFEFFC");
    QTemporaryDir dir;
    struct Target {
        const char* name;
        QString conStr;
        const char* storedHex;
    };
    // Each target has its own expression that turns the stored text into uppercase hex of its
    // UTF-8 bytes.
    const char* sqliteHex = "hex(CAST(T AS BLOB))";
    std::vector<Target> targets {
        { "SQLite", QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("f.db")),
            sqliteHex },
    };
    std::unique_ptr<qztest::TPgSchema> pg;
    if (qztest::PgAvailable()) {
        pg = std::make_unique<qztest::TPgSchema>();
        targets.push_back(
            { "PostgreSQL", qztest::PgOleDb(pg->Name), "upper(encode(convert_to(T, 'UTF8'), 'hex'))" });
    }
    for (const Target& target : targets) {
        SCOPED_TRACE(target.name);
        TADOConnection connection(target.conStr);
        connection.Execute(
            QStringLiteral("CREATE TABLE t (ID INTEGER PRIMARY KEY, T VARCHAR(20), \"%1\" TEXT)")
                .arg(column));
        // Rows 1 to 5 through a command, 6 to 10 through a dataset's Post.
        for (int i = 0; i < count; ++i) {
            TADOCommand insert;
            insert.SetConnection(&connection);
            // One parameter fills both the T column and the U+FEFF-named column.
            insert.SetCommandText(
                QStringLiteral("INSERT INTO t (ID, T, \"%1\") VALUES (:ID, :T, :T)").arg(column));
            insert.Parameters().ParamByName(QStringLiteral("ID")).SetValue(i + 1);
            insert.Parameters().ParamByName(QStringLiteral("T")).SetValue(texts[i]);
            insert.Execute();
        }
        TADODataSet posted;
        posted.SetConnection(&connection);
        posted.SetCommandText(QStringLiteral("SELECT * FROM t WHERE ID > 100"));
        posted.Open();
        for (int i = 0; i < count; ++i) {
            posted.Append();
            // Posted rows continue after the command rows, with IDs 6 to 10.
            posted.FieldByName(QStringLiteral("ID")).SetAsInteger(count + i + 1);
            posted.FieldByName(QStringLiteral("T")).SetAsString(texts[i]);
            posted.FieldByName(column).SetAsString(texts[i]);
            posted.Post();
        }
        TADODataSet stored;
        stored.SetConnection(&connection);
        stored.SetCommandText(
            QStringLiteral("SELECT %1 FROM t ORDER BY ID").arg(QLatin1String(target.storedHex)));
        stored.Open();
        // Rows i and i + count hold the same text, so both ways of writing must store the same
        // UTF-8 bytes.
        for (int i = 0; i < 2 * count; ++i, stored.Next())
            EXPECT_EQ(
                stored.Fields(0).AsString(), QString::fromLatin1(texts[i % count].toUtf8().toHex().toUpper()))
                << "stored row " << i + 1;

        struct Way {
            const char* name;
            bool paramCheck;
            bool forwardOnly;
        };
        // SQLite's own conversion of UTF-8 to UTF-16 turns the noncharacter U+FFFE into U+FFFD.
        const auto read = [&](const QString& Text) {
            // The pointer comparison picks the SQLite target, since only it uses sqliteHex.
            return target.storedHex == sqliteHex && Text.startsWith(QChar(0xFFFE))
                ? QChar(QChar::ReplacementCharacter) + Text.mid(1)
                : Text;
        };
        // The client cursor, the forward-only cursor and the unparsed read must each return the
        // name and the values unchanged.
        for (const Way& way : { Way { "client cursor", true, false }, Way { "forward only", true, true },
                 Way { "unparsed", false, false } }) {
            SCOPED_TRACE(way.name);
            TADOQuery q;
            q.SetConnection(&connection);
            q.SetParamCheck(way.paramCheck);
            if (way.forwardOnly) {
                q.SetCursorLocation(clUseServer);
                q.SetCursorType(ctOpenForwardOnly);
            }
            q.SQL() << QStringLiteral("SELECT * FROM t ORDER BY ID");
            q.Open();
            ASSERT_EQ(q.FieldCount(), 3);
            // The third column's name must come back with its leading U+FEFF.
            EXPECT_EQ(q.Fields(2).FieldName(), column);
            for (int i = 0; i < 2 * count; ++i, q.Next()) {
                ASSERT_FALSE(q.Eof());
                EXPECT_EQ(q.FieldByName(QStringLiteral("T")).AsString(), read(texts[i % count]))
                    << "row " << i + 1;
                EXPECT_EQ(q.FieldByName(column).AsString(), read(texts[i % count])) << "row " << i + 1;
            }
        }
    }
}
