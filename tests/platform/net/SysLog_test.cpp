/*
 * Checks the BSD-style syslog client and the SNMPv1 trap sender. It covers message text built from
 * a fixed time, facility, severity, process and optional pid, and a datagram actually delivered to
 * a loopback UDP receiver. Traps are decoded back field by field, and the OID and host errors both
 * senders raise are checked. Sending tests set host and port first, because the defaults point
 * elsewhere.
 */
#include "platform/net/SnmpTrap.h"
#include "platform/net/SysLog.h"

#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "qzUdpReceiver.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Returns the machine's host name up to its first dot, the form the syslog client is expected to
// put in its header; a name without a dot is returned whole.
QByteArray ShortHostName()
{
    // The zeroed buffer and the size minus one keep the name NUL-terminated even if gethostname
    // truncates it.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    QByteArray host(name);
    return host.left(host.indexOf('.') < 0 ? host.size() : host.indexOf('.'));
}

TEST(SysLog, MessagesFollowTheBsdFormat)
{
    struct Case {
        const char* name;
        TDateTime at;
        TSysLogFacility facility;
        int severity;
        QString process;
        int pid;
        QString msg;
        QByteArray expected;
    };
    // The priority in angle brackets is facility times 8 plus severity: local use 0 is 16, so
    // 16*8+3 = 131; kernel is 0, giving 0; local use 7 is 23, so 23*8+7 = 191. Milliseconds are
    // dropped, a single-digit day is padded with a space, a pid of -1 leaves out the bracketed id,
    // and the message is written as UTF-8.
    const std::vector<Case> cases = {
        { "local use 0, error", EncodeDateTime(2017, 9, 1, 8, 5, 9, 999), sfLocalUseZero, 3, "QZLOGSERVICE",
            -1, "disk full", "<131>Sep  1 08:05:09 host QZLOGSERVICE: disk full" },
        { "kernel, emergency, with a process id", EncodeDateTime(2020, 12, 24, 23, 59, 0, 0), sfKernel, 0,
            "X", 42, "m", "<0>Dec 24 23:59:00 host X[42]: m" },
        { "local use 7, debug", EncodeDateTime(2021, 1, 31, 0, 0, 0, 0), sfLocalUseSeven, 7, "P", -1,
            QString::fromUtf8("Größe"),
            QByteArray("<191>Jan 31 00:00:00 host P: ") + QString::fromUtf8("Größe").toUtf8() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TSysLogClient::BuildMessage(c.at, "host", c.msg, c.facility, c.severity, c.process, c.pid),
            c.expected);
    }
    // A long message is cut to 1024 bytes without splitting a character.
    const QByteArray cut = TSysLogClient::BuildMessage(EncodeDateTime(2021, 1, 31, 0, 0, 0, 0), "host",
        QString(2000, QChar(0x20AC)), sfLocalUseZero, 6, "P");
    // Each euro sign takes three bytes in UTF-8, so cutting on a character boundary leaves the
    // length at most two bytes below the limit; a split character would decode to a replacement
    // character.
    EXPECT_LE(cut.size(), SysLogMaxPacket);
    EXPECT_GT(cut.size(), SysLogMaxPacket - 3);
    EXPECT_FALSE(QString::fromUtf8(cut).contains(QChar::ReplacementCharacter));
}

