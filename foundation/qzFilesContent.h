#pragma once

#include <QByteArray>
#include <QString>

// TqzFiles: whole file contents to and from byte strings, appending, empty files, comparison by
// digest and wiping before deletion. Call through TqzFiles.
class TqzFilesContent {
public:
    TqzFilesContent() = delete;

    // Writes Data to FileName. Without Append (or when the file is missing) the file is replaced as a
    // whole through a temporary file in its folder, so an interrupted write leaves the old content;
    // mode, owner and a symbolic link in front of it are kept. With MD5Check the whole file's digest
    // must equal MD5 (32 upper-case hex digits); a wrong digest leaves the written file and gives
    // False. Never raises.
    static bool SaveStringToFile(
        const QString& FileName, QByteArray& Data, bool Append, bool MD5Check, const QByteArray& MD5);
    // Reads the whole file, or at most MaxSize bytes; False when it cannot be read or is held by a
    // file lock. Never raises.
    static bool LoadFileToString(const QString& FileName, QByteArray& Data);
    static bool LoadFileToString(const QString& FileName, QByteArray& Data, int MaxSize);
    // Appends FirstFileName's bytes to SecondFileName; False, changing nothing, when either is missing.
    static bool MergeFiles(const QString& FirstFileName, const QString& SecondFileName);
    // Creates an empty file; False when it exists already or cannot be created.
    static bool CreateBlankFile(const QString& Filename);
    // Equal digests; a missing file raises "file <name> not found".
    static bool CompareFile(const QString& FileOne, const QString& FileTwo);
    // Raises "File 1 not exists" / "File 2 not exists" when checked; then the file-name parts must be
    // equal ignoring case (always tested) before the digests are compared.
    static bool CompareFile(const QString& FileOne, const QString& FileTwo, bool CheckFileExistsOne,
        bool CheckFileExistsTwo, bool CompareFileName);
    // Overwrites the file block by block (RewrittenTimes passes, below 1 seven), renames it RenameTimes
    // times to GUID names in its own folder, truncates and deletes it. A symbolic link is deleted as a
    // link; its target is left alone. True when the file is gone.
    static bool WipeFile(const QString& SzFilename, int RewrittenTimes, int RenameTimes);
    // Wipes every file of APath matching AFindMask (with AWithSub in every folder below, never
    // following links); folders stay.
    static void SecureDeleteFiles(
        const QString& APath, const QString& AFindMask, bool AWithSub, int RewrittenTimes, int RenameTimes);
};
