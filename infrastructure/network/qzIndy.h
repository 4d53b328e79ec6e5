#pragma once

#include "foundation/qzTypes.h"

#include <QByteArray>
#include <QString>

class QIODevice;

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
};
