#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SystemMetrics.h"
#include "platform/vcl/WindowHook.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A frame of fixed margins that paints them red and calls the top strip its caption.
class TFixedFrame : public TWindowHook {
public:
    TRect Margins = Rect(3, 20, 3, 3);
    int Destroyed = 0;
    std::vector<int> Ups;
    bool NCCalcSize(TRect& Client) override
    {
        Client.Left += Margins.Left;
        Client.Top += Margins.Top;
        Client.Right -= Margins.Right;
        Client.Bottom -= Margins.Bottom;
        return true;
    }
    bool NCHitTest(int, int Y, int& Result) override
    {
        Result = Y < Top + Margins.Top ? HTCAPTION : HTCLIENT;
        return true;
    }
    bool NCPaint(TCanvas& Canvas) override
    {
        Canvas.FillRectColor(Rect(0, 0, 1000, 1000), clRed);
        return true;
    }
    bool NCLButtonUp(int HitTest, const TPoint&) override
    {
        Ups.push_back(HitTest);
        return true;
    }
    void WindowDestroyed() override { ++Destroyed; }
    int Top = 0;
};

} // namespace

TEST(SystemMetrics, FollowTheScreen)
{
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(GetWorkArea(), Rect(avail.left(), avail.top(), avail.right() + 1, avail.bottom() + 1));
    EXPECT_EQ(GetSystemMetrics(SM_CXMAXIMIZED), avail.width());
    EXPECT_EQ(GetSystemMetrics(SM_CYMAXIMIZED), avail.height());
    EXPECT_GT(GetSystemMetrics(SM_CYCAPTION), 0);
    EXPECT_LT(GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CXMAXTRACK));
    EXPECT_EQ(GetSystemMetrics(12345), 0);
}

TEST(Regions, EllipticRegionIsTheInscribedEllipse)
{
    const TRegion e = CreateEllipticRgn(0, 0, 15, 15);
    EXPECT_EQ(e.Bounds(), Rect(0, 0, 15, 15));
    EXPECT_FALSE(e.Contains(0, 0));
    EXPECT_FALSE(e.Contains(1, 1));
    EXPECT_TRUE(e.Contains(2, 2));
    EXPECT_TRUE(e.Contains(7, 7));
    EXPECT_TRUE(e.Contains(0, 7));
    EXPECT_FALSE(e.Contains(15, 7));
    EXPECT_TRUE(CreateEllipticRgn(5, 5, 5, 9).IsEmpty());
}

