#pragma once

#include "platform/rtl/Types.h"

#include <QString>

// TqzFiles: holding a file as a lock, testing whether a file is in use, its owner, and MIME types by
// file extension. Locks are open-file-description locks (fcntl F_OFD_SETLK) on the whole file: they hold
// between processes and between two handles of one process, and they are released when the handle is
// closed. The file tools honour them (a locked file is in use and is not read); other programs only
// when they lock too. Nothing here raises. Call through TqzFiles.
class TqzFilesLocks {
public:
    TqzFilesLocks() = delete;

    // Opens the existing file for writing and locks it exclusively; INVALID_HANDLE_VALUE when the file
    // is missing or held by another lock.
    static THandle CreateFileLock(const QString& FileName);
    // Closes the handle, releasing its lock.
    static bool ReleaseFileLock(THandle Handle);
    // False for a missing file; True when it cannot be opened for reading and writing or is locked.
    static bool FileIsInUse(const QString& FileName);
    // Username receives the owner's account name and Domain the host name.
    static bool GetFileOwner(const QString& FileName, QString& Domain, QString& Username);
    // By the extension of the file name (after its last "."): the built-in table, then the value
    // "Content Type" under HKEY_CLASSES_ROOT\.<ext>, then Default. A name without "." is
    // application/octet-stream.
    static QString GetMIMEType(const QString& FileName, const QString& Default);
    // The first extension of the type (without "."), else the value named by the type under
    // HKEY_LOCAL_MACHINE\SOFTWARE\tevra\System\ContentTypes.
    static QString GetExtensionFromMimeType(const QString& MimeType);
};
