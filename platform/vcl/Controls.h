#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Messages.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QEvent;
class QObject;
class TWinControl;
class TPopupMenu;
class TCustomForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = TEnumSet<TAnchorKind>;
enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Cursors keep the platform's numbers.
using TCursor = short;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;

// Virtual key codes as the platform numbers them.
using Word = unsigned short;
constexpr Word VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
               VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
               VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
               VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73,
               VK_F5 = 0x74, VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79,
               VK_F11 = 0x7A, VK_F12 = 0x7B;
// Qt key to virtual key code (0 when there is none) and back.
Word QtKeyToVirtualKey(int QtKey);
int VirtualKeyToQtKey(Word Key);

using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyEvent = std::function<void(TObject* Sender, Word& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, QChar& Key)>;
using TContextPopupEvent = std::function<void(TObject* Sender, TPoint MousePos, bool& Handled)>;

// Runs an event handler; a failure it does not catch goes to the application's exception display.
void SafeInvoke(const std::function<void()>& Call);

// The accelerator character of a caption: the one after the first single "&" ("&&" is a literal
// "&"); a null character when there is none.
QChar GetHotkey(const QString& Text);
// Whether Ch is the caption's accelerator, case ignored.
bool IsAccel(QChar Ch, const QString& Text);

struct TSizeConstraints {
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;
    int MaxHeight = 0;
};

class TControl : public TComponent {
    QZ_CLASS(TControl, TComponent)
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;

    // The Qt widget standing for this control.
    QWidget* Widget() const;
    // The control a widget stands for, or none.
    static TControl* FromWidget(const QWidget* W);

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* AParent);

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
    void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
    void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
    void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
    virtual int ClientWidth() const { return FWidth; }
    virtual int ClientHeight() const { return FHeight; }
    virtual void SetClientWidth(int Value) { SetWidth(Value); }
    virtual void SetClientHeight(int Value) { SetHeight(Value); }
    TSizeConstraints& Constraints() { return FConstraints; }
    // A control not aligned keeps its distance to the anchored edges of its parent when the
    // parent is resized (right and bottom anchors are measured when the anchors are set).
    TAnchors Anchors() const { return FAnchors; }
    void SetAnchors(TAnchors Value);

    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool Value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible itself and on every parent up to a shown form.
    bool Showing() const;

    // Controls with an enabled flag of their own (the window stays enabled) override both.
    virtual bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool Value);

    const QString& Hint() const { return FHint; }
    void SetHint(const QString& Value);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value);

    // Caption and Text are one property of the control, as on the platform.
    QString Caption() const { return GetText(); }
    void SetCaption(const QString& Value) { SetText(Value); }
    QString Text() const { return GetText(); }
    void SetText(const QString& Value);

    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);

    bool DoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
    bool ParentDoubleBuffered() const { return FParentDoubleBuffered; }
    void SetParentDoubleBuffered(bool Value) { FParentDoubleBuffered = Value; }
    bool ParentBackground() const { return FParentBackground; }
    void SetParentBackground(bool Value) { FParentBackground = Value; }

    // The control's font; changing it ends ParentFont. Children with ParentFont follow.
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    void SetFont(const TFont& Value) { FFont.Assign(Value); }
    bool ParentFont() const { return FParentFont; }
    void SetParentFont(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool Value);
    TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
    void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }

    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* Value);

    // The window's shape (the platform's SetWindowRgn): outside it the control neither paints
    // nor takes the mouse. Clearing gives back the whole rectangle.
    void SetWindowRgn(const TRegion& Region);
    void ClearWindowRgn();
    bool HasWindowRgn() const { return FHasWindowRgn; }
    const TRegion& WindowRgn() const { return FWindowRgn; }

    void Invalidate();
    void Repaint();
    void Update();
    void BringToFront();
    void SendToBack();
    // Translates between this control's client coordinates and the screen's.
    TPoint ClientToScreen(const TPoint& P) const;
    TPoint ScreenToClient(const TPoint& P) const;

    // Simulates a click as the platform's Click does.
    virtual void Click();

    // The form offers Return and Escape (CM_DIALOGKEY) and accelerator characters
    // (CM_DIALOGCHAR) to each of its controls; true stops the offer.
    virtual bool CMDialogKey(Word Key, TShiftState Shift);
    virtual bool CMDialogChar(QChar Ch);

    // Sends a message through WindowProc and answers its result.
    std::intptr_t Perform(unsigned Msg, std::uintptr_t WParam, std::intptr_t LParam);
    // The window procedure every message of Perform goes through; WndProc unless hooked.
    TWndMethod WindowProc = [this](TMessage& Message) { WndProc(Message); };

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TContextPopupEvent OnContextPopup;

