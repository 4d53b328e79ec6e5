#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/WindowHook.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QEventLoop;
class QMenu;
class TFormFrame;
class TMainMenu;
class TButton;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrClose = 8;
constexpr TModalResult mrHelp = 9;
constexpr TModalResult mrAll = 12;
constexpr TModalResult mrNoToAll = 13;
constexpr TModalResult mrYesToAll = 14;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TPosition { poDesigned, poDefault, poScreenCenter, poMainFormCenter, poOwnerFormCenter };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TEnumSet<TBorderIcon>;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TScrollingWinControl : public TWinControl {
    QZ_CLASS(TScrollingWinControl, TWinControl)
public:
    explicit TScrollingWinControl(TComponent* AOwner);

protected:
    TScrollingWinControl(TComponent* AOwner, QWidget* AWidget);
};

class TCustomFrame : public TScrollingWinControl {
    QZ_CLASS(TCustomFrame, TScrollingWinControl)
public:
    explicit TCustomFrame(TComponent* AOwner);
};

// Own frames derive from TFrame and declare their own class name with QZ_CLASS.
class TFrame : public TCustomFrame {
    QZ_CLASS(TFrame, TCustomFrame)
public:
    explicit TFrame(TComponent* AOwner);
};

class TCustomForm : public TScrollingWinControl {
    QZ_CLASS(TCustomForm, TScrollingWinControl)
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;

    // Fires OnCreate once; the form's constructor or the application's CreateForm calls it
    // after the components are built.
    void DoCreate();
    // Fires OnDestroy once.
    void DoDestroy();
    void BeforeDestruction() override;

    void SetVisible(bool Value) override;
    void SetParent(TWinControl* AParent) override;
    // A hooked window procedure sees every change of place or size first (WM_WINDOWPOSCHANGING)
    // and may alter it, whether the user or the program makes it.
    void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override;
    TModalResult ShowModal();
    void Close();
    void Release();
    bool CloseQuery();

    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult Value);
    bool Modal() const { return FModalLoop != nullptr; }

    bool KeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool Value) { FKeyPreview = Value; }
    // Scaling to the screen's resolution, scroll bars and sizing to the contents (kept as set).
    bool Scaled() const { return FScaled; }
    void SetScaled(bool Value) { FScaled = Value; }
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool Value) { FAutoScroll = Value; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) { FAutoSize = Value; }

    TWindowState WindowState() const;
    void SetWindowState(TWindowState Value);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);

    // The buttons of the caption bar (the system menu gives the others).
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons Value) { FBorderIcons = Value; }

    // The window procedure's hook (WindowHook.h): while one is set it may take the frame over;
    // none gives the window system's frame back. The form's controls then live in a client area
    // inside the non-client margins.
    void SetWindowHook(TWindowHook* Hook);
    TWindowHook* WindowHook() const;
    // Asks the hook for the client rectangle again and repaints the frame (SWP_FRAMECHANGED).
    void FrameChanged();
    // Repaints the frame (WM_NCPAINT).
    void PaintFrame();
    // WM_SYSCOMMAND: SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, SC_CLOSE and SC_KEYMENU (the system
    // menu).
    void SysCommand(unsigned Command);
    // Maximised (IsZoomed).
    bool Zoomed() const;
    // The window's surface (GetWindowDC): what is drawn on it shows in the non-client margins at
    // once and stays until the frame is painted again.
    TCanvas& WindowCanvas();
    // The form's icon (the application's when it has none) at Size pixels; null when neither has
    // one.
    QImage IconImage(int Size) const;
    // The system menu while it is open, none otherwise.
    QMenu* SystemMenu() const;
    // The widths of the non-client margins (Left, Top, Right, Bottom).
    TRect NonClientMargins() const;
    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int Value) override;
    void SetClientHeight(int Value) override;

    TWinControl* ActiveControl() const;
    void SetActiveControl(TWinControl* Value);
    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* Value);
    bool Active() const;
    void BringToFront();

    // The button clicked by Enter or Escape when the focused control does not use the key; the
    // key is offered to every control first (CMDialogKey).
    void DialogKey(Word Key);
    // Offers an accelerator character to every visible control in turn until one takes it.
    bool DialogChar(QChar Ch);

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

