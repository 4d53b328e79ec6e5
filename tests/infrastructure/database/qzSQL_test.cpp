/*
 * Checks TqzSQL's static helpers against fixed inputs: SecureSQL's screening and escaping,
 * PrepareSQL's quote conversion, the layout of transaction ids under a fixed clock, and
 * database-type detection with table and column listing. The detection test always runs against a
 * new SQLite file in a temporary folder. It adds one PostgreSQL case per driver, each in its own
 * schema, only when qztest::PgAvailable reports a server. Table-driven tests wrap each row in
 * SCOPED_TRACE so that a failure names its row.
 */
#include "infrastructure/database/qzSQL.h"

#include "infrastructure/database/qzADODataSet.h"
#include "platform/rtl/Clock.h"
#include "qzTestDb.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The rows show when SecureSQL raises and what it returns. A quote and semicolon, or a dashed
// comment, raise only when a statement word such as drop, delete or from follows. Blanks are
// collapsed before this test. With conversion on, a select has its single quotes doubled and each
// of ( ) ^ " ; wrapped in brackets, while an update keeps its text.
TEST(qzSQL, SecureSQLRaisesOnInjectedStatementsOnly)
{
    struct Case {
        const char* name;
        QString text;
        bool convert;
        TqzSQLQueryType type;
        bool raises;
        QString result;
    };
    const Case cases[] = {
        { "semicolon before drop", "O'Hara'; drop table t", false, qzSQT_SELECT, true, "" },
        { "escaped semicolon, table follows", "O'Hara'; drop table t", true, qzSQT_SELECT, true, "" },
        { "select without follower", "select the best", false, qzSQT_SELECT, false, "select the best" },
        { "dashes and a word", "-- hello", false, qzSQT_SELECT, false, "-- hello" },
        { "dashes and from", "-- from x", false, qzSQT_SELECT, true, "" },
        { "no escaping outside select", "a'(b)^\"c\"", true, qzSQT_UPDATE, false, "a'(b)^\"c\"" },
        { "escaping for select", "a'(b)^\"c\";", true, qzSQT_SELECT, false, "a''[(]b[)][^][\"]c[\"][;]" },
        { "only the first occurrence counts", "select me, then select * from t", false, qzSQT_SELECT, false,
            "select me, then select * from t" },
        { "blanks are reduced before the test", "x;   delete    from t", false, qzSQT_SELECT, true, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.raises) {
            // A raising row must throw Exception with exactly the injection message; returning
            // normally is recorded by ADD_FAILURE, which, unlike FAIL, lets the loop go on to the
            // next row.
            try {
                TqzSQL::SecureSQL(c.text, c.convert, c.type);
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("possible SQL injection attack detected!"));
            }
        } else {
            EXPECT_EQ(TqzSQL::SecureSQL(c.text, c.convert, c.type), c.result);
        }
    }
}

// Both overloads turn double quotes into single quotes. The string form returns the new text. The
// list form rewrites each line in place, leaves lines without quotes as they were and returns
// true.
TEST(qzSQL, PrepareSQLTurnsDoubleIntoSingleQuotes)
{
    EXPECT_EQ(TqzSQL::PrepareSQL(QStringLiteral("WHERE A = \"x\"")), QStringLiteral("WHERE A = 'x'"));
    TStringList lines { QStringLiteral("SELECT \"a\""), QStringLiteral("FROM t") };
    EXPECT_TRUE(TqzSQL::PrepareSQL(lines));
    EXPECT_EQ(lines.Get(0), QStringLiteral("SELECT 'a'"));
    EXPECT_EQ(lines.Get(1), QStringLiteral("FROM t"));
}

