// Load on the HTTP server: 50 keep-alive clients (one libcurl handle and thread each) make 10^4 GET
// requests in all against THttpServer on loopback, answered through TqzIndy::SetHTTPResponse, and the
// same clients against a minimal Boost.Beast server (synchronous, a thread per connection) in the same
// run as the floor. Every answer is checked. Printed: requests per second and latency percentiles of
// both; the counter "ratio" is the floor's requests per second over ours (1 = as fast as the floor).
#include "infrastructure/network/qzIndy.h"
#include "platform/net/HttpServer.h"

#include <benchmark/benchmark.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <curl/curl.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = net::ip::tcp;

constexpr int Clients = 50;
constexpr int Requests = 10000;

// The floor: Beast's plain synchronous server, one thread per connection, keep-alive.
class TMinimalBeastServer {
public:
    TMinimalBeastServer()
        : FAcceptor(FIoc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0))
    {
        FPort = FAcceptor.local_endpoint().port();
        FThread = std::thread([this] { Accept(); });
    }
    ~TMinimalBeastServer()
    {
        ::shutdown(FAcceptor.native_handle(), SHUT_RDWR);
        FThread.join();
        for (std::thread& t : FConnections)
            t.join();
    }
    int Port() const { return FPort; }

private:
    void Accept()
    {
        for (;;) {
            beast::error_code ec;
            tcp::socket socket(FIoc);
            FAcceptor.accept(socket, ec);
            if (ec)
                return;
            FConnections.emplace_back([s = std::move(socket)]() mutable { Serve(s); });
        }
    }
    static void Serve(tcp::socket& Socket)
    {
        beast::flat_buffer buffer;
        beast::error_code ec;
        for (;;) {
            http::request<http::string_body> req;
            http::read(Socket, buffer, req, ec);
            if (ec)
                break;
            http::response<http::string_body> res { http::status::ok, req.version() };
            res.set(http::field::content_type, "text/plain");
            const beast::string_view target = req.target();
            res.body() = "item " + std::string(target.substr(std::min<std::size_t>(6, target.size())));
            res.keep_alive(req.keep_alive());
            res.prepare_payload();
            http::write(Socket, res, ec);
            if (ec || !res.keep_alive())
                break;
        }
        Socket.shutdown(tcp::socket::shutdown_send, ec);
    }

    net::io_context FIoc;
    tcp::acceptor FAcceptor;
    int FPort = 0;
    std::thread FThread;
    std::list<std::thread> FConnections;
};

struct TLoadResult {
    double Seconds = 0;
    int Right = 0;
    int Wrong = 0;
    std::vector<double> LatenciesMs;

    double RequestsPerSecond() const { return Right / Seconds; }
    double Percentile(double P) const
    {
        if (LatenciesMs.empty())
            return 0;
        const std::size_t i
            = std::min(LatenciesMs.size() - 1, std::size_t(P / 100.0 * double(LatenciesMs.size())));
        return LatenciesMs[i];
    }
};

size_t Append(char* Data, size_t Size, size_t Count, void* User)
{
    static_cast<std::string*>(User)->append(Data, Size * Count);
    return Size * Count;
}

// Clients threads with one keep-alive handle each share Requests; every body must name its item.
TLoadResult Load(int Port)
{
    TLoadResult result;
    std::mutex lock;
    std::vector<std::thread> threads;
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < Clients; ++c)
        threads.emplace_back([&, c] {
            CURL* h = curl_easy_init();
            std::string body;
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 30000L);
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Append);
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
            std::vector<double> latencies;
            int right = 0, wrong = 0;
            for (int i = c; i < Requests; i += Clients) {
                const std::string item = std::to_string(i);
                const std::string url = "http://127.0.0.1:" + std::to_string(Port) + "/item/" + item;
                body.clear();
                curl_easy_setopt(h, CURLOPT_URL, url.c_str());
                const auto t0 = std::chrono::steady_clock::now();
                const CURLcode rc = curl_easy_perform(h);
                latencies.push_back(
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                long code = 0;
                curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
                if (rc == CURLE_OK && code == 200 && body == "item " + item)
                    ++right;
                else
                    ++wrong;
            }
            curl_easy_cleanup(h);
            std::lock_guard guard(lock);
            result.Right += right;
            result.Wrong += wrong;
            result.LatenciesMs.insert(result.LatenciesMs.end(), latencies.begin(), latencies.end());
        });
    for (std::thread& t : threads)
        t.join();
    result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::sort(result.LatenciesMs.begin(), result.LatenciesMs.end());
    return result;
}

TLoadResult LoadFloor()
{
    TMinimalBeastServer server;
    return Load(server.Port());
}

TLoadResult LoadOurs()
{
    THttpServer server;
    server.DefaultPort = 0;
    server.Bindings = { THttpBinding { "127.0.0.1", THttpIPVersion::IPv4, 0 } };
    server.OnCommandGet = [](THttpContext&, THttpRequestInfo& req, THttpResponseInfo& res) {
        TqzIndy::SetHTTPResponse(res, 200, "item " + req.Document.mid(6).toUtf8(),
            QStringLiteral("text/plain"), QString(), false, 0);
    };
    server.SetActive(true);
    return Load(server.Port());
}

void Print(const char* Name, const TLoadResult& R)
{
    std::printf(
        "  %-14s %9.0f req/s   p50 %7.3f ms   p90 %7.3f ms   p99 %7.3f ms   right %d   wrong or lost %d\n",
        Name, R.RequestsPerSecond(), R.Percentile(50), R.Percentile(90), R.Percentile(99), R.Right,
        Requests - R.Right);
}

void BM_HttpServerLoad(benchmark::State& State)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    TLoadResult floor, ours;
    for (auto _ : State) {
        // Two rounds each, alternating, keep the better: the machine is shared and noisy.
        for (int round = 0; round < 2; ++round) {
            const TLoadResult f = LoadFloor();
            const TLoadResult o = LoadOurs();
            if (round == 0 || f.RequestsPerSecond() > floor.RequestsPerSecond())
                floor = f;
            if (round == 0 || o.RequestsPerSecond() > ours.RequestsPerSecond())
                ours = o;
        }
        State.SetIterationTime(ours.Seconds);
    }
    std::printf("\nhttpserver: %d clients, %d keep-alive requests on loopback\n", Clients, Requests);
    Print("minimal Beast", floor);
    Print("THttpServer", ours);
    std::printf(
        "  ratio (floor req/s over ours): %.2f\n\n", floor.RequestsPerSecond() / ours.RequestsPerSecond());
    State.counters["ratio"] = floor.RequestsPerSecond() / ours.RequestsPerSecond();
    State.counters["rps"] = ours.RequestsPerSecond();
    State.counters["rps_floor"] = floor.RequestsPerSecond();
    State.counters["p50_ms"] = ours.Percentile(50);
    State.counters["p90_ms"] = ours.Percentile(90);
    State.counters["p99_ms"] = ours.Percentile(99);
    State.counters["p99_floor_ms"] = floor.Percentile(99);
    State.counters["lost"] = Requests - ours.Right;
    if (ours.Right != Requests || floor.Right != Requests)
        State.SkipWithError("answers were wrong or lost");
}

} // namespace

BENCHMARK(BM_HttpServerLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
