/*
 * Reads version and product strings of the running program or a named file through
 * TqzToolsSystem::GetFileInfo and TqzVersionTools, and compares dotted version strings. Each
 * program getter reads the version block again.
 */
#include "qzToolsVersion.h"

#include "foundation/qzToolsSystem.h"
#include "foundation/qzVersionTools.h"

#include <QStringList>

namespace {

// The version strings of the running program; every field "Unknown" when it has none.
TqzFileInfo ProgramInfo()
{
    TqzFileInfo info;
    if (!TqzToolsSystem::GetFileInfo(TqzToolsSystem::GetModuleFileName(), info))
        info = TqzFileInfo { QStringLiteral("Unknown"), QStringLiteral("Unknown"), QStringLiteral("Unknown"),
            QStringLiteral("Unknown"), QStringLiteral("Unknown"), QStringLiteral("Unknown"),
            QStringLiteral("Unknown"), QStringLiteral("Unknown"), QStringLiteral("Unknown"),
            QStringLiteral("Unknown") };
    return info;
}

// Blanks dropped, "," read as ".", every part padded to ten digits.
QString Comparable(QString Ver)
{
    Ver.remove(u' ');
    Ver.replace(u',', u'.');
    QString joined;
    for (const QString& part : Ver.split(u'.'))
        joined += part.rightJustified(10, u'0');
    return joined;
}

} // namespace

QString TqzToolsVersion::GetProgramVersion()
{
    return GetProgramVersion(TqzToolsSystem::GetModuleFileName());
}

QString TqzToolsVersion::GetProgramVersion(const QString& FileName)
{
    TqzFileInfo info;
    if (!TqzToolsSystem::GetFileInfo(FileName, info))
        return QStringLiteral("Unknown");
    // A file without version information gives "Unknown" before the build string is read.
    return info.ProductVersion + QStringLiteral(" (build ")
        + QString::fromLatin1(TqzVersionTools::GetInternalFileVersionStr(FileName)) + u')';
}

bool TqzToolsVersion::GetProgramVersion(const QString& FileName, std::uint16_t& Major, std::uint16_t& Minor,
    std::uint16_t& Revision, std::uint16_t& Build)
{
    return TqzVersionTools::GetInternalFileVersion(FileName, Major, Minor, Revision, Build);
}

QString TqzToolsVersion::GetFileBuild(const QString& FileName)
{
    return QString::fromLatin1(TqzVersionTools::GetInternalFileVersionStr(FileName));
}

QString TqzToolsVersion::GetProgramCopyright()
{
    return ProgramInfo().LegalCopyright;
}

QString TqzToolsVersion::GetProgramCopyrightString()
{
    return ProgramInfo().LegalCopyright;
}

QString TqzToolsVersion::GetProgramProductString()
{
    return ProgramInfo().ProductName;
}

QString TqzToolsVersion::GetProgramDescription()
{
    return ProgramInfo().FileDescription;
}

int TqzToolsVersion::CompareVersions(const QString& Ver1, const QString& Ver2)
{
    const int c = QString::compare(Comparable(Ver1), Comparable(Ver2), Qt::CaseSensitive);
    // The padded strings compare as text: "1.10" against "1.9" gives 1, meaning Ver1 is newer; 2
    // means Ver2 is newer and 0 means equal. A version with more parts compares as newer, so "1.0"
    // against "1" gives 1.
    return c == 0 ? 0 : (c > 0 ? 1 : 2);
}
