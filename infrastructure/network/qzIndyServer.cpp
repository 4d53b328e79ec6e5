#include "infrastructure/network/qzIndy.h"

#include "foundation/qzFiles.h"
#include "infrastructure/environment/qzTevra.h"
#include "platform/net/HttpServer.h"
#include "platform/net/TlsContexts.h"
#include "platform/rtl/FileState.h"
#include "platform/rtl/Utf.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <zlib.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

QByteArray StatusText(int Code)
{
    switch (Code) {
    case 200:
        return QByteArrayLiteral("OK");
    case 201:
        return QByteArrayLiteral("Created");
    case 202:
        return QByteArrayLiteral("Accepted");
    case 203:
        return QByteArrayLiteral("Non-authoritative Information ");
    case 204:
        return QByteArrayLiteral("No Content");
    case 205:
        return QByteArrayLiteral("Reset Content ");
    case 206:
        return QByteArrayLiteral("Partial Content");
    case 301:
        return QByteArrayLiteral("Moved Permanently");
    case 302:
        return QByteArrayLiteral("Moved Temporarily");
    case 303:
        return QByteArrayLiteral("See Other");
    case 304:
        return QByteArrayLiteral("Not Modified");
    case 305:
        return QByteArrayLiteral("Use Proxy");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 401:
        return QByteArrayLiteral("Unauthorized");
    case 402:
        return QByteArrayLiteral("Payment Required");
    case 403:
        return QByteArrayLiteral("Forbidden");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 405:
        return QByteArrayLiteral("Method not allowed");
    case 406:
        return QByteArrayLiteral("Not Acceptable");
    case 407:
        return QByteArrayLiteral("Proxy Authentication Required");
    case 408:
        return QByteArrayLiteral("Request Timeout");
    case 409:
        return QByteArrayLiteral("Conflict");
    case 410:
        return QByteArrayLiteral("Gone");
    case 411:
        return QByteArrayLiteral("Length Required");
    case 412:
        return QByteArrayLiteral("Precondition Failed");
    case 413:
        return QByteArrayLiteral("Request Entity Too Long");
    case 414:
        return QByteArrayLiteral("Request-URI Too Long. 256 Chars max");
    case 415:
        return QByteArrayLiteral("Unsupported Media Type");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    case 501:
        return QByteArrayLiteral("Not Implemented");
    case 502:
        return QByteArrayLiteral("Bad Gateway");
    case 503:
        return QByteArrayLiteral("Service Unavailable");
    case 504:
        return QByteArrayLiteral("Gateway timeout");
    case 505:
        return QByteArrayLiteral("HTTP version not supported");
    default:
        return QByteArrayLiteral("Unknown");
    }
}

