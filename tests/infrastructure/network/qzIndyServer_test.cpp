/*
 * Tests the HTTP server side of TqzIndy on THttpServer. It covers status lines, gzip bodies,
 * custom headers and posted bodies, and above all file answers from the public folder sys/pub
 * below the installation folder that TEVRASYS names. Requests go out as raw bytes or through curl,
 * so targets reach the server exactly as written. TPubInstallation points the environment at a
 * fresh temporary installation and restores it afterwards. The file tests build trees of links,
 * swapped folders, non-UTF-8 names, FIFOs and paths near PATH_MAX, then check which file, if any,
 * answers each target. The last tests cover the client's error text, TLS reloads and factory-made
 * servers.
 */
#include "foundation/qzRegistry.h"
#include "infrastructure/cipher/qzCipher.h"
#include "infrastructure/config/qzConfigManager.h"
#include "infrastructure/network/qzClassFactory.h"
#include "infrastructure/network/qzIndy.h"
#include "platform/net/HttpServer.h"
#include "platform/rtl/FileState.h"

#include "qzTestCertificate.h"
#include "qzTestGrowth.h"
#include "qzTestHttp.h"
#include "qzTestInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

QByteArray LocalUrl(int Port, const QByteArray& Path = "/", const QByteArray& Scheme = "http")
{
    // Path is appended as given, with no encoding.
    return Scheme + "://127.0.0.1:" + QByteArray::number(Port) + Path;
}

// The answer to one request sent as raw bytes on a new connection.
QByteArray RawGet(int Port, const QByteArray& Target, const QByteArray& Extra = QByteArray())
{
    // Connection: close makes the server end the connection after its answer, so ReadAll can read
    // to the end. Extra must be whole header lines, each ending in CRLF.
    TRawHttpConnection raw(Port);
    raw.Send("GET " + Target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + Extra + "\r\n");
    return raw.ReadAll();
}

QByteArray HeaderValue(const QByteArray& Headers, const QByteArray& Name)
{
    // Lines are split at "\n" only, and trimming removes the "\r" left behind. The first header of
    // that name, compared without case, wins. A missing header gives an empty array.
    for (const QByteArray& line : Headers.split('\n')) {
        const qsizetype p = line.indexOf(':');
        if (p > 0 && line.left(p).trimmed().compare(Name, Qt::CaseInsensitive) == 0)
            return line.mid(p + 1).trimmed();
    }
    return {};
}

QByteArray Gunzip(const QByteArray& Data)
{
    // Inflates Data as one gzip stream into a 1 MiB buffer. Data that is not gzip, or does not
    // finish within the buffer, gives "<not gzip>", which no content in these tests equals.
    z_stream zs {};
    inflateInit2(&zs, 31);
    QByteArray out(1 << 20, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    zs.avail_in = uInt(Data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = inflate(&zs, Z_FINISH);
    out.truncate(qsizetype(zs.total_out));
    inflateEnd(&zs);
    return rc == Z_STREAM_END ? out : QByteArray("<not gzip>");
}

// Removes the file or tree Name below the folder Parent by the bytes of its names.
void RemoveTreeAt(int Parent, const QByteArray& Name)
{
    // unlinkat without AT_REMOVEDIR removes a file or a link. Only when that fails is Name opened
    // as a folder, with O_NOFOLLOW so that no link is descended.
    if (::unlinkat(Parent, Name.constData(), 0) == 0)
        return;
    const int fd = ::openat(Parent, Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* folder = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!folder) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    // All names are gathered before any is removed, so the listing is never read while entries go.
    // The recursion works from descriptors, so trees deeper than PATH_MAX are removed too.
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    for (const QByteArray& name : names)
        RemoveTreeAt(::dirfd(folder), name);
    ::closedir(folder);
    // The folder is empty by now and is removed last; a failure reports its name.
    EXPECT_EQ(::unlinkat(Parent, Name.constData(), AT_REMOVEDIR), 0) << Name.toStdString();
}

// An installation folder with its registry, without a configuration tree.
class TPubInstallation {
public:
    TPubInstallation()
    {
        // The old values of both variables are saved first, a null array meaning the variable was
        // unset, so the destructor can restore or unset each.
        for (const char* name : { "TEVRA_REGISTRY_ROOT", "TEVRASYS" })
            FSaved.emplace_back(name, qgetenv(name));
        // TEVRASYS names the installation folder in which the file answers look for sys/pub. docs/
        // is made inside the public folder.
        qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(FDir.filePath(QStringLiteral("registry"))));
        qputenv("TEVRASYS", QFile::encodeName(FDir.path()));
        QDir().mkpath(Pub() + QStringLiteral("docs"));
    }
    ~TPubInstallation()
    {
        // Removed by the bytes of its names: QTemporaryDir would leave a name that is not UTF-8.
        const QByteArray root = QFile::encodeName(FDir.path());
        // Opens the temporary folder's parent and removes the folder through that descriptor by
        // its last name component.
        const qsizetype slash = root.lastIndexOf('/');
        const int parent = ::open(root.left(slash + 1).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        RemoveTreeAt(parent, root.mid(slash + 1));
        if (parent >= 0)
            ::close(parent);
        // This body runs before the members are destroyed, so QTemporaryDir later finds its folder
        // already gone.
        for (const auto& [name, value] : FSaved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    QString Root() const { return FDir.path() + u'/'; }
    QString Pub() const { return Root() + QStringLiteral("sys/pub/"); }
    // The root's bytes, the public folder removed so that a test can make its own in its place.
    QByteArray RootWithoutPub() const
    {
        // Both rmdir calls need empty folders, so this must run before anything is written below
        // the public folder.
        const QByteArray root = QFile::encodeName(Root());
        EXPECT_EQ(::rmdir((root + "sys/pub/docs").constData()), 0);
        EXPECT_EQ(::rmdir((root + "sys/pub").constData()), 0);
        return root;
    }
    void Write(const QString& Path, const QByteArray& Data) const
    {
        // An ASSERT in a helper ends only the helper; the test goes on but is marked failed.
        QFile f(Path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
    }

private:
    QTemporaryDir FDir;
    std::vector<std::pair<const char*, QByteArray>> FSaved;
};

} // namespace

TEST(QzIndyServer, StatusLinesCarryTheSystemsTexts)
{
    struct Case {
        int Code;
        QByteArray Text;
    };
    // Several texts are checked exactly as the server sends them, including the trailing spaces of
    // 203 and 205. Codes without a text of their own (100, 299, 418) get "Unknown".
    const Case cases[] = { { 200, "OK" }, { 201, "Created" }, { 202, "Accepted" },
        { 203, "Non-authoritative Information " }, { 204, "No Content" }, { 205, "Reset Content " },
        { 206, "Partial Content" }, { 301, "Moved Permanently" }, { 302, "Moved Temporarily" },
        { 303, "See Other" }, { 304, "Not Modified" }, { 305, "Use Proxy" }, { 400, "Bad Request" },
        { 401, "Unauthorized" }, { 402, "Payment Required" }, { 403, "Forbidden" }, { 404, "Not Found" },
        { 405, "Method not allowed" }, { 406, "Not Acceptable" }, { 407, "Proxy Authentication Required" },
        { 408, "Request Timeout" }, { 409, "Conflict" }, { 410, "Gone" }, { 411, "Length Required" },
        { 412, "Precondition Failed" }, { 413, "Request Entity Too Long" },
        { 414, "Request-URI Too Long. 256 Chars max" }, { 415, "Unsupported Media Type" },
        { 500, "Internal Server Error" }, { 501, "Not Implemented" }, { 502, "Bad Gateway" },
        { 503, "Service Unavailable" }, { 504, "Gateway timeout" }, { 505, "HTTP version not supported" },
        { 299, "Unknown" }, { 100, "Unknown" }, { 418, "Unknown" } };
    THttpServer server;
    // The status code comes from the document: "/404" gives toInt 404, so each case requests its
    // own status.
    const auto running = StartLocal(server, [](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
        TqzIndy::SetHTTPResponse(res, req.Document.mid(1).toInt(), "text", QStringLiteral("text/plain"),
            QStringLiteral("utf-8"), false, 0);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        const QByteArray answer = RawGet(server.Port(), '/' + QByteArray::number(c.Code));
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray::number(c.Code) + ' ' + c.Text + "\r\n"))
            << answer.left(60).toStdString();
    }
    const QByteArray ok = RawGet(server.Port(), "/200");
    // The content type goes out with "; charset=utf-8" appended, and the body follows the blank
    // line with nothing added.
    EXPECT_TRUE(ok.contains("\r\nContent-Type: text/plain; charset=utf-8\r\n")) << ok.toStdString();
    EXPECT_TRUE(ok.endsWith("\r\n\r\ntext"));
}

TEST(QzIndyServer, CompressedContentIsGzipAtTheSystemsLevels)
{
    QByteArray content;
    // 2000 short repeating lines, 15458 bytes, that compress well, so compressed bodies come out
    // smaller than the content.
    for (int i = 0; i < 2000; ++i)
        content += "line " + QByteArray::number(i % 37) + '\n';
    THttpServer server;
    const auto running
        = StartLocal(server, [&](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
              TqzIndy::SetHTTPResponse(res, 200, content, QStringLiteral("text/plain"), QString(), true,
                  req.Document.mid(1).toInt());
          });
    struct Case {
        int Level;
        bool Stored;
    };
    // Level 0 stores the content, so the gzip body exceeds the content by its framing. Levels 1 to
    // 3 compress, and so do -4 and 17, which lie outside that range.
    const Case cases[]
        = { { 0, true }, { 1, false }, { 2, false }, { 3, false }, { -4, false }, { 17, false } };
    qsizetype fastest = 0, best = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Level);
        const TCurlResult r = CurlFetch(LocalUrl(server.Port(), '/' + QByteArray::number(c.Level)));
        ASSERT_EQ(r.Rc, CURLE_OK) << r.Error.toStdString();
        EXPECT_TRUE(r.Body.startsWith("\x1F\x8B"));
        EXPECT_EQ(HeaderValue(r.Headers, "Content-Encoding"), "gzip");
        // Content-Length counts the compressed bytes sent, not the content.
        EXPECT_EQ(HeaderValue(r.Headers, "Content-Length").toLongLong(), r.Body.size());
        EXPECT_EQ(Gunzip(r.Body), content);
        EXPECT_EQ(r.Body.size() > content.size(), c.Stored);
        if (c.Level == 1)
            fastest = r.Body.size();
        if (c.Level == 3)
            best = r.Body.size();
    }
    // For this content, level 3 gives a smaller body than level 1.
    EXPECT_LT(best, fastest);
}

TEST(QzIndyServer, CustomHeadersAndThePostedBody)
{
    THttpServer server;
    QByteArray first, second;
    const auto running
        = StartLocal(server, [&](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
              // Reading the posted body twice gives the same bytes, NUL included, so reading does
              // not consume the stream.
              first = TqzIndy::GetPostStreamString(req);
              second = TqzIndy::GetPostStreamString(req);
              // A header written without a space after the colon still arrives with the value "two
              // words". No Content-Encoding is sent, since compression is not asked for here.
              TqzIndy::SetHTTPResponse(res, 201, "made", { "X-One: 1", "X-Two:two words" },
                  QStringLiteral("text/plain"), QString());
          });
    TCurlResult r = CurlFetch(LocalUrl(server.Port()), [](CURL* c) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "posted\0body");
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 11L);
    });
    EXPECT_EQ(r.Code, 201);
    EXPECT_EQ(r.Body, "made");
    EXPECT_EQ(HeaderValue(r.Headers, "X-One"), "1");
    EXPECT_EQ(HeaderValue(r.Headers, "X-Two"), "two words");
    EXPECT_TRUE(HeaderValue(r.Headers, "Content-Encoding").isEmpty());
    EXPECT_EQ(first, QByteArray("posted\0body", 11));
    EXPECT_EQ(second, first);
    // A second request without a body makes the handler set first to an empty array.
    r = CurlFetch(LocalUrl(server.Port()));
    EXPECT_TRUE(first.isEmpty());
}

