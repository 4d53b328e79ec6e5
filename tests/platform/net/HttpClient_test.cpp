#include "platform/net/HttpClient.h"

#include "qzCannedHttpServer.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// A port on 127.0.0.1 that nobody listens on.
quint16 ClosedPort()
{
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
    const Case cases[] = {
        { "ok", "200 OK", 200, "OK", "hello" },
        { "not found", "404 Not Found", 404, "Not Found", "missing" },
        { "no text", "500", 500, "", "" },
        { "text with blanks", "503 Service  Unavailable", 503, "Service  Unavailable", "x" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCannedHttpServer server(TCannedHttpServer::Response(c.status, c.body));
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
    const QByteArray redirect = "HTTP/1.1 302 Found\r\nLocation: " + target.Url()
        + "new\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    {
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
    ASSERT_EQ(target.RequestLines().size(), 1u);
    EXPECT_EQ(target.RequestLines()[0], "GET /new HTTP/1.1");
}

TEST(HttpClient, RefusesBodiesAboveTheCap)
{
    TCannedHttpServer server(TCannedHttpServer::Response("200 OK", QByteArray(5000, 'b')));
    THttpClientOptions options;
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
