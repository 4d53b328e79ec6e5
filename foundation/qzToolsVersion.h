#pragma once

#include <QString>

#include <cstdint>

// TqzTools: version information of files and ready-made version texts of the running program.
class TqzToolsVersion {
public:
    TqzToolsVersion() = delete;

    // Product version + " (build " + the fixed file version + ")" of the program or of FileName;
    // "Unknown" when there is no version information.
    static QString GetProgramVersion();
    static QString GetProgramVersion(const QString& FileName);
    static bool GetProgramVersion(const QString& FileName, std::uint16_t& Major, std::uint16_t& Minor,
        std::uint16_t& Revision, std::uint16_t& Build);
    // The whole four-part version of FileName, or "Unknown".
    static QString GetFileBuild(const QString& FileName);
    static QString GetProgramCopyright();
    static QString GetProgramCopyrightString();
    static QString GetProgramProductString();
    static QString GetProgramDescription();

    // Free-form version texts: 0 equal, 1 Ver1 greater, 2 Ver1 smaller. Blanks are dropped, ","
    // reads as "."; a version with more parts is the greater.
    static int CompareVersions(const QString& Ver1, const QString& Ver2);
};