TEST(QzIndyServer, FileResponsesStayInsideThePublicRoot)
{
    TPubInstallation installation;
    installation.Write(installation.Pub() + QStringLiteral("docs/a.html"), "<p>a</p>");
    installation.Write(installation.Pub() + QStringLiteral("docs/a.txt"), "a");
    installation.Write(installation.Pub() + QStringLiteral("b.txt"), "b");
    installation.Write(installation.Root() + QStringLiteral("secret.txt"), "secret");
    // link.txt points outside the public folder, inner.txt to a file inside it by a relative name,
    // and up to the folder above it.
    ASSERT_TRUE(QFile::link(
        installation.Root() + QStringLiteral("secret.txt"), installation.Pub() + QStringLiteral("link.txt")));
    ASSERT_TRUE(QFile::link(QStringLiteral("b.txt"), installation.Pub() + QStringLiteral("inner.txt")));
    ASSERT_TRUE(QFile::link(QStringLiteral(".."), installation.Pub() + QStringLiteral("up")));
    const QString outside = installation.Root() + QStringLiteral("secret.txt");
    THttpServer server;
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              // Only "/named" passes an explicit file: secret.txt outside the root, which is
              // served as given. Every other target is looked up below the public folder, and the
              // 2 puts the Expires date two days ahead.
              const bool named = req.Document == QLatin1String("/named");
              TqzIndy::SetHTTPResponse(req, res, ctx, named ? outside : QString(), 2);
          });
    struct Case {
        QByteArray Target;
        QByteArray StatusLine;
        QByteArray Type;
        QByteArray Body;
    };
    // The target's first segment stands for the public folder whatever it is called, so
    // "/xyz/b.txt" serves b. An empty query is dropped, and "./" and "//" are skipped. Not found:
    // any ".." segment, plain or percent-encoded, links leading outside, a file name followed by
    // "/", folders and missing names.
    const Case cases[] = {
        { "/pub/docs/a.html", "HTTP/1.1 200 OK", "text/html", "<p>a</p>" },
        { "/pub/b.txt?", "HTTP/1.1 200 OK", "text/plain", "b" },
        { "/xyz/b.txt", "HTTP/1.1 200 OK", "text/plain", "b" },
        { "/named", "HTTP/1.1 200 OK", "text/plain", "secret" },
        { "/pub/../secret.txt", "HTTP/1.1 404 Not Found", "", "" },
        { "/pub/docs/../../secret.txt", "HTTP/1.1 404 Not Found", "", "" },
        { "/pub/%2e%2e/secret.txt", "HTTP/1.1 404 Not Found", "", "" },
        { "/pub/..%2Fsecret.txt", "HTTP/1.1 404 Not Found", "", "" },
        { "/pub/link.txt", "HTTP/1.1 404 Not Found", "", "" },
        { "/pub/up/secret.txt", "HTTP/1.1 404 Not Found", "", "" },
        { "/pub/inner.txt", "HTTP/1.1 200 OK", "text/plain", "b" },
        { "/pub/./docs//a.html", "HTTP/1.1 200 OK", "text/html", "<p>a</p>" },
        { "/pub/b.txt/", "HTTP/1.1 404 Not Found", "", "" },
        { "/pub/missing.txt", "HTTP/1.1 404 Not Found", "", "" },
        { "/pub/", "HTTP/1.1 404 Not Found", "", "" },
        { "/pub/docs", "HTTP/1.1 404 Not Found", "", "" },
        // The name holds a NUL: no file has it, whatever its part before the NUL names.
        { "/pub/docs/a.txt%00.html", "HTTP/1.1 404 Not Found", "", "" },
        { "/pub/docs%00/a.txt", "HTTP/1.1 404 Not Found", "", "" },
        { "/pub/docs/a.txt", "HTTP/1.1 200 OK", "text/plain", "a" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target.toStdString());
        const QByteArray answer = RawGet(server.Port(), c.Target);
        EXPECT_TRUE(answer.startsWith(c.StatusLine + "\r\n")) << answer.toStdString();
        // end marks where the headers stop; the body is everything after the blank line.
        const qsizetype end = answer.indexOf("\r\n\r\n");
        const QByteArray headers = answer.left(end);
        EXPECT_EQ(answer.mid(end + 4), c.Body);
        // No answer may contain the outside file's text unless it is the "/named" case.
        EXPECT_FALSE(answer.contains("secret") && c.Body != "secret");
        if (!c.Type.isEmpty()) {
            EXPECT_EQ(HeaderValue(headers, "Content-Type"), c.Type);
            const QDateTime expires
                = QDateTime::fromString(QString::fromLatin1(HeaderValue(headers, "Expires")),
                    QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
            // Expires must lie about two days ahead, within a day either way to allow for rounding
            // and midnight.
            EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().daysTo(expires)), 2.0, 1.0);
        } else {
            // An answer without the file is neither kept by caches for the file's days nor typed as it.
            EXPECT_TRUE(HeaderValue(headers, "Expires").isEmpty()) << headers.toStdString();
            EXPECT_TRUE(HeaderValue(headers, "Content-Type").isEmpty()) << headers.toStdString();
        }
    }
}

TEST(QzIndyServer, SpecialFilesBelowThePublicRootAreNotFoundAtOnce)
{
    TPubInstallation installation;
    installation.Write(installation.Pub() + QStringLiteral("b.txt"), "b");
    const QByteArray fifo = QFile::encodeName(installation.Pub() + QStringLiteral("fifo.txt"));
    // Opening a FIFO for reading waits until a writer opens it, so a file answer that opened this
    // one would hang. Hence the answers must come at once.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    ASSERT_TRUE(
        QFile::link(QStringLiteral("../fifo.txt"), installation.Pub() + QStringLiteral("docs/fifo.txt")));
    THttpServer server;
    server.MaxConnections = 4;
    server.TerminateWaitTime = 500;
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              TqzIndy::SetHTTPResponse(req, res, ctx, QString(), 2);
          });
    // More requests for it than the server takes connections: none of them keeps its connection.
    for (const QByteArray target : { "/pub/fifo.txt", "/pub/docs/fifo.txt" }) {
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(target.toStdString() + ' ' + std::to_string(i));
            const QByteArray answer = RawGet(server.Port(), target);
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 404 Not Found\r\n")) << answer.toStdString();
            EXPECT_TRUE(HeaderValue(answer.left(answer.indexOf("\r\n\r\n")), "Expires").isEmpty());
            // After each request every connection must end, so no handler is left waiting on the
            // FIFO.
            EXPECT_TRUE(ConnectionsEnd(server));
        }
    }
    // An ordinary file is still served afterwards.
    EXPECT_TRUE(RawGet(server.Port(), "/pub/b.txt").startsWith("HTTP/1.1 200 OK\r\n"));
    // Stopping the server must return within the long wait.
    EXPECT_TRUE(ReturnsWithin(
        qztest::LongWait, [&] { server.SetActive(false); }, [&] { ReleaseFifoReaders(fifo); }));
}

