/*
 * Answers questions about file times, ages and sizes through qzFilesNative entry lookups.
 * FirstMatch looks up an entry for a name or mask, NsToLocal turns its nanosecond times into local
 * TDateTime values, and LocalToNs turns them back before SetTimes writes them. All the age and
 * date lists share one walk, ListFiles, which fills a list from MatchingEntries and lets a
 * predicate choose each file; the day variants convert days to minutes first. Size formatting and
 * the two allowed-extension checks work only on the numbers and strings they are given.
 */
#include "qzFilesDates.h"

#include "foundation/qzFiles.h"
#include "foundation/qzFilesNative.h"
#include "foundation/qzStrings.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <charconv>
#include <cmath>
#include <functional>

using namespace qzFilesNative;

namespace {

// The step that SetFileDate rounds the last-write time down to.
constexpr std::int64_t TwoSecondsNs = 2000000000;

Int64 AgeInMinutes(const TEntry& e)
{
    return std::llround((Now() - NsToLocal(e.WriteNs)) * 1440.0);
}

// to_chars writes "." whatever the locale, so 1.5 gives "1.50".
QByteArray TwoDecimals(double value)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    return QByteArray(buffer, r.ptr - buffer);
}

// Turns Days into calendar days counted back from the start of today. At 14:30, Days 1 gives 870
// minutes (since midnight), and Days 2 gives 1440 + 870 = 2310 (since midnight yesterday). Days 0
// stays 0, which the callers read as no bound.
Cardinal DaysToMinutes(Cardinal Days)
{
    if (Days == 0)
        return 0;
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(Now(), h, m, s, ms);
    return (Days - 1) * 1440 + Cardinal(h * 60 + m);
}

// Clears FileList even when nothing matches. Folders are skipped before Keep sees them, and each
// kept name is prefixed with Path's folder part.
Cardinal ListFiles(const QString& Path, TStrings& FileList, const std::function<bool(const TEntry&)>& Keep)
{
    FileList.Clear();
    const QString folder = FolderPart(Path);
    for (const TEntry& e : MatchingEntries(Path))
        if (!e.IsDir() && Keep(e))
            FileList.Add(folder + e.Name);
    return Cardinal(FileList.Count());
}

} // namespace

TDateTime TqzFilesDates::GetFileCreationDate(const QString& Fname)
{
    TEntry e;
    std::int64_t ns = 0;
    // Fails both when nothing matches and when CreationNs cannot give a time for the matched path.
    if (!FirstMatch(Fname, e) || !CreationNs(e.Path, ns))
        throw Exception(QStringLiteral("FileTime Convert Error"));
    return NsToLocal(ns);
}

TDateTime TqzFilesDates::GetFileChangeDate(const QString& Fname)
{
    TEntry e;
    if (!FirstMatch(Fname, e))
        throw Exception(QStringLiteral("FileTime Convert Error"));
    return NsToLocal(e.WriteNs);
}

TDateTime TqzFilesDates::GetCreationTimeOfFile(const QString& AFileName)
{
    TEntry e;
    std::int64_t ns = 0;
    if (!FirstMatch(AFileName, e) || !CreationNs(e.Path, ns))
        return 0;
    return NsToLocal(ns);
}

TDateTime TqzFilesDates::GetFileDateTime(const QString& FileName)
{
    TEntry e;
    return FirstMatch(FileName, e) ? NsToLocal(e.WriteNs) : 0;
}

Int64 TqzFilesDates::GetFileAgeInMinutes(const QString& FileName)
{
    TEntry e;
    return FirstMatch(FileName, e) ? AgeInMinutes(e) : 0;
}

bool TqzFilesDates::SetFileTimesHelper(const QString& FileName, TDateTime DateTime, TFileTimes Times)
{
    if (!Exists(FileName))
        return false;
    const std::int64_t ns = LocalToNs(DateTime);
    switch (Times) {
    // The first time pointer SetTimes takes is the access time and the second is the write time;
    // only the one passed is set.
    case ftLastAccess:
        return SetTimes(FileName, &ns, nullptr);
    case ftLastWrite:
        return SetTimes(FileName, nullptr, &ns);
    case ftCreation:
        break; // the birth time is the file system's own
    }
    return false;
}

bool TqzFilesDates::SetFileLastWriteDate(const QString& FileName, TDateTime DateTime)
{
    return SetFileTimesHelper(FileName, DateTime, ftLastWrite);
}

bool TqzFilesDates::SetFileLastAccessDate(const QString& FileName, TDateTime DateTime)
{
    return SetFileTimesHelper(FileName, DateTime, ftLastAccess);
}

bool TqzFilesDates::SetFileCreationDate(const QString& FileName, TDateTime DateTime)
{
    return SetFileTimesHelper(FileName, DateTime, ftCreation);
}