protected:
    // Controls are built on the widget their constructor makes.
    TControl(TComponent* AOwner, QWidget* AWidget);
    // The default handling of a message: none here (the result stays 0).
    virtual void WndProc(TMessage& Message) { (void)Message; }
    void SetWidget(QWidget* AWidget);
    // The event filter of the widget and its inner widgets.
    virtual bool WidgetEvent(QObject* Watched, QEvent* Event);
    void WatchWidget(QWidget* W);
    virtual QString GetText() const { return FText; }
    virtual void SetTextValue(const QString& Value) { FText = Value; }
    virtual void TextChanged() { }
    // Whether mouse clicks on the widget give OnClick (buttons give it from their own signal).
    virtual bool ClickFromMouse() const { return true; }
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void ApplyVisible();
    void RequestAlign();
    // Puts font and colour on the widget; controls whose widget shows them otherwise override.
    virtual void ApplyFont();
    virtual void ApplyColor();
    // The palette role the control's Color paints (the background of a container, the field of
    // an edit).
    virtual int ColorRole() const;
    void InheritFromParent();
    // The class's own default colour, set without painting it.
    void SetDefaultColor(TColor Value, bool ParentColor)
    {
        FColor = Value;
        FParentColor = ParentColor;
    }
    TCustomForm* ParentForm() const;
    void DoContextPopup(int X, int Y, int ScreenX, int ScreenY);

    friend class TWinControl;
    friend class TControlEventFilter;

private:
    QPointer<QWidget> FWidget;
    std::unique_ptr<QObject> FFilter;
    TWinControl* FParent = nullptr;
    TAlign FAlign = alNone;
    int FLeft = 0;
    int FTop = 0;
    int FWidth = 0;
    int FHeight = 0;
    bool FVisible = true;
    bool FEnabled = true;
    bool FShowHint = false;
    bool FDoubleBuffered = false;
    bool FParentDoubleBuffered = true;
    bool FParentBackground = true;
    bool FPressed = false;
    QString FHint;
    QString FText;
    TCursor FCursor = crDefault;
    TPopupMenu* FPopupMenu = nullptr;
    TSizeConstraints FConstraints;
    bool FSettingBounds = false;
    TAnchors FAnchors { akLeft, akTop };
    int FAnchorRight = 0;
    int FAnchorBottom = 0;
    TFont FFont;
    TColor FColor = clBtnFace;
    bool FParentFont = true;
    bool FParentColor = false;
    bool FInheriting = false;
    bool FHasWindowRgn = false;
    TRegion FWindowRgn;
};

class TWinControl : public TControl {
    QZ_CLASS(TWinControl, TControl)
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(FControls.size()); }
    TControl* Controls(int Index) const;

    // Places the children again (AlignChildren), once at a time and not while disabled.
    void AlignControls();
    void DisableAlign() { ++FAlignLock; }
    void EnableAlign();

    void SetFocus();
    bool Focused() const;
    bool CanFocus() const;
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool Value);

    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;