TEST(SysLog, ADatagramReachesALoopbackReceiver)
{
    qztest::TUdpReceiver receiver;
    const TDateTime at = EncodeDateTime(2017, 9, 10, 12, 0, 0, 0);
    // A fixed clock makes the timestamp in the header predictable.
    TFixedClock clock(at, at, 0);
    TClockOverride use(clock);
    TSysLogClient client;
    EXPECT_EQ(client.Port(), 514);
    EXPECT_EQ(client.Host(), "localhost");
    client.SetHost("127.0.0.1");
    client.SetPort(receiver.Port);
    // Sending before Connect raises rather than opening a socket implicitly.
    EXPECT_THROW(client.SendMessage("early", sfLocalUseZero, 6, "P"), ESysLogError);
    client.Connect();
    ASSERT_TRUE(client.Connected());
    client.SendMessage("hello world", sfLocalUseZero, 4, "QZSVC");
    const QByteArray datagram = receiver.Receive();
    // Severity 4 with local use 0 gives 16*8+4 = 132, and the header carries this machine's short
    // host name, not the configured target.
    EXPECT_EQ(datagram, "<132>Sep 10 12:00:00 " + ShortHostName() + " QZSVC: hello world");
    client.Disconnect();
    EXPECT_FALSE(client.Connected());

    // The .invalid top-level domain never resolves, so Connect reports the failure as a syslog
    // error.
    client.SetHost("no-such-host.invalid");
    EXPECT_THROW(client.Connect(), ESysLogError);
}

TEST(SnmpTrap, AVersionOneTrapDecodesFieldByField)
{
    qztest::TUdpReceiver receiver;
    TSnmpTrapSender sender;
    EXPECT_EQ(sender.Community(), "public");
    sender.SetHost("127.0.0.1");
    sender.SetPort(receiver.Port);
    sender.SetCommunity("monitor");
    // Generic trap 6 is the enterprise-specific kind, which is why a specific trap number follows;
    // the leading dot of the enterprise OID does not come back from decoding.
    sender.SendTrap(".1.3.6.1.4.1.56789.1", 6, 1, 12300,
        { { "1.3.6.1.4.1.56789.1.0", "TEVRA Log Service" },
            { "1.3.6.1.4.1.56789.1.5", QByteArray("a\0b", 3) } });
    const qztest::TDecodedTrap trap = qztest::DecodeTrap(receiver.Receive());
    ASSERT_TRUE(trap.Ok);
    EXPECT_EQ(trap.Version, SNMP_VERSION_1);
    EXPECT_EQ(trap.Command, SNMP_MSG_TRAP);
    EXPECT_EQ(trap.Community, "monitor");
    EXPECT_EQ(trap.Enterprise, "1.3.6.1.4.1.56789.1");
    EXPECT_EQ(trap.GenericTrap, 6);
    EXPECT_EQ(trap.SpecificTrap, 1);
    EXPECT_EQ(trap.TimeTicks, 12300u);
    ASSERT_EQ(trap.Variables.size(), 2u);
    EXPECT_EQ(
        trap.Variables[0], std::make_pair(QString("1.3.6.1.4.1.56789.1.0"), QByteArray("TEVRA Log Service")));
    // The embedded NUL checks that values are carried by length, not as C strings.
    EXPECT_EQ(trap.Variables[1].second, QByteArray("a\0b", 3));
}

TEST(SnmpTrap, BadInputIsRefused)
{
    // Refused: an empty OID, a single arc, a non-numeric arc, an empty arc between dots and an arc
    // too large.
    for (const char* oid : { "", "1", "1.3.x", "1..3", "1.3.99999999999" })
        EXPECT_THROW(TSnmpTrapSender::ParseOid(oid), ESnmpError) << oid;
    EXPECT_EQ(TSnmpTrapSender::ParseOid(".1.3.6"), (std::vector<unsigned long> { 1, 3, 6 }));
    TSnmpTrapSender sender;
    EXPECT_THROW(sender.SendTrap("1.3.6.1", 6, 1, 0, {}), ESnmpError); // no receiver
    sender.SetHost("127.0.0.1");
    // A variable whose OID does not parse fails the whole send.
    EXPECT_THROW(sender.SendTrap("1.3.6.1", 6, 1, 0, { { "bad", "x" } }), ESnmpError);
    sender.SetHost("no-such-host.invalid");
    EXPECT_THROW(sender.SendTrap("1.3.6.1", 6, 1, 0, {}), ESnmpError);
}

} // namespace
