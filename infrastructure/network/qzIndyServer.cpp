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

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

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

// The public root folder, as given and as opened, with the environment that named the installation and
// the time it was read.
struct TPubRoot {
    QString Path; // as text, for the MIME type
    QByteArray PathBytes; // as the file system takes it
    // Null when the folder does not exist. Reads that find the same folder share its descriptor, so
    // the roots that connections still hold keep one open.
    std::shared_ptr<const TFileDescriptor> Folder;
    dev_t Device = 0;
    ino_t Inode = 0;
    QByteArray Environment;
    qint64 ReadMs = 0;
};

bool PubRootIsOld(const TPubRoot& Root, qint64 Now)
{
    return Now - Root.ReadMs >= 1000 || Now < Root.ReadMs;
}

// Opens the folder that the root's path names now.
void OpenPubFolder(TPubRoot& Root, const TPubRoot* Previous)
{
    Root.Folder.reset();
    Root.Device = 0;
    Root.Inode = 0;
    if (Root.PathBytes.contains('\0'))
        return;
    // Opened by the path's own bytes, which the kernel resolves: a name that is not UTF-8 is not turned
    // into another one, and a folder whose resolved name is longer than a path the system takes (reached
    // through links) is opened as any other.
    TFileDescriptor folder(::open(Root.PathBytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st { };
    if (folder.Get() < 0 || ::fstat(folder.Get(), &st) != 0)
        return;
    Root.Device = st.st_dev;
    Root.Inode = st.st_ino;
    if (Previous && Previous->Folder && Previous->Device == Root.Device && Previous->Inode == Root.Inode)
        Root.Folder = Previous->Folder;
    else
        Root.Folder = std::make_shared<const TFileDescriptor>(std::move(folder));
}

TPubRoot ReadPubRoot(const QByteArray& Environment, qint64 Now, const TPubRoot* Previous)
{
    TPubRoot root;
    root.PathBytes = TqzTevra::GetPubRootPathBytes();
    root.Path = Utf8ToUnicode(root.PathBytes);
    OpenPubFolder(root, Previous);
    root.Environment = Environment;
    root.ReadMs = Now;
    return root;
}

// Whether the root's path still names the folder the root holds (or still none): a folder renamed
// away, or removed and made again, is not served in place of the one the path names now.
bool PubFolderIsCurrent(const TPubRoot& Root)
{
    struct stat st { };
    if (Root.PathBytes.contains('\0') || ::stat(Root.PathBytes.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return !Root.Folder;
    return Root.Folder && st.st_dev == Root.Device && st.st_ino == Root.Inode;
}

// Reading the root takes the registry, so the process reads it at most once a second for one
// environment: while one thread reads it again, the others go on with the root of the last second.
// A connection's thread keeps the root while it is that fresh, and looks at the environment (whose
// reads share one lock across the process) at the connection's first request. The folder that the
// root's path names is looked at by every request, and opened again when it is another.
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
    if (!root || Context.Connection == 0 || connection != Context.Connection || PubRootIsOld(*root, now)) {
        connection = Context.Connection;
        const QByteArray environment = qgetenv("TEVRASYS") + '\0' + qgetenv("TEVRA_REGISTRY_ROOT");
        std::shared_ptr<const TPubRoot> current = published();
        if (!current || current->Environment != environment) {
            // Another installation: its root is read before it is used.
            std::lock_guard guard(reading);
            current = published();
            if (!current || current->Environment != environment)
                current = publish(ReadPubRoot(environment, now, current.get()));
        } else if (PubRootIsOld(*current, now)) {
            std::unique_lock guard(reading, std::try_to_lock);
            if (guard.owns_lock()) {
                current = published();
                if (current->Environment != environment || PubRootIsOld(*current, now))
                    current = publish(ReadPubRoot(environment, now, current.get()));
            }
        }
        root = current;
    }
    if (!PubFolderIsCurrent(*root)) {
        std::lock_guard guard(reading);
        const std::shared_ptr<const TPubRoot> current = published();
        const bool same
            = current && current->Environment == root->Environment && current->PathBytes == root->PathBytes;
        if (same && PubFolderIsCurrent(*current)) {
            root = current;
        } else {
            const TPubRoot& last = same ? *current : *root;
            TPubRoot reopened = last;
            OpenPubFolder(reopened, &last);
            if (same)
                root = publish(std::move(reopened));
            else
                root = std::make_shared<const TPubRoot>(std::move(reopened));
        }
    }
    return *root;
}

// The regular file that the document names below the public root, opened for reading; none when it
// would leave the root ("..", a link pointing out), holds a NUL, or names nothing, a folder or a
// special file. What the walk to it checked is what is opened.
TFileDescriptor OpenPubFile(const TPubRoot& Root, QByteArray Relative, struct stat& State)
{
    if (!Root.Folder)
        return TFileDescriptor();
    const QByteArray relative = Relative.replace('\\', '/');
    // The path it names below the root may not be longer than a path the system takes. The parts below
    // the root alone count, however long the root's own resolved name: they are walked from the folder
    // held.
    qsizetype length = -1;
    for (qsizetype from = 0; from < relative.size();) {
        qsizetype to = relative.indexOf('/', from);
        if (to < 0)
            to = relative.size();
        const QByteArrayView part = QByteArrayView(relative).sliced(from, to - from);
        from = to + 1;
        if (!part.isEmpty() && part != ".")
            length += part.size() + 1;
    }
    if (length >= PATH_MAX)
        return TFileDescriptor();
    return TFileDescriptor(OpenRegularFileBelow(Root.Folder->Get(), relative, State));
}

// The name of a file below the public root that a request names: the document after its first five
// characters, without "?", as bytes for the file system and as text for the MIME type.
struct TPubName {
    QByteArray Bytes;
    QString Text;
    // An extension that is not UTF-8 picks no type: the default holds, not the type of the text it
    // would turn into.
    bool Typed = true;
};

// The document's bytes name the file, UTF-8 or not; a document that a handler set itself names it by
// its text. None when no bytes stand for the first five characters alone (a character cut in two).
std::optional<TPubName> PubName(const THttpRequestInfo& Request)
{
    const QString& text = Request.Document;
    const QByteArray& bytes = Request.DocumentBytes;
    TPubName name { QByteArray(), text.mid(5).remove(u'?') };
    if (Utf8ToUnicode(bytes) != text) {
        name.Bytes = QFile::encodeName(name.Text);
        return name;
    }
    // Five bytes of ASCII are the five characters; else the bytes that decode to them and to the rest.
    qsizetype at = 0;
    while (at < 5 && at < bytes.size() && uchar(bytes[at]) < 0x80)
        ++at;
    if (at < 5 && at < bytes.size()) {
        const QString first = text.left(5);
        const QString rest = text.mid(5);
        // A character takes at most four bytes, and so does the stand-in of bytes that are not UTF-8.
        at = 0;
        while (at <= bytes.size() && at <= 5 * 4
            && (Utf8ToUnicode(QByteArrayView(bytes).first(at)) != first
                || Utf8ToUnicode(QByteArrayView(bytes).sliced(at)) != rest))
            ++at;
        if (at > bytes.size() || at > 5 * 4)
            return std::nullopt;
    }
    name.Bytes = bytes.sliced(at).replace("?", "");
    // Bytes that are not UTF-8 decode to U+FFFD, which the text shows.
    if (name.Text.contains(QChar::ReplacementCharacter) && !IsUtf8(name.Bytes)) {
        const qsizetype dot = name.Bytes.lastIndexOf('.');
        const QByteArrayView extension = QByteArrayView(name.Bytes).sliced(dot + 1);
        name.Typed
            = dot <= std::max(name.Bytes.lastIndexOf('/'), name.Bytes.lastIndexOf('\\')) || IsUtf8(extension);
    }
    return name;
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
    bool typed = true;
    TFileDescriptor file;
    struct stat state { };
    if (FileName.isEmpty()) {
        // Outside input names the file: it may not leave the public root.
        const TPubRoot& root = CurrentPubRoot(AContext);
        if (const std::optional<TPubName> relative = PubName(ARequestInfo)) {
            name = root.Path + relative->Text;
            typed = relative->Typed;
            file = OpenPubFile(root, relative->Bytes, state);
        }
        if (file.Get() < 0) {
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
    if (FileName.isEmpty())
        AResponseInfo.SmartServeFile(AContext, ARequestInfo, std::move(file), state);
    else
        AResponseInfo.SmartServeFile(AContext, ARequestInfo, FileName);
    // A file that cannot be served is not found: caches keep no such answer for the file's days.
    if (AResponseInfo.ResponseNo != 404) {
        AResponseInfo.ContentType = typed ? TqzFiles::GetMIMEType(name, QStringLiteral("text/plain"))
                                          : QStringLiteral("text/plain");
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