bool TqzFilesDates::SetFileDate(const QString& FileName, TDateTime NewDate)
{
    if (!Exists(FileName))
        return false;
    std::int64_t ns = LocalToNs(NewDate);
    // C++ % can return a negative remainder, so adding TwoSecondsNs and taking % again always
    // rounds down. For example, 5.3e9 becomes 4e9, and -1e9 becomes -2e9.
    ns -= ((ns % TwoSecondsNs) + TwoSecondsNs) % TwoSecondsNs;
    return SetTimes(FileName, nullptr, &ns);
}

bool TqzFilesDates::TouchFile(const QString& FileName)
{
    if (!Exists(FileName))
        return false;
    // Sets only the last-write time, with full nanosecond precision and no two-second rounding.
    const std::int64_t now = NowNs();
    return SetTimes(FileName, nullptr, &now);
}

// Returns true even when the source is missing or the date cannot be set. Because the copy goes
// through SetFileDate, the target's last-write time is rounded down to two seconds.
bool TqzFilesDates::CopyFileDateAttribute(const QString& SourceFilePath, const QString& DestinationFilePath)
{
    TEntry e;
    if (FirstMatch(SourceFilePath, e))
        SetFileDate(DestinationFilePath, NsToLocal(e.WriteNs));
    return true;
}

bool TqzFilesDates::CopyFileAllDateAttribute(
    const QString& SourceFilePath, const QString& DestinationFilePath)
{
    TEntry e;
    std::int64_t created = 0;
    // The last-write time is copied as raw nanoseconds, so unlike CopyFileDateAttribute it is
    // neither rounded nor converted through local time. The result is true either way.
    if (FirstMatch(SourceFilePath, e)) {
        if (CreationNs(e.Path, created))
            SetFileCreationDate(DestinationFilePath, NsToLocal(created));
        SetTimes(DestinationFilePath, nullptr, &e.WriteNs);
    }
    return true;
}

Int64 TqzFilesDates::GetSizeOfFile(const QString& Name)
{
    TEntry e;
    // An empty name gives 0 before any lookup. A matching folder gives its own entry size.
    return !Name.isEmpty() && FirstMatch(Name, e) ? e.Size : 0;
}

Int64 TqzFilesDates::GetFileSize(const QString& FileName)
{
    TEntry e;
    // A mask in the name part or a folder gives 0, so only a single existing file yields its size.
    return !HasWildcards(NamePart(FileName)) && FirstMatch(FileName, e) && !e.IsDir() ? e.Size : 0;
}

Int64 TqzFilesDates::GetFileSizeEx(const QString& FileName)
{
    TEntry e;
    // -1 tells a missing entry apart from an empty file, which gives 0.
    return FirstMatch(FileName, e) ? e.Size : -1;
}

QByteArray TqzFilesDates::ByteToKb(Int64 B)
{
    return TwoDecimals(double(B) / 1024.0);
}

QByteArray TqzFilesDates::ByteToMb(Int64 B)
{
    return TwoDecimals(double(B) / (1024.0 * 1024.0));
}

QByteArray TqzFilesDates::ByteToGb(Int64 B)
{
    return TwoDecimals(double(B) / (1024.0 * 1024.0 * 1024.0));
}

QString TqzFilesDates::ByteToStr(Int64 B)
{
    // Whole units; the remainders of power-of-two divisions are exact, as the fractions they stand for.
    const Int64 gb = B / 1073741824;
    const Int64 mb = (B % 1073741824) / 1048576;
    const Int64 kb = (B % 1048576) / 1024;
    const Int64 bytes = B % 1024;
    QString s;
    if (gb >= 1)
        s += QString::number(gb) + QStringLiteral("GB ");
    if (gb >= 1 || mb >= 1)
        s += QString::number(mb) + QStringLiteral("MB ");
    if (gb >= 1 || mb >= 1 || kb >= 1)
        s += QString::number(kb) + QStringLiteral("KB ");
    // The suffix depends only on whether there is a GB part, not on the byte count. For example,
    // 1536 gives gb 0, mb 0, kb 1, bytes 512, which is "1KB 512Byte".
    return s + QString::number(bytes) + (gb >= 1 ? QStringLiteral("Bytes") : QStringLiteral("Byte"));
}

Cardinal TqzFilesDates::GetFileListByFileAgeInMinutes(
    const QString& Path, Cardinal Minutes, TStrings& FileList, TFileAge FileAge, int Attributes)
{
    return ListFiles(Path, FileList, [&](const TEntry& e) {
        // Attributes is a bit mask, so 0 keeps nothing. The attribute test is made before the age
        // test, which means that even with Minutes 0 (no age limit) the attribute bits still
        // filter.
        if (!(e.Attributes & Attributes))
            return false;
        if (Minutes == 0)
            return true;
        const Int64 age = AgeInMinutes(e);
        // Both limits are inclusive. For example, with Minutes 60, a file aged exactly 60 passes
        // both faOlder and the other mode.
        return FileAge == faOlder ? age >= Int64(Minutes) : age <= Int64(Minutes);
    });
}

