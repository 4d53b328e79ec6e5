#pragma once

#include "platform/rtl/SysUtils.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;

// A blocking HTTP/1.1 client over libcurl. https is spoken only by a client with TLS enabled; TLS peers
// and host names are verified (TLS 1.2 at least) against the system's CA store and an optional CA file.

class EHttpError : public Exception {
public:
    // Code is libcurl's error number (0 when the error is the client's own).
    explicit EHttpError(const QString& Msg, int Code = 0)
        : Exception(Msg)
        , FCode(Code)
    {
    }
    int Code() const { return FCode; }

private:
    int FCode = 0;
};

// The body cap of the responses read into memory, unless a setting says otherwise.
inline constexpr qint64 HttpDefaultMaxBodyBytes = 256LL * 1024 * 1024;

struct THttpClientOptions {
    int ConnectTimeoutMs = 5000;
    // A transfer that receives nothing for this long is given up (whole seconds, at least one).
    int ReadTimeoutMs = 120000;
    bool HandleRedirects = false;
    int RedirectMaximum = 2;
    // Credentials (also taken from the URL) are sent after a challenge; 0 sends none.
    int MaxAuthRetries = 1;
    QByteArray Username;
    QByteArray Password;
    // Cookies that the server sets are sent back by later requests of the same client.
    bool AllowCookies = false;
    // The local address and port (or range of ports) that connections are bound to; empty and 0 for any.
    QString BoundIP;
    int BoundPort = 0;
    int BoundPortMin = 0;
    int BoundPortMax = 0;
    // https URLs are refused unless TLS is enabled.
    bool UseTls = true;
    // Trusted beside the system's CA store.
    QString CAFile;
    // Host names whose certificates are not verified; requests to them follow no redirects.
    QStringList RelaxedPeers;
    // A client certificate and its key, with the key's pass phrase.
    QString CertFile;
    QString KeyFile;
    QByteArray KeyPassword;
    QByteArray UserAgent;
    // Bodies read into memory above this size stop the transfer with an error.
    qint64 MaxBodyBytes = HttpDefaultMaxBodyBytes;
};

struct THttpResponse {
    int StatusCode = 0;
    // The status line's text after the code (empty when the server sends none, as in HTTP/2).
    QString StatusText;
    // The header lines of the final response, without the status line.
    QList<QByteArray> RawHeaders;
    // Empty when the body went to a stream.
    QByteArray Body;
    // The value of the first header of that name (case-insensitive), empty when there is none.
    QByteArray Header(const QByteArray& Name) const;
    // The header lines that are not the standard ones of HTTP/1.1 (X-..., own names).
    QList<QByteArray> CustomHeaders() const;
};

// Called while a transfer runs; returning false aborts it.
using THttpProgress
    = std::function<bool(qint64 DownloadTotal, qint64 Downloaded, qint64 UploadTotal, qint64 Uploaded)>;

// One thread at a time uses a client; it keeps its connections, TLS sessions and cookies between
// requests.
class THttpClient final {
public:
    THttpClient();
    explicit THttpClient(const THttpClientOptions& Options);
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    THttpClientOptions Options;
    // Extra request header lines ("Name: value").
    QList<QByteArray> RequestHeaders;
    THttpProgress OnProgress;

    // Every request raises EHttpError with curl's text when no response arrives, and gives any status
    // as a response. A Target stream receives the body without the cap; otherwise it is in Body.
    THttpResponse Get(const QByteArray& Url, QIODevice* Target);
    // The content is read from its current position to its end (rewound when a retry needs it).
    THttpResponse Put(const QByteArray& Url, QIODevice* Content, const QByteArray& ContentType,
        QIODevice* Target = nullptr);
    THttpResponse Post(const QByteArray& Url, QIODevice* Content, const QByteArray& ContentType,
        QIODevice* Target = nullptr);
    THttpResponse Put(const QByteArray& Url, const QByteArray& Content, const QByteArray& ContentType);
    THttpResponse Post(const QByteArray& Url, const QByteArray& Content, const QByteArray& ContentType);
    THttpResponse Request(const QByteArray& Method, const QByteArray& Url, QIODevice* Content,
        const QByteArray& ContentType, QIODevice* Target);
    // The same with the whole of Content as the body and the response body held in memory.
    THttpResponse Request(const QByteArray& Method, const QByteArray& Url, const QByteArray& Content,
        const QByteArray& ContentType);

    // Bytes of the request body that were handed to the connection by the last request.
    qint64 BytesSent() const;

    // A GET with a client of its own.
    static THttpResponse Get(const QByteArray& Url, const THttpClientOptions& Options = {});

private:
    struct TState;
    std::unique_ptr<TState> F;
};
