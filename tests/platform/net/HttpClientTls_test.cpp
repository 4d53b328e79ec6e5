/*
 * Checks that the HTTP client refuses a TLS peer with a self-signed certificate, unless a CA file
 * that names the host or a relaxed-peer entry for the host lets it through. TSelfSignedTlsServer
 * uses OpenSSL to build a fresh RSA key and a self-signed certificate. It listens on a free
 * loopback port and serves a single connection on its own thread, so each case constructs its own
 * server. CAFile writes that certificate out as PEM for the client to trust, and PatientOptions
 * widens the connect time-out so that it also covers the handshake.
 */
#include "platform/net/HttpClient.h"

#include "qzTestWait.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

// unique_ptr needs a deleter type. The template builds the OpenSSL free function into the type, so
// the four aliases below free their objects without storing a function pointer.
template <typename T, void (*Free)(T*)> struct OsslDeleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OsslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, OsslDeleter<X509, X509_free>>;
using CtxPtr = std::unique_ptr<SSL_CTX, OsslDeleter<SSL_CTX, SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, OsslDeleter<SSL, SSL_free>>;

// A TLS server on 127.0.0.1 with a self-signed certificate for 127.0.0.1; it takes one connection,
// tries the handshake and answers a request with "ok". CAFile() holds the certificate. Its waits for
// the client are long; a server that no client reached stops with the object.
class TSelfSignedTlsServer {
public:
    TSelfSignedTlsServer()
    {
        FKey.reset(EVP_RSA_gen(2048));
        FCert.reset(X509_new());
        // The version value 2 marks an X.509 v3 certificate, which the subject-alternative-name
        // extension added below requires.
        X509_set_version(FCert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(FCert.get()), 1);
        // The certificate is valid from an hour ago to an hour ahead, so a small clock difference
        // between signing and checking cannot make it not yet valid.
        X509_gmtime_adj(X509_getm_notBefore(FCert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(FCert.get()), 3600);
        X509_set_pubkey(FCert.get(), FKey.get());
        X509_NAME* name = X509_get_subject_name(FCert.get());
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Issuer and subject are the same name, and the signing key is the certificate's own,
        // which makes the certificate self-signed and lets the same file serve as its own CA.
        X509_set_issuer_name(FCert.get(), name);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
        X509_add_ext(FCert.get(), san, -1);
        X509_EXTENSION_free(san);
        // Signing comes after every field is set, since any change made afterwards would not be
        // covered by the signature.
        X509_sign(FCert.get(), FKey.get(), EVP_sha256());
        FCtx.reset(SSL_CTX_new(TLS_server_method()));
        SSL_CTX_use_certificate(FCtx.get(), FCert.get());
        SSL_CTX_use_PrivateKey(FCtx.get(), FKey.get());

        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(FListen, 1);
        socklen_t len = sizeof addr;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
        // The address was bound with port 0, so the kernel chose a free port; getsockname reads
        // back which one.
        FPort = ntohs(addr.sin_port);
        // The thread starts only after the context and the listening socket exist, because the
        // lambda uses both.
        FThread = std::thread([this] {
            // A client that refuses the certificate drops the connection while this side still
            // writes: the write fails instead of raising SIGPIPE, which would end the whole program.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            pollfd listening { FListen, POLLIN, 0 };
            // Returns without serving when no client came within LongWaitMs. The destructor's
            // shutdown also ends this wait.
            if (::poll(&listening, 1, qztest::LongWaitMs) != 1)
                return;
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0)
                return;
            // The receive and send time-outs bound every SSL_read and SSL_write, so a stalled
            // client cannot keep this thread, and with it the destructor's join, waiting without
            // end.
            const timeval wait { qztest::LongWaitMs / 1000, 0 };
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
            SslPtr ssl(SSL_new(FCtx.get()));
            SSL_set_fd(ssl.get(), fd);
            // A failed handshake, such as a client refusing the certificate, skips the exchange.
            // The socket is still closed below.
            if (SSL_accept(ssl.get()) == 1) {
                QByteArray request;
                char buffer[4096];
                int n = 0;
                // Reads until the blank line that ends the request header, or until a read fails
                // or the peer closes.
                while (!request.contains("\r\n\r\n") && (n = SSL_read(ssl.get(), buffer, sizeof buffer)) > 0)
                    request.append(buffer, n);
                const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
                // sizeof counts the terminating NUL, hence the minus one.
                SSL_write(ssl.get(), answer, int(sizeof answer - 1));
                SSL_shutdown(ssl.get());
            }
            ::close(fd);
        });
    }
    // shutdown must come before join; otherwise a server that no client reached would keep the
    // join waiting for the whole poll. The listening socket is closed only once the thread can no
    // longer use it.
    ~TSelfSignedTlsServer()
    {
        // Ends a wait for a connection that never came.
        ::shutdown(FListen, SHUT_RDWR);
        FThread.join();
        ::close(FListen);
    }

