/*
 * Checks TqzFiles' exclusive file locks, file-owner lookup and MIME-type mapping. The lock test
 * holds a lock and checks it from a second handle, from the file readers and from a forked child
 * process. The MIME test points TEVRA_REGISTRY_ROOT at a temporary folder and writes two registry
 * values there. Those values let the test reach the paths that fall back to the registry when the
 * built-in table has no answer.
 */
#include "foundation/qzFiles.h"
#include "foundation/qzRegistry.h"
#include "platform/os/System.h"
#include "qzTestTools.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

TEST(qzFilesLocks, LockHoldsBetweenHandlesAndProcesses)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/locked.dat");
    qztest::WriteBytes(file, "content");
    EXPECT_FALSE(TqzFiles::FileIsInUse(file));

    const THandle lock = TqzFiles::CreateFileLock(file);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    // A second handle of this very process is shut out, as is another process.
    EXPECT_EQ(TqzFiles::CreateFileLock(file), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(TqzFiles::FileIsInUse(file));
    QByteArray data;
    EXPECT_FALSE(TqzFiles::LoadFileToString(file, data));
    // The child reports whether it sees the lock through its exit code, which the parent checks
    // after waitpid.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(
            TqzFiles::FileIsInUse(file) && TqzFiles::CreateFileLock(file) == INVALID_HANDLE_VALUE ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_TRUE(TqzFiles::ReleaseFileLock(lock));
    EXPECT_FALSE(TqzFiles::FileIsInUse(file));
    EXPECT_TRUE(TqzFiles::LoadFileToString(file, data));
    EXPECT_EQ(data, "content");
    // Releasing INVALID_HANDLE_VALUE returns false.
    EXPECT_FALSE(TqzFiles::ReleaseFileLock(INVALID_HANDLE_VALUE));

    EXPECT_EQ(TqzFiles::CreateFileLock(tmp.path() + QStringLiteral("/missing")), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(TqzFiles::FileIsInUse(tmp.path() + QStringLiteral("/missing")));
    EXPECT_EQ(TqzFiles::CreateFileLock(tmp.path()), INVALID_HANDLE_VALUE) << "a folder is no file";
}

TEST(qzFilesLocks, OwnerIsTheAccountOfTheFile)
{
    QTemporaryDir tmp;
    const QString file = tmp.path() + QStringLiteral("/owned");
    qztest::WriteBytes(file);
    // chown to uid 0 needs root, so the test stops here when it is not run as root.
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 0, 0), 0);
    QString domain, user;
    EXPECT_TRUE(TqzFiles::GetFileOwner(file, domain, user));
    EXPECT_EQ(user, QStringLiteral("root"));
    // The domain given for the owner is this host's name.
    EXPECT_EQ(domain, OsHostName());
    domain = user = QStringLiteral("unchanged");
    EXPECT_FALSE(TqzFiles::GetFileOwner(tmp.path() + QStringLiteral("/missing"), domain, user));
    // An owner without an account has no name to give.
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 54321, 54321), 0);
    EXPECT_FALSE(TqzFiles::GetFileOwner(file, domain, user));
}

TEST(qzFilesLocks, MimeTypesFromTableAndRegistry)
{
    QTemporaryDir registry;
    // The old value is saved so the variable can be put back at the end of the test.
    const QByteArray old = qgetenv("TEVRA_REGISTRY_ROOT");
    qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(registry.path()));
    // A per-user class entry gives .xyz a content type that the built-in table does not know.
    ASSERT_TRUE(TqzRegistry::SetValue(HKEY_CURRENT_USER, QStringLiteral("Software\\Classes\\.xyz"),
        QStringLiteral("Content Type"), Variant(QStringLiteral("application/x-xyz")), false));
    // This maps application/octet-stream to "bin", which the reverse lookup uses where the table
    // gives an empty extension.
    ASSERT_TRUE(
        TqzRegistry::SetValue(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\tevra\\System\\ContentTypes"),
            QStringLiteral("application/octet-stream"), Variant(QStringLiteral("bin")), false));

    struct Case {
        const char* file;
        const char* expected;
    };
    // The cases show that extensions are matched regardless of case, that only the last dot counts
    // (.tar.gz goes by .gz), and that a dot in a folder name is ignored. An unknown extension
    // returns the default the caller passes.
    const Case cases[] = {
        { "/d/report.PDF", "application/pdf" },
        { "/d/a.zip", "application/zip" },
        { "/d/mail.msg", "application/vnd.ms-outlook" },
        { "/d/x.cdf", "application/x-cdf" },
        { "/d/README", "application/octet-stream" },
        { "/d.pdf/README", "application/octet-stream" },
        { "/d/x.xyz", "application/x-xyz" },
        { "/d/x.unknown", "default/type" },
        { "/d/archive.tar.gz", "application/x-gzip" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(TqzFiles::GetMIMEType(QLatin1String(c.file), QStringLiteral("default/type")).toStdString(),
            c.expected);
    }
    const Case types[] = {
        { "IMAGE/JPEG", "jpg" },
        { "application/zip", "zip" },
        { "application/x-zip-compressed", "zip" },
        { "text/plain", "txt" },
        { "application/octet-stream", "bin" }, // the table's extension is empty: the registry's
        { "no/such-type", "" },
    };
    for (const Case& c : types) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(TqzFiles::GetExtensionFromMimeType(QLatin1String(c.file)).toStdString(), c.expected);
    }
    qputenv("TEVRA_REGISTRY_ROOT", old);
}
