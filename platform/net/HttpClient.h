#pragma once

#include "platform/rtl/SysUtils.h"

#include <QByteArray>
#include <QString>

// A small blocking HTTP client over libcurl: GET requests over http and https only, with TLS peers and
// host names verified (TLS 1.2 at least).

QZ_DECLARE_EXCEPTION(EHttpError, Exception)

struct THttpClientOptions {
    int ConnectTimeoutMs = 5000;
    // A transfer that receives nothing for this long is given up (whole seconds, at least one).
    int ReadTimeoutMs = 120000;
    bool HandleRedirects = false;
    int RedirectMaximum = 2;
    // Bodies above this size stop the transfer with an error.
    qint64 MaxBodyBytes = 64 * 1024 * 1024;
};

struct THttpResponse {
    int StatusCode = 0;
    // The status line's text after the code (empty when the server sends none, as in HTTP/2).
    QString StatusText;
    QByteArray Body;
};

class THttpClient final {
public:
    THttpClient() = delete;

    // Raises EHttpError with curl's message when no response arrives; any status code is a response.
    static THttpResponse Get(const QByteArray& Url, const THttpClientOptions& Options = {});
};
