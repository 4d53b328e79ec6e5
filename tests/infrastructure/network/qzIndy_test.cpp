/*
 * Exercises the TqzIndy HTTP helpers against a local TCannedHttpServer that answers every request
 * with one fixed response built by Response(status, body, extra header lines). Each case builds
 * its own server, so the request lines, headers and bodies it records belong to that case alone.
 * The tests check the body each call returns, the status code written to the out parameter, the
 * exception message for non-2xx statuses, header capture in custom and raw mode, gzip decoding
 * into a stream, and every PUT and POST overload.
 */
#include "infrastructure/network/qzIndy.h"

#include "platform/net/HttpClient.h"
#include "qzCannedHttpServer.h"

#include <QBuffer>
#include <QTcpServer>

#include <zlib.h>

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
        // Starting at -1 shows that HTTPGet really wrote the status into code.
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
    // The "own text" case shows the reason phrase is copied as sent, with "%1" left unsubstituted;
    // the 301 case shows a redirect raises instead of being followed.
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
        // Checked after the catch, so the code must be set even when the call throws.
        EXPECT_EQ(code, c.code);
    }
}

TEST(QzIndy, HTTPGetRaisesTheClientsErrorWithoutAResponse)
{
    quint16 port = 0;
    {
        // Listening on port 0 lets the system pick a free port; leaving the block closes the
        // listener, so the request below finds nothing listening there.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
    }
    int code = -1;
    EXPECT_THROW(TqzIndy::HTTPGet(QStringLiteral("http://127.0.0.1:%1/").arg(port), code), EHttpError);
    // With no response at all, code is reset to 0 and the error is an EHttpError.
    EXPECT_EQ(code, 0);
}

namespace {

QByteArray Gzip(const QByteArray& data)
{
    z_stream z {};
    // A windowBits of 31 (15 plus 16) asks zlib for a gzip wrapper rather than a zlib one.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus slack gives room for the whole output, so one deflate call with Z_FINISH
    // completes the stream and total_out is its full length.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace

TEST(QzIndy, HTTPGetGivesCustomOrRawHeaderLines)
{
    const QByteArray response
        = TCannedHttpServer::Response("200 OK", "b", "X-Request-Id: 7\r\nServer: canned\r\n");
    struct Case {
        const char* name;
        TqzHTTPHeaderType type;
        QString header;
    };
    // Custom mode keeps only X-Request-Id and drops Server, while raw mode gives every header line
    // in the order sent, including the Content-Type, Content-Length and Connection lines the
    // canned response adds.
    const Case cases[] = {
        { "custom", qzHHT_Custom, "X-Request-Id: 7\r\n" },
        { "raw", qzHHT_Raw,
            "Content-Type: text/plain\r\nX-Request-Id: 7\r\nServer: canned\r\nContent-Length: 1\r\n"
            "Connection: close\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCannedHttpServer server(response);
        int code = 0;
        QString header;
        EXPECT_EQ(TqzIndy::HTTPGet(QString::fromUtf8(server.Url()), code, header, c.type), "b");
        EXPECT_EQ(header, c.header);
    }
}

TEST(QzIndy, HTTPGetWritesIntoTheStreamAndUnpacksGzip)
{
    // 18 bytes repeated 200 times gives 3600 bytes of text that gzip shrinks a lot.
    const QByteArray text = QByteArray("compressible text ").repeated(200);
    TCannedHttpServer server(
        TCannedHttpServer::Response("200 OK", Gzip(text), "Content-Encoding: gzip\r\n"), 2);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    int code = 0;
    QString header;
    // The stream overload writes the decoded body, yet the raw header still reports
    // Content-Encoding: gzip.
    EXPECT_TRUE(TqzIndy::HTTPGet(QString::fromUtf8(server.Url()), stream, code, header, qzHHT_Raw));
    EXPECT_EQ(stream.data(), text);
    EXPECT_TRUE(header.contains("Content-Encoding: gzip"));
    // This server gets two requests, and the one-argument overload unpacks gzip as well.
    EXPECT_EQ(TqzIndy::HTTPGet(QString::fromUtf8(server.Url())), text);
}

TEST(QzIndy, PutAndPostSendTheirContentInEveryForm)
{
    struct Case {
        const char* name;
        QByteArray method;
        bool stream;
        bool withHeader;
    };
    // Eight cases cover every mix of method, stream or byte content, and with or without header
    // capture.
    const Case cases[] = {
        { "put stream", "PUT", true, true },
        { "put stream plain", "PUT", true, false },
        { "put text", "PUT", false, true },
        { "put text plain", "PUT", false, false },
        { "post stream", "POST", true, true },
        { "post stream plain", "POST", true, false },
        { "post text", "POST", false, true },
        { "post text plain", "POST", false, false },
    };
    // The explicit length keeps the embedded NUL, and the body check below shows it reaches the
    // server unchanged.
    const QByteArray content("<doc>\0</doc>", 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCannedHttpServer server(TCannedHttpServer::Response("201 Created", "done", "X-Id: 5\r\n"));
        // Appending "items" to the server URL gives the path /items checked in the request line.
        const QString url = QString::fromUtf8(server.Url() + "items");
        const QString type = QStringLiteral("text/xml");
        QBuffer stream;
        stream.setData(content);
        stream.open(QIODevice::ReadOnly);
        int code = 0;
        QString header;
        QByteArray body;
        const bool put = c.method == "PUT";
        if (c.stream && c.withHeader)
            body = put ? TqzIndy::HTTPPut(url, stream, type, code, header, qzHHT_Custom)
                       : TqzIndy::HTTPPost(url, stream, type, code, header, qzHHT_Custom);
        else if (c.stream)
            body = put ? TqzIndy::HTTPPut(url, stream, type, code)
                       : TqzIndy::HTTPPost(url, stream, type, code);
        else if (c.withHeader)
            body = put ? TqzIndy::HTTPPut(url, content, type, code, header, qzHHT_Custom)
                       : TqzIndy::HTTPPost(url, content, type, code, header, qzHHT_Custom);
        else
            body = put ? TqzIndy::HTTPPut(url, content, type, code)
                       : TqzIndy::HTTPPost(url, content, type, code);
        EXPECT_EQ(body, "done");
        EXPECT_EQ(code, 201);
        // The overloads without a header argument leave header empty.
        EXPECT_EQ(header, c.withHeader ? "X-Id: 5\r\n" : "");
        EXPECT_EQ(server.RequestLines().at(0), c.method + " /items HTTP/1.1");
        EXPECT_EQ(server.RequestHeader(0, "Content-Type"), "text/xml");
        EXPECT_EQ(server.RequestBody(0), content);
    }
}

TEST(QzIndy, PutRaisesTheServersStatus)
{
    TCannedHttpServer server(TCannedHttpServer::Response("409 Conflict", "no"));
    int code = 0;
    try {
        TqzIndy::HTTPPut(
            QString::fromUtf8(server.Url()), QByteArray("x"), QStringLiteral("text/plain"), code);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "HTTP response code 409 - Conflict");
    }
    EXPECT_EQ(code, 409);
}