Cardinal TqzFilesDates::GetFileListByFileAgeInDays(
    const QString& Path, Cardinal Days, TStrings& FileList, TFileAge FileAge, int Attributes)
{
    return GetFileListByFileAgeInMinutes(Path, DaysToMinutes(Days), FileList, FileAge, Attributes);
}

Cardinal TqzFilesDates::GetFileListByFileAgeBetweenInMinutes(
    const QString& Path, Cardinal FromMinutes, Cardinal ToMinutes, TStrings& FileList)
{
    // Unlike the single-limit list, this walk applies no attribute filter; it keeps every
    // non-folder entry within the bounds.
    return ListFiles(Path, FileList, [&](const TEntry& e) {
        const Int64 age = AgeInMinutes(e);
        return (FromMinutes == 0 || age >= Int64(FromMinutes)) && (ToMinutes == 0 || age <= Int64(ToMinutes));
    });
}

Cardinal TqzFilesDates::GetFileListBetweenFileAgeInDays(
    const QString& Path, Cardinal FromDays, Cardinal ToDays, TStrings& FileList)
{
    return GetFileListByFileAgeBetweenInMinutes(
        Path, DaysToMinutes(FromDays), DaysToMinutes(ToDays), FileList);
}

Cardinal TqzFilesDates::GetFileListByFileAgeBetweenDate(
    const QString& Path, TDateTime FromDate, TDateTime ToDate, TStrings& FileList)
{
    return ListFiles(Path, FileList, [&](const TEntry& e) {
        const TDateTime t = NsToLocal(e.WriteNs);
        return t >= FromDate && t <= ToDate;
    });
}

int TqzFilesDates::GetFileTypesFromPathList(const TStrings& PathList, TStrings& ResultList)
{
    // Appends to ResultList without clearing it, so the count returned includes any earlier
    // entries.
    for (int i = 0, n = PathList.Count(); i < n; ++i)
        ResultList.Add(TqzFiles::GetFileExtention(PathList.Get(i)));
    return ResultList.Count();
}

bool TqzFilesDates::FileTypeExists(const TStrings& FileList)
{
    if (FileList.Count() == 0)
        return false;
    for (int i = 0, n = FileList.Count(); i < n; ++i) {
        TEntry e;
        // Stops at the first entry that matches nothing.
        if (!FirstMatch(FileList.Get(i), e))
            return false;
    }
    return true;
}

bool TqzFilesDates::FileTypeExists(const QString& Path, const TStrings& FileNameList)
{
    for (int i = 0, n = FileNameList.Count(); i < n; ++i) {
        TEntry e;
        // Path is joined to each name as-is with no separator added, so it must end with "/"
        // itself. An empty name list gives false.
        if (FirstMatch(Path + FileNameList.Get(i), e))
            return true;
    }
    return false;
}

bool TqzFilesDates::GetValidFileTypesInList(const QString& AFileName, const TStrings& AllowedList,
    TStrings& IncludedFileTypes, bool IsStarReplacerAllowed)
{
    const QString ext = TqzFiles::GetFileExtention(AFileName);
    // When this is on, a ".*" extension accepts every entry of AllowedList.
    const bool star = IsStarReplacerAllowed && ext == QLatin1String(".*");
    bool added = false;
    for (int i = 0, n = AllowedList.Count(); i < n; ++i) {
        const QString entry = AllowedList.Get(i);
        // The comparison ignores case, and each entry is added in its original spelling.
        if (star || UpperCaseW(TqzFiles::CheckFileExtension(entry, false)) == UpperCaseW(ext)) {
            IncludedFileTypes.Add(entry);
            added = true;
        }
    }
    return added;
}

bool TqzFilesDates::GetFilePathesWithTypesInList(const QString& AFilePath, const TStrings& AllowedList,
    TStrings& FilePathesResult, bool /*IsStarReplacerAllowed*/)
{
    const QString ext = TqzFiles::GetFileExtention(AFilePath);
    bool failed = false;
    bool added = false;
    for (int i = 0, n = AllowedList.Count(); i < n; ++i) {
        // Entries are listed without the dot; a dotted form only enters the result when EqualsExW
        // accepts it against the file's extension.
        const QString type = u'.' + AllowedList.Get(i);
        if (!TqzStrings::EqualsExW(type, ext, true, true, QStringLiteral("*"), QString()))
            continue;
        const QString path = TqzStrings::ReplaceW(AFilePath, ext, type);
        // A candidate whose new path does not end with the new type marks the whole call as
        // failed. So the result is true only when at least one path was added and none failed,
        // though the paths already added stay in FilePathesResult.
        if (UpperCaseW(path).endsWith(UpperCaseW(type))) {
            FilePathesResult.Add(path);
            added = true;
        } else {
            failed = true;
        }
    }
    return !failed && added;
}
