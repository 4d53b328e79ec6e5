#include "qzBenchBeastServer.h"

#include <boost/beast/core.hpp>

namespace {

boost::asio::ip::tcp::endpoint BenchLoopback(unsigned short Port)
{
    return { boost::asio::ip::make_address("127.0.0.1"), Port };
}

} // namespace

TBenchBeastServer::TBenchBeastServer(TAnswer Answer)
    : FAnswer(std::move(Answer))
    , FAcceptor(FContext, BenchLoopback(0))
{
    FPort = FAcceptor.local_endpoint().port();
    FThread = std::thread([this] { Accept(); });
}

TBenchBeastServer::~TBenchBeastServer()
{
    // A blocking accept wakes only for a connection.
    FStopping = true;
    boost::beast::error_code ec;
    boost::asio::io_context wake;
    boost::asio::ip::tcp::socket(wake).connect(BenchLoopback((unsigned short)FPort), ec);
    FThread.join();
    FAcceptor.close(ec);
    for (std::thread& t : FConnections)
        t.join();
}

void TBenchBeastServer::Accept()
{
    while (!FStopping) {
        boost::beast::error_code ec;
        boost::asio::ip::tcp::socket socket(FContext);
        FAcceptor.accept(socket, ec);
        if (ec || FStopping)
            return;
        // The socket moves into the lambda, so it lives as long as its thread; only the accept
        // thread touches FConnections until the destructor joins it.
        FConnections.emplace_back([this, s = std::move(socket)]() mutable { Serve(s); });
    }
}

void TBenchBeastServer::Serve(boost::asio::ip::tcp::socket& Socket) const
{
    boost::beast::flat_buffer buffer;
    boost::beast::error_code ec;
    for (;;) {
        TRequest request;
        boost::beast::http::read(Socket, buffer, request, ec);
        if (ec)
            break;
        const std::shared_ptr<const TResponse> response = FAnswer(request);
        // Serve stops at a read error, a null answer, or a request or response that is not
        // keep-alive.
        if (!response)
            break;
        boost::beast::http::write(Socket, *response, ec);
        if (ec || !request.keep_alive() || !response->keep_alive())
            break;
    }
    // Shutting down the send side signals end of stream to the peer; the socket itself closes when
    // the thread's lambda is destroyed.
    Socket.shutdown(boost::asio::ip::tcp::socket::shutdown_send, ec);
}
