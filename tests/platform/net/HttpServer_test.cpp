/*
 * Checks THttpServer from the outside. A handler is installed with StartLocal or OnCommandGet,
 * then requests arrive either through curl via CurlFetch or as exact bytes through
 * TRawHttpConnection. The raw connection reaches cases curl will not produce, such as malformed,
 * pipelined or trickled requests. Handlers record what they were given into the test's variables
 * and answer through THttpResponseInfo. Counters touched from handlers are atomics or guarded by a
 * mutex, because each connection has a thread of its own. The tests cover the status line, request
 * decoding, keep-alive, bodiless answers, file serving, limits, bindings, sessions, stopping,
 * threads, TLS and read time-outs.
 */
#include "platform/net/HttpServer.h"
#include "platform/net/TlsContexts.h"

#include "qzTestCertificate.h"
#include "qzTestHttp.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Path must begin with "/", since it is appended right after the port.
QByteArray LocalUrl(int Port, const QByteArray& Path = "/", const QByteArray& Scheme = "http")
{
    return Scheme + "://127.0.0.1:" + QByteArray::number(Port) + Path;
}

// Sets only the type and the text; the status stays whatever the handler or the server default
// makes it.
void AnswerText(THttpResponseInfo& Res, const QByteArray& Text)
{
    Res.ContentType = QStringLiteral("text/plain");
    Res.ContentText = Text;
}

} // namespace

TEST(HttpServer, StatusLineCarriesExactlyTheResponseText)
{
    struct Case {
        int Code;
        QByteArray Text;
        QByteArray StatusLine;
    };
    // A text is sent as given, including a trailing blank and an unknown code. An empty text falls
    // back to the standard phrase, as 404 shows. In "OK\r\nX-Injected: 1", the CR and the LF each
    // become a blank, giving "OK  X-Injected: 1".
    const Case cases[] = {
        { 203, "Non-authoritative Information ", "HTTP/1.1 203 Non-authoritative Information \r\n" },
        { 299, "Unknown", "HTTP/1.1 299 Unknown\r\n" },
        { 404, "", "HTTP/1.1 404 Not Found\r\n" },
        { 414, "Request-URI Too Long. 256 Chars max",
            "HTTP/1.1 414 Request-URI Too Long. 256 Chars max\r\n" },
        // A line break in the text cannot start a header of its own.
        { 200, "OK\r\nX-Injected: 1", "HTTP/1.1 200 OK  X-Injected: 1\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Code);
        THttpServer server;
        const auto running
            = StartLocal(server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) {
                  res.ResponseNo = c.Code;
                  res.ResponseText = c.Text;
                  AnswerText(res, "body");
              });
        // A raw connection reads the status line byte for byte.
        TRawHttpConnection raw(server.Port());
        ASSERT_TRUE(raw.Send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        const QByteArray answer = raw.ReadAll();
        EXPECT_TRUE(answer.startsWith(c.StatusLine)) << answer.toStdString();
        // The body follows the blank line directly, so the header ends exactly where expected.
        EXPECT_TRUE(answer.endsWith("\r\n\r\nbody")) << answer.toStdString();
    }
}

TEST(HttpServer, HandlerSeesTheRequest)
{
    THttpServer server;
    QByteArray command, document, post, header, param, form;
    QString remote;
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              command = req.Command;
              document = req.Document.toUtf8();
              header = req.Header("x-test");
              param = req.Params.Values(QStringLiteral("q")).toUtf8();
              form = req.Params.Values(QStringLiteral("f")).toUtf8();
              if (req.PostStream)
                  post = req.PostStream->readAll();
              remote = ctx.RemoteIP;
              AnswerText(res, "ok");
          });
    curl_slist* headers = curl_slist_append(
        curl_slist_append(nullptr, "X-Test: value"), "Content-Type: application/x-www-form-urlencoded");
    // The path decodes %20 and the UTF-8 escape %C3%A4 into Document. In the query, "+" becomes a
    // blank and %26 an ampersand, so q reads "1 2&". The form body is parsed into Params too,
    // giving f the euro sign, while PostStream keeps the body undecoded.
    const TCurlResult r = CurlFetch(LocalUrl(server.Port(), "/a%20b/%C3%A4.txt?q=1+2%26&x"), [&](CURL* c) {
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
        // Setting POSTFIELDS makes curl send a POST with this body.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "f=%E2%82%AC&g=2");
    });
    // The list is freed only after the transfer, since curl reads it during CurlFetch.
    curl_slist_free_all(headers);
    ASSERT_EQ(r.Rc, CURLE_OK) << r.Error.toStdString();
    EXPECT_EQ(r.Code, 200);
    EXPECT_EQ(r.Body, "ok");
    EXPECT_EQ(command, "POST");
    EXPECT_EQ(document, "/a b/\xC3\xA4.txt");
    EXPECT_EQ(header, "value");
    EXPECT_EQ(param, "1 2&");
    EXPECT_EQ(form, "\xE2\x82\xAC");
    EXPECT_EQ(post, "f=%E2%82%AC&g=2");
    EXPECT_EQ(remote, QStringLiteral("127.0.0.1"));
}