TEST(QzIndyServer, LinksBelowThePublicRootAreFollowedWhereverTheyAreSpelled)
{
    TPubInstallation installation;
    const QString pub = installation.Pub();
    installation.Write(pub + QStringLiteral("docs/a.txt"), "a");
    installation.Write(pub + QStringLiteral("b.txt"), "b");
    installation.Write(installation.Root() + QStringLiteral("secret.txt"), "secret");
    // Link targets are relative to pub unless absolute. alias sits at the installation root and
    // leads to sys, so alias.txt resolves back into the public folder.
    const std::pair<QString, QString> links[] = {
        { QStringLiteral("abs.txt"), pub + QStringLiteral("b.txt") },
        // The root reached through a link outside it is the root all the same.
        { installation.Root() + QStringLiteral("alias"), installation.Root() + QStringLiteral("sys") },
        { QStringLiteral("alias.txt"), installation.Root() + QStringLiteral("alias/pub/b.txt") },
        { QStringLiteral("docslink"), QStringLiteral("docs") },
        { QStringLiteral("absdocs"), pub + QStringLiteral("docs/") },
        { QStringLiteral("chain.txt"), QStringLiteral("docs/back.txt") },
        { QStringLiteral("docs/back.txt"), QStringLiteral("../inner.txt") },
        { QStringLiteral("inner.txt"), QStringLiteral("./b.txt") },
        { QStringLiteral("reenter.txt"), QStringLiteral("../pub/b.txt") },
        { QStringLiteral("self"), QStringLiteral(".") },
        { QStringLiteral("parent"), QStringLiteral("..") },
        { QStringLiteral("loop.txt"), QStringLiteral("loop2.txt") },
        { QStringLiteral("loop2.txt"), QStringLiteral("loop.txt") },
        { QStringLiteral("outdir"), installation.Root() },
        { QStringLiteral("outrel.txt"), QStringLiteral("docs/../../secret.txt") },
        { QStringLiteral("slash.txt"), QStringLiteral("b.txt/") },
        { QStringLiteral("dangling.txt"), QStringLiteral("nothing.txt") },
    };
    for (const auto& [link, target] : links)
        ASSERT_TRUE(QFile::link(target, link.startsWith(u'/') ? link : pub + link)) << link.toStdString();
    // Chains of 40 links are followed, as the system follows them, and longer ones are not.
    for (const int count : { 40, 41 }) {
        // Each chain holds count links, n<count>-0 through n<count>-(count-1), the last pointing
        // at b.txt. That makes 40 links for n40 and 41 for n41.
        for (int i = 0; i < count; ++i) {
            const QString next
                = i + 1 < count ? QStringLiteral("n%1-%2").arg(count).arg(i + 1) : QStringLiteral("b.txt");
            ASSERT_TRUE(QFile::link(next, pub + QStringLiteral("n%1-%2").arg(count).arg(i)));
        }
    }
    THttpServer server;
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              TqzIndy::SetHTTPResponse(req, res, ctx, QString(), 0);
          });
    struct Case {
        QByteArray Target;
        QByteArray Body; // empty: not found
    };
    // A link is followed to where it resolves and served only if that lies inside the public
    // folder. This covers relative and absolute links, the alias, chains and folder links. Not
    // found: a loop, a dangling link, a link naming a folder, a target outside, and a target
    // ending in "/". "/pub/docslink/../b.txt" would stay inside, yet is not found, so a ".."
    // segment in a target is refused wherever it leads.
    const Case cases[] = {
        { "/pub/abs.txt", "b" },
        { "/pub/alias.txt", "b" },
        { "/pub/docslink/a.txt", "a" },
        { "/pub/absdocs/a.txt", "a" },
        { "/pub/chain.txt", "b" },
        { "/pub/reenter.txt", "b" },
        { "/pub/self/docs/a.txt", "a" },
        { "/pub/parent/pub/docs/a.txt", "a" },
        { "/pub/n40-0", "b" },
        { "/pub/n41-0", "" },
        { "/pub/loop.txt", "" },
        { "/pub/outdir/secret.txt", "" },
        { "/pub/parent/secret.txt", "" },
        { "/pub/outrel.txt", "" },
        { "/pub/slash.txt", "" },
        { "/pub/inner.txt/", "" },
        // A name followed by "/." is a folder's, as it is followed by "/".
        { "/pub/inner.txt/.", "" },
        { "/pub/b.txt/.", "" },
        { "/pub/dangling.txt", "" },
        { "/pub/docslink", "" },
        { "/pub/self", "" },
        { "/pub/docslink/../b.txt", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target.toStdString());
        const QByteArray answer = RawGet(server.Port(), c.Target);
        if (c.Body.isEmpty()) {
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 404 Not Found\r\n")) << answer.toStdString();
        } else {
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
            EXPECT_TRUE(answer.endsWith("\r\n\r\n" + c.Body)) << answer.toStdString();
        }
        // secret.txt never appears in any answer here, error bodies included.
        EXPECT_FALSE(answer.contains("secret"));
    }
}

// While names below the public root are swapped with links to outside (and a folder walked is swapped
// out of it), every answer is the file inside or not found: what the walk checked is what is served.
TEST(QzIndyServer, FilesSwappedWithLinksOutOfThePublicRootAreNeverServed)
{
    TPubInstallation installation;
    const QString root = installation.Root();
    const QString pub = installation.Pub();
    installation.Write(pub + QStringLiteral("swap.txt"), "inside file");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("out")));
    installation.Write(root + QStringLiteral("out/secret.txt"), "OUTSIDE-SECRET file");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("out/secret.txt"), root + QStringLiteral("swap-link")));
    // A folder, and a link to a folder outside holding a file of the same name.
    ASSERT_TRUE(QDir().mkpath(pub + QStringLiteral("dir")));
    installation.Write(pub + QStringLiteral("dir/f.txt"), "inside folder");
    installation.Write(root + QStringLiteral("out/f.txt"), "OUTSIDE-SECRET folder");
    ASSERT_TRUE(QFile::link(root + QStringLiteral("out"), root + QStringLiteral("dir-link")));
    // A folder whose link leads up to its parent, exchanged with one outside whose parent holds a file
    // of the name the link leads to.
    installation.Write(pub + QStringLiteral("b.txt"), "inside up");
    ASSERT_TRUE(QDir().mkpath(pub + QStringLiteral("up")));
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("away/up")));
    installation.Write(root + QStringLiteral("away/b.txt"), "OUTSIDE-SECRET up");
    ASSERT_TRUE(QFile::link(QStringLiteral("../b.txt"), pub + QStringLiteral("up/b.txt")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../b.txt"), root + QStringLiteral("away/up/b.txt")));
    // Each swap exchanges Name with Other. The first pairs the file with a link to the outside
    // secret, and the second the dir folder with a link to the out folder. The third pairs up with
    // away/up, whose "../b.txt" link then reaches the outside b.txt.
    struct Swap {
        QByteArray Target;
        QByteArray Inside;
        QByteArray Name;
        QByteArray Other;
    };
    const Swap swaps[] = {
        { "/pub/swap.txt", "inside file", QFile::encodeName(pub + QStringLiteral("swap.txt")),
            QFile::encodeName(root + QStringLiteral("swap-link")) },
        { "/pub/dir/f.txt", "inside folder", QFile::encodeName(pub + QStringLiteral("dir")),
            QFile::encodeName(root + QStringLiteral("dir-link")) },
        { "/pub/up/b.txt", "inside up", QFile::encodeName(pub + QStringLiteral("up")),
            QFile::encodeName(root + QStringLiteral("away/up")) },
    };
    auto exchange = [](const Swap& s) {
        // RENAME_EXCHANGE swaps both names in one step, so each name always exists as one of the
        // two.
        return ::renameat2(AT_FDCWD, s.Name.constData(), AT_FDCWD, s.Other.constData(), RENAME_EXCHANGE) == 0;
    };
    for (const Swap& s : swaps) {
        // Swapping twice puts every name back in its place, and it shows that the file system
        // supports the exchange before the test relies on it.
        ASSERT_TRUE(exchange(s) && exchange(s)) << s.Name.toStdString() << ": " << std::strerror(errno);
    }
    THttpServer server;
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              TqzIndy::SetHTTPResponse(req, res, ctx, QString(), 0);
          });
    std::atomic<bool> stop { false };
    // The swapper keeps running until the clients finish, so names change between and during the
    // server's checks.
    std::thread swapper([&] {
        while (!stop)
            for (const Swap& s : swaps)
                exchange(s);
    });
    // Each client asks for every name in turn on a kept connection, for about three seconds.
    std::mutex failing;
    QByteArray wrong;
    std::vector<std::thread> clients;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int client = 0; client < 4; ++client)
        clients.emplace_back([&] {
            std::unique_ptr<TRawHttpConnection> connection;
            // Each client stops after three seconds or at its first wrong answer. Only the first
            // wrong answer of all clients is recorded, under the mutex.
            for (int i = 0; i < 1000000 && std::chrono::steady_clock::now() < until; ++i) {
                const Swap& s = swaps[i % std::size(swaps)];
                if (!connection)
                    connection = std::make_unique<TRawHttpConnection>(server.Port());
                connection->Send("GET " + s.Target + " HTTP/1.1\r\nHost: x\r\n\r\n");
                const QByteArray answer = connection->ReadResponse();
                // An answer is acceptable when it is 200 with exactly the inside body, or 404. Any
                // answer holding OUTSIDE, and any other status, fails.
                const bool served
                    = answer.startsWith("HTTP/1.1 200 OK\r\n") && answer.endsWith("\r\n\r\n" + s.Inside);
                if (answer.contains("OUTSIDE")
                    || !(served || answer.startsWith("HTTP/1.1 404 Not Found\r\n"))) {
                    std::lock_guard lock(failing);
                    if (wrong.isEmpty())
                        wrong = s.Target + ":\n" + answer;
                    return;
                }
                // If the server closes the kept connection, the next request opens a new one.
                if (answer.contains("\r\nConnection: close\r\n"))
                    connection.reset();
            }
        });
    for (std::thread& t : clients)
        t.join();
    // stop is set only after the clients have joined, so the swapping lasts through every request.
    stop = true;
    swapper.join();
    EXPECT_TRUE(wrong.isEmpty()) << wrong.toStdString();
}

