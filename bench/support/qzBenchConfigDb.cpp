/*
 * Gives each benchmark run its own database. Create either names a fresh SQLite file in a
 * temporary folder shared by the process, or creates a uniquely named schema on the PostgreSQL
 * server, whose coordinates come from environment variables. It then opens Admin on that database.
 * The destructor drops the schema, while SQLite files go away with the folder.
 */
#include "support/qzBenchConfigDb.h"

#include <QFile>
#include <QUuid>

QTemporaryDir& BenchFolder()
{
    static QTemporaryDir dir;
    return dir;
}

QString BenchSqlText(const QString& Dialect, const QString& FileName)
{
    QFile file(QStringLiteral(QZ_BENCH_RESOURCES "/sql/") + Dialect + QLatin1Char('/') + FileName);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

QString ConfigSchemaText(const QString& Dialect, const QString& Table)
{
    // replace renames every occurrence of the name, including ones inside longer identifiers.
    return BenchSqlText(Dialect, QStringLiteral("qz_configuration.sql"))
        .replace(QStringLiteral("qz_configuration"), Table);
}

QString PgEnv(const char* Name)
{
    return qEnvironmentVariable(Name);
}

TBenchDb::~TBenchDb()
{
    if (!Schema.isEmpty()) {
        // Admin is reset first so its connection into the schema is closed; the drop then runs on
        // a connection without a search_path.
        Admin.reset();
        TADOConnection(PgConnection(QString()))
            .Execute(QStringLiteral("DROP SCHEMA ") + Schema + QStringLiteral(" CASCADE"));
    }
}

QString TBenchDb::PgConnection(const QString& Schema)
{
    QString s = QStringLiteral(
        "Provider=PostgreSQL;Data Source=%1;Port=%2;Initial Catalog=%3;User ID=%4;Password=%5")
                    .arg(PgEnv("QZ_TEST_PG_HOST"), PgEnv("QZ_TEST_PG_PORT"), PgEnv("QZ_TEST_PG_DATABASE"),
                        PgEnv("QZ_TEST_PG_USER"), PgEnv("QZ_TEST_PG_PASSWORD"));
    if (!Schema.isEmpty())
        s += QStringLiteral(";Extended Properties=\"options='-c search_path=%1'\"").arg(Schema);
    return s;
}

std::unique_ptr<TBenchDb> TBenchDb::Create(bool Pg, const QString& Prefix)
{
    // The counter makes each SQLite file name new within the process: Prefix "cfg" gives
    // cfg1.sqlite, then cfg2.sqlite.
    static int serial = 0;
    auto db = std::make_unique<TBenchDb>();
    if (Pg) {
        db->Dialect = QStringLiteral("postgresql");
        // Id128 yields 32 hex digits without braces; keeping 16 gives names such as "cfg_"
        // followed by 16 hex digits.
        db->Schema = Prefix + QStringLiteral("_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        TADOConnection(PgConnection(QString())).Execute(QStringLiteral("CREATE SCHEMA ") + db->Schema);
        db->ConnectionString = PgConnection(db->Schema);
    } else {
        db->Dialect = QStringLiteral("sqlite");
        db->ConnectionString = QStringLiteral("Provider=SQLite;Data Source=")
            + BenchFolder().filePath(Prefix + QStringLiteral("%1.sqlite").arg(++serial));
    }
    db->Admin = std::make_unique<TADOConnection>(db->ConnectionString);
    return db;
}
