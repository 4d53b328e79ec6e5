#pragma once

// The frame of a form whose window procedure is hooked (WindowHook.h): the client area as an
// inner widget inside the non-client margins, the frame's painting, and the default handling of
// the non-client mouse (moving, sizing, maximising on a double click, the system menu).

#include "platform/vcl/WindowHook.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

class QMenu;
class QWidget;
class TCustomForm;

class TFormFrame : public QObject {
public:
    explicit TFormFrame(TCustomForm* Form);
    ~TFormFrame() override;

    TWindowHook* Hook() const { return FHook; }
    void SetHook(TWindowHook* Hook);
    QWidget* ClientArea() const { return FClient; }
    // Left, Top, Right and Bottom are the widths of the margins.
    TRect Margins() const { return FMargins; }
    // Asks the hook for the client rectangle again and repaints the frame.
    void FrameChanged();
    // The form set new window flags of its own: the frame is applied to them again.
    void FlagsChanged();
    void Resized();
    void PaintFrame();
    // The hit-test code at a point in screen coordinates.
    int HitTest(int X, int Y);
    TMinMaxInfo MinMaxInfo();
    void SysCommand(unsigned Command);
    bool Zoomed() const { return FZoomed; }
    QMenu* SystemMenu() const;
    void PopupSystemMenu(int X, int Y);
    // The window's surface (GetWindowDC): the frame's last painting, which direct drawing
    // changes until the frame is painted again.
    TCanvas& WindowCanvas();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool MouseEvent(QEvent* Event);
    void Drag(const QPoint& Global);
    void ApplyFrameless();
    void EnsureSurface();

    TCustomForm* FForm;
    TWindowHook* FHook = nullptr;
    QPointer<QWidget> FClient;
    QPointer<QMenu> FMenu;
    TRect FMargins;
    bool FFrameless = false;
    Qt::WindowFlags FOldFlags;
    bool FZoomed = false;
    QRect FRestore;
    // The zone of the left press being followed: a move or size by the user, or a press that the
    // hook handles until the release.
    int FDragCode = HTNOWHERE;
    QPoint FDragStart;
    QRect FDragRect;
    bool FNCPressed = false;
    QImage FSurface;
    TCanvas FSurfaceCanvas;
    bool FPaintPending = true;
    bool FInNCPaint = false;
};
