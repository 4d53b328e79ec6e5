#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QString>

#include <vector>

// SNMPv1 traps sent through the net-snmp library.

QZ_DECLARE_EXCEPTION(ESnmpError, Exception)

// The standard port of trap receivers, used when no port is given.
inline constexpr int SnmpTrapPort = 162;

// One variable of a trap: a numeric object identifier ("1.3.6.1.4.1.99999.0", a leading "." allowed)
// and an octet-string value.
struct TSnmpTrapVariable {
    QString Oid;
    QByteArray Value;
};

class TSnmpTrapSender {
public:
    TSnmpTrapSender();
    ~TSnmpTrapSender();
    TSnmpTrapSender(const TSnmpTrapSender&) = delete;
    TSnmpTrapSender& operator=(const TSnmpTrapSender&) = delete;

    const QString& Host() const { return FHost; }
    void SetHost(const QString& Value) { FHost = Value; }
    // 0 or below means SnmpTrapPort.
    int Port() const { return FPort; }
    void SetPort(int Value) { FPort = Value; }
    const QByteArray& Community() const { return FCommunity; }
    void SetCommunity(const QByteArray& Value) { FCommunity = Value; }

    // Sends one version 1 trap. TimeTicks is the agent's up time in hundredths of a second. Raises
    // ESnmpError for an empty host, an identifier that is not numeric, or a failure of the library.
    void SendTrap(const QString& Enterprise, int GenericTrap, int SpecificTrap, Cardinal TimeTicks,
        const std::vector<TSnmpTrapVariable>& Variables);

    // The numbers of a numeric object identifier; raises ESnmpError for anything else.
    static std::vector<unsigned long> ParseOid(const QString& Oid);

private:
    QString FHost;
    int FPort = 0;
    QByteArray FCommunity = QByteArrayLiteral("public");
};
