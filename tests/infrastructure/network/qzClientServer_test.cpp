/*
 * Sends each request form of TqzIndy and TqzNet to a server made by TqzClassFactory, once over
 * plain HTTP and once over TLS. The server echoes the method, the target, a mode word and the
 * posted body, so each check compares what a client call returns with the request it sent.
 * TTrustedCA sets the process-wide client options for the whole test and puts the old ones back
 * when it goes out of scope.
 */
#include "infrastructure/network/qzClassFactory.h"
#include "infrastructure/network/qzIndy.h"
#include "infrastructure/network/qzNet.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpServer.h"
#include "qzTestCertificate.h"
#include "qzTestWait.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A factory server on 127.0.0.1 that answers with the command, the target and the posted body.
std::unique_ptr<THttpServer> EchoServer(TqzClassFactory& Factory)
{
    Factory.HttpServerOptions.Bindings = { { "127.0.0.1", TqzIPVersion::IPv4 } };
    std::unique_ptr<THttpServer> server = Factory.CreateHttpServer(0, false);
    server->OnCommandGet = [](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
        const QByteArray answer = req.Command + ' ' + req.URI + (ctx.Secure ? " tls " : " plain ")
            + TqzIndy::GetPostStreamString(req);
        // PUT is answered with 201 and every other method with 200. An answer over 1000 bytes is
        // compressed at level 2, so the 3000-byte PUT echo comes back compressed while the short
        // echoes do not. The client must undo the compression for the PUT comparison to hold.
        TqzIndy::SetHTTPResponse(res, req.Command == "PUT" ? 201 : 200, answer, QStringLiteral("text/plain"),
            QStringLiteral("utf-8"), answer.size() > 1000, 2);
    };
    // Activated only once the handler is set, so the caller gets a server that is already running.
    server->SetActive(true);
    return server;
}

// Points the process-wide clients at the test's CA file for the time of a test, with a connect
// time-out that covers a TLS handshake on a busy machine.
class TTrustedCA {
public:
    // The options are copied before anything is changed, so the destructor puts back exactly what
    // was there.
    explicit TTrustedCA(const QString& File)
        : FSaved(TqzClassFactory::Instance().HttpClientOptions)
    {
        TqzClassFactory::Instance().HttpClientOptions.CAFile = File;
        TqzClassFactory::Instance().HttpClientOptions.ConnectTimeout = qztest::LongWaitMs;
    }
    ~TTrustedCA() { TqzClassFactory::Instance().HttpClientOptions = FSaved; }

private:
    TqzHttpClientOptions FSaved;
};

} // namespace

TEST(QzClientServer, EveryRequestFormReachesTheFactoryServer)
{
    const TTestCertificate cert;
    const TTrustedCA trusted(cert.CertFile());
    // The same requests run twice. In the TLS round the factory's server options carry the test
    // certificate and key, and the URLs use https.
    for (const bool tls : { false, true }) {
        SCOPED_TRACE(tls);
        // Each round builds its own factory, so the plain round's server is made without SSL
        // options.
        TqzClassFactory factory;
        if (tls) {
            factory.HttpServerOptions.SSL.Active = true;
            factory.HttpServerOptions.SSL.CertFile = cert.CertFile();
            factory.HttpServerOptions.SSL.KeyFile = cert.KeyFile();
        }
        const std::unique_ptr<THttpServer> server = EchoServer(factory);
        const QString root
            = QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "https" : "http").arg(server->Port());
        const QByteArray mode = tls ? " tls " : " plain ";
        int code = 0;
        QString header;

        // This call fills code and header; the next two checks read the status and the
        // Content-Type line from them.
        EXPECT_EQ(
            TqzIndy::HTTPGet(root + QStringLiteral("/a?b=1"), code, header, qzHHT_Raw), "GET /a?b=1" + mode);
        EXPECT_EQ(code, 200);
        EXPECT_TRUE(header.contains(QStringLiteral("Content-Type: text/plain"))) << header.toStdString();

        // The PUT body comes from a read-only QBuffer of 3000 bytes, and the echo must hold all of
        // it after the method and the mode word.
        QBuffer stream;
        stream.setData(QByteArray(3000, 's'));
        stream.open(QIODevice::ReadOnly);
        const QByteArray put
            = TqzIndy::HTTPPut(root + QStringLiteral("/p"), stream, QStringLiteral("x/y"), code);
        EXPECT_EQ(put, "PUT /p" + mode + QByteArray(3000, 's'));
        EXPECT_EQ(code, 201);

        EXPECT_EQ(TqzIndy::HTTPPost(root + QStringLiteral("/f"), QByteArray("k=v"), QString(), code),
            "POST /f" + mode + "k=v");

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("up.bin"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(5000, 'u'));
        }
        // pieces counts the progress callbacks, and five are expected for the 5000-byte file. With
        // the last argument true the file must be gone after the upload, which the QFile::exists
        // check asserts.
        int pieces = 0;
        EXPECT_TRUE(TqzNet::HTTPPutFile(
            root + QStringLiteral("/up"), file, code, "", "",
            [&](const QString&, Cardinal, Cardinal, bool&) { ++pieces; }, true));
        EXPECT_EQ(code, 201);
        EXPECT_EQ(pieces, 5);
        EXPECT_FALSE(QFile::exists(file));
        // A null callback is accepted, and the result is the echo itself.
        EXPECT_EQ(TqzNet::HTTPPutBuffer(root + QStringLiteral("/buf"), "zz", code, "", "", nullptr),
            "PUT /buf" + mode + "zz");
        EXPECT_EQ(TqzNet::HTTPGet(root + QStringLiteral("/g"), code), "GET /g" + mode);
    }
}