TEST(QzIndyServer, ConfiningALongDocumentTakesTimeLinearInItsLength)
{
    TPubInstallation installation;
    installation.Write(installation.Pub() + QStringLiteral("x.txt"), "x");
    THttpServer server;
    // Targets of up to 2 MiB are accepted, so 512 KiB paths reach the handler.
    server.MaxRequestTargetBytes = 2 * 1024 * 1024;
    std::atomic<qint64> spentNs { 0 };
    // Each request copies the document a few times: it is timed in memory that its thread's heap holds
    // already, whatever ran on that thread before.
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              const qztest::TWarmHeap warm(16 * 1024 * 1024);
              // spentNs holds the thread CPU time of the latest handler call, for the test thread
              // to read once the answer is in.
              spentNs = qztest::LeastThreadCpuNs(
                  1, [&] { TqzIndy::SetHTTPResponse(req, res, ctx, QString(), 0); });
          });
    // The least of a few requests, each "/pub/" + "a/" * n + "x.txt", as the handler's thread spent it.
    auto spent = [&](qsizetype Bytes) {
        // The target is "a/" repeated past Bytes, then x.txt. No folder "a" exists, so each answer
        // is 404, and that is checked.
        QByteArray target = "/pub/";
        while (target.size() < Bytes)
            target += "a/";
        target += "x.txt";
        qint64 least = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 6; ++i) {
            spentNs = -1;
            const QByteArray answer = RawGet(server.Port(), target);
            if (!answer.startsWith("HTTP/1.1 404 Not Found\r\n")) {
                // A target not answered with 404 fails the test and makes spent return -1, which
                // the ASSERT_GT checks below stop on.
                ADD_FAILURE() << Bytes << " bytes: " << answer.left(100).toStdString();
                return qint64(-1);
            }
            // The least of six runs is kept to damp noise from the machine, and at least 1 is
            // returned so the ratio below never divides by zero.
            least = std::min<qint64>(least, spentNs);
        }
        return std::max<qint64>(least, 1);
    };
    // The file itself must be served first, so the 404 answers below come from the missing folders
    // and not from a missing root.
    EXPECT_TRUE(RawGet(server.Port(), "/pub/x.txt").endsWith("\r\n\r\nx"));
    const qint64 small = spent(64 * 1024);
    ASSERT_GT(small, 0);
    const qint64 large = spent(512 * 1024);
    ASSERT_GT(large, 0);
    // Eight times the length: linear work takes about eight times as long, quadratic sixty-four.
    EXPECT_LT(large, 20 * small) << small << " ns at 64 KiB, " << large << " ns at 512 KiB";
}

TEST(QzIndyServer, FileAnswersEndTheSessionsTheyStartedUnlessTheyHoldValues)
{
    TPubInstallation installation;
    installation.Write(installation.Pub() + QStringLiteral("b.txt"), "b");
    THttpServer server;
    // Every request without a cookie starts a session, and OnSessionStart and OnSessionEnd count
    // them.
    server.AutoStartSession = true;
    std::atomic<int> started { 0 };
    std::atomic<int> ended { 0 };
    server.OnSessionStart = [&](THttpSession&) { ++started; };
    server.OnSessionEnd = [&](THttpSession&) { ++ended; };
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              // keep=1 puts a value into the session, under its lock, before the file answer is
              // set.
              if (req.Params.Values(QStringLiteral("keep")) == QLatin1String("1")) {
                  std::lock_guard lock(req.Session->Lock);
                  req.Session->Content.Add(QStringLiteral("user=1"));
              }
              TqzIndy::SetHTTPResponse(req, res, ctx, QString(), 0);
          });
    struct Case {
        QByteArray Target;
        QByteArray StatusLine;
        int Sessions;
    };
    // Sessions is 1 where the session holds a value and so stays. Only then is a cookie sent, and
    // only then does SessionCount grow, by one per request.
    const Case cases[] = {
        { "/pub/b.txt", "HTTP/1.1 200 OK", 0 },
        { "/pub/missing.txt", "HTTP/1.1 404 Not Found", 0 },
        { "/pub/../b.txt", "HTTP/1.1 404 Not Found", 0 },
        { "/pub/b.txt?keep=1", "HTTP/1.1 200 OK", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target.toStdString());
        for (int i = 0; i < 20; ++i) {
            const QByteArray answer = RawGet(server.Port(), c.Target);
            ASSERT_TRUE(answer.startsWith(c.StatusLine + "\r\n")) << answer.toStdString();
            EXPECT_EQ(answer.contains("Set-Cookie: SESSIONID="), c.Sessions > 0);
        }
        // The count adds up over the cases: 0, 0, 0, then 20.
        EXPECT_EQ(server.SessionCount(), 20 * c.Sessions);
    }
    // Four cases of 20 requests start 80 sessions. The 60 of the three cases without a value end
    // with their answers.
    EXPECT_EQ(started, 80);
    EXPECT_EQ(ended, 60);
    // The file's time goes out in the HTTP date form.
    const QByteArray answer = RawGet(server.Port(), "/pub/b.txt");
    const QString modified = QFileInfo(installation.Pub() + QStringLiteral("b.txt"))
                                 .lastModified()
                                 .toUTC()
                                 .toString(QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    // Last-Modified must equal the file's modification time in UTC, in HTTP date form to the
    // second.
    EXPECT_EQ(
        QString::fromLatin1(HeaderValue(answer.left(answer.indexOf("\r\n\r\n")), "Last-Modified")), modified);
    // A client that comes back with its cookie keeps its session.
    const QByteArray first = RawGet(server.Port(), "/pub/b.txt?keep=1");
    // The session id is taken as the 32 bytes after "SESSIONID=".
    const qsizetype at = first.indexOf("SESSIONID=") + 10;
    const QByteArray cookie = first.mid(at, 32);
    const QByteArray again = RawGet(server.Port(), "/pub/b.txt", "Cookie: SESSIONID=" + cookie + "\r\n");
    EXPECT_TRUE(again.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_FALSE(again.contains("Set-Cookie"));
    // 20 kept sessions plus the one started by the keep=1 request above; the request with the
    // cookie adds none.
    EXPECT_EQ(server.SessionCount(), 21);
}

TEST(QzIndyServer, ANewConnectionFindsTheFilesOfTheInstallationAsItIsNow)
{
    TPubInstallation first;
    first.Write(first.Pub() + QStringLiteral("a.txt"), "a");
    THttpServer server;
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              TqzIndy::SetHTTPResponse(req, res, ctx, QString(), 0);
          });
    EXPECT_TRUE(RawGet(server.Port(), "/pub/a.txt").endsWith("\r\n\r\na"));
    // Within the same second, also on the threads that served the other installation.
    TPubInstallation second;
    // second sets TEVRASYS to its own folder while first still exists. On new connections, b.txt
    // from second must be served and a.txt from first not found, three times over.
    second.Write(second.Pub() + QStringLiteral("b.txt"), "b");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(RawGet(server.Port(), "/pub/b.txt").endsWith("\r\n\r\nb"));
        EXPECT_TRUE(RawGet(server.Port(), "/pub/a.txt").startsWith("HTTP/1.1 404 Not Found\r\n"));
    }
}

