/*
 * Performs blocking HTTP requests through libcurl, one easy handle per client. Each Request resets
 * the handle, sets every option again, and points the callbacks at a Transfer record on its own
 * stack. That record links the handle, the response being filled, the optional Target and Content
 * devices and the progress callback. After curl_easy_perform returns, Request turns the flags the
 * callbacks raised, or curl's own result, into EHttpError. Header lines are gathered per response
 * so that only the final response's lines remain. The Get, Put and Post overloads, and the
 * byte-array Request, all lead into the device-based Request.
 */
#include "platform/net/HttpClient.h"
#include "platform/rtl/Utf.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <memory>
#include <mutex>

namespace {

// curl_global_init runs once per process, on whichever thread first constructs a client.
void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Frees the whole list that curl_slist_append built, also when an exception leaves Request while
// headers are being added.
struct CurlListDeleter {
    void operator()(curl_slist* p) const { curl_slist_free_all(p); }
};
using CurlListPtr = std::unique_ptr<curl_slist, CurlListDeleter>;

// The state the callbacks share during one perform. It lives on Request's stack, so the pointers
// curl holds to it are valid only inside curl_easy_perform. curl reports only a generic write,
// read or abort code, so TooLarge, ContentFailed and Aborted keep the real reason for Request to
// report.
struct Transfer {
    CURL* Handle = nullptr;
    THttpResponse* Response = nullptr;
    QIODevice* Target = nullptr;
    QIODevice* Content = nullptr;
    qint64 ContentStart = 0;
    // Points at the client's counter, so BytesSent still gives the bytes of the last request after
    // that request threw.
    qint64* Sent = nullptr;
    qint64 MaxBody = 0;
    bool TooLarge = false;
    bool ContentFailed = false;
    bool Aborted = false;
    const THttpProgress* Progress = nullptr;
    QByteArray CAFile;
};

// curl treats any return other than n as a write error and stops. A short write to Target and a
// body past MaxBody both stop it that way. With a Target the body is not held in memory and the
// cap does not apply.
size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->Target)
        return t->Target->write(data, qint64(n)) == qint64(n) ? n : 0;
    QByteArray& body = t->Response->Body;
    if (body.capacity() == 0) {
        // The body's room is taken once from its announced length, so that a large body is neither
        // moved nor faulted in again as it grows.
        curl_off_t length = -1;
        // Room is reserved only for an announced length within the cap. A larger announced length
        // reserves nothing, and the check below ends the transfer once the received bytes pass the
        // cap.
        if (curl_easy_getinfo(t->Handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK
            && length > 0 && length <= t->MaxBody)
            body.reserve(qsizetype(length));
    }
    // With MaxBody 100, 90 bytes held and a 20-byte chunk arriving, 110 > 100: TooLarge is set, 0
    // is returned, and Request throws "exceeds 100 bytes". A body of exactly 100 bytes passes.
    if (body.size() + qint64(n) > t->MaxBody) {
        t->TooLarge = true;
        return 0;
    }
    body.append(data, qsizetype(n));
    return n;
}

// curl hands over each header line of every response (interim, redirect and authentication answers
// included); each status line starts the headers of the next response.
size_t ReadHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray(data, qsizetype(n)).trimmed();
    // A status line opens a new response, so the headers and in-memory body of an interim,
    // redirect or challenge response are dropped. Only the final response survives.
    if (line.startsWith("HTTP/")) {
        // The text keeps its own blanks ("Reset Content "); only the line end is cut.
        QByteArray raw(data, qsizetype(n));
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        // "HTTP/1.1 404 Not Found" has its first blank at 8 and its second at 12, giving "Not
        // Found". "HTTP/2 200" has no second blank and gives an empty text.
        const qsizetype first = raw.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : raw.indexOf(' ', first + 1);
        t->Response->StatusText = second < 0 ? QString() : QString::fromLatin1(raw.mid(second + 1));
        t->Response->RawHeaders.clear();
        if (!t->Target)
            t->Response->Body.clear();
    } else if (!line.isEmpty()) {
        // The blank line that ends a header block is skipped. The other lines are stored trimmed
        // of the line end.
        t->Response->RawHeaders.append(line);
    }
    return n;
}

