/*
 * Formats RFC 3164 syslog lines and sends them as UDP datagrams. Connect resolves the host and
 * connects one datagram socket to the first address that accepts it, so SendMessage needs no
 * destination and a later send can report a refused datagram. BuildMessage is static and produces
 * the packet text, which SendMessage sends whole. Connect and the destructor both call Disconnect
 * first, so a reconnect never leaks the old socket.
 */
#include "SysLog.h"

#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

QString SystemText(int Code)
{
    return QString::fromLocal8Bit(std::strerror(Code));
}

QByteArray LocalHostName()
{
    // One byte is held back so the name stays terminated even when gethostname truncates it; an
    // empty name falls back to "localhost", and a domain part is dropped, so "host.lan" gives
    // "host".
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0)
        return QByteArrayLiteral("localhost");
    QByteArray host(name);
    const int dot = host.indexOf('.');
    return dot > 0 ? host.left(dot) : host;
}

void AppendTwo(QByteArray& Out, int Value, char Pad)
{
    // Values under 10 get the pad character: day 5 with ' ' gives " 5", and hour 7 with '0' gives
    // "07".
    Out.append(Value < 10 ? Pad : char('0' + Value / 10 % 10));
    Out.append(char('0' + Value % 10));
}

// Cuts UTF-8 text to at most Size bytes without splitting a character.
void CutUtf8(QByteArray& Text, int Size)
{
    if (Text.size() <= Size)
        return;
    int end = Size;
    // Backs up over continuation bytes (10xxxxxx) so the cut falls before a lead byte; if byte
    // 1024 is the second byte of a character that starts at 1023, the text keeps 1023 bytes.
    while (end > 0 && (static_cast<unsigned char>(Text[end]) & 0xC0) == 0x80)
        --end;
    Text.truncate(end);
}

} // namespace

TSysLogClient::TSysLogClient() = default;

TSysLogClient::~TSysLogClient()
{
    Disconnect();
}

void TSysLogClient::Connect()
{
    Disconnect();
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const QByteArray port = QByteArray::number(FPort);
    const int rc = getaddrinfo(FHost.toUtf8().constData(), port.constData(), &hints, &found);
    if (rc != 0)
        throw ESysLogError(FHost + QStringLiteral(": ") + QString::fromLocal8Bit(gai_strerror(rc)));
    int error = 0;
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (s < 0) {
            error = errno;
            continue;
        }
        if (::connect(s, a->ai_addr, a->ai_addrlen) == 0) {
            FSocket = s;
            break;
        }
        error = errno;
        ::close(s);
    }
    freeaddrinfo(found);
    if (FSocket < 0)
        throw ESysLogError(FHost + QStringLiteral(": ") + SystemText(error));
    timeval timeout {};
    // A ReceiveTimeout of 2500 gives 2 s and 500000 µs; 0 leaves both fields zero, which the
    // system reads as no timeout.
    timeout.tv_sec = FReceiveTimeout / 1000;
    timeout.tv_usec = (FReceiveTimeout % 1000) * 1000;
    ::setsockopt(FSocket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

void TSysLogClient::Disconnect()
{
    if (FSocket >= 0) {
        ::close(FSocket);
        FSocket = -1;
    }
}

void TSysLogClient::SendMessage(
    const QString& Msg, TSysLogFacility Facility, int Severity, const QString& ProcessName, int ProcessId)
{
    if (FSocket < 0)
        throw ESysLogError(QStringLiteral("not connected"));
    const QByteArray packet = BuildMessage(
        Now(), QString::fromLatin1(LocalHostName()), Msg, Facility, Severity, ProcessName, ProcessId);
    ssize_t sent;
    do
        sent = ::send(FSocket, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        const int error = errno;
        // A refused datagram (no listener) is reported once; the next message tries again.
        throw ESysLogError(FHost + QStringLiteral(": ") + SystemText(error));
    }
}

QByteArray TSysLogClient::BuildMessage(TDateTime Stamp, const QString& HostName, const QString& Msg,
    TSysLogFacility Facility, int Severity, const QString& ProcessName, int ProcessId)
{
    static const char* const months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(Stamp, year, month, day, hour, minute, second, msec);
    // Facility is masked to 5 bits and severity to 3: local use 0 (16) with severity 3 gives 16 *
    // 8 + 3 = 131, written "<131>".
    const int priority = (int(Facility) & 0x1F) * 8 + (Severity & 7);
    QByteArray out;
    out.reserve(64 + Msg.size());
    out.append('<').append(QByteArray::number(priority)).append('>');
    out.append(months[month - 1]).append(' ');
    AppendTwo(out, day, ' ');
    out.append(' ');
    AppendTwo(out, hour, '0');
    out.append(':');
    AppendTwo(out, minute, '0');
    out.append(':');
    AppendTwo(out, second, '0');
    out.append(' ')
        .append(HostName.isEmpty() ? QByteArrayLiteral("localhost") : HostName.toUtf8())
        .append(' ');
    out.append(ProcessName.toUtf8());
    if (ProcessId >= 0)
        out.append('[').append(QByteArray::number(ProcessId)).append(']');
    out.append(": ").append(Msg.toUtf8());
    // The whole packet, header included, is cut to SysLogMaxPacket bytes, so a long message loses
    // its tail.
    CutUtf8(out, SysLogMaxPacket);
    return out;
}
