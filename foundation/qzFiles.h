#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "qzFilesContent.h"
#include "qzFilesCopy.h"
#include "qzFilesDates.h"
#include "qzFilesLocks.h"
#include "qzFilesZip.h"

#include <QString>

// TqzFiles: the file and folder operations. Paths are built with "/"; a folder path ends with "/";
// a path beginning with "/" is absolute. Walking folders never follows symbolic links. Paths, folders
// and names are declared here; the other areas in the bases, each with its own header and source.
class TqzFiles final : public TqzFilesContent,
                       public TqzFilesDates,
                       public TqzFilesCopy,
                       public TqzFilesZip,
                       public TqzFilesLocks {
public:
    TqzFiles() = delete;

    // Path texts.
    // Trimmed; a non-empty path gets a trailing "/".
    static QString CheckPathExt(const QString& Path);
    // Trimmed; one trailing "/" removed.
    static QString ErasePathExt(const QString& Path);
    static QString CheckFileExtension(const QString& Extension, bool ToLowercase);
    // The temporary folder with a trailing "/"; raises EOSError when there is none.
    static QString GetTempPath();
    // There is no Windows folder here: raises EOSError as a failing system call does.
    static QString GetWinPath();
    // The special folder numbered as the Windows shell numbers them, without trailing "/"; "" when
    // it has no counterpart. Nothing is created.
    static QString GetSpecialFolder(int Folder);

    // Folders. Each takes the folder part of Path (up to and including its last "/").
    static bool PathExists(const QString& Path);
    // Creates every folder of the path; the result is whether the last (whole) folder was created,
    // or, with CheckExistence, True when it already exists.
    static bool CreatePath(const QString& Path, bool CheckExistence);
    // Removes empty folders only (deepest first when Recursive); False when any removal failed.
    static bool DeletePath(const QString& Path, bool Recursive);
    // False for a folder that does not exist.
    static bool DirectoryIsEmpty(const QString& Path);
    static bool DeleteDirectoryIsEmpty(const QString& Path);
    // Appends Root's sub-folders as paths ending in "/" (depth-first, parent before children); not
    // cleared. Symbolic links are not followed.
    static bool GetPathList(const QString& Root, TStrings& PathList, bool AddRoot, bool Recursive);
    // Appends the bare names of Root's direct sub-folders.
    static bool GetFlatPathList(const QString& Root, TStrings& PathList);
    // SSearchPath ends with "/"; folders containing an IgnorePathes entry (case-insensitive) are left
    // out. True when ResultList holds at least one entry.
    static bool GetSubDirs(const QString& SSearchPath, TStrings& ResultList, const TStrings* IgnorePathes,
        bool Recusive, bool AddRoot);

    // File names.
    // The file-name part without the text from its last "." on.
    static QString ExtractPureFileName(const QString& Path);
    // The text from the last "." on; a path without "." comes back whole.
    static QString GetFileExtention(const QString& FilePath);
    // File-name parts compared trimmed and without case; the second may hold "*" and "?".
    static bool EqualsFileName(const QString& PathWithoutMask, const QString& PathPossibleWithMask);
    // A text reduced to the characters allowed in a file name; never "." or "..".
    static QString ConvertToFileName(const QString& Str);
    // InPath with its placeholders (date, time, id, user, host, ...) replaced; with CheckPathSuffix
    // passed through CheckPathExt.
    static QString BuildPathStr(
        const QString& InPath, bool CheckPathSuffix, const QString& UserName, const QString& HostName);
    // Leading folders, ".../" and the file name, within Maxlen characters where possible.
    static QString ShortPath(const QString& Path, int Maxlen);
    // There are no 8.3 names here: raises "unable to determine short path name from " + SLongName.
    static QString GetShortDOSPath(const QString& SLongName);

    // Free bytes available on the volume holding Path; -1 when Path does not exist.
    static Int64 GetFreeDiscSpace(const QString& Path);
};