// The document's bytes name files that are not UTF-8; its text stays as handlers read it.
TEST(HttpServer, TheDocumentKeepsItsBytesBesideItsText)
{
    THttpServer server;
    QString document;
    QByteArray bytes;
    const auto running
        = StartLocal(server, [&](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
              document = req.Document;
              bytes = req.DocumentBytes;
              AnswerText(res, "ok");
          });
    struct Case {
        QByteArray Target;
        QString Document;
        QByteArray Bytes;
    };
    // %E9 alone is not UTF-8, so the text gets U+FFFD while the bytes keep 0xE9, and the query is
    // dropped from both. Encoded slash, question mark and backslash are decoded in both. An
    // absolute target loses its scheme and host, and a decoded NUL stays inside the document.
    const Case cases[] = {
        { "/caf%E9.txt?x=%E9", QStringLiteral("/caf\uFFFD.txt"), "/caf\xE9.txt" },
        { "/caf%C3%A9/a%2Fb%3F%5C", QStringLiteral("/caf\u00E9/a/b?\\"), "/caf\xC3\xA9/a/b?\\" },
        { "http://host/%EF%BF%BD%00", QString::fromUtf16(u"/\uFFFD\0", 3), QByteArray("/\xEF\xBF\xBD\0", 5) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target.toStdString());
        // A new connection per case. The handler stores its values before answering, so they are
        // set once ReadAll has returned.
        TRawHttpConnection raw(server.Port());
        raw.Send("GET " + c.Target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(raw.ReadAll().endsWith("\r\n\r\nok"));
        EXPECT_EQ(document, c.Document);
        EXPECT_EQ(bytes, c.Bytes);
    }
}

TEST(HttpServer, ValuesBeginningWithFeffKeepIt)
{
    THttpServer server;
    QString param, form, type;
    const auto running
        = StartLocal(server, [&](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
              param = req.Params.Values(QStringLiteral("q"));
              form = req.Params.Values(QStringLiteral("\uFEFFf"));
              type = req.ContentType;
              AnswerText(res, "ok");
          });
    // The header value begins with the UTF-8 form of U+FEFF, as do the query value and the name f.
    // All three must keep that character rather than lose it.
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: \xEF\xBB\xBFtext/x");
    const TCurlResult r = CurlFetch(LocalUrl(server.Port(), "/?q=%EF%BB%BFv&%EF%BB%BFf=w"),
        [&](CURL* c) { curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers); });
    curl_slist_free_all(headers);
    ASSERT_EQ(r.Rc, CURLE_OK) << r.Error.toStdString();
    EXPECT_EQ(param, QStringLiteral("\uFEFFv"));
    EXPECT_EQ(form, u"w");
    EXPECT_EQ(type, QStringLiteral("\uFEFFtext/x"));
}

TEST(HttpServer, KeepsTheConnectionForTheNextRequest)
{
    THttpServer server;
    std::atomic<int> requests { 0 };
    // The counter is atomic because handlers run on the server's connection threads.
    const auto running = StartLocal(server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) {
        AnswerText(res, QByteArray::number(++requests));
    });
    CURL* handle = curl_easy_init();
    for (int i = 1; i <= 3; ++i) {
        // Reusing one curl handle lets curl keep the connection. CURLINFO_NUM_CONNECTS counts the
        // new connections the last transfer opened: 1 at first, and 0 whenever the kept connection
        // was used.
        const TCurlResult r = CurlFetch(LocalUrl(server.Port()), {}, {}, handle);
        ASSERT_EQ(r.Rc, CURLE_OK) << r.Error.toStdString();
        EXPECT_EQ(r.Body, QByteArray::number(i));
        long connects = -1;
        curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, &connects);
        EXPECT_EQ(connects, i == 1 ? 1 : 0);
    }
    curl_easy_cleanup(handle);
}

TEST(HttpServer, HeadAndBodilessStatusesSendNoContent)
{
    THttpServer server;
    const auto running
        = StartLocal(server, [&](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
              // The path names the status: "/204" gives 204.
              res.ResponseNo = req.Document.mid(1).toInt();
              AnswerText(res, "12345");
          });
    struct Case {
        QByteArray Request;
        QByteArray Length;
    };
    // HEAD keeps the Content-Length the body would have had, 5, but sends no body; 204 and 304
    // send neither.
    const Case cases[] = {
        { "HEAD /200", "Content-Length: 5\r\n" },
        { "GET /204", "" },
        { "GET /304", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Request.toStdString());
        TRawHttpConnection raw(server.Port());
        // The connection stays open for a second request, whose answer must follow the header at once.
        raw.Send(c.Request
            + " HTTP/1.1\r\nHost: x\r\n\r\nGET /200 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const QByteArray answer = raw.ReadAll();
        // Everything up to and including the first blank line: indexOf gives the start of
        // "\r\n\r\n", so 4 is added.
        const QByteArray head = answer.left(answer.indexOf("\r\n\r\n") + 4);
        // Any body bytes sent after the first header would show up here, before the second status
        // line.
        EXPECT_TRUE(answer.mid(head.size()).startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
        EXPECT_TRUE(answer.endsWith("\r\n\r\n12345")) << answer.toStdString();
        EXPECT_EQ(head.contains("Content-Length"), !c.Length.isEmpty()) << answer.toStdString();
        if (!c.Length.isEmpty()) {
            EXPECT_TRUE(head.contains("\r\n" + c.Length)) << answer.toStdString();
        }
    }
}

TEST(HttpServer, FailingHandlerAnswers500WithoutDetails)
{
    THttpServer server;
    const auto running = StartLocal(server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo&) {
        // The message must not reach the client.
        throw Exception(QStringLiteral("secret detail"));
    });
    const TCurlResult r = CurlFetch(LocalUrl(server.Port()));
    EXPECT_EQ(r.Code, 500);
    EXPECT_FALSE(r.Body.contains("secret"));
}

TEST(HttpServer, ServesLargeFilesAndUploadsWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    QByteArray content;
    // The letters cycle from a to z, so bytes in the wrong place or order change the content.
    for (int i = 0; i < 300000; ++i)
        content += char('a' + i % 26);
    // Files that leave with their header in one send, and one sent in pieces.
    const std::pair<QByteArray, QByteArray> files[]
        = { { "/empty", QByteArray() }, { "/small", content.left(1000) }, { "/big", content } };
    // Each file is named after its path without the leading slash.
    for (const auto& [name, data] : files) {
        QFile f(dir.filePath(QString::fromLatin1(name.mid(1))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    THttpServer server;
    QByteArray uploaded;
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              // Uploads are answered 201 without a body once the whole stream has been read.
              if (req.Command == "PUT") {
                  uploaded = req.PostStream ? req.PostStream->readAll() : QByteArray();
                  res.ResponseNo = 201;
                  return;
              }
              res.ContentType = QStringLiteral("application/octet-stream");
              // Any path goes to ServeFile. "/" names the folder itself and is answered 404, like
              // a missing file.
              res.ServeFile(ctx, dir.filePath(req.Document.mid(1)));
          });
    TCurlResult r;
    for (const auto& [name, data] : files) {
        SCOPED_TRACE(name.toStdString());
        r = CurlFetch(LocalUrl(server.Port(), name));
        ASSERT_EQ(r.Rc, CURLE_OK) << r.Error.toStdString();
        EXPECT_EQ(r.Code, 200);
        // EXPECT_TRUE reports a mismatch without printing the 300000-byte bodies.
        EXPECT_TRUE(r.Body == data);
    }
    EXPECT_EQ(CurlFetch(LocalUrl(server.Port(), "/missing")).Code, 404);
    EXPECT_EQ(CurlFetch(LocalUrl(server.Port(), "/")).Code, 404);

    // Above a megabyte curl asks for "100 Continue" first.
    QByteArray large(3 * 1024 * 1024, 'x');
    r = CurlFetch(LocalUrl(server.Port(), "/up"), [&](CURL* c) {
        // A custom PUT carries the POSTFIELDS body, whose length is set explicitly below.
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "PUT");
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, large.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(large.size()));
    });
    EXPECT_EQ(r.Code, 201);
    EXPECT_TRUE(uploaded == large);
}