// Fills curl's buffer from Content. A read of 0 at the device's end tells curl the body is
// complete. A failed read aborts the request and sets ContentFailed.
size_t ReadContent(char* buffer, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const qint64 n = t->Content->read(buffer, qint64(size * count));
    if (n < 0) {
        t->ContentFailed = true;
        return CURL_READFUNC_ABORT;
    }
    *t->Sent += n;
    return size_t(n);
}

// curl asks for a rewind when a redirect or an authentication retry sends the body again. Offsets
// count from ContentStart, so a device handed in mid-way is replayed from that point. Sent is set
// back to the offset, and other origins are refused.
int SeekContent(void* user, curl_off_t offset, int origin)
{
    auto* t = static_cast<Transfer*>(user);
    if (origin != SEEK_SET || !t->Content->seek(t->ContentStart + offset))
        return CURL_SEEKFUNC_CANTSEEK;
    *t->Sent = offset;
    return CURL_SEEKFUNC_OK;
}

// A false answer from OnProgress makes curl abort. Aborted lets Request throw "HTTP transfer
// aborted" instead of curl's text.
int ReportProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow)
{
    auto* t = static_cast<Transfer*>(user);
    if ((*t->Progress)(dlTotal, dlNow, ulTotal, ulNow))
        return 0;
    t->Aborted = true;
    return 1;
}

// The CA file is added to the store curl filled from the system's CA bundle.
CURLcode AddCAFile(CURL*, void* sslCtx, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    // A CA file that cannot be loaded fails the connection with CURLE_SSL_CACERT_BADFILE rather
    // than falling back to the system store alone.
    if (!t->CAFile.isEmpty()
        && SSL_CTX_load_verify_locations(static_cast<SSL_CTX*>(sslCtx), t->CAFile.constData(), nullptr) != 1)
        return CURLE_SSL_CACERT_BADFILE;
    return CURLE_OK;
}

// Lower-case names, matched against HeaderName's lower-cased result. The list is built once on
// first use.
const QList<QByteArray>& StandardHeaders()
{
    static const QList<QByteArray> names { "accept-ranges", "age", "allow", "cache-control", "connection",
        "content-disposition", "content-encoding", "content-language", "content-length", "content-location",
        "content-md5", "content-range", "content-type", "date", "etag", "expires", "keep-alive",
        "last-modified", "location", "pragma", "proxy-authenticate", "proxy-connection", "retry-after",
        "server", "set-cookie", "trailer", "transfer-encoding", "upgrade", "vary", "via", "warning",
        "www-authenticate" };
    return names;
}

// Takes the part before the first colon, trimmed and lower-cased, or the whole line when there is
// no colon. "Content-Type : text/html" gives "content-type".
QByteArray HeaderName(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    return (colon < 0 ? line : line.left(colon)).trimmed().toLower();
}

} // namespace

// Both names are compared in lower case and the first match wins. The value is what follows the
// first colon, trimmed: Header("ETAG") on "ETag: abc" gives "abc".
QByteArray THttpResponse::Header(const QByteArray& Name) const
{
    const QByteArray wanted = Name.toLower();
    for (const QByteArray& line : RawHeaders)
        if (HeaderName(line) == wanted)
            return line.mid(line.indexOf(':') + 1).trimmed();
    return QByteArray();
}

// Keeps the order and any duplicates of RawHeaders.
QList<QByteArray> THttpResponse::CustomHeaders() const
{
    QList<QByteArray> lines;
    for (const QByteArray& line : RawHeaders)
        if (!StandardHeaders().contains(HeaderName(line)))
            lines.append(line);
    return lines;
}

// Handle is owned here and cleaned up with the client. CookiesOn records whether the cookie engine
// was started on this handle, since a reset does not say.
struct THttpClient::TState {
    CURL* Handle = nullptr;
    qint64 Sent = 0;
    bool CookiesOn = false;
    ~TState()
    {
        if (Handle)
            curl_easy_cleanup(Handle);
    }
};

