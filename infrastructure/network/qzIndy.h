#pragma once

#include "foundation/qzTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;
class THttpRequestInfo;
class THttpResponseInfo;
struct THttpContext;

// HTTP requests of the system's services, each through a client of the process-wide class factory.
class TqzIndy final {
public:
    TqzIndy() = delete;

    // ResponseCode receives the status number (0 when no response arrived); a status whose first
    // digit is not 2 raises Exception "HTTP response code " + number + " - " + the server's text.
    // Errors of the client (no connection, TLS, time-outs, a body over the cap) raise EHttpError.
    // RawHeader receives the custom or all header lines of the response, each ended by CR LF.
    static QByteArray HTTPGet(
        const QString& AUrl, int& ResponseCode, QString& RawHeader, TqzHTTPHeaderType HeaderType);
    // Writes the body into FileStream (without the cap of bodies held in memory); True.
    static bool HTTPGet(const QString& AUrl, QIODevice& FileStream, int& ResponseCode, QString& RawHeader,
        TqzHTTPHeaderType HeaderType);
    static QByteArray HTTPGet(const QString& AUrl, int& ResponseCode);
    static QByteArray HTTPGet(const QString& AUrl);

    // ContentStream is sent from its current position; ContentStr whole.
    static QByteArray HTTPPut(const QString& AUrl, QIODevice& ContentStream, const QString& ContentType,
        int& ResponseCode, QString& RawHeader, TqzHTTPHeaderType HeaderType);
    static QByteArray HTTPPut(
        const QString& AUrl, QIODevice& ContentStream, const QString& ContentType, int& ResponseCode);
    static QByteArray HTTPPut(const QString& AUrl, const QByteArray& ContentStr, const QString& ContentType,
        int& ResponseCode, QString& RawHeader, TqzHTTPHeaderType HeaderType);
    static QByteArray HTTPPut(
        const QString& AUrl, const QByteArray& ContentStr, const QString& ContentType, int& ResponseCode);

    static QByteArray HTTPPost(const QString& AUrl, QIODevice& ContentStream, const QString& ContentType,
        int& ResponseCode, QString& RawHeader, TqzHTTPHeaderType HeaderType);
    static QByteArray HTTPPost(
        const QString& AUrl, QIODevice& ContentStream, const QString& ContentType, int& ResponseCode);
    static QByteArray HTTPPost(const QString& AUrl, const QByteArray& ContentStr, const QString& ContentType,
        int& ResponseCode, QString& RawHeader, TqzHTTPHeaderType HeaderType);
    static QByteArray HTTPPost(
        const QString& AUrl, const QByteArray& ContentStr, const QString& ContentType, int& ResponseCode);

    // Responses of the HTTP server, filled on its connection thread. The status line carries the
    // system's text for HTTPCode ("Unknown" for numbers it does not know). Compression gzips the
    // content at CompressionLevel: 0 none, 1 fastest, 2 default, anything else best.
    static bool SetHTTPResponse(THttpResponseInfo& AResponseInfo, int HTTPCode, const QByteArray& Content,
        const QString& ContentType, const QString& Charset, bool Compress, int CompressionLevel);
    static bool SetHTTPResponse(THttpResponseInfo& AResponseInfo, int HTTPCode, const QByteArray& Content,
        const QList<QByteArray>& CustomHeaders, const QString& ContentType, const QString& Charset);
    // Serves FileName, or without one the request's document (from its sixth character on) below the
    // public root folder; a document that would leave that folder is answered 404.
    static bool SetHTTPResponse(THttpRequestInfo& ARequestInfo, THttpResponseInfo& AResponseInfo,
        THttpContext& AContext, const QString& FileName, int Expires);
    static QByteArray GetPostStreamString(THttpRequestInfo& ARequestInfo);
    // Builds the TLS contexts of the running servers again; False when one could not be built.
    static bool ReInitializeSSL();
};
