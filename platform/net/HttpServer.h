#pragma once

#include "platform/net/TlsSettings.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileState.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// An HTTP/1.1 server over Boost.Beast: one thread per connection, keep-alive, optional TLS through
// OpenSSL, automatic sessions kept by a cookie. The handler fills a response record; the server
// writes the status line with exactly the response text the handler set.

QZ_DECLARE_EXCEPTION(EHttpServerError, Exception)

enum class THttpIPVersion { IPv4, IPv6 };

// One listening socket. An empty IP listens on every address of the IP version; port 0 takes the
// server's DefaultPort, and when that is 0 too a free port, which later bindings of port 0 share.
struct THttpBinding {
    QByteArray IP;
    THttpIPVersion IPVersion = THttpIPVersion::IPv4;
    int Port = 0;
};

// A session that the server keeps between requests of one client (found again by its cookie).
class THttpSession {
public:
    THttpSession(QByteArray SessionID, QString RemoteHost);
    // A session whose random id is drawn when it is first asked for: one that ends unseen costs none.
    explicit THttpSession(QString RemoteHost);

    // Raises EHttpServerError when no random id can be made.
    const QByteArray& SessionID() const;
    const QString& RemoteHost() const { return FRemoteHost; }
    // Values the handlers keep; requests of one client may run at once, so Lock guards them.
    TStringList Content;
    std::mutex Lock;

private:
    mutable std::mutex FIdLock;
    mutable std::atomic<bool> FIdReady { false };
    mutable QByteArray FSessionID;
    QString FRemoteHost;
};

// The connection a request came in on.
struct THttpContext {
    QString RemoteIP;
    int RemotePort = 0;
    QString LocalIP;
    int LocalPort = 0;
    bool Secure = false;
    // Tells the connection from every other connection of the process (from 1 on).
    quint64 Connection = 0;
};

class THttpRequestInfo {
public:
    THttpRequestInfo();
    ~THttpRequestInfo();
    THttpRequestInfo(const THttpRequestInfo&) = delete;
    THttpRequestInfo& operator=(const THttpRequestInfo&) = delete;

    QByteArray Command; // "GET", "PUT", ...
    QByteArray URI; // the request target as sent
    QString Document; // the path, percent-decoded as UTF-8 ("/a b.txt")
    // The same path percent-decoded as bytes, which name files whether they are UTF-8 or not.
    QByteArray DocumentBytes;
    QByteArray QueryParams; // the query after "?", as sent
    TStringList Params; // names and values of the query and of a form post, decoded
    QByteArray Version; // "HTTP/1.1"
    TAnsiStringListBase RawHeaders; // "Name: value" lines, ':' between name and value
    QString Host;
    QString ContentType;
    qint64 ContentLength = 0;
    QString RemoteIP;
    // The request body, at its start; null when the request carried none.
    std::unique_ptr<QIODevice> PostStream;
    // The client's session; null without sessions or after it ended.
    std::shared_ptr<THttpSession> Session;

    // The value of the first header of that name (case-insensitive), empty when there is none.
    QByteArray Header(const QByteArray& Name) const;
    QByteArray Cookie(const QByteArray& Name) const;
};

class THttpResponseInfo {
public:
    THttpResponseInfo();
    ~THttpResponseInfo();
    THttpResponseInfo(const THttpResponseInfo&) = delete;
    THttpResponseInfo& operator=(const THttpResponseInfo&) = delete;

    int ResponseNo = 200;
    // The text of the status line, sent as it is; empty gives the usual phrase of the number.
    QByteArray ResponseText;
    QString ContentType;
    QString CharSet;
    QString ContentEncoding;
    // Set by whoever fills the content; the server always sends the size of the content it writes.
    qint64 ContentLength = -1;
    QByteArray ContentText;
    // Sent whole from its start in place of ContentText when set.
    std::unique_ptr<QIODevice> ContentStream;
    // Extra header lines "Name: value" (the list's NameValueSeparator splits them).
    TAnsiStringListBase CustomHeaders;
    QDateTime Expires;
    QDateTime LastModified;
    QString Location;
    QString CacheControl;
    bool CloseConnection = false;
    std::shared_ptr<THttpSession> Session;

    // Ends the request's session: it is forgotten by the server.
    void CloseSession();
    // Whether the request's session was started by this request (it had no session cookie).
    bool SessionIsNew() const { return FSessionIsNew; }
    // Sends the file as the content (its MIME type stays the caller's); 404 when it cannot be read.
    // Returns the file's size, or 0 when it could not be opened.
    qint64 ServeFile(THttpContext& AContext, const QString& FileName);
    // As ServeFile, but answers 304 without the file when the request's If-Modified-Since is not
    // older than the file.
    qint64 SmartServeFile(THttpContext& AContext, THttpRequestInfo& ARequestInfo, const QString& FileName);
    // As SmartServeFile, with the file already opened for reading (a regular file whose status is
    // State, as OpenRegularFile answers it); the answer takes File. None held answers 404.
    qint64 SmartServeFile(THttpContext& AContext, THttpRequestInfo& ARequestInfo, TFileDescriptor File,
        const struct stat& State);

