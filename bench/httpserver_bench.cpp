// The class factory's HTTP server under 50 keep-alive clients (wrk, two threads, two seconds) against
// the floors measured in the same run on loopback: nginx serving the same static file, and a minimal
// Boost.Beast server with a thread per connection answering the dynamic request. Each at two sizes of
// the answer (1 KiB and 16 KiB). A single round's p99 swings several times over on a shared machine,
// so floor and server take five interleaved rounds and each figure is the median of its rounds.
// Counters: requests per second, p50 and p99 latency in milliseconds, the ratios floor rate / server
// rate and server p99 / floor p99 of those medians, and the server's p99 in its first round
// (cold_p99_ms: the connections meet a server that has not started a connection thread yet).
//
// BM_SessionMemory: the server's memory (resident set of this process) after 10^5 cookie-less
// requests against its memory before them, answered in the file form of TqzIndy::SetHTTPResponse and
// by a handler that keeps every session (bounded by MaxSessions).

#include "infrastructure/network/qzClassFactory.h"
#include "infrastructure/network/qzIndy.h"
#include "platform/net/HttpServer.h"
#include "support/qzBenchBeastServer.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

constexpr int kClients = 50;
constexpr const char* kDuration = "2s";
constexpr int kRounds = 5;
const int kSizes[] = { 1024, 16 * 1024 };

QByteArray Payload(int Size)
{
    QByteArray data(Size, 'x');
    for (int i = 0; i < Size; i += 64)
        data[i] = '\n';
    return data;
}

// The floor of the dynamic answer: Beast's own synchronous server, keep-alive, a thread per connection,
// building each answer as it is asked for.
std::shared_ptr<const TBenchBeastServer::TResponse> DynamicAnswer(const TBenchBeastServer::TRequest& Request)
{
    const int size = std::atoi(std::string(Request.target().substr(Request.target().rfind('/') + 1)).c_str());
    auto response = std::make_shared<TBenchBeastServer::TResponse>(http::status::ok, Request.version());
    response->set(http::field::content_type, "text/plain");
    response->body() = Payload(size).toStdString();
    response->keep_alive(Request.keep_alive());
    response->prepare_payload();
    return response;
}

int FreePort()
{
    net::io_context ioc;
    tcp::acceptor a(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

bool Accepts(int Port)
{
    beast::error_code ec;
    net::io_context ioc;
    tcp::socket s(ioc);
    s.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(Port)), ec);
    return !ec;
}

// An installation whose public folder holds the files "file<size>.txt", and nginx serving that folder.
class TInstallation {
public:
    TInstallation()
    {
        qputenv("TEVRASYS", QFile::encodeName(FDir.path()));
        qputenv("TEVRA_REGISTRY_ROOT", QFile::encodeName(FDir.filePath(QStringLiteral("registry"))));
        QDir().mkpath(Pub());
        // nginx's workers may run as another user: they must reach the files.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QFile::setPermissions(FDir.path(), open);
        for (const int size : kSizes) {
            QFile f(Pub() + QStringLiteral("file%1.txt").arg(size));
            f.open(QIODevice::WriteOnly);
            f.write(Payload(size));
        }
    }
    ~TInstallation()
    {
        if (FNginx.state() != QProcess::NotRunning) {
            FNginx.terminate();
            FNginx.waitForFinished(5000);
        }
    }
    QString Pub() const { return FDir.path() + QStringLiteral("/sys/pub/"); }

