#pragma once

#include <QByteArray>
#include <QString>

// HTTP requests of the system's services.
class TqzIndy final {
public:
    TqzIndy() = delete;

    // ResponseCode receives the status number (0 when no response arrived); a status whose first
    // digit is not 2 raises Exception "HTTP response code " + number + " - " + the server's text.
    // Errors of the client (no connection, TLS, time-outs) raise EHttpError.
    static QByteArray HTTPGet(const QString& AUrl, int& ResponseCode);
};
