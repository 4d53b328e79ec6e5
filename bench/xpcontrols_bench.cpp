// Drawing the XP controls 10^4 times each (push button, picture button, check box, page control
// with three tabs, a tab sheet with a gradient), against drawing the same rectangles, lines and
// texts directly with a QPainter on an image of the same size in the same run (the floor). The
// ratio counter is the control's wall time divided by its floor's.

#include "controls/xpBitBtn.h"
#include "controls/xpButton.h"
#include "controls/xpCheckBox.h"
#include "controls/xpPages.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <map>
#include <string>

namespace {

constexpr int kDraws = 10000;

std::map<std::string, double>& Floors()
{
    static std::map<std::string, double> floors;
    return floors;
}

template <typename Draw> double Timed(benchmark::State& State, Draw&& Body)
{
    double total = 0;
    for (auto _ : State) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kDraws; ++i)
            Body();
        total += double(timer.nsecsElapsed()) / 1e9;
    }
    State.SetItemsProcessed(State.iterations() * kDraws);
    return total / double(State.iterations());
}

void Floor(benchmark::State& State, const std::string& Name, int W, int H,
    const std::function<void(QPainter&)>& Draw)
{
    QImage img(W, H, QImage::Format_RGB32);
    const double s = Timed(State, [&] {
        QPainter p(&img);
        Draw(p);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    });
    Floors()[Name] = s;
}

void Ratio(benchmark::State& State, const std::string& Name, double Seconds)
{
    const auto it = Floors().find(Name);
    if (it != Floors().end() && it->second > 0)
        State.counters["ratio_to_qpainter"] = Seconds / it->second;
}

// What a button shows: its area, two round frames, the face in bands, six lines, the caption
// and its shadow.
void ButtonShapes(QPainter& P, int W, int H)
{
    P.fillRect(0, 0, W, H, QColor(0xD6, 0xD3, 0xD3));
    P.setPen(QColor(0, 0x3C, 0x74));
    P.drawRoundedRect(1, 1, W - 3, H - 3, 2.5, 2.5);
    const int bands = H / 3;
    const int rows = H - 8;
    for (int i = 0; i < bands; ++i)
        P.fillRect(
            4, 4 + i * rows / bands, W - 8, rows / bands, QColor(0xFD - i * 4, 0xFD - i * 4, 0xFD - i));
    for (int i = 0; i < 6; ++i)
        P.drawLine(3, 2 + i * 3, W - 4, 2 + i * 3);
    P.setPen(QColor(0xC0, 0xC0, 0xC0));
    P.drawText(QRect(5, 5, W - 8, H - 8), Qt::AlignCenter, QStringLiteral("Save"));
    P.setPen(QColor(0, 0, 0x80));
    P.drawText(QRect(4, 4, W - 8, H - 8), Qt::AlignCenter, QStringLiteral("Save"));
}

void BM_FloorButton(benchmark::State& State)
{
    Floor(State, "button", 75, 25, [](QPainter& p) { ButtonShapes(p, 75, 25); });
}

void BM_xpButton(benchmark::State& State)
{
    TxpButton b(nullptr);
    b.SetCaption(QStringLiteral("&Save"));
    Ratio(State, "button", Timed(State, [&] { benchmark::DoNotOptimize(b.PaintToImage().constBits()); }));
}

void BM_FloorBitBtn(benchmark::State& State)
{
    QImage pic(16, 16, QImage::Format_RGB32);
    pic.fill(Qt::red);
    Floor(State, "bitbtn", 75, 25, [&](QPainter& p) {
        ButtonShapes(p, 75, 25);
        p.drawImage(10, 4, pic);
    });
}

void BM_xpBitBtn(benchmark::State& State)
{
    TxpBitBtn b(nullptr);
    b.SetCaption(QStringLiteral("&Save"));
    TBitmap glyph(16, 16);
    glyph.Canvas().FillRectColor(Rect(4, 4, 12, 12), clRed);
    b.SetGlyph(glyph);
    Ratio(State, "bitbtn", Timed(State, [&] { benchmark::DoNotOptimize(b.PaintToImage().constBits()); }));
}

