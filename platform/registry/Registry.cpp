/*
 * Keeps a Windows-style registry in one text file per root key and serves it through TRegistry.
 * StoreOf maps a root to its folder and file; HKEY_CLASSES_ROOT has no file and is a merged view
 * of Software\Classes under the machine and user roots. Every public call resolves a path, then
 * reads through Snapshot, which opens a shared-locked read Transaction, or writes through Modify,
 * which opens an exclusive-locked write Transaction, changes a clone of the parsed document and
 * commits it by renaming a temporary file over the root file. Parsed documents are cached per file
 * and reused while the file's bytes are unchanged. Each call records its outcome in FLastError
 * through SetResult.
 */
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Error code Modify returns when a changed document could not be written and renamed into place.
constexpr int ERROR_WRITE_FAULT = 29;

// Where one root's file lives; Private gives mode 0700 to created folders and 0600 to a new file,
// otherwise 0755 and 0644.
struct Store {
    QString Folder;
    QString FileName;
    QString RootName;
    bool Private = false; // the user's own file: readable by the user alone
};

// The name serves both as the file's base name and as the parsed document's root name; an unknown
// handle gives "", which StoreOf treats as having no file.
QString RootName(HKEY Root)
{
    switch (Root) {
    case HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_USERS:
        return QStringLiteral("HKEY_USERS");
    case HKEY_CURRENT_CONFIG:
        return QStringLiteral("HKEY_CURRENT_CONFIG");
    default:
        return {};
    }
}

// HKEY_CLASSES_ROOT gets no file of its own: Snapshot and Modify redirect it to Software\Classes
// of the other two roots. The environment override, when set, holds the files of every root;
// otherwise the current user's file lies under XDG_CONFIG_HOME or $HOME/.config and the others
// under /etc.
std::optional<Store> StoreOf(HKEY Root)
{
    if (Root == HKEY_CLASSES_ROOT)
        return std::nullopt;
    const QString name = RootName(Root);
    if (name.isEmpty())
        return std::nullopt;
    Store s;
    s.RootName = name;
    s.Private = Root == HKEY_CURRENT_USER;
    const QString moved = qEnvironmentVariable("TEVRA_REGISTRY_ROOT");
    if (!moved.isEmpty()) {
        s.Folder = moved;
    } else if (Root == HKEY_CURRENT_USER) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        // An empty or relative XDG_CONFIG_HOME is ignored, so e.g. with it unset and HOME=/home/u
        // the folder starts at /home/u/.config.
        if (!config.startsWith(u'/'))
            config = qEnvironmentVariable("HOME") + QStringLiteral("/.config");
        s.Folder = config + QStringLiteral("/tevra/registry");
    } else {
        s.Folder = QStringLiteral("/etc/tevra/registry");
    }
    s.FileName = s.Folder + u'/' + name + QStringLiteral(".reg");
    return s;
}

// Creates the folder and its missing parents, parents first; an existing path succeeds only if it
// is a directory, and EEXIST from a concurrent creator counts as success. slash > 0 stops the
// recursion at "/" or at a name with no slash.
bool MakeFolder(const QString& Folder, mode_t Mode)
{
    const QByteArray path = QFile::encodeName(Folder);
    struct stat st { };
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const qsizetype slash = Folder.lastIndexOf(u'/');
    if (slash > 0 && !MakeFolder(Folder.left(slash), Mode))
        return false;
    return ::mkdir(path.constData(), Mode) == 0 || errno == EEXIST;
}

// Warns once per file for the whole process; the mutex makes the check and insert one step across
// threads.
void WarnCorrupt(const QString& FileName, const QString& Reason)
{
    static QMutex mutex;
    static QSet<QString> warned;
    QMutexLocker lock(&mutex);
    if (warned.contains(FileName))
        return;
    warned.insert(FileName);
    qWarning("registry: %s cannot be read (%s); its values read as missing and it is left untouched",
        qUtf8Printable(FileName), qUtf8Printable(Reason));
}

// The last parsed form of each file, used again while the file's bytes are unchanged.
struct CachedFile {
    // The whole file content; a cached document is reused only when the newly read bytes compare
    // equal.
    QByteArray Bytes;
    // Kept apart from Bytes because a missing file and an empty one both read as no bytes.
    bool Exists = false;
    // A failed parse is cached too, so the file is not parsed and warned about again until its
    // bytes change.
    bool Parsed = false;
    std::shared_ptr<const TRegFileDocument> Doc;
};

// Guards gCache only for lookups and inserts; parsing runs outside it.
QMutex gCacheMutex;
QHash<QString, CachedFile> gCache;

