/*
 * Models menus as a tree of TMenuItem entries, each owning a QAction that Qt shows and triggers.
 * An entry's children appear in a QMenu made on first use, except the root entry held by a TMenu,
 * whose children go through RootAttached and RootDetached into a menu bar (TMainMenu) or a popup
 * QMenu (TPopupMenu). Insert and Delete keep FItems, the parent link and the Qt widgets in step.
 * Short cuts are also added to the TMenu's host widgets, so they fire while the menu is closed.
 * Icons come from the owning TMenu's image list and are refreshed down the tree whenever the list
 * or an entry changes.
 */
#include "platform/vcl/Menus.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ImgList.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <algorithm>

// The key keeps its low 12 bits and the modifiers take the top bits; Ctrl plus key 0x41 gives
// 0x4041, and Ctrl+Shift gives 0x6041.
TShortCut ShortCut(Word Key, TShiftState Shift)
{
    TShortCut s = Key & 0x0FFF;
    if (Shift.Contains(ssShift))
        s |= scShift;
    if (Shift.Contains(ssCtrl))
        s |= scCtrl;
    if (Shift.Contains(ssAlt))
        s |= scAlt;
    return s;
}

namespace {

QKeySequence KeySequence(TShortCut S)
{
    int key = VirtualKeyToQtKey(static_cast<Word>(S & 0x0FFF));
    // A zero short cut, or a key that VirtualKeyToQtKey cannot map, gives an empty sequence, which
    // removes any short cut from the action.
    if (S == 0 || key == 0)
        return QKeySequence();
    int mods = 0;
    if (S & scShift)
        mods |= Qt::ShiftModifier;
    if (S & scCtrl)
        mods |= Qt::ControlModifier;
    if (S & scAlt)
        mods |= Qt::AltModifier;
    return QKeySequence(mods | key);
}

} // namespace

// ---- TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner)
    : TComponent(AOwner)
    , FAction(std::make_unique<QAction>())
{
    // Every trigger of the action, from a menu, a menu bar or a host's short cut, runs Click.
    QObject::connect(FAction.get(), &QAction::triggered, FAction.get(), [this](bool) { Click(); });
}

// Sub-entries are deleted last-first. Each child's destructor normally takes itself out of FItems
// through Remove; the back check pops it only when that did not happen, so the loop always ends.
TMenuItem::~TMenuItem()
{
    // Sub-entries go with their entry.
    while (!FItems.empty()) {
        TMenuItem* c = FItems.back();
        c->BeforeDestruction();
        delete c;
        if (!FItems.empty() && FItems.back() == c)
            FItems.pop_back();
    }
    // Leaving the parent goes through DetachAction, which takes this action out of the parent's
    // QMenu and the hosts while the action still exists.
    if (FParent)
        FParent->Remove(this);
    FSubMenu.reset();
    FAction.reset();
}

void TMenuItem::SetCaption(const QString& Value)
{
    FCaption = Value;
    // A caption of exactly "-" turns the action into a separator with no text.
    bool line = IsLine();
    FAction->setSeparator(line);
    FAction->setText(line ? QString() : Value);
}

void TMenuItem::SetHint(const QString& Value)
{
    FHint = Value;
    FAction->setStatusTip(Value);
    // The tooltip falls back to the caption when there is no hint.
    FAction->setToolTip(Value.isEmpty() ? FCaption : Value);
}

void TMenuItem::SetChecked(bool Value)
{
    // Qt ignores setChecked on an action that is not checkable, so checkability is switched on
    // first; unchecking drops it again unless AutoCheck needs it.
    FChecked = Value;
    if (Value)
        FAction->setCheckable(true);
    FAction->setChecked(Value);
    if (!Value && !FAutoCheck)
        FAction->setCheckable(false);
}

void TMenuItem::SetAutoCheck(bool Value)
{
    FAutoCheck = Value;
    FAction->setCheckable(Value || FChecked);
}

void TMenuItem::SetEnabled(bool Value)
{
    FEnabled = Value;
    FAction->setEnabled(Value);
}

void TMenuItem::SetVisible(bool Value)
{
    FVisible = Value;
    FAction->setVisible(Value);
}

void TMenuItem::SetImageIndex(int Value)
{
    FImageIndex = Value;
    RefreshIcon();
}

// The icon shows only when the entry belongs to a menu with an image list and the index is not
// negative; the same is done for every sub-entry.
void TMenuItem::RefreshIcon()
{
    TMenu* m = GetParentMenu();
    TCustomImageList* images = m ? m->Images() : nullptr;
    FAction->setIcon(images && FImageIndex >= 0 ? images->Icon(FImageIndex) : QIcon());
    for (TMenuItem* c : FItems)
        c->RefreshIcon();
}

void TMenuItem::SetShortCut(TShortCut Value)
{
    FShortCut = Value;
    FAction->setShortcut(KeySequence(Value));
    RegisterShortcut();
}

