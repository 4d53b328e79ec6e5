// GET requests of large bodies held in memory on loopback, against floors measured in the same run
// with libcurl called directly, the body written into a std::string sized once from the announced
// length: THttpClient keeping its client (and connection) against one easy handle kept between
// requests, and TqzIndy::HTTPGet (a client of the class factory per request, freed after it) against
// a new easy handle per request. A minimal Boost.Beast server started here answers every request with
// a body of the asked size. Rounds are interleaved; counters: the median milliseconds of one request
// and the ratio of each median to its floor's, at two body sizes so that growth shows.

#include "infrastructure/network/qzIndy.h"
#include "platform/net/HttpClient.h"
#include "support/qzBenchBeastServer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace http = boost::beast::http;

constexpr int kRounds = 9;

// A body of recognisable bytes, so that a short or shifted answer shows.
std::string BodyOfSize(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = char('a' + (i * 7 + i / 4093) % 26);
    return body;
}

// Answers GET /<size> with a body of that many bytes, each response built once.
class TBodyServer {
public:
    explicit TBodyServer(const std::vector<size_t>& Sizes)
        : FServer([this](const TBenchBeastServer::TRequest& request) { return Answer(request); })
    {
        for (size_t size : Sizes) {
            auto response = std::make_shared<TBenchBeastServer::TResponse>(http::status::ok, 11);
            response->set(http::field::content_type, "application/octet-stream");
            response->body() = BodyOfSize(size);
            response->keep_alive(true);
            response->prepare_payload();
            FResponses[std::to_string(size)] = response;
        }
    }
    QByteArray Url(size_t Size) const
    {
        return "http://127.0.0.1:" + QByteArray::number(FServer.Port()) + '/'
            + QByteArray::number(qulonglong(Size));
    }

private:
    std::shared_ptr<const TBenchBeastServer::TResponse> Answer(
        const TBenchBeastServer::TRequest& request) const
    {
        const auto found = FResponses.find(std::string(request.target().substr(1)));
        return found == FResponses.end() ? nullptr : found->second;
    }

    // Filled before the first request arrives; only read afterwards.
    std::map<std::string, std::shared_ptr<const TBenchBeastServer::TResponse>> FResponses;
    TBenchBeastServer FServer;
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
