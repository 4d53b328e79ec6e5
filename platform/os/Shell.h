#pragma once

#include <QString>

// Handing documents and URLs to the desktop. The desktop's opener (xdg-open) is started from an
// argument list, never through a shell, so the target cannot change what is run.

// Opens Target (an existing file or folder, or a URL with a scheme) with the desktop's opener.
// False when a file target does not exist or the opener cannot be started.
bool ShellOpen(const QString& Target);

// The program ShellOpen starts, "xdg-open" unless replaced (tests, other desktops). Returns the
// previous one; an empty name restores the default.
QString SetShellOpener(const QString& Program);
QString ShellOpener();
