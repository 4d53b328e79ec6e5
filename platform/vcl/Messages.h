#pragma once

// Window messages as the platform numbers them, and the window procedures that handle them.

#include <cstdint>
#include <functional>

constexpr unsigned WM_UPDATEUISTATE = 0x0128;
constexpr unsigned WM_CHANGEUISTATE = 0x0127;
constexpr unsigned WM_QUERYUISTATE = 0x0129;

struct TMessage {
    unsigned Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

// A control's window procedure; a hook keeps the one it replaces and passes messages on to it.
using TWndMethod = std::function<void(TMessage& Message)>;
