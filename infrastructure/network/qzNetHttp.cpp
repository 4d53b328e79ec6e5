/*
 * Runs single blocking HTTP requests for TqzNet: a GET that follows redirects and returns the
 * body, and PUTs that upload a file or a byte buffer. Each call holds one process-wide mutex for
 * its whole request, builds client options from the class factory's HTTP settings and uses a fresh
 * THttpClient. Uploads read through TPieceReader, which reports progress after each piece and lets
 * the callback stop the transfer. Its Sent, Total and Aborted values then decide whether a client
 * error becomes a false result or an exception.
 */
#include "infrastructure/network/qzNet.h"

#include "infrastructure/network/qzClassFactory.h"
#include "platform/net/HttpClient.h"
#include "platform/rtl/SysUtils.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include <curl/curl.h>

#include <mutex>

namespace {

// Every request of the plain HTTP functions runs alone.
std::mutex& RequestLock()
{
    // A function-local static is built once, with thread-safe initialisation. The lock is held for
    // the whole round trip, so a second caller waits until the first request ends, timeouts
    // included.
    static std::mutex lock;
    return lock;
}

// Largest read the client gets from TPieceReader, and so the step of the progress reports: a
// 3000-byte file is reported at 1024, 2048 and 3000.
constexpr qint64 HttpPieceSize = 1024;

// Hands the source to the client in pieces of at most 1024 bytes and reports each piece; after an
// abort the next read fails, which stops the upload.
class TPieceReader final : public QIODevice {
public:
    // Source and the Progress callable are held by reference and must outlive the reader. The
    // total is taken from Source.size() once, here.
    TPieceReader(QIODevice& Source, const QString& FileName, const THTTPProgressProc& Progress)
        : FSource(Source)
        , FFileName(FileName)
        , FProgress(Progress)
        , FTotal(Source.size())
    {
        // Unbuffered stops QIODevice from reading ahead, so each byte the client pulls passes
        // through readData and is counted once.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 Sent() const { return FSent; }
    qint64 Total() const { return FTotal; }
    bool Aborted() const { return FAborted; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return FTotal; }
    bool seek(qint64 Pos) override
    {
        // A retry (an authentication challenge) sends the source again from its start.
        FSent = Pos;
        // Both the source and QIODevice's own position move. FSent follows, so progress and the
        // Sent() == Total() check count again from the new position.
        return FSource.seek(Pos) && QIODevice::seek(Pos);
    }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override
    {
        // An abort takes effect on the read after the callback set it; the piece read at that
        // moment is still handed over.
        if (FAborted)
            return -1;
        const qint64 n = FSource.read(Data, qMin(MaxSize, HttpPieceSize));
        if (n <= 0)
            return n;
        FSent += n;
        if (FProgress) {
            bool abort = false;
            // The flag starts false on each call, so the callback stops the upload only by setting
            // it.
            FProgress(FFileName, Cardinal(FSent), Cardinal(FTotal), abort);
            FAborted = abort;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice& FSource;
    QString FFileName;
    const THTTPProgressProc& FProgress;
    qint64 FTotal = 0;
    qint64 FSent = 0;
    bool FAborted = false;
};

// RelaxedPeers is a comma list; empty parts are skipped and the rest trimmed, so "a, b,,c" gives
// a, b and c.
THttpClientOptions SessionOptions(const QByteArray& user, const QByteArray& password)
{
    const TqzHttpClientOptions& factory = TqzClassFactory::Instance().HttpClientOptions;
    THttpClientOptions options;
    options.UserAgent = "qzNet.Class";
    options.ConnectTimeoutMs = factory.ConnectTimeout;
    options.ReadTimeoutMs = factory.ReadTimeout;
    options.UseTls = true;
    options.CAFile = factory.CAFile;
    for (const QString& peer : factory.RelaxedPeers.split(u',', Qt::SkipEmptyParts))
        options.RelaxedPeers.append(peer.trimmed());
    options.MaxBodyBytes = factory.MaxBodySize;
    options.Username = user;
    options.Password = password;
    // Only a request with a user name may retry after an authentication challenge.
    options.MaxAuthRetries = user.isEmpty() ? 0 : 1;
    return options;
}

// Errors of a request that never got a usable connection (bad URL, unknown host, failed connect or
// TLS set-up).
bool IsConnectFailure(int code)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return true;
    default:
        return false;
    }
}

bool IsBodyCap(const EHttpError& e)
{
    // Recognised by the wording of the client's message alone.
    return e.Message().startsWith(QLatin1StringView("HTTP response body exceeds"));
}

} // namespace

QByteArray TqzNet::HTTPGet(const QString& AUrl, int& AResponseCode)
{
    AResponseCode = 0;
    std::lock_guard lock(RequestLock());
    THttpClientOptions options = SessionOptions(QByteArray(), QByteArray());
    options.HandleRedirects = true;
    options.RedirectMaximum = 10;
    THttpClient client(options);
    try {
        const THttpResponse response = client.Get(AUrl.trimmed().toUtf8(), static_cast<QIODevice*>(nullptr));
        AResponseCode = response.StatusCode;
        return response.Body;
    } catch (const EHttpError& e) {
        // The body-size error is rethrown as it is. Any other error becomes an Exception carrying
        // only the client's code.
        if (IsBodyCap(e))
            throw;
        throw Exception(QStringLiteral("internet open url exception code %1").arg(e.Code()));
    }
}

bool TqzNet::HTTPPutFile(const QString& AUrl, const QString& AFile, int& AResponseCode,
    const QByteArray& User, const QByteArray& Password, const THTTPProgressProc& Progress, bool DelFile)
{
    // 500 stays when no response arrives: an unopenable file, a false return or an exception.
    AResponseCode = 500;
    std::lock_guard lock(RequestLock());
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TPieceReader reader(file, AFile, Progress);
    THttpClient client(SessionOptions(User, Password));
    THttpResponse response;
    try {
        response = client.Put(AUrl.trimmed().toUtf8(), &reader, QByteArray());
    } catch (const EHttpError& e) {
        // An abort, a partial body or a failed connection gives false. Only an error after the
        // whole file went out is thrown.
        if (reader.Aborted() || reader.Sent() != reader.Total() || IsConnectFailure(e.Code()))
            return false;
        throw Exception(
            QStringLiteral("httpqueryinfoa exception code %1 (%2)").arg(e.Code()).arg(e.Message()));
    }
    AResponseCode = response.StatusCode;
    // The result tells whether the whole file was read out, not what the server said: a 404 after
    // a full upload returns true with code 404.
    const bool sent = reader.Sent() == reader.Total();
    // The file goes only once the server took it.
    if (sent && DelFile && AResponseCode >= 200 && AResponseCode < 300) {
        // Closed before removal so the file is not held open while deleted.
        file.close();
        QFile::remove(AFile);
    }
    return sent;
}

QByteArray TqzNet::HTTPPutBuffer(const QString& AUrl, const QByteArray& ABuffer, int& AResponseCode,
    const QByteArray& User, const QByteArray& Password, const THTTPProgressProc& Progress)
{
    AResponseCode = 500;
    std::lock_guard lock(RequestLock());
    QBuffer buffer;
    // The buffer reads its own copy of ABuffer; progress gets an empty file name.
    buffer.setData(ABuffer);
    buffer.open(QIODevice::ReadOnly);
    TPieceReader reader(buffer, QString(), Progress);
    THttpClient client(SessionOptions(User, Password));
    THttpResponse response;
    try {
        response = client.Put(AUrl.trimmed().toUtf8(), &reader, QByteArray());
    } catch (const EHttpError& e) {
        // Unlike HTTPPutFile, these cases throw a write exception. The body-size check comes after
        // them, so it applies only to a complete upload.
        if (reader.Aborted() || reader.Sent() != reader.Total() || IsConnectFailure(e.Code()))
            throw Exception(QStringLiteral("write exception (%1)").arg(e.Message()));
        if (IsBodyCap(e))
            throw;
        throw Exception(
            QStringLiteral("httpqueryinfoa exception code %1 (%2)").arg(e.Code()).arg(e.Message()));
    }
    AResponseCode = response.StatusCode;
    return response.Body;
}
