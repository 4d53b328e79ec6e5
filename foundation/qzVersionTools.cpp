/*
 * Reads and rewrites the version block of program files, and parses, formats, checks and compares
 * four-part version numbers. Each file function first checks for a regular file and turns any
 * exception into False, so callers only ever see a result. The fixed version is packed into two
 * 32-bit words: Major and Minor are the high and low halves of FileVersionMS, and Revision and
 * Build are the halves of FileVersionLS. Version texts go through Parts and VersionPart, so
 * GetVersionFromStr and the text comparison read missing or unreadable fields as 0.
 */
#include "qzVersionTools.h"

#include "foundation/qzConversion.h"
#include "foundation/qzStrings.h"
#include "platform/os/ExecutableFile.h"

#include <QFileInfo>

#include <tuple>

namespace {

// Checks for a regular file first, so a missing name or a directory never reaches
// ReadVersionResource. Any exception from the reader becomes False, and GetInternalFileVersion
// relies on this to leave its outputs at 0.
bool ReadResource(const QString& FileName, TVersionResource& Resource)
{
    try {
        return QFileInfo(FileName).isFile() && ReadVersionResource(FileName, Resource);
    } catch (...) {
        return false;
    }
}

// A part of a version text as a field: what is no number in the field's range reads as 0.
Cardinal VersionPart(const QString& Part)
{
    const Int64 value = TqzConversion::StrToInt(Part, 0);
    // Int64 holds every 32-bit value, so this test catches negative numbers and numbers above
    // UINT32_MAX before narrowing: "-3" and "4294967296" both give 0, while "4294967295" is kept.
    return value < 0 || value > Int64(UINT32_MAX) ? 0 : Cardinal(value);
}

QStringList Parts(const QString& Text)
{
    TStringList list;
    TqzStrings::SplitStringW(Text, QStringLiteral("."), &list);
    QStringList parts;
    for (int i = 0; i < list.Count(); ++i)
        parts << list[i];
    return parts;
}

bool IsZero(const TqzVersion& V)
{
    return V.Major == 0 && V.Minor == 0 && V.Revision == 0 && V.Build == 0;
}

} // namespace

bool TqzVersionTools::GetInternalFileVersion(const QString& FileName, std::uint16_t& Major,
    std::uint16_t& Minor, std::uint16_t& Revision, std::uint16_t& Build)
{
    // The outputs are zeroed before the read, so every failure, including a missing file, leaves
    // 0.0.0.0.
    Major = Minor = Revision = Build = 0;
    TVersionResource resource;
    if (!ReadResource(FileName, resource))
        return false;
    // Each 32-bit word holds two fields, high half first: FileVersionMS 0x00020005 with
    // FileVersionLS 0x0003000A gives 2.5.3.10.
    Major = std::uint16_t(resource.FileVersionMS >> 16);
    Minor = std::uint16_t(resource.FileVersionMS & 0xFFFF);
    Revision = std::uint16_t(resource.FileVersionLS >> 16);
    Build = std::uint16_t(resource.FileVersionLS & 0xFFFF);
    return true;
}

QByteArray TqzVersionTools::GetInternalFileVersionStr(const QString& FileName)
{
    std::uint16_t major, minor, revision, build;
    if (!GetInternalFileVersion(FileName, major, minor, revision, build))
        return QByteArrayLiteral("Unknown");
    return QByteArray::number(major) + '.' + QByteArray::number(minor) + '.' + QByteArray::number(revision)
        + '.' + QByteArray::number(build);
}

std::uint16_t TqzVersionTools::GetBuild(const QString& FileName)
{
    std::uint16_t major, minor, revision, build;
    // The result of the read is ignored, because on failure build has already been set to 0; a
    // file without a version block therefore gives build 0.
    GetInternalFileVersion(FileName, major, minor, revision, build);
    return build;
}

bool TqzVersionTools::ChangeInternalFileVersion(const QString& FileName, std::uint16_t Major,
    std::uint16_t Minor, std::uint16_t Revision, std::uint16_t Build)
{
    TVersionBlockChange change;
    change.SetFileVersion = change.SetProductVersion = true;
    change.FileVersionMS = change.ProductVersionMS = (std::uint32_t(Major) << 16) | Minor;
    change.FileVersionLS = change.ProductVersionLS = (std::uint32_t(Revision) << 16) | Build;
    try {
        return QFileInfo(FileName).isFile() && ChangePEVersionResource(FileName, change);
    } catch (...) {
        return false;
    }
}

