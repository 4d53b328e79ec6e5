#include "platform/net/HttpServer.h"

#include "qzTestHttp.h"
#include "qzTestWait.h"

#include <QScopeGuard>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

// The guard that StartLocal gives back stops the server when it goes, waiting for a handler that is
// still running: once it has gone, the server is inactive, its handler has returned and its port takes
// no connection. The handler is held until the stop has begun (the server closes a silent connection),
// so a guard that stopped nothing would leave it held.
TEST(QzTestSupport, StartLocalsGuardStopsTheServerAndWaitsForItsHandlerWhenItGoes)
{
    std::mutex lock;
    std::condition_variable changed;
    bool letGo = false;
    std::atomic<bool> entered { false };
    std::atomic<bool> returned { false };
    auto release = [&] {
        {
            std::lock_guard guard(lock);
            letGo = true;
        }
        changed.notify_all();
    };
    THttpServer server;
    // The held request is answered whole once let go, not cut off.
    server.TerminateWaitTime = qztest::LongWaitMs;
    std::optional<TRawHttpConnection> silent;
    std::optional<TRawHttpConnection> held;
    std::atomic<bool> over { false };
    std::thread releaser;
    // Lets the handler go and ends the releaser however the test ends.
    const auto join = qScopeGuard([&] {
        over = true;
        release();
        if (releaser.joinable())
            releaser.join();
    });
    int port = 0;
    {
        const auto running
            = StartLocal(server, [&](THttpContext&, THttpRequestInfo&, THttpResponseInfo& res) {
                  entered = true;
                  {
                      std::unique_lock guard(lock);
                      changed.wait(guard, [&] { return letGo; });
                  }
                  res.ContentType = QStringLiteral("text/plain");
                  res.ContentText = "let go";
                  returned = true;
              });
        port = server.Port();
        silent.emplace(port);
        ASSERT_TRUE(silent->Connected());
        releaser = std::thread([&] {
            while (!over && !silent->ClosedByPeer(20)) { }
            release();
        });
        held.emplace(port);
        ASSERT_TRUE(held->Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
        ASSERT_TRUE(qztest::WaitUntil([&] { return entered.load(); }));
        EXPECT_FALSE(returned);
    }
    EXPECT_TRUE(returned) << "the guard went while its server's handler was still running";
    EXPECT_FALSE(server.Active());
    EXPECT_TRUE(server.ListeningPorts().empty());
    EXPECT_FALSE(TRawHttpConnection(port).Connected()) << "port " << port << " still takes connections";
    // The answer came before the stop ended; a server left running answers once the handler is let go.
    release();
    const QByteArray answer = held->ReadResponse();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << answer.toStdString();
    EXPECT_TRUE(answer.endsWith("let go")) << answer.toStdString();
}
