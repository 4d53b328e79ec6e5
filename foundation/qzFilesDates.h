#pragma once

#include "foundation/qzTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/FileAttributes.h"
#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QString>

// TqzFiles: file times, ages and sizes, file lists by age or date, and file types against lists of
// allowed extensions. Times are local date-times, converted with the clock's current offset. The
// creation time is the birth time where the file system keeps one, else the last status change; it
// cannot be set here. Call through TqzFiles.
class TqzFilesDates {
public:
    TqzFilesDates() = delete;

    // Times of the first entry matching Fname (a name or a mask); raise "FileTime Convert Error" when
    // nothing matches.
    static TDateTime GetFileCreationDate(const QString& Fname);
    static TDateTime GetFileChangeDate(const QString& Fname);
    // 0 when nothing matches.
    static TDateTime GetCreationTimeOfFile(const QString& AFileName);
    static TDateTime GetFileDateTime(const QString& FileName);
    // Minutes since the last write, rounded; 0 for a missing file.
    static Int64 GetFileAgeInMinutes(const QString& FileName);

    // Sets one time of an existing file or folder; ftCreation cannot be set here and gives False.
    static bool SetFileTimesHelper(const QString& FileName, TDateTime DateTime, TFileTimes Times);
    static bool SetFileLastWriteDate(const QString& FileName, TDateTime DateTime);
    static bool SetFileLastAccessDate(const QString& FileName, TDateTime DateTime);
    static bool SetFileCreationDate(const QString& FileName, TDateTime DateTime);
    // The last-write time at the platform's two-second file-date resolution.
    static bool SetFileDate(const QString& FileName, TDateTime NewDate);
    static bool TouchFile(const QString& FileName);
    static bool CopyFileDateAttribute(const QString& SourceFilePath, const QString& DestinationFilePath);
    static bool CopyFileAllDateAttribute(const QString& SourceFilePath, const QString& DestinationFilePath);

    // Full 64-bit sizes. GetSizeOfFile: first match, 0 when none; GetFileSize: an existing file, else
    // 0; GetFileSizeEx: first match, -1 when none.
    static Int64 GetSizeOfFile(const QString& Name);
    static Int64 GetFileSize(const QString& FileName);
    static Int64 GetFileSizeEx(const QString& FileName);
    // Two decimals with "." (1536 gives "1.50" KB).
    static QByteArray ByteToKb(Int64 B);
    static QByteArray ByteToMb(Int64 B);
    static QByteArray ByteToGb(Int64 B);
    // "1GB 0MB 5KB 3Bytes", "1KB 512Byte": counts from the largest unit present on.
    static QString ByteToStr(Int64 B);

    // Each list clears FileList, adds the matching files (never folders) of the mask Path as Path's
    // folder + name and returns the count. Attributes: the entries kept share a bit with it.
    static Cardinal GetFileListByFileAgeInMinutes(
        const QString& Path, Cardinal Minutes, TStrings& FileList, TFileAge FileAge, int Attributes);
    // Days in calendar days: (Days - 1) * 1440 + the minutes since midnight today.
    static Cardinal GetFileListByFileAgeInDays(
        const QString& Path, Cardinal Days, TStrings& FileList, TFileAge FileAge, int Attributes);
    // A bound of 0 is no bound.
    static Cardinal GetFileListByFileAgeBetweenInMinutes(
        const QString& Path, Cardinal FromMinutes, Cardinal ToMinutes, TStrings& FileList);
    static Cardinal GetFileListBetweenFileAgeInDays(
        const QString& Path, Cardinal FromDays, Cardinal ToDays, TStrings& FileList);
    // Last-write time within FromDate..ToDate, both included.
    static Cardinal GetFileListByFileAgeBetweenDate(
        const QString& Path, TDateTime FromDate, TDateTime ToDate, TStrings& FileList);

    static int GetFileTypesFromPathList(const TStrings& PathList, TStrings& ResultList);
    // Every entry a mask matching at least one file; an empty list gives False.
    static bool FileTypeExists(const TStrings& FileList);
    static bool FileTypeExists(const QString& Path, const TStrings& FileNameList);
    static bool GetValidFileTypesInList(const QString& AFileName, const TStrings& AllowedList,
        TStrings& IncludedFileTypes, bool IsStarReplacerAllowed);
    static bool GetFilePathesWithTypesInList(const QString& AFilePath, const TStrings& AllowedList,
        TStrings& FilePathesResult, bool IsStarReplacerAllowed);
};
