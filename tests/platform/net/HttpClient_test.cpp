/*
 * Checks THttpClient against TCannedHttpServer, a local server that replays canned responses in
 * order and records each request it received: line, headers, body and peer port. Each test starts
 * its own server and runs requests through either the static Get or a configured client. It then
 * compares the response with what the server recorded, covering status parsing, redirects, body
 * caps, PUT and POST bodies, headers, authentication retries, cookies, local port binding,
 * streamed bodies, progress aborts, time-outs and disabled TLS.
 */
#include "platform/net/HttpClient.h"

#include "qzCannedHttpServer.h"

#include <QBuffer>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// A port on 127.0.0.1 that nobody listens on.
quint16 ClosedPort()
{
    // Listening on port 0 makes the system pick a free port, and the probe closes on return, so
    // nothing listens there afterwards. Tests use the port both as a refused destination and as a
    // free local port to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

TEST(HttpClient, GivesStatusTextAndBodyOfAnyStatus)
{
    struct Case {
        const char* name;
        QByteArray status;
        int code;
        QString text;
        QByteArray body;
    };
    // A status with no text gives empty text, and the double blank in "Service  Unavailable" is
    // kept as it is.
    const Case cases[] = {
        { "ok", "200 OK", 200, "OK", "hello" },
        { "not found", "404 Not Found", 404, "Not Found", "missing" },
        { "no text", "500", 500, "", "" },
        { "text with blanks", "503 Service  Unavailable", 503, "Service  Unavailable", "x" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCannedHttpServer server(TCannedHttpServer::Response(c.status, c.body));
        // The query's %20 and its ampersands must reach the server unchanged, as the request-line
        // check below shows.
        const THttpResponse r = THttpClient::Get(server.Url() + "path?a=1&b=%20");
        EXPECT_EQ(r.StatusCode, c.code);
        EXPECT_EQ(r.StatusText, c.text);
        EXPECT_EQ(r.Body, c.body);
        ASSERT_EQ(server.RequestLines().size(), 1u);
        EXPECT_EQ(server.RequestLines()[0], "GET /path?a=1&b=%20 HTTP/1.1");
    }
}

TEST(HttpClient, FollowsRedirectsOnlyWhenAsked)
{
    TCannedHttpServer target(TCannedHttpServer::Response("200 OK", "moved here"));
    // Written raw so that the Location header points at the target server's "new" path, with an
    // empty body of Content-Length 0.
    const QByteArray redirect = "HTTP/1.1 302 Found\r\nLocation: " + target.Url()
        + "new\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    {
        // The inner scope ends this server before the second one, with the same redirect, starts.
        TCannedHttpServer server(redirect);
        const THttpResponse r = THttpClient::Get(server.Url());
        EXPECT_EQ(r.StatusCode, 302);
    }
    TCannedHttpServer server(redirect);
    THttpClientOptions options;
    options.HandleRedirects = true;
    const THttpResponse r = THttpClient::Get(server.Url(), options);
    EXPECT_EQ(r.StatusCode, 200);
    EXPECT_EQ(r.StatusText, "OK");
    EXPECT_EQ(r.Body, "moved here");
    // Only the client that follows redirects reached the target, so the target saw one request,
    // for the redirected path.
    ASSERT_EQ(target.RequestLines().size(), 1u);
    EXPECT_EQ(target.RequestLines()[0], "GET /new HTTP/1.1");
}

TEST(HttpClient, RefusesBodiesAboveTheCap)
{
    TCannedHttpServer server(TCannedHttpServer::Response("200 OK", QByteArray(5000, 'b')));
    THttpClientOptions options;
    // The body is 5000 bytes, one above the cap of 4999, and the error message names the cap.
    options.MaxBodyBytes = 4999;
    try {
        THttpClient::Get(server.Url(), options);
        FAIL() << "no error";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Message(), "HTTP response body exceeds 4999 bytes");
    }
}

TEST(HttpClient, RaisesWithCurlsTextWhenNoResponseArrives)
{
    struct Case {
        const char* name;
        QByteArray url;
    };
    // None of these URLs gets a response. Only a non-empty message is required, since the text
    // comes from curl.
    const Case cases[] = {
        { "refused", "http://127.0.0.1:" + QByteArray::number(ClosedPort()) + "/" },
        { "other protocol", "file:///etc/passwd" },
        { "no URL", "" },
        { "https refused", "https://127.0.0.1:" + QByteArray::number(ClosedPort()) + "/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            THttpClient::Get(c.url);
            FAIL() << "no error";
        } catch (const EHttpError& e) {
            EXPECT_FALSE(e.Message().isEmpty());
        }
    }
}

