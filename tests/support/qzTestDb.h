#pragma once

// Connection strings of the test PostgreSQL server (scripts/test-db), one schema per test.

#include "platform/ado/ADODB.h"
#include "platform/rtl/SysUtils.h"

#include <QFile>

#include <QString>
#include <QUuid>
#include <gtest/gtest.h>

namespace qztest {

// A shipped SQL script: resources/sql/<Kind>/<File>, Kind "sqlite" or "postgresql".
inline QString SqlScript(const QString& Kind, const QString& File)
{
    QFile file(
        qEnvironmentVariable("QZ_SOURCE_DIR") + QStringLiteral("/resources/sql/") + Kind + u'/' + File);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("schema file not found: ") + file.fileName());
    return QString::fromUtf8(file.readAll());
}

inline bool PgAvailable()
{
    return !qEnvironmentVariable("QZ_TEST_PG_HOST").isEmpty();
}

inline QString PgEnv(const char* Name)
{
    return qEnvironmentVariable(Name);
}

// OLE DB string of the PostgreSQL provider; Schema becomes the search path.
inline QString PgOleDb(const QString& Schema, const QString& Password = PgEnv("QZ_TEST_PG_PASSWORD"))
{
    QString s = QStringLiteral(
        "Provider=PostgreSQL;Data Source=%1;Port=%2;Initial Catalog=%3;User ID=%4;Password=%5")
                    .arg(PgEnv("QZ_TEST_PG_HOST"), PgEnv("QZ_TEST_PG_PORT"), PgEnv("QZ_TEST_PG_DATABASE"),
                        PgEnv("QZ_TEST_PG_USER"), Password);
    if (!Schema.isEmpty())
        s += QStringLiteral(";Extended Properties=\"options='-c search_path=%1'\"").arg(Schema);
    return s;
}

// DSN-less ODBC string through psqlODBC.
inline QString PgOdbc(const QString& Schema, const QString& Password = PgEnv("QZ_TEST_PG_PASSWORD"))
{
    QString s = QStringLiteral("Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;Uid=%4;Pwd=%5")
                    .arg(PgEnv("QZ_TEST_PG_HOST"), PgEnv("QZ_TEST_PG_PORT"), PgEnv("QZ_TEST_PG_DATABASE"),
                        PgEnv("QZ_TEST_PG_USER"), Password);
    if (!Schema.isEmpty())
        s += QStringLiteral(";ConnSettings={SET search_path TO %1}").arg(Schema);
    return s;
}

// The ODBC string behind the MSDASQL provider, as a database store names it.
inline QString PgMsdasql(const QString& Schema)
{
    return QStringLiteral("Provider=MSDASQL;Extended Properties=\"") + PgOdbc(Schema) + u'"';
}

// A schema of its own on the test server, dropped again at the end.
class TPgSchema {
public:
    TPgSchema()
        : Name(QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16))
    {
        TADOConnection c(PgOleDb(QString()));
        c.Execute(QStringLiteral("CREATE SCHEMA ") + Name);
    }
    ~TPgSchema()
    {
        try {
            TADOConnection c(PgOleDb(QString()));
            c.Execute(QStringLiteral("DROP SCHEMA ") + Name + QStringLiteral(" CASCADE"));
        } catch (...) {
        }
    }
    TPgSchema(const TPgSchema&) = delete;
    TPgSchema& operator=(const TPgSchema&) = delete;

    QString Name;
};

} // namespace qztest

#define QZ_REQUIRE_PG()                                                                                      \
    do {                                                                                                     \
        if (!qztest::PgAvailable())                                                                          \
            GTEST_SKIP() << "no test PostgreSQL server (QZ_TEST_PG_HOST unset; scripts/test starts one)";    \
    } while (0)
