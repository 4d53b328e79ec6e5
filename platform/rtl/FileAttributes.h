#pragma once

#include <QString>

// The platform's file attributes on a POSIX file system:
//   read-only  the owner has no write permission;
//   hidden     the name begins with ".";
//   directory  a folder;
//   archive    every file that is not a folder (nothing keeps a backup flag here, so every file counts
//              as changed since the last backup, as a newly written file on the original platform).
// System, volume and normal have no counterpart and are never reported.
inline constexpr int faReadOnly = 0x01;
inline constexpr int faHidden = 0x02;
inline constexpr int faSysFile = 0x04;
inline constexpr int faVolumeID = 0x08;
inline constexpr int faDirectory = 0x10;
inline constexpr int faArchive = 0x20;
inline constexpr int faNormal = 0x80;
inline constexpr int faAnyFile = 0x1FF;

// Attributes of FileName (symbolic links followed; the name decides hidden); -1 when it does not exist.
int FileGetAttr(const QString& FileName);
// Sets or clears read-only (the owner's write permission; group and others follow it off, never on);
// the other attributes cannot be changed here and are ignored. 0 on success, else the errno value.
int FileSetAttr(const QString& FileName, int Attr);
// The attributes a folder entry of this mode and name has.
int FileAttributesOf(unsigned Mode, const QString& Name);
