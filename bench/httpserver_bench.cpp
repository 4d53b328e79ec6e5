// 50 concurrent HTTP clients making 10^4 GET requests in all on loopback against the class factory's
// HTTP server answering through TqzIndy::SetHTTPResponse, every answer checked, against the floor
// measured in the same run: the same clients against a minimal Boost.Beast server with a thread per
// connection. Counters: requests per second, latency percentiles in milliseconds and the
// ratio of the floor's requests per second to the measured server's.

#include "infrastructure/network/qzClassFactory.h"
#include "infrastructure/network/qzIndy.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr int kClients = 50;
constexpr int kRequests = 10000;

// The answer every server gives: the request's target, so that a mixed-up answer shows.
QByteArray Expected(const QByteArray& target)
{
    return "echo " + target;
}

// The floor: Beast's own synchronous server, keep-alive, a thread per connection.
class TBeastServer {
public:
    TBeastServer()
        : FAcceptor(FContext, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0))
    {
        FPort = FAcceptor.local_endpoint().port();
        FThread = std::thread([this] { Accept(); });
    }
    ~TBeastServer()
    {
        // A blocking accept wakes only for a connection.
        FStopping = true;
        beast::error_code ec;
        net::io_context wake;
        tcp::socket(wake).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), FPort), ec);
        FThread.join();
        FAcceptor.close(ec);
        for (std::thread& t : FConnections)
            t.join();
    }
    int Port() const { return FPort; }

private:
    void Accept()
    {
        while (!FStopping) {
            beast::error_code ec;
            tcp::socket socket(FContext);
            FAcceptor.accept(socket, ec);
            if (ec || FStopping)
                return;
            FConnections.emplace_back([s = std::move(socket)]() mutable { Serve(s); });
        }
    }
    static void Serve(tcp::socket& socket)
    {
        beast::flat_buffer buffer;
        beast::error_code ec;
        for (;;) {
            http::request<http::string_body> request;
            http::read(socket, buffer, request, ec);
            if (ec)
                break;
            http::response<http::string_body> response { http::status::ok, request.version() };
            response.set(http::field::content_type, "text/plain");
            const QByteArray body = Expected(QByteArray::fromStdString(std::string(request.target())));
            response.body() = body.toStdString();
            response.keep_alive(request.keep_alive());
            response.prepare_payload();
            http::write(socket, response, ec);
            if (ec || !request.keep_alive())
                break;
        }
        socket.shutdown(tcp::socket::shutdown_send, ec);
    }

    net::io_context FContext;
    tcp::acceptor FAcceptor;
    int FPort = 0;
    std::atomic<bool> FStopping { false };
    std::thread FThread;
    std::vector<std::thread> FConnections;
};

struct TLoadResult {
    double Seconds = 0;
    int Failures = 0;
    std::vector<double> Latencies; // milliseconds
};

// Every client thread keeps its own client (and so its connection) for its share of the requests.
TLoadResult RunLoad(int port)
{
    TLoadResult result;
    std::mutex lock;
    std::atomic<int> failures { 0 };
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            THttpClient client;
            std::vector<double> latencies;
            latencies.reserve(kRequests / kClients);
            for (int i = 0; i < kRequests / kClients; ++i) {
                const QByteArray target = "/item/" + QByteArray::number(c) + '/' + QByteArray::number(i);
                QElapsedTimer timer;
                timer.start();
                try {
                    const THttpResponse r
                        = client.Get("http://127.0.0.1:" + QByteArray::number(port) + target,
                            static_cast<QIODevice*>(nullptr));
                    if (r.StatusCode != 200 || r.Body != Expected(target))
                        ++failures;
                } catch (const std::exception&) {
                    ++failures;
                }
                latencies.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            std::lock_guard guard(lock);
            result.Latencies.insert(result.Latencies.end(), latencies.begin(), latencies.end());
        });
    }
    for (std::thread& t : threads)
        t.join();
    result.Seconds = double(wall.nsecsElapsed()) / 1e9;
    result.Failures = failures;
    std::sort(result.Latencies.begin(), result.Latencies.end());
    return result;
}

double Percentile(const std::vector<double>& sorted, double p)
{
    if (sorted.empty())
        return 0;
    return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

void Report(benchmark::State& State, const TLoadResult& r)
{
    if (r.Failures > 0 || int(r.Latencies.size()) != kRequests)
        State.SkipWithError("answers were wrong or missing");
    State.counters["requests_per_s"] = double(kRequests) / r.Seconds;
    State.counters["p50_ms"] = Percentile(r.Latencies, 0.50);
    State.counters["p90_ms"] = Percentile(r.Latencies, 0.90);
    State.counters["p99_ms"] = Percentile(r.Latencies, 0.99);
    State.counters["failures"] = r.Failures;
}

double gFloorRate = 0;

void BM_BeastFloor(benchmark::State& State)
{
    TBeastServer server;
    for (auto _ : State) {
        const TLoadResult r = RunLoad(server.Port());
        Report(State, r);
        gFloorRate = double(kRequests) / r.Seconds;
    }
}

void BM_FactoryServer(benchmark::State& State)
{
    TqzClassFactory factory;
    factory.ServerName = "qzBench";
    const std::unique_ptr<THttpServer> server = factory.CreateHttpServer(0, false);
    server->OnCommandGet = [](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
        TqzIndy::SetHTTPResponse(
            res, 200, Expected(req.URI), QStringLiteral("text/plain"), QString(), false, 0);
    };
    server->SetActive(true);
    for (auto _ : State) {
        const TLoadResult r = RunLoad(server->Port());
        Report(State, r);
        if (gFloorRate > 0)
            State.counters["ratio"] = gFloorRate / (double(kRequests) / r.Seconds);
    }
}

} // namespace

BENCHMARK(BM_BeastFloor)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FactoryServer)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
