#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// An HTTP server on 127.0.0.1 that answers each connection with one canned response and keeps the
// request lines it received. It serves on its own thread with blocking waits, so the test thread may
// block in a client call.
class TCannedHttpServer {
public:
    explicit TCannedHttpServer(QByteArray Response, int Connections = 1)
        : FResponse(std::move(Response))
    {
        std::promise<quint16> port;
        auto ready = port.get_future();
        FThread = std::thread(
            [this, Connections, port = std::move(port)]() mutable { Serve(Connections, port); });
        FPort = ready.get();
    }
    ~TCannedHttpServer() { FThread.join(); }
    TCannedHttpServer(const TCannedHttpServer&) = delete;
    TCannedHttpServer& operator=(const TCannedHttpServer&) = delete;

    quint16 Port() const { return FPort; }
    QByteArray Url() const { return "http://127.0.0.1:" + QByteArray::number(FPort) + '/'; }
    std::vector<QByteArray> RequestLines() const
    {
        std::lock_guard lock(FLock);
        return FRequestLines;
    }

    // A complete response with the status line Status ("200 OK") and Body.
    static QByteArray Response(const QByteArray& Status, const QByteArray& Body)
    {
        return "HTTP/1.1 " + Status + "\r\nContent-Type: text/plain\r\nContent-Length: "
            + QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body;
    }

private:
    void Serve(int connections, std::promise<quint16>& port)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        for (int i = 0; i < connections; ++i) {
            if (!server.waitForNewConnection(10000))
                return;
            std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
            QByteArray request;
            while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(10000))
                request += socket->readAll();
            {
                std::lock_guard lock(FLock);
                FRequestLines.push_back(request.left(request.indexOf("\r\n")));
            }
            socket->write(FResponse);
            socket->waitForBytesWritten(10000);
            socket->disconnectFromHost();
            if (socket->state() != QAbstractSocket::UnconnectedState)
                socket->waitForDisconnected(2000);
        }
    }

    QByteArray FResponse;
    quint16 FPort = 0;
    std::thread FThread;
    mutable std::mutex FLock;
    std::vector<QByteArray> FRequestLines;
};
