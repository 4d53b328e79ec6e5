#pragma once

// Drawing routines shared by the XP-look controls and the form skin: banded gradients (among
// them the XP button face), colour shading, grey conversion, tiling and transparent drawing.
// Rectangles are half-open: Right and Bottom are the first column and row outside.

#include "platform/vcl/Graphics.h"

#include <cstdint>

enum TFillDirection {
    fdTopToBottom,
    fdBottomToTop,
    fdLeftToRight,
    fdRightToLeft,
    fdVerticalFromCenter,
    fdHorizFromCenter,
    fdXP
};

// Edge width and lightening amount of the XP face.
constexpr int XPEdgeWidth = 6;
constexpr int XPLightenAmount = 30;

// Fills Rect with a gradient of at most Colors bands.
void GradientFill(TCanvas& Canvas, const TRect& Rect, TColor StartColor, TColor EndColor,
    TFillDirection Direction, std::uint8_t Colors);
// The colour with N subtracted from each channel, each kept within 0..255 (a negative N lightens).
TColor ShadeColor(TColor AColor, int N);
// Turns the bitmap grey in place at 24 bits per pixel.
void GrayscaleBitmap(TBitmap& Bitmap);
// Repeats the bitmap over Rect, clipped to it.
void TileBitmap(TCanvas& Canvas, const TRect& Rect, const TBitmap& Bitmap);

// Copies the source part of the bitmap into the destination, stretched, leaving TransparentColor
// out (clNone copies every pixel). W or H below 1 take the bitmap's size; SrcW or SrcH below 1 the
// whole bitmap.
void DrawTransparentBitmap(TCanvas& Canvas, TBitmap& Bitmap, TColor TransparentColor, int X, int Y, int W,
    int H, int SrcX, int SrcY, int SrcW, int SrcH);
void DrawTransparentBitmap(TCanvas& Canvas, int X, int Y, int W, int H, const TRect& SrcRect, TBitmap& Bitmap,
    TColor TransparentColor);
void DrawTransparentBitmap(
    TCanvas& Canvas, int X, int Y, const TRect& SrcRect, TBitmap& Bitmap, TColor TransparentColor);
void DrawTransparentBitmap(TCanvas& Canvas, int X, int Y, TBitmap& Bitmap, TColor TransparentColor);

int Max(int A, int B);
int Min(int A, int B);
int RectHeight(const TRect& R);
int RectWidth(const TRect& R);
