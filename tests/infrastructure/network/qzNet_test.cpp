/*
 * Tests the non-HTTP helpers of TqzNet: parsing IP address texts and ranges, local host and port
 * checks, URL escaping and building, looking up raw header values, and splitting multipart form
 * bodies. Each test is driven by a table of cases with SCOPED_TRACE, so a failure names the input
 * that caused it. The multipart tests parse one shared sample body and several damaged ones, and
 * check the part fields and the lookup helpers that work on the parsed vector.
 */
#include "infrastructure/network/qzNet.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Parts = std::vector<std::int32_t>;

TEST(qzNet, AddressTextsGiveTheirKindAndEightParts)
{
    struct Case {
        const char* text;
        TqzIPType type;
        Parts parts;
    };
    // Every address yields eight parts, with -1 for a part that is missing or a wildcard ("*" or
    // "x"). IPv4 fills only the first four. "::" expands to zero groups. An embedded IPv4 tail
    // becomes two groups, e.g. 192.168 gives 192*256+168 = 0xc0a8. A zone suffix such as "%eth0"
    // is dropped.
    const std::vector<Case> cases = {
        { " 192.168.0.7 ", qzIPv4, { 192, 168, 0, 7, -1, -1, -1, -1 } },
        { "10.1.*", qzIPv4, { 10, 1, -1, -1, -1, -1, -1, -1 } },
        { "10.x.3.4", qzIPv4, { 10, -1, 3, 4, -1, -1, -1, -1 } },
        { "::1", qzIPv6, { 0, 0, 0, 0, 0, 0, 0, 1 } },
        { "::", qzIPv6, { 0, 0, 0, 0, 0, 0, 0, 0 } },
        { "fe80::1:2", qzIPv6, { 0xfe80, 0, 0, 0, 0, 0, 1, 2 } },
        { "2001:db8::", qzIPv6, { 0x2001, 0xdb8, 0, 0, 0, 0, 0, 0 } },
        { "0000:0000:0000:0000:0000:0000:0000:0001", qzIPv6, { 0, 0, 0, 0, 0, 0, 0, 1 } },
        { "::ffff:192.168.1.2", qzIPv6, { 0, 0, 0, 0, 0, 0xffff, 0xc0a8, 0x0102 } },
        { "fe80::1%eth0", qzIPv6, { 0xfe80, 0, 0, 0, 0, 0, 0, 1 } },
        { "2001:db8:*", qzIPv6, { 0x2001, 0xdb8, -1, -1, -1, -1, -1, -1 } },
        { "localhost", qzIPUnknown, { -1, -1, -1, -1, -1, -1, -1, -1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TqzIPAddress a = TqzNet::GetIPFromStr(QString::fromLatin1(c.text));
        EXPECT_EQ(a.Address, QString::fromLatin1(c.text).trimmed());
        EXPECT_EQ(a.IPType, c.type);
        EXPECT_EQ(a.OctetArray, c.parts);
    }
}

TEST(qzNet, RangesMatchByPartsWithWildCards)
{
    struct Case {
        const char* list;
        const char* address;
        bool inRange;
    };
    const std::vector<Case> cases = {
        { "192.168.*", "192.168.7.9", true },
        { "192.168.*", "192.169.7.9", false },
        { "10.1", "10.1.2.3", true },
        { "10.1.*", "10.1.2.3", true },
        { "10.0.0.1;10.0.0.2", "10.0.0.2", true },
        { "10.0.0.1\r\n10.0.0.3, 10.0.0.4", "10.0.0.4", true },
        { "::1", "127.0.0.1", false },
        { "*:*", "10.0.0.1", false },
        // The loopback range must not match every IPv6 address.
        { "::1", "2001:db8::5", false },
        { "::1", "0:0:0:0:0:0:0:1", true },
        { "::1", "::1", true },
        { "fe80::*", "fe80::7", true },
        { "fe80::*", "fe81::7", false },
        { "2001:db8:*", "2001:db8:1:2::9", true },
        { "::ffff:10.0.0.1", "::ffff:a00:1", true },
        { "10.*", "localhost", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " / " + c.address);
        TqzIPRanges ranges;
        ASSERT_TRUE(TqzNet::GetIPListFromStr(QString::fromLatin1(c.list), ranges));
        EXPECT_EQ(TqzNet::IsIPInRange(QString::fromLatin1(c.address), ranges), c.inRange);
    }
}

TEST(qzNet, LocalHostAndSchemeAndPorts)
{
    // Loopback is recognised in IPv4 form, in every IPv6 spelling and as the name "localhost" in
    // any case; "::1:0" and "localhost.example" are not loopback.
    for (const char* local : { "127.0.0.1", "::1", "0:0:0:0:0:0:0:1",
             "0000:0000:0000:0000:0000:0000:0000:0001", "LocalHost", "localhost" })
        EXPECT_TRUE(TqzNet::IsLocalHost(QString::fromLatin1(local))) << local;
    for (const char* remote : { "10.0.0.1", "::2", "", "localhost.example", "::1:0" })
        EXPECT_FALSE(TqzNet::IsLocalHost(QString::fromLatin1(remote))) << remote;
    EXPECT_TRUE(TqzNet::IsHTTPSUrl("HTTPS://x"));
    EXPECT_FALSE(TqzNet::IsHTTPSUrl("http://x"));

    // Binding to port 0 lets the system pick a free port, and getsockname reads which one was
    // chosen.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);
    // While the socket listens the port counts as taken; once it is closed it counts as free
    // again.
    EXPECT_FALSE(TqzNet::PortIsFree(port));
    ::close(fd);
    EXPECT_TRUE(TqzNet::PortIsFree(port));

    QStringList ips;
    // Without network interfaces GetLocalIP may return false, so the list is checked only when it
    // reports success.
    if (TqzNet::GetLocalIP(&ips)) {
        EXPECT_FALSE(ips.isEmpty());
    }
    // Passing nullptr must give the same answer as asking for the list.
    EXPECT_EQ(TqzNet::GetLocalIP(nullptr), !ips.isEmpty());
}

TEST(qzNet, UrlPartsAreEscapedAndDecoded)
{
    // EncodeUrlPart keeps only letters, digits, '-', '.' and '_' and writes other bytes as %XX in
    // uppercase hex, '*' and '%' included; the W variant leaves '*' alone and escapes the UTF-8
    // bytes of non-ASCII characters.
    EXPECT_EQ(TqzNet::EncodeUrlPart("a b*"), "a%20b%2A");
    EXPECT_EQ(TqzNet::EncodeUrlPart("A-z.0_9%"), "A-z.0_9%25");
    EXPECT_EQ(TqzNet::EncodeUrlPartW("a b*"), "a%20b*");
    EXPECT_EQ(TqzNet::EncodeUrlPartW(QString::fromUtf8("ä")), "%C3%A4");
    EXPECT_EQ(TqzNet::EncodeUrlPartW("100%"), "100%25");
    // One pass: an escaped "%" never starts a second escape.
    EXPECT_EQ(TqzNet::DecodeUrlPart("%2541%20x"), "%41 x");
    // The escape written with lowercase hex stays as text, while the uppercase pair becomes the
    // two raw bytes.
    EXPECT_EQ(TqzNet::DecodeUrlPart("%c3%C3%A4"), QByteArray("%c3\xC3\xA4"));
    // An empty root stays empty; any other root gets a trailing '/' unless it already ends with
    // one.
    EXPECT_EQ(TqzNet::CheckRootUrlSuffix(""), "");
    EXPECT_EQ(TqzNet::CheckRootUrlSuffix("http://h"), "http://h/");
    EXPECT_EQ(TqzNet::CheckRootUrlSuffix("http://h/"), "http://h/");
}

TEST(qzNet, UrlsAreBuiltFromRootsAndHosts)
{
    // A root and a path are joined by exactly one '/', whether the root ends with one or the path
    // starts with one. Parameters follow after '?'. An empty root gives the path alone.
    EXPECT_EQ(TqzNet::BuildUrl("http://h/svc", "Get", { "a=1" }, qzENC_None), "http://h/svc/Get?a=1");
    EXPECT_EQ(TqzNet::BuildUrl("http://h/svc/", "Get", { "a=1" }, qzENC_None), "http://h/svc/Get?a=1");
    EXPECT_EQ(TqzNet::BuildUrl("http://h/svc", "/x/y"), "http://h/svc/x/y");
    EXPECT_EQ(TqzNet::BuildUrl("", "x"), "x");
    // A port of 0 or -1 is left out of the URL, while 80 is kept even for http. An empty path with
    // port -1 still ends the URL with '/'.
    EXPECT_EQ(TqzNet::BuildUrl(true, "host.example", 8443, "", {}, qzENC_None), "https://host.example:8443");
    EXPECT_EQ(TqzNet::BuildUrl(true, "host.example", 0, "", {}, qzENC_None), "https://host.example");
    EXPECT_EQ(TqzNet::BuildUrl(false, "h", 80, "Get", { "a=1" }, qzENC_None), "http://h:80/Get?a=1");
    EXPECT_EQ(TqzNet::BuildUrl(false, "h", -1, QByteArray()), "http://h/");
    EXPECT_EQ(TqzNet::BuildUrl(true, "h", 1, QByteArray("p?q=1")), "https://h:1/p?q=1");
    // Even with an empty host the result starts with the scheme, but the host part is not simply
    // left empty.
    EXPECT_TRUE(TqzNet::BuildUrl(false, "", 0, QByteArray("x")).startsWith("http://"));
    EXPECT_NE(TqzNet::BuildUrl(false, "", 0, QByteArray("x")), "http:///x");
}

TEST(qzNet, HeaderValuesAreFoundByName)
{
    struct Case {
        const char* name;
        const char* param;
        const char* header;
        const char* value;
    };
    // Names match without regard to case, and the value is trimmed. A value ends at the line feed,
    // so a CR before it is dropped. A last line without a line feed yields an empty value. The
    // search matches the name at the end of a longer one, so "length" finds "Content-Length", and
    // "type" stops at "X-Type" before "Type".
    const std::vector<Case> cases = {
        { "line feed ends the value", "content-type", "Host: h\r\nContent-Type: text/html\n", "text/html" },
        { "case of the name", "HOST", "host:  example.org \r\nX: y\r\n", "example.org" },
        { "last line without line feed", "x", "Host: h\r\nX: y", "" },
        { "missing", "accept", "Host: h\r\n", "" },
        { "end of a longer name", "length", "Content-Length: 12\r\n", "12" },
        { "first occurrence wins", "type", "X-Type: a\r\nType: b\r\n", "a" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TqzNet::GetHttpRawHeaderValue(c.param, c.header), QByteArray(c.value));
    }
}

// The sample body: three parts with boundary "XyZ", a value spanning two lines, a file part whose
// filename attribute comes before name, and file data with an embedded NUL.
const char TwoFieldsAndAFile[] = "--XyZ\r\n"
                                 "Content-Disposition: form-data; name=\"first\"\r\n"
                                 "\r\n"
                                 "one\r\n"
                                 "--XyZ\r\n"
                                 "Content-Disposition: form-data; name=\"Second\"\r\n"
                                 "\r\n"
                                 "two\r\nlines\r\n"
                                 "--XyZ\r\n"
                                 "Content-Disposition: form-data; filename=\"a b.TXT\"; name=\"upload\"\r\n"
                                 "Content-Type: Text/Plain\r\n"
                                 "\r\n"
                                 "file\0"
                                 "data\r\n"
                                 "--XyZ--\r\n";

TEST(qzNet, MultipartBodiesGiveTheirParts)
{
    // sizeof minus one drops only the literal's terminating NUL and keeps the embedded one inside
    // the file data.
    const QByteArray body(TwoFieldsAndAFile, sizeof TwoFieldsAndAFile - 1);
    TMultiParts parts;
    // With the last argument true, content types are stored in lowercase, as the CType checks
    // below show; false keeps them as sent.
    ASSERT_TRUE(TqzNet::ParseMultiPartData(body, parts, true));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].Name, "first");
    EXPECT_EQ(parts[0].Data, "one");
    // SORTL holds the part's name in uppercase.
    EXPECT_EQ(parts[1].SORTL, "SECOND");
    // The CRLF before the next boundary is not part of the data, but a line break inside the value
    // is kept.
    EXPECT_EQ(parts[1].Data, "two\r\nlines");
    // "name=" is never read out of "filename=".
    EXPECT_EQ(parts[2].Name, "upload");
    EXPECT_EQ(parts[2].FileName, "a b.TXT");
    EXPECT_EQ(parts[2].CType, "text/plain");
    EXPECT_EQ(parts[2].Data,
        QByteArray("file\0"
                   "data",
            9));
    // Part lookups by name ignore case; a missing name gives -1, or the given default for
    // GetMultiPartData.
    EXPECT_EQ(TqzNet::GetMultiPartId(parts, "second"), 1);
    EXPECT_EQ(TqzNet::GetMultiPartId(parts, "none"), -1);
    EXPECT_EQ(TqzNet::GetMultiPartData(parts, "FIRST", "d"), "one");
    EXPECT_EQ(TqzNet::GetMultiPartData(parts, "none", "d"), "d");
    // Header values are read from the part's own headers as sent, so this lookup keeps
    // "Text/Plain" even though CType was lowercased.
    EXPECT_EQ(TqzNet::GetMultiPartHeaderValue(parts[2], "content-type", "x"), "Text/Plain");
    EXPECT_EQ(TqzNet::GetMultiPartHeaderValue(parts[2], "accept", "x"), "x");

    TMultiParts keepCase;
    ASSERT_TRUE(TqzNet::ParseMultiPartData(body, keepCase, false));
    EXPECT_EQ(keepCase[2].CType, "Text/Plain");
}

