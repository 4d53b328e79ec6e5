#include "platform/net/HttpClient.h"

#include <QList>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* p) const { curl_easy_cleanup(p); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

struct Transfer {
    THttpResponse* Response = nullptr;
    qint64 MaxBody = 0;
    bool TooLarge = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->Response->Body.size() + qint64(n) > t->MaxBody) {
        t->TooLarge = true;
        return 0;
    }
    t->Response->Body.append(data, qsizetype(n));
    return n;
}

// curl hands over each header line; the status line of the last response gives the status text.
size_t ReadHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.split(' ');
        t->Response->StatusText = parts.size() > 2
            ? QString::fromLatin1(line.mid(parts[0].size() + parts[1].size() + 2)).trimmed()
            : QString();
        t->Response->Body.clear();
    }
    return n;
}

void Check(CURLcode rc, const char* what)
{
    if (rc != CURLE_OK)
        throw EHttpError(
            QStringLiteral("%1: %2").arg(QLatin1String(what), QLatin1String(curl_easy_strerror(rc))));
}

} // namespace

THttpResponse THttpClient::Get(const QByteArray& Url, const THttpClientOptions& Options)
{
    InitCurl();
    CurlPtr curl(curl_easy_init());
    if (!curl)
        throw EHttpError(QStringLiteral("HTTP client could not be created"));
    THttpResponse response;
    Transfer transfer { &response, Options.MaxBodyBytes, false };
    char errorText[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    const QByteArray url = Url.trimmed();
    Check(curl_easy_setopt(c, CURLOPT_URL, url.constData()), "invalid URL");
    Check(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https"), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_HTTPGET, 1L), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2)), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(Options.ConnectTimeoutMs, 0))),
        "HTTP client");
    if (Options.ReadTimeoutMs > 0) {
        Check(curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L), "HTTP client");
        Check(
            curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(qMax(1, (Options.ReadTimeoutMs + 999) / 1000))),
            "HTTP client");
    }
    Check(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, Options.HandleRedirects ? 1L : 0L), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_MAXREDIRS, long(qMax(Options.RedirectMaximum, 0))), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &ReadHeader), "HTTP client");
    Check(curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer), "HTTP client");

    const CURLcode rc = curl_easy_perform(c);
    if (transfer.TooLarge)
        throw EHttpError(QStringLiteral("HTTP response body exceeds %1 bytes").arg(Options.MaxBodyBytes));
    if (rc != CURLE_OK)
        throw EHttpError(QString::fromLocal8Bit(errorText[0] ? errorText : curl_easy_strerror(rc)));
    long code = 0;
    Check(curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code), "HTTP client");
    response.StatusCode = int(code);
    return response;
}