TEST(qzSQL, TransactionIdHoldsTimeIdAndProgramName)
{
    // 09:05:07.042 on some day
    const TDateTime at = 46000.0 + (9 * 3600000.0 + 5 * 60000.0 + 7 * 1000.0 + 42.0) / 86400000.0;
    // The time part is 9×3 600 000 + 5×60 000 + 7×1 000 + 42 = 32 707 042 ms over the 86 400 000
    // ms of a day; TClockOverride installs the fixed clock for this scope, so CreateTransactionId
    // reads that instant.
    TFixedClock clock(at, at, 0);
    TClockOverride use(clock);
    const QString id = TqzSQL::CreateTransactionId();
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toUpper();
    // The expected form is QZTA, the time as HHMMSSzzz, an underscore, five upper-case hex digits,
    // an underscore and the executable's upper-cased base name; the 20 characters before the name
    // are fixed, and the whole is cut to 32.
    const QString full = QStringLiteral("QZTA090507042_XXXXX_") + program;
    EXPECT_EQ(id.size(), std::min<qsizetype>(full.size(), 32));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^QZTA090507042_[0-9A-F]{5}_")).match(id).hasMatch())
        << qPrintable(id);
    EXPECT_TRUE(full.mid(20).startsWith(id.mid(20)));
    // Characters 14 to 18 are the hex field; two ids taken at the same fixed instant must differ
    // there, so that field does not come from the clock.
    EXPECT_NE(TqzSQL::CreateTransactionId().mid(14, 5), TqzSQL::CreateTransactionId().mid(14, 5));
}

TEST(qzSQL, DatabaseTypeTablesAndColumns)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString conStr;
        TqzDatabaseType type;
        QString versionStart;
    };
    std::vector<Case> cases {
        { "SQLite", QStringLiteral("Provider=SQLite;Data Source=") + dir.filePath(QStringLiteral("a.db")),
            qzDBT_SQLite, QStringLiteral("SQLITE 3.") },
    };
    std::unique_ptr<qztest::TPgSchema> pg1;
    std::unique_ptr<qztest::TPgSchema> pg2;
    if (qztest::PgAvailable()) {
        pg1 = std::make_unique<qztest::TPgSchema>();
        pg2 = std::make_unique<qztest::TPgSchema>();
        cases.push_back(
            { "PostgreSQL", qztest::PgOleDb(pg1->Name), qzDBT_PostgreSQL, "POSTGRESQL PostgreSQL " });
        cases.push_back({ "ODBC", qztest::PgOdbc(pg2->Name), qzDBT_PostgreSQL, "POSTGRESQL PostgreSQL " });
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first creates its probe table through a direct connection, so the listings
        // below have exactly one table to find.
        TADOConnection(c.conStr).Execute(
            QStringLiteral("CREATE TABLE qz_probe (ID INTEGER, KEYNAME VARCHAR(20))"));
        QString version;
        EXPECT_EQ(TqzSQL::GetDatabaseType(c.conStr, version), c.type);
        EXPECT_TRUE(version.startsWith(c.versionStart)) << qPrintable(version);
        // GetTables appends: the sentinel entry must stay first, followed by the one table, whose
        // name case may differ by database.
        TStringList tables { QStringLiteral("kept") };
        EXPECT_TRUE(TqzSQL::GetTables(c.conStr, c.type, tables));
        EXPECT_EQ(tables.Count(), 2);
        EXPECT_EQ(tables.Get(0), QStringLiteral("kept"));
        EXPECT_EQ(tables.Get(1).toLower(), QStringLiteral("qz_probe"));
        TStringList columns;
        EXPECT_TRUE(TqzSQL::GetColumns(c.conStr, c.type, QStringLiteral("qz_probe"), columns));
        ASSERT_EQ(columns.Count(), 2);
        EXPECT_EQ(columns.Get(1).toUpper(), QStringLiteral("KEYNAME"));
    }

    QString version;
    // A connection string that cannot connect makes GetDatabaseType return qzDBT_Unknown with the
    // version text Unknown instead of throwing.
    EXPECT_EQ(TqzSQL::GetDatabaseType(
                  QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;User ID=x"), version),
        qzDBT_Unknown);
    EXPECT_EQ(version, QStringLiteral("Unknown"));
    TStringList list;
    // The passed type decides, not the connection: with the working SQLite string these types
    // still make GetTables throw, as qzDBT_MSSQL2000 does for GetColumns.
    for (TqzDatabaseType t : { qzDBT_Unknown, qzDBT_MSSQL2008, qzDBT_Informix })
        EXPECT_THROW(TqzSQL::GetTables(cases[0].conStr, t, list), Exception);
    EXPECT_THROW(TqzSQL::GetColumns(cases[0].conStr, qzDBT_MSSQL2000, QStringLiteral("t"), list), Exception);
}