TEST(QzIndyServer, APublicFolderReplacedWhileServingIsServedAtOnce)
{
    TPubInstallation installation;
    // pub is the public folder's path without its trailing slash; sys is the folder above it, with
    // its slash.
    const QString pub = installation.Pub().chopped(1);
    const QString sys = pub.left(pub.lastIndexOf(u'/') + 1);
    // A folder of the test beside the public one, holding index.html and a file of its own.
    auto folder = [&](const QString& Name, const QByteArray& Text) {
        // Each folder holds index.html and a file named after its text; for example,
        // sys/new/two.txt holds "two".
        QDir().mkpath(sys + Name);
        installation.Write(sys + Name + QStringLiteral("/index.html"), Text);
        installation.Write(sys + Name + u'/' + QString::fromLatin1(Text) + QStringLiteral(".txt"), Text);
    };
    auto move = [](const QString& From, const QString& To) {
        ASSERT_EQ(::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()), 0);
    };
    // The link is made under a temporary name and renamed over pub, so the public path changes in
    // one step. rename can replace an existing link, but a folder at pub must be removed first.
    auto link = [&](const QString& Target) {
        const QString temp = sys + QStringLiteral("link.tmp");
        ASSERT_EQ(::symlink(QFile::encodeName(Target).constData(), QFile::encodeName(temp).constData()), 0);
        move(temp, pub);
    };
    THttpServer server;
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              TqzIndy::SetHTTPResponse(req, res, ctx, QString(), 0);
          });
    TRawHttpConnection kept(server.Port());
    // The answers to /pub/index.html, /pub/Name.txt and /pub/gone.txt, on the kept connection and on a
    // new one each.
    auto served = [&](const QByteArray& Name, const QByteArray& Gone) {
        QByteArrayList answers;
        const QByteArrayList targets { "/pub/index.html", "/pub/" + Name + ".txt", "/pub/" + Gone + ".txt" };
        for (const QByteArray& target : targets) {
            EXPECT_TRUE(kept.Send("GET " + target + " HTTP/1.1\r\nHost: x\r\n\r\n"));
            for (const QByteArray& answer :
                QByteArrayList { kept.ReadResponse(), RawGet(server.Port(), target) })
                answers << (answer.startsWith("HTTP/1.1 404 Not Found\r\n")
                        ? QByteArray("404")
                        : answer.mid(answer.indexOf("\r\n\r\n") + 4));
        }
        // Six answers joined by spaces: for each target, the kept connection's answer, then the
        // new connection's. "404" stands for not found.
        return answers.join(' ').toStdString();
    };
    folder(QStringLiteral("pub"), "one");
    // index.html and one.txt both hold "one", so four answers read "one"; two.txt does not exist.
    EXPECT_EQ(served("one", "two"), "one one one one 404 404");

    struct Case {
        const char* Name;
        std::function<void()> Change;
        QByteArray Now;
        QByteArray Gone;
    };
    // The cases run in order, each starting from the folders the previous one left. old holds one
    // until the second case moves it back, and new holds two until the fourth case links to it.
    // four is made by the last case.
    const Case cases[] = {
        { "renamed away and another renamed in",
            [&] {
                folder(QStringLiteral("new"), "two");
                move(pub, sys + QStringLiteral("old"));
                move(sys + QStringLiteral("new"), pub);
            },
            "two", "one" },
        { "the old one renamed back",
            [&] {
                move(pub, sys + QStringLiteral("new"));
                move(sys + QStringLiteral("old"), pub);
            },
            "one", "two" },
        { "removed and made again",
            [&] {
                QDir(pub).removeRecursively();
                folder(QStringLiteral("pub"), "three");
            },
            "three", "one" },
        { "a link put in its place",
            [&] {
                QDir(pub).removeRecursively();
                link(sys + QStringLiteral("new"));
            },
            "two", "three" },
        { "the link turned to another folder",
            [&] {
                folder(QStringLiteral("four"), "four");
                link(sys + QStringLiteral("four"));
            },
            "four", "two" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Change();
        EXPECT_EQ(served(c.Now, c.Gone),
            (c.Now + ' ' + c.Now + ' ' + c.Now + ' ' + c.Now + " 404 404").toStdString());
    }
    // Gone altogether, then back.
    ASSERT_EQ(::unlink(QFile::encodeName(pub).constData()), 0);
    // Unlinking removed only the link, so four stays and is linked again below. Meanwhile all six
    // answers are 404, the kept connection's included.
    EXPECT_EQ(served("four", "two"), "404 404 404 404 404 404");
    link(sys + QStringLiteral("four"));
    // Linking it back to four makes the files served again at once.
    EXPECT_EQ(served("four", "two"), "four four four four 404 404");
}

namespace {

// Files and folders named by bytes that need not be UTF-8.
void MakeFolder(const QByteArray& Path)
{
    ASSERT_EQ(::mkdir(Path.constData(), 0700), 0) << Path.toStdString();
}

void WriteBytes(const QByteArray& Path, const QByteArray& Data)
{
    // O_EXCL fails on an existing name, so two spellings that would turn into one file are caught
    // when written.
    const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << Path.toStdString();
    EXPECT_EQ(::write(fd, Data.constData(), size_t(Data.size())), Data.size());
    ::close(fd);
}

void MakeLink(const QByteArray& Target, const QByteArray& Path)
{
    ASSERT_EQ(::symlink(Target.constData(), Path.constData()), 0) << Path.toStdString();
}

// The body of a 200 answer, or its status line.
std::string BodyOrStatus(const QByteArray& Answer)
{
    // Any answer other than 200 OK is reduced to its status line, so expectations read as a body
    // or as "HTTP/1.1 404 Not Found".
    if (!Answer.startsWith("HTTP/1.1 200 OK\r\n"))
        return Answer.left(Answer.indexOf("\r\n")).toStdString();
    return Answer.mid(Answer.indexOf("\r\n\r\n") + 4).toStdString();
}

} // namespace

// A folder named "caf" and Latin-1 "é" is not the folder named "caf" and U+FFFD beside it, whether the
// public path reaches it through a link or the installation's variable names it by its bytes.
TEST(QzIndyServer, APublicFolderWhoseNameIsNotUtf8IsTheFolderItsPathNames)
{
    struct Case {
        const char* Name;
        // Given the installation's folder, makes the public folder named "caf\xE9" and the one beside
        // it, and gives the value of TEVRASYS (empty: the installation's folder).
        std::function<QByteArray(const QByteArray&)> Make;
    };
    // Both folders hold a.txt; only the one named U+FFFD holds other.txt.
    auto pair = [](const QByteArray& Folder, const QByteArray& Below) {
        for (const QByteArray& name : { QByteArray("caf\xE9"), QByteArray("caf\xEF\xBF\xBD") }) {
            QByteArray path = Folder + name;
            MakeFolder(path);
            for (const QByteArray& part : Below.split('/')) {
                if (part.isEmpty())
                    continue;
                path += '/' + part;
                MakeFolder(path);
            }
            const bool latin = name.endsWith('\xE9');
            WriteBytes(path + "/a.txt", latin ? "latin" : "fffd");
            if (!latin)
                WriteBytes(path + "/other.txt", "fffd");
        }
    };
    const Case cases[] = {
        { "the public path a link to the folder",
            [&](const QByteArray& Root) {
                pair(Root, QByteArray());
                // A relative link in sys, one level up, to the Latin-1 folder at the installation
                // root.
                MakeLink("../caf\xE9", Root + "sys/pub");
                return QByteArray();
            } },
        { "the public path a link to a link to the folder",
            [&](const QByteArray& Root) {
                pair(Root, QByteArray());
                // Links exist under both spellings of their own names, so reaching the right
                // folder also depends on following the Latin-1 link.
                MakeLink(Root + "caf\xE9", Root + "l\xE9");
                MakeLink(Root + "caf\xEF\xBF\xBD", Root + "l\xEF\xBF\xBD");
                MakeLink(Root + "l\xE9", Root + "sys/pub");
                return QByteArray();
            } },
        { "the installation's folder named by the variable",
            [&](const QByteArray& Root) {
                pair(Root, "sys/pub");
                return Root + "caf\xE9";
            } },
        { "the variable spelled with white space, \"//\" and \"./\"",
            [&](const QByteArray& Root) {
                pair(Root, "sys/pub");
                return "\xC2\xA0 " + Root + ".//caf\xE9//./ \xE2\x80\x83";
            } },
        { "the variable naming a link to the folder",
            [&](const QByteArray& Root) {
                pair(Root, "sys/pub");
                MakeLink("caf\xE9", Root + "l\xE9");
                MakeLink("caf\xEF\xBF\xBD", Root + "l\xEF\xBF\xBD");
                return Root + "l\xE9/";
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TPubInstallation installation;
        const QByteArray root = installation.RootWithoutPub();
        const QByteArray variable = c.Make(root);
        // An empty result leaves TEVRASYS at the installation folder that TPubInstallation set.
        if (!variable.isEmpty())
            qputenv("TEVRASYS", variable);
        THttpServer server;
        const auto running
            = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
                  TqzIndy::SetHTTPResponse(req, res, ctx, QString(), 0);
              });
        TRawHttpConnection kept(server.Port());
        // Each round asks on a new connection and on the kept one. The Latin-1 folder must answer
        // every time, and other.txt, found only in the U+FFFD folder, must stay not found.
        for (int i = 0; i < 3; ++i) {
            for (const QByteArray& answer : { RawGet(server.Port(), "/pub/a.txt"),
                     (kept.Send("GET /pub/a.txt HTTP/1.1\r\nHost: x\r\n\r\n"), kept.ReadResponse()) })
                EXPECT_EQ(BodyOrStatus(answer), "latin");
            EXPECT_EQ(BodyOrStatus(RawGet(server.Port(), "/pub/other.txt")), "HTTP/1.1 404 Not Found");
        }
        // The path to a file is measured in the bytes the system takes: one a byte shorter than the
        // system's limit is served.
        char real[PATH_MAX];
        // The public folder's real path: the resolved link in the first two cases, sys/pub below
        // the Latin-1 folder in the others.
        const QByteArray pub = variable.isEmpty() ? root + "sys/pub" : root + "caf\xE9/sys/pub";
        ASSERT_NE(::realpath(pub.constData(), real), nullptr);
        QByteArray path = real;
        QByteArray target = "/pub";
        // 200-byte folders are added while more than 255 bytes would be left, so the file name
        // fits within 255 bytes. Take a 50-byte real path: nineteen folders bring it to 3869
        // bytes, the name gets 4094 − 3869 = 225 bytes, and the whole path is 3869 + 1 + 225 =
        // 4095.
        while (PATH_MAX - 2 - path.size() > 255) {
            const QByteArray part(200, 'd');
            path += '/' + part;
            target += '/' + part;
            MakeFolder(path);
        }
        const QByteArray name(PATH_MAX - 2 - path.size(), 'f');
        WriteBytes(path + '/' + name, "long");
        EXPECT_EQ(path.size() + 1 + name.size(), PATH_MAX - 1);
        // The file whose full path is exactly PATH_MAX - 1 bytes must still be served.
        EXPECT_EQ(BodyOrStatus(RawGet(server.Port(), target + '/' + name)), "long");
    }
}

