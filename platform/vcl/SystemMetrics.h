#pragma once

// The system's measures that the platform's GetSystemMetrics and SystemParametersInfo answer,
// taken from the screen the window system reports.

#include "platform/vcl/Graphics.h"

constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CYCAPTION = 4, SM_CXMINTRACK = 34, SM_CYMINTRACK = 35,
              SM_CXMAXTRACK = 59, SM_CYMAXTRACK = 60, SM_CXMAXIMIZED = 61, SM_CYMAXIMIZED = 62;

// The height of a standard caption bar, the limits of a window being sized by the user (its
// smallest size, and the virtual desktop's size grown by a frame as its largest) and the size of a
// maximised window (the work area's); 0 for a metric the system does not know.
int GetSystemMetrics(int Index);

// SPI_GETWORKAREA: the part of the primary screen that panels of the desktop do not cover.
TRect GetWorkArea();