    // nginx with its usual worker count on a free loopback port; 0 when it cannot start.
    int StartNginx()
    {
        const QString nginx
            = QStandardPaths::findExecutable(QStringLiteral("nginx"), { "/usr/sbin", "/usr/bin" });
        if (nginx.isEmpty())
            return 0;
        const int port = FreePort();
        const QString conf = FDir.filePath(QStringLiteral("nginx.conf"));
        QFile f(conf);
        f.open(QIODevice::WriteOnly);
        f.write(
            QStringLiteral("daemon off; worker_processes auto; pid %1/nginx.pid; error_log %1/error.log;\n"
                           "events { worker_connections 1024; }\n"
                           "http { access_log off; keepalive_requests 1000000;\n"
                           " client_body_temp_path %1; proxy_temp_path %1; fastcgi_temp_path %1;\n"
                           " uwsgi_temp_path %1; scgi_temp_path %1;\n"
                           " server { listen 127.0.0.1:%2; root %3; location /pub/ { alias %3; } } }\n")
                .arg(FDir.path())
                .arg(port)
                .arg(Pub())
                .toUtf8());
        f.close();
        FNginx.start(nginx, { QStringLiteral("-p"), FDir.path(), QStringLiteral("-c"), conf });
        for (int i = 0; i < 200 && !Accepts(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Accepts(port) ? port : 0;
    }

private:
    QTemporaryDir FDir;
    QProcess FNginx;
};

struct TLoad {
    double Rate = 0;
    double P50 = 0;
    double P99 = 0;
    bool Ok = false;
};

double Milliseconds(const QString& Value)
{
    static const QRegularExpression re(QStringLiteral("^([0-9.]+)(us|ms|s)$"));
    const auto m = re.match(Value.trimmed());
    if (!m.hasMatch())
        return 0;
    const double v = m.captured(1).toDouble();
    return m.captured(2) == QLatin1String("us") ? v / 1000
        : m.captured(2) == QLatin1String("s")   ? v * 1000
                                                : v;
}

// wrk against the URL; every answer must have been 200.
TLoad RunWrk(int Port, const QString& Path)
{
    TLoad load;
    QProcess wrk;
    wrk.start(QStringLiteral("wrk"),
        { QStringLiteral("-t2"), QStringLiteral("-c%1").arg(kClients), QStringLiteral("-d%1").arg(kDuration),
            QStringLiteral("--latency"), QStringLiteral("http://127.0.0.1:%1%2").arg(Port).arg(Path) });
    if (!wrk.waitForFinished(60000))
        return load;
    const QString out = QString::fromUtf8(wrk.readAllStandardOutput());
    static const QRegularExpression rate(QStringLiteral("Requests/sec:\\s+([0-9.]+)"));
    static const QRegularExpression p50(QStringLiteral("\\n\\s+50%\\s+(\\S+)"));
    static const QRegularExpression p99(QStringLiteral("\\n\\s+99%\\s+(\\S+)"));
    load.Rate = rate.match(out).captured(1).toDouble();
    load.P50 = Milliseconds(p50.match(out).captured(1));
    load.P99 = Milliseconds(p99.match(out).captured(1));
    load.Ok = load.Rate > 0 && !out.contains(QLatin1String("Non-2xx"))
        && !out.contains(QLatin1String("Socket errors"));
    return load;
}

std::unique_ptr<THttpServer> StartFactoryServer()
{
    TqzClassFactory factory;
    factory.ServerName = "qzBench";
    auto server = factory.CreateHttpServer(0, false);
    server->Bindings = { THttpBinding { "127.0.0.1", THttpIPVersion::IPv4, 0 } };
    server->OnCommandGet = [](THttpContext& ctx, THttpRequestInfo& req, THttpResponseInfo& res) {
        if (req.Document.startsWith(QLatin1String("/pub/")))
            TqzIndy::SetHTTPResponse(req, res, ctx, QString(), 1);
        else if (req.Document.startsWith(QLatin1String("/dyn/")))
            TqzIndy::SetHTTPResponse(res, 200, Payload(req.Document.mid(5).toInt()),
                QStringLiteral("text/plain"), QString(), false, 0);
        else if (req.Document == QLatin1String("/keep")) {
            res.ContentType = QStringLiteral("text/plain");
            res.ContentText = "kept";
        }
    };
    server->SetActive(true);
    return server;
}

// Each figure of the loads is the median of its rounds.
TLoad Median(const std::vector<TLoad>& Loads)
{
    auto median = [&](double TLoad::*Field) {
        std::vector<double> values;
        for (const TLoad& l : Loads)
            values.push_back(l.*Field);
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    };
    TLoad m;
    m.Rate = median(&TLoad::Rate);
    m.P50 = median(&TLoad::P50);
    m.P99 = median(&TLoad::P99);
    m.Ok = !Loads.empty()
        && std::all_of(Loads.begin(), Loads.end(), [](const TLoad& l) { return l.Ok; });
    return m;
}

// Rounds of the floor and the server, one after the other, reported as medians.
void Compare(benchmark::State& State, int Floor, int Server, const QString& Path)
{
    std::vector<TLoad> floors;
    std::vector<TLoad> ours;
    for (int round = 0; round < kRounds; ++round) {
        floors.push_back(RunWrk(Floor, Path));
        ours.push_back(RunWrk(Server, Path));
    }
    const TLoad floor = Median(floors);
    const TLoad server = Median(ours);
    if (!server.Ok || !floor.Ok) {
        State.SkipWithError("wrk failed or answers were not 200 (are nginx and wrk installed?)");
        return;
    }
    State.counters["requests_per_s"] = server.Rate;
    State.counters["p50_ms"] = server.P50;
    State.counters["p99_ms"] = server.P99;
    State.counters["cold_p99_ms"] = ours.front().P99;
    State.counters["floor_requests_per_s"] = floor.Rate;
    State.counters["floor_p99_ms"] = floor.P99;
    State.counters["ratio"] = floor.Rate / server.Rate;
    State.counters["p99_ratio"] = floor.P99 > 0 ? server.P99 / floor.P99 : 0;
}

// Static file: the file form of SetHTTPResponse against nginx serving the same folder.
void BM_StaticFileAgainstNginx(benchmark::State& State)
{
    const int size = int(State.range(0));
    TInstallation installation;
    const int nginx = installation.StartNginx();
    if (nginx == 0) {
        State.SkipWithError("nginx could not be started");
        return;
    }
    const auto server = StartFactoryServer();
    const QString path = QStringLiteral("/pub/file%1.txt").arg(size);
    for (auto _ : State)
        Compare(State, nginx, server->Port(), path);
}

// Dynamic answer: the content form of SetHTTPResponse against the minimal Beast server.
void BM_DynamicAgainstBeast(benchmark::State& State)
{
    const int size = int(State.range(0));
    TBenchBeastServer beastServer(DynamicAnswer);
    const auto server = StartFactoryServer();
    const QString path = QStringLiteral("/dyn/%1").arg(size);
    for (auto _ : State)
        Compare(State, beastServer.Port(), server->Port(), path);
}

qint64 ResidentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Count cookie-less GETs of Target over one keep-alive connection per thread.
bool RawRequests(int Port, const QByteArray& Target, int Threads, int Count)
{
    std::atomic<bool> ok { true };
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(quint16(Port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ok = false;
                ::close(fd);
                return;
            }
            const QByteArray request = "GET " + Target + " HTTP/1.1\r\nHost: x\r\n\r\n";
            QByteArray data;
            char buf[65536];
            for (int i = 0; i < Count / Threads && ok; ++i) {
                if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size()) {
                    ok = false;
                    break;
                }
                for (;;) {
                    const qsizetype end = data.indexOf("\r\n\r\n");
                    if (end >= 0) {
                        const qsizetype cl = data.indexOf("Content-Length: ");
                        const qsizetype length = cl < 0 || cl > end
                            ? 0
                            : data.mid(cl + 16, data.indexOf('\r', cl) - cl - 16).toLongLong();
                        if (data.size() >= end + 4 + length) {
                            if (!data.startsWith("HTTP/1.1 200"))
                                ok = false;
                            data.remove(0, end + 4 + length);
                            break;
                        }
                    }
                    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) {
                        ok = false;
                        break;
                    }
                    data.append(buf, n);
                }
            }
            ::close(fd);
        });
    for (std::thread& t : threads)
        t.join();
    return ok;
}

void BM_SessionMemory(benchmark::State& State)
{
    TInstallation installation;
    const QByteArray target = State.range(0) == 0 ? QByteArray("/pub/file1024.txt") : QByteArray("/keep");
    const auto server = StartFactoryServer();
    for (auto _ : State) {
        // A first round sets up the connections' threads and the allocator's arenas.
        if (!RawRequests(server->Port(), target, 4, 20000)) {
            State.SkipWithError("requests failed");
            return;
        }
        const qint64 before = ResidentBytes();
        QElapsedTimer timer;
        timer.start();
        if (!RawRequests(server->Port(), target, 4, 100000)) {
            State.SkipWithError("requests failed");
            return;
        }
        const qint64 after = ResidentBytes();
        State.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        State.counters["rss_before_mb"] = double(before) / 1048576;
        State.counters["rss_after_mb"] = double(after) / 1048576;
        State.counters["ratio"] = double(after) / double(before);
        State.counters["sessions"] = server->SessionCount();
    }
}

} // namespace

BENCHMARK(BM_StaticFileAgainstNginx)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DynamicAgainstBeast)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Argument 0: file answers; 1: a handler that keeps every session.
BENCHMARK(BM_SessionMemory)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
