#pragma once

#include "qzTestWait.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1 that answers each connection with one canned response and keeps the
// requests it received. It serves on its own thread with blocking waits, so the test thread may
// block in a client call; each wait for the client is long, and ends when the server goes away.
class TCannedHttpServer {
public:
    explicit TCannedHttpServer(QByteArray Response, int Connections = 1)
        : TCannedHttpServer(std::vector<QByteArray>(size_t(Connections), Response))
    {
    }
    // One response per connection, in order; each is sent DelayMs after its request arrived, or at
    // once when the server goes away first.
    explicit TCannedHttpServer(std::vector<QByteArray> Responses, int DelayMs = 0)
        : FResponses(std::move(Responses))
        , FDelayMs(DelayMs)
    {
        std::promise<quint16> port;
        auto ready = port.get_future();
        FThread = std::thread([this, port = std::move(port)]() mutable { Serve(port); });
        FPort = ready.get();
    }
    ~TCannedHttpServer()
    {
        {
            std::lock_guard lock(FLock);
            FEnding = true;
        }
        FEnd.notify_all();
        FThread.join();
    }
    TCannedHttpServer(const TCannedHttpServer&) = delete;
    TCannedHttpServer& operator=(const TCannedHttpServer&) = delete;

    quint16 Port() const { return FPort; }
    QByteArray Url() const { return "http://127.0.0.1:" + QByteArray::number(FPort) + '/'; }
    std::vector<QByteArray> RequestLines() const
    {
        std::lock_guard lock(FLock);
        std::vector<QByteArray> lines;
        for (const QByteArray& request : FRequests)
            lines.push_back(request.left(request.indexOf("\r\n")));
        return lines;
    }
    // Whole requests: head, blank line and body.
    std::vector<QByteArray> Requests() const
    {
        std::lock_guard lock(FLock);
        return FRequests;
    }
    // The value of a header of a request (case-insensitive name), empty when it has none.
    QByteArray RequestHeader(size_t Index, const QByteArray& Name) const
    {
        const std::vector<QByteArray> requests = Requests();
        if (Index >= requests.size())
            return QByteArray();
        const QByteArray request = requests[Index];
        const QByteArray head = request.left(request.indexOf("\r\n\r\n"));
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == Name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }
    QByteArray RequestBody(size_t Index) const
    {
        const std::vector<QByteArray> requests = Requests();
        if (Index >= requests.size())
            return QByteArray();
        return requests[Index].mid(requests[Index].indexOf("\r\n\r\n") + 4);
    }
    std::vector<quint16> PeerPorts() const
    {
        std::lock_guard lock(FLock);
        return FPeerPorts;
    }

    // A complete response with the status line Status ("200 OK") and Body; Headers are further
    // lines, each ended by CR LF.
    static QByteArray Response(
        const QByteArray& Status, const QByteArray& Body, const QByteArray& Headers = {})
    {
        return "HTTP/1.1 " + Status + "\r\nContent-Type: text/plain\r\n" + Headers
            + "Content-Length: " + QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body;
    }

private:
    static qsizetype ContentLength(const QByteArray& head)
    {
        for (const QByteArray& line : head.split('\n')) {
            const QByteArray l = line.trimmed().toLower();
            if (l.startsWith("content-length:"))
                return l.mid(15).trimmed().toLongLong();
        }
        return 0;
    }

    // Runs Step (a short wait) until it tells that the wait is over, the long wait has passed or the
    // server goes away, so that the test that ends the server need not wait for a client that is gone.
    template <typename F> void Patiently(F&& Step) const
    {
        const auto until = std::chrono::steady_clock::now() + qztest::LongWait;
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard lock(FLock);
                if (FEnding)
                    return;
            }
            if (Step())
                return;
        }
    }
    // Whether more of the request arrived; false when none came or none can come.
    bool MoreArrives(QTcpSocket& Socket) const
    {
        bool more = false;
        Patiently([&] {
            more = Socket.waitForReadyRead(StepMs);
            return more || Socket.state() != QAbstractSocket::ConnectedState;
        });
        return more;
    }

    void Serve(std::promise<quint16>& port)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        for (const QByteArray& response : FResponses) {
            bool connected = false;
            Patiently([&] { return connected = server.waitForNewConnection(StepMs); });
            if (!connected)
                return;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            QByteArray request;
            while (!request.contains("\r\n\r\n") && MoreArrives(*socket))
                request += socket->readAll();
            const qsizetype headEnd = request.indexOf("\r\n\r\n");
            const QByteArray head = request.left(headEnd);
            const bool chunked = head.toLower().contains("transfer-encoding: chunked");
            const qsizetype wanted = headEnd + 4 + ContentLength(head);
            while (headEnd >= 0 && (chunked ? !request.endsWith("0\r\n\r\n") : request.size() < wanted)
                && MoreArrives(*socket))
                request += socket->readAll();
            {
                std::lock_guard lock(FLock);
                FRequests.push_back(request);
                FPeerPorts.push_back(socket->peerPort());
            }
            if (FDelayMs > 0) {
                std::unique_lock lock(FLock);
                FEnd.wait_for(lock, std::chrono::milliseconds(FDelayMs), [this] { return FEnding; });
            }
            socket->write(response);
            // All of it goes to the system before the socket closes, however slowly the client reads.
            Patiently([&] {
                if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0)
                    socket->waitForBytesWritten(StepMs);
                return socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() == 0;
            });
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(2000);
        }
    }

    static constexpr int StepMs = 100;
    std::vector<QByteArray> FResponses;
    int FDelayMs = 0;
    quint16 FPort = 0;
    std::thread FThread;
    mutable std::mutex FLock;
    std::condition_variable FEnd;
    bool FEnding = false;
    std::vector<QByteArray> FRequests;
    std::vector<quint16> FPeerPorts;
};
