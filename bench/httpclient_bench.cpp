// GET requests of large bodies held in memory on loopback, against floors measured in the same run
// with libcurl called directly, the body written into a std::string sized once from the announced
// length: THttpClient keeping its client (and connection) against one easy handle kept between
// requests, and TqzIndy::HTTPGet (a client of the class factory per request, freed after it) against
// a new easy handle per request. A minimal Boost.Beast server started here answers every request with
// a body of the asked size. Rounds are interleaved; counters: the median milliseconds of one request
// and the ratio of each median to its floor's, at two body sizes so that growth shows.

#include "infrastructure/network/qzIndy.h"
#include "platform/net/HttpClient.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr int kRounds = 9;

// A body of recognisable bytes, so that a short or shifted answer shows.
std::string BodyOfSize(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = char('a' + (i * 7 + i / 4093) % 26);
    return body;
}

// Answers GET /<size> with a body of that many bytes; keep-alive, a thread per connection. Responses
// are built once per size, so the server's own work is a write of ready bytes.
class TBodyServer {
public:
    explicit TBodyServer(const std::vector<size_t>& Sizes)
        : FAcceptor(FContext, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0))
    {
        for (size_t size : Sizes) {
            auto response = std::make_shared<http::response<http::string_body>>(http::status::ok, 11);
            response->set(http::field::content_type, "application/octet-stream");
            response->body() = BodyOfSize(size);
            response->keep_alive(true);
            response->prepare_payload();
            FResponses[std::to_string(size)] = response;
        }
        FPort = FAcceptor.local_endpoint().port();
        FThread = std::thread([this] { Accept(); });
    }
    ~TBodyServer()
    {
        FStopping = true;
        beast::error_code ec;
        net::io_context wake;
        tcp::socket(wake).connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), FPort), ec);
        FThread.join();
        FAcceptor.close(ec);
        for (std::thread& t : FConnections)
            t.join();
    }
    QByteArray Url(size_t Size) const
    {
        return "http://127.0.0.1:" + QByteArray::number(FPort) + '/' + QByteArray::number(qulonglong(Size));
    }

private:
    void Accept()
    {
        while (!FStopping) {
            beast::error_code ec;
            tcp::socket socket(FContext);
            FAcceptor.accept(socket, ec);
            if (ec || FStopping)
                return;
            FConnections.emplace_back([this, s = std::move(socket)]() mutable { Serve(s); });
        }
    }
    void Serve(tcp::socket& socket) const
    {
        beast::flat_buffer buffer;
        beast::error_code ec;
        for (;;) {
            http::request<http::empty_body> request;
            http::read(socket, buffer, request, ec);
            if (ec)
                break;
            const auto found = FResponses.find(std::string(request.target().substr(1)));
            if (found == FResponses.end())
                break;
            http::write(socket, *found->second, ec);
            if (ec || !request.keep_alive())
                break;
        }
        socket.shutdown(tcp::socket::shutdown_send, ec);
    }

    net::io_context FContext;
    tcp::acceptor FAcceptor;
    int FPort = 0;
    std::map<std::string, std::shared_ptr<http::response<http::string_body>>> FResponses;
    std::atomic<bool> FStopping { false };
    std::thread FThread;
    std::vector<std::thread> FConnections;
};

// The floor: one easy handle kept between requests, the body written into a string sized once from
// the announced length, as a careful caller of libcurl would write it.
class TCurlFloor {
public:
    TCurlFloor() { FHandle = curl_easy_init(); }
    ~TCurlFloor() { curl_easy_cleanup(FHandle); }
    size_t Get(const QByteArray& Url)
    {
        std::string body;
        FBody = &body;
        curl_easy_setopt(FHandle, CURLOPT_URL, Url.constData());
        curl_easy_setopt(FHandle, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(FHandle, CURLOPT_WRITEDATA, this);
        if (curl_easy_perform(FHandle) != CURLE_OK)
            return 0;
        return body.size();
    }

private:
    static size_t Append(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<TCurlFloor*>(user);
        if (self->FBody->capacity() < 16) {
            curl_off_t length = -1;
            curl_easy_getinfo(self->FHandle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length > 0)
                self->FBody->reserve(size_t(length));
        }
        self->FBody->append(data, size * count);
        return size * count;
    }

    CURL* FHandle = nullptr;
    std::string* FBody = nullptr;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

template <typename F> double TimeMs(F&& f)
{
    QElapsedTimer timer;
    timer.start();
    f();
    return double(timer.nsecsElapsed()) / 1e6;
}

void BM_HttpClientBodies(benchmark::State& State)
{
    const std::vector<size_t> sizes { 1000000, 10000000 };
    TBodyServer server(sizes);
    TCurlFloor floor;
    THttpClient client;
    bool wrong = false;
    for (auto _ : State) {
        for (size_t size : sizes) {
            const QByteArray url = server.Url(size);
            const std::string expected = BodyOfSize(size);
            std::vector<double> floorMs, clientMs, freshFloorMs, indyMs;
            // A first request of each kind opens its connection and warms the allocator.
            wrong = wrong || floor.Get(url) != size;
            wrong = wrong || client.Get(url, nullptr).Body.size() != qsizetype(size);
            for (int round = 0; round < kRounds; ++round) {
                floorMs.push_back(TimeMs([&] { wrong = wrong || floor.Get(url) != size; }));
                clientMs.push_back(TimeMs([&] {
                    const THttpResponse r = client.Get(url, nullptr);
                    wrong = wrong || r.StatusCode != 200 || r.Body.size() != qsizetype(size);
                }));
                freshFloorMs.push_back(TimeMs([&] { wrong = wrong || TCurlFloor().Get(url) != size; }));
                indyMs.push_back(TimeMs([&] {
                    const QByteArray body = TqzIndy::HTTPGet(QString::fromLatin1(url));
                    wrong = wrong || body.size() != qsizetype(size);
                }));
            }
            const THttpResponse check = client.Get(url, nullptr);
            wrong = wrong || std::string_view(check.Body.constData(), size_t(check.Body.size())) != expected;
            const std::string mb = std::to_string(size / 1000000) + "MB";
            State.counters["curl_ms_" + mb] = Median(floorMs);
            State.counters["client_ms_" + mb] = Median(clientMs);
            State.counters["client_ratio_" + mb] = Median(clientMs) / Median(floorMs);
            State.counters["curl_new_handle_ms_" + mb] = Median(freshFloorMs);
            State.counters["indy_ms_" + mb] = Median(indyMs);
            State.counters["indy_ratio_" + mb] = Median(indyMs) / Median(freshFloorMs);
        }
    }
    if (wrong)
        State.SkipWithError("a body came back wrong");
}

} // namespace

BENCHMARK(BM_HttpClientBodies)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
