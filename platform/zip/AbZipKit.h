#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Errors of the zip kit: archives that cannot be opened, read or saved, and entry names that would
// leave the target folder.
QZ_DECLARE_EXCEPTION(EAbZipError, Exception)

struct zip;
class TAbZipSource;

// What one archive may unpack to, unless its kit is told otherwise: the declared sizes of all its
// entries together, and of one entry above AbZipRatioFreeSize at most AbZipMaxRatio times its packed
// size (a zip bomb packs hundreds of megabytes a thousand to one).
inline constexpr Int64 AbZipMaxTotalSize = Int64(1) << 30;
inline constexpr int AbZipMaxRatio = 200;
inline constexpr Int64 AbZipRatioFreeSize = Int64(1) << 20;
// Where several end records name directories of entries, the kit reads each once to pick the
// archive's: an archive whose directories it cannot read within its own size and AbZipEndReadSlack
// bytes is not opened.
inline constexpr Int64 AbZipEndReadSlack = Int64(128) << 10;

// The zip kit over libzip. One archive at a time: Open (creating it when asked), add or read entries
// by index, Save to write the archive (a temporary file beside it, renamed into place, so that a failed
// save leaves the old archive and no temporary file). Entries are deflated at CompressionLevel (1 to 9).
// libzip is shown the archive through a source of the kit's own, whose end the kit writes to name the one
// directory of entries it chose; a save keeps the other entries as they are, and the archive's comment.
// Entry names use "/" and are stored as UTF-8. Symbolic links in an archive come out as plain files.
class TAbZipKit {
public:
    TAbZipKit();
    ~TAbZipKit();
    TAbZipKit(const TAbZipKit&) = delete;
    TAbZipKit& operator=(const TAbZipKit&) = delete;

    int CompressionLevel = 6;
    // Limits of unpacking: the declared sizes are checked before the first entry of an archive is
    // unpacked, and the bytes that come out while entries stream to their files.
    Int64 MaxTotalSize = AbZipMaxTotalSize;
    int MaxRatio = AbZipMaxRatio;

    // Raises EAbZipError when the archive cannot be opened (or, with Create, created); an empty file is
    // no archive. Where its end records name several directories of entries, the one read whole is the
    // archive's, or of several read whole the one whose entries' local headers agree with it: an archive
    // where none or more than one agrees is refused, and so is one whose directories cannot be read
    // within the bytes the file holds and AbZipEndReadSlack. Through a link, the file it names is the
    // archive; a link in a sticky folder others may write is followed only where it belongs to the caller
    // or to the folder's owner.
    void Open(const QString& FileName, bool Create);
    bool IsOpen() const { return FZip != nullptr; }
    // Writes the archive and closes it; raises EAbZipError when it cannot be written: by a caller who
    // may not write the archive, where an entry read holds a name with a zero byte (libzip would write
    // it back with a space), where its comment would no longer leave the directory written as the
    // archive's, where bytes other readers may take for entries would be dropped (other than zeros after
    // the end record and its comment, or beside an end record naming no entries), and where a new
    // archive would replace a file that appeared at its name. A link is kept: the file it names is
    // replaced, and keeps its owner and group where the caller may set them.
    void Save();
    // Closes without writing any change.
    void Discard();

    int Count() const;
    QString EntryName(int Index) const;
    bool IsDirectoryEntry(int Index) const;
    Int64 EntrySize(int Index) const;

    // Add an entry and return the name it got: a name already in the archive gets "-2", "-3", ... before
    // its extension, since one archive holds each name once.
    QString AddFromBuffer(const QString& Name, const QByteArray& Data);
    // The file is read when the archive is saved; raises EAbZipError now when it cannot be read.
    QString AddFile(const QString& FileName, const QString& Name);
    // Every file below Folder (links are not followed) as Prefix + its relative path, folders as
    // entries of their own; the number of files added. A file or folder whose name is not UTF-8 raises
    // EAbZipError.
    int AddFolder(const QString& Folder, const QString& Prefix);

    // Both extractions check the declared sizes of the whole archive first (CheckEntrySizes) and raise
    // EAbZipError when an entry gives more bytes than it declared or the archive more than MaxTotalSize.
    QByteArray ExtractToBuffer(int Index) const;
    // Writes the entry's bytes to FileName through a temporary file renamed over it; a symbolic link
    // at FileName is replaced, never followed. The entry's time becomes the file's last-write time. A
    // failed extraction leaves FileName as it was and no partial file.
    void ExtractToFile(int Index, const QString& FileName) const;

    // Raises EAbZipError for names that could leave a target folder: empty names, absolute names
    // ("/x", "\x"), drive letters ("C:x") and ".." as a part between "/" or "\" separators. With
    // ForFolder the entry is unpacked below a folder, and a file entry that names the folder itself
    // ("." or ".//.") is refused too.
    static void CheckEntryName(const QString& Name, bool ForFolder = false);
    // Checks every name of the open archive, before anything is unpacked. With ForFolder it also
    // refuses a name that would not reach the file system as the bytes the archive holds: one that is
    // not UTF-8 after libzip's reading (an unmarked name that is not UTF-8 is read as code page 437),
    // and one holding a zero byte.
    void CheckEntryNames(bool ForFolder = false) const;
    // Raises EAbZipError when the declared sizes of the open archive's entries pass MaxTotalSize
    // together, or one entry's passes MaxRatio times its packed size (entries up to AbZipRatioFreeSize
    // may pack tighter).
    void CheckEntrySizes() const;

private:
    [[noreturn]] void Raise(const QString& What) const;
    void CheckIndex(int Index) const;
    QString FreeEntryName(const QString& Name) const;
    QString Add(const QString& Name, struct zip_source* Source);

    // For each of the first Count entries, whether the name the archive stores holds a zero byte.
    std::vector<bool> NamesWithZeroBytes(int Count) const;
    // libzip's fault of the open archive.
    QString ZipError() const;

    void CheckSizesOnce() const;
    // Reads entry Index, which declared Declared bytes, until libzip tells of its end, giving the bytes
    // to Take, which tells whether they were taken; the fault of the entry or of Take, or empty.
    QString Unpack(int Index, Int64 Declared, const std::function<bool(const char*, Int64)>& Take) const;
    // Counts N more bytes of entry Index, Got of them so far; the fault when they pass what the entry
    // declared or what the archive may unpack to.
    QString CountUnpacked(int Index, Int64 Declared, Int64& Got, Int64 N) const;

    zip* FZip = nullptr;
    // What libzip reads and writes the archive through.
    std::unique_ptr<TAbZipSource> FSource;
    // Entries were added since the archive was opened.
    bool FChanged = false;
    QString FFileName;
    mutable bool FSizesChecked = false;
    mutable Int64 FUnpacked = 0;
};
