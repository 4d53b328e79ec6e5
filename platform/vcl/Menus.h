#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Controls.h"

#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class TMenu;
class TCustomImageList;

// A key with its modifiers as the platform packs them: scShift, scCtrl and scAlt over a virtual key.
using TShortCut = Word;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;
TShortCut ShortCut(Word Key, TShiftState Shift);

QZ_DECLARE_EXCEPTION(EMenuError, Exception)

enum TMenuAutoFlag { maAutomatic, maManual, maParent };

class TMenuItem : public TComponent {
    QZ_CLASS(TMenuItem, TComponent)
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    const QString& Hint() const { return FHint; }
    void SetHint(const QString& Value);
    bool Checked() const { return FChecked; }
    void SetChecked(bool Value);
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool Value);
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool Value) { FRadioItem = Value; }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut Value);
    TMenuAutoFlag AutoHotkeys() const { return FAutoHotkeys; }
    void SetAutoHotkeys(TMenuAutoFlag Value) { FAutoHotkeys = Value; }
    bool IsLine() const { return FCaption == QLatin1String("-"); }

    int Count() const { return static_cast<int>(FItems.size()); }
    TMenuItem* Items(int Index) const;
    TMenuItem* Parent() const { return FParent; }
    int MenuIndex() const;
    int IndexOf(TMenuItem* Item) const;
    TMenuItem* Find(const QString& ACaption) const;
    void Add(TMenuItem* Item);
    void Insert(int Index, TMenuItem* Item);
    // Takes the entry out without freeing it.
    void Delete(int Index);
    void Remove(TMenuItem* Item);
    // Frees every sub-entry.
    void Clear();
    // The menu this entry belongs to, or none.
    TMenu* GetParentMenu() const;

    // Runs the entry as a click does.
    virtual void Click();
    TNotifyEvent OnClick;

    QAction* Action() const { return FAction.get(); }
    // The drop-down of this entry's sub-entries (made on first use).
    QMenu* SubMenu();

protected:
    void RefreshIcon();
    friend class TMenu;

private:
    void AttachAction(TMenuItem* Child, int Index);
    void DetachAction(TMenuItem* Child);
    void RegisterShortcut();

    QString FCaption;
    QString FHint;
    bool FChecked = false;
    bool FAutoCheck = false;
    bool FRadioItem = false;
    bool FEnabled = true;
    bool FVisible = true;
    int FImageIndex = -1;
    TShortCut FShortCut = 0;
    TMenuAutoFlag FAutoHotkeys = maParent;
    TMenuItem* FParent = nullptr;
    TMenu* FMenu = nullptr;
    std::vector<TMenuItem*> FItems;
    std::unique_ptr<QAction> FAction;
    std::unique_ptr<QMenu> FSubMenu;
};

class TMenu : public TComponent {
    QZ_CLASS(TMenu, TComponent)
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;

    // The root entry; its sub-entries are the menu's entries.
    TMenuItem* Items() const { return FItems.get(); }
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    TMenuAutoFlag AutoHotkeys() const { return FAutoHotkeys; }
    void SetAutoHotkeys(TMenuAutoFlag Value) { FAutoHotkeys = Value; }

    // Lets the entries' short cuts work inside a widget (the window for a main menu, the control
    // for a popup menu).
    void AddShortcutHost(QWidget* W);
    void RemoveShortcutHost(QWidget* W);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    virtual Qt::ShortcutContext ShortcutContext() const = 0;
    // Displays that show the root entries (a menu bar, a popup).
    virtual void RootAttached(TMenuItem* Item, int Index) = 0;
    virtual void RootDetached(TMenuItem* Item) = 0;

    friend class TMenuItem;

private:
    std::unique_ptr<TMenuItem> FItems;
    TCustomImageList* FImages = nullptr;
    TMenuAutoFlag FAutoHotkeys = maAutomatic;
    std::vector<QPointer<QWidget>> FHosts;
};

class TMainMenu : public TMenu {
    QZ_CLASS(TMainMenu, TMenu)
public:
    explicit TMainMenu(TComponent* AOwner);
    ~TMainMenu() override;
    // The menu bar widget showing the entries (made on first use; parent it where it shows).
    QMenuBar* MenuBar();

protected:
    Qt::ShortcutContext ShortcutContext() const override { return Qt::WindowShortcut; }
    void RootAttached(TMenuItem* Item, int Index) override;
    void RootDetached(TMenuItem* Item) override;

private:
    QPointer<QMenuBar> FBar;
};

class TPopupMenu : public TMenu {
    QZ_CLASS(TPopupMenu, TMenu)
public:
    explicit TPopupMenu(TComponent* AOwner);
    ~TPopupMenu() override;

    // Opens the menu at a screen position; returns at once, the entries act when chosen.
    void Popup(int X, int Y);
    TComponent* PopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* Value) { FPopupComponent = Value; }
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool Value) { FAutoPopup = Value; }
    QMenu* Menu() const;

    TNotifyEvent OnPopup;

protected:
    Qt::ShortcutContext ShortcutContext() const override { return Qt::WidgetWithChildrenShortcut; }
    void RootAttached(TMenuItem* Item, int Index) override;
    void RootDetached(TMenuItem* Item) override;

private:
    TComponent* FPopupComponent = nullptr;
    bool FAutoPopup = true;
};
