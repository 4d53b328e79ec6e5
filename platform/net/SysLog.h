#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QString>

// Syslog messages in the BSD format (RFC 3164) sent as UDP datagrams.

QZ_DECLARE_EXCEPTION(ESysLogError, Exception)

// Facilities by their codes: a message's priority is facility * 8 + severity.
enum TSysLogFacility : int {
    sfKernel,
    sfUserLevel,
    sfMailSystem,
    sfSystemDaemon,
    sfSecurityOne,
    sfSysLogInternal,
    sfLPR,
    sfNNTP,
    sfUUCP,
    sfClockDaemonOne,
    sfSecurityTwo,
    sfFTPDaemon,
    sfNTP,
    sfLogAudit,
    sfLogAlert,
    sfClockDaemonTwo,
    sfLocalUseZero,
    sfLocalUseOne,
    sfLocalUseTwo,
    sfLocalUseThree,
    sfLocalUseFour,
    sfLocalUseFive,
    sfLocalUseSix,
    sfLocalUseSeven
};

// The longest datagram RFC 3164 allows; longer messages are cut at a character boundary.
inline constexpr int SysLogMaxPacket = 1024;

class TSysLogClient {
public:
    TSysLogClient();
    ~TSysLogClient();
    TSysLogClient(const TSysLogClient&) = delete;
    TSysLogClient& operator=(const TSysLogClient&) = delete;

    const QString& Host() const { return FHost; }
    void SetHost(const QString& Value) { FHost = Value; }
    int Port() const { return FPort; }
    void SetPort(int Value) { FPort = Value; }
    // Milliseconds; set on the socket, which never waits for an answer.
    Cardinal ReceiveTimeout() const { return FReceiveTimeout; }
    void SetReceiveTimeout(Cardinal Value) { FReceiveTimeout = Value; }

    bool Connected() const { return FSocket >= 0; }
    // Resolves the host and binds a UDP socket to it; raises ESysLogError with the system's text.
    void Connect();
    void Disconnect();

    // Sends one message; a negative ProcessId leaves the id out of the tag. Raises ESysLogError when
    // the client is not connected or the datagram cannot be sent.
    void SendMessage(const QString& Msg, TSysLogFacility Facility, int Severity, const QString& ProcessName,
        int ProcessId = -1);

    // "<PRI>Mmm dd hh:mm:ss HOST TAG: MSG" with the local time of Stamp, cut to SysLogMaxPacket bytes.
    static QByteArray BuildMessage(TDateTime Stamp, const QString& HostName, const QString& Msg,
        TSysLogFacility Facility, int Severity, const QString& ProcessName, int ProcessId = -1);

private:
    QString FHost = QStringLiteral("localhost");
    int FPort = 514;
    Cardinal FReceiveTimeout = 0;
    int FSocket = -1;
};
