#pragma once

#include <QImage>
#include <QString>

// The desktop as far as this program reaches it: its own windows. Other programs' windows belong
// to the display server and are out of reach here.

// Raises this program's active (or first visible) top-level window and asks for the focus; false
// when it has none.
bool OsRaiseApplicationWindow();
// The title of this program's active window; "" when none of its windows is active.
QString OsActiveWindowTitle();
// Quits this program (once control returns to its event loop) when one of its visible top-level
// windows has the title; false otherwise.
bool OsQuitIfWindowTitled(const QString& Title);
// Removes the key events waiting for this program's windows and returns how many it removed. Only on
// the main thread; other waiting events are handled on the way.
int OsClearKeyEvents();
// The primary screen's pixels, or with ActiveWindow those of this program's active window (frame
// included) when there is one. A null image when the screen cannot be read.
QImage OsGrabScreen(bool ActiveWindow);
