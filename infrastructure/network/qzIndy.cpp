/*
 * Carries out the client side of the HTTP requests. Every GET, PUT and POST overload goes through
 * Send, which takes a client for the URL from the process-wide factory, issues one request and
 * frees the client when it returns. Overloads with a byte-array body reach Send through SendText,
 * which wraps the body in a read-only buffer. The status number and any requested header text are
 * stored before the status is checked, so callers still see them when a non-2xx status raises
 * Exception.
 */
#include "infrastructure/network/qzIndy.h"

#include "infrastructure/network/qzClassFactory.h"
#include "platform/net/HttpClient.h"
#include "platform/rtl/SysUtils.h"

#include <QBuffer>

namespace {

// Joins either every raw header line or only the custom ones, each followed by CR LF; with no
// lines the text stays empty.
QString HeaderText(const THttpResponse& response, TqzHTTPHeaderType type)
{
    QString text;
    for (const QByteArray& line : type == qzHHT_Raw ? response.RawHeaders : response.CustomHeaders())
        text += QString::fromLatin1(line) + QStringLiteral("\r\n");
    return text;
}

// One request with a client of the process-wide factory, freed (and its connection closed) after it.
THttpResponse Send(const QByteArray& method, const QString& url, QIODevice* content,
    const QString& contentType, QIODevice* target, int& responseCode, QString* rawHeader,
    TqzHTTPHeaderType headerType)
{
    // Reset first, so a request that throws before any response arrives leaves 0 in the caller's
    // code.
    responseCode = 0;
    const std::unique_ptr<THttpClient> client = TqzClassFactory::Instance().CreateHttpClient(url);
    // The URL is trimmed of surrounding whitespace. A null content sends no body, and a null
    // target keeps the body in memory.
    const THttpResponse response
        = client->Request(method, url.trimmed().toUtf8(), content, contentType.toUtf8(), target);
    responseCode = response.StatusCode;
    if (rawHeader)
        *rawHeader = HeaderText(response, headerType);
    // Only the first digit of the decimal text is tested: 204 gives "204", which passes, while 301
    // and a code of 0 ("0") both raise.
    if (QString::number(response.StatusCode).front() != u'2')
        throw Exception(
            QStringLiteral("HTTP response code %1 - %2").arg(response.StatusCode).arg(response.StatusText));
    return response;
}

QByteArray SendText(const QByteArray& method, const QString& url, const QByteArray& content,
    const QString& contentType, int& responseCode, QString* rawHeader, TqzHTTPHeaderType headerType)
{
    // The buffer outlives the request because Send returns only after the exchange ends; it is
    // read from position 0, so the whole array is sent.
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    return Send(method, url, &buffer, contentType, nullptr, responseCode, rawHeader, headerType).Body;
}

} // namespace

QByteArray TqzIndy::HTTPGet(
    const QString& AUrl, int& ResponseCode, QString& RawHeader, TqzHTTPHeaderType HeaderType)
{
    return Send("GET", AUrl, nullptr, QString(), nullptr, ResponseCode, &RawHeader, HeaderType).Body;
}

bool TqzIndy::HTTPGet(const QString& AUrl, QIODevice& FileStream, int& ResponseCode, QString& RawHeader,
    TqzHTTPHeaderType HeaderType)
{
    // The body was written into FileStream, so the returned response is dropped; reaching the
    // return means no exception was raised.
    Send("GET", AUrl, nullptr, QString(), &FileStream, ResponseCode, &RawHeader, HeaderType);
    return true;
}

QByteArray TqzIndy::HTTPGet(const QString& AUrl, int& ResponseCode)
{
    // With no header output the header type has no effect and only fills the parameter.
    return Send("GET", AUrl, nullptr, QString(), nullptr, ResponseCode, nullptr, qzHHT_Custom).Body;
}

QByteArray TqzIndy::HTTPGet(const QString& AUrl)
{
    // The status number is not needed here, and a non-2xx status still raises.
    int responseCode = 0;
    return HTTPGet(AUrl, responseCode);
}

QByteArray TqzIndy::HTTPPut(const QString& AUrl, QIODevice& ContentStream, const QString& ContentType,
    int& ResponseCode, QString& RawHeader, TqzHTTPHeaderType HeaderType)
{
    return Send("PUT", AUrl, &ContentStream, ContentType, nullptr, ResponseCode, &RawHeader, HeaderType).Body;
}

QByteArray TqzIndy::HTTPPut(
    const QString& AUrl, QIODevice& ContentStream, const QString& ContentType, int& ResponseCode)
{
    return Send("PUT", AUrl, &ContentStream, ContentType, nullptr, ResponseCode, nullptr, qzHHT_Custom).Body;
}

QByteArray TqzIndy::HTTPPut(const QString& AUrl, const QByteArray& ContentStr, const QString& ContentType,
    int& ResponseCode, QString& RawHeader, TqzHTTPHeaderType HeaderType)
{
    return SendText("PUT", AUrl, ContentStr, ContentType, ResponseCode, &RawHeader, HeaderType);
}

QByteArray TqzIndy::HTTPPut(
    const QString& AUrl, const QByteArray& ContentStr, const QString& ContentType, int& ResponseCode)
{
    return SendText("PUT", AUrl, ContentStr, ContentType, ResponseCode, nullptr, qzHHT_Custom);
}

QByteArray TqzIndy::HTTPPost(const QString& AUrl, QIODevice& ContentStream, const QString& ContentType,
    int& ResponseCode, QString& RawHeader, TqzHTTPHeaderType HeaderType)
{
    return Send("POST", AUrl, &ContentStream, ContentType, nullptr, ResponseCode, &RawHeader, HeaderType)
        .Body;
}

QByteArray TqzIndy::HTTPPost(
    const QString& AUrl, QIODevice& ContentStream, const QString& ContentType, int& ResponseCode)
{
    return Send("POST", AUrl, &ContentStream, ContentType, nullptr, ResponseCode, nullptr, qzHHT_Custom).Body;
}

QByteArray TqzIndy::HTTPPost(const QString& AUrl, const QByteArray& ContentStr, const QString& ContentType,
    int& ResponseCode, QString& RawHeader, TqzHTTPHeaderType HeaderType)
{
    return SendText("POST", AUrl, ContentStr, ContentType, ResponseCode, &RawHeader, HeaderType);
}

QByteArray TqzIndy::HTTPPost(
    const QString& AUrl, const QByteArray& ContentStr, const QString& ContentType, int& ResponseCode)
{
    return SendText("POST", AUrl, ContentStr, ContentType, ResponseCode, nullptr, qzHHT_Custom);
}
