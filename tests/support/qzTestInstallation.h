#pragma once

// A temporary installation for code that uses the installation's default connection: its own
// registry folder and root folder (TEVRASYS), with the data link file cfg/qzsyscfg.udl pointing at
// a database that holds the configuration table, either an SQLite file or a schema of its own on
// the test PostgreSQL server. Every insert, update and delete on the configuration table is
// counted by a trigger, so that tests can tell whether anything was written.

#include "foundation/qzRegistry.h"
#include "platform/ado/ADODB.h"
#include "platform/ado/ConnectionString.h"
#include "qzTestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qztest {

enum class TInstallationDb { SQLite, PostgreSQL };

inline std::string DbName(TInstallationDb Kind)
{
    return Kind == TInstallationDb::SQLite ? "SQLite" : "PostgreSQL";
}

// SQLite always, the test server when it runs.
inline std::vector<TInstallationDb> InstallationDbs()
{
    std::vector<TInstallationDb> kinds { TInstallationDb::SQLite };
    if (PgAvailable())
        kinds.push_back(TInstallationDb::PostgreSQL);
    return kinds;
}

class TInstallation {
public:
    // Without a table the database is there but empty.
    explicit TInstallation(TInstallationDb Kind, bool WithTable = true)
        : Kind(Kind)
    {
        for (const char* name : { "TEVRA_REGISTRY_ROOT", "TEVRASYS" })
            FSaved.emplace_back(name, qgetenv(name));
        Root = FDir.path();
        qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(Root + QStringLiteral("/registry")));
        qputenv("TEVRASYS", QFile::encodeName(Root));
        QDir().mkpath(Root + QStringLiteral("/cfg"));
        QDir().mkpath(Root + QStringLiteral("/data"));
        if (Kind == TInstallationDb::SQLite) {
            ConnectionString = QStringLiteral("Provider=SQLite;Data Source=") + Root
                + QStringLiteral("/data/qzsystem.sqlite");
        } else {
            FSchema = std::make_unique<TPgSchema>();
            ConnectionString = PgOleDb(FSchema->Name);
        }
        WriteDataLinkFile(Root + QStringLiteral("/cfg/qzsyscfg.udl"), ConnectionString);
        if (WithTable)
            CreateTable();
    }
    ~TInstallation()
    {
        for (const auto& [name, value] : FSaved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    TInstallation(const TInstallation&) = delete;
    TInstallation& operator=(const TInstallation&) = delete;

    // Points the data link file at a database that cannot be reached; one failed reconnection
    // ends the retries of a path walk, so that the failure comes soon.
    void BreakConnection()
    {
        TqzRegistry::SetValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\tevra\\System\\"),
            QStringLiteral("DbConReadRetries"), Variant(1), false);
        WriteDataLinkFile(Root + QStringLiteral("/cfg/qzsyscfg.udl"),
            QStringLiteral(
                "Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;Initial Catalog=none;User ID=none;"
                "Password=")
                + BrokenPassword);
    }

    // Writes of each kind ("INSERT", "UPDATE", "DELETE") on the configuration table so far.
    int Writes(const QString& Operation)
    {
        const QStringList n
            = Rows(QStringLiteral("SELECT COUNT(*) FROM t4_writes WHERE OP = '") + Operation + u'\'');
        return n.isEmpty() ? -1 : n.front().toInt();
    }
    int AllWrites()
    {
        const QStringList n = Rows(QStringLiteral("SELECT COUNT(*) FROM t4_writes"));
        return n.isEmpty() ? -1 : n.front().toInt();
    }

    // Every row of a query, its fields joined by "|".
    QStringList Rows(const QString& Sql)
    {
        TADODataSet data;
        data.SetConnectionString(ConnectionString);
        data.SetCommandText(Sql);
        data.Open();
        QStringList rows;
        for (data.First(); !data.Eof(); data.Next()) {
            QStringList fields;
            for (int i = 0; i < data.FieldCount(); ++i)
                fields << data.Fields(i).AsString();
            rows << fields.join(u'|');
        }
        return rows;
    }

    // The id of the node at a "/"-separated path of names, or empty.
    QString NodeId(const QString& Path)
    {
        QString id;
        for (const QString& name : Path.split(u'/', Qt::SkipEmptyParts)) {
            const QString parent = id.isEmpty() ? QStringLiteral("(PARENTID = '' OR PARENTID IS NULL)")
                                                : QStringLiteral("PARENTID = '") + id + u'\'';
            const QStringList ids = Rows(QStringLiteral("SELECT ID FROM qz_configuration WHERE ") + parent
                + QStringLiteral(" AND DATATYPE = 'TREE' AND KEYNAME = '")
                + QString(name).replace(u'\'', QStringLiteral("''")) + u'\'');
            if (ids.isEmpty())
                return QString();
            id = ids.front();
        }
        return id;
    }

    // The values of the node at a path: "name|value", ordered by name.
    QStringList Values(const QString& Path)
    {
        const QString id = NodeId(Path);
        if (id.isEmpty())
            return { QStringLiteral("<no node>") };
        return Rows(QStringLiteral("SELECT KEYNAME, KEYVALUE FROM qz_configuration WHERE PARENTID = '") + id
            + QStringLiteral("' AND DATATYPE <> 'TREE' ORDER BY KEYNAME"));
    }

    // The password of the unreachable database, which no error text may show.
    static inline const QString BrokenPassword = QStringLiteral("Unseen7Secret");

    TInstallationDb Kind;
    QString Root;
    QString ConnectionString;

private:
    void CreateTable()
    {
        TADOConnection db(ConnectionString);
        db.ExecuteScript(SqlScript(
            Kind == TInstallationDb::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql"),
            QStringLiteral("qz_configuration.sql")));
        db.Execute(QStringLiteral("CREATE TABLE t4_writes (OP VARCHAR(10))"));
        if (Kind == TInstallationDb::SQLite) {
            for (const char* op : { "INSERT", "UPDATE", "DELETE" })
                db.Execute(QStringLiteral("CREATE TRIGGER t4_count_%1 AFTER %1 ON qz_configuration "
                                          "BEGIN INSERT INTO t4_writes VALUES ('%1'); END")
                               .arg(QLatin1StringView(op)));
        } else {
            db.Execute(QStringLiteral(
                "CREATE FUNCTION %1.t4_count() RETURNS trigger LANGUAGE plpgsql AS "
                "$body$ BEGIN INSERT INTO %1.t4_writes VALUES (TG_OP); RETURN NULL; END $body$")
                           .arg(FSchema->Name));
            db.Execute(QStringLiteral(
                "CREATE TRIGGER t4_count AFTER INSERT OR UPDATE OR DELETE ON %1.qz_configuration "
                "FOR EACH ROW EXECUTE FUNCTION %1.t4_count()")
                           .arg(FSchema->Name));
        }
    }

    QTemporaryDir FDir;
    std::unique_ptr<TPgSchema> FSchema;
    std::vector<std::pair<const char*, QByteArray>> FSaved;
};

} // namespace qztest
