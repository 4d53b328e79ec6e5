#include "platform/net/HttpClient.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

template <typename T, void (*Free)(T*)> struct OsslDeleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, OsslDeleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, OsslDeleter<X509, X509_free>>;
using CtxPtr = std::unique_ptr<SSL_CTX, OsslDeleter<SSL_CTX, SSL_CTX_free>>;
using SslPtr = std::unique_ptr<SSL, OsslDeleter<SSL, SSL_free>>;

// A TLS server on 127.0.0.1 with a self-signed certificate for 127.0.0.1; it takes one connection and
// tries the handshake.
class TSelfSignedTlsServer {
public:
    TSelfSignedTlsServer()
    {
        FKey.reset(EVP_RSA_gen(2048));
        FCert.reset(X509_new());
        X509_set_version(FCert.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(FCert.get()), 1);
        X509_gmtime_adj(X509_getm_notBefore(FCert.get()), -3600);
        X509_gmtime_adj(X509_getm_notAfter(FCert.get()), 3600);
        X509_set_pubkey(FCert.get(), FKey.get());
        X509_NAME* name = X509_get_subject_name(FCert.get());
        X509_NAME_add_entry_by_txt(
            name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(FCert.get(), name);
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
        FPort = ntohs(addr.sin_port);
        FThread = std::thread([this] {
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0)
                return;
            SslPtr ssl(SSL_new(FCtx.get()));
            SSL_set_fd(ssl.get(), fd);
            if (SSL_accept(ssl.get()) == 1)
                SSL_shutdown(ssl.get());
            ::close(fd);
        });
    }
    ~TSelfSignedTlsServer()
    {
        FThread.join();
        ::close(FListen);
    }

    int Port() const { return FPort; }

private:
    KeyPtr FKey;
    CertPtr FCert;
    CtxPtr FCtx;
    int FListen = -1;
    int FPort = 0;
    std::thread FThread;
};

} // namespace

TEST(HttpClient, RefusesAPeerWhoseCertificateItCannotVerify)
{
    TSelfSignedTlsServer server;
    try {
        THttpClient::Get("https://127.0.0.1:" + QByteArray::number(server.Port()) + "/");
        FAIL() << "a self-signed peer was accepted";
    } catch (const EHttpError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
            << e.Message().toStdString();
    }
}
