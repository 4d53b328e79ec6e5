/*
 * Exercises the blocking TCP client against a real loopback listener. It covers connecting,
 * bounded waits for readability, sending a payload larger than one read, reading replies in
 * limited chunks, end of stream and use after Close. It then checks connect failures and the
 * address parsing and name resolution helpers.
 */
#include "platform/net/TcpClient.h"

#include "qzTestWait.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening socket on 127.0.0.1 and the port it got.
struct Listener {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    // The zero port left in the value-initialised address makes the kernel pick a free port, which
    // getsockname then reports back.
    Listener()
    {
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd, 4);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
    }
    ~Listener() { ::close(fd); }
};

TEST(TcpClient, SendsReceivesAndWaitsWithBounds)
{
    Listener listener;
    TTcpClient client;
    client.Connect("127.0.0.1", listener.port, qztest::LongWaitMs);
    ASSERT_TRUE(client.Connected());
    const int peer = ::accept(listener.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    // Nothing has been sent yet, so a short wait must time out with false.
    EXPECT_FALSE(client.WaitReadable(50));
    const QByteArray data(30000, 'd');
    EXPECT_EQ(client.Send(data, qztest::LongWaitMs, 7000), data.size());
    QByteArray got;
    char buffer[65536];
    // TCP may deliver the payload in several pieces, so reading loops until every byte has
    // arrived.
    while (got.size() < data.size()) {
        const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        got.append(buffer, n);
    }
    EXPECT_EQ(got, data);

    ::send(peer, "answer", 6, MSG_NOSIGNAL);
    ASSERT_TRUE(client.WaitReadable(qztest::LongWaitMs));
    // Receive returns at most the requested count and leaves the rest for the next call.
    EXPECT_EQ(client.Receive(3), "ans");
    EXPECT_EQ(client.Receive(100), "wer");
    ::close(peer);
    // After the peer closes, the socket becomes readable and Receive returns an empty array to
    // signal end of stream.
    ASSERT_TRUE(client.WaitReadable(qztest::LongWaitMs));
    EXPECT_EQ(client.Receive(100), "");
    client.Close();
    EXPECT_FALSE(client.Connected());
    EXPECT_THROW(client.Receive(1), ESocketError);
}

TEST(TcpClient, ConnectFailuresRaise)
{
    int port = 0;
    {
        // The listener is closed at the end of this block, so nothing listens on its port and a
        // connect there is refused.
        Listener closed;
        port = closed.port;
    }
    TTcpClient client;
    EXPECT_THROW(client.Connect("127.0.0.1", port, 500), ESocketError);
    EXPECT_THROW(client.Connect("no-such-host.invalid", 80, 500), ESocketError);
    EXPECT_THROW(client.Connect("127.0.0.1", 0, 500), ESocketError);
    EXPECT_FALSE(client.Connected());
}

TEST(TcpClient, AddressesAreReadAndResolved)
{
    quint16 groups[8];
    ASSERT_TRUE(ParseIPv6Address("::ffff:1.2.3.4", groups));
    EXPECT_EQ(groups[5], 0xffff);
    EXPECT_EQ(groups[6], 0x0102);
    EXPECT_EQ(groups[7], 0x0304);
    // An address with two double colons is rejected, as is an IPv4 octet above 255.
    EXPECT_FALSE(ParseIPv6Address("1::2::3", groups));
    quint8 octets[4];
    ASSERT_TRUE(ParseIPv4Address("10.0.0.255", octets));
    EXPECT_EQ(octets[3], 255);
    EXPECT_FALSE(ParseIPv4Address("10.0.0.256", octets));
    EXPECT_EQ(ResolveHostAddresses("127.0.0.1", true), QStringList { "127.0.0.1" });
    EXPECT_TRUE(ResolveHostAddresses("localhost", true).contains("127.0.0.1"));
    EXPECT_TRUE(ResolveHostAddresses("no-such-host.invalid", false).isEmpty());
    EXPECT_FALSE(LocalHostName().isEmpty());
    EXPECT_FALSE(CanListenOnPort(0));
}

} // namespace
