#pragma once

// What libzip reads and writes an archive through. Private to the zip kit.

#include "platform/zip/AbZipChoice.h"
#include "platform/zip/AbZipEntries.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>
#include <vector>
#include <zip.h>

// libzip looks for the end of the central directory in the last bytes it is shown: the end record's 22
// bytes, a comment of up to 65 535 bytes and the zip64 locator before the record.
inline constexpr Int64 AbZipTailSize = 65535 + 22 + 20;

// A temporary file in a folder, beside the file it is to replace: the rename into place then never
// crosses file systems. It is removed unless it was put in place.
class TAbZipTemporary {
public:
    TAbZipTemporary() = default;
    ~TAbZipTemporary() { Remove(); }
    TAbZipTemporary(const TAbZipTemporary&) = delete;
    TAbZipTemporary& operator=(const TAbZipTemporary&) = delete;

    // Creates a file of a name of its own in Folder (a descriptor kept open while this lives), whose
    // length does not depend on any other name, with the access Mode gives less the umask; false with
    // errno.
    bool Create(int Folder, mode_t Mode);
    int Fd() const { return FFd; }
    const QByteArray& Name() const { return FName; }
    // Closes the file; false with errno, the file removed.
    bool Close();
    // Closes the file and renames it to Name in Folder (AT_FDCWD for a path); without Replace only
    // where no file of that name is there. False with errno, the file removed.
    bool PutInPlace(int Folder, const char* Name, bool Replace);
    // Closes and removes the file, where there is one.
    void Remove();

private:
    int FFolder = -1;
    QByteArray FName;
    int FFd = -1;
};

// The archive libzip is shown: its bytes from the kit's own descriptor, the directory the kit chose from
// a copy that the names are then checked on, then an end the kit writes from the values it checked,
// with AbZipTailSize zero bytes before its last record, so that libzip's search of the last bytes
// finds that record alone. Writes go to a temporary file beside the archive (beside the file a link
// names), which the commit renames over it, with the archive's comment after the end record libzip
// wrote once the written end is read as an open would read it.
class TAbZipSource {
public:
    TAbZipSource();
    ~TAbZipSource();
    TAbZipSource(const TAbZipSource&) = delete;
    TAbZipSource& operator=(const TAbZipSource&) = delete;

    // Opens the archive Path names, a missing one too where Create is given; the fault that keeps it
    // from being opened, else an empty text. Links are followed as the system follows them where it
    // protects links in folders open to others: a link in a sticky folder others may write is followed
    // only where it belongs to the caller or to the folder's owner. Where the archive's end records
    // name several directories of entries, the choice's Slack bounds the reading.
    QString Open(const QByteArray& Path, bool Create, Int64 Slack);
    // A source for libzip, which owns it from then on; null with Error set where libzip refuses it.
    zip_source_t* Create(zip_error_t* Error);

    // Whether the archive was there.
    bool Exists() const { return FFd >= 0; }
    // The names of the directory libzip is shown as it reads them, and whether each was stored with a
    // zero byte; none where they cannot be read.
    std::optional<std::vector<TAbZipName>> Names();
    // Why the last write failed, where libzip's own text would not tell.
    const QString& Message() const { return FMessage; }

private:
    static zip_int64_t Callback(void* State, void* Data, zip_uint64_t Length, zip_source_cmd_t Command);
    zip_int64_t Run(void* Data, zip_uint64_t Length, zip_source_cmd_t Command);
    zip_int64_t Fail(int Code, int System = 0);
    zip_int64_t Fail(const QString& Message);
    void MakeEnd();
    Int64 ShownSize() const;
    bool HoldDirectory(Int64 Bytes);
    bool ReadFile(char* Out, Int64 Size, Int64 At);
    QString Dropped();
    bool TakeOwnerAndMode();
    zip_int64_t Read(char* Out, zip_uint64_t Length);
    zip_int64_t BeginWrite();
    zip_int64_t Write(const char* Data, zip_uint64_t Length);
    zip_int64_t Commit();

    bool FWritable = false;
    // The folder holding the archive (that of the file a link names), and the archive's name in it.
    int FFolder = -1;
    QByteArray FName;
    // The archive, or -1 where there is none yet.
    int FFd = -1;
    Int64 FFileSize = 0;
    uid_t FOwner = 0;
    gid_t FGroup = 0;
    mode_t FMode = 0;
    time_t FModified = 0;
    Int64 FSlack = 0;
    TAbZipDirectory FDirectory;
    // The entries the end shown counts: fewer than the directory's where it ends before them.
    quint64 FShownEntries = 0;
    Int64 FRecordAt = 0;
    QByteArray FComment;
    bool FFollowed = false;
    // The end shown after the archive's bytes: Pad zero bytes and Record (a zip64 record, where the
    // directory is named by one), AbZipTailSize zero bytes, then End (the locator and the end record).
    Int64 FPad = 0;
    QByteArray FRecord;
    QByteArray FEnd;
    // The directory's bytes that libzip has read so far, each read from the archive once.
    QByteArray FDirectoryBytes;

    zip_error_t FError;
    QString FMessage;
    Int64 FPosition = 0;
    std::optional<TAbZipWindowReader> FWindow;
    TAbZipTemporary FOut;
    Int64 FOutPosition = 0;
    Int64 FOutSize = 0;
};