THttpClient::THttpClient()
    : THttpClient(THttpClientOptions {})
{
}

// Throws when curl cannot create the handle, so a constructed client always has one.
THttpClient::THttpClient(const THttpClientOptions& Options)
    : Options(Options)
    , F(std::make_unique<TState>())
{
    InitCurl();
    // One handle per client keeps its cookies, open connections and TLS sessions between requests.
    F->Handle = curl_easy_init();
    if (!F->Handle)
        throw EHttpError(QStringLiteral("HTTP client could not be created"));
}

THttpClient::~THttpClient() = default;

qint64 THttpClient::BytesSent() const
{
    return F->Sent;
}

THttpResponse THttpClient::Get(const QByteArray& Url, QIODevice* Target)
{
    return Request("GET", Url, nullptr, QByteArray(), Target);
}

THttpResponse THttpClient::Put(
    const QByteArray& Url, QIODevice* Content, const QByteArray& ContentType, QIODevice* Target)
{
    return Request("PUT", Url, Content, ContentType, Target);
}

THttpResponse THttpClient::Post(
    const QByteArray& Url, QIODevice* Content, const QByteArray& ContentType, QIODevice* Target)
{
    return Request("POST", Url, Content, ContentType, Target);
}

THttpResponse THttpClient::Put(
    const QByteArray& Url, const QByteArray& Content, const QByteArray& ContentType)
{
    return Request("PUT", Url, Content, ContentType);
}

THttpResponse THttpClient::Post(
    const QByteArray& Url, const QByteArray& Content, const QByteArray& ContentType)
{
    return Request("POST", Url, Content, ContentType);
}

// The QBuffer reads Content from position 0 and can seek, so retries can rewind it. It lives only
// for this call, which ends after the transfer. The null Target keeps the response body in memory
// under the cap.
THttpResponse THttpClient::Request(
    const QByteArray& Method, const QByteArray& Url, const QByteArray& Content, const QByteArray& ContentType)
{
    QBuffer buffer;
    buffer.setData(Content);
    buffer.open(QIODevice::ReadOnly);
    return Request(Method, Url, &buffer, ContentType, nullptr);
}

// A temporary client, so no cookies or connections outlive the call. The cast picks the device
// overload rather than this static one.
THttpResponse THttpClient::Get(const QByteArray& Url, const THttpClientOptions& Options)
{
    THttpClient client(Options);
    return client.Get(Url, static_cast<QIODevice*>(nullptr));
}

