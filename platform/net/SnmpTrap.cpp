/*
 * Sends SNMPv1 traps through net-snmp's single-session API. SendTrap first checks every object
 * identifier with ParseOid, so bad input throws before any session exists. It then builds the peer
 * name, opens a session under a process-wide lock, fills one trap PDU and sends it. TSessionCloser
 * closes the session on every way out of the function, and LibraryError turns the library's error
 * state into the exception text.
 */
#include "SnmpTrap.h"

#include <QList>
#include <QStringView>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The library keeps global state (request ids, transports); sends are made one at a time.
std::mutex snmpLock;

// Deleter for the opaque handle that snmp_sess_open returns, so a throw after opening still closes
// the session.
struct TSessionCloser {
    void operator()(void* Session) const
    {
        if (Session)
            snmp_sess_close(Session);
    }
};

QString LibraryError(netsnmp_session& Session)
{
    int libError = 0;
    int snmpError = 0;
    char* text = nullptr;
    // snmp_error allocates the message text; it is released here after being copied into the
    // QString.
    snmp_error(&Session, &libError, &snmpError, &text);
    const QString result = text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
    SNMP_FREE(text);
    return result;
}

} // namespace

TSnmpTrapSender::TSnmpTrapSender() = default;
TSnmpTrapSender::~TSnmpTrapSender() = default;

std::vector<unsigned long> TSnmpTrapSender::ParseOid(const QString& Oid)
{
    QStringView text(Oid);
    if (text.startsWith(u'.'))
        text = text.mid(1);
    std::vector<unsigned long> result;
    for (QStringView part : text.split(u'.')) {
        // Only plain digits are accepted, because toULongLong would also take a sign or
        // surrounding spaces; an empty part, as in "1..3", fails here.
        bool ok = !part.isEmpty();
        for (QChar c : part)
            ok = ok && c >= u'0' && c <= u'9';
        const qulonglong n = ok ? part.toULongLong(&ok) : 0;
        // Each sub-identifier must fit in 32 bits, so "1.3.4294967296" is rejected.
        if (!ok || n > 0xFFFFFFFFull)
            throw ESnmpError(QStringLiteral("invalid object identifier: ") + Oid);
        result.push_back(static_cast<unsigned long>(n));
    }
    // An identifier needs at least two numbers and no more than the library's MAX_OID_LEN;
    // ".1.3.6" gives {1, 3, 6}.
    if (result.size() < 2 || result.size() > MAX_OID_LEN)
        throw ESnmpError(QStringLiteral("invalid object identifier: ") + Oid);
    return result;
}

void TSnmpTrapSender::SendTrap(const QString& Enterprise, int GenericTrap, int SpecificTrap,
    Cardinal TimeTicks, const std::vector<TSnmpTrapVariable>& Variables)
{
    if (FHost.trimmed().isEmpty())
        throw ESnmpError(QStringLiteral("no trap receiver given"));
    const std::vector<unsigned long> enterprise = ParseOid(Enterprise);
    std::vector<std::vector<unsigned long>> names;
    for (const TSnmpTrapVariable& v : Variables)
        names.push_back(ParseOid(v.Oid));

    // An IPv6 address is bracketed so that its colons are not read as the port separator.
    QString host = FHost.trimmed();
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    const QByteArray peer = QByteArrayLiteral("udp:") + host.toUtf8() + ':'
        + QByteArray::number(FPort > 0 ? FPort : SnmpTrapPort);
    const QByteArray peer6 = QByteArrayLiteral("udp6:") + host.toUtf8() + ':'
        + QByteArray::number(FPort > 0 ? FPort : SnmpTrapPort);

    std::lock_guard lock(snmpLock);
    netsnmp_session settings;
    snmp_sess_init(&settings);
    settings.version = SNMP_VERSION_1;
    // A bracketed host gets the udp6 transport, so "fe80::1" becomes "udp6:[fe80::1]:162" with the
    // default port; peername points into peer or peer6, which live until the function returns.
    settings.peername = const_cast<char*>(host.startsWith(u'[') ? peer6.constData() : peer.constData());
    settings.community = reinterpret_cast<u_char*>(const_cast<char*>(FCommunity.constData()));
    settings.community_len = size_t(FCommunity.size());
    std::unique_ptr<void, TSessionCloser> session(snmp_sess_open(&settings));
    if (!session)
        throw ESnmpError(LibraryError(settings));

    // On success snmp_sess_send takes over the PDU; only the failure path below frees it.
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_TRAP);
    // The parsed numbers are copied into the library's oid type, which need not have the width of
    // unsigned long.
    std::vector<oid> ids(enterprise.begin(), enterprise.end());
    pdu->enterprise = snmp_duplicate_objid(ids.data(), ids.size());
    pdu->enterprise_length = ids.size();
    pdu->trap_type = GenericTrap;
    pdu->specific_type = SpecificTrap;
    pdu->time = TimeTicks;
    // The agent address is this host's IPv4 address as get_myaddr reports it, copied raw into the
    // four-byte field.
    const in_addr_t self = get_myaddr();
    std::memcpy(pdu->agent_addr, &self, sizeof self);
    for (size_t i = 0; i < Variables.size(); ++i) {
        std::vector<oid> name(names[i].begin(), names[i].end());
        snmp_pdu_add_variable(pdu, name.data(), name.size(), ASN_OCTET_STR,
            reinterpret_cast<const u_char*>(Variables[i].Value.constData()),
            size_t(Variables[i].Value.size()));
    }
    if (!snmp_sess_send(session.get(), pdu)) {
        netsnmp_session* s = snmp_sess_session(session.get());
        const QString text = s ? LibraryError(*s) : QStringLiteral("send failed");
        snmp_free_pdu(pdu);
        throw ESnmpError(text);
    }
}
