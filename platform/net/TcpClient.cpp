/*
 * Implements a blocking TCP client on POSIX sockets, plus a few address helpers. Connect tries
 * each resolved address with a non-blocking connect bounded by poll and keeps the first socket
 * that connects. That socket stays non-blocking, so Send waits with poll before each piece and
 * Receive makes a single recv that does not wait. The free functions resolve names, read address
 * texts with inet_pton and test whether a port can be bound.
 */
#include "platform/net/TcpClient.h"
#include "platform/rtl/Utf.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct AddrInfoDeleter {
    void operator()(addrinfo* p) const { ::freeaddrinfo(p); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoDeleter>;

AddrInfoPtr Resolve(const QString& Host, int Port, int family)
{
    addrinfo hints {};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    const QByteArray port = QByteArray::number(Port);
    const int rc
        = ::getaddrinfo(Host.toUtf8().constData(), Port > 0 ? port.constData() : nullptr, &hints, &result);
    if (rc != 0)
        return nullptr;
    return AddrInfoPtr(result);
}

// Waits for Events; a negative TimeoutMs waits without bound. Retries on interrupts.
int PollFor(int fd, short events, int timeoutMs)
{
    pollfd p { fd, events, 0 };
    for (;;) {
        const int rc = ::poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        return rc;
    }
}

} // namespace

TTcpClient::~TTcpClient()
{
    Close();
}

void TTcpClient::Close()
{
    if (FSocket >= 0)
        ::close(FSocket);
    FSocket = -1;
}

void TTcpClient::Connect(const QString& Host, int Port, int TimeoutMs)
{
    Close();
    if (Port <= 0 || Port > 65535)
        throw ESocketError(QStringLiteral("invalid port %1").arg(Port));
    AddrInfoPtr list = Resolve(Host, Port, AF_UNSPEC);
    if (!list)
        throw ESocketError(QStringLiteral("host %1 not found").arg(Host));
    // ECONNREFUSED is the reported reason unless some candidate address sets a more specific
    // error.
    int lastError = ECONNREFUSED;
    for (addrinfo* a = list.get(); a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc < 0 && errno == EINPROGRESS) {
            // The non-blocking connect finishes in the background; the socket turning writable
            // means it has ended, and SO_ERROR tells whether it succeeded. A poll timeout moves on
            // to the next address with ETIMEDOUT.
            rc = PollFor(fd, POLLOUT, TimeoutMs > 0 ? TimeoutMs : -1);
            if (rc == 0) {
                lastError = ETIMEDOUT;
                ::close(fd);
                continue;
            }
            int error = 0;
            socklen_t len = sizeof error;
            if (rc < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) < 0)
                error = errno;
            // rc and errno are rewritten so that the shared failure check below handles both the
            // immediate and the delayed outcome.
            rc = error == 0 ? 0 : -1;
            errno = error;
        }
        if (rc < 0) {
            lastError = errno;
            ::close(fd);
            continue;
        }
        FSocket = fd;
        return;
    }
    throw ESocketError(
        QStringLiteral("connection to %1:%2 failed: %3").arg(Host).arg(Port).arg(ErrnoText(lastError)));
}

qsizetype TTcpClient::Send(const QByteArray& Data, int TimeoutMs, qsizetype ChunkSize)
{
    if (FSocket < 0)
        throw ESocketError(QStringLiteral("socket not connected"));
    qsizetype sent = 0;
    while (sent < Data.size()) {
        // A TimeoutMs of 0 or less polls without bound; a timeout ends the loop and returns the
        // bytes sent so far, for example 20000 of 30000 when the third piece cannot be written in
        // time.
        const int rc = PollFor(FSocket, POLLOUT, TimeoutMs > 0 ? TimeoutMs : -1);
        if (rc < 0)
            throw ESocketError(ErrnoText(errno));
        if (rc == 0)
            break;
        // Each call sends at most ChunkSize bytes; a short send just advances the offset, and the
        // next round polls again.
        const qsizetype piece = std::min(ChunkSize, Data.size() - sent);
        const ssize_t n = ::send(FSocket, Data.constData() + sent, size_t(piece), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                continue;
            throw ESocketError(ErrnoText(errno));
        }
        if (n == 0)
            break;
        sent += n;
    }
    return sent;
}

bool TTcpClient::WaitReadable(int TimeoutMs)
{
    if (FSocket < 0)
        return false;
    // Unlike Send, a TimeoutMs of 0 or less here only checks the socket, without waiting.
    const int rc = PollFor(FSocket, POLLIN, TimeoutMs > 0 ? TimeoutMs : 0);
    if (rc < 0)
        throw ESocketError(ErrnoText(errno));
    return rc > 0;
}

QByteArray TTcpClient::Receive(qsizetype MaxBytes)
{
    if (FSocket < 0)
        throw ESocketError(QStringLiteral("socket not connected"));
    QByteArray buffer(MaxBytes, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::recv(FSocket, buffer.data(), size_t(MaxBytes), 0);
        if (n < 0 && errno == EINTR)
            continue;
        // The socket is non-blocking, so with nothing to read this returns an empty array at once.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return {};
        if (n < 0)
            throw ESocketError(ErrnoText(errno));
        buffer.truncate(n);
        return buffer;
    }
}

QStringList ResolveHostAddresses(const QString& Host, bool IPv4Only)
{
    QStringList out;
    AddrInfoPtr list = Resolve(Host, 0, IPv4Only ? AF_INET : AF_UNSPEC);
    for (addrinfo* a = list.get(); a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        // Any family other than AF_INET is read as IPv6; the resolver can list one address several
        // times, and only its first occurrence is kept.
        const void* addr = a->ai_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(a->ai_addr)->sin6_addr);
        if (::inet_ntop(a->ai_family, addr, text, sizeof text)) {
            const QString s = QString::fromLatin1(text);
            if (!out.contains(s))
                out << s;
        }
    }
    return out;
}

QString LocalHostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return {};
    return Utf8ToUnicode(name);
}

bool CanListenOnPort(int Port)
{
    if (Port <= 0 || Port > 65535)
        return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(quint16(Port));
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    // The probe binds all IPv4 interfaces and closes the socket at once, so the answer holds only
    // for that moment.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return ok;
}

bool ParseIPv4Address(const QString& Text, quint8 (&Octets)[4])
{
    in_addr a {};
    if (::inet_pton(AF_INET, Text.toLatin1().constData(), &a) != 1)
        return false;
    std::memcpy(Octets, &a.s_addr, 4);
    return true;
}

bool ParseIPv6Address(const QString& Text, quint16 (&Groups)[8])
{
    in6_addr a {};
    if (::inet_pton(AF_INET6, Text.toLatin1().constData(), &a) != 1)
        return false;
    for (int i = 0; i < 8; ++i)
        Groups[i] = quint16(a.s6_addr[2 * i] << 8 | a.s6_addr[2 * i + 1]);
    return true;
}