THttpResponse THttpClient::Request(const QByteArray& Method, const QByteArray& Url, QIODevice* Content,
    const QByteArray& ContentType, QIODevice* Target)
{
    CURL* c = F->Handle;
    // The reset drops every option of the previous request, while the handle keeps its
    // connections, TLS sessions and cookies. Every option below must therefore be set on each
    // call.
    curl_easy_reset(c);
    F->Sent = 0;
    THttpResponse response;
    Transfer t;
    t.Handle = c;
    t.Response = &response;
    t.Target = Target;
    t.Content = Content;
    t.ContentStart = Content ? Content->pos() : 0;
    t.Sent = &F->Sent;
    t.MaxBody = Options.MaxBodyBytes;
    t.Progress = OnProgress ? &OnProgress : nullptr;
    t.CAFile = QFile::encodeName(Options.CAFile);

    // curl writes its detailed message here. It is used only when curl filled it.
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray url = Url.trimmed();
    const QString host = QUrl::fromEncoded(url).host();
    bool relaxed = false;
    for (const QString& peer : Options.RelaxedPeers)
        relaxed = relaxed || (!host.isEmpty() && peer.trimmed().compare(host, Qt::CaseInsensitive) == 0);

    CurlListPtr headers;
    // curl_slist_append returns the list's head, which is the same pointer after the first node,
    // or null with the list left intact. The pointer is released before the reset, so resetting to
    // that same pointer does not free the list.
    auto addHeader = [&](const QByteArray& line) {
        curl_slist* next = curl_slist_append(headers.get(), line.constData());
        if (!next)
            throw EHttpError(QStringLiteral("HTTP client is out of memory"));
        (void)headers.release();
        headers.reset(next);
    };
    for (const QByteArray& line : RequestHeaders)
        addHeader(line);
    if (Content) {
        // Without a type none is sent (curl would name a form for POST).
        addHeader(ContentType.isEmpty() ? QByteArray("Content-Type:") : "Content-Type: " + ContentType);
        // Bodies go at once, not after a "100 Continue" that some servers never send.
        addHeader("Expect:");
    }

    // Without TLS only http is allowed, for the first URL and for redirects alike.
    const QByteArray protocols = Options.UseTls ? "http,https" : "http";
    const QByteArray boundIP = Options.BoundIP.trimmed().toUtf8();
    const QByteArray certFile = QFile::encodeName(Options.CertFile);
    const QByteArray keyFile = QFile::encodeName(Options.KeyFile);
    bool ok = true;
    // ok records the first failed option. The && stops later setopt calls, and Request throws
    // before anything is sent.
    auto set
        = [&](CURLoption option, auto value) { ok = ok && curl_easy_setopt(c, option, value) == CURLE_OK; };
    set(CURLOPT_URL, url.constData());
    set(CURLOPT_ERRORBUFFER, errorText);
    set(CURLOPT_PROTOCOLS_STR, protocols.constData());
    set(CURLOPT_REDIR_PROTOCOLS_STR, protocols.constData());
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    set(CURLOPT_SSL_VERIFYPEER, relaxed ? 0L : 1L);
    set(CURLOPT_SSL_VERIFYHOST, relaxed ? 0L : 2L);
    set(CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    set(CURLOPT_SSL_CTX_FUNCTION, &AddCAFile);
    set(CURLOPT_SSL_CTX_DATA, &t);
    if (!certFile.isEmpty())
        set(CURLOPT_SSLCERT, certFile.constData());
    if (!keyFile.isEmpty())
        set(CURLOPT_SSLKEY, keyFile.constData());
    if (!Options.KeyPassword.isEmpty())
        set(CURLOPT_KEYPASSWD, Options.KeyPassword.constData());
    set(CURLOPT_CONNECTTIMEOUT_MS, long(qMax(Options.ConnectTimeoutMs, 0)));
    // The read time-out is expressed as a speed below 1 byte per second for whole seconds. 1500 ms
    // gives (1500 + 999) / 1000 = 2 seconds, and 1 ms gives 1 second.
    if (Options.ReadTimeoutMs > 0) {
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, long(qMax(1, (Options.ReadTimeoutMs + 999) / 1000)));
    }
    set(CURLOPT_FOLLOWLOCATION, Options.HandleRedirects && !relaxed ? 1L : 0L);
    set(CURLOPT_MAXREDIRS, long(qMax(Options.RedirectMaximum, 0)));
    // Credentials are set only when retries are allowed. Offering Basic and Digest lets curl pick
    // whichever the server's challenge asks for.
    if (Options.MaxAuthRetries > 0) {
        if (!Options.Username.isEmpty())
            set(CURLOPT_USERNAME, Options.Username.constData());
        if (!Options.Password.isEmpty())
            set(CURLOPT_PASSWORD, Options.Password.constData());
        set(CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }
    // The cookie engine is started by an expired cookie, not by a cookie file (curl forgets that list
    // on a reset); a reset keeps the cookies. Refusing cookies forgets them before and after.
    if (Options.AllowCookies && !F->CookiesOn) {
        set(CURLOPT_COOKIELIST, "none.invalid\tFALSE\t/\tFALSE\t1\tqz\tx");
        // The flag stays true once set. Later requests that refuse cookies therefore erase
        // whatever the engine holds, before and after their transfer.
        F->CookiesOn = true;
    } else if (!Options.AllowCookies && F->CookiesOn) {
        set(CURLOPT_COOKIELIST, "ALL");
    }
    // The "host!" prefix makes curl take the value as an address or host name rather than an
    // interface name.
    if (!boundIP.isEmpty())
        set(CURLOPT_INTERFACE, ("host!" + boundIP).constData());
    // With Min 5000 and Max 5009, connections bind to one of 10 ports from 5000. A range takes
    // precedence over BoundPort, and a Max below Min falls back to BoundPort.
    if (Options.BoundPortMin > 0 && Options.BoundPortMax >= Options.BoundPortMin) {
        set(CURLOPT_LOCALPORT, long(Options.BoundPortMin));
        set(CURLOPT_LOCALPORTRANGE, long(Options.BoundPortMax - Options.BoundPortMin + 1));
    } else if (Options.BoundPort > 0) {
        set(CURLOPT_LOCALPORT, long(Options.BoundPort));
        set(CURLOPT_LOCALPORTRANGE, 1L);
    }
    if (!Options.UserAgent.isEmpty())
        set(CURLOPT_USERAGENT, Options.UserAgent.constData());
    // Compressed bodies are unpacked; the cap counts the unpacked bytes.
    set(CURLOPT_ACCEPT_ENCODING, "");
    set(CURLOPT_HTTPHEADER, headers.get());
    set(CURLOPT_WRITEFUNCTION, &WriteBody);
    set(CURLOPT_WRITEDATA, &t);
    set(CURLOPT_HEADERFUNCTION, &ReadHeader);
    set(CURLOPT_HEADERDATA, &t);
    if (OnProgress) {
        set(CURLOPT_NOPROGRESS, 0L);
        set(CURLOPT_XFERINFOFUNCTION, &ReportProgress);
        set(CURLOPT_XFERINFODATA, &t);
    }
    // -1 for no content or a sequential device, whose length is unknown. A 1000-byte file
    // positioned at 200 gives 800.
    const qint64 contentSize = Content && !Content->isSequential() ? Content->size() - t.ContentStart : -1;
    if (Content) {
        set(CURLOPT_READFUNCTION, &ReadContent);
        set(CURLOPT_READDATA, &t);
        set(CURLOPT_SEEKFUNCTION, &SeekContent);
        set(CURLOPT_SEEKDATA, &t);
    }
    // GET sends no body even when Content is given. PUT or POST without Content, and any other
    // method, go to the last branch, which sends the method by name.
    if (Method == "GET") {
        set(CURLOPT_HTTPGET, 1L);
    } else if (Method == "PUT" && Content) {
        set(CURLOPT_UPLOAD, 1L);
        if (contentSize >= 0)
            set(CURLOPT_INFILESIZE_LARGE, curl_off_t(contentSize));
    } else if (Method == "POST" && Content) {
        set(CURLOPT_POST, 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(contentSize));
    } else {
        if (Content) {
            set(CURLOPT_UPLOAD, 1L);
            if (contentSize >= 0)
                set(CURLOPT_INFILESIZE_LARGE, curl_off_t(contentSize));
        }
        set(CURLOPT_CUSTOMREQUEST, Method.constData());
    }
    if (!ok)
        throw EHttpError(QStringLiteral("HTTP client could not be set up for %1").arg(Utf8ToUnicode(url)));

    const CURLcode rc = curl_easy_perform(c);
    // Refused cookies are erased after the transfer too, so none outlive the request.
    if (!Options.AllowCookies && F->CookiesOn)
        curl_easy_setopt(c, CURLOPT_COOKIELIST, "ALL");
    // The callback flags are checked before rc because rc then only says that a write, read or
    // callback failed.
    if (t.TooLarge)
        throw EHttpError(QStringLiteral("HTTP response body exceeds %1 bytes").arg(Options.MaxBodyBytes), rc);
    if (t.Aborted)
        throw EHttpError(QStringLiteral("HTTP transfer aborted"), rc);
    if (t.ContentFailed)
        throw EHttpError(QStringLiteral("HTTP request body could not be read"), rc);
    if (rc != CURLE_OK)
        throw EHttpError(QString::fromLocal8Bit(errorText[0] ? errorText : curl_easy_strerror(rc)), rc);
    // Any status, 4xx and 5xx included, comes back as a response. Redirects that were followed
    // leave the final response's code.
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    response.StatusCode = int(code);
    return response;
}
