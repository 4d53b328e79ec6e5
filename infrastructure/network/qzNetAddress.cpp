/*
 * Turns IPv4 and IPv6 texts into eight numeric parts, with -1 meaning "any", so that IsIPInRange
 * can compare a range and an address part by part. GetIPListFromStr builds its range list with the
 * same reader. IPv6 texts go through ReadIPv6 before any comparison: the zone is cut, "::" is
 * filled with zeros and an embedded IPv4 address is split into two groups. The file also holds the
 * local-host and port checks, URL escaping through TqzCipher, and the BuildUrl variants, which
 * join a root or a scheme-host-port prefix to a path or a function call.
 */
#include "infrastructure/network/qzNet.h"

#include "foundation/qzStringsCore.h"
#include "foundation/qzToolsSystem.h"
#include "infrastructure/cipher/qzCipher.h"
#include "platform/net/TcpClient.h"

namespace {

constexpr int PartCount = 8;

// A part is taken only when it is made of digits alone, or hex digits in base 16, with no sign.
// The length cap keeps a decimal part within int, and an eight-digit hex part above 7FFFFFFF fails
// toInt and gives -1. No value bound is applied here, so the IPv4 part "300" stays 300.
std::int32_t ReadPart(const QString& part, int base)
{
    if (part == QLatin1String("*") || part.isEmpty() || part.size() > (base == 10 ? 9 : 8))
        return -1;
    for (QChar c : part) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit && !(base == 16 && hex))
            return -1;
    }
    bool ok = false;
    const int value = part.toInt(&ok, base);
    return ok ? value : -1;
}

// An embedded IPv4 address as two 16-bit groups; a group with an unreadable octet is "any".
void AppendEmbeddedIPv4(const QString& text, std::vector<std::int32_t>& groups)
{
    const QStringList octets = text.split(u'.');
    std::int32_t value[4] = { -1, -1, -1, -1 };
    for (int i = 0; i < 4 && i < octets.size(); ++i) {
        value[i] = ReadPart(octets[i], 10);
        if (value[i] > 255)
            value[i] = -1;
    }
    for (int i = 0; i < 4; i += 2)
        groups.push_back(value[i] < 0 || value[i + 1] < 0 ? -1 : value[i] << 8 | value[i + 1]);
}

std::vector<std::int32_t> ReadGroups(const QString& text)
{
    std::vector<std::int32_t> groups;
    // Empty text adds no groups, so an empty side of "::" at the start or end of an address
    // contributes nothing.
    if (text.isEmpty())
        return groups;
    const QStringList parts = text.split(u':');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i == parts.size() - 1 && parts[i].contains(u'.'))
            AppendEmbeddedIPv4(parts[i], groups);
        else
            groups.push_back(ReadPart(parts[i], 16));
    }
    return groups;
}

// Expanded before anything compares it: an empty group must never stand for "any", or a range "::1"
// would match every address.
std::vector<std::int32_t> ReadIPv6(QString text)
{
    // Everything from "%" on is dropped before the groups are read.
    const qsizetype zone = text.indexOf(u'%');
    if (zone >= 0)
        text.truncate(zone);
    std::vector<std::int32_t> out;
    const qsizetype gap = text.indexOf(QLatin1String("::"));
    if (gap < 0) {
        out = ReadGroups(text);
    } else {
        std::vector<std::int32_t> left = ReadGroups(text.left(gap));
        std::vector<std::int32_t> right = ReadGroups(text.mid(gap + 2));
        out = left;
        // Zeros fill the gap only up to eight groups in total: "fe80::1" has one group on the left
        // and one on the right, so six zeros go between them. When the two sides already reach
        // eight groups, nothing is inserted.
        if (left.size() + right.size() < PartCount)
            out.resize(PartCount - right.size(), 0);
        out.insert(out.end(), right.begin(), right.end());
    }
    // Without "::" a short text is padded with -1 ("any"), and any groups beyond eight are cut
    // off.
    out.resize(PartCount, -1);
    return out;
}

} // namespace

bool TqzNet::GetLocalIP(QStringList* IPList)
{
    try {
        const QString name = LocalHostName();
        if (name.isEmpty())
            return false;
        const QStringList addresses = ResolveHostAddresses(name, true);
        if (addresses.isEmpty())
            return false;
        // Found addresses are appended, and entries already in IPList stay.
        if (IPList)
            *IPList << addresses;
        return true;
    } catch (...) {
        return false;
    }
}

TqzIPAddress TqzNet::GetIPFromStr(const QString& IP)
{
    TqzIPAddress result;
    result.Address = IP.trimmed();
    result.OctetArray.assign(PartCount, -1);
    if (result.Address.contains(u':'))
        result.IPType = qzIPv6;
    else if (result.Address.contains(u'.'))
        result.IPType = qzIPv4;
    else
        result.IPType = qzIPUnknown;

    if (result.IPType == qzIPv6) {
        result.OctetArray = ReadIPv6(result.Address);
    } else if (result.IPType == qzIPv4) {
        const QStringList parts = result.Address.split(u'.');
        for (qsizetype i = 0; i < parts.size() && i < PartCount; ++i)
            result.OctetArray[size_t(i)] = ReadPart(parts[i], 10);
    }
    return result;
}

