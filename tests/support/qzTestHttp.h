#pragma once

#include "platform/net/HttpServer.h"

#include "qzTestWait.h"

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

// Clients for tests of the HTTP server: raw bytes over a socket, and libcurl with full verification;
// a local server that stops before what its handler touches goes away.

// Stops a server when it goes out of scope. StartLocal gives it back, so that it is declared after
// everything the handler captures: the server stops, waiting for running handlers, before any of that
// goes away.
class TRunningServer {
public:
    explicit TRunningServer(THttpServer& Server)
        : FServer(Server)
    {
    }
    ~TRunningServer() { FServer.SetActive(false); }
    TRunningServer(const TRunningServer&) = delete;
    TRunningServer& operator=(const TRunningServer&) = delete;

private:
    THttpServer& FServer;
};

// A plain server on a free port of 127.0.0.1 answering with Handler, until the result goes.
[[nodiscard]] inline TRunningServer StartLocal(THttpServer& Server, THttpServer::TCommandEvent Handler)
{
    Server.DefaultPort = 0;
    Server.Bindings = { THttpBinding { "127.0.0.1", THttpIPVersion::IPv4, 0 } };
    Server.OnCommandGet = std::move(Handler);
    Server.SetActive(true);
    return TRunningServer(Server);
}

// A connected TCP socket to 127.0.0.1 (or ::1), closed with the object.
class TRawHttpConnection {
public:
    explicit TRawHttpConnection(int Port, bool IPv6 = false)
    {
        if (IPv6) {
            FFd = ::socket(AF_INET6, SOCK_STREAM, 0);
            sockaddr_in6 a {};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(quint16(Port));
            a.sin6_addr = in6addr_loopback;
            FConnected = ::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        } else {
            FFd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(quint16(Port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            FConnected = ::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        }
    }
    ~TRawHttpConnection()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TRawHttpConnection(const TRawHttpConnection&) = delete;
    TRawHttpConnection& operator=(const TRawHttpConnection&) = delete;

    bool Connected() const { return FConnected; }
    bool Send(const QByteArray& Data)
    {
        qsizetype sent = 0;
        while (sent < Data.size()) {
            const ssize_t n = ::send(FFd, Data.constData() + sent, size_t(Data.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }
    // Everything until the peer closes or nothing arrives for TimeoutMs (by default long: for a
    // connection that the server ends).
    QByteArray ReadAll(int TimeoutMs = qztest::LongWaitMs)
    {
        QByteArray data;
        for (;;) {
            QByteArray piece = ReadSome(TimeoutMs);
            if (piece.isEmpty())
                return data;
            data += piece;
        }
    }
    // One response with a Content-Length (the connection stays open).
    QByteArray ReadResponse(int TimeoutMs = qztest::LongWaitMs)
    {
        QByteArray data;
        for (;;) {
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end >= 0) {
                const QByteArray head = data.left(end).toLower();
                const qsizetype cl = head.indexOf("content-length:");
                const qsizetype length
                    = cl < 0 ? 0 : head.mid(cl + 15, head.indexOf('\r', cl) - cl - 15).trimmed().toLongLong();
                if (data.size() >= end + 4 + length)
                    return data;
            }
            const QByteArray piece = ReadSome(TimeoutMs);
            if (piece.isEmpty())
                return data;
            data += piece;
        }
    }
    // True when the peer closed (or reset) the connection within TimeoutMs.
    bool ClosedByPeer(int TimeoutMs = qztest::LongWaitMs)
    {
        for (;;) {
            pollfd p { FFd, POLLIN, 0 };
            if (::poll(&p, 1, TimeoutMs) <= 0)
                return false;
            char buf[4096];
            const ssize_t n = ::recv(FFd, buf, sizeof buf, 0);
            if (n <= 0)
                return true;
        }
    }

private:
    QByteArray ReadSome(int TimeoutMs)
    {
        pollfd p { FFd, POLLIN, 0 };
        if (::poll(&p, 1, TimeoutMs) <= 0)
            return {};
        char buf[65536];
        const ssize_t n = ::recv(FFd, buf, sizeof buf, 0);
        return n > 0 ? QByteArray(buf, n) : QByteArray();
    }

    int FFd = -1;
    bool FConnected = false;
};

struct TCurlResult {
    CURLcode Rc = CURLE_OK;
    QString Error;
    long Code = 0;
    QByteArray Headers;
    QByteArray Body;
};

// One request through an easy handle (kept by the caller for keep-alive when given); Setup sets
// further options. Peers are verified; CaFile is trusted besides the system's store.
inline TCurlResult CurlFetch(const QByteArray& Url, const std::function<void(CURL*)>& Setup = {},
    const QString& CaFile = QString(), CURL* Handle = nullptr)
{
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
    CURL* c = Handle ? Handle : curl_easy_init();
    TCurlResult r;
    char error[CURL_ERROR_SIZE] = {};
    auto append = +[](char* d, size_t s, size_t n, void* u) -> size_t {
        static_cast<QByteArray*>(u)->append(d, qsizetype(s * n));
        return s * n;
    };
    const QByteArray ca = CaFile.toLocal8Bit();
    curl_easy_setopt(c, CURLOPT_URL, Url.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(qztest::LongWaitMs));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.Body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &r.Headers);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    if (Setup)
        Setup(c);
    r.Rc = curl_easy_perform(c);
    r.Error = QString::fromLocal8Bit(error[0] ? error : curl_easy_strerror(r.Rc));
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.Code);
    // The handle must not point at this frame's buffers after it returns.
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    if (!Handle)
        curl_easy_cleanup(c);
    return r;
}

// Lets every reader that waits in open() on the FIFO go on: a writer comes and goes at once.
inline void ReleaseFifoReaders(const QByteArray& Path)
{
    for (int i = 0; i < 20; ++i) {
        const int fd = ::open(Path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return; // no reader waits
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Whether every connection of the server has ended (waiting long). A server counts a connection
// until its thread has closed it, which may be a moment after the client read the end of its answer:
// a test that opens connections one after another up to the server's maximum waits for this first.
template <typename TServer> bool ConnectionsEnd(const TServer& Server)
{
    return qztest::WaitUntil([&] { return Server.ConnectionCount() == 0; });
}

// Runs Stop on a thread of its own and tells whether it returned within Limit; past that Release
// runs until it returns, so that a test of a server that hangs ends all the same.
inline bool ReturnsWithin(
    std::chrono::milliseconds Limit, const std::function<void()>& Stop, const std::function<void()>& Release)
{
    std::atomic<bool> done { false };
    std::thread stopper([&] {
        Stop();
        done = true;
    });
    const auto until = std::chrono::steady_clock::now() + Limit;
    while (!done && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool inTime = done;
    while (!done) {
        Release();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stopper.join();
    return inTime;
}
