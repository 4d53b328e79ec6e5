#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// A minimal Boost.Beast HTTP/1.1 server on 127.0.0.1 for the floors and loopback peers of benchmarks:
// keep-alive, a thread per connection. Answer gives the response to each request; a null response
// closes the connection. Responses may be built once and shared, so that the server's own work is a
// write of ready bytes.
class TBenchBeastServer {
public:
    using TRequest = boost::beast::http::request<boost::beast::http::string_body>;
    using TResponse = boost::beast::http::response<boost::beast::http::string_body>;
    using TAnswer = std::function<std::shared_ptr<const TResponse>(const TRequest&)>;

    explicit TBenchBeastServer(TAnswer Answer);
    ~TBenchBeastServer();
    TBenchBeastServer(const TBenchBeastServer&) = delete;
    TBenchBeastServer& operator=(const TBenchBeastServer&) = delete;

    int Port() const { return FPort; }

private:
    void Accept();
    void Serve(boost::asio::ip::tcp::socket& Socket) const;

    TAnswer FAnswer;
    boost::asio::io_context FContext;
    boost::asio::ip::tcp::acceptor FAcceptor;
    int FPort = 0;
    std::atomic<bool> FStopping { false };
    std::thread FThread;
    std::vector<std::thread> FConnections;
};
