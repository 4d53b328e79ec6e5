/*
 * Serves HTTP/1.x, plain or over TLS, with one thread per connection. An Asio listener thread
 * accepts sockets and queues them, and pooled connection threads take them and make blocking Beast
 * reads and writes through TTimedSocket, which keeps the read deadlines. For each request Serve
 * parses the header and body, fills THttpRequestInfo, finds or starts a session and calls
 * OnCommandGet. The response then goes out through WriteResponse and Flush, small answers in one
 * send together with their header. Sessions sit in an id map with a least-recently-used list under
 * a lock of their own; they end by time-out or past MaxSessions, and a new one becomes findable
 * only once its cookie goes out. Start copies the owner's settings, and Stop closes the listeners,
 * lets connections finish within TerminateWaitTime, waits for every thread and ends all sessions.
 */
#include "platform/net/HttpServer.h"

#include "platform/net/TlsContexts.h"
#include "platform/rtl/FileState.h"
#include "platform/rtl/Utf.h"

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <thread>

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

// Reaches the private parts of the response record that only the connection sets.
class THttpConnectionAccess {
public:
    // Installs the callback that WriteHeader and WriteContent forward to; without one they do
    // nothing.
    static void SetWriter(THttpResponseInfo& R, std::function<void(THttpResponseInfo&, bool)> Writer)
    {
        R.FWriter = std::move(Writer);
    }
    // Installs the callback that THttpResponseInfo::CloseSession calls before it drops the
    // session.
    static void SetSessionCloser(THttpResponseInfo& R, std::function<void()> Closer)
    {
        R.FSessionCloser = std::move(Closer);
    }
    // Returned by reference so that WriteResponse can set them and Serve can clear them when it
    // replaces a failed handler's answer with a 500.
    static bool& HeaderWritten(THttpResponseInfo& R) { return R.FHeaderWritten; }
    static bool& ContentWritten(THttpResponseInfo& R) { return R.FContentWritten; }
    static void SetSessionIsNew(THttpResponseInfo& R, bool Value) { R.FSessionIsNew = Value; }
};

namespace {

// The cookie that carries the session id, read from requests and set in responses.
const QByteArray SessionCookieName = QByteArrayLiteral("SESSIONID");
// How long a connection thread without a connection waits for the next before it ends.
constexpr std::chrono::seconds IdleThreadLife { 30 };
// Bodies up to this size go out with their header in one write; larger ones in pieces of this size.
constexpr qint64 WritePiece = 256 * 1024;
// The parser's cap on a request header. A larger header fails read_header, which is answered 400.
constexpr std::size_t HeaderByteLimit = 1024 * 1024;
// While a body is read the buffer holds no more than one read and an unfinished chunk line: a chunk
// line (size and extensions) longer than this is answered 400.
constexpr std::size_t ChunkLineLimit = 16 * 1024;

// Uses the steady clock, so deadlines and session ages do not jump when the wall clock is changed.
qint64 NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Empties the calling thread's OpenSSL error queue and joins the texts with "; ". Gives an empty
// text when the queue was empty.
QString OpenSslErrors()
{
    QString text;
    while (const unsigned long e = ERR_get_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += QString::fromLatin1(buf);
    }
    return text;
}

// No copy is made; the view is valid only while S is alive and unchanged.
beast::string_view View(const QByteArray& S)
{
    return beast::string_view(S.constData(), std::size_t(S.size()));
}

// A header value or status text never carries a line break into the response.
QByteArray OneLine(QByteArray S)
{
    // Each character is replaced rather than removed, so the length stays the same.
    for (char& c : S)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return S;
}

// Rejects an empty name, control characters, the blank, non-ASCII bytes and HTTP separators.
// Custom response header names that fail this are left out.
bool IsToken(const QByteArray& S)
{
    if (S.isEmpty())
        return false;
    for (const char c : S) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u >= 127 || std::strchr("()<>@,;:\\\"/[]?={}", c))
            return false;
    }
    return true;
}

// "Sun, 06 Nov 1994 08:49:37 GMT" for seconds since 1970, computed without time-zone lookups.
QByteArray HttpDateOfSecs(qint64 Secs)
{
    // Day 0, 1970-01-01, was a Thursday, so the table starts there and is indexed by the day count
    // modulo 7.
    static const char* const weekdays[] = { "Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed" };
    static const char* const months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // Floor division, so that times before 1970 fall on the previous day: Secs -1 gives days -1
    // and inDay 86399, which is 23:59:59.
    const qint64 days = Secs >= 0 ? Secs / 86400 : (Secs - 86399) / 86400;
    const qint64 inDay = Secs - days * 86400;
    // Civil date of a day count (days from 1970-01-01), proleptic Gregorian.
    const qint64 z = days + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const int day = int(doy - (153 * mp + 2) / 5 + 1);
    const int month = int(mp < 10 ? mp + 3 : mp - 9);
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%s, %02d %s %04lld %02d:%02d:%02d GMT",
        weekdays[((days % 7) + 7) % 7], day, months[month - 1], static_cast<long long>(year),
        int(inDay / 3600), int(inDay / 60 % 60), int(inDay % 60));
    return QByteArray(text, n);
}

// Only the instant is used, so the QDateTime's own time zone does not change the text.
QByteArray HttpDate(const QDateTime& T)
{
    return HttpDateOfSecs(T.toSecsSinceEpoch());
}

// The Date header changes once a second; each connection thread keeps its own text.
const QByteArray& CurrentHttpDate()
{
    // Being thread_local, the cached text needs no lock. It is formatted again only when the
    // second changes.
    thread_local qint64 second = -1;
    thread_local QByteArray text;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        second = now;
        text = HttpDateOfSecs(now);
    }
    return text;
}

// Reads only the "Sun, 06 Nov 1994 08:49:37 GMT" form. Its fields are then taken as UTC. Any other
// form gives an invalid time, which ServeFileAnswer treats as no condition.
QDateTime ParseHttpDate(const QByteArray& S)
{
    QDateTime t = QDateTime::fromString(
        QString::fromLatin1(S.trimmed()), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (t.isValid())
        t.setTimeZone(QTimeZone::utc());
    return t;
}

// True when no byte needs decoding. AddParams then copies the bytes directly as Latin-1
// characters, which for ASCII gives the same text as UTF-8 decoding.
bool IsPlainFormText(const char* Begin, const char* End)
{
    for (const char* p = Begin; p != End; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80 || *p == '%' || *p == '+')
            return false;
    return true;
}

// '+' becomes a blank before percent decoding, so an encoded plus stays a plus: "a+b%2Bc" gives "a
// b+c".
QString DecodeFormPart(const char* Begin, const char* End)
{
    QByteArray part(Begin, End - Begin);
    part.replace('+', ' ');
    return Utf8ToUnicode(QByteArray::fromPercentEncoding(part));
}

// "name=value" pairs between '&' (as in a query or a form post), each added decoded as "name=value".
// One pass over the text without a list of its pieces: a plain pair costs one string.
void AddParams(TStringList& Params, const char* Data, qsizetype Size)
{
    const char* const end = Data + Size;
    // Counts the non-empty pieces so that the list's room is grown once: "a=1&&b" counts 2.
    qsizetype pairs = 0;
    bool inPair = false;
    for (const char* p = Data; p != end; ++p) {
        if (*p == '&')
            inPair = false;
        else if (!inPair) {
            inPair = true;
            ++pairs;
        }
    }
    if (Params.Capacity() < Params.Count() + pairs)
        Params.SetCapacity(int(std::min<qsizetype>(Params.Count() + pairs, std::numeric_limits<int>::max())));
    for (const char* p = Data; p < end;) {
        const char* stop = static_cast<const char*>(std::memchr(p, '&', std::size_t(end - p)));
        if (!stop)
            stop = end;
        // Empty pieces, from "&&" or a leading or trailing '&', add nothing.
        if (stop != p) {
            const char* eq = static_cast<const char*>(std::memchr(p, '=', std::size_t(stop - p)));
            // A piece without '=' is added with an empty value: "flag" becomes "flag=".
            const char* nameEnd = eq ? eq : stop;
            const char* value = eq ? eq + 1 : stop;
            if (IsPlainFormText(p, stop)) {
                QString item(qsizetype(nameEnd - p) + 1 + qsizetype(stop - value), Qt::Uninitialized);
                QChar* out = item.data();
                for (const char* c = p; c != nameEnd; ++c)
                    *out++ = QLatin1Char(*c);
                *out++ = u'=';
                for (const char* c = value; c != stop; ++c)
                    *out++ = QLatin1Char(*c);
                Params.Add(item);
            } else
                Params.Add(DecodeFormPart(p, nameEnd) + u'=' + DecodeFormPart(value, stop));
        }
        p = stop + 1;
    }
}

void AddParams(TStringList& Params, const QByteArray& Text)
{
    AddParams(Params, Text.constData(), Text.size());
}

// 16 random bytes become 32 upper-case hex characters. Throws when OpenSSL's generator fails, so
// no session gets a weak id.
QByteArray NewSessionId()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw EHttpServerError(QStringLiteral("No random session id could be made"));
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex().toUpper();
}