TEST(qzNet, DamagedMultipartBodiesEnd)
{
    struct Case {
        const char* name;
        QByteArray body;
        bool result;
        size_t parts;
    };
    // An empty body, or a first line that is empty or blank, fails outright. Damage further on
    // still returns true with the parts found up to that point: a part without the blank line
    // after its headers is dropped, and a part cut off by the end of the body keeps the rest of
    // the body as its data.
    const std::vector<Case> cases = {
        { "empty body", "", false, 0 },
        { "empty first line", "\r\n--b\r\nA: b\r\n\r\nx\r\n--b--", false, 0 },
        { "blank first line", "   \nrest", false, 0 },
        { "no further boundary", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx", true, 1 },
        { "header without blank line", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\nx\r\n--b--",
            true, 0 },
        { "last boundary missing",
            "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--b\r\n"
            "Content-Disposition: form-data; name=\"c\"\r\n\r\ny",
            true, 2 },
        { "only a boundary", "--b\r\n", true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector starts with one element, so the size checks also show that a successful parse
        // replaces what was there before; after a failed parse the size is not checked.
        TMultiParts parts(1);
        EXPECT_EQ(TqzNet::ParseMultiPartData(c.body, parts, false), c.result);
        if (c.result) {
            EXPECT_EQ(parts.size(), c.parts);
        }
    }
    TMultiParts parts;
    // The second part has no Content-Disposition, yet it is still kept and its data read.
    TqzNet::ParseMultiPartData(
        "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--b\r\nA: 1\r\n\r\ny", parts, false);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].Data, "y");
}

} // namespace
