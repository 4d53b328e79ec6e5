#pragma once

#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <unordered_set>
#include <utility>
#include <vector>

// The POSIX ground under the file tools: names on disk, folder listings by mask, file times, whole
// copies and moves, and files replaced by a temporary file and a rename. Used by the TqzFiles units
// only; every function reports failure by its result and leaves errno set.
namespace qzFilesNative {

QByteArray Encode(const QString& Path);
QString Decode(const char* Name);
// Everything up to and including the last "/"; "" when there is none.
QString FolderPart(const QString& Path);
QString NamePart(const QString& Path);
// The path without its "." parts and repeated "/", naming the same file.
QString WithoutDotParts(const QString& Path);

// Case-insensitive match of a file name against a mask with "*" and "?"; "*.*" matches every name.
bool MatchMask(const QString& Name, const QString& Mask);
bool HasWildcards(const QString& Mask);

struct TEntry {
    QString Name;
    QString Path;
    mode_t Mode = 0; // of the target when Name is a link to something that exists
    bool IsLink = false;
    Int64 Size = 0;
    std::int64_t WriteNs = 0;
    int Attributes = 0;
    bool IsDir() const;
};

// The entries of Mask's folder whose names match its name part, in the order the file system
// returns them ("." and ".." left out). A name part without wildcards names one entry.
QList<TEntry> MatchingEntries(const QString& Mask);
// The first entry matching Mask, false when there is none.
bool FirstMatch(const QString& Mask, TEntry& Entry);

bool Exists(const QString& Path);
bool IsDirectory(const QString& Path);
bool IsRegularFile(const QString& Path);
// Same device and inode, whatever the spelling.
bool SameFile(const QString& A, const QString& B);

// Times: nanoseconds since the epoch, and their local date-time with the clock's current offset.
TDateTime NsToLocal(std::int64_t Ns);
std::int64_t LocalToNs(TDateTime Local);
std::int64_t NowNs();
// Birth time where the file system keeps one, else the last status change; false when missing.
bool CreationNs(const QString& Path, std::int64_t& Ns);
// Sets the last access and/or write time (nullptr keeps a time as it is).
bool SetTimes(const QString& Path, const std::int64_t* AccessNs, const std::int64_t* WriteNs);

// Writes or copies every byte, retrying short writes.
bool WriteAll(int Fd, const char* Data, qint64 Size);
bool CopyData(int From, int To, Int64 Size);

// A file replacing Target as a whole: written to a temporary file in Target's folder (through a
// symbolic link to its target) and renamed over it on Commit, keeping the old mode and owner; without
// Commit the temporary file is removed and Target stays as it was.
class TReplacingFile {
public:
    // Final: Target with its links resolved, when the caller has it.
    explicit TReplacingFile(const QString& Target, const QByteArray& Final = QByteArray());
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    // The file the rename lands on (the target of a symbolic link).
    const QByteArray& FinalPath() const { return FFinal; }
    // Flushes, closes and renames; with NoReplace an existing target is left alone and the result is
    // false with errno EEXIST.
    bool Commit(bool NoReplace = false);
    // The two halves of a commit for a caller that flushes otherwise: closing without a flush, and
    // the rename of the closed file.
    bool Close();
    bool Rename(bool NoReplace);

private:
    int FFd = -1;
    QByteArray FFinal;
    QByteArray FTemp;
};

// A whole-file copy through a temporary file: the mode and, with KeepTimes, the last-write time
// come along. Without Overwrite an existing Destination fails with EEXIST. Copying a file onto itself
// with Overwrite does nothing and succeeds; a Destination that is a folder fails with EISDIR before
// anything is written.
bool CopyWhole(const QString& Source, const QString& Destination, bool Overwrite, bool KeepTimes);

// A file or folder by device and inode.
struct TFileId {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TFileId& Other) const = default;
};
struct TFileIdHash {
    std::size_t operator()(const TFileId& Id) const;
};
using TFileIds = std::unordered_set<TFileId, TFileIdHash>;

// Whole-file copies as CopyWhole makes them, written at once into temporary files beside their
// targets and flushed to the disk together: one sync of each file system a batch wrote to, which
// reports any write error on it since the batch's first file there was opened, then the renames into
// place. A copy counts once it is renamed; until then the target stays as it was. When a sync fails,
// no copy of that batch is renamed. Each copy, and the caller's walk, sees the files as copies made
// one after the other would leave them: the copies waiting are put in place first when a copy reads
// a file that one of them replaces (or a source that is missing) or writes where one of them writes,
// and when the caller is about to list a folder they write into or to read a path they write (links
// followed as the copies follow them).
class TCopyBatch {
public:
    // Called for a copy that failed at its flush or rename, with errno set; it may raise, and the
    // copies still waiting are then dropped.
    using TFailure = std::function<void(const QString& Source, const QString& Destination)>;

    TCopyBatch(bool Overwrite, bool KeepTimes, TFailure OnFailure = nullptr);
    ~TCopyBatch();
    TCopyBatch(const TCopyBatch&) = delete;
    TCopyBatch& operator=(const TCopyBatch&) = delete;

    // False when the copy failed at once (errno set); true when it was written or needed nothing.
    bool Add(const QString& Source, const QString& Destination);
    // Before the caller lists Folder, or reads Path (or makes a folder there); true when the copies
    // waiting were put in place for it.
    bool BeforeListing(const QString& Folder);
    bool BeforeReading(const QString& Path);
    // Puts what waits in place.
    void Flush();
    // Flushes what waits; the number of copies in place since the batch began.
    int Finish();

private:
    struct TPending;
    // A name in a folder.
    struct TEntryKey {
        TFileId Folder;
        QByteArray Name;
        bool operator==(const TEntryKey& Other) const = default;
    };
    struct TEntryKeyHash {
        std::size_t operator()(const TEntryKey& Key) const;
    };
    // The entry of a path whose links are resolved; false when its folder is missing.
    bool KeyOf(const QByteArray& Final, TEntryKey& Key);

    bool FOverwrite;
    bool FKeepTimes;
    TFailure FOnFailure;
    std::vector<std::unique_ptr<TPending>> FPending;
    // The entries and folders the waiting copies write, and the files they replace.
    std::unordered_set<TEntryKey, TEntryKeyHash> FTargets;
    TFileIds FTargetFolders;
    TFileIds FReplaced;
    // Folders looked up since the last flush.
    QHash<QByteArray, TFileId> FFolderIds;
    // One open file on each file system the batch wrote to, opened before its writes.
    std::vector<std::pair<dev_t, int>> FSyncFds;
    int FDone = 0;
};

// A rename; across file systems a copy that keeps mode and times, then removal of the source. Without
// Replace an existing Destination fails with EEXIST. Folders move within one file system only.
bool MoveWhole(const QString& Source, const QString& Destination, bool Replace);

} // namespace qzFilesNative
