/*
 * Tests the HTTP side of TqzNet against local servers that each test starts itself: GET and PUT
 * requests, upload progress callbacks, Basic-auth retries and connection failures. Most tests use
 * TCannedHttpServer, which answers with prepared responses and records each request line, header
 * and body so the test can check them afterwards. A few tests need more control and use a bare
 * QTcpServer or a thread of their own instead. The last test runs two client threads against one
 * slow server to check that requests from different threads never overlap.
 */
#include "infrastructure/network/qzNet.h"

#include "platform/net/HttpClient.h"
#include "qzCannedHttpServer.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Returns a loopback port that a probe listener held only briefly; the probe is destroyed on
// return, so nothing is left listening there and a later connection is refused.
quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// True when a TCP connection to the loopback port succeeds within the long test wait; used to skip
// cases whose port is already taken.
bool Listening(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(qztest::LongWaitMs);
}

// The file is closed when the QFile goes out of scope, so its bytes are on disk before the
// returned path is used.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return path;
}

// One progress callback as seen by the test; Sent and Total are kept so the sequence of calls can
// be compared with the expected piece boundaries.
struct TProgressCall {
    QString File;
    Cardinal Sent;
    Cardinal Total;
};

} // namespace

TEST(QzNetHttp, HTTPGetGivesStatusAndBodyAsTheAgent)
{
    // A 404 is still a normal answer: HTTPGet returns its body and its code rather than raising.
    for (const QByteArray& status : { QByteArray("200 OK"), QByteArray("404 Not Found") }) {
        SCOPED_TRACE(status.toStdString());
        // The body holds an embedded NUL (length 3), so it only matches if the body is handled as
        // raw bytes and not cut at the first zero byte.
        TCannedHttpServer server(TCannedHttpServer::Response(status, QByteArray("a\0b", 3)));
        int code = -1;
        EXPECT_EQ(TqzNet::HTTPGet(QString::fromUtf8(server.Url() + "x?y=1"), code), QByteArray("a\0b", 3));
        // The expected code is the first three characters of the status line, e.g. "404 Not Found"
        // gives 404.
        EXPECT_EQ(code, status.left(3).toInt());
        EXPECT_EQ(server.RequestLines().at(0), "GET /x?y=1 HTTP/1.1");
        EXPECT_EQ(server.RequestHeader(0, "User-Agent"), "qzNet.Class");
    }
}

TEST(QzNetHttp, HTTPGetRaisesWhenTheUrlCannotBeOpened)
{
    int code = -1;
    try {
        // ClosedPort leaves nothing listening, so opening the URL fails before any HTTP exchange
        // happens.
        TqzNet::HTTPGet(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), code);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "internet open url exception code 7");
    }
    // On a failed open the code is set to 0, not left at the caller's -1.
    EXPECT_EQ(code, 0);
}

TEST(QzNetHttp, HTTPPutFileSendsThePiecesAndDeletesOnlyAfterSuccess)
{
    struct Case {
        const char* name;
        int size;
        QByteArray status;
        bool delFile;
        std::vector<Cardinal> progress;
        bool kept;
    };
    // The progress values show the upload goes out in pieces of 1024 bytes: 2500 bytes give 1024,
    // 2048, then 2500; exactly 1024 gives one call; an empty file gives no call.
    const Case cases[] = {
        { "three pieces, deleted", 2500, "201 Created", true, { 1024, 2048, 2500 }, false },
        { "one exact piece, kept", 1024, "200 OK", false, { 1024 }, true },
        { "empty file, deleted", 0, "204 No Content", true, {}, false },
        { "refused by the server, kept", 10, "500 Internal Server Error", true, { 10 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Each byte is i * 7 truncated to a char, so the body is not uniform and a piece sent
        // twice or out of order would change it.
        QByteArray data(c.size, '\0');
        for (int i = 0; i < c.size; ++i)
            data[i] = char(i * 7);
        const QString path = WriteFile(dir, QStringLiteral("up.bin"), data);
        TCannedHttpServer server(TCannedHttpServer::Response(c.status, ""));
        std::vector<TProgressCall> calls;
        int code = -1;
        const bool ok = TqzNet::HTTPPutFile(
            QString::fromUtf8(server.Url() + "files/up.bin"), path, code, "", "",
            [&](const QString& file, Cardinal sent, Cardinal total, bool&) {
                calls.push_back({ file, sent, total });
            },
            c.delFile);
        // HTTPPutFile returns true for every case here, including the 500 answer; the status
        // reaches the caller only through code.
        EXPECT_TRUE(ok);
        EXPECT_EQ(code, c.status.left(3).toInt());
        // With delFile set, the file is removed only after a 2xx answer; the 500 case keeps it
        // even though deletion was asked for.
        EXPECT_EQ(QFile::exists(path), c.kept);
        EXPECT_EQ(server.RequestLines().at(0), "PUT /files/up.bin HTTP/1.1");
        EXPECT_EQ(server.RequestHeader(0, "Content-Length"), QByteArray::number(c.size));
        EXPECT_EQ(server.RequestBody(0), data);
        ASSERT_EQ(calls.size(), c.progress.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].File, path);
            EXPECT_EQ(calls[i].Sent, c.progress[i]);
            EXPECT_EQ(calls[i].Total, Cardinal(c.size));
        }
    }
}