// Builds a server context from the TLS settings. Every failure throws EHttpServerError with
// OpenSSL's queued errors attached, so Start fails before any port is opened and RecreateTls keeps
// the running context.
std::shared_ptr<ssl::context> MakeTlsContext(const TTlsSettings& S)
{
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
    SSL_CTX* native = ctx->native_handle();
    // Whatever version was asked for, nothing older than TLS 1.2 is spoken.
    SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
    ctx->set_options(
        ssl::context::default_workarounds | ssl::context::no_compression | ssl::context::single_dh_use);
    // The pass phrase is copied into the callback, so the context does not depend on S after this
    // returns.
    const QByteArray password = S.Password;
    ctx->set_password_callback([password](std::size_t, ssl::context::password_purpose) {
        return std::string(password.constData(), std::size_t(password.size()));
    });
    auto fail = [](const QString& what, const QString& file) {
        const QString detail = OpenSslErrors();
        throw EHttpServerError(
            QStringLiteral("%1 \"%2\" could not be loaded%3")
                .arg(what, file, detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
    };
    // Clears the queue so that the error details describe only the loads below.
    ERR_clear_error();
    if (S.CertFile.isEmpty())
        throw EHttpServerError(QStringLiteral("The HTTPS server has no certificate file"));
    if (SSL_CTX_use_certificate_chain_file(native, QFile::encodeName(S.CertFile).constData()) != 1)
        fail(QStringLiteral("The certificate file"), S.CertFile);
    // Without a key file the key is read from the certificate file, for a PEM that holds both.
    const QString keyFile = S.KeyFile.isEmpty() ? S.CertFile : S.KeyFile;
    if (SSL_CTX_use_PrivateKey_file(native, QFile::encodeName(keyFile).constData(), SSL_FILETYPE_PEM) != 1)
        fail(QStringLiteral("The key file"), keyFile);
    if (SSL_CTX_check_private_key(native) != 1)
        fail(QStringLiteral("The key that matches the certificate"), keyFile);
    if (!S.RootCertFile.isEmpty()) {
        const QByteArray root = QFile::encodeName(S.RootCertFile);
        if (SSL_CTX_load_verify_locations(native, root.constData(), nullptr) != 1)
            fail(QStringLiteral("The root certificate file"), S.RootCertFile);
        // The names in the root file are sent to clients as the certificate authorities this
        // server accepts.
        if (STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(root.constData()))
            SSL_CTX_set_client_CA_list(native, names);
    }
    // VerifyDirs is a ";"-separated list of folders; blank entries are skipped.
    for (const QByteArray& dir : S.VerifyDirs.split(';')) {
        const QByteArray d = dir.trimmed();
        if (!d.isEmpty() && SSL_CTX_load_verify_locations(native, nullptr, d.constData()) != 1)
            fail(QStringLiteral("The verify folder"), Utf8ToUnicode(d));
    }
    if (!S.CipherList.isEmpty() && SSL_CTX_set_cipher_list(native, S.CipherList.constData()) != 1)
        fail(QStringLiteral("The cipher list"), QString::fromLatin1(S.CipherList));
    int mode = SSL_VERIFY_NONE;
    if (S.VerifyPeer)
        mode |= SSL_VERIFY_PEER;
    if (S.FailIfNoPeerCert)
        mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
    if (S.VerifyClientOnce)
        mode |= SSL_VERIFY_CLIENT_ONCE;
    SSL_CTX_set_verify(native, mode, nullptr);
    if (S.VerifyDepth > 0)
        SSL_CTX_set_verify_depth(native, S.VerifyDepth);
    return ctx;
}

// A request body read straight into the byte array that the request's stream then holds: the body is
// kept once, never copied.
struct TByteArrayBody {
    using value_type = QByteArray;

    static std::uint64_t size(const value_type& Body) { return std::uint64_t(Body.size()); }

    class reader {
    public:
        template <bool IsRequest, class Fields>
        reader(http::header<IsRequest, Fields>&, value_type& Body)
            : FBody(Body)
        {
        }
        // There is no length for a chunked body, which then grows as it is appended. A length
        // beyond half the largest qsizetype fails with buffer_overflow before any room is
        // reserved.
        void init(const boost::optional<std::uint64_t>& Length, beast::error_code& Ec)
        {
            Ec = {};
            if (!Length)
                return;
            if (*Length > std::uint64_t(std::numeric_limits<qsizetype>::max() / 2)) {
                Ec = http::error::buffer_overflow;
                return;
            }
            // The parser's body limit has been checked against the announced length already.
            FBody.reserve(qsizetype(*Length));
        }
        // Takes every byte of every buffer, so the parser never has to offer a buffer again.
        template <class Buffers> std::size_t put(const Buffers& B, beast::error_code& Ec)
        {
            std::size_t n = 0;
            for (auto it = net::buffer_sequence_begin(B); it != net::buffer_sequence_end(B); ++it) {
                const net::const_buffer b = *it;
                FBody.append(static_cast<const char*>(b.data()), qsizetype(b.size()));
                n += b.size();
            }
            Ec = {};
            return n;
        }
        void finish(beast::error_code& Ec) { Ec = {}; }

    private:
        value_type& FBody;
    };
};

// Age points at the session's id in FSessionAge. A use moves it to the end in constant time, and a
// removal erases it without a search.
struct TSessionEntry {
    std::shared_ptr<THttpSession> Session;
    qint64 LastUsedMs = 0;
    std::list<QByteArray>::iterator Age;
};

// Counts the content under the session's own lock, because the handlers of other connections may
// be changing it.
bool SessionIsEmpty(THttpSession& Session)
{
    std::lock_guard lock(Session.Lock);
    return Session.Content.Count() == 0;
}

} // namespace

class TConnection;

// The running state of a server; settings are copied from the owner when it starts.
class THttpServer::TImpl {
public:
    explicit TImpl(THttpServer& Owner)
        : FOwner(Owner)
    {
    }

    THttpServer& FOwner;

    // Settings of the running server.
    bool FAutoStartSession = false;
    // In milliseconds, compared with NowMs differences; 0 means sessions never time out.
    Cardinal FSessionTimeOut = 0;
    int FMaximumHeaderLineCount = 0;
    int FMaxConnections = 0;
    bool FKeepAlive = true;
    int FReadTimeout = 0;
    int FMaxSessions = 0;
    qint64 FMaxRequestBodyBytes = 0;
    int FMinRequestBodyRate = 0;
    int FMaxRequestTargetBytes = 0;
    QByteArray FServerSoftware;
    TTlsSettings FTls;

    // Serialises Start and Stop with each other and with reads of FActive and FPorts.
    std::mutex FActivation;
    bool FActive = false;
    std::unique_ptr<net::io_context> FListenIoc;
    std::vector<std::unique_ptr<tcp::acceptor>> FAcceptors;
    std::vector<int> FPorts;
    std::thread FListenThread;
    // The registration id from TTlsContexts, or 0 while none is held.
    int FTlsRegistration = 0;

    // Guards FConnections, FWaiting, the thread counts, FStopping and FTlsContext.
    mutable std::mutex FLock;
    std::list<std::shared_ptr<TConnection>> FConnections;
    std::shared_ptr<ssl::context> FTlsContext;
    // Each connection is served by a thread of its own. The listener only hands accepted connections
    // on: idle threads wait for the next one, and the thread that takes a connection first starts
    // threads for those still waiting (up to two, so that a burst of connections starts its threads
    // in parallel) or one to wait for the next. A thread whose connection ended waits for another
    // for IdleThreadLife before it ends.
    std::condition_variable FWaitingCond;
    std::deque<std::shared_ptr<TConnection>> FWaiting; // accepted, not taken by a thread yet
    int FIdleThreads = 0; // waiting for a connection
    int FStartingThreads = 0; // started, not waiting yet
    int FLiveThreads = 0;
    bool FStopping = false;
    // Sessions have a lock of their own, so that requests do not wait for connections being counted.
    mutable std::mutex FSessionLock;
    std::map<QByteArray, TSessionEntry> FSessions;
    std::list<QByteArray> FSessionAge; // ids from the longest idle to the last used
    // The time of the last session scan. PurgeSessions claims it by compare-exchange, so that only
    // one caller scans in any second.
    std::atomic<qint64> FLastPurgeMs { 0 };

    void Start();
    void Stop();
    void Accept(tcp::acceptor& Acceptor);
    void Accepted(tcp::socket Socket);
    void Reap();
    // Starts Count connection threads, counted in FStartingThreads by the caller.
    void StartThreads(int Count);
    void ConnectionThread();

    // Gives a shared copy, so a connection keeps its context after RecreateTls swaps in a new one.
    std::shared_ptr<ssl::context> TlsContext() const
    {
        std::lock_guard lock(FLock);
        return FTlsContext;
    }
    // Rebuilds the context from the settings copied at Start. On failure the running context stays
    // and false is returned; connections accepted earlier keep the context they were given.
    bool RecreateTls()
    {
        std::shared_ptr<ssl::context> ctx;
        try {
            ctx = MakeTlsContext(FTls);
        } catch (const Exception&) {
            return false;
        }
        std::lock_guard lock(FLock);
        FTlsContext.swap(ctx);
        return true;
    }

    // Sessions: found by id while not timed out; the events run outside the lock. A new session is
    // known to the server (findable by its id) once its cookie goes out with a response.
    // A connection passes its copies of the session events (SessionStart, SessionEnd), so that its
    // requests take no lock shared with the other connections to find them.
    using TSessionEventCopy = THttpEvent<THttpServer::TSessionEvent>::TCopy;
    std::shared_ptr<THttpSession> FindSession(const QByteArray& Id, TSessionEventCopy* EndCopy = nullptr);
    std::shared_ptr<THttpSession> NewSession(const QString& RemoteHost, TSessionEventCopy& StartCopy);
    void RegisterSession(const std::shared_ptr<THttpSession>& Session, TSessionEventCopy* EndCopy = nullptr);
    void EndSession(const QByteArray& Id, TSessionEventCopy* EndCopy = nullptr);
    void PurgeSessions(bool Always, TSessionEventCopy* EndCopy = nullptr);
    void EndSessions(
        const std::vector<std::shared_ptr<THttpSession>>& Ended, TSessionEventCopy* EndCopy = nullptr)
    {
        if (Ended.empty())
            return;
        // The connection's copy of the handler is used when one is passed. The handlers run after
        // the session lock has been released.
        const auto handler = EndCopy ? FOwner.OnSessionEnd.Get(*EndCopy) : FOwner.OnSessionEnd.Get();
        if (handler)
            for (const auto& s : Ended)
                (*handler)(*s);
    }
};

// A connected socket for Beast's synchronous streams: blocking calls whose waits end after the
// receive and send time-outs set on the socket. Another thread ends a wait by shutting the socket down.
class TTimedSocket {
public:
    using executor_type = net::io_context::executor_type;
    using lowest_layer_type = TTimedSocket;

    TTimedSocket(net::io_context& Ioc, int Fd)
        : FIoc(&Ioc)
        , FFd(Fd)
    {
    }
    executor_type get_executor() { return FIoc->get_executor(); }
    lowest_layer_type& lowest_layer() { return *this; }
    const lowest_layer_type& lowest_layer() const { return *this; }

    // A deadline (steady milliseconds, 0: none) for the reads that follow, besides the socket's own
    // time-out for each read; the first read after it is set waits only for that time-out.
    void SetDeadline(qint64 Ms)
    {
        FDeadlineMs = Ms;
        FFresh = true;
    }
    // Moves the deadline of the reads under way: the next read waits no longer than it either.
    void MoveDeadline(qint64 Ms) { FDeadlineMs = Ms; }

    template <class Buffers> std::size_t read_some(const Buffers& B, beast::error_code& Ec)
    {
        // FFresh lets the first read after SetDeadline rely on the socket's SO_RCVTIMEO alone.
        // Later reads first poll for what is left of the deadline. With a 10 s deadline, a header
        // that trickles in over 12 s fails when the time is up, even though each single read came
        // in time.
        if (FDeadlineMs > 0 && !FFresh) {
            const qint64 wait = FDeadlineMs - NowMs();
            pollfd p { FFd, POLLIN, 0 };
            int ready = 0;
            // A deadline already passed leaves ready at 0, which reports a time-out without
            // polling.
            if (wait > 0)
                while ((ready = ::poll(&p, 1, int(std::min<qint64>(wait, 1 << 30)))) < 0 && errno == EINTR) {
                }
            if (ready == 0) {
                Ec = beast::error::timeout;
                return 0;
            }
        }
        FFresh = false;
        for (auto it = net::buffer_sequence_begin(B); it != net::buffer_sequence_end(B); ++it) {
            const net::mutable_buffer b = *it;
            if (b.size() == 0)
                continue;
            for (;;) {
                // A blocking recv. When SO_RCVTIMEO runs out it fails with EAGAIN, which Failure
                // turns into a time-out.
                const ssize_t n = ::recv(FFd, b.data(), b.size(), 0);
                if (n > 0) {
                    Ec = {};
                    return std::size_t(n);
                }
                if (n == 0) {
                    Ec = net::error::eof;
                    return 0;
                }
                if (errno != EINTR) {
                    Ec = Failure();
                    return 0;
                }
            }
        }
        // Reached only when every buffer is empty: nothing is read and there is no error.
        Ec = {};
        return 0;
    }
    template <class Buffers> std::size_t read_some(const Buffers& B)
    {
        beast::error_code ec;
        const std::size_t n = read_some(B, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }
    template <class Buffers> std::size_t write_some(const Buffers& B, beast::error_code& Ec)
    {
        // At most 16 non-empty buffers go into one sendmsg. A partial send returns its count, and
        // Beast's write calls again for the rest.
        iovec parts[16];
        int count = 0;
        for (auto it = net::buffer_sequence_begin(B); it != net::buffer_sequence_end(B) && count < 16; ++it) {
            const net::const_buffer b = *it;
            if (b.size() == 0)
                continue;
            parts[count].iov_base = const_cast<void*>(b.data());
            parts[count].iov_len = b.size();
            ++count;
        }
        if (count == 0) {
            Ec = {};
            return 0;
        }
        msghdr message {};
        message.msg_iov = parts;
        message.msg_iovlen = std::size_t(count);
        for (;;) {
            // MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE; the failure comes
            // back as an error instead.
            const ssize_t n = ::sendmsg(FFd, &message, MSG_NOSIGNAL);
            if (n >= 0) {
                Ec = {};
                return std::size_t(n);
            }
            if (errno != EINTR) {
                Ec = Failure();
                return 0;
            }
        }
    }
    template <class Buffers> std::size_t write_some(const Buffers& B)
    {
        beast::error_code ec;
        const std::size_t n = write_some(B, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }

private:
    // EAGAIN and EWOULDBLOCK come from the socket's time-outs and become Beast's timeout. Other
    // values keep their system error.
    static beast::error_code Failure()
    {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return beast::error::timeout;
        return beast::error_code(errno, boost::system::system_category());
    }

    net::io_context* FIoc;
    int FFd;
    qint64 FDeadlineMs = 0;
    bool FFresh = false;
};

// Streams need an executor even when only their synchronous calls are used; this one never runs.
net::io_context& IdleIoContext()
{
    // One context shared by all connections. Nothing is posted to it and it is never run.
    static net::io_context ioc(1);
    return ioc;
}

// One connection on its own thread with blocking calls: the server ends a connection that waits for
// a request by shutting its socket down, and one that is answering after TerminateWaitTime.
class TConnection {
public:
    TConnection(THttpServer::TImpl& Server, int Fd, std::shared_ptr<ssl::context> Tls)
        : FServer(Server)
        , FFd(Fd)
        , FTls(std::move(Tls))
    {
    }
    // Closes the descriptor if Serve or Abandon did not already.
    ~TConnection() { CloseSocket(); }

    // Serves the connection on the calling thread until it ends.
    void Serve()
    {
        try {
            Run();
        } catch (...) {
            // A connection's failure ends only that connection.
        }
        CloseSocket();
        // FDone is atomic because Stop, Reap and ConnectionCount read it without this connection's
        // lock.
        FDone = true;
    }
    // Ends a connection that no thread took.
    void Abandon()
    {
        CloseSocket();
        FDone = true;
    }
    bool Done() const { return FDone; }
    // A connection waiting for a request ends at once; one handling a request ends after its answer,
    // unless Force cuts it off.
    void RequestStop(bool Force)
    {
        std::lock_guard lock(FLock);
        FStopping = true;
        // The shutdown wakes a recv blocked on the socket with end of file. The lock keeps the
        // descriptor from being closed between the check and the call.
        if ((FWaiting || Force) && FFd >= 0)
            ::shutdown(FFd, SHUT_RDWR);
    }

private:
    // The state of one request and its response, from parsing to the last write.
    struct TExchange {
        THttpRequestInfo Request;
        THttpResponseInfo Response;
        unsigned Version = 11;
        bool Head = false;
        bool KeepAlive = false;
        bool NewSession = false; // the session was started by this request
        bool Registered = false; // ... and its cookie went out
        bool SessionClosed = false;
        bool Secure = false;
        bool HadSessionCookie = false;
        QByteArray Connection; // the request's Connection header
        qint64 BodySize = -1;
        // The header as it was when the handler wrote it, and small content waiting to leave with it.
        std::optional<http::response<http::empty_body>> Header;
        bool HeaderSent = false;
        bool Pending = false;
        QByteArray PendingBody;
    };

    void Run();
    template <class Stream> void Serve(Stream& S, TTimedSocket& Raw, THttpContext& Context);
    template <class Stream> void WriteResponse(Stream& S, TExchange& X, bool Content);
    template <class Stream> void Flush(Stream& S, TExchange& X);
    template <class Stream> void SendError(Stream& S, unsigned Version, int Code, const char* Text);
    http::response<http::empty_body> BuildHeader(TExchange& X);
    void AddSessionCookie(TExchange& X);
    void PrepareBody(TExchange& X);
    void CloseSession(TExchange& X);
    // A session started by this request whose cookie never went out ends with the request.
    void SettleSession(TExchange& X) noexcept;

    // False when the server is stopping: no further request is read.
    bool SetWaiting(bool Value)
    {
        std::lock_guard lock(FLock);
        FWaiting = Value && !FStopping;
        return !FStopping;
    }
    // The descriptor becomes -1 under the lock, so RequestStop never shuts down a closed
    // descriptor or a number already reused.
    void CloseSocket()
    {
        std::lock_guard lock(FLock);
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    // The deadline of a request header or handshake that starts now.
    qint64 Deadline() const { return FServer.FReadTimeout > 0 ? NowMs() + FServer.FReadTimeout : 0; }
    // Reads the rest of the body; past the read time-out it must keep the minimum rate on average.
    template <class Stream, class Parser>
    void ReadBody(Stream& S, TTimedSocket& Raw, beast::flat_buffer& Buffer, Parser& P, beast::error_code& Ec);

    THttpServer::TImpl& FServer;
    int FFd;
    std::shared_ptr<ssl::context> FTls;
    THttpEvent<THttpServer::TCommandEvent>::TCopy FCommandCopy;
    THttpServer::TImpl::TSessionEventCopy FSessionStartCopy;
    THttpServer::TImpl::TSessionEventCopy FSessionEndCopy;
    std::atomic<bool> FDone { false };
    std::mutex FLock;
    bool FStopping = false;
    bool FWaiting = false;
    bool FBroken = false;
    bool FDrain = false;
};

// The socket is made blocking because TTimedSocket uses plain recv and sendmsg, whose waits the
// send and receive time-outs below bound.
void TConnection::Run()
{
    const int fd = FFd;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (FServer.FReadTimeout > 0) {
        // 2500 ms becomes 2 seconds and 500000 microseconds.
        timeval tv { FServer.FReadTimeout / 1000, (FServer.FReadTimeout % 1000) * 1000 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    // Connection numbers grow across all servers of the process.
    static std::atomic<quint64> connections { 0 };
    THttpContext context;
    context.Connection = ++connections;
    sockaddr_storage address {};
    char text[INET6_ADDRSTRLEN] = {};
    auto describe = [&](QString& ip, int& port) {
        if (address.ss_family == AF_INET) {
            const auto* a = reinterpret_cast<const sockaddr_in*>(&address);
            ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
            port = ntohs(a->sin_port);
        } else if (address.ss_family == AF_INET6) {
            const auto* a = reinterpret_cast<const sockaddr_in6*>(&address);
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
            port = ntohs(a->sin6_port);
        }
        ip = QString::fromLatin1(text);
    };
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        describe(context.RemoteIP, context.RemotePort);
    length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        describe(context.LocalIP, context.LocalPort);

    TTimedSocket socket(IdleIoContext(), fd);
    if (!FTls) {
        // Closing the write side after the last response tells the client that nothing more
        // follows.
        Serve(socket, socket, context);
        ::shutdown(fd, SHUT_WR);
        if (FDrain) {
            // What the client still sends after an error answer is read away for a moment, so that
            // closing does not reset the connection before the client has read the answer.
            const qint64 until = NowMs() + 500;
            qint64 drained = 0;
            char sink[16384];
            for (qint64 wait; drained < 1024 * 1024 && (wait = until - NowMs()) > 0;) {
                pollfd p { fd, POLLIN, 0 };
                if (::poll(&p, 1, int(wait)) <= 0)
                    break;
                const ssize_t n = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
                if (n <= 0)
                    break;
                drained += n;
            }
        }
        return;
    }
    context.Secure = true;
    beast::ssl_stream<TTimedSocket> tls(socket, *FTls);
    TTimedSocket& raw = tls.next_layer();
    beast::error_code ec;
    // The handshake counts as waiting, so a Stop during the handshake shuts the socket down.
    if (!SetWaiting(true))
        return;
    // The handshake as a whole has the read time-out, however slowly its bytes come.
    raw.SetDeadline(Deadline());
    tls.handshake(ssl::stream_base::server, ec);
    raw.SetDeadline(0);
    SetWaiting(false);
    if (ec)
        return;
    Serve(tls, raw, context);
    // After a failed write the close_notify is skipped, since the connection cannot carry it.
    if (!FBroken) {
        // The peer's close_notify is waited for only briefly.
        timeval tv { 0, 200000 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        tls.shutdown(ec);
    }
}

namespace {

// Copies the bytes, so the result outlives the parser's buffers.
QByteArray BeastBytes(beast::string_view S)
{
    return QByteArray(S.data(), qsizetype(S.size()));
}

// The value of the cookie Name in a Cookie header, empty when it is not there.
QByteArray CookieValue(const QByteArray& Header, const QByteArray& Name)
{
    for (const QByteArray& item : Header.split(';')) {
        const qsizetype eq = item.indexOf('=');
        if (eq > 0 && item.left(eq).trimmed() == Name)
            return item.mid(eq + 1).trimmed();
    }
    return {};
}

} // namespace

// Serves the requests of one connection in turn until keep-alive ends, a stop is asked for, or
// reading or writing fails.
template <class Stream> void TConnection::Serve(Stream& S, TTimedSocket& Raw, THttpContext& Context)
{
    beast::flat_buffer buffer;
    beast::error_code ec;
    for (;;) {
        // A new parser for each request. The buffer is kept, so the bytes of a request sent early
        // are not lost.
        http::request_parser<TByteArrayBody> parser;
        parser.header_limit(HeaderByteLimit);
        // A negative maximum becomes 0, allowing no body.
        parser.body_limit(std::uint64_t(std::max<qint64>(FServer.FMaxRequestBodyBytes, 0)));
        if (!SetWaiting(true))
            return;
        // A header must arrive whole within the read time-out, not merely keep trickling.
        buffer.max_size(std::numeric_limits<std::size_t>::max());
        Raw.SetDeadline(Deadline());
        http::read_header(S, buffer, parser, ec);
        Raw.SetDeadline(0);
        if (!SetWaiting(false))
            return;
        // The parser reports this as soon as an announced length exceeds the body limit, before
        // any body is read.
        if (ec == http::error::body_limit) {
            SendError(S, 11, 413, "Request Entity Too Large");
            return;
        }
        if (ec) {
            // A connection that closed, timed out or was stopped gets no answer. Only a malformed
            // request is answered 400.
            if (ec != http::error::end_of_stream && ec != net::error::eof && ec != beast::error::timeout
                && ec != net::error::connection_reset && ec != net::error::operation_aborted
                && ec != net::ssl::error::stream_truncated)
                SendError(S, 11, 400, "Bad Request");
            return;
        }
        const auto& head = parser.get();
        const unsigned version = head.version();
        if (FServer.FMaxRequestTargetBytes > 0
            && head.target().size() > std::size_t(FServer.FMaxRequestTargetBytes)) {
            SendError(S, version, 414, "URI Too Long");
            return;
        }
        if (FServer.FMaximumHeaderLineCount > 0
            && std::distance(head.begin(), head.end()) > FServer.FMaximumHeaderLineCount) {
            SendError(S, version, 400, "Bad Request");
            return;
        }
        if (parser.content_length()
            && *parser.content_length() > std::uint64_t(FServer.FMaxRequestBodyBytes)) {
            SendError(S, version, 413, "Request Entity Too Large");
            return;
        }
        if (!parser.is_done()) {
            // The continue goes out only when the client asked for it and a body is still to come.
            if (beast::iequals(head[http::field::expect], "100-continue")) {
                http::response<http::empty_body> cont { http::status::continue_, version };
                http::write(S, cont, ec);
                if (ec)
                    return;
            }
            // Body bytes are handed on as they come, so the buffer holds at most an unfinished chunk
            // line besides one read: an endless chunk extension overflows it.
            if (parser.chunked())
                buffer.max_size(std::max(buffer.size(), ChunkLineLimit));
            ReadBody(S, Raw, buffer, parser, ec);
            if (ec) {
                if (ec == http::error::body_limit)
                    SendError(S, version, 413, "Request Entity Too Large");
                else if (ec != beast::error::timeout && ec != http::error::end_of_stream)
                    SendError(S, version, 400, "Bad Request");
                return;
            }
        }
        http::request<TByteArrayBody> message = parser.release();

        TExchange x;
        x.Version = version;
        x.Head = message.method() == http::verb::head;
        x.Secure = Context.Secure;
        THttpRequestInfo& req = x.Request;
        req.Command = BeastBytes(message.method_string());
        req.URI = BeastBytes(message.target());
        req.Version = version == 10 ? QByteArrayLiteral("HTTP/1.0") : QByteArrayLiteral("HTTP/1.1");
        QByteArray path = req.URI;
        const QByteArray scheme = path.left(8).toLower();
        if (scheme.startsWith("http://") || scheme.startsWith("https://")) {
            const qsizetype slash = path.indexOf('/', path.indexOf("//") + 2);
            path = slash < 0 ? QByteArrayLiteral("/") : path.mid(slash);
        }
        const qsizetype q = path.indexOf('?');
        if (q >= 0) {
            req.QueryParams = path.mid(q + 1);
            path.truncate(q);
        }
        req.DocumentBytes = QByteArray::fromPercentEncoding(path);
        req.Document = Utf8ToUnicode(req.DocumentBytes);
        AddParams(req.Params, req.QueryParams);
        QByteArray sessionCookie;
        bool hostSeen = false;
        bool typeSeen = false;
        bool connectionSeen = false;
        for (const auto& f : message) {
            const QByteArray name = BeastBytes(f.name_string());
            const QByteArray value = BeastBytes(f.value());
            // Every header line is kept, duplicates included, for Header and Cookie to search.
            req.RawHeaders.Add(name + ": " + value);
            // The first header of each name counts, as Header() finds it.
            switch (f.name()) {
            case http::field::host:
                if (!std::exchange(hostSeen, true))
                    req.Host = Utf8ToUnicode(value.trimmed());
                break;
            case http::field::content_type:
                if (!std::exchange(typeSeen, true))
                    req.ContentType = Utf8ToUnicode(value.trimmed());
                break;
            case http::field::connection:
                if (!std::exchange(connectionSeen, true))
                    x.Connection = value.trimmed().toLower();
                break;
            case http::field::cookie:
                // The first Cookie header that holds a session id wins.
                if (sessionCookie.isEmpty())
                    sessionCookie = CookieValue(value, SessionCookieName);
                break;
            default:
                break;
            }
        }
        x.HadSessionCookie = !sessionCookie.isEmpty();
        req.RemoteIP = Context.RemoteIP;
        QByteArray& body = message.body();
        req.ContentLength = qint64(body.size());
        if (!body.isEmpty()) {
            auto post = std::make_unique<QBuffer>();
            // The swap hands the parsed body to the stream without copying it.
            post->buffer().swap(body);
            post->open(QIODevice::ReadOnly);
            if (req.ContentType.startsWith(
                    QLatin1String("application/x-www-form-urlencoded"), Qt::CaseInsensitive))
                AddParams(req.Params, post->data());
            req.PostStream = std::move(post);
        }
        THttpResponseInfo& res = x.Response;
        // An unknown, expired or missing id starts a new session. That session is not in the
        // server's map until its cookie goes out.
        if (FServer.FAutoStartSession) {
            req.Session = FServer.FindSession(sessionCookie, &FSessionEndCopy);
            if (!req.Session) {
                req.Session = FServer.NewSession(Context.RemoteIP, FSessionStartCopy);
                x.NewSession = true;
            }
        }
        // The destructor runs on every way out of this request, returns and exceptions included,
        // so a new session whose cookie never went out is ended.
        struct TSettle {
            TConnection& C;
            TExchange& X;
            ~TSettle() { C.SettleSession(X); }
        } settle { *this, x };
        res.Session = req.Session;
        THttpConnectionAccess::SetSessionIsNew(res, x.NewSession);
        // The writer holds S and x by reference, so it is valid only while this request is being
        // handled.
        THttpConnectionAccess::SetWriter(
            res, [&](THttpResponseInfo&, bool content) { WriteResponse(S, x, content); });
        THttpConnectionAccess::SetSessionCloser(res, [this, &x] { CloseSession(x); });

        bool handled = true;
        try {
            if (const auto& handler = FServer.FOwner.OnCommandGet.Get(FCommandCopy))
                (*handler)(Context, req, res);
            else {
                res.ResponseNo = 404;
                res.ResponseText = "Not Found";
            }
        } catch (...) {
            handled = false;
        }
        // A failed write leaves the stream unusable, so the connection ends without a further
        // answer.
        if (FBroken)
            return;
        if (!handled) {
            // Part of the answer is already on the wire, so no 500 can follow it.
            if (x.HeaderSent)
                return;
            if (x.Pending) {
                // The answer was written whole before the handler failed: it goes out, and the
                // connection ends.
                try {
                    Flush(S, x);
                } catch (const Exception&) {
                }
                return;
            }
            // The handler failed before answering: a plain 500 without its details.
            res.ResponseNo = 500;
            res.ResponseText = "Internal Server Error";
            res.ContentType = QStringLiteral("text/plain");
            res.CharSet.clear();
            res.ContentEncoding.clear();
            res.ContentStream.reset();
            res.ContentText = "Internal Server Error";
            res.CustomHeaders.Clear();
            THttpConnectionAccess::HeaderWritten(res) = false;
            THttpConnectionAccess::ContentWritten(res) = false;
            x.Header.reset();
            x.Pending = false;
            x.PendingBody.clear();
        }
        // Errors leave no session behind that this request started and the handler left empty.
        const int status = x.Header ? int(x.Header->result_int()) : res.ResponseNo;
        if ((status == 404 || status == 500) && x.NewSession && !x.SessionClosed && req.Session
            && SessionIsEmpty(*req.Session))
            CloseSession(x);
        try {
            WriteResponse(S, x, true);
            Flush(S, x);
        } catch (const Exception&) {
            return;
        }
        // KeepAlive was decided by BuildHeader from the request, the settings and the stopping
        // state.
        if (!x.KeepAlive)
            return;
    }
}

template <class Stream, class Parser>
void TConnection::ReadBody(
    Stream& S, TTimedSocket& Raw, beast::flat_buffer& Buffer, Parser& P, beast::error_code& Ec)
{
    // With a 10000 ms time-out and a rate of 1000, a body that has received 5000 bytes may run
    // until 15000 ms after its start.
    const int timeout = FServer.FReadTimeout;
    const int rate = FServer.FMinRequestBodyRate;
    if (timeout <= 0 || rate <= 0) {
        // Without both settings only the socket's time-out bounds each single read.
        http::read(S, Buffer, P, Ec);
        return;
    }
    // A body may take the read time-out and then a millisecond for every Rate / 1000 bytes received:
    // one that trickles in slower than that ends its connection.
    const qint64 start = NowMs();
    Raw.SetDeadline(start + timeout);
    Ec = {};
    while (!P.is_done() && !Ec) {
        http::read_some(S, Buffer, P, Ec);
        const qint64 received = qint64(P.get().body().size());
        Raw.MoveDeadline(start + timeout + received * 1000 / rate);
    }
    Raw.SetDeadline(0);
}

void TConnection::CloseSession(TExchange& X)
{
    // SessionClosed keeps a session from ending twice, whether the handler, the error path or
    // TSettle asks first.
    if (X.SessionClosed || !X.Request.Session)
        return;
    X.SessionClosed = true;
    // A session that was never registered is not in the map, so only its end event runs. A
    // registered one is removed by id.
    if (X.NewSession && !X.Registered)
        FServer.EndSessions({ X.Request.Session }, &FSessionEndCopy);
    else
        FServer.EndSession(X.Request.Session->SessionID(), &FSessionEndCopy);
}

void TConnection::SettleSession(TExchange& X) noexcept
{
    try {
        if (X.NewSession && !X.Registered)
            CloseSession(X);
    } catch (...) {
    }
}

// A sequential stream is read whole into ContentText, because its size is unknown beforehand. A
// random-access stream is rewound to 0 and sent by its size. Otherwise the size of ContentText
// counts.
void TConnection::PrepareBody(TExchange& X)
{
    THttpResponseInfo& res = X.Response;
    if (res.ContentStream) {
        QIODevice& d = *res.ContentStream;
        if (!d.isOpen())
            d.open(QIODevice::ReadOnly);
        if (d.isSequential()) {
            res.ContentText = d.readAll();
            res.ContentStream.reset();
        } else {
            d.seek(0);
            X.BodySize = d.size();
            return;
        }
    }
    X.BodySize = res.ContentText.size();
}

http::response<http::empty_body> TConnection::BuildHeader(TExchange& X)
{
    THttpResponseInfo& res = X.Response;
    http::response<http::empty_body> h;
    h.version(X.Version);
    int code = res.ResponseNo;
    QByteArray text = OneLine(res.ResponseText);
    // A code outside 100..999 is sent as 500 "Internal Server Error".
    if (code < 100 || code > 999) {
        code = 500;
        text = "Internal Server Error";
    }
    h.result(unsigned(code));
    // An empty text becomes the standard reason phrase, or "Unknown" for a code Beast does not
    // know.
    if (text.isEmpty()) {
        const http::status known = http::int_to_status(unsigned(code));
        text = known == http::status::unknown ? QByteArrayLiteral("Unknown")
                                              : BeastBytes(http::obsolete_reason(known));
    }
    h.reason(View(text));
    h.set(http::field::date, View(CurrentHttpDate()));
    if (!FServer.FServerSoftware.isEmpty())
        h.set(http::field::server, View(OneLine(FServer.FServerSoftware)));
    const bool bodyAllowed = code / 100 != 1 && code != 204 && code != 304;
    if (bodyAllowed) {
        QString type = res.ContentType;
        // text/html is assumed only when there is a body. A charset is appended unless the type
        // already names one.
        if (type.isEmpty() && X.BodySize > 0)
            type = QStringLiteral("text/html");
        if (!type.isEmpty()) {
            if (!res.CharSet.isEmpty() && !type.contains(QLatin1String("charset="), Qt::CaseInsensitive))
                type += QStringLiteral("; charset=") + res.CharSet;
            h.set(http::field::content_type, View(OneLine(type.toUtf8())));
        }
        // Content-Length is sent whenever a body is allowed, 0 included. For HEAD it is the size
        // the body would have.
        char length[24];
        const auto end = std::to_chars(length, length + sizeof length, X.BodySize).ptr;
        h.set(http::field::content_length, beast::string_view(length, std::size_t(end - length)));
    }
    if (!res.ContentEncoding.isEmpty())
        h.set(http::field::content_encoding, View(OneLine(res.ContentEncoding.toUtf8())));
    if (res.Expires.isValid())
        h.set(http::field::expires, View(HttpDate(res.Expires)));
    if (res.LastModified.isValid())
        h.set(http::field::last_modified, View(HttpDate(res.LastModified)));
    if (!res.Location.isEmpty())
        h.set(http::field::location, View(OneLine(res.Location.toUtf8())));
    if (!res.CacheControl.isEmpty())
        h.set(http::field::cache_control, View(OneLine(res.CacheControl.toUtf8())));
    // Custom lines are split at their separator. A line without a name, or whose name is not a
    // token, is left out.
    const char separator = res.CustomHeaders.NameValueSeparator();
    for (int i = 0; i < res.CustomHeaders.Count(); ++i) {
        const QByteArray line = res.CustomHeaders[i];
        const qsizetype p = line.indexOf(separator);
        if (p <= 0)
            continue;
        const QByteArray name = line.left(p).trimmed();
        if (IsToken(name))
            h.insert(View(name), View(OneLine(line.mid(p + 1).trimmed())));
    }
    bool stopping;
    {
        std::lock_guard lock(FLock);
        stopping = FStopping;
    }
    {
        // HTTP/1.1 keeps the connection unless the client's Connection header says "close";
        // HTTP/1.0 keeps it only when it says "keep-alive". The server's setting, the response's
        // CloseConnection and a stop under way can each end it.
        const bool asked
            = X.Version >= 11 ? !X.Connection.contains("close") : X.Connection.contains("keep-alive");
        X.KeepAlive = FServer.FKeepAlive && asked && !res.CloseConnection && !stopping;
    }
    h.keep_alive(X.KeepAlive);
    // A status that allows no body sends a length of 0. HEAD keeps its size, and WriteResponse
    // sends none of its bytes.
    if (!bodyAllowed || X.Head)
        X.BodySize = bodyAllowed ? X.BodySize : 0;
    return h;
}

// The session's cookie is decided when the header leaves: a session that ended by then sends none.
void TConnection::AddSessionCookie(TExchange& X)
{
    http::response<http::empty_body>& h = *X.Header;
    // Registering here is what makes a new session findable by its id from now on. Secure is added
    // on TLS connections.
    if (X.NewSession && !X.SessionClosed && X.Request.Session) {
        FServer.RegisterSession(X.Request.Session, &FSessionEndCopy);
        X.Registered = true;
        h.insert(http::field::set_cookie,
            View(SessionCookieName + '=' + X.Request.Session->SessionID() + "; Path=/; HttpOnly"
                + (X.Secure ? "; Secure" : "")));
    } else if (X.SessionClosed && X.HadSessionCookie)
        // The client forgets the cookie of a session that ended.
        h.insert(http::field::set_cookie, View(SessionCookieName + "=; Path=/; Max-Age=0; HttpOnly"));
}

// The handler's writes fix the header and take small content; both leave in one send when the
// handler returns (Flush). Larger content goes out at once, after the header, in pieces.
template <class Stream> void TConnection::WriteResponse(Stream& S, TExchange& X, bool Content)
{
    // The header is built once, at the first write, and later changes to the response's status or
    // headers do not reach it. A body of 100 KB waits in PendingBody for Flush. A body of 1 MB
    // goes out at once as the header and then four pieces of 256 KB.
    THttpResponseInfo& res = X.Response;
    bool& headerWritten = THttpConnectionAccess::HeaderWritten(res);
    bool& contentWritten = THttpConnectionAccess::ContentWritten(res);
    if (contentWritten || (headerWritten && !Content))
        return;
    beast::error_code ec;
    auto check = [&] {
        if (ec) {
            FBroken = true;
            throw EHttpServerError(QStringLiteral("The response could not be sent: %1")
                                       .arg(QString::fromStdString(ec.message())));
        }
    };
    if (!headerWritten) {
        PrepareBody(X);
        X.Header = BuildHeader(X);
        headerWritten = true;
    }
    if (!Content)
        return;
    contentWritten = true;
    const int code = int(X.Header->result_int());
    const bool sendBody = code / 100 != 1 && code != 204 && code != 304 && !X.Head;
    if (!sendBody || X.BodySize <= WritePiece) {
        if (sendBody) {
            X.PendingBody
                = res.ContentStream ? res.ContentStream->read(X.BodySize) : res.ContentText.left(X.BodySize);
            // A stream that yields fewer bytes than its size fails the answer before anything is
            // sent.
            if (qint64(X.PendingBody.size()) != X.BodySize)
                throw EHttpServerError(QStringLiteral("The response content could not be read"));
        }
        X.Pending = true;
        return;
    }
    // The session cookie is decided here, just before a header leaves in pieces.
    AddSessionCookie(X);
    http::response_serializer<http::empty_body> sr(*X.Header);
    http::write_header(S, sr, ec);
    check();
    X.HeaderSent = true;
    qint64 left = X.BodySize;
    qint64 offset = 0;
    while (left > 0) {
        QByteArray piece;
        if (res.ContentStream)
            piece = res.ContentStream->read(std::min(left, WritePiece));
        else
            piece = res.ContentText.mid(offset, std::min(left, WritePiece));
        if (piece.isEmpty()) {
            // The content shrank after its length went out: the client must not wait for the rest.
            FBroken = true;
            throw EHttpServerError(QStringLiteral("The response content could not be read"));
        }
        net::write(S, net::buffer(piece.constData(), std::size_t(piece.size())), ec);
        check();
        left -= piece.size();
        offset += piece.size();
    }
}

template <class Stream> void TConnection::Flush(Stream& S, TExchange& X)
{
    // Runs once per answer: after a large body, or without small content waiting, there is nothing
    // to send.
    if (X.HeaderSent || !X.Pending)
        return;
    AddSessionCookie(X);
    // The header's fields move into the message, so the stored header is spent after this.
    http::response<http::span_body<const char>> m(std::move(X.Header->base()));
    m.body() = { X.PendingBody.constData(), std::size_t(X.PendingBody.size()) };
    http::response_serializer<http::span_body<const char>> sr(m);
    beast::error_code ec;
    http::write(S, sr, ec);
    X.HeaderSent = true;
    X.Pending = false;
    if (ec) {
        FBroken = true;
        throw EHttpServerError(
            QStringLiteral("The response could not be sent: %1").arg(QString::fromStdString(ec.message())));
    }
}

template <class Stream> void TConnection::SendError(Stream& S, unsigned Version, int Code, const char* Text)
{
    // The answer always closes the connection. A write error is ignored, and FDrain makes Run read
    // away the rest of the client's input on a plain connection.
    http::response<http::string_body> m { http::int_to_status(unsigned(Code)), Version };
    m.reason(Text);
    m.set(http::field::content_type, "text/plain");
    m.set(http::field::date, View(CurrentHttpDate()));
    if (!FServer.FServerSoftware.isEmpty())
        m.set(http::field::server, View(OneLine(FServer.FServerSoftware)));
    m.body() = Text;
    m.keep_alive(false);
    m.prepare_payload();
    beast::error_code ec;
    http::write(S, m, ec);
    FDrain = true;
}

// Server.

void THttpServer::TImpl::Start()
{
    // The settings are copied once, so changes to the owner take effect only at the next Start.
    FAutoStartSession = FOwner.AutoStartSession;
    FSessionTimeOut = FOwner.SessionTimeOut;
    FMaximumHeaderLineCount = FOwner.MaximumHeaderLineCount;
    FMaxConnections = FOwner.MaxConnections;
    FKeepAlive = FOwner.KeepAlive;
    FReadTimeout = FOwner.ReadTimeout;
    FMaxSessions = FOwner.MaxSessions;
    FMaxRequestBodyBytes = FOwner.MaxRequestBodyBytes;
    FMinRequestBodyRate = FOwner.MinRequestBodyRate;
    FMaxRequestTargetBytes = FOwner.MaxRequestTargetBytes;
    FServerSoftware = FOwner.ServerSoftware;
    FTls = FOwner.Tls;
    {
        // The TLS context is built before any port opens, so a bad certificate fails Start with
        // nothing listening.
        auto ctx = FTls.Active ? MakeTlsContext(FTls) : nullptr;
        std::lock_guard lock(FLock);
        FTlsContext = std::move(ctx);
    }

    std::vector<THttpBinding> bindings = FOwner.Bindings;
    if (bindings.empty())
        bindings.push_back(THttpBinding {});
    FListenIoc = std::make_unique<net::io_context>(1);
    // Bindings without a port, and without a default port, share the port that the system picks
    // for the first of them. An IPv4 and an IPv6 binding both on port 0 thus listen on the same
    // port.
    int sharedPort = 0;
    try {
        for (const THttpBinding& b : bindings) {
            beast::error_code ec;
            net::ip::address address;
            if (b.IP.trimmed().isEmpty())
                address = b.IPVersion == THttpIPVersion::IPv6 ? net::ip::address(net::ip::address_v6::any())
                                                              : net::ip::address(net::ip::address_v4::any());
            else {
                address = net::ip::make_address(b.IP.trimmed().toStdString(), ec);
                if (ec)
                    throw EHttpServerError(QStringLiteral("The binding address \"%1\" is not an IP address")
                                               .arg(QString::fromLatin1(b.IP)));
            }
            int port = b.Port > 0 ? b.Port : FOwner.DefaultPort;
            const bool shared = port <= 0;
            if (shared)
                port = sharedPort;
            if (port < 0 || port > 65535)
                throw EHttpServerError(QStringLiteral("The port %1 is not a TCP port").arg(port));
            const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
            auto acceptor = std::make_unique<tcp::acceptor>(*FListenIoc);
            auto fail = [&](const beast::error_code& e) {
                throw EHttpServerError(QStringLiteral("Could not listen on %1 port %2: %3")
                                           .arg(QString::fromStdString(address.to_string()))
                                           .arg(port)
                                           .arg(QString::fromStdString(e.message())));
            };
            acceptor->open(endpoint.protocol(), ec);
            if (ec)
                fail(ec);
            // "0.0.0.0" and "::" on one port are two sockets.
            if (address.is_v6())
                acceptor->set_option(net::ip::v6_only(true), ec);
            // Lets a restarted server bind its port again although connections of an earlier run
            // are still in TIME_WAIT.
            acceptor->set_option(net::socket_base::reuse_address(true), ec);
            acceptor->bind(endpoint, ec);
            if (ec)
                fail(ec);
            acceptor->listen(net::socket_base::max_listen_connections, ec);
            if (ec)
                fail(ec);
            const int actual = acceptor->local_endpoint().port();
            if (shared && sharedPort == 0)
                sharedPort = actual;
            FPorts.push_back(actual);
            FAcceptors.push_back(std::move(acceptor));
        }
    } catch (...) {
        // On any failure the sockets opened so far are closed, and the server stays inactive.
        FAcceptors.clear();
        FPorts.clear();
        FListenIoc.reset();
        throw;
    }
    {
        std::lock_guard lock(FLock);
        // One thread starts before the first accept, counted as starting so that Accepted does not
        // start another for the first connection.
        ++FStartingThreads;
    }
    StartThreads(1);
    for (auto& a : FAcceptors)
        Accept(*a);
    FListenThread = std::thread([ioc = FListenIoc.get()] { ioc->run(); });
    if (FTls.Active)
        FTlsRegistration = TTlsContexts::Register([this] { return RecreateTls(); });
    FActive = true;
}

void THttpServer::TImpl::Stop()
{
    // Stop goes in order. The acceptors close on the listener thread and that thread is joined, so
    // nothing new is queued. Queued connections are dropped and waiting ones shut down.
    // Connections still answering get up to TerminateWaitTime, checked every 5 ms, and are then
    // cut off. Only when every thread has ended are the sessions cleared.
    if (FTlsRegistration) {
        TTlsContexts::Unregister(FTlsRegistration);
        FTlsRegistration = 0;
    }
    // Acceptors are closed on their own thread. The pending accepts then complete, find them
    // closed and start nothing new, so run() returns and the join ends.
    net::post(*FListenIoc, [this] {
        for (auto& a : FAcceptors) {
            beast::error_code ec;
            a->close(ec);
        }
    });
    FListenThread.join();
    FAcceptors.clear();
    FListenIoc.reset();
    FPorts.clear();

    std::list<std::shared_ptr<TConnection>> connections;
    std::deque<std::shared_ptr<TConnection>> untaken;
    {
        std::lock_guard lock(FLock);
        FStopping = true;
        connections.swap(FConnections);
        untaken.swap(FWaiting);
    }
    FWaitingCond.notify_all();
    for (auto& c : untaken)
        c->Abandon();
    untaken.clear();
    for (auto& c : connections)
        c->RequestStop(false);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        bool all = true;
        for (auto& c : connections)
            all = all && c->Done();
        if (all || waited.elapsed() >= qint64(FOwner.TerminateWaitTime))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& c : connections)
        c->RequestStop(true);
    {
        std::unique_lock lock(FLock);
        FWaitingCond.wait(lock, [this] { return FLiveThreads == 0; });
        // Cleared so that a later Start runs its threads normally.
        FStopping = false;
    }
    connections.clear();

    std::vector<std::shared_ptr<THttpSession>> ended;
    {
        std::lock_guard lock(FSessionLock);
        for (auto& [id, entry] : FSessions)
            ended.push_back(entry.Session);
        FSessions.clear();
        FSessionAge.clear();
    }
    {
        std::lock_guard lock(FLock);
        FTlsContext.reset();
    }
    // The end events run after every connection has finished and outside all locks.
    EndSessions(ended);
    FActive = false;
}

void THttpServer::TImpl::Accept(tcp::acceptor& Acceptor)
{
    // Each accepted connection arms the next accept.
    Acceptor.async_accept([this, &Acceptor](beast::error_code ec, tcp::socket socket) {
        if (!Acceptor.is_open())
            return;
        if (!ec) {
            Accepted(std::move(socket));
            Accept(Acceptor);
            return;
        }
        // Out of descriptors, say: try again a little later rather than spin.
        auto timer = std::make_shared<net::steady_timer>(*FListenIoc, std::chrono::milliseconds(50));
        timer->async_wait([this, &Acceptor, timer](beast::error_code) {
            if (Acceptor.is_open())
                Accept(Acceptor);
        });
    });
}

void THttpServer::TImpl::Reap()
{
    // Called with FLock held. Drops the connections whose thread has finished.
    for (auto it = FConnections.begin(); it != FConnections.end();)
        if ((*it)->Done())
            it = FConnections.erase(it);
        else
            ++it;
}

void THttpServer::TImpl::StartThreads(int Count)
{
    // A thread counts as live before it is spawned, so Stop waits for it.
    for (int i = 0; i < Count; ++i) {
        {
            std::lock_guard lock(FLock);
            ++FLiveThreads;
        }
        try {
            std::thread([this] { ConnectionThread(); }).detach();
        } catch (const std::system_error&) {
            // No thread now: the connections wait for the next thread that starts.
            std::lock_guard lock(FLock);
            --FLiveThreads;
            // Threads that could not start no longer count as starting, so the next accepted
            // connection tries to start one again.
            FStartingThreads -= Count - i;
            FWaitingCond.notify_all();
            return;
        }
    }
}

void THttpServer::TImpl::ConnectionThread()
{
    std::unique_lock lock(FLock);
    --FStartingThreads;
    for (;;) {
        // Waits on the system clock for up to IdleThreadLife. A thread that times out with the
        // queue still empty ends.
        ++FIdleThreads;
        // On the system clock, whose waits the thread sanitizer follows.
        FWaitingCond.wait_until(lock, std::chrono::system_clock::now() + IdleThreadLife,
            [this] { return FStopping || !FWaiting.empty(); });
        --FIdleThreads;
        if (FStopping || FWaiting.empty())
            break;
        std::shared_ptr<TConnection> connection = std::move(FWaiting.front());
        FWaiting.pop_front();
        // The connections still waiting that no thread is on its way to, and one thread more to
        // wait for the next.
        const int uncovered = int(FWaiting.size()) + 1 - FIdleThreads - FStartingThreads;
        const int more = std::clamp(uncovered, 0, 2);
        FStartingThreads += more;
        lock.unlock();
        if (more > 0)
            StartThreads(more);
        connection->Serve();
        connection.reset();
        lock.lock();
    }
    --FLiveThreads;
    FWaitingCond.notify_all();
}

void THttpServer::TImpl::Accepted(tcp::socket Socket)
{
    // Runs on the listener thread for each accepted socket.
    beast::error_code ec;
    {
        std::unique_lock lock(FLock);
        Reap();
        // Only connections still being served count toward the limit, because Reap has just
        // dropped the finished ones.
        if (FMaxConnections <= 0 || int(FConnections.size()) < FMaxConnections) {
            Socket.set_option(tcp::no_delay(true), ec);
            // From here the descriptor belongs to the TConnection, which closes it.
            const auto fd = Socket.release(ec);
            if (ec)
                return;
            auto connection = std::make_shared<TConnection>(*this, fd, FTlsContext);
            FConnections.push_back(connection);
            FWaiting.push_back(std::move(connection));
            // An idle thread is woken when there is one. Otherwise one thread is started unless
            // one is already starting, which will then take this connection.
            if (FIdleThreads > 0) {
                lock.unlock();
                FWaitingCond.notify_one();
            } else if (FStartingThreads == 0) {
                ++FStartingThreads;
                lock.unlock();
                StartThreads(1);
            }
            return;
        }
    }
    // One connection too many: a plain server says so, a TLS one just closes.
    if (!FTls.Active) {
        http::response<http::string_body> m { http::status::service_unavailable, 11 };
        m.reason("Service Unavailable");
        m.set(http::field::content_type, "text/plain");
        m.body() = "Too many connections";
        m.keep_alive(false);
        m.prepare_payload();
        http::write(Socket, m, ec);
    }
    Socket.shutdown(tcp::socket::shutdown_both, ec);
    Socket.close(ec);
}

// The scan for expired sessions runs at most once a second. An unknown or empty id gives null. A
// live session moves to the most recently used end of the list. An expired one is removed and its
// end event runs before null is returned.
std::shared_ptr<THttpSession> THttpServer::TImpl::FindSession(
    const QByteArray& Id, TSessionEventCopy* EndCopy)
{
    PurgeSessions(false, EndCopy);
    if (Id.isEmpty())
        return nullptr;
    std::shared_ptr<THttpSession> ended;
    {
        std::lock_guard lock(FSessionLock);
        const auto it = FSessions.find(Id);
        if (it == FSessions.end())
            return nullptr;
        const qint64 now = NowMs();
        if (FSessionTimeOut == 0 || now - it->second.LastUsedMs <= qint64(FSessionTimeOut)) {
            it->second.LastUsedMs = now;
            FSessionAge.splice(FSessionAge.end(), FSessionAge, it->second.Age);
            return it->second.Session;
        }
        ended = it->second.Session;
        FSessionAge.erase(it->second.Age);
        FSessions.erase(it);
    }
    EndSessions({ ended }, EndCopy);
    return nullptr;
}

// The new session is in no map and draws its id only when it is registered; OnSessionStart runs
// before the handler sees it.
std::shared_ptr<THttpSession> THttpServer::TImpl::NewSession(
    const QString& RemoteHost, TSessionEventCopy& StartCopy)
{
    auto session = std::make_shared<THttpSession>(RemoteHost);
    if (const auto& handler = FOwner.OnSessionStart.Get(StartCopy))
        (*handler)(*session);
    return session;
}

// A duplicate id leaves the map unchanged. Past MaxSessions the longest-idle sessions are dropped,
// skipping any still held outside the map. The caller holds the new session itself, so it is never
// the one dropped.
void THttpServer::TImpl::RegisterSession(
    const std::shared_ptr<THttpSession>& Session, TSessionEventCopy* EndCopy)
{
    // A new session draws its id here, outside the lock that all sessions share.
    const QByteArray& id = Session->SessionID();
    std::vector<std::shared_ptr<THttpSession>> ended;
    {
        std::lock_guard lock(FSessionLock);
        const auto [it, added] = FSessions.try_emplace(id);
        if (!added)
            return;
        it->second.Session = Session;
        it->second.LastUsedMs = NowMs();
        it->second.Age = FSessionAge.insert(FSessionAge.end(), id);
        // Past the limit the longest-idle sessions end; one that a request holds is passed over.
        for (auto age = FSessionAge.begin();
             FMaxSessions > 0 && int(FSessions.size()) > FMaxSessions && age != FSessionAge.end();) {
            const auto entry = FSessions.find(*age);
            if (entry->second.Session.use_count() > 1) {
                ++age;
                continue;
            }
            ended.push_back(std::move(entry->second.Session));
            FSessions.erase(entry);
            age = FSessionAge.erase(age);
        }
    }
    EndSessions(ended, EndCopy);
}

void THttpServer::TImpl::EndSession(const QByteArray& Id, TSessionEventCopy* EndCopy)
{
    std::shared_ptr<THttpSession> ended;
    {
        std::lock_guard lock(FSessionLock);
        const auto it = FSessions.find(Id);
        if (it == FSessions.end())
            return;
        ended = it->second.Session;
        FSessionAge.erase(it->second.Age);
        FSessions.erase(it);
    }
    EndSessions({ ended }, EndCopy);
}

// Always skips the once-a-second limit, as SessionCount needs. Otherwise the compare-exchange lets
// only one caller claim a given second. With a 60000 ms time-out the scan stops at the first
// session used within the last minute, since the list is ordered by last use.
void THttpServer::TImpl::PurgeSessions(bool Always, TSessionEventCopy* EndCopy)
{
    if (FSessionTimeOut == 0)
        return;
    const qint64 now = NowMs();
    // A scan at most once a second keeps requests cheap with many sessions.
    qint64 last = FLastPurgeMs.load();
    if (!Always && (now - last < 1000 || !FLastPurgeMs.compare_exchange_strong(last, now)))
        return;
    FLastPurgeMs = now;
    std::vector<std::shared_ptr<THttpSession>> ended;
    {
        std::lock_guard lock(FSessionLock);
        // Sessions expire in the order of their last use.
        while (!FSessionAge.empty()) {
            const auto it = FSessions.find(FSessionAge.front());
            if (now - it->second.LastUsedMs <= qint64(FSessionTimeOut))
                break;
            ended.push_back(std::move(it->second.Session));
            FSessions.erase(it);
            FSessionAge.pop_front();
        }
    }
    EndSessions(ended, EndCopy);
}

// Records.

THttpSession::THttpSession(QByteArray SessionID, QString RemoteHost)
    : FIdReady(true)
    , FSessionID(std::move(SessionID))
    , FRemoteHost(std::move(RemoteHost))
{
}

THttpSession::THttpSession(QString RemoteHost)
    : FRemoteHost(std::move(RemoteHost))
{
}

// The id is drawn once, at the first request for it, under FIdLock; the acquire load lets later
// callers skip the lock. Throws when no random id can be made.
const QByteArray& THttpSession::SessionID() const
{
    if (!FIdReady.load(std::memory_order_acquire)) {
        std::lock_guard lock(FIdLock);
        if (!FIdReady.load(std::memory_order_relaxed)) {
            FSessionID = NewSessionId();
            FIdReady.store(true, std::memory_order_release);
        }
    }
    return FSessionID;
}

THttpRequestInfo::THttpRequestInfo()
{
    RawHeaders.SetNameValueSeparator(':');
}
THttpRequestInfo::~THttpRequestInfo() = default;

// The first header whose trimmed name matches Name in any case. Its value is trimmed, and an empty
// result means none.
QByteArray THttpRequestInfo::Header(const QByteArray& Name) const
{
    for (int i = 0; i < RawHeaders.Count(); ++i) {
        const QByteArray line = RawHeaders[i];
        const qsizetype p = line.indexOf(':');
        if (p > 0 && line.left(p).trimmed().compare(Name, Qt::CaseInsensitive) == 0)
            return line.mid(p + 1).trimmed();
    }
    return {};
}

// Searches every Cookie header in order. The cookie name is compared exactly, with case counted.
QByteArray THttpRequestInfo::Cookie(const QByteArray& Name) const
{
    for (int i = 0; i < RawHeaders.Count(); ++i) {
        const QByteArray line = RawHeaders[i];
        const qsizetype p = line.indexOf(':');
        if (p <= 0 || line.left(p).trimmed().compare("Cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray& item : line.mid(p + 1).split(';')) {
            const qsizetype eq = item.indexOf('=');
            if (eq > 0 && item.left(eq).trimmed() == Name)
                return item.mid(eq + 1).trimmed();
        }
    }
    return {};
}

THttpResponseInfo::THttpResponseInfo()
{
    CustomHeaders.SetNameValueSeparator(':');
}
THttpResponseInfo::~THttpResponseInfo() = default;

void THttpResponseInfo::CloseSession()
{
    // Through the connection this ends the session, and its cookie is cleared in the response.
    // Session is dropped even when there is no connection.
    if (FSessionCloser)
        FSessionCloser();
    Session.reset();
}

namespace {

// The opened file as a stream with its size, or null when it cannot be read. A file that leaves with
// its header in one send is read whole at once, in one read; a larger one stays open to be sent in
// pieces.
std::unique_ptr<QIODevice> ServedFileStream(TFileDescriptor File, const struct stat& State, qint64& Size)
{
    // A file above WritePiece stays open to be sent in pieces. The QFile takes over the descriptor
    // and File lets go of it, so it is closed once.
    if (qint64(State.st_size) > WritePiece) {
        auto file = std::make_unique<QFile>();
        if (!file->open(File.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return nullptr;
        File.Release();
        Size = qint64(State.st_size);
        return file;
    }
    // What the file holds when it is read; one that shrank meanwhile is sent as it is now.
    QByteArray data(qsizetype(State.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(File.Get(), data.data() + got, std::size_t(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return nullptr;
        if (n == 0)
            break;
        got += qsizetype(n);
    }
    data.truncate(got);
    Size = qint64(got);
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// The opened file as the content, or 304 when it is not newer than Since (an If-Modified-Since
// value); 404 without a file.
qint64 ServeFileAnswer(
    THttpResponseInfo& R, const QByteArray& Since, TFileDescriptor File, const struct stat& State)
{
    qint64 size = 0;
    // The comparison uses whole seconds. A file modified in the very second named by
    // If-Modified-Since counts as not newer and gets 304.
    const qint64 modified = qint64(State.st_mtim.tv_sec);
    std::unique_ptr<QIODevice> file
        = File.Get() < 0 ? nullptr : ServedFileStream(std::move(File), State, size);
    R.ContentStream.reset();
    R.ContentText.clear();
    if (!file) {
        R.ResponseNo = 404;
        R.ResponseText = "Not Found";
        R.ContentLength = 0;
        return 0;
    }
    if (!Since.isEmpty()) {
        const QDateTime t = ParseHttpDate(Since);
        if (t.isValid() && modified <= t.toSecsSinceEpoch()) {
            R.ResponseNo = 304;
            R.ResponseText = "Not Modified";
            R.ContentLength = 0;
            return 0;
        }
    }
    R.ContentLength = size;
    // Last-Modified is sent only with content.
    R.LastModified = QDateTime::fromSecsSinceEpoch(modified, Qt::UTC);
    R.ContentStream = std::move(file);
    return size;
}

// The named file as the content: only a regular file is opened, and a FIFO or a device would hold
// the connection's thread in open(), so neither is waited for.
qint64 ServeNamedFile(THttpResponseInfo& R, const QByteArray& Since, const QString& FileName)
{
    struct stat st { };
    TFileDescriptor file(OpenRegularFile(FileName, st));
    return ServeFileAnswer(R, Since, std::move(file), st);
}

} // namespace

qint64 THttpResponseInfo::ServeFile(THttpContext& AContext, const QString& FileName)
{
    (void)AContext;
    // Serves the file without condition, always with its content when it can be read.
    return ServeNamedFile(*this, QByteArray(), FileName);
}

qint64 THttpResponseInfo::SmartServeFile(
    THttpContext& AContext, THttpRequestInfo& ARequestInfo, const QString& FileName)
{
    (void)AContext;
    return ServeNamedFile(*this, ARequestInfo.Header("If-Modified-Since"), FileName);
}

qint64 THttpResponseInfo::SmartServeFile(
    THttpContext& AContext, THttpRequestInfo& ARequestInfo, TFileDescriptor File, const struct stat& State)
{
    (void)AContext;
    return ServeFileAnswer(*this, ARequestInfo.Header("If-Modified-Since"), std::move(File), State);
}

void THttpResponseInfo::WriteHeader()
{
    // Fixes the header without sending it yet. Outside a connection this does nothing.
    if (FWriter)
        FWriter(*this, false);
}

void THttpResponseInfo::WriteContent()
{
    if (FWriter)
        FWriter(*this, true);
}

THttpServer::THttpServer()
    : FImpl(std::make_unique<TImpl>(*this))
{
}

THttpServer::~THttpServer()
{
    // A server that is still active is stopped before it is destroyed.
    SetActive(false);
}

bool THttpServer::Active() const
{
    std::lock_guard lock(FImpl->FActivation);
    return FImpl->FActive;
}

void THttpServer::SetActive(bool Value)
{
    // A call that does not change the state does nothing. A failing Start throws and leaves the
    // server inactive.
    std::lock_guard lock(FImpl->FActivation);
    if (Value == FImpl->FActive)
        return;
    if (Value)
        FImpl->Start();
    else
        FImpl->Stop();
}

std::vector<int> THttpServer::ListeningPorts() const
{
    std::lock_guard lock(FImpl->FActivation);
    return FImpl->FPorts;
}

int THttpServer::Port() const
{
    const std::vector<int> ports = ListeningPorts();
    // The port of the first binding, or 0 while the server is inactive.
    return ports.empty() ? 0 : ports.front();
}

int THttpServer::SessionCount() const
{
    // Sessions that have timed out are removed first, so the count holds only live ones.
    FImpl->PurgeSessions(true);
    std::lock_guard lock(FImpl->FSessionLock);
    return int(FImpl->FSessions.size());
}

int THttpServer::ConnectionCount() const
{
    std::lock_guard lock(FImpl->FLock);
    int n = 0;
    // Counts only connections that are still being served.
    for (const auto& c : FImpl->FConnections)
        n += c->Done() ? 0 : 1;
    return n;
}

bool THttpServer::ReInitializeTls()
{
    std::lock_guard lock(FImpl->FActivation);
    // Gives false while inactive, without TLS, or when the new context could not be built, in
    // which case the old one stays in use.
    return FImpl->FActive && FImpl->FTls.Active && FImpl->RecreateTls();
}
