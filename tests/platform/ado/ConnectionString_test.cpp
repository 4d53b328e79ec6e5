/*
 * Google Test checks for connection strings: parsing pairs with quotes, braces and
 * case-insensitive keys, masking secrets, reading and writing data link files, and writing any
 * value so that it parses back. Each test builds its own inputs and shares no state with the
 * others, so they can run in any order. Most checks reparse the code's own output, so writing and
 * parsing are tested against each other rather than against fixed text.
 */
#include "platform/ado/ConnectionString.h"

#include "platform/ado/ADODB.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ConnectionString, ParsesKeysCaseInsensitivelyWithQuotesAndBraces)
{
    struct Case {
        const char* name;
        QString text;
        QString key;
        QString value;
    };
    // Each case names one key to look up and the value expected for it. For example, "a==b=1"
    // reads a doubled = as a literal =, giving key "a=b" and value "1". In "Port=1;PORT=2" the
    // later pair replaces the earlier one, whatever the key's case.
    const Case cases[] = {
        { "plain", "Provider=SQLite;Data Source=/tmp/a.db", "data source", "/tmp/a.db" },
        { "blanks around", "  provider = PostgreSQL ; Port= 5432 ", "PORT", "5432" },
        { "double quotes keep ;", "Extended Properties=\"DSN=x;UID=y\";Provider=MSDASQL",
            "Extended Properties", "DSN=x;UID=y" },
        { "single quotes", "Password='a;b'", "password", "a;b" },
        { "doubled quote", "Password=\"say \"\"hi\"\"\"", "Password", "say \"hi\"" },
        { "braces", "Driver={PostgreSQL Unicode};Server=h", "driver", "PostgreSQL Unicode" },
        { "doubled = in key", "a==b=1", "a=b", "1" },
        { "last wins", "Port=1;PORT=2", "port", "2" },
        { "empty value", "User ID=;Password=x", "User ID", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TOleDbConnectionString cs(c.text);
        EXPECT_TRUE(cs.Has(c.key));
        EXPECT_EQ(cs.Value(c.key), c.value);
        // A rebuilt string parses to the same value.
        EXPECT_EQ(TOleDbConnectionString(cs.ToString()).Value(c.key), c.value);
    }
}

TEST(ConnectionString, MasksSecretsAlsoInNestedStrings)
{
    // Secrets appear in three forms here: a Password value, a PWD inside the quoted Extended
    // Properties value, and a key that only ends in Password. The non-secret User ID must survive
    // unmasked.
    const QString text = QStringLiteral("Provider=MSDASQL;Password=Top;Secret;User ID=u;"
                                        "Extended Properties=\"Driver={X};PWD=inner9;UID=u\";"
                                        "Jet OLEDB:Database Password=jet7");
    const QString masked = MaskConnectionString(text);
    for (const char* secret : { "Top", "inner9", "jet7" })
        EXPECT_FALSE(masked.contains(QLatin1StringView(secret))) << masked.toStdString();
    EXPECT_TRUE(masked.contains(QStringLiteral("User ID=u")));
    // MaskSecrets takes secrets from the connection string and replaces each of them, wherever it
    // occurs in free text, with ***.
    const QString free = MaskSecrets(QStringLiteral("login with inner9 and jet7 failed"), text);
    EXPECT_EQ(free, QStringLiteral("login with *** and *** failed"));
}

TEST(ConnectionString, DataLinkFileRoundTripAndOpen)
{
    QTemporaryDir dir;
    const QString udl = dir.filePath(QStringLiteral("qzsyscfg.udl"));
    const QString db = dir.filePath(QStringLiteral("store.db"));
    const QString conStr = QStringLiteral("Provider=SQLite;Data Source=") + db;
    WriteDataLinkFile(udl, conStr);

    QFile file(udl);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    // The file must begin with the UTF-16 little-endian byte order mark, followed by the [oledb]
    // section header in the same encoding.
    EXPECT_TRUE(raw.startsWith("\xFF\xFE[\0o\0l\0e\0d\0b\0]\0"));
    EXPECT_EQ(ReadDataLinkFile(udl), conStr);

    // A FILE NAME key makes the connection take its settings from the data link file. Creating a
    // table then proves that the SQLite provider opened the database named in that file.
    TADOConnection connection(QStringLiteral("FILE NAME=") + udl);
    connection.Open();
    EXPECT_EQ(connection.Provider(), QStringLiteral("SQLite"));
    EXPECT_EQ(connection.DataSource(), db);
    connection.Execute(QStringLiteral("CREATE TABLE t (a TEXT)"));
    EXPECT_TRUE(QFile::exists(db));

    // A missing data link file is expected to throw EInOutError rather than return an empty
    // string.
    EXPECT_THROW(ReadDataLinkFile(dir.filePath(QStringLiteral("missing.udl"))), EInOutError);
}

TEST(ConnectionString, WritesEveryValueSoThatItReadsBack)
{
    // These values need quoting, escaping or brace handling: leading =, either quote, semicolons,
    // edge blanks, lone braces and the empty string.
    const QString values[] = { "=abc", "==", "=", "a=b", " lead", "trail ", "'q", "\"q", "{b}", "a;b",
        "a\"b'c;d", "x\"y", "", "semi;'\"=", "{", "}", "a}" };
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        TOleDbConnectionString cs;
        cs.SetValue(QStringLiteral("Password"), value);
        cs.SetValue(QStringLiteral("User ID"), value);
        cs.SetValue(QStringLiteral("Data Source"), QStringLiteral("d"));
        const TOleDbConnectionString back(cs.ToString());
        // The whole pair list is compared, so the order of keys and the values of all three keys
        // must survive the round trip.
        EXPECT_EQ(back.Pairs(), cs.Pairs()) << cs.ToString().toStdString();
    }
}

TEST(ConnectionString, MaskingKeepsThePairsAndHidesEverySecret)
{
    struct Case {
        const char* name;
        QString text;
        QString secret;
    };
    const Case cases[] = {
        { "value beginning with =", "Password=\"=abc\";User ID=u", "=abc" },
        { "key with doubled =", "Data Source=d;Pass==word=x;Password=sec1", "sec1" },
        { "nested with doubled =", "Extended Properties=\"a==b=c;PWD=sec2\";User ID=u", "sec2" },
        { "nested value beginning with =", "Extended Properties=\"==x\";Password=sec3", "sec3" },
        { "nested quoted secret", "Extended Properties='DSN=x;PWD=\"se;c4\"';UID=u", "se;c4" },
        { "nested without a pair", "Data Source=\"=\";Password=sec5", "sec5" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& masked :
            { MaskConnectionString(c.text), HideConnectionSecrets(c.text, QStringLiteral("***")) }) {
            SCOPED_TRACE(masked.toStdString());
            EXPECT_FALSE(masked.contains(c.secret));
            // Every pair of the original is still there under its key, and no pair was added.
            const std::vector<TConnectionStringPair> before = SplitConnectionString(c.text);
            const std::vector<TConnectionStringPair> after = SplitConnectionString(masked);
            ASSERT_EQ(after.size(), before.size());
            for (std::size_t i = 0; i < before.size(); ++i) {
                EXPECT_EQ(after[i].Key, before[i].Key);
                // Values under secret keys, and values holding nested secrets, may change; every
                // other value must come back unchanged.
                if (!TOleDbConnectionString::IsSecretKey(before[i].Key)
                    && ConnectionSecrets(before[i].Value).empty()) {
                    EXPECT_EQ(after[i].Value, before[i].Value);
                }
            }
        }
    }
}