// The short cut context is set even for entries without a short cut; the action is added to each
// live host once, and only when it has a short cut.
void TMenuItem::RegisterShortcut()
{
    TMenu* m = GetParentMenu();
    if (!m)
        return;
    FAction->setShortcutContext(m->ShortcutContext());
    if (FShortCut == 0)
        return;
    for (const auto& h : m->FHosts)
        if (h && !h->actions().contains(FAction.get()))
            h->addAction(FAction.get());
}

TMenuItem* TMenuItem::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EMenuError(QStringLiteral("Menu index out of range"));
    return FItems[static_cast<size_t>(Index)];
}

int TMenuItem::MenuIndex() const
{
    return FParent ? FParent->IndexOf(const_cast<TMenuItem*>(this)) : -1;
}

int TMenuItem::IndexOf(TMenuItem* Item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

// Ampersands and case are ignored on both sides, so "open" finds "&Open"; the first match wins.
TMenuItem* TMenuItem::Find(const QString& ACaption) const
{
    QString wanted = ACaption;
    wanted.remove(QLatin1Char('&'));
    for (TMenuItem* c : FItems) {
        QString cap = c->FCaption;
        cap.remove(QLatin1Char('&'));
        if (cap.compare(wanted, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

// Only the root entry has FMenu, so an entry that is not under a TMenu gives null.
TMenu* TMenuItem::GetParentMenu() const
{
    const TMenuItem* i = this;
    while (i->FParent)
        i = i->FParent;
    return i->FMenu;
}

QMenu* TMenuItem::SubMenu()
{
    if (!FSubMenu) {
        FSubMenu = std::make_unique<QMenu>();
        for (TMenuItem* c : FItems)
            FSubMenu->addAction(c->FAction.get());
        // The root's drop-down is not attached to its own action; a popup menu shows it directly.
        if (!FMenu)
            FAction->setMenu(FSubMenu.get());
    }
    return FSubMenu.get();
}

// Called after Child is already in FItems at Index, so Index + 1 is the next sibling; with [A, C]
// and B inserted at 1, B goes before C. A missing or absent sibling appends.
void TMenuItem::AttachAction(TMenuItem* Child, int Index)
{
    if (FMenu) {
        FMenu->RootAttached(Child, Index);
    } else {
        QMenu* sub = SubMenu();
        QList<QAction*> actions = sub->actions();
        QAction* before = (Index + 1 < static_cast<int>(FItems.size()))
            ? FItems[static_cast<size_t>(Index + 1)]->FAction.get()
            : nullptr;
        if (before && !actions.contains(before))
            before = nullptr;
        sub->insertAction(before, Child->FAction.get());
    }
    Child->RefreshIcon();
    // A child that brings its own sub-entries has its whole subtree registered with the hosts.
    std::function<void(TMenuItem*)> reg = [&](TMenuItem* i) {
        i->RegisterShortcut();
        for (TMenuItem* c : i->FItems)
            reg(c);
    };
    reg(Child);
}

// Runs while Child is still in FItems and linked, so its actions are taken out of the display and
// of every host down its subtree.
void TMenuItem::DetachAction(TMenuItem* Child)
{
    if (FMenu)
        FMenu->RootDetached(Child);
    else if (FSubMenu)
        FSubMenu->removeAction(Child->FAction.get());
    if (TMenu* m = GetParentMenu()) {
        std::function<void(TMenuItem*)> unreg = [&](TMenuItem* i) {
            for (const auto& h : m->FHosts)
                if (h)
                    h->removeAction(i->FAction.get());
            for (TMenuItem* c : i->FItems)
                unreg(c);
        };
        unreg(Child);
    }
}

void TMenuItem::Add(TMenuItem* Item)
{
    Insert(Count(), Item);
}

void TMenuItem::Insert(int Index, TMenuItem* Item)
{
    if (!Item)
        return;
    // An entry already under a parent is refused rather than moved; it must be deleted from that
    // parent first.
    if (Item->FParent)
        throw EMenuError(QStringLiteral("Menu inserted twice"));
    if (Index < 0 || Index > Count())
        throw EMenuError(QStringLiteral("Menu index out of range"));
    // The link is made before AttachAction so that the child's GetParentMenu finds the menu for
    // its icon and short cut.
    FItems.insert(FItems.begin() + Index, Item);
    Item->FParent = this;
    AttachAction(Item, Index);
}

// The entry is detached from the widgets, unlinked and returned to the caller's care; it is not
// freed.
void TMenuItem::Delete(int Index)
{
    TMenuItem* item = Items(Index);
    DetachAction(item);
    FItems.erase(FItems.begin() + Index);
    item->FParent = nullptr;
}

void TMenuItem::Remove(TMenuItem* Item)
{
    int i = IndexOf(Item);
    if (i < 0)
        throw EMenuError(QStringLiteral("Sub-menu is not in menu"));
    Delete(i);
}

void TMenuItem::Clear()
{
    // Each freed child leaves FItems through its destructor, which is what makes the loop advance.
    while (!FItems.empty()) {
        TMenuItem* c = FItems.back();
        c->Free();
    }
}

void TMenuItem::Click()
{
    if (!FEnabled)
        return;
    // Without AutoCheck, Qt's own toggle of a checkable action is undone so the check mark follows
    // FChecked only.
    if (FAutoCheck)
        SetChecked(!FChecked);
    else
        FAction->setChecked(FChecked);
    if (OnClick)
        SafeInvoke([this] { OnClick(this); });
}

// ---- TMenu

TMenu::TMenu(TComponent* AOwner)
    : TComponent(AOwner)
    , FItems(std::make_unique<TMenuItem>(nullptr))
{
    // Only this root entry has FMenu set; GetParentMenu walks up to it.
    FItems->FMenu = this;
}

TMenu::~TMenu()
{
    // The root and its tree go before the image-list notification is dropped.
    FItems->BeforeDestruction();
    FItems.reset();
    if (FImages)
        FImages->RemoveFreeNotification(this);
}

void TMenu::SetImages(TCustomImageList* Value)
{
    if (FImages == Value)
        return;
    SetNotifiedReference(FImages, Value);
    FItems->RefreshIcon();
}

void TMenu::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FImages) {
        FImages = nullptr;
        FItems->RefreshIcon();
    }
}

// Null and already known widgets are ignored; every entry already in the menu is registered with
// the new host.
void TMenu::AddShortcutHost(QWidget* W)
{
    if (!W)
        return;
    for (const auto& h : FHosts)
        if (h == W)
            return;
    FHosts.emplace_back(W);
    std::function<void(TMenuItem*)> reg = [&](TMenuItem* i) {
        i->RegisterShortcut();
        for (TMenuItem* c : i->FItems)
            reg(c);
    };
    for (TMenuItem* c : FItems->FItems)
        reg(c);
}

void TMenu::RemoveShortcutHost(QWidget* W)
{
    if (!W)
        return;
    std::function<void(TMenuItem*)> unreg = [&](TMenuItem* i) {
        W->removeAction(i->FAction.get());
        for (TMenuItem* c : i->FItems)
            unreg(c);
    };
    for (TMenuItem* c : FItems->FItems)
        unreg(c);
    // Hosts already destroyed, which QPointer shows as null, are pruned at the same time as W.
    FHosts.erase(std::remove_if(FHosts.begin(), FHosts.end(), [W](const QPointer<QWidget>& h) { return !h || h == W; }),
        FHosts.end());
}

// ---- TMainMenu

TMainMenu::TMainMenu(TComponent* AOwner)
    : TMenu(AOwner)
{
}

TMainMenu::~TMainMenu()
{
    // Entries are freed while the bar still exists, so their actions can be taken out of it; the
    // bar may already have gone with a parent widget, in which case the QPointer is null.
    Items()->Clear();
    delete FBar.data();
}

QMenuBar* TMainMenu::MenuBar()
{
    // A non-native bar stays inside the window rather than moving to a system menu bar; the bar
    // also becomes a short cut host.
    if (!FBar) {
        FBar = new QMenuBar;
        FBar->setNativeMenuBar(false);
        for (int i = 0; i < Items()->Count(); ++i)
            FBar->addAction(Items()->Items(i)->Action());
        AddShortcutHost(FBar);
    }
    return FBar;
}

void TMainMenu::RootAttached(TMenuItem* Item, int Index)
{
    // Before the bar exists nothing is shown; MenuBar adds all root entries when it is made.
    if (!FBar)
        return;
    QAction* before = Index + 1 < Items()->Count() ? Items()->Items(Index + 1)->Action() : nullptr;
    FBar->insertAction(before, Item->Action());
}

void TMainMenu::RootDetached(TMenuItem* Item)
{
    if (FBar)
        FBar->removeAction(Item->Action());
}

// ---- TPopupMenu

TPopupMenu::TPopupMenu(TComponent* AOwner)
    : TMenu(AOwner)
{
}

TPopupMenu::~TPopupMenu()
{
    Items()->Clear();
}

QMenu* TPopupMenu::Menu() const
{
    return Items()->SubMenu();
}

void TPopupMenu::Popup(int X, int Y)
{
    // OnPopup runs before the menu opens, so its handler can still change the entries.
    if (OnPopup)
        SafeInvoke([this] { OnPopup(this); });
    Menu()->popup(QPoint(X, Y));
}

void TPopupMenu::RootAttached(TMenuItem* Item, int Index)
{
    QMenu* m = Items()->SubMenu();
    QAction* before = Index + 1 < Items()->Count() ? Items()->Items(Index + 1)->Action() : nullptr;
    // A next entry not yet in the QMenu would make insertAction fail, so the action is appended
    // instead.
    if (before && !m->actions().contains(before))
        before = nullptr;
    m->insertAction(before, Item->Action());
}

void TPopupMenu::RootDetached(TMenuItem* Item)
{
    Items()->SubMenu()->removeAction(Item->Action());
}
