#pragma once

#include <QString>
#include <QStringList>

// The init system's services and the machine's power and session state, reached through the
// service manager's command-line programs (systemctl, loginctl) run from argument lists. Both
// programs are settings so that tests can put a fake in their place.

// "/usr/bin/systemctl" unless replaced; an empty name restores the default. Returns the previous one.
QString OsServiceManagerProgram();
QString SetOsServiceManagerProgram(const QString& Program);
// "/usr/bin/loginctl" unless replaced, as above.
QString OsSessionManagerProgram();
QString SetOsSessionManagerProgram(const QString& Program);

// A unit name the manager may be given: ASCII letters, digits and ":-_.@\", not empty, not beginning
// with "-", at most 255 characters.
bool OsValidUnitName(const QString& Name);

// The state of a service in the Windows numbering: 1 stopped, 2 start pending, 3 stop pending,
// 4 running, 5 continue pending, 6 pause pending, 7 paused; 0 for an unknown unit, an invalid name
// or a manager that cannot be asked.
int OsServiceState(const QString& Unit);
// Asks the manager to start or stop the unit and waits for its answer; True when it accepted.
bool OsServiceStart(const QString& Unit);
bool OsServiceStop(const QString& Unit);

enum class TOsShutdownAction { Halt, PowerOff, Reboot, LogOff };
// The machine halts, powers off or reboots, or the user's session ends; Force skips the orderly
// stop of services and programs. True when the manager accepted the request.
bool OsShutdown(TOsShutdownAction Action, bool Force);
