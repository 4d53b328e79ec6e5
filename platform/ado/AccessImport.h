#pragma once

#include <QString>

// True when the file starts with the SQLite header.
bool IsSQLiteFile(const QString& FileName);
// True when the file is an Access (Jet or ACE) database.
bool IsAccessFile(const QString& FileName);

// Copies every user table of an Access file, read through mdbtools, into the SQLite database file
// SQLiteFile (created). Raises EADOError when the Access file cannot be read.
void CopyAccessToSQLite(const QString& AccessFile, const QString& SQLiteFile);
