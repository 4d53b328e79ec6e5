#pragma once

#include "platform/rtl/SysUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Blocking TCP client sockets over POSIX sockets; every wait is bounded by poll.

QZ_DECLARE_EXCEPTION(ESocketError, Exception)

class TTcpClient {
public:
    TTcpClient() = default;
    ~TTcpClient();
    TTcpClient(const TTcpClient&) = delete;
    TTcpClient& operator=(const TTcpClient&) = delete;

    // Host is an IPv4 or IPv6 address or a name to resolve; a TimeoutMs of 0 or less waits as long as
    // the system does. Raises ESocketError when no address of the host accepts the connection.
    void Connect(const QString& Host, int Port, int TimeoutMs);
    bool Connected() const { return FSocket >= 0; }
    void Close();

    // Writes the bytes in pieces of at most ChunkSize; stops early when a write cannot proceed within
    // TimeoutMs. Gives the number of bytes written; raises ESocketError on a socket error.
    qsizetype Send(const QByteArray& Data, int TimeoutMs, qsizetype ChunkSize = 10000);
    // True when data (or the peer's end of stream) can be read within TimeoutMs.
    bool WaitReadable(int TimeoutMs);
    // One read of up to MaxBytes; empty at the peer's end of stream. Raises ESocketError on errors.
    QByteArray Receive(qsizetype MaxBytes);

private:
    int FSocket = -1;
};

// The addresses a host name resolves to (IPv4 only when IPv4Only), in the resolver's order; an
// address text gives itself. Empty when the name does not resolve.
QStringList ResolveHostAddresses(const QString& Host, bool IPv4Only);
// The name of this computer as the system knows it.
QString LocalHostName();
// Binds and listens on Port (all IPv4 interfaces) and closes the socket again; False when that fails.
bool CanListenOnPort(int Port);
// Reads an address text without wild cards (inet_pton): 4 octets, or 8 groups of 16 bits. False when
// the text is no address.
bool ParseIPv4Address(const QString& Text, quint8 (&Octets)[4]);
bool ParseIPv6Address(const QString& Text, quint16 (&Groups)[8]);