// RFC 1952 gzip (zlib window bits 31) at the system's levels 0 none, 1 fastest, 2 default, else best.
QByteArray Gzip(const QByteArray& Data, int CompressionLevel)
{
    const int level = CompressionLevel == 0 ? Z_NO_COMPRESSION
        : CompressionLevel == 1             ? Z_BEST_SPEED
        : CompressionLevel == 2             ? Z_DEFAULT_COMPRESSION
                                            : Z_BEST_COMPRESSION;
    z_stream zs {};
    if (deflateInit2(&zs, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Exception(QStringLiteral("gzip compression could not be started"));
    QByteArray out(qsizetype(deflateBound(&zs, uLong(Data.size()))), Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    zs.avail_in = uInt(Data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    const qsizetype written = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw Exception(QStringLiteral("gzip compression failed"));
    out.truncate(written);
    return out;
}

// The public root folder, as given and resolved, with the environment that named the installation
// and the time it was read.
struct TPubRoot {
    QString Path;
    QString Canonical; // with a trailing "/", empty when the folder does not exist
    QByteArray CanonicalName; // Canonical as the file system names it
    QByteArray Environment;
    qint64 ReadMs = 0;
};

bool PubRootIsOld(const TPubRoot& Root, qint64 Now)
{
    return Now - Root.ReadMs >= 1000 || Now < Root.ReadMs;
}

TPubRoot ReadPubRoot(const QByteArray& Environment, qint64 Now)
{
    TPubRoot root;
    root.Path = TqzTevra::GetPubRootPath();
    root.Canonical = QFileInfo(root.Path).canonicalFilePath();
    if (!root.Canonical.isEmpty())
        root.Canonical += u'/';
    root.CanonicalName = QFile::encodeName(root.Canonical);
    root.Environment = Environment;
    root.ReadMs = Now;
    return root;
}

// Reading the root takes the registry, so the process reads it at most once a second for one
// environment: while one thread reads it again, the others go on with the root of the last second.
// A connection's thread keeps the root while it is that fresh, and looks at the environment (whose
// reads share one lock across the process) at the connection's first request.
const TPubRoot& CurrentPubRoot(const THttpContext& Context)
{
    static std::mutex reading;
    static std::atomic<std::shared_ptr<const TPubRoot>> shared;
    auto published = [] { return shared.load(); };
    auto publish = [](TPubRoot Root) {
        auto next = std::make_shared<const TPubRoot>(std::move(Root));
        shared.store(next);
        return next;
    };
    thread_local std::shared_ptr<const TPubRoot> root;
    thread_local quint64 connection = 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (root && Context.Connection != 0 && connection == Context.Connection && !PubRootIsOld(*root, now))
        return *root;
    connection = Context.Connection;
    const QByteArray environment = qgetenv("TEVRASYS") + '\0' + qgetenv("TEVRA_REGISTRY_ROOT");
    std::shared_ptr<const TPubRoot> current = published();
    if (!current || current->Environment != environment) {
        // Another installation: its root is read before it is used.
        std::lock_guard guard(reading);
        current = published();
        if (!current || current->Environment != environment)
            current = publish(ReadPubRoot(environment, now));
    } else if (PubRootIsOld(*current, now)) {
        std::unique_lock guard(reading, std::try_to_lock);
        if (guard.owns_lock()) {
            current = published();
            if (current->Environment != environment || PubRootIsOld(*current, now))
                current = publish(ReadPubRoot(environment, now));
        }
    }
    root = current;
    return *root;
}

// Whether a part of the path is "..", with "/" between parts.
bool HasParentPart(const QString& Relative)
{
    for (qsizetype at = Relative.indexOf(QLatin1String("..")); at >= 0;
         at = Relative.indexOf(QLatin1String(".."), at + 1)) {
        const bool starts = at == 0 || Relative[at - 1] == u'/';
        const bool ends = at + 2 == Relative.size() || Relative[at + 2] == u'/';
        if (starts && ends)
            return true;
    }
    return false;
}

// The resolved path of the document below the public root when it names a regular file there; empty
// when it would leave the root ("..", a link pointing out), holds a NUL, or names nothing, a folder or
// a special file. Each part is looked up in its folder, which is opened on the way down, so that the
// work grows with the document's length only; a missing part ends the walk.
QString ConfinedPath(const TPubRoot& Root, const QString& Relative)
{
    if (Root.Canonical.isEmpty() || Relative.contains(QChar(0)))
        return {};
    const QString relative = QString(Relative).replace(u'\\', u'/');
    if (relative.endsWith(u'/') || HasParentPart(relative))
        return {};
    QByteArray target = Root.CanonicalName;
    int folder = AT_FDCWD; // holds the next part; at the root the part is named by the whole path
    TFileDescriptor opened;
    QByteArray looked; // the last part looked at, as named relative to folder
    mode_t mode = 0; // its type; 0 before the first part
    bool linked = false;
    for (qsizetype from = 0; from < relative.size();) {
        qsizetype to = relative.indexOf(u'/', from);
        if (to < 0)
            to = relative.size();
        const QStringView part = QStringView(relative).mid(from, to - from);
        from = to + 1;
        if (part.isEmpty() || part == u".")
            continue;
        if (mode != 0) {
            // The part before is the folder of this one.
            if (!S_ISDIR(mode))
                return {};
            const int fd
                = ::openat(folder, looked.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                return {};
            opened.Reset(fd);
            folder = fd;
            target += '/';
        }
        const QByteArray name = QFile::encodeName(part.toString());
        target += name;
        // Longer paths cannot be opened by their name.
        if (target.size() >= PATH_MAX)
            return {};
        looked = folder == AT_FDCWD ? target : name;
        struct stat st { };
        if (::fstatat(folder, looked.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return {};
        if (S_ISLNK(st.st_mode)) {
            linked = true;
            break;
        }
        mode = st.st_mode;
    }
    if (linked) {
        const QString resolved = QFileInfo(Root.Path + relative).canonicalFilePath();
        struct stat st { };
        if (resolved.isEmpty() || !resolved.startsWith(Root.Canonical)
            || ::stat(QFile::encodeName(resolved).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            return {};
        return resolved;
    }
    if (!S_ISREG(mode))
        return {};
    return Utf8ToUnicode(target);
}

} // namespace

bool TqzIndy::SetHTTPResponse(THttpResponseInfo& AResponseInfo, int HTTPCode, const QByteArray& Content,
    const QString& ContentType, const QString& Charset, bool Compress, int CompressionLevel)
{
    AResponseInfo.CustomHeaders.SetNameValueSeparator(':');
    AResponseInfo.ContentType = ContentType;
    AResponseInfo.CharSet = Charset;
    AResponseInfo.ResponseNo = HTTPCode;
    AResponseInfo.ResponseText = StatusText(HTTPCode);
    auto stream = std::make_unique<QBuffer>();
    if (Compress) {
        stream->setData(Gzip(Content, CompressionLevel));
        AResponseInfo.ContentEncoding = QStringLiteral("gzip");
    } else {
        stream->setData(Content);
        AResponseInfo.ContentEncoding.clear();
    }
    stream->open(QIODevice::ReadOnly);
    AResponseInfo.ContentLength = stream->size();
    AResponseInfo.ContentStream = std::move(stream);
    try {
        AResponseInfo.WriteHeader();
        AResponseInfo.WriteContent();
    } catch (...) {
        AResponseInfo.ContentStream.reset();
        AResponseInfo.CloseSession();
        throw;
    }
    AResponseInfo.CloseSession();
    return true;
}

bool TqzIndy::SetHTTPResponse(THttpResponseInfo& AResponseInfo, int HTTPCode, const QByteArray& Content,
    const QList<QByteArray>& CustomHeaders, const QString& ContentType, const QString& Charset)
{
    for (const QByteArray& header : CustomHeaders)
        AResponseInfo.CustomHeaders.Add(header);
    return SetHTTPResponse(AResponseInfo, HTTPCode, Content, ContentType, Charset, false, 3);
}

bool TqzIndy::SetHTTPResponse(THttpRequestInfo& ARequestInfo, THttpResponseInfo& AResponseInfo,
    THttpContext& AContext, const QString& FileName, int Expires)
{
    // A session that this request started and that the handler left empty ends with the answer: files
    // are answered to clients without a cookie too, and their sessions would pile up.
    auto endUnusedSession = [&AResponseInfo] {
        const auto& session = AResponseInfo.Session;
        if (!AResponseInfo.SessionIsNew() || !session)
            return;
        bool empty;
        {
            std::lock_guard lock(session->Lock);
            empty = session->Content.Count() == 0;
        }
        if (empty)
            AResponseInfo.CloseSession();
    };
    QString name = FileName;
    QString file = FileName;
    if (file.isEmpty()) {
        // Outside input names the file: it may not leave the public root.
        const TPubRoot& root = CurrentPubRoot(AContext);
        const QString relative = ARequestInfo.Document.mid(5).remove(u'?');
        name = root.Path + relative;
        file = ConfinedPath(root, relative);
        if (file.isEmpty()) {
            AResponseInfo.ResponseNo = 404;
            AResponseInfo.ResponseText = StatusText(404);
            AResponseInfo.ContentStream.reset();
            AResponseInfo.ContentText.clear();
            endUnusedSession();
            return true;
        }
    }
    AResponseInfo.ResponseNo = 200;
    AResponseInfo.ResponseText = StatusText(200);
    AResponseInfo.SmartServeFile(AContext, ARequestInfo, file);
    // A file that cannot be served is not found: caches keep no such answer for the file's days.
    if (AResponseInfo.ResponseNo != 404) {
        AResponseInfo.ContentType = TqzFiles::GetMIMEType(name, QStringLiteral("text/plain"));
        AResponseInfo.Expires = QDateTime::currentDateTimeUtc().addDays(Expires);
    }
    endUnusedSession();
    return true;
}

QByteArray TqzIndy::GetPostStreamString(THttpRequestInfo& ARequestInfo)
{
    if (!ARequestInfo.PostStream)
        return {};
    ARequestInfo.PostStream->seek(0);
    return ARequestInfo.PostStream->readAll();
}

bool TqzIndy::ReInitializeSSL()
{
    return TTlsContexts::ReInitialize();
}