TEST(HttpServer, RefusesBodiesAboveTheLimit)
{
    THttpServer server;
    // A 2000-byte body against a limit of 1000 must be refused with 413.
    server.MaxRequestBodyBytes = 1000;
    const auto running = StartLocal(
        server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) { AnswerText(res, "ok"); });
    const QByteArray body(2000, 'x');
    const TCurlResult r = CurlFetch(LocalUrl(server.Port()), [&](CURL* c) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    });
    EXPECT_EQ(r.Code, 413);
}

TEST(HttpServer, ARequestBodyIsHeldOnce)
{
    // The peak of the resident set while a body of some megabytes comes in and reaches the handler.
    auto status = [](const char* Field) {
        // Reads a field of /proc/self/status, whose values are in kB, and returns bytes: "VmRSS:
        // 2048 kB" gives 2048 × 1024. Returns -1 when the file or the field is missing.
        QFile f(QStringLiteral("/proc/self/status"));
        if (!f.open(QIODevice::ReadOnly))
            return qint64(-1);
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith(Field))
                return line.mid(qsizetype(std::strlen(Field))).trimmed().split(' ').front().toLongLong()
                    * 1024;
        return qint64(-1);
    };
    THttpServer server;
    qint64 seen = -1;
    QByteArray tail;
    const auto running
        = StartLocal(server, [&](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
              if (req.PostStream) {
                  seen = req.PostStream->size();
                  req.PostStream->seek(seen - 4);
                  // Seeking to the size minus 4 reads the last four bytes, proving the whole body
                  // arrived without reading it all.
                  tail = req.PostStream->read(4);
              }
              AnswerText(res, "ok");
          });
    constexpr qint64 Size = 48 * 1024 * 1024;
    // The body is allocated and filled before the baseline is taken, so it already counts in
    // VmRSS, and the peak measures only what the server adds.
    QByteArray body(Size, 'x');
    body.replace(Size - 4, 4, "tail");
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    // Where clear_refs cannot be written, the peak cannot be measured from here, so the test is
    // skipped.
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        GTEST_SKIP() << "the peak resident set cannot be reset here";
    reset.close();
    const qint64 before = status("VmRSS:");
    ASSERT_GT(before, 0);
    // Sent from the test's own buffer, so that the client adds no copy of its own.
    TRawHttpConnection raw(server.Port());
    // The length is announced, so the server reads exactly Size bytes after the header.
    ASSERT_TRUE(raw.Send("POST / HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: "
        + QByteArray::number(Size) + "\r\n\r\n"));
    ASSERT_TRUE(raw.Send(body));
    EXPECT_TRUE(raw.ReadAll().endsWith("\r\n\r\nok"));
    EXPECT_EQ(seen, Size);
    EXPECT_EQ(tail, "tail");
    // The growth above the baseline. For the 48 MiB body, the bound below is 72 MiB.
    const qint64 peak = status("VmHWM:") - before;
    // One body's worth (and the sanitizer's shadow of it), not the body and a copy of it.
    EXPECT_LT(peak, Size * 3 / 2) << peak;
}

