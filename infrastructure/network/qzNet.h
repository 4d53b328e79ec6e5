#pragma once

#include "foundation/qzTypes.h"

#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// One part of a multipart/form-data body.
struct TMultiPart {
    QByteArray Name;
    QByteArray SORTL;
    QByteArray CType;
    QByteArray Data;
    QString FileName;
    TqzKeyValueList Header;
};
using TMultiParts = std::vector<TMultiPart>;

// Called after every piece written by the PUT requests of TqzNet; setting Abort stops the upload.
using THTTPProgressProc
    = std::function<void(const QString& AFile, Cardinal AmtSent, Cardinal TotalAmt, bool& Abort)>;

// Network tools: addresses and ranges, URLs, header and multipart readers, web text filters and the
// readers of received URL query parameters.
class TqzNet final {
public:
    TqzNet() = delete;

    // The parameters of a query text, decoded (TqzCipher::DecodeUrlParams).
    static TqzUrlParams ParseUrlParams(const QByteArray& UrlParamStr, TqzEncoding& Encoding);
    // Param is upper-cased (not trimmed) and compared exactly; the first match gives its Value, or
    // with RawValue its raw value widened through the system code page; no match gives Default.
    static QString GetUrlParamValue(
        const QString& Param, const TqzUrlParams& UrlParams, const QString& Default, bool RawValue = false);
    static QByteArray GetRawUrlParamValue(
        const QString& Param, const TqzUrlParams& UrlParams, const QByteArray& Default);
    static bool UrlParamExists(const QString& Param, const TqzUrlParams& UrlParams);

    // Addresses. Every address function catches its failures.
    // Adds this computer's IPv4 addresses to IPList (may be null); True when its name resolved.
    static bool GetLocalIP(QStringList* IPList);
    // Eight parts, -1 standing for "any" ("*", empty or unreadable parts, parts not given). An IPv6
    // text is expanded first: "::" stands for the zero groups it leaves out, an embedded IPv4 address
    // for two groups, and a zone ("%eth0") is dropped.
    static TqzIPAddress GetIPFromStr(const QString& IP);
    // Entries separated by ",", ";" or line breaks.
    static bool GetIPListFromStr(const QString& List, TqzIPRanges& IPList);
    static bool IsIPInRange(const QString& IP, const TqzIPRanges& IPList);
    static bool IsLocalHost(const QString& IP);
    static bool IsHTTPSUrl(const QString& AUrl);
    static bool PortIsFree(int Port);

    // URLs.
    // Every byte but "-._", digits and ASCII letters as "%" and two upper-case hexadecimal digits.
    static QByteArray EncodeUrlPart(const QByteArray& Url);
    // UTF-8, then the escaping of TqzCipher::EncodeUrlChars ("*" kept).
    static QByteArray EncodeUrlPartW(const QString& Url);
    // One pass: "%" and two upper-case hexadecimal digits give that byte.
    static QByteArray DecodeUrlPart(const QByteArray& Text);
    static QString CheckRootUrlSuffix(const QString& Url);
    static QByteArray BuildUrl(
        const QString& RootUrl, const QString& FuncName, const QStringList& Parameters, TqzEncoding Encoding);
    static QByteArray BuildUrl(const QString& RootUrl, const QString& Path);
    // An empty Host stands for this computer's fully qualified name; a Port of 0 or less is left out.
    static QByteArray BuildUrl(bool HTTPS, const QString& Host, int Port, const QString& FuncName,
        const QStringList& Parameters, TqzEncoding Encoding);
    static QByteArray BuildUrl(bool HTTPS, const QString& Host, int Port, const QByteArray& UrlPart);

    // Headers and multipart bodies.
    // The value after the first occurrence of Param (case-insensitive; it may be the end of a longer
    // name) and the next ":", up to the next line feed, trimmed; empty when there is none.
    static QByteArray GetHttpRawHeaderValue(const QByteArray& Param, const QByteArray& Header);
    // The boundary is the first line of Data; False for an empty body or an empty first line.
    static bool ParseMultiPartData(const QByteArray& Data, TMultiParts& MultiParts, bool LowerCase);
    static int GetMultiPartId(const TMultiParts& MultiParts, const QByteArray& Param);
    static QByteArray GetMultiPartData(
        const TMultiParts& MultiParts, const QByteArray& Param, const QByteArray& Default);
    static QString GetMultiPartHeaderValue(
        const TMultiPart& MultiPart, const QString& HeaderKey, const QString& Default);

    // Web text filters; each ends in one pass over its input.
    // Control characters but CR and LF become blanks; unless IsCData, the XML entities are applied.
    static bool PrepareXMLString(QString& Data, bool IsCData);
    // One line, each source line trimmed and followed by a blank, "/* */" comments removed.
    static QString CompressCSS(const QString& CSS);
    // One line without line and block comments; quoted text is kept.
    static QString CompressJavaScript(const QString& JavaScript);
    // Raises Exception "found possible XSS attack!" when a word of the attack list occurs in the
    // normalised text; gives TestString, quoted as HTML entities with QuoteString.
    static QString XSSProtection(const QString& TestString, bool QuoteString, bool ErrorWhenQuote,
        const QString& AllowedChars, bool FullTest, const QString& AttackFlags);
    static QString XSSQuote(const QString& Text, const QString& AllowedChars);

    // Plain requests of the agent "qzNet.Class" with the time-outs of the process-wide class factory;
    // every one runs alone under one process-wide lock. The response body is capped by the factory.
    // AResponseCode is 0 until a response arrived; a failure to reach the URL raises Exception
    // "internet open url exception code " + curl's error number.
    static QByteArray HTTPGet(const QString& AUrl, int& AResponseCode);
    // Sends the file in pieces of 1024 bytes, calling Progress after each. True when the whole file
    // went; False (AResponseCode 500) when the file or the connection cannot be opened or the upload
    // stopped. With DelFile the file is deleted after a 2xx answer to a complete upload. Raises
    // "httpqueryinfoa exception code ..." when the file went but no status came back.
    static bool HTTPPutFile(const QString& AUrl, const QString& AFile, int& AResponseCode,
        const QByteArray& User, const QByteArray& Password, const THTTPProgressProc& Progress, bool DelFile);
    // The same with a buffer (Progress gets an empty file name); gives the whole response body.
    // Raises "write exception (...)" when not all of the buffer went.
    static QByteArray HTTPPutBuffer(const QString& AUrl, const QByteArray& ABuffer, int& AResponseCode,
        const QByteArray& User, const QByteArray& Password, const THTTPProgressProc& Progress);
};