void BM_FloorCheckBox(benchmark::State& State)
{
    Floor(State, "checkbox", 97, 17, [](QPainter& p) {
        p.fillRect(0, 0, 97, 17, QColor(0xF0, 0xF0, 0xF0));
        for (int i = 0; i < 14; ++i)
            p.fillRect(1, 1 + i, 14, 1, QColor(0xDC + i, 0xDC + i, 0xD7 + i));
        p.setPen(QColor(0x1C, 0x51, 0x80));
        p.drawRect(1, 1, 13, 13);
        p.setPen(QPen(QColor(0, 0xA0, 0), 3));
        p.drawPolyline(QPolygon({ QPoint(4, 7), QPoint(6, 10), QPoint(10, 5) }));
        p.setPen(QColor(0xC0, 0xC0, 0xC0));
        p.drawText(21, 3, 70, 14, Qt::AlignLeft, QStringLiteral("Accept"));
        p.setPen(Qt::black);
        p.drawText(20, 2, 70, 14, Qt::AlignLeft, QStringLiteral("Accept"));
    });
}

void BM_xpCheckBox(benchmark::State& State)
{
    TxpCheckBox b(nullptr);
    b.SetCaption(QStringLiteral("&Accept"));
    b.SetChecked(true);
    Ratio(State, "checkbox", Timed(State, [&] { benchmark::DoNotOptimize(b.PaintToImage().constBits()); }));
}

void BM_FloorPageControl(benchmark::State& State)
{
    Floor(State, "pages", 300, 200, [](QPainter& p) {
        p.fillRect(0, 0, 300, 200, QColor(0xE6, 0xE6, 0xE6));
        for (int i = 0; i < 3; ++i) {
            p.fillRect(1 + i * 60, 0, 56, 24, i == 0 ? QColor(0x3F, 0x6D, 0xBA) : QColor(0xD7, 0xD7, 0xD7));
            p.setPen(Qt::white);
            p.drawText(QRect(3 + i * 60, 2, 56, 20), Qt::AlignCenter, QStringLiteral("Page"));
            p.setPen(Qt::black);
            p.drawText(QRect(3 + i * 60, 2, 56, 20), Qt::AlignCenter, QStringLiteral("Page"));
        }
    });
}

void BM_xpPageControl(benchmark::State& State)
{
    TxpPageControl pc(nullptr);
    pc.SetBounds(0, 0, 300, 200);
    pc.SetBackgroundColor(0xE6E6E6);
    pc.SetTabHeight(22);
    for (int i = 0; i < 3; ++i) {
        auto* s = new TxpTabSheet(&pc);
        s->SetCaption(QStringLiteral("Page %1").arg(i));
        s->SetPageControl(&pc);
    }
    Ratio(State, "pages", Timed(State, [&] { benchmark::DoNotOptimize(pc.PaintToImage().constBits()); }));
}

void BM_FloorTabSheet(benchmark::State& State)
{
    Floor(State, "sheet", 292, 170, [](QPainter& p) {
        for (int i = 0; i < 60; ++i)
            p.fillRect(0, i * 170 / 60, 292, 170 / 60 + 1, QColor(0xFF - i, 0xFF - i, 0xFF - i));
    });
}

void BM_xpTabSheetGradient(benchmark::State& State)
{
    TxpPageControl pc(nullptr);
    pc.SetBounds(0, 0, 300, 200);
    auto* s = new TxpTabSheet(&pc);
    s->SetPageControl(&pc);
    s->SetBounds(0, 0, 292, 170);
    s->SetBGStyle(bgsGradient);
    Ratio(State, "sheet", Timed(State, [&] { benchmark::DoNotOptimize(s->PaintToImage().constBits()); }));
}

} // namespace

BENCHMARK(BM_FloorButton)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_xpButton)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorBitBtn)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_xpBitBtn)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorCheckBox)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_xpCheckBox)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorPageControl)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_xpPageControl)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorTabSheet)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_xpTabSheetGradient)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
