#include "infrastructure/network/qzIndy.h"

#include "platform/net/HttpClient.h"
#include "qzCannedHttpServer.h"

#include <QTcpServer>

#include <gtest/gtest.h>

TEST(QzIndy, HTTPGetGivesTheBodyOfA2xxStatus)
{
    struct Case {
        const char* name;
        QByteArray status;
        int code;
    };
    const Case cases[] = { { "ok", "200 OK", 200 }, { "accepted", "202 Accepted", 202 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCannedHttpServer server(TCannedHttpServer::Response(c.status, "body"));
        int code = -1;
        EXPECT_EQ(TqzIndy::HTTPGet(QString::fromUtf8(server.Url()), code), "body");
        EXPECT_EQ(code, c.code);
    }
}

TEST(QzIndy, HTTPGetRaisesOtherStatusesWithTheServersText)
{
    struct Case {
        const char* name;
        QByteArray status;
        int code;
        QString message;
    };
    const Case cases[] = {
        { "not found", "404 Not Found", 404, "HTTP response code 404 - Not Found" },
        { "own text", "500 Broken %1", 500, "HTTP response code 500 - Broken %1" },
        { "redirect not followed", "301 Moved Permanently", 301,
            "HTTP response code 301 - Moved Permanently" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCannedHttpServer server(TCannedHttpServer::Response(c.status, "no"));
        int code = -1;
        try {
            TqzIndy::HTTPGet(QString::fromUtf8(server.Url()), code);
            FAIL() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(code, c.code);
    }
}

TEST(QzIndy, HTTPGetRaisesTheClientsErrorWithoutAResponse)
{
    quint16 port = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    int code = -1;
    EXPECT_THROW(TqzIndy::HTTPGet(QStringLiteral("http://127.0.0.1:%1/").arg(port), code), EHttpError);
    EXPECT_EQ(code, 0);
}