TEST(WindowHook, MarginsHoldTheFrameAndTheControlsMoveInside)
{
    TForm form(nullptr);
    form.SetBounds(50, 40, 300, 200);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetAlign(alClient);
    form.Show();
    QApplication::processEvents();
    TFixedFrame frame;
    frame.Top = 40;
    form.SetWindowHook(&frame);
    QApplication::processEvents();
    EXPECT_TRUE(form.Widget()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.NonClientMargins(), Rect(3, 20, 3, 3));
    EXPECT_EQ(form.ClientWidth(), 294);
    EXPECT_EQ(form.ClientHeight(), 177);
    EXPECT_EQ(panel->Widget()->mapTo(form.Widget(), QPoint(0, 0)), QPoint(3, 20));
    EXPECT_EQ(panel->Width(), 294);
    form.SetClientHeight(200);
    EXPECT_EQ(form.Height(), 223);
    const QImage shot = form.Widget()->grab().toImage();
    EXPECT_EQ(QRgbToColor(shot.pixel(0, 0)), clRed);
    EXPECT_EQ(QRgbToColor(shot.pixel(150, 222)), clRed);
    EXPECT_NE(QRgbToColor(shot.pixel(150, 100)), clRed);

    // Drawing on the window's surface shows at once and stays until the frame is painted again.
    form.WindowCanvas().FillRectColor(Rect(0, 0, 10, 10), clBlue);
    EXPECT_EQ(QRgbToColor(form.Widget()->grab().toImage().pixel(5, 5)), clBlue);
    form.PaintFrame();
    EXPECT_EQ(QRgbToColor(form.Widget()->grab().toImage().pixel(5, 5)), clRed);

    // A press in the margins goes to the hook, not to the form's mouse events.
    int downs = 0;
    form.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++downs; };
    for (QEvent::Type t : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QMouseEvent e(t, QPointF(100, 5), QPointF(form.Widget()->mapToGlobal(QPoint(100, 5))), Qt::LeftButton,
            t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form.Widget(), &e);
    }
    EXPECT_EQ(downs, 0);
    // In the client area the form's mouse events and coordinates speak of the client area.
    TPoint at;
    form.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int X, int Y) {
        ++downs;
        at = Point(X, Y);
    };
    {
        const QPoint p(3 + 10, 20 + 7);
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), QPointF(form.Widget()->mapToGlobal(p)),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.Widget(), &e);
        QMouseEvent r(QEvent::MouseButtonRelease, QPointF(p), QPointF(form.Widget()->mapToGlobal(p)),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form.Widget(), &r);
    }
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(at, Point(10, 7));
    const QPoint origin = form.Widget()->mapToGlobal(QPoint(3, 20));
    EXPECT_EQ(form.ClientToScreen(Point(0, 0)), Point(origin.x(), origin.y()));
    EXPECT_EQ(form.ScreenToClient(Point(origin.x() + 5, origin.y() + 6)), Point(5, 6));
    // The press on the caption began a move, which takes the release.
    EXPECT_TRUE(frame.Ups.empty());
    EXPECT_EQ(form.Left(), 50);

    // New window flags of the form keep the frame; without the hook they come back.
    form.SetBorderStyle(bsSingle);
    EXPECT_TRUE(form.Widget()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.NonClientMargins(), Rect(3, 20, 3, 3));

    form.SetWindowHook(nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(form.Widget()->windowFlags() & Qt::MSWindowsFixedSizeDialogHint);
    EXPECT_FALSE(form.Widget()->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(form.NonClientMargins(), TRect());
    EXPECT_EQ(panel->Width(), form.Width());
    EXPECT_EQ(frame.Destroyed, 0);

    // The hook is told when its window goes.
    {
        TForm other(nullptr);
        other.SetWindowHook(&frame);
    }
    EXPECT_EQ(frame.Destroyed, 1);
}

TEST(WindowHook, SeesEveryChangeOfPlaceOrSizeFirst)
{
    // A hook that keeps the window's left edge on a multiple of 10.
    class TGridHook : public TWindowHook {
    public:
        std::vector<TWindowPos> Seen;
        bool WindowPosChanging(TWindowPos& Pos) override
        {
            Seen.push_back(Pos);
            Pos.x -= Pos.x % 10;
            return true;
        }
    };
    // The hook outlives the form, which tells it when its window goes.
    TGridHook hook;
    TForm form(nullptr);
    form.SetBounds(50, 40, 300, 200);
    form.Show();
    QApplication::processEvents();
    form.SetWindowHook(&hook);
    hook.Seen.clear();

    form.SetBounds(57, 41, 300, 200);
    ASSERT_EQ(hook.Seen.size(), 1u);
    EXPECT_EQ(hook.Seen[0].x, 57);
    EXPECT_EQ(hook.Seen[0].y, 41);
    EXPECT_EQ(form.Left(), 50);
    EXPECT_EQ(form.Top(), 41);
    form.SetLeft(83);
    EXPECT_EQ(form.Left(), 80);
    form.SetWidth(310);
    EXPECT_EQ(hook.Seen.back().cx, 310);
    EXPECT_EQ(form.Width(), 310);
    // No change, no message.
    const std::size_t seen = hook.Seen.size();
    form.SetBounds(form.Left(), form.Top(), form.Width(), form.Height());
    EXPECT_EQ(hook.Seen.size(), seen);

    // Without the hook the place is taken as given.
    form.SetWindowHook(nullptr);
    form.SetLeft(87);
    EXPECT_EQ(form.Left(), 87);
    EXPECT_EQ(hook.Seen.size(), seen);
}