TEST(QzNetHttp, HTTPPutFileStopsWhenProgressAborts)
{
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("big.bin"), QByteArray(3000, 'b'));
    // The server may see the request or only a broken connection.
    QTcpServer server;
    // This server accepts connections but never answers, so the upload can only end through the
    // abort flag.
    server.listen(QHostAddress::LocalHost, 0);
    int calls = 0;
    int code = -1;
    EXPECT_FALSE(TqzNet::HTTPPutFile(
        QStringLiteral("http://127.0.0.1:%1/big.bin").arg(server.serverPort()), path, code, "", "",
        [&](const QString&, Cardinal, Cardinal, bool& abort) {
            ++calls;
            abort = true;
        },
        true));
    // Setting abort in the first callback stops the upload, so there is exactly one call.
    EXPECT_EQ(calls, 1);
    // An aborted upload reports 500 and keeps the file despite delFile being true.
    EXPECT_EQ(code, 500);
    EXPECT_TRUE(QFile::exists(path));
}

TEST(QzNetHttp, HTTPPutFileIsFalseWhenFileOrServerCannotBeOpened)
{
    QTemporaryDir dir;
    const QString path = WriteFile(dir, QStringLiteral("f.bin"), "data");
    struct Case {
        const char* name;
        QString url;
        QString file;
    };
    // Both cases fail before any answer: one has no source file, the other has no listener on the
    // port.
    const Case cases[] = {
        { "missing file", QStringLiteral("http://127.0.0.1:%1/f").arg(ClosedPort()), dir.filePath("none") },
        { "refused", QStringLiteral("http://127.0.0.1:%1/f").arg(ClosedPort()), path },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int code = -1;
        EXPECT_FALSE(TqzNet::HTTPPutFile(c.url, c.file, code, "", "", nullptr, true));
        // Either failure sets code to 500.
        EXPECT_EQ(code, 500);
    }
    // The existing file was never uploaded, so delFile must not have removed it.
    EXPECT_TRUE(QFile::exists(path));
}

TEST(QzNetHttp, HTTPPutBufferGivesTheWholeBodyAndSendsCredentialsOnChallenge)
{
    const QByteArray answer("first\0second", 12);
    // The first response demands Basic credentials; the second request must carry them and gets
    // the real answer.
    TCannedHttpServer server(
        { TCannedHttpServer::Response("401 Unauthorized", "", "WWW-Authenticate: Basic realm=\"r\"\r\n"),
            TCannedHttpServer::Response("200 OK", answer) });
    std::vector<TProgressCall> calls;
    int code = -1;
    const QByteArray body
        = TqzNet::HTTPPutBuffer(QString::fromUtf8(server.Url() + "b"), QByteArray(1500, 'x'), code, "user",
            "pw", [&](const QString& file, Cardinal sent, Cardinal total, bool&) {
                calls.push_back({ file, sent, total });
            });
    EXPECT_EQ(body, answer);
    EXPECT_EQ(code, 200);
    // The header value is "Basic " plus the Base64 of "user:pw", checked on request index 1, the
    // retried request.
    EXPECT_EQ(server.RequestHeader(1, "Authorization"), "Basic " + QByteArray("user:pw").toBase64());
    EXPECT_EQ(server.RequestBody(1), QByteArray(1500, 'x'));
    ASSERT_FALSE(calls.empty());
    // A buffer upload has no file name, so the callback gets an empty name, and its last call
    // reports the full 1500 of 1500.
    EXPECT_TRUE(calls.back().File.isEmpty());
    EXPECT_EQ(calls.back().Sent, 1500u);
    EXPECT_EQ(calls.back().Total, 1500u);
}

