#pragma once

#include "platform/rtl/Classes.h"

#include <QByteArray>
#include <QString>

#include <memory>

// TqzFiles: adding files to zip archives and taking them out. Entries are stored under the file-name
// part alone; a name the archive holds already is stored as "name-2.ext" (then -3, ...). Before anything
// is unpacked every entry name is checked: names with "..", absolute names and drive letters raise
// EAbZipError. Errors of the zip kit and of file access raise. Call through TqzFiles.
class TqzFilesZip {
public:
    TqzFilesZip() = delete;

    // Adds Data (or, when Data is empty, InFile's bytes) as an entry named after InFile's file name,
    // creating ZipFile when missing. Raises "file <InFile> not found!" when both are missing.
    static bool AddFileToZip(const QString& InFile, const QString& ZipFile, const QByteArray& Data);
    // Adds every file of InFiles in list order; a file that cannot be read raises and nothing is saved.
    static bool AddFilesToZip(const TStrings& InFiles, const QString& ZipFile);
    // Unpacks the archive's first entry to Outfile; False for an empty archive.
    static bool GetFileFromZip(const QString& Outfile, const QString& ZipFile);
    // Unpacks every entry, in archive order, to TargetPath + its name (folders in the name are created
    // below TargetPath), or to the next free name when that file exists already; the names are added to
    // ContentFiles. Two entries of one name both come out, the second under the next free name. The
    // archive's names and sizes are checked before anything is unpacked. A missing ContentFiles is
    // created.
    static bool GetFilesFromZip(const QString& ZipFile, const QString& TargetPath, TStrings& ContentFiles);
    static bool GetFilesFromZip(
        const QString& ZipFile, const QString& TargetPath, std::unique_ptr<TStrings>& ContentFiles);
};