// A link in a public folder that is sticky and open to all, as /tmp is, is followed only where the system
// follows it with its protection of such links: where it is the server's user's or the folder owner's.
TEST(QzIndyServer, ALinkInAFolderOpenToAllIsFollowedOnlyWhereTheSystemWouldFollowIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's link needs root (lchown)";
    TPubInstallation installation;
    installation.Write(installation.Pub() + QStringLiteral("a.txt"), "a");
    const QByteArray open = QFile::encodeName(installation.Pub() + QStringLiteral("open"));
    MakeFolder(open);
    // Mode 01777 makes the folder writable by all, with the sticky bit set.
    ASSERT_EQ(::chmod(open.constData(), 01777), 0);
    struct Case {
        const char* Name;
        uid_t LinkOwner;
        uid_t FolderOwner;
        const char* Served;
    };
    const Case cases[] = {
        { "the server's user's link", 0, 0, "a" },
        { "another user's link", 65534, 0, "HTTP/1.1 404 Not Found" },
        { "the folder owner's link", 65534, 65534, "a" },
    };
    THttpServer server;
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              TqzIndy::SetHTTPResponse(req, res, ctx, QString(), 0);
          });
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each round uses a new link name, so links left from earlier rounds, with other owners,
        // are never asked for again.
        const QByteArray name = "l" + QByteArray::number(++round) + ".txt";
        MakeLink("../a.txt", open + '/' + name);
        ASSERT_EQ(::lchown((open + '/' + name).constData(), c.LinkOwner, c.LinkOwner), 0);
        // The folder's owner is set anew each round, to 0 in the first two cases and 65534 in the
        // third.
        ASSERT_EQ(::chown(open.constData(), c.FolderOwner, c.FolderOwner), 0);
        EXPECT_EQ(BodyOrStatus(RawGet(server.Port(), "/pub/open/" + name)), c.Served);
    }
}