TEST(QzNetHttp, HTTPPutBufferRaisesWhenNotAllWent)
{
    int code = -1;
    try {
        TqzNet::HTTPPutBuffer(
            QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), "abc", code, "", "", nullptr);
        FAIL() << "no error";
    } catch (const Exception& e) {
        // Only the start of the message is fixed; the part in brackets may differ.
        EXPECT_TRUE(e.Message().startsWith("write exception (")) << e.Message().toStdString();
    }
    // A failed buffer upload sets code to 500 before raising.
    EXPECT_EQ(code, 500);
}

TEST(QzNetHttp, PutConnectsToTheUrlsPortOrTheSchemesDefault)
{
    struct Case {
        const char* name;
        QString url;
        quint16 port;
    };
    const Case cases[] = {
        { "http", QStringLiteral("http://127.0.0.1/p"), 80 },
        { "https", QStringLiteral("https://127.0.0.1/p"), 443 },
        { "own port", QStringLiteral("http://127.0.0.1:%1/p").arg(ClosedPort()), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const quint16 port = c.port ? c.port : quint16(c.url.section(u':', 2).section(u'/', 0, 0).toUInt());
        // GTEST_SKIP returns from the whole test, so the cases after a taken port are not run.
        if (Listening(port))
            GTEST_SKIP() << "something listens on port " << port;
        int code = -1;
        try {
            TqzNet::HTTPPutBuffer(c.url, "x", code, "", "", nullptr);
            FAIL() << "no error";
        } catch (const Exception& e) {
            // The error text names the port it tried, surrounded by spaces, which shows whether
            // the URL's port or the scheme's default (80 or 443) was used.
            EXPECT_TRUE(e.Message().contains(QStringLiteral(" port %1 ").arg(port)))
                << e.Message().toStdString();
        }
    }
}

TEST(QzNetHttp, RequestsOfAllThreadsRunOneAfterAnother)
{
    // The server holds each answer back for a while and notes whether another client connected
    // in the meantime.
    std::promise<quint16> portPromise;
    std::future<quint16> portReady = portPromise.get_future();
    std::atomic<int> overlaps { 0 };
    std::thread serverThread([&] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        portPromise.set_value(server.serverPort());
        std::vector<std::unique_ptr<QTcpSocket>> waiting;
        // Serves exactly two answers; a timeout while waiting for a client ends the thread early,
        // and the clients then fail their checks.
        for (int answered = 0; answered < 2;) {
            if (waiting.empty()) {
                if (!server.waitForNewConnection(qztest::LongWaitMs))
                    return;
                waiting.emplace_back(server.nextPendingConnection());
            }
            std::unique_ptr<QTcpSocket> socket = std::move(waiting.front());
            waiting.erase(waiting.begin());
            QByteArray request;
            // Reads until the blank line that ends the request headers, so the answer is sent only
            // after the full request has arrived.
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(qztest::LongWaitMs))
                request += socket->readAll();
            // Nothing should come: a short look is enough.
            if (server.waitForNewConnection(400)) {
                ++overlaps;
                waiting.emplace_back(server.nextPendingConnection());
            }
            socket->write(TCannedHttpServer::Response("200 OK", "x"));
            socket->waitForBytesWritten(qztest::LongWaitMs);
            socket->disconnectFromHost();
            ++answered;
        }
    });
    // get() blocks until the server thread is listening, so the clients never connect before the
    // port is known.
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(portReady.get());
    std::vector<std::thread> clients;
    std::atomic<int> ok { 0 };
    for (int i = 0; i < 2; ++i)
        clients.emplace_back([&] {
            int code = 0;
            if (TqzNet::HTTPGet(url, code) == "x" && code == 200)
                ++ok;
        });
    for (std::thread& t : clients)
        t.join();
    serverThread.join();
    EXPECT_EQ(ok, 2);
    // Zero overlaps means the second request started only after the first had its answer.
    EXPECT_EQ(overlaps, 0);
}