// Temporary files of a root file that a killed writer left behind. Writers create and rename
// them only while they hold the file's exclusive lock, so with that lock held every one of them
// is stale.
void RemoveStaleTemporaries(const QString& Folder, const QString& FileName)
{
    // Matches the ".<name>.XXXXXX" template Commit hands to mkostemp, whose six filled characters
    // are ASCII letters and digits; other files with the same prefix are kept.
    const QString prefix = u'.' + FileName + u'.';
    const QStringList names = QDir(Folder).entryList(
        { prefix + QStringLiteral("??????") }, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        const QStringView suffix = QStringView(name).mid(prefix.size());
        if (std::all_of(suffix.begin(), suffix.end(),
                [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; }))
            ::unlink(QFile::encodeName(Folder + u'/' + name).constData());
    }
}

// One call's view of a root file: the file is locked (shared to read, exclusive to write),
// parsed, and on Commit replaced by a temporary file renamed over it.
class Transaction {
public:
    // Steps run in order: make the folder (writes only), open the lock file, take the lock, refuse
    // an unwritable file, read, reuse or parse, then clone for a write. A read transaction never
    // sets an error and always ends with FDoc set; a write that sets an error may leave FDoc
    // unset.
    Transaction(const Store& S, bool Write)
        : FStore(S)
    {
        const QByteArray lockName = QFile::encodeName(S.FileName + QStringLiteral(".lock"));
        const mode_t fileMode = S.Private ? 0600 : 0644;
        if (Write) {
            if (!MakeFolder(S.Folder, S.Private ? 0700 : 0755)) {
                FError = ERROR_ACCESS_DENIED;
                return;
            }
            // The lock lives in a separate file because Commit replaces the root file by rename,
            // so a lock on the root file itself would stay on the replaced inode.
            FLock = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, fileMode);
            if (FLock < 0) {
                FError = ERROR_ACCESS_DENIED;
                return;
            }
        } else {
            // A reader that may not create the lock file still reads a consistent file: writers
            // only ever rename complete files into place.
            FLock = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, fileMode);
            if (FLock < 0)
                FLock = ::open(lockName.constData(), O_RDONLY | O_CLOEXEC);
        }
        if (FLock >= 0) {
            // Retried only on EINTR; any other failure leaves the transaction running unlocked.
            while (::flock(FLock, Write ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) { }
        }

        const QByteArray fileName = QFile::encodeName(S.FileName);
        // The rename in Commit needs only folder write access, so without this check it would
        // replace a file the caller may not write.
        if (Write && ::access(fileName.constData(), F_OK) == 0 && ::access(fileName.constData(), W_OK) != 0) {
            FError = ERROR_ACCESS_DENIED;
            return;
        }
        QFile file(S.FileName);
        const bool exists = file.exists();
        QByteArray bytes;
        if (exists) {
            // An unreadable file reads as an empty root; a write fails instead, leaving FOwn
            // unset.
            if (!file.open(QIODevice::ReadOnly)) {
                if (Write)
                    FError = ERROR_ACCESS_DENIED;
                FDoc = std::make_shared<TRegFileDocument>(S.RootName);
                return;
            }
            bytes = file.readAll();
        }
        bool parsed = true;
        {
            QMutexLocker lock(&gCacheMutex);
            const auto it = gCache.constFind(S.FileName);
            // A hit needs the same existence and identical bytes, so any change by another process
            // forces a new parse.
            if (it != gCache.cend() && it->Exists == exists && it->Bytes == bytes) {
                FDoc = it->Doc;
                parsed = it->Parsed;
            }
        }
        // A new parse is cached even when it fails, keyed by file name and replacing any older
        // entry.
        if (!FDoc) {
            auto doc = std::make_shared<TRegFileDocument>(S.RootName);
            QString reason;
            parsed = doc->Parse(bytes, &reason);
            if (!parsed)
                WarnCorrupt(S.FileName, reason);
            FDoc = doc;
            QMutexLocker lock(&gCacheMutex);
            gCache.insert(S.FileName, { bytes, exists, parsed, FDoc });
        }
        // A file we cannot read is never replaced: writes fail instead.
        if (Write && !parsed)
            FError = ERROR_INVALID_DATA;
        // Only a successful write transaction gets a private clone; the cached FDoc may be shared
        // with other transactions and is never changed.
        if (Write && FError == ERROR_SUCCESS)
            FOwn = FDoc->Clone();
    }

    // Closing the lock descriptor releases the flock.
    ~Transaction()
    {
        if (FLock >= 0)
            ::close(FLock);
    }

    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    int Error() const { return FError; }
    // Usable on every read transaction; on a write transaction only after Error() returned
    // ERROR_SUCCESS.
    const TRegFileKey& Root() const { return FDoc->Root(); }
    // The copy a write changes; only after a write transaction opened without error.
    TRegFileKey& WritableRoot() { return FOwn->Root(); }

    // Writes the serialized clone to a temporary file in the target's own folder, so the rename
    // stays within one file system and readers see either the old or the new file whole. Runs at
    // most once per transaction, since it moves FOwn into the cache.
    bool Commit()
    {
        const QByteArray bytes = FOwn->Serialize();
        // A file reached through a link is replaced where it really lies.
        QString target = FStore.FileName;
        const QFileInfo info(target);
        // A dangling link has no existing target and is itself replaced by the rename.
        if (info.isSymLink() && info.exists())
            target = info.canonicalFilePath();
        const QByteArray targetName = QFile::encodeName(target);
        const QString folder = QFileInfo(target).absolutePath();
        // Safe to delete here because this transaction holds the exclusive lock, under which no
        // writer has a temporary in flight.
        RemoveStaleTemporaries(folder, QFileInfo(target).fileName());
        QByteArray tempName = QFile::encodeName(
            folder + u'/' + u'.' + QFileInfo(target).fileName() + QStringLiteral(".XXXXXX"));
        // mkostemp fills the six X characters in place, so tempName afterwards names the created
        // file.
        const int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
        if (fd < 0)
            return false;
        mode_t mode = FStore.Private ? 0600 : 0644;
        struct stat st { };
        // An existing file keeps its permission bits; a new one gets 0600 or 0644.
        if (::stat(targetName.constData(), &st) == 0)
            mode = st.st_mode & 07777;
        bool ok = ::fchmod(fd, mode) == 0;
        qsizetype done = 0;
        // Loops over short writes and EINTR; a write that returns 0 counts as a failure, so the
        // loop cannot spin.
        while (ok && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            if (ok)
                done += n;
        }
        // fsync before rename, so the renamed file already holds its full contents on disk.
        ok = ok && ::fsync(fd) == 0;
        // close runs even after a failure, and its own failure fails the commit.
        ok = ::close(fd) == 0 && ok;
        ok = ok && ::rename(tempName.constData(), targetName.constData()) == 0;
        // On any failure the temporary is removed and the old file stays in place untouched.
        if (!ok) {
            ::unlink(tempName.constData());
            return false;
        }
        // The cached bytes are exactly what was written, so the next transaction that reads them
        // reuses this document without parsing.
        QMutexLocker lock(&gCacheMutex);
        gCache.insert(
            FStore.FileName, { bytes, true, true, std::shared_ptr<const TRegFileDocument>(std::move(FOwn)) });
        return true;
    }

