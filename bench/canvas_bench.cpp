// Cost of the canvas's drawing operations on growing off-screen bitmaps.
#include "platform/vcl/Graphics.h"

#include <benchmark/benchmark.h>

namespace {

void BM_FillRect(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    TBitmap bmp(n, n);
    bmp.Canvas().Brush().SetColor(clBtnFace);
    for (auto _ : state)
        bmp.Canvas().FillRect(Rect(0, 0, n, n));
    // Counts pixels: each iteration fills n*n, so at n=64 one iteration adds 4096 items.
    state.SetItemsProcessed(state.iterations() * n * n);
}
// A multiplier of 4 between 16 and 1024 runs bitmap sides of 16, 64, 256 and 1024.
BENCHMARK(BM_FillRect)->RangeMultiplier(4)->Range(16, 1024);

// One-pixel lines, as the gradients draw them row by row.
void BM_GradientRows(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    TBitmap bmp(n, n);
    TCanvas& c = bmp.Canvas();
    for (auto _ : state) {
        for (int y = 0; y < n; ++y) {
            // The red channel is masked to 0..255, so rows past 255 repeat the colors of earlier
            // rows.
            c.Pen().SetColor(RGB(y & 0xFF, 0x80, 0x40));
            c.MoveTo(0, y);
            c.LineTo(n, y);
        }
    }
    // n rows of n pixels each, counted the same way as the fill.
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_GradientRows)->RangeMultiplier(4)->Range(16, 1024);

void BM_DrawTextSingleLine(benchmark::State& state)
{
    TBitmap bmp(400, 20);
    TCanvas& c = bmp.Canvas();
    c.Brush().SetStyle(bsClear);
    // range(0) sets the length, 4 to 256 characters of 'x', all drawn into the same 400 by 20 box.
    const QString text = QString(static_cast<int>(state.range(0)), u'x');
    for (auto _ : state) {
        TRect r = Rect(0, 0, 400, 20);
        benchmark::DoNotOptimize(c.DrawText(text, r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX));
    }
}
BENCHMARK(BM_DrawTextSingleLine)->RangeMultiplier(4)->Range(4, 256);

void BM_StretchDraw(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    TBitmap src(n / 2, n / 2);
    src.Canvas().Brush().SetColor(clRed);
    // Paints the top-left n/4 square, one quarter of the source's area.
    src.Canvas().FillRect(Rect(0, 0, n / 4, n / 4));
    TBitmap dst(n, n);
    for (auto _ : state)
        dst.Canvas().StretchDraw(Rect(0, 0, n, n), src);
    state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_StretchDraw)->RangeMultiplier(4)->Range(16, 1024);

} // namespace