    int Port() const { return FPort; }
    // The PEM file is written on the first call and reused on later ones. It lives in FDir and
    // goes away with the object.
    QString CAFile()
    {
        const QString path = FDir.filePath(QStringLiteral("ca.pem"));
        if (!QFile::exists(path)) {
            FILE* f = std::fopen(QFile::encodeName(path).constData(), "w");
            PEM_write_X509(f, FCert.get());
            std::fclose(f);
        }
        return path;
    }

private:
    KeyPtr FKey;
    CertPtr FCert;
    CtxPtr FCtx;
    QTemporaryDir FDir;
    int FListen = -1;
    int FPort = 0;
    std::thread FThread;
};

// The connect time-out covers the TLS handshake, which a busy machine may take seconds for.
THttpClientOptions PatientOptions()
{
    THttpClientOptions options;
    options.ConnectTimeoutMs = qztest::LongWaitMs;
    return options;
}

} // namespace

// Default options carry no CA file and no relaxed peers, so the handshake must fail and the error
// text must mention the certificate.
TEST(HttpClient, RefusesAPeerWhoseCertificateItCannotVerify)
{
    TSelfSignedTlsServer server;
    try {
        THttpClient::Get("https://127.0.0.1:" + QByteArray::number(server.Port()) + "/", PatientOptions());
        FAIL() << "a self-signed peer was accepted";
    } catch (const EHttpError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
            << e.Message().toStdString();
    }
}

TEST(HttpClient, TrustsTheCAFileOrARelaxedPeerOnly)
{
    struct Case {
        const char* name;
        bool caFile;
        QStringList relaxed;
        QByteArray host;
        bool accepted;
    };
    // The CA file with the matching host is accepted. The CA file with "localhost", which the
    // certificate does not name, is rejected. A relaxed list naming the host is accepted without a
    // CA file. A relaxed list naming another host is rejected.
    const Case cases[] = {
        { "CA file", true, {}, "127.0.0.1", true },
        { "wrong host name despite the CA file", true, {}, "localhost", false },
        { "relaxed peer", false, { "127.0.0.1" }, "127.0.0.1", true },
        { "another relaxed peer", false, { "other.test" }, "127.0.0.1", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per case, since each one serves only a single connection.
        TSelfSignedTlsServer server;
        THttpClientOptions options = PatientOptions();
        if (c.caFile)
            options.CAFile = server.CAFile();
        options.RelaxedPeers = c.relaxed;
        THttpClient client(options);
        const QByteArray url = "https://" + c.host + ':' + QByteArray::number(server.Port()) + '/';
        if (c.accepted) {
            // The null QIODevice* selects the overload that takes a target stream. With no stream,
            // the body lands in r.Body.
            const THttpResponse r = client.Get(url, static_cast<QIODevice*>(nullptr));
            EXPECT_EQ(r.StatusCode, 200);
            EXPECT_EQ(r.Body, "ok");
        } else {
            try {
                client.Get(url, static_cast<QIODevice*>(nullptr));
                FAIL() << "accepted";
            } catch (const EHttpError& e) {
                EXPECT_EQ(e.Code(), 60) << e.Message().toStdString(); // CURLE_PEER_FAILED_VERIFICATION
            }
        }
    }
}
