#pragma once

// The stand-in for a subclassed window procedure of a form: a hook that answers the frame
// questions of the window (its non-client margins, which zone a point is in, how it is painted,
// its size limits and where it may be placed). While a hook draws the frame the window has no
// frame of the window system: its non-client area becomes margins of the form's widget that the
// form paints after its own painting, and moving, sizing, the caption's double click and the
// system menu are done here, as the platform's default window procedure does them.

#include "platform/vcl/Graphics.h"

// Hit-test codes (WM_NCHITTEST) as the platform numbers them.
constexpr int HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3,
              HTGROWBOX = 4, HTMENU = 5, HTHSCROLL = 6, HTVSCROLL = 7, HTMINBUTTON = 8, HTMAXBUTTON = 9,
              HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15,
              HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18, HTOBJECT = 19, HTCLOSE = 20;

// System commands (WM_SYSCOMMAND).
constexpr unsigned SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                   SC_CLOSE = 0xF060, SC_KEYMENU = 0xF100, SC_RESTORE = 0xF120;

// Moves the mouse pointer to a point in screen coordinates.
void SetCursorPos(int X, int Y);

// WM_GETMINMAXINFO.
struct TMinMaxInfo {
    TPoint ptMaxSize;
    TPoint ptMaxPosition;
    TPoint ptMinTrackSize;
    TPoint ptMaxTrackSize;
};

// WM_WINDOWPOSCHANGING: the new place of the window, in screen coordinates.
struct TWindowPos {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

// Every answer of false runs the default handling of the message.
class TWindowHook {
public:
    virtual ~TWindowHook() = default;

    // WM_NCCALCSIZE: Client starts as the window's rectangle at (0, 0) and becomes the client
    // rectangle. The default keeps it (the window system's frame lies outside the window).
    virtual bool NCCalcSize(TRect& Client)
    {
        (void)Client;
        return false;
    }
    // WM_NCHITTEST at a point in screen coordinates; it runs on every mouse move over the window.
    // The default answers HTCLIENT.
    virtual bool NCHitTest(int X, int Y, int& Result)
    {
        (void)X, (void)Y, (void)Result;
        return false;
    }
    // WM_NCPAINT on a canvas covering the whole window at (0, 0); only the margins reach the
    // screen.
    virtual bool NCPaint(TCanvas& Canvas)
    {
        (void)Canvas;
        return false;
    }
    // WM_NCACTIVATE: the window became the active one or stopped being it.
    virtual void NCActivate(bool Active) { (void)Active; }
    // WM_ACTIVATE.
    virtual void Activate(bool Active) { (void)Active; }
    // WM_NCLBUTTONDOWN with the hit-test code; the hook may move the point (screen coordinates)
    // before the default handling gets it.
    virtual bool NCLButtonDown(int HitTest, TPoint& Pos)
    {
        (void)HitTest, (void)Pos;
        return false;
    }
    // WM_NCLBUTTONUP.
    virtual bool NCLButtonUp(int HitTest, const TPoint& Pos)
    {
        (void)HitTest, (void)Pos;
        return false;
    }
    // WM_GETMINMAXINFO; Info holds the system's values.
    virtual bool GetMinMaxInfo(TMinMaxInfo& Info)
    {
        (void)Info;
        return false;
    }
    // WM_WINDOWPOSCHANGING before every change of the window's place or size, by the user or
    // the program.
    virtual bool WindowPosChanging(TWindowPos& Pos)
    {
        (void)Pos;
        return false;
    }
    // WM_SIZE, after the window got its new size.
    virtual void Size() { }
    // WM_ERASEBKGND: paints the client background on a canvas of the client area's size.
    virtual bool EraseBkgnd(TCanvas& Canvas)
    {
        (void)Canvas;
        return false;
    }
    // The window goes away while hooked; the hook must not reach for it any more.
    virtual void WindowDestroyed() { }
};