TEST(HttpServer, RequestTargetsAboveTheLimitAre414)
{
    THttpServer server;
    // The default limit on the request target is 8192 bytes.
    EXPECT_EQ(server.MaxRequestTargetBytes, 8192);
    std::atomic<int> handled { 0 };
    const auto running = StartLocal(server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) {
        ++handled;
        AnswerText(res, "ok");
    });
    struct Case {
        QByteArray Target;
        QByteArray StatusLine;
    };
    // "/" plus 8191 bytes is 8192 in all and is served; 8193 bytes are refused, also when the
    // extra bytes are a query; and a 256 KiB target is refused too. Only the first case reaches
    // the handler.
    const Case cases[] = {
        { "/" + QByteArray(8191, 'a'), "HTTP/1.1 200 OK\r\n" },
        { "/" + QByteArray(8192, 'a'), "HTTP/1.1 414 URI Too Long\r\n" },
        { "/?" + QByteArray(8191, 'q'), "HTTP/1.1 414 URI Too Long\r\n" },
        { "/" + QByteArray(256 * 1024, 'a'), "HTTP/1.1 414 URI Too Long\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target.size());
        TRawHttpConnection raw(server.Port());
        raw.Send("GET " + c.Target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const QByteArray answer = raw.ReadAll();
        EXPECT_TRUE(answer.startsWith(c.StatusLine)) << answer.left(100).toStdString();
    }
    EXPECT_EQ(handled, 1);
}

TEST(HttpServer, ServesOnlyRegularFilesAndNeverWaitsToOpenOne)
{
    QTemporaryDir dir;
    // Opening a FIFO for reading waits for a writer, so serving it must not open it as a file.
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo.txt")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    {
        QFile f(dir.filePath(QStringLiteral("a.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a");
    }
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    THttpServer server;
    // With two connection slots, the two FIFO requests would use up both if either left its thread
    // waiting.
    server.MaxConnections = 2;
    // Bounds how long stopping waits for running connections.
    server.TerminateWaitTime = 500;
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
              res.ContentType = QStringLiteral("text/plain");
              res.ServeFile(ctx, dir.filePath(req.Document.mid(1)));
          });
    struct Case {
        QByteArray Target;
        QByteArray StatusLine;
        QByteArray Body;
    };
    // Both FIFO requests and the directory get 404, each with an empty body.
    const Case cases[] = {
        { "/fifo.txt", "HTTP/1.1 404 Not Found\r\n", "" },
        { "/fifo.txt", "HTTP/1.1 404 Not Found\r\n", "" },
        { "/sub", "HTTP/1.1 404 Not Found\r\n", "" },
        // A name is a name to its end: the file is not found by its part before a NUL.
        { "/a.txt%00.html", "HTTP/1.1 404 Not Found\r\n", "" },
        { "/a.txt", "HTTP/1.1 200 OK\r\n", "a" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target.toStdString());
        TRawHttpConnection raw(server.Port());
        raw.Send("GET " + c.Target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const QByteArray answer = raw.ReadAll();
        EXPECT_TRUE(answer.startsWith(c.StatusLine)) << answer.toStdString();
        EXPECT_TRUE(answer.endsWith("\r\n\r\n" + c.Body)) << answer.toStdString();
        // No request keeps its connection.
        EXPECT_TRUE(ConnectionsEnd(server));
    }
    // Stopping the server must return within LongWait.
    EXPECT_TRUE(ReturnsWithin(
        qztest::LongWait, [&] { server.SetActive(false); }, [&] { ReleaseFifoReaders(fifo); }));
}

TEST(HttpServer, TooManyHeaderLinesAreABadRequest)
{
    THttpServer server;
    // The limit counts the header lines after the request line.
    server.MaximumHeaderLineCount = 5;
    const auto running = StartLocal(
        server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) { AnswerText(res, "ok"); });
    // With 5, the request has Host, Connection and X-Line-2 to X-Line-4, five lines, and is
    // served. With 6, X-Line-5 makes six lines and the answer is 400.
    for (const int lines : { 5, 6 }) {
        SCOPED_TRACE(lines);
        QByteArray request = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
        // Starts at 2 because Host and Connection already count as two lines.
        for (int i = 2; i < lines; ++i)
            request += "X-Line-" + QByteArray::number(i) + ": v\r\n";
        TRawHttpConnection raw(server.Port());
        ASSERT_TRUE(raw.Send(request + "\r\n"));
        const QByteArray answer = raw.ReadAll();
        EXPECT_TRUE(answer.startsWith(lines <= 5 ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 400 Bad Request\r\n"))
            << answer.toStdString();
    }
}

TEST(HttpServer, ConnectionsBeyondTheMaximumAreRefused)
{
    THttpServer server;
    // One connection slot in all.
    server.MaxConnections = 1;
    const auto running = StartLocal(
        server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) { AnswerText(res, "ok"); });
    TRawHttpConnection first(server.Port());
    // Without Connection: close, the first connection stays open and holds the slot.
    ASSERT_TRUE(first.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(first.ReadResponse().startsWith("HTTP/1.1 200 OK"));
    {
        TRawHttpConnection second(server.Port());
        second.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        const QByteArray answer = second.ReadAll();
        // The refused connection may get a 503 or be closed without any answer.
        EXPECT_TRUE(answer.isEmpty() || answer.startsWith("HTTP/1.1 503 ")) << answer.toStdString();
    }
    // The kept connection still works, and once it is gone a new one is served.
    ASSERT_TRUE(first.Send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(first.ReadAll().startsWith("HTTP/1.1 200 OK"));
    EXPECT_TRUE(first.ClosedByPeer());
    // Retried until served, because the slot may be freed only a moment after the close.
    EXPECT_TRUE(qztest::WaitUntil([&] { return CurlFetch(LocalUrl(server.Port())).Code == 200; }));
}

TEST(HttpServer, ListensOnIPv4AndIPv6AnyAddressOnOnePort)
{
    THttpServer server;
    // Port 0 everywhere: the system picks a port for the first binding, and the check below
    // requires the second binding to get the same one.
    server.DefaultPort = 0;
    server.Bindings = { THttpBinding { "0.0.0.0", THttpIPVersion::IPv4, 0 },
        THttpBinding { "::", THttpIPVersion::IPv6, 0 } };
    server.OnCommandGet = [](THttpContext& ctx, THttpRequestInfo&, THttpResponseInfo& res) {
        // The answer names the local address, showing which binding took the connection.
        AnswerText(res, ctx.LocalIP.toUtf8());
    };
    server.SetActive(true);
    const std::vector<int> ports = server.ListeningPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0], ports[1]);
    for (const bool v6 : { false, true }) {
        SCOPED_TRACE(v6);
        // The second argument selects IPv6, reaching "::1".
        TRawHttpConnection raw(ports[0], v6);
        ASSERT_TRUE(raw.Connected());
        raw.Send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const QByteArray answer = raw.ReadAll();
        EXPECT_TRUE(answer.endsWith(v6 ? "\r\n\r\n::1" : "\r\n\r\n127.0.0.1")) << answer.toStdString();
    }
}

TEST(HttpServer, BindingErrorsRaiseAndLeaveTheServerInactive)
{
    THttpServer first;
    // This server holds a port but has no handler.
    const auto running = StartLocal(first, {});
    THttpServer second;
    // Binding the port that the first server already uses must fail.
    second.Bindings = { THttpBinding { "127.0.0.1", THttpIPVersion::IPv4, first.Port() } };
    EXPECT_THROW(second.SetActive(true), EHttpServerError);
    EXPECT_FALSE(second.Active());
    second.Bindings = { THttpBinding { "not an address", THttpIPVersion::IPv4, 0 } };
    EXPECT_THROW(second.SetActive(true), EHttpServerError);
    // Without a handler every request is answered 404.
    EXPECT_EQ(CurlFetch(LocalUrl(first.Port())).Code, 404);
}

TEST(HttpServer, SessionsLastUntilTheirTimeOut)
{
    // The test with a time-out of TimeOut ms; false when two requests that should have come within it
    // did not, on a machine too busy to tell.
    auto within = [](Cardinal TimeOut) {
        // A server of its own for each try, so sessions and counters start from zero.
        THttpServer server;
        server.AutoStartSession = true;
        server.SessionTimeOut = TimeOut;
        std::atomic<int> ended { 0 };
        std::atomic<int> started { 0 };
        server.OnSessionEnd = [&](THttpSession&) { ++ended; };
        server.OnSessionStart = [&](THttpSession&) { ++started; };
        const auto running
            = StartLocal(server, [&](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
                  AnswerText(res, req.Session ? req.Session->SessionID() : QByteArray());
                  if (req.Document == QLatin1String("/close"))
                      res.CloseSession();
              });
        const std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
        // An empty cookie file turns on curl's cookie engine for this handle without reading any
        // file, so the session cookie is sent back.
        curl_easy_setopt(handle.get(), CURLOPT_COOKIEFILE, "");
        // start is taken when the lambda is made, right before the two requests.
        auto inTime = [&, start = std::chrono::steady_clock::now()] {
            return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(TimeOut);
        };
        const TCurlResult first = CurlFetch(LocalUrl(server.Port()), {}, {}, handle.get());
        const TCurlResult again = CurlFetch(LocalUrl(server.Port()), {}, {}, handle.get());
        // The count is read before the time check, while the session cannot yet have expired.
        const int kept = server.SessionCount();
        // When the two requests took longer than the time-out, the session may have expired
        // between them. Such a run tells nothing, and a longer time-out is tried.
        if (!inTime())
            return false;
        // A session id has 32 characters and is sent as the SESSIONID cookie.
        EXPECT_EQ(first.Body.size(), 32) << first.Body.toStdString();
        EXPECT_TRUE(first.Headers.contains("Set-Cookie: SESSIONID=" + first.Body));
        EXPECT_EQ(again.Body, first.Body);
        EXPECT_EQ(kept, 1);
        // Twice the time-out without requests ends the session and calls OnSessionEnd once.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * TimeOut));
        EXPECT_EQ(server.SessionCount(), 0);
        EXPECT_EQ(ended, 1);
        auto stillInTime = [&, start = std::chrono::steady_clock::now()] {
            return std::chrono::steady_clock::now() - start < std::chrono::milliseconds(TimeOut);
        };
        // The old cookie no longer matches a session, so a new one starts.
        const TCurlResult later = CurlFetch(LocalUrl(server.Port()), {}, {}, handle.get());
        // A closed session is forgotten at once, and the client told to drop its cookie.
        const TCurlResult closed = CurlFetch(LocalUrl(server.Port(), "/close"), {}, {}, handle.get());
        const int left = server.SessionCount();
        if (!stillInTime())
            return false;
        EXPECT_EQ(later.Body.size(), 32);
        EXPECT_NE(later.Body, first.Body);
        EXPECT_EQ(started, 2);
        EXPECT_EQ(closed.Body, later.Body);
        EXPECT_TRUE(closed.Headers.contains("Set-Cookie: SESSIONID=; Path=/; Max-Age=0"))
            << closed.Headers.toStdString();
        EXPECT_EQ(left, 0);
        EXPECT_EQ(ended, 2);
        return true;
    };
    bool told = false;
    // 300 ms first, then 3 s and 30 s on a busy machine. The assignment inside the condition
    // records whether any run gave an answer.
    for (const Cardinal timeOut : { 300u, 3000u, 30000u })
        if ((told = within(timeOut)))
            break;
    EXPECT_TRUE(told) << "no time-out was long enough for two requests";
}

TEST(HttpServer, StopsPromptlyWithIdleConnections)
{
    THttpServer server;
    // A server that waited for idle connections would take this long; a prompt one takes far less than
    // the bound below, however busy the machine.
    server.TerminateWaitTime = qztest::LongWaitMs;
    const auto running = StartLocal(
        server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) { AnswerText(res, "ok"); });
    // This connection is served once and then stays idle with nothing sent after.
    TRawHttpConnection idle(server.Port());
    ASSERT_TRUE(idle.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    ASSERT_TRUE(idle.ReadResponse().startsWith("HTTP/1.1 200 OK"));
    // This connection never sends a byte.
    TRawHttpConnection silent(server.Port());
    const auto start = std::chrono::steady_clock::now();
    server.SetActive(false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    // Both connections must be closed by the server when it stops.
    EXPECT_TRUE(idle.ClosedByPeer());
    EXPECT_TRUE(silent.ClosedByPeer());
}

TEST(HttpServer, EveryConnectionHasAThreadOfItsOwnInBurstsAndAfterOthersEnded)
{
    // Each handler waits until all connections of its wave are inside a handler at once.
    constexpr int Connections = 24;
    std::mutex lock;
    std::condition_variable together;
    int inside = 0;
    THttpServer server;
    const auto running = StartLocal(server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) {
        std::unique_lock l(lock);
        ++inside;
        together.notify_all();
        // inside counts across waves, so the waits release at 24, 48 and 72. A handler whose wave
        // never fills within LongWait answers "alone".
        const bool all = together.wait_for(l, qztest::LongWait, [&] { return inside % Connections == 0; });
        AnswerText(res, all ? "together" : "alone");
    });
    // Three waves check that threads are available again after earlier connections ended.
    for (int wave = 0; wave < 3; ++wave) {
        SCOPED_TRACE(wave);
        std::vector<std::unique_ptr<TRawHttpConnection>> clients;
        for (int i = 0; i < Connections; ++i) {
            clients.push_back(std::make_unique<TRawHttpConnection>(server.Port()));
            // Connection: close ends each connection after its answer, so every wave needs new
            // connections.
            ASSERT_TRUE(clients.back()->Send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
        }
        for (auto& c : clients)
            EXPECT_TRUE(c->ReadAll().endsWith("together"));
    }
    // Threads that wait for a connection end with the server, well before their idle life of 30 s.
    const auto start = std::chrono::steady_clock::now();
    server.SetActive(false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST(HttpServer, HandlersSetWhileAConnectionIsKeptServeItsNextRequest)
{
    THttpServer server;
    server.AutoStartSession = true;
    std::atomic<int> firstStarts { 0 };
    std::atomic<int> secondStarts { 0 };
    server.OnSessionStart = [&](THttpSession&) { ++firstStarts; };
    const auto running = StartLocal(
        server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) { AnswerText(res, "first"); });
    // This raw connection never sends a cookie, so with AutoStartSession each of its requests
    // starts a session.
    TRawHttpConnection raw(server.Port());
    ASSERT_TRUE(raw.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(raw.ReadResponse().endsWith("first"));
    // Changed while the connection stays open; its next request must use the new handlers.
    server.OnCommandGet
        = [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) { AnswerText(res, "second"); };
    server.OnSessionStart = [&](THttpSession&) { ++secondStarts; };
    ASSERT_TRUE(raw.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(raw.ReadResponse().endsWith("second"));
    // The first OnSessionStart ran for the first request only, the second for the second only.
    EXPECT_EQ(firstStarts, 1);
    EXPECT_EQ(secondStarts, 1);
    // With no handler, the next request gets 404.
    server.OnCommandGet = nullptr;
    ASSERT_TRUE(raw.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(raw.ReadResponse().startsWith("HTTP/1.1 404 Not Found\r\n"));
}

TEST(HttpServer, ClosesConnectionsThatStaySilent)
{
    // The test with a read time-out of TimeOut ms; false when a request sent right after connecting
    // did not go out within it, on a machine too busy to tell.
    auto within = [](int TimeOut) {
        THttpServer server;
        server.ReadTimeout = TimeOut;
        const auto running = StartLocal(
            server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) { AnswerText(res, "ok"); });
        // This connection sends nothing, so the server must close it after the read time-out.
        TRawHttpConnection silent(server.Port());
        EXPECT_TRUE(silent.ClosedByPeer());
        const auto start = std::chrono::steady_clock::now();
        // start is taken before the connection, so the check covers both connecting and sending.
        TRawHttpConnection kept(server.Port());
        const bool sent = kept.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        const bool inTime = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(TimeOut);
        const QByteArray answer = kept.ReadResponse();
        // Only a request that was both late and unanswered is retried; an answer that came anyway
        // is still checked.
        if (!inTime && !answer.endsWith("ok"))
            return false;
        EXPECT_TRUE(sent);
        EXPECT_TRUE(answer.endsWith("ok")) << answer.toStdString();
        // After its answer, the connection stays silent and must be closed after the time-out too.
        EXPECT_TRUE(kept.ClosedByPeer());
        return true;
    };
    bool told = false;
    for (const int timeOut : { 200, 2000, 20000 })
        if ((told = within(timeOut)))
            break;
    EXPECT_TRUE(told) << "no time-out was long enough for a request";
}

TEST(HttpServer, StoppingLetsARunningRequestAnswer)
{
    THttpServer server;
    // Lets the stop wait long enough for the running handler to finish.
    server.TerminateWaitTime = qztest::LongWaitMs;
    std::atomic<bool> started { false };
    const auto running = StartLocal(server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        AnswerText(res, "finished");
    });
    TRawHttpConnection raw(server.Port());
    ASSERT_TRUE(raw.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    // The stop begins only once the handler is inside its 300 ms sleep.
    ASSERT_TRUE(qztest::WaitUntil([&] { return started.load(); }));
    server.SetActive(false);
    const QByteArray answer = raw.ReadAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
    // The answer tells the client that the connection ends with it, since the server takes no
    // further request.
    EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith("finished"));
}

TEST(HttpServer, ServesHttpsWithTheConfiguredCertificate)
{
    // A certificate for "localhost" whose key is protected by "pass phrase".
    const TTestCertificate cert(QStringLiteral("localhost"), "pass phrase");
    THttpServer server;
    server.Tls.Active = true;
    server.Tls.CertFile = cert.CertFile();
    server.Tls.KeyFile = cert.KeyFile();
    server.Tls.Password = "pass phrase";
    const auto running
        = StartLocal(server, [&](THttpContext& ctx, THttpRequestInfo&, THttpResponseInfo& res) {
              AnswerText(res, ctx.Secure ? "secure" : "plain");
          });
    CURL* handle = curl_easy_init();
    for (int i = 0; i < 2; ++i) {
        // Both requests on the same handle must succeed; the third argument hands curl the
        // server's own certificate file.
        const TCurlResult r = CurlFetch(LocalUrl(server.Port(), "/", "https"), {}, cert.CertFile(), handle);
        ASSERT_EQ(r.Rc, CURLE_OK) << r.Error.toStdString();
        EXPECT_EQ(r.Body, "secure");
    }
    curl_easy_cleanup(handle);
    // A name the certificate does not hold is refused by a verifying client.
    curl_slist* resolve = curl_slist_append(
        nullptr, ("wrong.example:" + QByteArray::number(server.Port()) + ":127.0.0.1").constData());
    const TCurlResult wrongName = CurlFetch(
        "https://wrong.example:" + QByteArray::number(server.Port()) + "/",
        [&](CURL* c) { curl_easy_setopt(c, CURLOPT_RESOLVE, resolve); }, cert.CertFile());
    curl_slist_free_all(resolve);
    EXPECT_EQ(wrongName.Rc, CURLE_PEER_FAILED_VERIFICATION) << wrongName.Error.toStdString();
    // TLS below 1.2 is never spoken.
    const TCurlResult old = CurlFetch(
        LocalUrl(server.Port(), "/", "https"),
        [](CURL* c) {
            // A minimum of 1.0 and a maximum of 1.1 leave curl no version the server accepts.
            curl_easy_setopt(
                c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_0) | long(CURL_SSLVERSION_MAX_TLSv1_1));
        },
        cert.CertFile());
    EXPECT_NE(old.Rc, CURLE_OK);
    // Both reloads must report success, and the server must still serve https afterwards.
    EXPECT_TRUE(server.ReInitializeTls());
    EXPECT_TRUE(TTlsContexts::ReInitialize());
    EXPECT_EQ(CurlFetch(LocalUrl(server.Port(), "/", "https"), {}, cert.CertFile()).Body, "secure");
}

TEST(HttpServer, WrongKeyPasswordOrMissingFilesRaise)
{
    const TTestCertificate cert(QStringLiteral("localhost"), "right");
    struct Case {
        const char* Name;
        QString CertFile;
        QByteArray Password;
    };
    const Case cases[] = {
        { "wrong password", cert.CertFile(), "wrong" },
        { "missing certificate", cert.Folder() + QStringLiteral("/none.pem"), "right" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        THttpServer server;
        server.Tls.Active = true;
        server.Tls.CertFile = c.CertFile;
        server.Tls.KeyFile = cert.KeyFile();
        server.Tls.Password = c.Password;
        server.Bindings = { THttpBinding { "127.0.0.1", THttpIPVersion::IPv4, 0 } };
        try {
            server.SetActive(true);
            FAIL() << "started";
        } catch (const EHttpServerError& e) {
            // "right" is the key's real password, and neither case's message may contain it.
            EXPECT_FALSE(e.Message().contains(QLatin1String("right"))) << e.Message().toStdString();
        }
        EXPECT_FALSE(server.Active());
    }
}

TEST(HttpServer, ChecksClientCertificatesAsTheVerifyModeSays)
{
    const TTestCertificate serverCert;
    const TTestCertificate clientCert(QStringLiteral("client"));
    const TTestCertificate strangerCert(QStringLiteral("stranger"));
    THttpServer server;
    server.Tls.Active = true;
    server.Tls.CertFile = serverCert.CertFile();
    server.Tls.KeyFile = serverCert.KeyFile();
    // Client certificates are checked against this file, so the known client is served and the
    // stranger refused, as the cases below expect.
    server.Tls.RootCertFile = clientCert.CertFile();
    server.Tls.VerifyPeer = true;
    // Together with VerifyPeer, a client without a certificate fails the handshake.
    server.Tls.FailIfNoPeerCert = true;
    const auto running = StartLocal(
        server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) { AnswerText(res, "ok"); });
    // Builds the setup function for CurlFetch; a null certificate leaves curl without a client
    // certificate.
    auto withClient = [](const TTestCertificate* c) {
        return [c](CURL* h) {
            if (!c)
                return;
            curl_easy_setopt(h, CURLOPT_SSLCERT, c->CertFile().toLocal8Bit().constData());
            curl_easy_setopt(h, CURLOPT_SSLKEY, c->KeyFile().toLocal8Bit().constData());
        };
    };
    struct Case {
        const char* Name;
        const TTestCertificate* Client;
        bool Served;
    };
    const Case cases[] = {
        { "known client", &clientCert, true },
        { "no certificate", nullptr, false },
        { "unknown client", &strangerCert, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCurlResult r
            = CurlFetch(LocalUrl(server.Port(), "/", "https"), withClient(c.Client), serverCert.CertFile());
        EXPECT_EQ(r.Rc == CURLE_OK && r.Code == 200, c.Served) << r.Error.toStdString();
    }
}

TEST(HttpServer, ChunkLinesHaveALimit)
{
    THttpServer server;
    const auto running
        = StartLocal(server, [&](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
              AnswerText(res, req.PostStream ? req.PostStream->readAll() : QByteArray("none"));
          });
    const QByteArray head = "POST /x HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    {
        TRawHttpConnection raw(server.Port());
        // The extension after ";" is ignored: chunks of 5 and 6 bytes make "hello world", and the
        // 0 chunk ends the body.
        ASSERT_TRUE(raw.Send(head + "5;name=value\r\nhello\r\n6\r\n world\r\n0\r\n\r\n"));
        EXPECT_TRUE(raw.ReadResponse().endsWith("\r\n\r\nhello world"));
    }
    // An extension that never ends is refused once it passes the limit, not buffered without end.
    TRawHttpConnection raw(server.Port());
    // A chunk-size line whose extension runs 256 KiB without a line end.
    raw.Send(head + "1;" + QByteArray(256 * 1024, 'a'));
    const QByteArray answer = raw.ReadAll();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 400 Bad Request\r\n")) << answer.left(200).toStdString();
    EXPECT_TRUE(raw.ClosedByPeer());
}

TEST(HttpServer, FormBodiesAreParsedInOnePass)
{
    THttpServer server;
    QStringList params;
    QByteArray posted;
    const auto running
        = StartLocal(server, [&](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
              // Cleared so that each request's parameters stand alone.
              params.clear();
              for (int i = 0; i < req.Params.Count(); ++i)
                  params << req.Params[i];
              posted = req.PostStream ? req.PostStream->readAll() : QByteArray();
              AnswerText(res, "ok");
          });
    auto post = [&](const QByteArray& target, const QByteArray& body) {
        TRawHttpConnection raw(server.Port());
        raw.Send("POST " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
            + "Content-Type: application/x-www-form-urlencoded; charset=utf-8\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        return raw.ReadAll();
    };
    // The pieces: an empty pair from "&&", a name without a value, a value holding '=', escapes
    // with "+" and %2B, raw UTF-8, and escapes that are not valid hex.
    const QByteArray body = "a=b&&c=%41%2B+x&=v&n&e=x=y&u=%C3%A9+%E2%82%AC&%zz=1%&t=caf\xc3\xa9";
    ASSERT_TRUE(post("/f?q=1", body).endsWith("ok"));
    // Query parameters come first. The empty pair is skipped, "n" becomes "n=", "e=x=y" splits at
    // its first '=', "+" becomes a blank while %2B stays a plus, and bad escapes decode as
    // QByteArray::fromPercentEncoding does.
    const QStringList expected
        = { QStringLiteral("q=1"), QStringLiteral("a=b"), QStringLiteral("c=A+ x"), QStringLiteral("=v"),
              QStringLiteral("n="), QStringLiteral("e=x=y"), QString::fromUtf8("u=\xc3\xa9 \xe2\x82\xac"),
              QString::fromUtf8(QByteArray::fromPercentEncoding("%zz")) + u'='
                  + QString::fromUtf8(QByteArray::fromPercentEncoding("1%")),
              QString::fromUtf8("t=caf\xc3\xa9") };
    EXPECT_EQ(params, expected);
    EXPECT_EQ(posted, body);
    // A large body of small pairs: every pair is there and the body is kept whole.
    QByteArray large;
    // 250000 pairs make a million bytes, and the trailing '&' adds no pair.
    for (int i = 0; i < 250000; ++i)
        large += "a=b&";
    ASSERT_TRUE(post("/f", large).endsWith("ok"));
    EXPECT_EQ(params.size(), 250000);
    EXPECT_EQ(params.back(), QStringLiteral("a=b"));
    EXPECT_EQ(posted.size(), large.size());
}

TEST(HttpServer, SlowClientsAreCutOffAfterTheReadTimeOut)
{
    const TTestCertificate cert(QStringLiteral("localhost"), "pass phrase");
    struct Case {
        const char* Name;
        bool Tls;
        QByteArray Head; // sent at once
        QByteArray Trickle;
    };
    const Case cases[] = {
        { "request header", false, {}, "GET / HTTP/1.1\r\nHost: x\r\nX-Slow: " + QByteArray(200, 'a') },
        // A TLS record announcing 512 bytes of a handshake that never completes.
        { "tls handshake", true, {},
            QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + QByteArray(200, '\x01') },
        // Ten bytes a second: past the read time-out a body must come faster than that.
        { "request body", false, "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n",
            QByteArray(200, 'a') },
        { "chunked request body", false,
            "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1000\r\n",
            QByteArray(200, 'a') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        THttpServer server;
        server.ReadTimeout = 1000;
        // One slot, so a slow connection that was not cut off would keep the later curl request
        // from being served.
        server.MaxConnections = 1;
        if (c.Tls) {
            server.Tls.Active = true;
            server.Tls.CertFile = cert.CertFile();
            server.Tls.KeyFile = cert.KeyFile();
            server.Tls.Password = "pass phrase";
        }
        const auto running = StartLocal(
            server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) { AnswerText(res, "ok"); });
        TRawHttpConnection raw(server.Port());
        ASSERT_TRUE(raw.Send(c.Head));
        const auto start = std::chrono::steady_clock::now();
        // Ten times the read time-out: a busy machine cuts off late, a server without a deadline for
        // the whole never does while the trickle lasts.
        const auto bound = std::chrono::seconds(10);
        bool closed = false;
        // One byte every 100 ms: each read gets something, but the whole never arrives.
        for (qsizetype i = 0; i < c.Trickle.size() && !closed; ++i) {
            // A failed send means the server has already closed.
            if (!raw.Send(c.Trickle.mid(i, 1)))
                closed = true;
            else
                closed = raw.ClosedByPeer(100);
            if (std::chrono::steady_clock::now() - start > bound)
                break;
        }
        EXPECT_TRUE(closed);
        EXPECT_LT(std::chrono::steady_clock::now() - start, bound);
        // The only connection the server takes is free again. A request that a stalled client sends
        // later than the read time-out after connecting is cut off too, so it is tried again.
        EXPECT_TRUE(ConnectionsEnd(server));
        // The curl check uses plain http, so it runs only for the servers without TLS.
        if (!c.Tls) {
            EXPECT_TRUE(qztest::WaitUntil([&] { return CurlFetch(LocalUrl(server.Port())).Body == "ok"; }));
        }
    }
}

TEST(HttpServer, SessionsOfErrorAnswersEndAndTheirNumberHasALimit)
{
    THttpServer server;
    server.AutoStartSession = true;
    server.MaxSessions = 5;
    std::atomic<int> started { 0 };
    std::atomic<int> ended { 0 };
    server.OnSessionStart = [&](THttpSession&) { ++started; };
    server.OnSessionEnd = [&](THttpSession&) { ++ended; };
    const auto running
        = StartLocal(server, [&](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
              // A thrown exception is answered 500.
              if (req.Document == QLatin1String("/fail"))
                  throw std::runtime_error("failed");
              if (req.Document == QLatin1String("/missing")) {
                  res.ResponseNo = 404;
                  return;
              }
              if (req.Document == QLatin1String("/kept404")) {
                  // The session's own lock guards its content, since other threads may use the
                  // same session.
                  std::lock_guard lock(req.Session->Lock);
                  req.Session->Content.Add(QStringLiteral("user=1"));
                  res.ResponseNo = 404;
                  return;
              }
              // With AutoStartSession, every request here has a session.
              AnswerText(res, req.Session->SessionID());
          });
    // Cookie-less requests answered 404 or 500 leave no session and send no cookie.
    for (const char* target : { "/fail", "/missing" }) {
        SCOPED_TRACE(target);
        for (int i = 0; i < 3; ++i) {
            const TCurlResult r = CurlFetch(LocalUrl(server.Port(), target));
            EXPECT_FALSE(r.Headers.contains("Set-Cookie")) << r.Headers.toStdString();
        }
    }
    EXPECT_EQ(server.SessionCount(), 0);
    // Each of the six cookie-less error requests started a session and ended it.
    EXPECT_EQ(started, 6);
    EXPECT_EQ(ended, 6);
    // A 404 whose handler stored something keeps its session.
    EXPECT_TRUE(CurlFetch(LocalUrl(server.Port(), "/kept404")).Headers.contains("Set-Cookie: SESSIONID="));
    EXPECT_EQ(server.SessionCount(), 1);

    // Past the limit the longest-idle sessions end; one in use by a client stays.
    CURL* handle = curl_easy_init();
    // Only this handle keeps cookies. Every other request comes without one and starts a new
    // session.
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");
    const QByteArray mine = CurlFetch(LocalUrl(server.Port()), {}, {}, handle).Body;
    ASSERT_EQ(mine.size(), 32);
    for (int i = 0; i < 20; ++i) {
        CurlFetch(LocalUrl(server.Port()));
        // The own session is used after every cookie-less request, so it is never the longest idle
        // and survives.
        EXPECT_EQ(CurlFetch(LocalUrl(server.Port()), {}, {}, handle).Body, mine);
        EXPECT_LE(server.SessionCount(), 5);
    }
    curl_easy_cleanup(handle);
    // Exactly the limit remains at the end; stopping the server ends the rest.
    EXPECT_EQ(server.SessionCount(), 5);
    EXPECT_EQ(started - ended, 5);
    server.SetActive(false);
    EXPECT_EQ(started, ended);
}
