#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Facts about the machine, the user and the running program, read from the system itself
// (uname, the password database, /proc), never from environment variables that anyone can set.

QString OsHostName(); // short host name
QString OsFullyQualifiedHostName(); // canonical DNS name, or the host name when there is none
QString OsDnsDomainName(); // the part of the canonical name after the host, or ""
QString OsUserName(); // login name of the effective user
QString OsUserDisplayName(); // full name from the password database, or ""

// The value of an environment variable; Found says whether it is set at all.
QString OsEnvironmentValue(const QString& Name, bool* Found = nullptr);
// The same value as the bytes it holds, for names of files that need not be UTF-8.
QByteArray OsEnvironmentBytes(const QString& Name, bool* Found = nullptr);

QString OsModuleFileName(); // the running program's file (/proc/self/exe)
QString OsMachine(); // uname's machine: "x86_64", "aarch64", "i686", ...
bool OsIs64BitMachine(); // the running kernel is a 64-bit one
int OsProcessorCount();
// Resident memory of a process in bytes (0 = this process); 0 when it cannot be read.
std::uint64_t OsProcessMemory(std::int64_t ProcessId = 0);
// Remote login: an SSH or remote-desktop session.
bool OsRemoteSession();

// The calling thread's last error (errno) and the system's text for an error code.
int OsLastError();
QString OsErrorMessage(int Code);

// Folders numbered as the Windows shell numbers its special folders, mapped onto the freedesktop
// folders; "" for folders without a counterpart. No trailing "/".
QString OsSpecialFolder(int Csidl);

// The user's locale ("de_DE"), from ICU's default unless a test replaced it.
QString OsUserLocale();
// Replaces the user's locale for tests; an empty name restores the system's.
void OsSetUserLocale(const QString& LocaleName);
// Locale information of the Windows LOCALE_ kind for the user's locale; "" for kinds without a
// counterpart.
QString OsLocaleInfo(unsigned LocaleType);
