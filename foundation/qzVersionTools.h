#pragma once

#include "foundation/qzTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// Four-part version numbers and the version block of program files. Reading never raises: a file
// without version block answers False, 0 or "Unknown".
class TqzVersionTools final {
public:
    TqzVersionTools() = delete;

    // The fixed file version; all four 0 and False when the file has no version block.
    static bool GetInternalFileVersion(const QString& FileName, std::uint16_t& Major, std::uint16_t& Minor,
        std::uint16_t& Revision, std::uint16_t& Build);
    // "Major.Minor.Revision.Build", or "Unknown".
    static QByteArray GetInternalFileVersionStr(const QString& FileName);
    static std::uint16_t GetBuild(const QString& FileName);

    // Sets the fixed file and product version of a Windows program file. Our own programs carry
    // their version compiled in and answer False.
    static bool ChangeInternalFileVersion(const QString& FileName, std::uint16_t Major, std::uint16_t Minor,
        std::uint16_t Revision, std::uint16_t Build);
    // Writes AttrValue into the string Attribute of every translation, cut to the stored value's
    // length; the fixed file version becomes 1.1.1.1.
    static bool ChangeFileVersionInformation(
        const QString& FileName, const QString& Attribute, const QString& AttrValue);
    static bool ChangeFileVersionInformation(const QString& FileName, const TqzFileInfo& FileInfo);

    // Missing and unreadable parts give 0; parts after the fourth are ignored.
    static TqzVersion GetVersionFromStr(const QString& Version);
    static QString GetVersionStr(const TqzVersion& Version);
    static bool IsValidVersionString(const QString& Version);
    // False for 0.0.0.0 and 99999.99999.99999.99999.
    static bool IsValidVersion(const TqzVersion& Version);
    // qzVC_Unknown when either version is 0.0.0.0.
    static TqzVersionComparison CompareVersions(const TqzVersion& TestVersion, const TqzVersion& ReferenceVersion);
    static TqzVersionComparison CompareVersions(const QString& TestVersion, const QString& ReferenceVersion);
    static TqzVersion InitVersion();
};