protected:
    QString GetText() const override;
    void SetTextValue(const QString& Value) override;
    bool WidgetEvent(QObject* Watched, QEvent* Event) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    QWidget* ClientWidget() const override;

private:
    void PlaceOnShow();

    std::unique_ptr<TFormFrame> FFrame;
    TBorderIcons FBorderIcons { biSystemMenu, biMinimize, biMaximize };
    TModalResult FModalResult = mrNone;
    QEventLoop* FModalLoop = nullptr;
    bool FKeyPreview = false;
    bool FScaled = true;
    bool FAutoScroll = true;
    bool FAutoSize = false;
    bool FCreated = false;
    bool FDestroyed = false;
    bool FClosing = false;
    bool FPlaced = false;
    TPosition FPosition = poDesigned;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TMainMenu* FMenu = nullptr;
};

// Own forms derive from TForm and declare their own class name with QZ_CLASS.
class TForm : public TCustomForm {
    QZ_CLASS(TForm, TCustomForm)
public:
    explicit TForm(TComponent* AOwner);
};

using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

class TApplication : public TComponent {
    QZ_CLASS(TApplication, TComponent)
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    void Initialize();
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value);
    TCustomForm* MainForm() const { return FMainForm; }
    QString ExeName() const;

    // Creates a form owned by the application; the first one becomes the main form.
    template <typename T>
    void CreateForm(T*& Reference)
    {
        Reference = new T(this);
        if (!FMainForm)
            FMainForm = Reference;
        Reference->DoCreate();
    }

    // Shows the main form and handles messages until it closes or Terminate is called.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    void ProcessMessages();

    // The default exception display: an error box with the exception's message.
    void HandleException(const std::exception& E);
    void ShowException(const std::exception& E);
    TExceptionEvent OnException;

    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool Value) { FShowHint = Value; }

    // Run when the application becomes the active one (one of its windows gets the focus after
    // none had it) and when it stops being so.
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;

    void MainFormClosed(TCustomForm* Form);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void ConnectActivation();

    QString FTitle;
    TCustomForm* FMainForm = nullptr;
    bool FActivationConnected = false;
    bool FTerminated = false;
    bool FRunning = false;
    bool FShowHint = true;
};

struct TMonitorInfo {
    int MonitorNum = 0;
    bool Primary = false;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    // The part of the monitor not covered by panels of the desktop.
    int WorkLeft = 0;
    int WorkTop = 0;
    int WorkWidth = 0;
    int WorkHeight = 0;
};

class TScreen : public TComponent {
    QZ_CLASS(TScreen, TComponent)
public:
    explicit TScreen(TComponent* AOwner);

    int FormCount() const { return static_cast<int>(FForms.size()); }
    TCustomForm* Forms(int Index) const;
    TCustomForm* ActiveForm() const { return FActiveForm; }

    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor Value);

    int MonitorCount() const;
    TMonitorInfo Monitors(int Index) const;
    // The monitor showing most of a rectangle (the primary one when none does).
    TMonitorInfo MonitorFromRect(int Left, int Top, int Width, int Height) const;
    int Width() const;
    int Height() const;

    TNotifyEvent OnActiveFormChange;

    // Called by the forms themselves.
    void AddForm(TCustomForm* Form);
    void RemoveForm(TCustomForm* Form);
    void SetActiveForm(TCustomForm* Form);

private:
    void Connect();
    std::vector<TCustomForm*> FForms;
    TCustomForm* FActiveForm = nullptr;
    TCursor FCursor = crDefault;
    bool FConnected = false;
};

extern TApplication* Application;
extern TScreen* Screen;