private:
    Store FStore;
    std::shared_ptr<const TRegFileDocument> FDoc;
    // The writable clone; set only for a write transaction opened without error.
    std::unique_ptr<TRegFileDocument> FOwn;
    // Descriptor of the ".lock" file, or -1 when it could not be opened.
    int FLock = -1;
    int FError = ERROR_SUCCESS;
};

// Prefix under both the machine and the user root that HKEY_CLASSES_ROOT paths are mapped into.
const QStringList kClasses = { QStringLiteral("Software"), QStringLiteral("Classes") };

// A copy of the key at Path as the registry shows it; nullptr when it does not exist.
std::unique_ptr<TRegFileKey> Snapshot(HKEY Root, const QStringList& Path, bool Deep)
{
    // E.g. path {".txt"} reads Software\Classes\.txt from both files; the user's key is merged
    // into the machine's copy and the user's spelling of the name is kept. Each side runs its own
    // read transaction, so the two may reflect different moments.
    if (Root == HKEY_CLASSES_ROOT) {
        auto machine = Snapshot(HKEY_LOCAL_MACHINE, kClasses + Path, Deep);
        auto user = Snapshot(HKEY_CURRENT_USER, kClasses + Path, Deep);
        if (!machine)
            return user;
        if (!user)
            return machine;
        machine->MergeFrom(*user);
        machine->SetName(user->Name());
        return machine;
    }
    const auto store = StoreOf(Root);
    if (!store)
        return nullptr;
    Transaction t(*store, false);
    const TRegFileKey* key = t.Root().Find(Path);
    return key ? key->Clone(Deep) : nullptr;
}

// How many leading segments of Path exist below Base in Root's file.
int ExistingDepth(HKEY Root, const QStringList& Base, const QStringList& Path)
{
    const auto store = StoreOf(Root);
    Transaction t(*store, false);
    const TRegFileKey* key = t.Root().Find(Base);
    int depth = 0;
    while (key && depth < Path.size()) {
        key = key->SubKey(Path[depth]);
        if (key)
            ++depth;
    }
    return depth;
}

