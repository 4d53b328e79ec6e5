#pragma once

#include "platform/rtl/Types.h"

#include <QByteArray>
#include <QChar>
#include <QString>

// TqzTools: starting and ending processes, services, shutting down and the desktop.
class TqzToolsProcess {
public:
    TqzToolsProcess() = delete;

    // Programs start from Filename and the arguments Params holds (split by the Windows
    // command-line rules), never through a shell. WindowState (a Windows SW_ value) is a hint the
    // desktop decides on; WorkDirectory "" keeps the current folder. ExecAndWait handles the
    // application's pending events while it waits, so callers must expect re-entrant actions.
    static bool ExecAndWait(const QString& Filename, const QString& Params, unsigned short WindowState,
        Cardinal& ExitCode, const QString& WorkDirectory);
    static bool ExecAndWait(const QString& Filename, const QString& Params, unsigned short WindowState,
        const QString& WorkDirectory);
    static bool ExecProcess(const QString& Filename, const QString& Params, unsigned short WindowState,
        const QString& WorkDirectory);
    // Priority is a Windows priority class, run as the nice value it maps to. ProcessHandle (a
    // process handle, closed with CloseProcessHandle) belongs to the caller; the child is reaped
    // when it ends all the same.
    static bool ExecProcess(const QString& Filename, const QString& Params, Cardinal Priority,
        unsigned short WindowState, THandle& ProcessHandle, const QString& WorkDirectory);
    // CmdLine's first token is the program.
    static bool ExecProcess(const QString& CmdLine, unsigned short WindowState);
    static void CloseProcessHandle(THandle ProcessHandle);

    // Names match by their file-name part without case; a wanted name ending in ".exe" also
    // matches the program without that extension.
    static bool ProcessExists(const QString& ExeFileName);
    static bool ProcessExists(Cardinal PID);
    static bool ProcessExists(Cardinal PID, const QString& ExeFileName);
    // Ends every matching process but the calling one.
    static bool KillProcess(const QString& ExeFileName);
    static bool KillProcess(THandle ProcessHandle);
    // Quits this program when one of its own top-level windows has the caption; other programs'
    // windows are out of reach.
    static bool RemoteCloseApplication(const QString& WindowCaption);

    // 1 stopped, 2 start pending, 3 stop pending, 4 running, 5 continue pending, 6 pause pending,
    // 7 paused; 0 for an unknown service, an invalid name or another machine.
    static Cardinal GetServiceStatus(const QString& Machine, const QString& Service);
    static bool StartService(const QString& Service);
    static bool StopService(const QString& Service);
    static bool SystemShutDown(bool QuickShutDown, bool Reboot, bool PowerOff, bool LogOff);

    static bool PushApplicationToFront();
    static int ClearKeyboardBuffer();
    static QString GetActiveWindowTitle();
    static bool TakeScreenShot(const QString& JpegFileName, bool ActiveWindow, int JpegQuality);
    // Drive is a letter ("C:\", "c") naming a mount point; see DriveMountPoint.
    static QByteArray GetDriveTypeStr(const QByteArray& Drive);
    static QString GetVolumeLabel(QChar DriveChar);
};

// The number of polls, and the pause between them, of StartService and StopService (tests shorten them).
void SetServicePolling(int Polls, int PauseMs);