bool TqzVersionTools::ChangeFileVersionInformation(
    const QString& FileName, const QString& Attribute, const QString& AttrValue)
{
    TVersionBlockChange change;
    change.SetFileVersion = true;
    change.FileVersionMS = change.FileVersionLS = 0x00010001;
    change.Strings.emplace_back(Attribute, AttrValue);
    try {
        return QFileInfo(FileName).isFile() && ChangePEVersionResource(FileName, change);
    } catch (...) {
        return false;
    }
}

bool TqzVersionTools::ChangeFileVersionInformation(const QString& FileName, const TqzFileInfo& FileInfo)
{
    TVersionBlockChange change;
    change.SetFileVersion = true;
    change.FileVersionMS = change.FileVersionLS = 0x00010001;
    change.Strings = { { QStringLiteral("CompanyName"), FileInfo.CompanyName },
        { QStringLiteral("FileDescription"), FileInfo.FileDescription },
        { QStringLiteral("FileVersion"), FileInfo.FileVersion },
        { QStringLiteral("InternalName"), FileInfo.InternalName },
        { QStringLiteral("LegalCopyright"), FileInfo.LegalCopyright },
        { QStringLiteral("LegalTrademarks"), FileInfo.LegalTrademarks },
        { QStringLiteral("OriginalFilename"), FileInfo.OriginalFilename },
        { QStringLiteral("ProductName"), FileInfo.ProductName },
        { QStringLiteral("ProductVersion"), FileInfo.ProductVersion },
        { QStringLiteral("Comment"), FileInfo.Comment },
        // Program files name the field "Comments", which the file information reads.
        { QStringLiteral("Comments"), FileInfo.Comment } };
    try {
        return QFileInfo(FileName).isFile() && ChangePEVersionResource(FileName, change);
    } catch (...) {
        return false;
    }
}

TqzVersion TqzVersionTools::GetVersionFromStr(const QString& Version)
{
    const QStringList parts = Parts(Version + QStringLiteral("...."));
    TqzVersion v;
    v.Major = VersionPart(parts.value(0));
    v.Minor = VersionPart(parts.value(1));
    v.Revision = VersionPart(parts.value(2));
    v.Build = VersionPart(parts.value(3));
    return v;
}

QString TqzVersionTools::GetVersionStr(const TqzVersion& Version)
{
    return QStringLiteral("%1.%2.%3.%4").arg(Version.Major).arg(Version.Minor).arg(Version.Revision).arg(Version.Build);
}

bool TqzVersionTools::IsValidVersionString(const QString& Version)
{
    // Missing fields are padded with "0", so "1.2" is checked as 1.2.0.0. A field read as
    // negative, including one that falls back to the given -1, makes the whole text invalid.
    const QStringList parts = Parts(Version + QStringLiteral(".0.0.0."));
    for (int i = 0; i < 4; ++i)
        if (TqzConversion::StrToInt(parts.value(i), -1) < 0)
            return false;
    return true;
}

bool TqzVersionTools::IsValidVersion(const TqzVersion& Version)
{
    if (IsZero(Version))
        return false;
    // 99999 in all four fields is rejected just like 0.0.0.0. Any partial match, such as
    // 99999.0.0.0, still counts as valid.
    return !(Version.Major == 99999 && Version.Minor == 99999 && Version.Revision == 99999 && Version.Build == 99999);
}

TqzVersionComparison TqzVersionTools::CompareVersions(
    const TqzVersion& TestVersion, const TqzVersion& ReferenceVersion)
{
    if (IsZero(TestVersion) || IsZero(ReferenceVersion))
        return qzVC_Unknown;
    // Field by field, as the zero-padded texts of the four fields compare.
    const auto a = std::tie(TestVersion.Major, TestVersion.Minor, TestVersion.Revision, TestVersion.Build);
    const auto b = std::tie(
        ReferenceVersion.Major, ReferenceVersion.Minor, ReferenceVersion.Revision, ReferenceVersion.Build);
    if (a == b)
        return qzVC_Identical;
    return a < b ? qzVC_Older : qzVC_Newer;
}

TqzVersionComparison TqzVersionTools::CompareVersions(const QString& TestVersion, const QString& ReferenceVersion)
{
    return CompareVersions(GetVersionFromStr(TestVersion), GetVersionFromStr(ReferenceVersion));
}

TqzVersion TqzVersionTools::InitVersion()
{
    return TqzVersion {};
}
