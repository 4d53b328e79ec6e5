#pragma once

// Enumerations shared by the XP-look controls and the form skin.

#include "platform/vcl/Classes.h"

enum TRoundedCorner { rcTopLeft, rcTopRight, rcBottomLeft, rcBottomRight };
using TRoundedCorners = TEnumSet<TRoundedCorner>;

enum TxpWindowStyle { xwsCustom, xwsXPBlue, xwsXPSilver, xwsXPOlive, xwsMSN, xwsICQ };
