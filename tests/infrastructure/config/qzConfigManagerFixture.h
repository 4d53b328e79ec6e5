#pragma once

// A configuration table of its own on SQLite or on the test PostgreSQL server, a moved registry, and
// a second connection that reads the rows the manager wrote.

#include "foundation/qzRegistry.h"
#include "infrastructure/config/qzConfigManager.h"
#include "platform/ado/ADODB.h"
#include "qzTestDb.h"

#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>
#include <gtest/gtest.h>
#include <memory>

namespace cfgtest {

enum class TBackend { SQLite, PostgreSQL };

inline std::string BackendName(const ::testing::TestParamInfo<TBackend>& Info)
{
    return Info.param == TBackend::SQLite ? "SQLite" : "PostgreSQL";
}

inline const QString SystemKey = QStringLiteral("SOFTWARE\\tevra\\System\\");

// The registry moved into a temporary folder for the life of the object.
class TTestRegistry {
public:
    TTestRegistry()
        : FOld(qgetenv("TEVRA_REGISTRY_ROOT"))
    {
        qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(FDir.filePath(QStringLiteral("registry"))));
    }
    ~TTestRegistry()
    {
        if (FOld.isNull())
            qunsetenv("TEVRA_REGISTRY_ROOT");
        else
            qputenv("TEVRA_REGISTRY_ROOT", FOld);
    }
    TTestRegistry(const TTestRegistry&) = delete;
    TTestRegistry& operator=(const TTestRegistry&) = delete;

    static void SetMachine(const QString& Name, const Variant& Value)
    {
        ASSERT_TRUE(TqzRegistry::SetValue(HKEY_LOCAL_MACHINE, SystemKey, Name, Value, false));
    }

private:
    QTemporaryDir FDir;
    QByteArray FOld;
};

// A configuration table with a unique name, created from the shipped schema or in the older layout.
class TConfigDb {
public:
    TConfigDb(TBackend Backend, bool ChangeColumns = true)
        : Backend(Backend)
        , Table(QStringLiteral("cfg_") + QUuid::createUuid().toString(QUuid::Id128).left(12))
    {
        if (Backend == TBackend::PostgreSQL) {
            FSchema = std::make_unique<qztest::TPgSchema>();
            Schema = FSchema->Name;
            ConnectionString = qztest::PgOleDb(FSchema->Name);
        } else {
            ConnectionString = QStringLiteral("Provider=SQLite;Data Source=")
                + FDir.filePath(QStringLiteral("cfg.sqlite"));
        }
        FCheck = std::make_unique<TADOConnection>(ConnectionString);
        if (ChangeColumns) {
            QFile schema(qEnvironmentVariable("QZ_SOURCE_DIR") + QStringLiteral("/resources/sql/")
                + (Backend == TBackend::PostgreSQL ? QStringLiteral("postgresql") : QStringLiteral("sqlite"))
                + QStringLiteral("/qz_configuration.sql"));
            if (!schema.open(QIODevice::ReadOnly))
                throw Exception(QStringLiteral("schema file missing: ") + schema.fileName());
            FCheck->ExecuteScript(
                QString::fromUtf8(schema.readAll()).replace(QStringLiteral("qz_configuration"), Table));
        } else {
            FCheck->Execute(QStringLiteral("CREATE TABLE ") + Table
                + QStringLiteral(" (ID VARCHAR(32) NOT NULL PRIMARY KEY, PARENTID VARCHAR(32), KEYNAME TEXT, "
                                 "DIMENSION TEXT, DATATYPE VARCHAR(32), KEYVALUE TEXT)"));
        }
    }

    // The rows of a statement, each as its column values.
    QList<QVariantList> Rows(const QString& Sql)
    {
        QSqlQuery q(FCheck->Database());
        if (!q.exec(Sql))
            throw Exception(QStringLiteral("check statement failed: ") + Sql);
        QList<QVariantList> rows;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << q.value(i);
            rows << row;
        }
        return rows;
    }
    int Count(const QString& Where = QString())
    {
        const auto rows = Rows(QStringLiteral("SELECT COUNT(*) FROM ") + Table
            + (Where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + Where));
        return rows.at(0).at(0).toInt();
    }
    // The first column of the first row, as text; empty without a row.
    QString Text(const QString& Sql)
    {
        const auto rows = Rows(Sql);
        return rows.isEmpty() ? QString() : rows.at(0).at(0).toString();
    }
    void Exec(const QString& Sql) { FCheck->Execute(Sql); }
    // The table made again without keys, as older installations have it, so that rows may loop back.
    void RecreateWithoutKeys()
    {
        Exec(QStringLiteral("DROP TABLE ") + Table);
        Exec(QStringLiteral("CREATE TABLE ") + Table
            + QStringLiteral(" (ID VARCHAR(32), PARENTID VARCHAR(32), KEYNAME TEXT, DIMENSION TEXT, "
                             "DATATYPE VARCHAR(32), KEYVALUE TEXT)"));
    }

    std::unique_ptr<TqzConfigManager> Manager(bool t4Init = false) const
    {
        return std::make_unique<TqzConfigManager>(t4Init, ConnectionString, Table);
    }

    TBackend Backend;
    QString Table;
    QString ConnectionString;
    QString Schema; // on PostgreSQL

private:
    QTemporaryDir FDir;
    std::unique_ptr<qztest::TPgSchema> FSchema;
    std::unique_ptr<TADOConnection> FCheck;
};

// Every test of the manager runs once on SQLite and once on PostgreSQL.
class QzConfigManagerTest : public ::testing::TestWithParam<TBackend> {
protected:
    void SetUp() override
    {
        if (GetParam() == TBackend::PostgreSQL && !qztest::PgAvailable())
            GTEST_SKIP() << "no test PostgreSQL server (QZ_TEST_PG_HOST unset; scripts/test starts one)";
        Db = std::make_unique<TConfigDb>(GetParam());
    }

    // Makes the well-known nodes and the change value that the first cached walk writes, and
    // returns the number of rows after them.
    int Warm(TqzConfigManager& Manager)
    {
        Manager.CheckDatabaseChangeState();
        return Db->Count();
    }

    TTestRegistry Registry;
    std::unique_ptr<TConfigDb> Db;
};

} // namespace cfgtest