    // Write the status line with the headers, and then the content: later changes of the record no
    // longer count. Content up to 256 KiB leaves with the header in one send when the handler returns
    // (so a session the handler ends by then sends no cookie); larger content leaves at once, and a
    // failed write of it raises EHttpServerError. The server writes whatever is not written yet when
    // the handler returns.
    void WriteHeader();
    void WriteContent();
    bool HeaderHasBeenWritten() const { return FHeaderWritten; }

private:
    friend class THttpConnectionAccess;
    std::function<void(THttpResponseInfo&, bool Content)> FWriter;
    std::function<void()> FSessionCloser;
    bool FHeaderWritten = false;
    bool FContentWritten = false;
    bool FSessionIsNew = false;
};

// An event handler that may be set while the server runs: each call takes the handler set last.
template <typename F> class THttpEvent {
public:
    THttpEvent& operator=(F Handler)
    {
        auto next = Handler ? std::make_shared<const F>(std::move(Handler)) : nullptr;
        std::lock_guard lock(FLock);
        FHandler = std::move(next);
        FVersion.fetch_add(1, std::memory_order_release);
        return *this;
    }
    std::shared_ptr<const F> Get() const
    {
        std::lock_guard lock(FLock);
        return FHandler;
    }
    explicit operator bool() const { return Get() != nullptr; }

    // A caller's own copy of the handler: many threads that ask often share no lock until it changes.
    // A new copy matches an event never set (version 0, no handler).
    struct TCopy {
        quint64 Version = 0;
        std::shared_ptr<const F> Handler;
    };
    // As Get, through the copy, which is taken again only after the handler was set.
    const std::shared_ptr<const F>& Get(TCopy& Copy) const
    {
        if (Copy.Version != FVersion.load(std::memory_order_acquire)) {
            std::lock_guard lock(FLock);
            Copy.Handler = FHandler;
            Copy.Version = FVersion.load(std::memory_order_relaxed);
        }
        return Copy.Handler;
    }

private:
    mutable std::mutex FLock;
    std::shared_ptr<const F> FHandler;
    std::atomic<quint64> FVersion { 0 };
};

class THttpServer final {
public:
    using TCommandEvent = std::function<void(
        THttpContext& AContext, THttpRequestInfo& ARequestInfo, THttpResponseInfo& AResponseInfo)>;
    using TSessionEvent = std::function<void(THttpSession& Session)>;

    THttpServer();
    ~THttpServer();
    THttpServer(const THttpServer&) = delete;
    THttpServer& operator=(const THttpServer&) = delete;

    // Read when the server is activated (the events whenever they are raised).
    int DefaultPort = 80;
    QByteArray ServerSoftware;
    bool AutoStartSession = false;
    Cardinal SessionTimeOut = 0; // ms without a request before a session ends; 0: never
    Cardinal TerminateWaitTime = 5000; // ms that running requests get to finish when the server stops
    int MaximumHeaderLineCount = 1024; // more header lines are answered 400; 0 or less: no limit
    int MaxConnections = 0; // connections beyond this are answered 503 (closed under TLS); 0: no limit
    std::vector<THttpBinding> Bindings; // empty: IPv4, every address, DefaultPort
    bool KeepAlive = true;
    // ms a connection may stay silent (or refuse to read), and within which a request header or a TLS
    // handshake must arrive whole; 0: no limit
    int ReadTimeout = 60000;
    // Past this many sessions the longest-idle ones that no request is using end; 0: no limit
    int MaxSessions = 10000;
    qint64 MaxRequestBodyBytes = qint64(256) * 1024 * 1024; // larger bodies are answered 413
    // Bytes a second that a request body keeps up on average once it has taken ReadTimeout; a slower
    // one is cut off. 0 or less: no minimum
    int MinRequestBodyRate = 500;
    int MaxRequestTargetBytes = 8192; // longer request targets are answered 414; 0 or less: no limit
    TTlsSettings Tls; // Tls.Active serves HTTPS on every binding

    THttpEvent<TCommandEvent> OnCommandGet; // every request; without it the answer is 404
    THttpEvent<TSessionEvent> OnSessionStart;
    THttpEvent<TSessionEvent> OnSessionEnd;

    bool Active() const;
    // Starting binds every binding and loads the TLS context, raising EHttpServerError on failure;
    // stopping closes the listeners, waits for running requests and closes every connection.
    void SetActive(bool Value);

    // The ports listened on, in the order of the bindings (empty while inactive).
    std::vector<int> ListeningPorts() const;
    int Port() const;
    int SessionCount() const;
    int ConnectionCount() const;
    // Loads the TLS context again from the settings it was started with (new connections use it).
    bool ReInitializeTls();

    class TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};
