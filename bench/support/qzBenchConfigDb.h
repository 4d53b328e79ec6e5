#pragma once

#include "platform/ado/ADODB.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// The benchmarks' own folder, removed at exit.
QTemporaryDir& BenchFolder();

// The text of a file of resources/sql/<Dialect>/ ("sqlite", "postgresql").
QString BenchSqlText(const QString& Dialect, const QString& FileName);

// The text of the configuration table's schema for a dialect ("sqlite", "postgresql"), naming Table.
QString ConfigSchemaText(const QString& Dialect, const QString& Table);

// The PostgreSQL test server's variable (QZ_TEST_PG_HOST and the others of scripts/test-db).
QString PgEnv(const char* Name);

// A database for one run: an SQLite file or a schema of its own on the test server.
struct TBenchDb {
    QString ConnectionString;
    QString Dialect;
    QString Schema;
    std::unique_ptr<TADOConnection> Admin;

    ~TBenchDb();
    static QString PgConnection(const QString& Schema);
    // Names start with Prefix: the SQLite file's in the bench folder, the schema's on the server.
    static std::unique_ptr<TBenchDb> Create(bool Pg, const QString& Prefix);
};