TEST(HttpClient, SendsPutAndPostBodiesFromStreamsAndBytes)
{
    struct Case {
        const char* name;
        QByteArray method;
        bool stream;
        QByteArray type;
        QByteArray sentType;
    };
    // An empty type means no Content-Type header goes out, which RequestHeader reports as an empty
    // value.
    const Case cases[] = {
        { "put stream", "PUT", true, "text/xml", "text/xml" },
        { "put bytes", "PUT", false, "", "" },
        { "post stream", "POST", true, "application/json", "application/json" },
        { "post bytes without type", "POST", false, "", "" },
    };
    // The explicit length 19 keeps the bytes after the NUL at index 4, so the test shows whether
    // the body goes out whole.
    const QByteArray content("head\0tail with zero", 19);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCannedHttpServer server(TCannedHttpServer::Response("201 Created", "stored"));
        THttpClient client;
        client.RequestHeaders = { "X-Own: one" };
        QBuffer stream;
        // The stream starts with the 7 bytes of "skipped" and is positioned past them. Only the 19
        // content bytes may be sent, which BytesSent checks.
        stream.setData("skipped" + content);
        stream.open(QIODevice::ReadOnly);
        stream.seek(7);
        const THttpResponse r = c.stream
            ? (c.method == "PUT" ? client.Put(server.Url() + "doc", &stream, c.type)
                                 : client.Post(server.Url() + "doc", &stream, c.type))
            : (c.method == "PUT" ? client.Put(server.Url() + "doc", content, c.type)
                                 : client.Post(server.Url() + "doc", content, c.type));
        EXPECT_EQ(r.StatusCode, 201);
        EXPECT_EQ(r.Body, "stored");
        EXPECT_EQ(client.BytesSent(), content.size());
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.RequestLines()[0], c.method + " /doc HTTP/1.1");
        EXPECT_EQ(server.RequestBody(0), content);
        EXPECT_EQ(server.RequestHeader(0, "content-type"), c.sentType);
        EXPECT_EQ(server.RequestHeader(0, "X-Own"), "one");
        // No Expect header may go out, so the body follows the request header without waiting for
        // a 100 Continue.
        EXPECT_EQ(server.RequestHeader(0, "Expect"), "");
    }
}

TEST(HttpClient, KeepsTheHeadersOfTheFinalResponse)
{
    // The status text ends with a blank that must survive, and the extra headers follow the canned
    // ones.
    TCannedHttpServer server(TCannedHttpServer::Response(
        "203 Non-authoritative Information ", "x", "X-Trace: 42\r\nServer: canned\r\n"));
    THttpClient client;
    const THttpResponse r = client.Get(server.Url(), static_cast<QIODevice*>(nullptr));
    EXPECT_EQ(r.StatusText, "Non-authoritative Information ");
    // Header lookups ignore case: "x-trace" finds "X-Trace".
    EXPECT_EQ(r.Header("x-trace"), "42");
    EXPECT_EQ(r.Header("content-length"), "1");
    EXPECT_EQ(r.CustomHeaders(), QList<QByteArray> { "X-Trace: 42" });
    EXPECT_EQ(r.RawHeaders.size(), 5);
}

TEST(HttpClient, AnswersAnAuthenticationChallengeOnlyWithRetriesLeft)
{
    // A 401 with a Basic challenge. The first block answers it with credentials, and the second
    // has no retries left.
    const QByteArray challenge
        = TCannedHttpServer::Response("401 Unauthorized", "who?", "WWW-Authenticate: Basic realm=\"t\"\r\n");
    {
        TCannedHttpServer server({ challenge, TCannedHttpServer::Response("200 OK", "welcome") });
        THttpClientOptions options;
        options.Username = "user";
        options.Password = "pass word";
        THttpClient client(options);
        // The retry must carry the PUT body again, and the password's blank goes into the Basic
        // token unchanged.
        const THttpResponse r = client.Put(server.Url(), QByteArray("body"), "text/plain");
        EXPECT_EQ(r.StatusCode, 200);
        EXPECT_EQ(r.Body, "welcome");
        ASSERT_EQ(server.Requests().size(), 2u);
        EXPECT_EQ(server.RequestHeader(0, "Authorization"), "");
        EXPECT_EQ(
            server.RequestHeader(1, "Authorization"), "Basic " + QByteArray("user:pass word").toBase64());
        EXPECT_EQ(server.RequestBody(1), "body");
    }
    TCannedHttpServer server(challenge);
    THttpClientOptions options;
    options.Username = "user";
    options.Password = "pass";
    options.MaxAuthRetries = 0;
    THttpClient client(options);
    // With MaxAuthRetries 0, the challenge itself comes back as the result.
    EXPECT_EQ(client.Get(server.Url(), static_cast<QIODevice*>(nullptr)).StatusCode, 401);
}