// Writes to HKEY_CLASSES_ROOT go to the user's classes where the key (or its nearest existing
// parent) is the user's, else to the machine's.
HKEY ClassesTarget(const QStringList& Path)
{
    // Ties go to the user: user 2 and machine 2 picks the user, user 1 and machine 2 the machine,
    // and user 0 always the machine.
    const int user = ExistingDepth(HKEY_CURRENT_USER, kClasses, Path);
    const int machine = ExistingDepth(HKEY_LOCAL_MACHINE, kClasses, Path);
    return user > 0 && user >= machine ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

using Change = std::function<int(TRegFileKey& Key, bool& Changed)>;

// Runs Apply on the key at Path in one write transaction; Create makes missing keys.
int Modify(HKEY Root, const QStringList& Path, bool Create, const Change& Apply)
{
    // A view path is redirected once: ClassesTarget picks the side and the prefix is added.
    if (Root == HKEY_CLASSES_ROOT)
        return Modify(ClassesTarget(Path), kClasses + Path, Create, Apply);
    const auto store = StoreOf(Root);
    if (!store)
        return ERROR_INVALID_HANDLE;
    Transaction t(*store, true);
    if (t.Error() != ERROR_SUCCESS)
        return t.Error();
    bool changed = false;
    TRegFileKey* key = Create ? t.WritableRoot().Create(Path, &changed) : t.WritableRoot().Find(Path);
    // Without Create a missing key fails here, before Apply runs.
    if (!key)
        return ERROR_FILE_NOT_FOUND;
    const int result = Apply(*key, changed);
    // An error from Apply drops the clone without committing, so nothing is written.
    if (result != ERROR_SUCCESS)
        return result;
    // A call that changed nothing leaves the file untouched.
    if (changed && !t.Commit())
        return ERROR_WRITE_FAULT;
    return ERROR_SUCCESS;
}

// Compares the first Count segments by RegFoldName; both lists must have at least Count entries.
bool SamePath(const QStringList& A, const QStringList& B, qsizetype Count)
{
    for (qsizetype i = 0; i < Count; ++i)
        if (RegFoldName(A[i]) != RegFoldName(B[i]))
            return false;
    return true;
}

// REG_MULTI_SZ, REG_QWORD and every other type map to rdUnknown.
TRegDataType DataTypeOf(Cardinal RegType)
{
    switch (RegType) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

// E.g. Value 0x01020304 with Size 4 gives bytes 04 03 02 01; bits above Size bytes are dropped.
QByteArray LittleEndian(quint64 Value, int Size)
{
    QByteArray out(Size, '\0');
    for (int i = 0; i < Size; ++i)
        out[i] = char((Value >> (8 * i)) & 0xff);
    return out;
}

// Reads from the last byte down, so 04 03 02 01 gives 0x01020304; with more than eight bytes only
// the first eight survive.
quint64 FromLittleEndian(const QByteArray& Data)
{
    quint64 value = 0;
    for (qsizetype i = Data.size() - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(Data[i]);
    return value;
}

// Replaces %NAME% by the variable's value. E.g. with HOME=/h, "%NOPE%HOME%" keeps "%NOPE" and
// expands "%HOME%", giving "%NOPE/h"; "%%" and a lone "%" stay as written.
QString ExpandEnvironment(const QString& Text)
{
    QString out;
    qsizetype i = 0;
    while (i < Text.size()) {
        const qsizetype open = Text.indexOf(u'%', i);
        const qsizetype close = open < 0 ? -1 : Text.indexOf(u'%', open + 1);
        if (close < 0) {
            out += Text.mid(i);
            break;
        }
        out += Text.mid(i, open - i);
        const QString name = Text.mid(open + 1, close - open - 1);
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            out += qEnvironmentVariable(name.toLocal8Bit().constData());
            i = close + 1;
        } else {
            // Unknown names stay as written; the closing '%' may open the next name.
            out += Text.mid(open, close - open);
            i = close;
        }
    }
    return out;
}

QString GetFailed(const QString& Name)
{
    return QStringLiteral("Failed to get data for '%1'").arg(Name);
}
QString SetFailed(const QString& Name)
{
    return QStringLiteral("Failed to set data for '%1'").arg(Name);
}
QString BadType(const QString& Name)
{
    return QStringLiteral("Invalid data type for '%1'").arg(Name);
}

} // namespace

TRegistry::TRegistry() = default;

TRegistry::TRegistry(Cardinal AAccess)
    : FAccess(AAccess)
{
}

TRegistry::~TRegistry() = default;

// Empty for HKEY_CLASSES_ROOT and for unknown handles.
QString TRegistry::RootFileName(HKEY Root)
{
    const auto store = StoreOf(Root);
    return store ? store->FileName : QString();
}

// The open key's segments belong to the old root, so it is closed first.
void TRegistry::SetRootKey(HKEY Value)
{
    CloseKey();
    FRootKey = Value;
}

// Records the code in FLastError and turns it into the bool most methods return.
bool TRegistry::SetResult(int Error)
{
    FLastError = Error;
    return Error == ERROR_SUCCESS;
}

// A leading backslash makes Key absolute; otherwise it extends the open key's path. Empty segments
// are skipped, so "a\\b" equals "a\b" and "\" is the root. An invalid segment records
// ERROR_INVALID_PARAMETER and returns false.
bool TRegistry::ResolvePath(const QString& Key, QStringList& Path)
{
    const bool relative = !Key.startsWith(u'\\');
    Path = relative && FOpen ? FCurrentSegments : QStringList();
    for (const QString& s : Key.split(u'\\', Qt::SkipEmptyParts)) {
        if (!RegValidName(s, true))
            return SetResult(ERROR_INVALID_PARAMETER);
        Path << s;
    }
    return true;
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate)
{
    QStringList path;
    if (!ResolvePath(Key, path))
        return false;
    // With write access the open runs as a write transaction, so a corrupt or unwritable file
    // makes it fail; the no-op Apply leaves the file unwritten unless keys were created.
    const bool write = FAccess & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
    int result;
    if (write || (CanCreate && !path.isEmpty())) {
        result = Modify(FRootKey, path, CanCreate, [](TRegFileKey&, bool&) { return ERROR_SUCCESS; });
    } else {
        // Read-only opening only checks existence, and CanCreate on the root path needs nothing
        // created.
        result = Snapshot(FRootKey, path, false) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }
    if (!SetResult(result))
        return false;
    // The previous key is closed only once the new one opened; a failed open keeps it.
    CloseKey();
    FOpen = true;
    FCurrentSegments = path;
    FCurrentPath = path.join(u'\\');
    FCurrentAccess = FAccess;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& Key)
{
    QStringList path;
    if (!ResolvePath(Key, path))
        return false;
    if (!SetResult(Snapshot(FRootKey, path, false) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND))
        return false;
    // FAccess itself is narrowed, so later OpenKey calls on this object also open without write
    // access; only the WOW64 bits carry over.
    FAccess = KEY_READ | (FAccess & (KEY_WOW64_32KEY | KEY_WOW64_64KEY));
    CloseKey();
    FOpen = true;
    FCurrentSegments = path;
    FCurrentPath = path.join(u'\\');
    FCurrentAccess = FAccess;
    return true;
}

// No handle is held between calls, so closing only clears the remembered path.
void TRegistry::CloseKey()
{
    FOpen = false;
    FCurrentSegments.clear();
    FCurrentPath.clear();
    FCurrentAccess = 0;
}

// An existing key succeeds without rewriting the file; every failure, an invalid name included,
// throws instead of returning false. The open key stays as it was.
bool TRegistry::CreateKey(const QString& Key)
{
    QStringList path;
    if (ResolvePath(Key, path)
        && SetResult(Modify(FRootKey, path, true, [](TRegFileKey&, bool&) { return ERROR_SUCCESS; })))
        return true;
    throw ERegistryException(QStringLiteral("Failed to create key %1").arg(Key));
}

bool TRegistry::DeleteKey(const QString& Key)
{
    QStringList path;
    if (!ResolvePath(Key, path))
        return false;
    // The root key itself cannot be deleted.
    if (path.isEmpty())
        return SetResult(ERROR_ACCESS_DENIED);
    const QString last = path.takeLast();
    // Runs on the parent, looked up without creating; a missing subkey gives ERROR_FILE_NOT_FOUND
    // and no rewrite.
    const Change remove = [&](TRegFileKey& parent, bool& changed) {
        changed = parent.DeleteSubKey(last);
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    };
    if (FRootKey != HKEY_CLASSES_ROOT)
        return SetResult(Modify(FRootKey, path, false, remove));
    // The view loses the key only when neither side keeps it.
    bool found = false;
    // User side first; a failure on the machine side returns after the user's copy is already
    // gone.
    for (HKEY side : { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE }) {
        if (!Snapshot(side, kClasses + path + QStringList { last }, false))
            continue;
        found = true;
        if (!SetResult(Modify(side, kClasses + path, false, remove)))
            return false;
    }
    return SetResult(found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
}

// Records ERROR_FILE_NOT_FOUND in FLastError when the key is missing.
bool TRegistry::KeyExists(const QString& Key)
{
    QStringList path;
    if (!ResolvePath(Key, path))
        return false;
    return SetResult(Snapshot(FRootKey, path, false) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
}

void TRegistry::MoveKey(const QString& OldName, const QString& NewName, bool Delete)
{
    QStringList from, to;
    if (!ResolvePath(OldName, from) || !ResolvePath(NewName, to))
        throw ERegistryException(QStringLiteral("Failed to move key %1").arg(OldName));
    // E.g. a\b to a\b\c is refused as moving into itself, while a\b to a\bc passes because whole
    // segments are compared.
    const bool same = from.size() == to.size() && SamePath(from, to, from.size());
    // A key cannot be copied into itself, nor the root key be moved.
    if (from.isEmpty() || (!same && to.size() > from.size() && SamePath(from, to, from.size()))) {
        FLastError = ERROR_INVALID_PARAMETER;
        throw ERegistryException(QStringLiteral("Failed to move key %1").arg(OldName));
    }
    int result;
    if (same) {
        // Only the case of the name changes.
        const QString last = from.takeLast();
        const QString newLast = to.last();
        result = Modify(FRootKey, from, false, [&](TRegFileKey& parent, bool& changed) {
            TRegFileKey* key = parent.SubKey(last);
            if (!key)
                return ERROR_FILE_NOT_FOUND;
            // Without Delete, copying a key onto itself changes nothing.
            if (Delete && key->Name() != newLast) {
                key->SetName(newLast);
                changed = true;
            }
            return ERROR_SUCCESS;
        });
    } else if (FRootKey != HKEY_CLASSES_ROOT) {
        // One transaction: readers see the key either here or there.
        result = Modify(FRootKey, {}, false, [&](TRegFileKey& root, bool& changed) {
            TRegFileKey* source = root.Find(from);
            if (!source)
                return ERROR_FILE_NOT_FOUND;
            auto copy = source->Clone(true);
            if (Delete)
                root.Find(from.mid(0, from.size() - 1))->DeleteSubKey(from.last());
            root.Create(to)->MergeFrom(*copy);
            changed = true;
            return ERROR_SUCCESS;
        });
    } else {
        // The source is read from the merged view and written to the side ClassesTarget picks; the
        // copy and the delete are separate transactions.
        auto copy = Snapshot(FRootKey, from, true);
        result = copy ? Modify(FRootKey, to, true,
                     [&](TRegFileKey& target, bool& changed) {
                         target.MergeFrom(*copy);
                         changed = true;
                         return ERROR_SUCCESS;
                     })
                      : ERROR_FILE_NOT_FOUND;
        if (result == ERROR_SUCCESS && Delete && !DeleteKey(QStringLiteral("\\") + from.join(u'\\')))
            result = FLastError;
    }
    // A missing source only records the error; every other failure throws.
    if (result == ERROR_FILE_NOT_FOUND) {
        SetResult(result);
        return;
    }
    if (!SetResult(result))
        throw ERegistryException(QStringLiteral("Failed to move key %1").arg(OldName));
}

bool TRegistry::ReadValue(const QString& Name, Cardinal& RegType, QByteArray& Data)
{
    if (!FOpen)
        return SetResult(ERROR_INVALID_HANDLE);
    // Each read takes a fresh snapshot, so it sees other processes' writes; ERROR_KEY_DELETED
    // means the open key vanished after opening.
    const auto key = Snapshot(FRootKey, FCurrentSegments, false);
    if (!key)
        return SetResult(ERROR_KEY_DELETED);
    const TRegFileKey::Value* value = key->FindValue(Name);
    if (!value)
        return SetResult(ERROR_FILE_NOT_FOUND);
    RegType = value->Type;
    Data = value->Data;
    return SetResult(ERROR_SUCCESS);
}

void TRegistry::WriteValue(const QString& Name, Cardinal RegType, const QByteArray& Data)
{
    int result = ERROR_SUCCESS;
    // Checks run in this order, and every failure, including a key deleted since opening, throws
    // SetFailed.
    if (!FOpen)
        result = ERROR_INVALID_HANDLE;
    else if (!(FCurrentAccess & KEY_SET_VALUE))
        result = ERROR_ACCESS_DENIED;
    else if (!RegValidName(Name, false))
        result = ERROR_INVALID_PARAMETER;
    else
        result = Modify(FRootKey, FCurrentSegments, false, [&](TRegFileKey& key, bool& changed) {
            key.SetValue(Name, RegType, Data);
            // The file is rewritten even when the new value equals the old one.
            changed = true;
            return ERROR_SUCCESS;
        });
    if (!SetResult(result))
        throw ERegistryException(SetFailed(Name));
}

bool TRegistry::ValueExists(const QString& Name)
{
    // Only the result of ReadValue matters; it also records FLastError.
    Cardinal type;
    QByteArray data;
    return ReadValue(Name, type, data);
}

bool TRegistry::DeleteValue(const QString& Name)
{
    if (!FOpen)
        return SetResult(ERROR_INVALID_HANDLE);
    if (!(FCurrentAccess & KEY_SET_VALUE))
        return SetResult(ERROR_ACCESS_DENIED);
    return SetResult(Modify(FRootKey, FCurrentSegments, false, [&](TRegFileKey& key, bool& changed) {
        // Deleting a missing value gives ERROR_FILE_NOT_FOUND and no rewrite.
        changed = key.DeleteValue(Name);
        return changed ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }));
}

void TRegistry::RenameValue(const QString& OldName, const QString& NewName)
{
    // These failures return without touching FLastError.
    if (!FOpen || !(FCurrentAccess & KEY_SET_VALUE) || !RegValidName(NewName, false))
        return;
    SetResult(Modify(FRootKey, FCurrentSegments, false, [&](TRegFileKey& key, bool& changed) {
        const TRegFileKey::Value* old = key.FindValue(OldName);
        const bool sameName = RegFoldName(OldName) == RegFoldName(NewName);
        // A missing old value or a new name already in use ends with success and no change; a name
        // differing only in folding may be renamed onto itself to change its case.
        if (!old || (!sameName && key.FindValue(NewName)))
            return ERROR_SUCCESS;
        // Copied first because old refers to the entry DeleteValue removes.
        const TRegFileKey::Value copy = *old;
        key.DeleteValue(OldName);
        key.SetValue(NewName, copy.Type, copy.Data);
        changed = true;
        return ERROR_SUCCESS;
    }));
}

QStringList TRegistry::GetValueNames()
{
    QStringList out;
    // A closed or vanished key gives an empty list and records no error.
    if (!FOpen)
        return out;
    if (const auto key = Snapshot(FRootKey, FCurrentSegments, false))
        for (const auto& v : key->Values())
            out << v.Name;
    return out;
}

QStringList TRegistry::GetKeyNames()
{
    if (!FOpen)
        return {};
    const auto key = Snapshot(FRootKey, FCurrentSegments, false);
    return key ? key->SubKeyNames() : QStringList();
}

bool TRegistry::HasSubKeys()
{
    TRegKeyInfo info;
    return GetKeyInfo(info) && info.NumSubKeys > 0;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& Value)
{
    // Cleared first, so a failed call leaves all counts at zero.
    Value = {};
    if (!FOpen)
        return SetResult(ERROR_INVALID_HANDLE);
    const auto key = Snapshot(FRootKey, FCurrentSegments, false);
    if (!key)
        return SetResult(ERROR_KEY_DELETED);
    Value.NumSubKeys = key->SubKeyCount();
    for (const QString& name : key->SubKeyNames())
        Value.MaxSubKeyLen = std::max(Value.MaxSubKeyLen, int(name.size()));
    Value.NumValues = int(key->Values().size());
    for (const auto& v : key->Values()) {
        Value.MaxValueLen = std::max(Value.MaxValueLen, int(v.Name.size()));
        Value.MaxDataLen = std::max(Value.MaxDataLen, int(v.Data.size()));
    }
    return SetResult(ERROR_SUCCESS);
}

bool TRegistry::GetDataInfo(const QString& ValueName, TRegDataInfo& Value)
{
    Value = {};
    Cardinal type;
    QByteArray data;
    if (!ReadValue(ValueName, type, data))
        return false;
    // REG_MULTI_SZ and REG_QWORD values report rdUnknown here.
    Value.RegData = DataTypeOf(type);
    Value.DataSize = int(data.size());
    return true;
}

int TRegistry::GetDataSize(const QString& ValueName)
{
    TRegDataInfo info;
    // -1 when the value cannot be read; FLastError says why.
    return GetDataInfo(ValueName, info) ? info.DataSize : -1;
}

TRegDataType TRegistry::GetDataType(const QString& ValueName)
{
    TRegDataInfo info;
    return GetDataInfo(ValueName, info) ? info.RegData : rdUnknown;
}

bool TRegistry::ReadRaw(const QString& Name, Cardinal& RegType, QByteArray& Data)
{
    return ReadValue(Name, RegType, Data);
}

QString TRegistry::ReadString(const QString& Name)
{
    Cardinal type;
    QByteArray data;
    // A missing value returns "" without throwing, unlike ReadInteger; a value of another type
    // throws.
    if (!ReadValue(Name, type, data))
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(BadType(Name));
    return RegDataString(data);
}

QString TRegistry::ReadExpandString(const QString& Name)
{
    Cardinal type;
    QByteArray data;
    if (!ReadValue(Name, type, data))
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(BadType(Name));
    const QString text = RegDataString(data);
    return type == REG_EXPAND_SZ ? ExpandEnvironment(text) : text;
}

QStringList TRegistry::ReadMultiString(const QString& Name)
{
    Cardinal type;
    QByteArray data;
    if (!ReadValue(Name, type, data))
        return {};
    if (type != REG_MULTI_SZ && type != REG_SZ)
        throw ERegistryException(BadType(Name));
    QString text = RegDataString(data);
    QStringList out = text.split(QChar(0));
    // The list ends at the first empty string.
    const qsizetype end = out.indexOf(QString());
    if (end >= 0)
        out.erase(out.begin() + end, out.end());
    return out;
}

int TRegistry::ReadInteger(const QString& Name)
{
    Cardinal type;
    QByteArray data;
    // A missing value throws here, unlike the string readers.
    if (!ReadValue(Name, type, data))
        throw ERegistryException(GetFailed(Name));
    if (type != REG_DWORD)
        throw ERegistryException(BadType(Name));
    if (data.size() != 4)
        throw ERegistryException(GetFailed(Name));
    return int(quint32(FromLittleEndian(data)));
}

Int64 TRegistry::ReadInt64(const QString& Name)
{
    Cardinal type;
    QByteArray data;
    if (!ReadValue(Name, type, data))
        throw ERegistryException(GetFailed(Name));
    // A DWORD is widened with its sign, so FF FF FF FF reads as -1.
    if (type == REG_DWORD && data.size() == 4)
        return int(quint32(FromLittleEndian(data)));
    if (type != REG_QWORD)
        throw ERegistryException(BadType(Name));
    if (data.size() != 8)
        throw ERegistryException(GetFailed(Name));
    return Int64(FromLittleEndian(data));
}

bool TRegistry::ReadBool(const QString& Name)
{
    return ReadInteger(Name) != 0;
}

double TRegistry::ReadFloat(const QString& Name)
{
    // A missing value reads as no bytes and so throws below as a size mismatch; the eight bytes
    // are the bit pattern WriteFloat stored.
    const QByteArray data = ReadBinaryData(Name);
    if (data.size() != int(sizeof(double)))
        throw ERegistryException(GetFailed(Name));
    double value;
    const quint64 bits = FromLittleEndian(data);
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TDateTime TRegistry::ReadDateTime(const QString& Name)
{
    return ReadFloat(Name);
}

QByteArray TRegistry::ReadBinaryData(const QString& Name)
{
    Cardinal type;
    QByteArray data;
    if (!ReadValue(Name, type, data))
        return {};
    // Types mapped to rdUnknown, such as REG_QWORD or REG_MULTI_SZ, are returned raw too.
    if (DataTypeOf(type) != rdBinary && DataTypeOf(type) != rdUnknown)
        throw ERegistryException(BadType(Name));
    return data;
}

void TRegistry::WriteString(const QString& Name, const QString& Value)
{
    WriteValue(Name, REG_SZ, RegStringData(Value));
}

void TRegistry::WriteExpandString(const QString& Name, const QString& Value)
{
    WriteValue(Name, REG_EXPAND_SZ, RegStringData(Value));
}

void TRegistry::WriteMultiString(const QString& Name, const QStringList& Value)
{
    // Empty strings cannot be stored: they would end the list.
    QString text;
    // E.g. {"a", "", "b"} becomes "a\0b\0"; an empty list gives empty text.
    for (const QString& s : Value)
        if (!s.isEmpty())
            text += s + QChar(0);
    WriteValue(Name, REG_MULTI_SZ, RegStringData(text));
}

void TRegistry::WriteInteger(const QString& Name, int Value)
{
    // Two's complement, so -1 is stored as FF FF FF FF.
    WriteValue(Name, REG_DWORD, LittleEndian(quint32(Value), 4));
}

void TRegistry::WriteInt64(const QString& Name, Int64 Value)
{
    WriteValue(Name, REG_QWORD, LittleEndian(quint64(Value), 8));
}

void TRegistry::WriteBool(const QString& Name, bool Value)
{
    WriteInteger(Name, Value ? 1 : 0);
}

void TRegistry::WriteFloat(const QString& Name, double Value)
{
    // The raw IEEE bits go out little-endian as an eight-byte REG_BINARY, which ReadFloat
    // reverses.
    quint64 bits;
    std::memcpy(&bits, &Value, sizeof bits);
    WriteValue(Name, REG_BINARY, LittleEndian(bits, 8));
}

void TRegistry::WriteDateTime(const QString& Name, TDateTime Value)
{
    WriteFloat(Name, Value);
}

void TRegistry::WriteBinaryData(const QString& Name, const QByteArray& Value)
{
    WriteValue(Name, REG_BINARY, Value);
}

void TRegistry::WriteRaw(const QString& Name, Cardinal RegType, const QByteArray& Data)
{
    // No type check: RegType and Data are stored exactly as given.
    WriteValue(Name, RegType, Data);
}
