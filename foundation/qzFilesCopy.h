#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

#include <QHash>
#include <QString>

// What a copy or move does when the target exists.
enum TqzEXISTS_MODE : int { IF_SAME_DO_NOTHING, OVERWRITE, UNIQE_FILENAME, IF_NOT_SAME_USE_UNIQUE_FILE_NAME };

// The copy flag that makes CopyFile32 fail on an existing target.
inline constexpr Cardinal COPY_FILE_FAIL_IF_EXISTS = 0x00000001;

// TqzFiles: copying, moving and deleting files, one at a time or by mask over a folder tree, and free
// file names. Whole-file copies go through a temporary file in the target's folder that is renamed into
// place, so a target is never half written; they keep the source's mode and last-write time. A move
// across file systems copies and deletes. A copy or move with OVERWRITE onto the same file (same device
// and inode) does nothing and succeeds. Masks are paths whose name part holds "*" and "?" (matched
// without case). Tree walks never follow symbolic links. Call through TqzFiles.
class TqzFilesCopy {
public:
    TqzFilesCopy() = delete;

    // A name test: Destination itself when free (unless AlwaysAddId), else base + Separator + n + ext
    // (n from 2, or from 1 with AlwaysAddId; six digits WithLeadingZero), then time stamps once n
    // reaches MaxRetry. Callers creating the file must still expect the name to be taken meanwhile.
    static QString GetFreeFileName(const QString& Destination, Cardinal MaxRetry, const QString& Separator,
        bool AlwaysAddId, bool WithLeadingZero);
    // Creates an empty file "<~ and a hexadecimal number, padded with zeros to 8>.<Ext>" in TempDirectory
    // and returns its path; raises EOSError with the system's message when it cannot.
    static QString CreateUniqueFilename(const QString& TempDirectory, const QString& Ext);
    static QString DetermineNewFilename(const QString& Destination, const TStrings& FileList,
        const QString& ValidExtensions, const QString& NewExtension, int MaxFilenameLength,
        int MaxFinalLength);

    // Fails when Destination exists.
    static bool CopyFile32(const QString& Source, const QString& Destination);
    // COPY_FILE_FAIL_IF_EXISTS in CopyFlags fails on an existing target; 0 overwrites.
    static bool CopyFile32(const QString& Source, const QString& Destination, Cardinal CopyFlags);
    // Keeps a plain literal (CopyFile32(a, b, 0)) from meaning the tree copy's Boolean.
    static bool CopyFile32(const QString& Source, const QString& Destination, int CopyFlags)
    {
        return CopyFile32(Source, Destination, Cardinal(CopyFlags));
    }
    // IF_SAME_DO_NOTHING copies to a missing Destination and to a free name beside a different one.
    static bool CopyFile32(const QString& Source, const QString& Destination, TqzEXISTS_MODE ExistMode);
    // Every normal file matching the mask Source (with SubFolders in the tree below) into Destination's
    // folder and the same relative folders, overwriting; the number of files copied. The folders are
    // walked in order, and a folder's files are those it holds when the walk reaches it, copies made
    // into it before included.
    static int CopyFile32(const QString& Source, const QString& Destination, bool SubFolders);
    // Raises EInOutError when a file cannot be opened or written.
    static bool StreamCopyFile(const QString& Source, const QString& Destination, TqzEXISTS_MODE ExistMode);
    // The target is DestinationStartPath + Source from its first "/" on; a target of 255 characters or
    // more raises "destination path to long" when ErrorWhenPathToLong.
    static bool StreamCopyFileKeepingPath(const QString& Source, const QString& DestinationStartPath,
        bool ErrorWhenPathToLong, TqzEXISTS_MODE ExistMode);
    static bool CopyFileKeepingPath32(const QString& Source, const QString& DestinationStartPath,
        bool ErrorWhenPathToLong, TqzEXISTS_MODE ExistMode);
    static bool CopyFileWithUniqueFileName(const QString& SourceFilepath, const QString& DestinationPath);
    // Mirrors the tree of the mask Source into the folder Destination: copies new and changed files
    // (an equal last-write time counts as unchanged without OverWrite), then deletes files and folders
    // of the mirror that the source no longer has. Folders listed in ExclusionPaths (upper-cased in
    // place) are not copied. A missing source folder deletes nothing and gives 0. With RaiseExceptions a
    // failure raises "copy file <source> to <target> failed (<reason>)", with the files copied before
    // it in place. The number of files copied.
    static int SyncCopyFile32(const QString& Source, const QString& Destination, bool SubFolders,
        bool OverWrite, bool RaiseExceptions, TStrings* ExclusionPaths);

    // Fails when Destination exists.
    static bool MoveFile32(const QString& Source, const QString& Destination);
    // As the tree copy; IgnoreFileAttributes also moves read-only and hidden files (their mode comes
    // along); DeleteSourcePaths removes the emptied source folders. The number of files moved.
    static int MoveFile32(const QString& Source, const QString& Destination, bool SubFolders,
        bool IgnoreFileAttributes, bool DeleteSourcePaths);
    // Moves to a free name beside Destination, read-only or not.
    static bool ForceMoveFile32(const QString& Source, const QString& Destination);
    // The name the file ended up under; "" when nothing was moved (IF_SAME_DO_NOTHING onto the same file,
    // or a failed move). The last-write time is kept.
    static QString ForceMoveFile32(
        const QString& Source, const QString& Destination, TqzEXISTS_MODE ExistMode);
    static bool MoveFileWithUniqueFileName(const QString& SourceFilepath, const QString& DestinationPath);
    static QString MoveAndGetFileWithUniqueFileName(
        const QString& SourceFilepath, const QString& DestinationPath);

    // Deletes the normal files matching the mask (at least AgeInMin minutes old unless 0), keeping
    // .dll, .exe, .com and .sys with RetainExecutables; the number deleted.
    static int DeleteFile32(const QString& Source, Cardinal AgeInMin, bool Subfolder, bool RetainExecutables);
    // Deletes a file, read-only or not, retrying for up to a second; a link is deleted as a link. True
    // when the file is gone.
    static bool ForceDeleteFile(const QString& Filename);
    // Moves the file or folder to the freedesktop trash of its user.
    static bool MoveFileToRecycleBin(const QString& SFileName);
};

// Free names for many files in a row, each the name GetFreeFileName gives (MaxRetry 99999999, "-",
// no forced id) while no name once taken becomes free again: the search for a destination goes on
// from the number it gave last, so that many files of one name are named in time linear in their
// number. A destination is taken as the file it names: its "." parts and repeated "/" are left out.
class TqzFreeFileNames {
public:
    // The free name for the file Name below Folder, relative to Folder and without "." parts and
    // repeated "/"; empty when Name names Folder itself ("." or ".//."), which has no name below it.
    QString Next(const QString& Folder, const QString& Name);

private:
    QHash<QString, Cardinal> FNext;
};