protected:
    TWinControl(TComponent* AOwner, QWidget* AWidget);
    // The widget that holds the children's widgets.
    virtual QWidget* ClientWidget() const { return Widget(); }
    // Places the aligned children: top, bottom, left and right ones in turn from the edges, the
    // client-aligned one in the space left; anchored ones keep their distances.
    virtual void AlignChildren();
    // Whether every child is placed by AlignChildren (tool bars), not only aligned ones.
    virtual bool PlacesAllChildren() const { return false; }
    bool WidgetEvent(QObject* Watched, QEvent* Event) override;
    // Key handling of the control itself after its handlers; true when consumed.
    virtual bool KeyDownDefault(Word& Key, TShiftState Shift);
    bool DispatchKey(QObject* Watched, QEvent* Event);
    void InsertControl(TControl* AControl);
    void RemoveControl(TControl* AControl);

    friend class TControl;

private:
    std::vector<TControl*> FControls;
    int FAlignLock = 0;
    bool FAligning = false;
    bool FTabStop = true;
};

// A window control that paints itself: Paint draws the whole client area on Canvas, an
// off-screen bitmap that is copied onto the widget in one step.
class TCustomControl : public TWinControl {
    QZ_CLASS(TCustomControl, TWinControl)
public:
    explicit TCustomControl(TComponent* AOwner);
    ~TCustomControl() override;

    TCanvas& Canvas() { return FBuffer.Canvas(); }
    // Paints the control into its buffer as the screen would show it and answers the image.
    const QImage& PaintToImage();

protected:
    TCustomControl(TComponent* AOwner, QWidget* AWidget);
    virtual void Paint() { }

    // Controls that answer HandlesMessages receive their input as the platform's window
    // messages, in its order: a double click comes as press, release, double click, release
    // (the second press is not delivered); without mouse capture a release outside the control
    // is not delivered; the base classes' handling runs only where a handler calls it.
    virtual bool HandlesMessages() const { return false; }
    virtual void CMMouseEnter() { }
    virtual void CMMouseLeave() { }
    virtual void WMLButtonDown(TShiftState, int, int) { }
    virtual void WMLButtonUp(TShiftState, int, int) { }
    virtual void WMLButtonDblClk(TShiftState, int, int) { }
    virtual void WMRButtonDown(TShiftState, int, int) { }
    virtual void WMRButtonUp(TShiftState, int, int) { }
    virtual void WMSetFocus() { }
    virtual void WMKillFocus() { }
    // The defaults run OnEnter and OnExit.
    virtual void CMEnter();
    virtual void CMExit();
    // The defaults run the platform's key handling (key events, dialog keys and characters).
    virtual void WMKeyDown(Word& Key, TShiftState Shift);
    virtual void WMKeyUp(Word& Key, TShiftState Shift);
    bool MouseCapture() const { return FMouseCapture; }
    void SetMouseCapture(bool Value) { FMouseCapture = Value; }
    bool WidgetEvent(QObject* Watched, QEvent* Event) override;
    // The buffer is prepared (sized, font and colour of the control), Paint runs, the buffer is
    // returned for copying.
    const TPaintBuffer& PaintBuffer();
    friend class TCustomControlWidget;

private:
    TPaintBuffer FBuffer;
    bool FMouseCapture = false;
    QObject* FKeyWatched = nullptr;
    QEvent* FKeyEvent = nullptr;
};

// A canvas that draws on a control: the control's paint handler points it at what it paints.
class TControlCanvas : public TCanvas {
public:
    TControlCanvas() = default;
    TControl* Control() const { return FControl; }
    void SetControl(TControl* Value) { FControl = Value; }

private:
    TControl* FControl = nullptr;
};

class TGraphicControl : public TControl {
    QZ_CLASS(TGraphicControl, TControl)
public:
    explicit TGraphicControl(TComponent* AOwner);

protected:
    TGraphicControl(TComponent* AOwner, QWidget* AWidget);
};

TShiftState ShiftStateFromQt(int Modifiers, int Buttons = 0);