bool TqzNet::GetIPListFromStr(const QString& List, TqzIPRanges& IPList)
{
    QString text = List.trimmed();
    text.replace(u';', u',');
    // CR LF is replaced before lone CR and LF, so a CR LF pair gives one comma rather than two
    // commas with an empty entry between them.
    text.replace(QLatin1String("\r\n"), QLatin1String(","));
    text.replace(u'\n', u',');
    text.replace(u'\r', u',');
    IPList.clear();
    // IPList is cleared first and the result is always True. Empty entries become unknown-type
    // ranges, which never match because IsIPInRange rejects unknown addresses before comparing.
    for (const QString& entry : text.split(u','))
        IPList.push_back(GetIPFromStr(entry));
    return true;
}

bool TqzNet::IsIPInRange(const QString& IP, const TqzIPRanges& IPList)
{
    const TqzIPAddress address = GetIPFromStr(IP);
    if (address.IPType == qzIPUnknown)
        return false;
    for (const TqzIPAddress& range : IPList) {
        if (range.IPType != address.IPType || range.OctetArray.size() != PartCount)
            continue;
        bool match = true;
        for (size_t i = 0; i < PartCount && match; ++i)
            match = range.OctetArray[i] == -1 || range.OctetArray[i] == address.OctetArray[i];
        if (match)
            return true;
    }
    return false;
}

bool TqzNet::IsLocalHost(const QString& IP)
{
    if (IP == QLatin1String("127.0.0.1") || IP.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    quint16 groups[8];
    if (!IP.contains(u':') || !ParseIPv6Address(IP, groups))
        return false;
    // An IPv6 text counts when ParseIPv6Address gives seven zero groups followed by a 1, as for
    // "::1" or "0:0:0:0:0:0:0:1".
    for (int i = 0; i < 7; ++i)
        if (groups[i] != 0)
            return false;
    return groups[7] == 1;
}

bool TqzNet::IsHTTPSUrl(const QString& AUrl)
{
    return LowerCaseW(AUrl).startsWith(QLatin1String("https://"));
}

bool TqzNet::PortIsFree(int Port)
{
    return CanListenOnPort(Port);
}

QByteArray TqzNet::EncodeUrlPart(const QByteArray& Url)
{
    // Letters, digits, "-", "." and "_" stay; "~" is escaped too.
    return Url.toPercentEncoding({}, "~");
}

QByteArray TqzNet::EncodeUrlPartW(const QString& Url)
{
    return TqzCipher::EncodeUrlChars(Url.toUtf8());
}

QByteArray TqzNet::DecodeUrlPart(const QByteArray& Text)
{
    return TqzCipher::DecodeUrlChars(Text);
}

QString TqzNet::CheckRootUrlSuffix(const QString& Url)
{
    // An empty root stays empty, so BuildUrl then gives a relative text that starts with the
    // function name or path.
    if (Url.isEmpty() || Url.endsWith(u'/'))
        return Url;
    return Url + u'/';
}

QByteArray TqzNet::BuildUrl(
    const QString& RootUrl, const QString& FuncName, const QStringList& Parameters, TqzEncoding Encoding)
{
    // The "?" is appended even when Parameters is empty.
    return CheckRootUrlSuffix(RootUrl).toUtf8() + FuncName.toUtf8() + '?'
        + TqzCipher::EncodeUrlParams(Parameters, Encoding);
}

QByteArray TqzNet::BuildUrl(const QString& RootUrl, const QString& Path)
{
    // Only one leading "/" is dropped, so a Path starting with a single slash does not double the
    // slash the root now ends with.
    const QString path = Path.startsWith(u'/') ? Path.mid(1) : Path;
    return CheckRootUrlSuffix(RootUrl).toUtf8() + path.toUtf8();
}

namespace {

QByteArray HostPart(bool https, const QString& host, int port)
{
    QByteArray out = https ? "https://" : "http://";
    out += (host.isEmpty() ? TqzToolsSystem::GetComputerNameEx(3) : host).toUtf8();
    if (port > 0)
        out += ':' + QByteArray::number(port);
    return out;
}

} // namespace

QByteArray TqzNet::BuildUrl(bool HTTPS, const QString& Host, int Port, const QString& FuncName,
    const QStringList& Parameters, TqzEncoding Encoding)
{
    QByteArray out = HostPart(HTTPS, Host, Port);
    if (!FuncName.isEmpty())
        out += '/' + FuncName.toUtf8() + '?' + TqzCipher::EncodeUrlParams(Parameters, Encoding);
    return out;
}

QByteArray TqzNet::BuildUrl(bool HTTPS, const QString& Host, int Port, const QByteArray& UrlPart)
{
    return HostPart(HTTPS, Host, Port) + '/' + UrlPart;
}
