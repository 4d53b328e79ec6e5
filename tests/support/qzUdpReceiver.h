#pragma once

// A UDP socket on a free loopback port that collects datagrams, and the net-snmp decoder for the
// version 1 traps it receives.

#include "qzTestWait.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The library's configuration header comes first.
#include <net-snmp/net-snmp-config.h>

#include <net-snmp/library/snmp_impl.h>
#include <net-snmp/net-snmp-includes.h>

#include <vector>

namespace qztest {

class TUdpReceiver {
public:
    TUdpReceiver()
    {
        FSocket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // The address was zero-initialized, so bind was asked for port 0 and the kernel chose a
        // free one; getsockname reads it back into the same address, and ntohs gives it in host
        // order.
        socklen_t size = sizeof address;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &size);
        Port = ntohs(address.sin_port);
    }
    ~TUdpReceiver() { ::close(FSocket); }
    TUdpReceiver(const TUdpReceiver&) = delete;
    TUdpReceiver& operator=(const TUdpReceiver&) = delete;

    // The next datagram, or an empty one when none comes within TimeoutMs.
    QByteArray Receive(int TimeoutMs = LongWaitMs)
    {
        pollfd wait { FSocket, POLLIN, 0 };
        // poll returns 1 only when the single descriptor is readable; a timeout (0) and an error
        // (-1) both give an empty array.
        if (::poll(&wait, 1, TimeoutMs) != 1)
            return QByteArray();
        // 65536 bytes hold any UDP datagram over IPv4, so recv never cuts one short.
        char buffer[65536];
        const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
        // An empty datagram (0) and a failed recv (-1) both come back as an empty array.
        return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
    }

    int Port = 0;

private:
    int FSocket = -1;
};

// Ok is set only when the PDU parses; Version and Community are filled as soon as the community
// string parses, so they can hold values while Ok stays false.
struct TDecodedTrap {
    bool Ok = false;
    long Version = -1;
    QByteArray Community;
    QString Enterprise;
    long GenericTrap = -1;
    long SpecificTrap = -1;
    unsigned long TimeTicks = 0;
    int Command = 0;
    std::vector<std::pair<QString, QByteArray>> Variables; // numeric identifier, octet string
};

inline QString OidText(const oid* Name, size_t Length)
{
    QString text;
    for (size_t i = 0; i < Length; ++i)
        text += (i ? "." : "") + QString::number(Name[i]);
    return text;
}

// Decodes a datagram with the library's own parser.
inline TDecodedTrap DecodeTrap(const QByteArray& Datagram)
{
    TDecodedTrap trap;
    // The parser takes a non-const pointer, so it works on a copy of the datagram.
    QByteArray data = Datagram;
    size_t length = size_t(data.size());
    u_char community[256];
    size_t communityLength = sizeof community;
    long version = -1;
    // On success the pointer points at the PDU inside data, and length is lowered to the bytes
    // left after the version and community; null leaves Ok false and Version at -1.
    u_char* pduData = snmp_comstr_parse(
        reinterpret_cast<u_char*>(data.data()), &length, community, &communityLength, &version);
    if (!pduData)
        return trap;
    trap.Version = version;
    trap.Community = QByteArray(reinterpret_cast<char*>(community), int(communityLength));
    // calloc zeroes every field, so snmp_free_pdu sees null pointers wherever the parser set
    // nothing; the version is copied in because the PDU parser reads it.
    netsnmp_pdu* pdu = static_cast<netsnmp_pdu*>(calloc(1, sizeof(netsnmp_pdu)));
    pdu->version = version;
    if (snmp_pdu_parse(pdu, pduData, &length) == 0) {
        trap.Ok = true;
        trap.Command = pdu->command;
        trap.Enterprise = OidText(pdu->enterprise, pdu->enterprise_length);
        trap.GenericTrap = pdu->trap_type;
        trap.SpecificTrap = pdu->specific_type;
        trap.TimeTicks = pdu->time;
        // Variables that are not octet strings are kept as "<type N>" with their ASN type number,
        // so a test sees which type arrived.
        for (netsnmp_variable_list* v = pdu->variables; v; v = v->next_variable)
            trap.Variables.emplace_back(OidText(v->name, v->name_length),
                v->type == ASN_OCTET_STR ? QByteArray(reinterpret_cast<char*>(v->val.string), int(v->val_len))
                                         : QByteArray("<type ") + QByteArray::number(v->type) + '>');
    }
    snmp_free_pdu(pdu);
    return trap;
}

} // namespace qztest