TEST(HttpClient, SendsCookiesBackOnlyWhenAllowed)
{
    for (const bool allow : { true, false }) {
        SCOPED_TRACE(allow);
        // The first answer sets a cookie. The second request, made by the same client, shows
        // whether the cookie was sent back.
        TCannedHttpServer server(
            { TCannedHttpServer::Response("200 OK", "a", "Set-Cookie: session=abc; Path=/\r\n"),
                TCannedHttpServer::Response("200 OK", "b") });
        THttpClientOptions options;
        options.AllowCookies = allow;
        THttpClient client(options);
        client.Get(server.Url(), static_cast<QIODevice*>(nullptr));
        client.Get(server.Url() + "next", static_cast<QIODevice*>(nullptr));
        EXPECT_EQ(server.RequestHeader(1, "Cookie"), allow ? "session=abc" : "");
    }
}

TEST(HttpClient, BindsTheLocalPortToTheRange)
{
    // A free port is used as both ends of the local range, so the connection must come from
    // exactly that port.
    const quint16 low = ClosedPort();
    TCannedHttpServer server(TCannedHttpServer::Response("200 OK", "x"));
    THttpClientOptions options;
    options.BoundIP = "127.0.0.1";
    options.BoundPortMin = low;
    options.BoundPortMax = low;
    THttpClient client(options);
    EXPECT_EQ(client.Get(server.Url(), static_cast<QIODevice*>(nullptr)).StatusCode, 200);
    ASSERT_EQ(server.PeerPorts().size(), 1u);
    EXPECT_EQ(server.PeerPorts()[0], low);
}

TEST(HttpClient, WritesBodiesToAStreamWithoutTheCap)
{
    // 300000 bytes against a cap of 1000: with a target stream the cap does not apply, and no
    // error is raised.
    const QByteArray body(300000, 'z');
    TCannedHttpServer server(TCannedHttpServer::Response("200 OK", body));
    THttpClientOptions options;
    options.MaxBodyBytes = 1000;
    THttpClient client(options);
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    const THttpResponse r = client.Get(server.Url(), &target);
    EXPECT_EQ(r.StatusCode, 200);
    // The body went to the stream, so the response holds none of it.
    EXPECT_TRUE(r.Body.isEmpty());
    EXPECT_EQ(target.data(), body);
}

TEST(HttpClient, AbortsWhenTheProgressCallbackSaysSo)
{
    // Four MiB is enough for progress to be reported before the transfer is over.
    TCannedHttpServer server(TCannedHttpServer::Response("200 OK", QByteArray(4 * 1024 * 1024, 'p')));
    THttpClient client;
    int calls = 0;
    // The callback returns true only while nothing has been received. The first report after any
    // bytes arrive therefore returns false and stops the transfer.
    client.OnProgress = [&](qint64, qint64 received, qint64, qint64) {
        ++calls;
        return received == 0;
    };
    try {
        client.Get(server.Url(), static_cast<QIODevice*>(nullptr));
        FAIL() << "no error";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Message(), "HTTP transfer aborted");
    }
    EXPECT_GT(calls, 0);
}

TEST(HttpClient, GivesUpWhenNothingArrivesWithinTheReadTimeout)
{
    // The answer comes only when the test ends, so that however busy the machine, the client gives up
    // first.
    TCannedHttpServer server(
        std::vector<QByteArray> { TCannedHttpServer::Response("200 OK", "late") }, qztest::LongWaitMs);
    THttpClientOptions options;
    // One second without data is the limit, far shorter than the server's delay.
    options.ReadTimeoutMs = 1000;
    THttpClient client(options);
    EXPECT_THROW(client.Get(server.Url(), static_cast<QIODevice*>(nullptr)), EHttpError);
}

TEST(HttpClient, RefusesHttpsWithoutTls)
{
    THttpClientOptions options;
    // With TLS off, the https URL fails as an unsupported protocol rather than as a refused
    // connection to the closed port.
    options.UseTls = false;
    THttpClient client(options);
    try {
        client.Get(
            "https://127.0.0.1:" + QByteArray::number(ClosedPort()) + "/", static_cast<QIODevice*>(nullptr));
        FAIL() << "no error";
    } catch (const EHttpError& e) {
        EXPECT_EQ(e.Code(), 1); // CURLE_UNSUPPORTED_PROTOCOL
    }
}
