#pragma once

#include "platform/rtl/Types.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// Starting, watching and ending processes. Programs start from an argument list (never through a
// shell); a process handle is a pidfd, so a handle keeps naming its own process even after the id
// has been reused. Children whose handle is given away are reaped in the background, so none is
// left a zombie.

// Splits a command line by the Windows rules: blanks and tabs separate arguments, double quotes
// group, 2n backslashes before a quote give n backslashes and a grouping quote, 2n+1 give n and a
// literal quote, other backslashes stay as they are, and "" inside a group is a literal quote.
// With FirstIsProgram the first token is a program name: quoted up to the next quote or plain up to
// the next blank, backslashes literal.
QStringList OsSplitCommandLine(const QString& CmdLine, bool FirstIsProgram = false);

// Windows priority classes and the nice value each one maps to.
inline constexpr Cardinal NORMAL_PRIORITY_CLASS = 0x00000020;
inline constexpr Cardinal IDLE_PRIORITY_CLASS = 0x00000040;
inline constexpr Cardinal HIGH_PRIORITY_CLASS = 0x00000080;
inline constexpr Cardinal REALTIME_PRIORITY_CLASS = 0x00000100;
inline constexpr Cardinal BELOW_NORMAL_PRIORITY_CLASS = 0x00004000;
inline constexpr Cardinal ABOVE_NORMAL_PRIORITY_CLASS = 0x00008000;
inline constexpr Cardinal CREATE_NEW_CONSOLE = 0x00000010;
// The nice value of a priority class; 0 for a value that names none.
int OsNiceOfPriorityClass(Cardinal PriorityClass);

// The full path of Program: itself when it holds a "/", else the first executable of that name in
// PATH; "" when there is none.
QString OsFindProgram(const QString& Program);

// Starts Program with Arguments (the program is not repeated in them) in WorkDirectory ("" = the
// current folder) at the given nice value, 0 keeping the caller's (raising the priority needs the
// right to; a refused raise leaves the child at the caller's priority). Standard input reads /dev/null; no other handle
// is inherited. Returns the child's pidfd, or -1 when the program is missing or could not be run
// (errno tells why). The child is not reaped: wait for it or hand it to OsReapInBackground.
THandle OsStartProcess(const QString& Program, const QStringList& Arguments, const QString& WorkDirectory,
    int Nice = 0, std::int64_t* Pid = nullptr);

enum class TOsWaitResult { Ended, Running, Failed };
// Waits up to TimeoutMs (-1 = without limit) for a child started by OsStartProcess; Ended reaps it
// and sets ExitCode (128 + the signal number for a child ended by a signal).
TOsWaitResult OsWaitProcess(THandle Process, int TimeoutMs, int& ExitCode);
// Reaps the child in the background once it ends; Process stays the caller's to close.
void OsReapInBackground(THandle Process);
void OsCloseProcessHandle(THandle Process);
// The process id behind a handle, -1 when it is no process handle.
std::int64_t OsProcessIdOfHandle(THandle Process);
// Ends the process at once (SIGKILL). False when the handle is invalid or the process is gone.
bool OsKillProcessHandle(THandle Process);

struct TOsProcessEntry {
    std::int64_t Pid = 0;
    QString ImageName; // full path of the program file, or the kernel's name where there is none
};
// Every live process (zombies left out), named by /proc/PID/exe where readable.
QList<TOsProcessEntry> OsProcessList();
// The image name of one live process; "" when there is none (or it is a zombie).
QString OsProcessImageName(std::int64_t Pid);
bool OsProcessAlive(std::int64_t Pid);
// Ends the process Pid at once when its image name is still ImageName; opening it by a pidfd first
// means a process that ended and whose id was reused is never hit.
bool OsKillProcessIfNamed(std::int64_t Pid, const QString& ImageName);
std::int64_t OsCurrentProcessId();

// Handles the application's pending events when called on its main thread; nothing otherwise.
void OsProcessPendingEvents();
