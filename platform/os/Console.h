#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The console of a console program: the terminal behind a file descriptor, driven by escape codes.
// The functions that draw give False when the descriptor is no terminal, so that output redirected
// to a file or a pipe never receives escape codes.

bool OsConsoleIsTerminal(int Handle);
// Writes all of Text; False when the write fails.
bool OsConsoleWrite(int Handle, const QByteArray& Text);
// Clears the screen and its scroll-back and puts the cursor at the top left.
bool OsConsoleClear(int Handle);
// Sets the window title; control characters are left out so that the title cannot end the sequence.
bool OsConsoleSetTitle(int Handle, const QString& Title);
// Colours as console text attributes: the low four bits the foreground, the next four the background,
// each of blue 1, green 2, red 4 and intensity 8.
bool OsConsoleSetColors(int Handle, int Attributes);
bool OsConsoleResetColors(int Handle);
// Consumes the pending input of Handle (a key press on a terminal, which is read without line
// buffering or echo) without waiting; True when there was any.
bool OsConsoleKeyPressed(int Handle = 0);

// The running program's command line: the program and its arguments as started, read from the
// system (arguments are UTF-8). Tests replace it with OsSetCommandLine; an empty list restores it.
QStringList OsCommandLine();
void OsSetCommandLine(const QStringList& Arguments);