namespace {

// Trees whose names are longer than a path the system takes, made and removed from descriptors.
TFileDescriptor MakeFolderAt(int Parent, const QByteArray& Name)
{
    // Returns a descriptor of the new folder, so the next level is made relative to it rather than
    // through a full path.
    EXPECT_EQ(::mkdirat(Parent, Name.constData(), 0700), 0) << Name.toStdString();
    return TFileDescriptor(::openat(Parent, Name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void WriteBytesAt(int Folder, const QByteArray& Name, const QByteArray& Data)
{
    const int fd = ::openat(Folder, Name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << Name.toStdString();
    EXPECT_EQ(::write(fd, Data.constData(), size_t(Data.size())), Data.size());
    ::close(fd);
}

void MakeLinkAt(const QByteArray& Target, int Folder, const QByteArray& Name)
{
    ASSERT_EQ(::symlinkat(Target.constData(), Folder, Name.constData()), 0) << Name.toStdString();
}

// Removes the tree Name below the folder Parent when it goes: QTemporaryDir leaves what lies deeper
// than a path the system takes.
class TTreeRemoval {
public:
    TTreeRemoval(QByteArray Parent, QByteArray Name)
        : FParent(std::move(Parent))
        , FName(std::move(Name))
    {
    }
    ~TTreeRemoval()
    {
        // The parent is opened by its short path; everything below it is removed through
        // descriptors only.
        const TFileDescriptor parent(::open(FParent.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        RemoveTreeAt(parent.Get(), FName);
    }
    TTreeRemoval(const TTreeRemoval&) = delete;
    TTreeRemoval& operator=(const TTreeRemoval&) = delete;

private:
    QByteArray FParent;
    QByteArray FName;
};

// The names of the folders on the way from "deep" to the last one, Last, that make the public folder's
// resolved name Bytes long, Above being the bytes of that name outside the way: filler names of at most
// 250 bytes cut from Last, and Last after them. Last alone when Bytes is 0.
QByteArrayList FoldersOfResolvedLength(const QByteArray& Last, qsizetype Above, qsizetype Bytes)
{
    QByteArrayList names;
    // Take Last of 250 bytes, Above 40 and Bytes 4090: rest = 4090 − 40 − 251 = 3799. Fifteen
    // 250-byte names take 15 × 251 = 3765, leaving 34, which one 33-byte name fills. Last follows:
    // 40 + 3765 + 34 + 251 = 4090.
    qsizetype rest = Bytes == 0 ? 0 : Bytes - Above - (Last.size() + 1); // each name takes a "/" too
    // A rest of 1 cannot be filled, since every name needs its "/" and at least one byte.
    EXPECT_TRUE(rest >= 0 && rest != 1) << Bytes;
    while (rest > 1) {
        qsizetype size = std::min<qsizetype>(rest, 251) - 1;
        // With rest 252, a 250-byte name would leave 1, so 249 bytes are taken instead, leaving 2
        // for a one-byte name.
        if (rest - (size + 1) == 1) // no name would be left for the last byte
            --size;
        names.append(Last.left(size));
        rest -= size + 1;
    }
    names.append(Last);
    return names;
}

} // namespace

// A public folder reached through short links, whose resolved name is short, too long for a file's whole
// path below it to be a path the system takes, exactly as long as such a path, or longer (beyond what
// the system resolves). It is served from the folder held, on new and kept connections, with what lies
// beside or above it not found, and the path below it bounded as a path from it, whatever the folder's
// own length.
TEST(QzIndyServer, APublicFolderWhoseResolvedNameIsLongerThanAPathIsServed)
{
    struct Length {
        const char* Name;
        qsizetype Bytes; // of the public folder's resolved name; 0: one folder below "deep"
    };
    const Length lengths[] = {
        { "a short resolved name", 0 },
        { "a resolved name of 4 090 bytes", PATH_MAX - 6 },
        { "a resolved name of 4 094 bytes", PATH_MAX - 2 },
        { "a resolved name of 4 095 bytes", PATH_MAX - 1 },
        { "a resolved name of 5 000 bytes", 5000 },
    };
    struct Case {
        const char* Name;
        QByteArray Level; // the last folder's name, from which the others on the way are cut
        QByteArray Twin; // the last one's sibling
        bool Variable; // TEVRASYS names the links, the public folder is sys/pub below the last folder
    };
    const QByteArray ascii(250, 'n');
    const QByteArray latin = "caf\xE9" + QByteArray(246, 'n');
    const Case cases[] = {
        { "the public path a link to a link to the folder", ascii, QByteArray(250, 'm'), false },
        { "the installation's variable naming a link to a link", ascii, QByteArray(250, 'm'), true },
        { "names that are not UTF-8, beside their U+FFFD spelling", latin,
            "caf\xEF\xBF\xBD" + QByteArray(246, 'n'), false },
    };
    for (const auto& [lengthName, bytes] : lengths) {
        for (const Case& c : cases) {
            SCOPED_TRACE(lengthName);
            SCOPED_TRACE(c.Name);
            TPubInstallation installation;
            const QByteArray root = installation.RootWithoutPub();
            const TTreeRemoval removal(root, "deep");
            WriteBytes(root + "secret.txt", "secret");
            char real[PATH_MAX];
            ASSERT_NE(::realpath(root.constData(), real), nullptr);
            const QByteArray sysPub = c.Variable ? "/sys/pub" : "";
            // Above is the resolved root plus "/deep" (5 bytes) plus, where TEVRASYS is used,
            // "/sys/pub". All of these lie on the way but outside the cut names.
            const QByteArrayList levels
                = FoldersOfResolvedLength(c.Level, qsizetype(std::strlen(real)) + 5 + sysPub.size(), bytes);
            std::vector<TFileDescriptor> way;
            way.push_back(MakeFolderAt(AT_FDCWD, root + "deep"));
            for (const QByteArray& level : levels)
                way.push_back(MakeFolderAt(way.back().Get(), level));
            ASSERT_GE(way.back().Get(), 0);
            // The public folder and its twin, each holding a.txt.
            auto below = [&](TFileDescriptor Folder) {
                // below takes the folder by value. Where TEVRASYS is used it returns the sys/pub
                // made inside that folder, otherwise the folder itself.
                return c.Variable ? MakeFolderAt(MakeFolderAt(Folder.Get(), "sys").Get(), "pub")
                                  : std::move(Folder);
            };
            // pub holds a duplicate of the last folder's descriptor, so way keeps its own. The
            // twin is made beside the last folder, inside its parent.
            const TFileDescriptor pub = below(TFileDescriptor(::dup(way.back().Get())));
            const TFileDescriptor twin = below(MakeFolderAt(way[way.size() - 2].Get(), c.Twin));
            WriteBytesAt(pub.Get(), "a.txt", "deep");
            WriteBytesAt(twin.Get(), "a.txt", "twin");
            WriteBytesAt(twin.Get(), "other.txt", "twin");
            // The up link leads to the twin's public folder: one level up from the last folder, or
            // three levels up from sys/pub below it.
            const QByteArray toTwin = c.Variable ? "../../../" + c.Twin + "/sys/pub" : "../" + c.Twin;
            MakeLinkAt("a.txt", pub.Get(), "inner.txt");
            MakeLinkAt(toTwin, pub.Get(), "up");
            // out.txt is an absolute link to secret.txt at the root, outside the public folder.
            MakeLinkAt(root + "secret.txt", pub.Get(), "out.txt");
            // A link to half the way, and one through it to the rest.
            const qsizetype half = levels.size() / 2;
            // l1 at the root leads through deep and the first half of the names, and l2 through l1
            // and the rest. Each link's text therefore holds about half the way, however long the
            // resolved name.
            MakeLinkAt((QByteArrayList { "deep" } + levels.first(half)).join('/'), AT_FDCWD, root + "l1");
            MakeLinkAt(
                (QByteArrayList { root + "l1" } + levels.sliced(half)).join('/'), AT_FDCWD, root + "l2");
            if (c.Variable)
                qputenv("TEVRASYS", root + "l2");
            else
                MakeLinkAt(root + "l2", AT_FDCWD, root + "sys/pub");
            // The way is as long as meant, where the system resolves it.
            if (bytes > 0 && bytes < PATH_MAX - 1) {
                // realpath resolves only names shorter than PATH_MAX, which is why this length is
                // checked only below that.
                ASSERT_NE(::realpath((root + "l2" + sysPub).constData(), real), nullptr);
                EXPECT_EQ(qsizetype(std::strlen(real)), bytes);
            }
            // Below the public folder, a path of PATH_MAX - 1 bytes is served; a byte longer, not found.
            QByteArray path;
            TFileDescriptor folder(::dup(pub.Get()));
            // 200-byte folders, each with its "/", are added until at most 255 bytes remain, and
            // the name then fills the relative path to PATH_MAX - 1 bytes. From an empty start,
            // twenty folders make 4020 bytes and the name takes 75.
            while (PATH_MAX - 1 - path.size() > 255) {
                const QByteArray part(200, 'd');
                folder = MakeFolderAt(folder.Get(), part);
                path += part + '/';
            }
            // name + 'f' makes the relative path PATH_MAX bytes, one over.
            const QByteArray name(PATH_MAX - 1 - path.size(), 'f');
            WriteBytesAt(folder.Get(), name, "long");
            WriteBytesAt(folder.Get(), name + 'f', "longer");

            THttpServer server;
            const auto running
                = StartLocal(server, [](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
                      TqzIndy::SetHTTPResponse(req, res, ctx, QString(), 0);
                  });
            TRawHttpConnection kept(server.Port());
            // Each target is asked on the kept connection and on a new one, and both results are
            // joined with a space.
            auto answers = [&](const QByteArray& Target) {
                kept.Send("GET " + Target + " HTTP/1.1\r\nHost: x\r\n\r\n");
                return BodyOrStatus(kept.ReadResponse()) + ' ' + BodyOrStatus(RawGet(server.Port(), Target));
            };
            const std::string notFound = "HTTP/1.1 404 Not Found";
            struct Request {
                QByteArray Target;
                std::string Answer;
            };
            // other.txt exists only in the twin. The percent-encoded way to the twin holds "..",
            // up and out.txt lead out of the public folder, and the last long path is one byte too
            // long.
            const Request requests[] = {
                { "/pub/a.txt", "deep" },
                { "/pub/inner.txt", "deep" },
                { "/pub/other.txt", notFound },
                { "/pub/" + toTwin.toPercentEncoding("/") + "/a.txt", notFound },
                { "/pub/up/a.txt", notFound },
                { "/pub/out.txt", notFound },
                { "/pub/" + path + name, "long" },
                { "/pub/.//" + path + "./" + name, "long" },
                { "/pub/" + path + name + 'f', notFound },
                { "/pub/a.txt", "deep" },
            };
            // Two rounds, so the kept connection is also checked after it has already served every
            // target once.
            for (int round = 0; round < 2; ++round) {
                for (const Request& r : requests) {
                    SCOPED_TRACE(r.Target.left(60).toStdString());
                    EXPECT_EQ(answers(r.Target), r.Answer + ' ' + r.Answer);
                }
            }
        }
    }
}

// With "caf" and Latin-1 "é", "caf" and U+FFFD, and "café" side by side, each request reaches the file
// that its percent-decoded bytes name, while the handler's document stays text.
TEST(QzIndyServer, ARequestIsAnsweredWithTheFileItsBytesName)
{
    TPubInstallation installation;
    const QByteArray pub = QFile::encodeName(installation.Pub());
    WriteBytes(pub + "caf\xE9.txt", "latin");
    WriteBytes(pub + "caf\xEF\xBF\xBD.txt", "fffd");
    WriteBytes(pub + "caf\xC3\xA9.txt", "utf8");
    WriteBytes(pub + "caf\xE9.html", "<p>latin</p>");
    MakeFolder(pub + "d\xE9");
    WriteBytes(pub + "d\xE9/x.html", "<p>x</p>");
    MakeFolder(pub + "d\xEF\xBF\xBD");
    WriteBytes(pub + "d\xEF\xBF\xBD/x.html", "<p>fffd</p>");
    // The name a character cut in two would leave behind, encoded as text.
    WriteBytes(pub + "?b.txt", "cut");
    WriteBytes(pub + QByteArray("\xEF\xBF\xBD") + "b.txt", "cut");
    // An extension that is not text has no type, not the type of the text it would turn into.
    ASSERT_TRUE(TqzRegistry::SetValue(HKEY_CLASSES_ROOT, QStringLiteral(".\uFFFD"),
        QStringLiteral("Content Type"), Variant(QStringLiteral("text/x-fffd")), false));
    WriteBytes(pub + "m.\xE9", "latin");
    WriteBytes(pub + "m.\xEF\xBF\xBD", "fffd");
    QStringList documents;
    std::mutex lock;
    THttpServer server;
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              {
                  // Records the document each request hands to the handler, under the lock, since
                  // requests can run on different threads.
                  std::lock_guard guard(lock);
                  documents << req.Document;
              }
              TqzIndy::SetHTTPResponse(req, res, ctx, QString(), 0);
          });
    struct Case {
        QByteArray Target;
        QByteArray Answer; // the body, or the status line
        QByteArray Type;
    };
    // A byte sent percent-encoded and the same byte sent raw name the same file. The query is not
    // part of the name, and a decoded backslash separates folders like "/". A decoded NUL or a
    // decoded "/.." gives not found, as does %E8, which names no file.
    const Case cases[] = {
        { "/pub/caf%E9.txt", "latin", "text/plain" },
        { "/pub/caf%EF%BF%BD.txt", "fffd", "text/plain" },
        { "/pub/caf%C3%A9.txt", "utf8", "text/plain" },
        { "/pub/caf\xC3\xA9.txt", "utf8", "text/plain" },
        { "/pub/caf%E9%3F.txt", "latin", "text/plain" },
        { "/pub/caf%E9.txt?a=%E9", "latin", "text/plain" },
        { "/pub/caf%E9.html", "<p>latin</p>", "text/html" },
        { "/pub/d%E9/x.html", "<p>x</p>", "text/html" },
        { "/pub/d%E9%5Cx.html", "<p>x</p>", "text/html" },
        { "/pub/d%EF%BF%BD/x.html", "<p>fffd</p>", "text/html" },
        { "/pub/m.%E9", "latin", "text/plain" },
        { "/pub/m.%EF%BF%BD", "fffd", "text/x-fffd" },
        { "/pub/caf%E9%00.txt", "HTTP/1.1 404 Not Found", "" },
        { "/pub/caf%E9%2F..%2F..%2F..%2Fsecret.txt", "HTTP/1.1 404 Not Found", "" },
        { "/pub/caf%E8.txt", "HTTP/1.1 404 Not Found", "" },
        // The fifth character is half of a pair: no bytes name the rest.
        { "/pub%F0%9F%98%80b.txt", "HTTP/1.1 404 Not Found", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target.toStdString());
        const QByteArray answer = RawGet(server.Port(), c.Target);
        EXPECT_EQ(BodyOrStatus(answer), c.Answer.toStdString());
        if (!c.Type.isEmpty()) {
            EXPECT_EQ(HeaderValue(answer.left(answer.indexOf("\r\n\r\n")), "Content-Type").toStdString(),
                c.Type.toStdString());
        }
    }
    std::lock_guard guard(lock);
    ASSERT_GE(documents.size(), 2);
    // The first two targets reach different files, yet hand the handler the same text, with U+FFFD
    // in place of the byte that is not UTF-8.
    EXPECT_EQ(documents[0], QStringLiteral("/pub/caf\uFFFD.txt"));
    EXPECT_EQ(documents[1], QStringLiteral("/pub/caf\uFFFD.txt"));
}

TEST(QzIndyServer, ANotFoundRaisesTheServersTextThroughTheClient)
{
    THttpServer server;
    const auto running = StartLocal(server, [](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) {
        TqzIndy::SetHTTPResponse(res, 404, "gone", QStringLiteral("text/plain"), QString(), false, 0);
    });
    int code = 0;
    try {
        // The client throws on a 404 with the status text, and still leaves code at 404, as the
        // check after the catch shows.
        TqzIndy::HTTPGet(QString::fromLatin1(LocalUrl(server.Port(), "/x")), code);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("HTTP response code 404 - Not Found"));
    }
    EXPECT_EQ(code, 404);
}

TEST(QzIndyServer, ReInitializeSSLReloadsTheCertificatesOfRunningServers)
{
    TTestCertificate cert;
    THttpServer server;
    server.Tls.Active = true;
    server.Tls.CertFile = cert.CertFile();
    server.Tls.KeyFile = cert.KeyFile();
    const auto running = StartLocal(server, [](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) {
        TqzIndy::SetHTTPResponse(res, 200, "tls", QStringLiteral("text/plain"), QString(), false, 0);
    });
    // With the certificate files in place, reloading the running server succeeds, and the server
    // still answers over TLS.
    EXPECT_TRUE(TqzIndy::ReInitializeSSL());
    EXPECT_EQ(CurlFetch(LocalUrl(server.Port(), "/", "https"), {}, cert.CertFile()).Body, "tls");
    // A certificate that went missing fails the reload; the server keeps the context it had.
    ASSERT_TRUE(QFile::remove(cert.KeyFile()));
    EXPECT_FALSE(TqzIndy::ReInitializeSSL());
    EXPECT_EQ(CurlFetch(LocalUrl(server.Port(), "/", "https"), {}, cert.CertFile()).Body, "tls");
    // With no server running there is nothing to reload, so the missing key file no longer makes
    // the call fail.
    server.SetActive(false);
    EXPECT_TRUE(TqzIndy::ReInitializeSSL());
}

TEST(QzClassFactoryServer, CreateHttpServerTakesTheOptions)
{
    TqzClassFactory factory;
    factory.ServerName = "qzTest/1.0";
    factory.HttpServerOptions.MaximumHeaderLineCount = 7;
    factory.HttpServerOptions.MaxConnections = 3;
    factory.HttpServerOptions.SessionTimeOut = 1000;
    factory.HttpServerOptions.TerminateWaitTime = 200;
    // Two bindings, the IPv4 and IPv6 wildcards; the started server listens on both.
    factory.HttpServerOptions.Bindings = { { "0.0.0.0", TqzIPVersion::IPv4 }, { "::", TqzIPVersion::IPv6 } };
    // With false as the second argument the server stays inactive, with the options already copied
    // onto it.
    const std::unique_ptr<THttpServer> idle = factory.CreateHttpServer(0, false);
    EXPECT_FALSE(idle->Active());
    EXPECT_EQ(idle->MaximumHeaderLineCount, 7);
    EXPECT_EQ(idle->MaxConnections, 3);
    EXPECT_EQ(idle->SessionTimeOut, 1000u);
    EXPECT_EQ(idle->TerminateWaitTime, 200u);
    // AutoStartSession is on for a factory-made server, although this test does not set it.
    EXPECT_TRUE(idle->AutoStartSession);
    EXPECT_FALSE(idle->Tls.Active);

    const std::unique_ptr<THttpServer> server = factory.CreateHttpServer(0, true);
    ASSERT_TRUE(server->Active());
    // A handler set on the running server answers the next request; the session it started stays
    // (the content form of SetHTTPResponse would end it, and send no cookie).
    server->OnCommandGet = [](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) {
        res.ContentType = QStringLiteral("text/plain");
        res.ContentText = "live";
    };
    // Both listening ports are equal, so one port number reaches the server over IPv4 and over
    // IPv6.
    const std::vector<int> ports = server->ListeningPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0], ports[1]);
    for (const bool v6 : { false, true }) {
        SCOPED_TRACE(v6);
        TRawHttpConnection raw(ports[0], v6);
        ASSERT_TRUE(raw.Connected());
        raw.Send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const QByteArray answer = raw.ReadAll();
        // ServerName goes out as the Server header on both address families.
        EXPECT_TRUE(answer.contains("\r\nServer: qzTest/1.0\r\n")) << answer.toStdString();
        EXPECT_TRUE(answer.contains("\r\nSet-Cookie: SESSIONID=")) << answer.toStdString();
        EXPECT_TRUE(answer.endsWith("\r\n\r\nlive")) << answer.toStdString();
    }
}

TEST(QzClassFactoryServer, HttpsServerFromTheConfigurationTree)
{
    const TTestCertificate cert(QStringLiteral("localhost"), "tree secret");
    qztest::TInstallation installation(qztest::TInstallationDb::SQLite);
    const QString http = QStringLiteral("/tevra/Software/Basics/HTTP");
    const QString ssl = http + QStringLiteral("/SSL");
    {
        // Writes the HTTP and SSL keys into the configuration tree of a fresh SQLite installation,
        // storing the password in the form EncodeLogon gives. The block ends the config manager
        // before the factory reads the tree.
        TqzConfigManager config(false, QString(), QStringLiteral("qz_configuration"));
        auto set = [&](const QString& key, const QString& name, const Variant& value) {
            ASSERT_TRUE(config.SetConfigValue(key, name, value)) << config.Message().toStdString();
        };
        set(http, QStringLiteral("Binding1"), Variant(QStringLiteral("0.0.0.0")));
        set(http, QStringLiteral("MaximumHeaderLineCount"), Variant(20));
        set(ssl, QStringLiteral("Active"), Variant(true));
        set(ssl, QStringLiteral("CertFile"), Variant(cert.CertFile()));
        set(ssl, QStringLiteral("KeyFile"), Variant(cert.KeyFile()));
        set(ssl, QStringLiteral("Method"), Variant(QStringLiteral("TLSv1_2")));
        set(ssl, QStringLiteral("Password"),
            Variant(QString::fromLatin1(TqzCipher::EncodeLogon("tree secret"))));
    }
    TqzClassFactory factory;
    // Reads the tree into the factory's options, so the server made next takes its binding, header
    // line count and TLS settings from them.
    factory.LoadT4Configuration();
    const std::unique_ptr<THttpServer> server = factory.CreateHttpServer(0, false);
    server->OnCommandGet = [](THttpContext& ctx, THttpRequestInfo&, THttpResponseInfo& res) {
        TqzIndy::SetHTTPResponse(
            res, 200, ctx.Secure ? "secure" : "plain", QStringLiteral("text/plain"), QString(), false, 0);
    };
    server->SetActive(true);
    // Binding1 alone gives one listening port.
    ASSERT_EQ(server->ListeningPorts().size(), 1u);

    // The process-wide client trusts the test's certificate through its CA file setting; its connect
    // time-out covers the TLS handshake, which a busy machine may take seconds for.
    TqzHttpClientOptions& client = TqzClassFactory::Instance().HttpClientOptions;
    const TqzHttpClientOptions saved = client;
    client.CAFile = cert.CertFile();
    client.ConnectTimeout = qztest::LongWaitMs;
    int code = 0;
    EXPECT_EQ(TqzIndy::HTTPGet(QString::fromLatin1(LocalUrl(server->Port(), "/", "https")), code), "secure");
    EXPECT_EQ(code, 200);
    // The name in the URL must be the certificate's.
    try {
        TqzIndy::HTTPGet(QStringLiteral("https://127.0.0.2:%1/").arg(server->Port()), code);
        ADD_FAILURE() << "a name the certificate does not hold was accepted";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("certificate"), Qt::CaseInsensitive)
            || e.Message().contains(QLatin1String("SSL"), Qt::CaseInsensitive))
            << e.Message().toStdString();
    }
    // Restores the process-wide client options for the tests that follow.
    client = saved;
}
