/*
 * Builds the tree-view and list-view controls on top of a Qt tree widget. Each Qt row is a
 * TTreeNodeItem or a TListItemWidgetItem that embeds its node or item and stores that object's
 * address under NodeRole. FromItem uses this to map a row back to its node without a separate
 * table, and nodes and items read and write their text, icon, selection and expansion directly on
 * the row. A node or item is freed by deleting its Qt item; that destructor reports to the view
 * through NodeDeleting or ItemDeleting, which fires OnDeletion and detaches the object. Delegates
 * and the tree's drawRow run OnCustomDrawItem through CustomDraw to recolour rows, and Qt signals
 * are forwarded to the views' events.
 */
#include "platform/vcl/ComCtrls.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>

namespace {

// A custom item role under which column 0 of each row stores the address of the node or item it
// embeds; the tree and the list share it, and both FromItem functions read it back.
constexpr int NodeRole = Qt::UserRole + 71;

// Builds a row icon from an image list. The icon is empty when there is no list or Normal is
// negative. The Selected image is added for the selected mode only when it is a different,
// non-negative index with a non-null pixmap; for example, Normal 2 with Selected 2 shows one image
// in both states.
QIcon NodeIcon(TCustomImageList* Images, int Normal, int Selected)
{
    if (!Images || Normal < 0)
        return QIcon();
    QIcon icon = Images->Icon(Normal);
    if (Selected >= 0 && Selected != Normal) {
        QPixmap sel = Images->Pixmap(Selected);
        if (!sel.isNull())
            icon.addPixmap(sel, QIcon::Selected);
    }
    return icon;
}

} // namespace

// The item of the Qt tree that carries a node.
class TTreeNodeItem : public QTreeWidgetItem {
public:
    TTreeNodeItem()
    {
        // The node is a member of its item, so its address stays valid for exactly as long as the
        // item does; storing it in the item's data is what FromItem relies on.
        FNode.FItem = this;
        setData(0, NodeRole, QVariant::fromValue<void*>(&FNode));
    }
    ~TTreeNodeItem() override
    {
        // Children go first, each announcing its deletion.
        while (childCount() > 0)
            delete child(childCount() - 1);
        // A node with a null FTree, such as one whose view has already detached it, is deleted
        // without telling any view.
        if (FNode.FTree)
            FNode.FTree->NodeDeleting(&FNode);
    }
    TTreeNode FNode;
};

namespace {

// Presets the canvas as the default drawing would paint the row, runs the handler and puts what
// it chose on the item's style options.
template <typename Handler>
bool CustomDraw(TCanvas& Canvas, QWidget* View, QPainter* Painter, QStyleOptionViewItem& Opt, Handler&& Run)
{
    // The state flags mirror the style option, so the handler sees the row as the default painting
    // would.
    TCustomDrawState state;
    bool selected = Opt.state & QStyle::State_Selected;
    if (selected)
        state.Include(cdsSelected);
    if (Opt.state & QStyle::State_HasFocus)
        state.Include(cdsFocused);
    if (!(Opt.state & QStyle::State_Enabled))
        state.Include(cdsDisabled);
    Canvas.Font().AssignQFont(Opt.font);
    Canvas.Font().SetColor(selected ? clHighlightText : clWindowText);
    Canvas.Brush().SetStyle(bsSolid);
    Canvas.Brush().SetColor(selected ? clHighlight : clWindow);
    TColor font = Canvas.Font().Color();
    TColor brush = Canvas.Brush().Color();
    // The handler may clear defaultDraw to take over the row entirely; false is then returned and
    // the caller paints nothing more.
    bool defaultDraw = true;
    Run(state, defaultDraw);
    if (!defaultDraw)
        return false;
    TColor newFont = Canvas.Font().Color();
    TColor newBrush = Canvas.Brush().Color();
    // Example: on an unselected row the preset is window text on a window brush. A handler that
    // only sets a yellow brush gets the row filled yellow and drawn as unselected. A handler that
    // leaves both colours alone on a selected row keeps the style's own highlight.
    if (newBrush != brush || !selected) {
        QColor bg = ColorToQColor(newBrush);
        Painter->fillRect(Opt.rect, bg);
        Opt.backgroundBrush = bg;
        Opt.palette.setColor(QPalette::Highlight, bg);
        // Drawn as a plain row so the chosen colours are the ones seen.
        if (newBrush != brush)
            Opt.state &= ~QStyle::State_Selected;
    }
    // The text colour goes to both normal and highlighted text, so the handler's font colour shows
    // whether or not the row stays drawn as selected.
    if (newFont != font || !selected) {
        QColor fg = ColorToQColor(newFont);
        Opt.palette.setColor(QPalette::Text, fg);
        Opt.palette.setColor(QPalette::HighlightedText, fg);
    }
    // Bold and italic are taken from the canvas font's style as it stands after the handler ran.
    Opt.font.setBold(Canvas.Font().Style().Contains(fsBold));
    Opt.font.setItalic(Canvas.Font().Style().Contains(fsItalic));
    (void)View;
    return true;
}

// Paints one cell with the widget's own style, or with the application style when the option
// carries no widget.
void DrawItem(QPainter* Painter, const QStyleOptionViewItem& Opt)
{
    const QWidget* w = Opt.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &Opt, Painter, w);
}

} // namespace

class TTreeViewDelegate : public QStyledItemDelegate {
public:
    explicit TTreeViewDelegate(TTreeView* T)
        : FTree(T)
    {
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        // Without a handler, or when no Qt item belongs to the index, the cell is drawn unchanged.
        if (FTree->OnCustomDrawItem) {
            auto* item = static_cast<TTreeNodeItem*>(FTree->Tree()->itemFromIndex(Index));
            if (item) {
                bool draw = CustomDraw(FTree->Canvas(), FTree->Tree(), Painter, opt, [&](TCustomDrawState state, bool& def) {
                    SafeInvoke([&] { FTree->OnCustomDrawItem(FTree, &item->FNode, state, def); });
                });
                if (!draw)
                    return;
            }
        }
        DrawItem(Painter, opt);
    }

private:
    TTreeView* FTree;
};

// The Qt tree of a tree view. With row select the colours a custom-draw handler chooses fill the
// whole row, indentation included, as the item's own cell does.
class TTreeWidget final : public QTreeWidget {
public:
    TTreeView* FTree = nullptr;

protected:
    // The full viewport width of the row is filled first only when RowBackground yields a colour,
    // so the indentation and branch area share the handler's colour instead of the view's
    // background.
    void drawRow(
        QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QColor bg;
        if (RowBackground(Option, Index, bg)) {
            Painter->fillRect(QRect(0, Option.rect.y(), viewport()->width(), Option.rect.height()), bg);
            // A selected row's branch area is painted in the highlight colour: make it the row's.
            QStyleOptionViewItem opt(Option);
            for (const auto group : { QPalette::Active, QPalette::Inactive })
                opt.palette.setColor(group, QPalette::Highlight, bg);
            QTreeWidget::drawRow(Painter, opt, Index);
            return;
        }
        QTreeWidget::drawRow(Painter, Option, Index);
    }

private:
    // Runs the handler as the item's drawing will and tells the row colour it leads to.
    bool RowBackground(const QStyleOptionViewItem& Option, const QModelIndex& Index, QColor& Bg) const
    {
        // Does nothing unless the view is still attached (its destructor clears FTree), row select
        // is on, and a handler is set.
        if (!FTree || !FTree->RowSelect() || !FTree->OnCustomDrawItem)
            return false;
        auto* item = static_cast<TTreeNodeItem*>(itemFromIndex(Index));
        if (!item)
            return false;
        // The state is rebuilt from the selection model, the current index and the focus, matching
        // what the delegate's style option reports for the same cell.
        const bool selected = selectionModel() && selectionModel()->isSelected(Index);
        TCustomDrawState state;
        if (selected)
            state.Include(cdsSelected);
        if (currentIndex() == Index && hasFocus())
            state.Include(cdsFocused);
        if (!isEnabled())
            state.Include(cdsDisabled);
        TCanvas& canvas = FTree->Canvas();
        canvas.Font().AssignQFont(Option.font);
        canvas.Font().SetColor(selected ? clHighlightText : clWindowText);
        canvas.Brush().SetStyle(bsSolid);
        canvas.Brush().SetColor(selected ? clHighlight : clWindow);
        const TColor brush = canvas.Brush().Color();
        bool defaultDraw = true;
        // The handler runs here and again when the delegate paints the cell, so it should give the
        // same answer for the same node and state.
        SafeInvoke([&] { FTree->OnCustomDrawItem(FTree, &item->FNode, state, defaultDraw); });
        // A selected row whose brush stayed at the highlight colour keeps the style's selection
        // painting, and a row whose default drawing was turned off is left to the handler.
        if (!defaultDraw || (selected && canvas.Brush().Color() == brush))
            return false;
        Bg = ColorToQColor(canvas.Brush().Color());
        return true;
    }
};

// ---- TTreeNode

TTreeNode* TTreeNode::FromItem(QTreeWidgetItem* Item)
{
    // Reads back the node address stored under NodeRole; a null item gives a null node.
    return Item ? static_cast<TTreeNode*>(Item->data(0, NodeRole).value<void*>()) : nullptr;
}

TTreeNodes* TTreeNode::Owner() const
{
    return FTree ? FTree->Items() : nullptr;
}

QString TTreeNode::Text() const
{
    return FItem->text(0);
}

void TTreeNode::SetText(const QString& Value)
{
    FItem->setText(0, Value);
}

void TTreeNode::RefreshIcon()
{
    // The icon is rebuilt from the view's image list; a node that is no longer attached to a view
    // gets an empty icon.
    FItem->setIcon(0, NodeIcon(FTree ? FTree->FImages : nullptr, FImageIndex, FSelectedIndex));
}

void TTreeNode::SetImageIndex(int Value)
{
    FImageIndex = Value;
    RefreshIcon();
}

void TTreeNode::SetSelectedIndex(int Value)
{
    FSelectedIndex = Value;
    RefreshIcon();
}

TTreeNode* TTreeNode::Parent() const
{
    return FromItem(FItem->parent());
}

int TTreeNode::Count() const
{
    return FItem->childCount();
}

TTreeNode* TTreeNode::Item(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FromItem(FItem->child(Index));
}

TTreeNode* TTreeNode::getFirstChild() const
{
    return Count() > 0 ? FromItem(FItem->child(0)) : nullptr;
}

TTreeNode* TTreeNode::GetLastChild() const
{
    return Count() > 0 ? FromItem(FItem->child(Count() - 1)) : nullptr;
}

// Top-level nodes have no parent item, so their siblings come from the tree widget's list of
// top-level items.
TTreeNode* TTreeNode::getNextSibling() const
{
    QTreeWidgetItem* p = FItem->parent();
    int i = Index() + 1;
    if (p)
        return i < p->childCount() ? FromItem(p->child(i)) : nullptr;
    QTreeWidget* t = FItem->treeWidget();
    return t && i < t->topLevelItemCount() ? FromItem(t->topLevelItem(i)) : nullptr;
}

TTreeNode* TTreeNode::getPrevSibling() const
{
    QTreeWidgetItem* p = FItem->parent();
    int i = Index() - 1;
    // The first child (index 0) has no previous sibling, and neither does a node outside any tree
    // (index -1).
    if (i < 0)
        return nullptr;
    if (p)
        return FromItem(p->child(i));
    QTreeWidget* t = FItem->treeWidget();
    return t ? FromItem(t->topLevelItem(i)) : nullptr;
}

// A preorder walk: the first child if there is one, otherwise the next sibling of this node or of
// its nearest ancestor that has one. For top-level nodes A (children B and C) and D, the walk goes
// A, B, C, D and then ends.
TTreeNode* TTreeNode::GetNext() const
{
    if (Count() > 0)
        return getFirstChild();
    for (const TTreeNode* n = this; n; n = n->Parent())
        if (TTreeNode* s = n->getNextSibling())
            return s;
    return nullptr;
}

int TTreeNode::Level() const
{
    // Counts the parent items above this one: a top-level node is level 0 and its child is level
    // 1.
    int l = 0;
    for (QTreeWidgetItem* p = FItem->parent(); p; p = p->parent())
        ++l;
    return l;
}

int TTreeNode::Index() const
{
    // A node that has not been inserted into a tree yet, or no longer is, has index -1.
    if (QTreeWidgetItem* p = FItem->parent())
        return p->indexOfChild(FItem);
    QTreeWidget* t = FItem->treeWidget();
    return t ? t->indexOfTopLevelItem(FItem) : -1;
}

// The position in the preorder walk, counted from the first top-level node; each call walks the
// nodes from the start.
int TTreeNode::AbsoluteIndex() const
{
    int i = 0;
    for (TTreeNode* n = FTree->Items()->GetFirstNode(); n; n = n->GetNext(), ++i)
        if (n == this)
            return i;
    return -1;
}

bool TTreeNode::Expanded() const
{
    return FItem->isExpanded();
}

void TTreeNode::SetExpanded(bool Value)
{
    FItem->setExpanded(Value);
}

void TTreeNode::Expand(bool Recurse)
{
    FItem->setExpanded(true);
    // A recursive call expands or collapses the whole subtree, and the next method does the same
    // for collapsing.
    if (Recurse)
        for (int i = 0; i < Count(); ++i)
            Item(i)->Expand(true);
}

void TTreeNode::Collapse(bool Recurse)
{
    FItem->setExpanded(false);
    if (Recurse)
        for (int i = 0; i < Count(); ++i)
            Item(i)->Collapse(true);
}

bool TTreeNode::Selected() const
{
    // Selection means being the view's single current node; a node is selected only when the
    // view's Selected returns it.
    return FTree && FTree->Selected() == this;
}

void TTreeNode::SetSelected(bool Value)
{
    if (!FTree)
        return;
    // Deselecting a node that is not selected leaves the view's selection as it is.
    if (Value)
        FTree->SetSelected(this);
    else if (Selected())
        FTree->SetSelected(nullptr);
}

bool TTreeNode::Focused() const
{
    return FTree && FTree->Tree()->currentItem() == FItem;
}

void TTreeNode::MakeVisible()
{
    // Every ancestor is expanded first, because a row inside a collapsed parent cannot be scrolled
    // to.
    for (QTreeWidgetItem* p = FItem->parent(); p; p = p->parent())
        p->setExpanded(true);
    if (FTree)
        FTree->Tree()->scrollToItem(FItem);
}

bool TTreeNode::IsVisible() const
{
    // Visible here only means that all ancestors are expanded; the scroll position is not checked.
    for (QTreeWidgetItem* p = FItem->parent(); p; p = p->parent())
        if (!p->isExpanded())
            return false;
    return true;
}

void TTreeNode::Delete()
{
    // Deleting the owning Qt item frees this node too, since the node is a member of that item;
    // nothing belonging to the node may be used after this call.
    delete static_cast<TTreeNodeItem*>(FItem);
}

void TTreeNode::DeleteChildren()
{
    // Children are deleted from the last one backwards, and each reports its own deletion and its
    // subtree's.
    while (FItem->childCount() > 0)
        delete static_cast<TTreeNodeItem*>(FItem->child(FItem->childCount() - 1));
}

// ---- TTreeNodes

TTreeNodes::TTreeNodes(TTreeView* Owner)
    : FTree(Owner)
{
}

// Every node is created here; its view and data are set before insertion, so the node is complete
// when Qt adds the row.
TTreeNode* TTreeNodes::Make(QTreeWidgetItem* Parent, int Index, const QString& S, void* Data)
{
    auto* item = new TTreeNodeItem;
    item->FNode.FTree = FTree;
    item->FNode.FData = Data;
    item->setText(0, S);
    if (Parent)
        Parent->insertChild(Index, item);
    else
        FTree->Tree()->insertTopLevelItem(Index, item);
    return &item->FNode;
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const QString& S)
{
    return AddObject(Sibling, S, nullptr);
}

TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const QString& S, void* Data)
{
    // Appends a new last sibling at Sibling's level; a null Sibling appends a new top-level node.
    QTreeWidgetItem* parent = Sibling ? Sibling->FItem->parent() : nullptr;
    int index = parent ? parent->childCount() : FTree->Tree()->topLevelItemCount();
    return Make(parent, index, S, Data);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const QString& S)
{
    return AddChildObject(Parent, S, nullptr);
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const QString& S, void* Data)
{
    // Appends the node as the last child of Parent, or as a top-level node when Parent is null.
    QTreeWidgetItem* parent = Parent ? Parent->FItem : nullptr;
    int index = parent ? parent->childCount() : FTree->Tree()->topLevelItemCount();
    return Make(parent, index, S, Data);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, const QString& S)
{
    if (!Sibling)
        return Add(nullptr, S);
    // The new node takes Sibling's index, so it lands just before Sibling, which moves down by
    // one.
    return Make(Sibling->FItem->parent(), Sibling->Index(), S, nullptr);
}

void TTreeNodes::Delete(TTreeNode* Node)
{
    if (Node)
        Node->Delete();
}

void TTreeNodes::Clear()
{
    QTreeWidget* t = FTree->Tree();
    // FClearing stops the currentItemChanged handler from firing OnChange, and stops NodeDeleting
    // from moving the current item, while every node is removed.
    FTree->FClearing = true;
    while (t->topLevelItemCount() > 0)
        delete static_cast<TTreeNodeItem*>(t->topLevelItem(t->topLevelItemCount() - 1));
    FTree->FClearing = false;
}

int TTreeNodes::Count() const
{
    // Counts every node in the preorder walk, not only the top-level ones, so each call costs one
    // full walk; Item below walks in the same way.
    int n = 0;
    for (TTreeNode* c = GetFirstNode(); c; c = c->GetNext())
        ++n;
    return n;
}

TTreeNode* TTreeNodes::Item(int Index) const
{
    int i = 0;
    for (TTreeNode* c = GetFirstNode(); c; c = c->GetNext(), ++i)
        if (i == Index)
            return c;
    // Reached when Index is negative or past the last node in the walk.
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

TTreeNode* TTreeNodes::GetFirstNode() const
{
    QTreeWidget* t = FTree->Tree();
    return t->topLevelItemCount() > 0 ? TTreeNode::FromItem(t->topLevelItem(0)) : nullptr;
}

void TTreeNodes::BeginUpdate()
{
    // Nested calls are counted: only the first call turns painting off, and only the matching last
    // EndUpdate turns it back on. For example, Begin, Begin, End leaves updates off, and an
    // EndUpdate at a count of zero is ignored.
    if (FUpdateCount++ == 0)
        FTree->Tree()->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        FTree->Tree()->setUpdatesEnabled(true);
}

// ---- TTreeView

TCustomTreeView::TCustomTreeView(TComponent* AOwner, QWidget* AWidget)
    : TWinControl(AOwner, AWidget)
{
    SetDefaultColor(clWindow, false);
}

int TCustomTreeView::ColorRole() const
{
    // The control's colour maps to the palette's Base role, which is the background of item views.
    return QPalette::Base;
}

TTreeView::TTreeView(TComponent* AOwner)
    : TCustomTreeView(AOwner, new TTreeWidget)
    , FItems(std::make_unique<TTreeNodes>(this))
{
    QTreeWidget* t = Tree();
    // The Qt tree gets a back-pointer so that its drawRow can reach the view's handler and
    // settings.
    static_cast<TTreeWidget*>(t)->FTree = this;
    t->setHeaderHidden(true);
    t->setColumnCount(1);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setItemDelegate(new TTreeViewDelegate(this));
    t->setExpandsOnDoubleClick(true);
    SetBounds(0, 0, 121, 97);
    // The tree is the context of each connection, so the connections end when the widget does;
    // OnChange is held back while the view is clearing or being destroyed.
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this](QTreeWidgetItem* now, QTreeWidgetItem*) {
        if (FClearing || Destroying())
            return;
        if (OnChange)
            SafeInvoke([&] { OnChange(this, TTreeNode::FromItem(now)); });
    });
    QObject::connect(t, &QTreeWidget::itemExpanded, t, [this](QTreeWidgetItem* i) {
        if (OnExpanded)
            SafeInvoke([&] { OnExpanded(this, TTreeNode::FromItem(i)); });
    });
    QObject::connect(t, &QTreeWidget::itemCollapsed, t, [this](QTreeWidgetItem* i) {
        if (OnCollapsed)
            SafeInvoke([&] { OnCollapsed(this, TTreeNode::FromItem(i)); });
    });
}

TTreeView::~TTreeView()
{
    // The back-pointer is cleared first so drawRow stops calling into the view. BeginDestroy then
    // keeps NodeDeleting from moving the current item and SetImages from refreshing icons, and
    // SetImages(nullptr) drops the free notification on the image list.
    static_cast<TTreeWidget*>(Tree())->FTree = nullptr;
    BeginDestroy();
    FItems->Clear();
    SetImages(nullptr);
}

QTreeWidget* TTreeView::Tree() const
{
    return static_cast<QTreeWidget*>(Widget());
}

void TTreeView::NodeDeleting(TTreeNode* Node)
{
    if (Tree() && Tree()->currentItem() == Node->FItem && !FClearing && !Destroying()) {
        // The selection moves before the node goes, as the platform's tree does it.
        Tree()->setCurrentItem(nullptr);
    }
    // OnDeletion is told while the node's Qt item and its data still exist; the node is detached
    // only after that.
    if (OnDeletion)
        SafeInvoke([&] { OnDeletion(this, Node); });
    Node->FTree = nullptr;
}

TTreeNode* TTreeView::Selected() const
{
    QTreeWidgetItem* i = Tree()->currentItem();
    return i && i->isSelected() ? TTreeNode::FromItem(i) : (i ? TTreeNode::FromItem(i) : nullptr);
}

void TTreeView::SetSelected(TTreeNode* Node)
{
    // A null node clears both the selection and the current item, which leaves Selected returning
    // null.
    if (!Node) {
        Tree()->clearSelection();
        Tree()->setCurrentItem(nullptr);
        return;
    }
    // The node becomes both current and selected; Selected reads back the current item.
    Tree()->setCurrentItem(Node->FItem);
    Node->FItem->setSelected(true);
}

TTreeNode* TTreeView::GetNodeAt(int X, int Y) const
{
    return TTreeNode::FromItem(Tree()->itemAt(X, Y));
}

TTreeNode* TTreeView::TopItem() const
{
    // Probes the point (1, 1) of the viewport, the row at its top edge; the result is null when no
    // row is shown there.
    return TTreeNode::FromItem(Tree()->itemAt(1, 1));
}

void TTreeView::FullExpand()
{
    Tree()->expandAll();
}

void TTreeView::FullCollapse()
{
    Tree()->collapseAll();
}

void TTreeView::AlphaSort()
{
    // Qt sorts every level by the text of column 0, in ascending order.
    Tree()->sortItems(0, Qt::AscendingOrder);
}

void TTreeView::SetImages(TCustomImageList* Value)
{
    // Passing the list that is already set does nothing, so its free notification is not touched.
    if (FImages == Value)
        return;
    SetNotifiedReference(FImages, Value);
    // The tree's icon size follows the new list; setting a null list keeps the last size.
    if (Value)
        Tree()->setIconSize(QSize(Value->Width(), Value->Height()));
    if (!Destroying())
        for (TTreeNode* n = FItems->GetFirstNode(); n; n = n->GetNext())
            n->RefreshIcon();
}

void TTreeView::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    // When editing is allowed, it starts only from the edit key.
    Tree()->setEditTriggers(Value ? QAbstractItemView::NoEditTriggers : QAbstractItemView::EditKeyPressed);
}

void TTreeView::SetRowSelect(bool Value)
{
    FRowSelect = Value;
    Tree()->setAllColumnsShowFocus(Value);
}

void TTreeView::SetShowRoot(bool Value)
{
    FShowRoot = Value;
    // The expand buttons of top-level nodes show only when ShowRoot and ShowButtons are both on.
    Tree()->setRootIsDecorated(Value && FShowButtons);
}

void TTreeView::SetShowButtons(bool Value)
{
    FShowButtons = Value;
    Tree()->setRootIsDecorated(Value && FShowRoot);
}

int TTreeView::Indent() const
{
    return Tree()->indentation();
}

void TTreeView::SetIndent(int Value)
{
    Tree()->setIndentation(Value);
}

bool TTreeView::WidgetEvent(QObject* Watched, QEvent* Event)
{
    // Only presses on the viewport, where the rows are drawn, are handled here.
    if (Event->type() == QEvent::MouseButtonPress && Watched == Tree()->viewport()) {
        auto* me = static_cast<QMouseEvent*>(Event);
        if (me->button() == Qt::RightButton) {
            // Only with RightClickSelect does a right click move the selection.
            if (FRightClickSelect)
                if (TTreeNode* n = GetNodeAt(me->position().toPoint().x(), me->position().toPoint().y()))
                    SetSelected(n);
            // The base handling still runs, and true is then returned so that Qt's own press
            // handling does not move the current item on a right click.
            TCustomTreeView::WidgetEvent(Watched, Event);
            return true;
        }
    }
    return TCustomTreeView::WidgetEvent(Watched, Event);
}

void TTreeView::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomTreeView::Notification(AComponent, Operation);
    // When the image list is freed, the pointer is dropped and every icon is rebuilt empty; the
    // base call has already removed the free-notification link.
    if (Operation == opRemove && AComponent == FImages) {
        FImages = nullptr;
        for (TTreeNode* n = FItems->GetFirstNode(); n; n = n->GetNext())
            n->RefreshIcon();
    }
}

// ---- list view

class TListSubItems final : public TControlStrings {
public:
    explicit TListSubItems(TListItem* Item)
        : FItem(Item)
    {
    }
    // Sub-item texts are kept in the item's FSubTexts, and every change repaints the columns
    // through RefreshColumns.
    int Count() const override { return static_cast<int>(FItem->FSubTexts.size()); }
    QString Get(int Index) const override
    {
        CheckIndex(Index, Count());
        return FItem->FSubTexts[Index];
    }
    void Put(int Index, const QString& S) override
    {
        CheckIndex(Index, Count());
        FItem->FSubTexts[Index] = S;
        FItem->RefreshColumns();
    }
    void Insert(int Index, const QString& S) override
    {
        // Index may equal Count, which appends; with two sub-items, Insert(2, s) adds a third.
        // CheckIndex is reached only for indexes outside 0..Count.
        if (Index < 0 || Index > Count())
            CheckIndex(Index, Count());
        FItem->FSubTexts.insert(Index, S);
        FItem->RefreshColumns();
    }
    void Delete(int Index) override
    {
        CheckIndex(Index, Count());
        FItem->FSubTexts.removeAt(Index);
        FItem->RefreshColumns();
    }
    void Clear() override
    {
        FItem->FSubTexts.clear();
        FItem->RefreshColumns();
    }

private:
    TListItem* FItem;
};

class TListItemWidgetItem : public QTreeWidgetItem {
public:
    TListItemWidgetItem()
    {
        FItem.FItem = this;
        setData(0, NodeRole, QVariant::fromValue<void*>(&FItem));
    }
    ~TListItemWidgetItem() override
    {
        if (FItem.FList)
            FItem.FList->ItemDeleting(&FItem);
    }
    // Qt's sorting calls this. When the list has an OnCompare handler, a negative result puts this
    // row first; otherwise the captions are compared without regard to case. The handler always
    // receives 0 as its data argument.
    bool operator<(const QTreeWidgetItem& Other) const override
    {
        const TListItem* a = &FItem;
        const TListItem* b = TListItem::FromItem(const_cast<QTreeWidgetItem*>(&Other));
        TListView* lv = a->FList;
        if (lv && lv->OnCompare && b) {
            int cmp = 0;
            SafeInvoke([&] { lv->OnCompare(lv, const_cast<TListItem*>(a), const_cast<TListItem*>(b), 0, cmp); });
            return cmp < 0;
        }
        return text(0).compare(Other.text(0), Qt::CaseInsensitive) < 0;
    }
    TListItem FItem;
};

class TListViewDelegate : public QStyledItemDelegate {
public:
    explicit TListViewDelegate(TListView* L)
        : FList(L)
    {
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyleOptionViewItem opt(Option);
        initStyleOption(&opt, Index);
        if (FList->OnCustomDrawItem) {
            // List rows are always top-level items, so the index's row number finds the item
            // directly.
            TListItem* item = TListItem::FromItem(FList->Tree()->topLevelItem(Index.row()));
            if (item) {
                bool draw = CustomDraw(FList->Canvas(), FList->Tree(), Painter, opt, [&](TCustomDrawState state, bool& def) {
                    SafeInvoke([&] { FList->OnCustomDrawItem(FList, item, state, def); });
                });
                if (!draw)
                    return;
            }
        }
        DrawItem(Painter, opt);
    }

private:
    TListView* FList;
};

TListItem::TListItem()
    : FSubItems(std::make_unique<TListSubItems>(this))
{
}

TListItem::~TListItem() = default;

TListItem* TListItem::FromItem(QTreeWidgetItem* Item)
{
    return Item ? static_cast<TListItem*>(Item->data(0, NodeRole).value<void*>()) : nullptr;
}

QString TListItem::Caption() const
{
    return FItem->text(0);
}

void TListItem::SetCaption(const QString& Value)
{
    FItem->setText(0, Value);
}

void TListItem::RefreshColumns()
{
    // Column 0 is the caption, and column c shows sub-item c-1, or a blank when there is none. For
    // example, 3 columns with one sub-item fill column 1 and blank column 2; sub-items beyond the
    // last column are kept but not shown.
    int columns = FList ? std::max(1, FList->Columns()->Count()) : 1;
    for (int c = 1; c < columns; ++c)
        FItem->setText(c, c - 1 < FSubTexts.size() ? FSubTexts[c - 1] : QString());
}

void TListItem::RefreshIcon()
{
    // Only the small image list is used, with no separate selected image.
    FItem->setIcon(0, NodeIcon(FList ? FList->FSmallImages : nullptr, FImageIndex, -1));
}

void TListItem::SetImageIndex(int Value)
{
    FImageIndex = Value;
    RefreshIcon();
}

bool TListItem::Selected() const
{
    return FItem->isSelected();
}

void TListItem::SetSelected(bool Value)
{
    // In single-select mode the item also becomes current, so Qt's current row and selected row
    // agree.
    if (Value && FList && !FList->FMultiSelect)
        FList->Tree()->setCurrentItem(FItem);
    FItem->setSelected(Value);
}

bool TListItem::Focused() const
{
    return FList && FList->Tree()->currentItem() == FItem;
}

void TListItem::SetFocused(bool Value)
{
    // Only true has an effect; NoUpdate moves the current item without changing the selection.
    if (FList && Value)
        FList->Tree()->setCurrentItem(FItem, 0, QItemSelectionModel::NoUpdate);
}

int TListItem::Index() const
{
    return FList ? FList->Tree()->indexOfTopLevelItem(FItem) : -1;
}

void TListItem::MakeVisible(bool PartialOK)
{
    if (FList)
        FList->Tree()->scrollToItem(FItem, PartialOK ? QAbstractItemView::EnsureVisible : QAbstractItemView::EnsureVisible);
}

void TListItem::Delete()
{
    // Deleting the Qt item frees this list item, which is a member of it, and reports the deletion
    // through ItemDeleting.
    delete static_cast<TListItemWidgetItem*>(FItem);
}

// ---- TListColumn, TListColumns

QString TListColumn::Caption() const
{
    return FCaption;
}

void TListColumn::SetCaption(const QString& Value)
{
    FCaption = Value;
    // Every column setter stores its value and then re-applies all columns through Apply.
    FList->Columns()->Apply();
}

int TListColumn::Width() const
{
    // Reads the header's actual width, which can differ from the stored FWidth for auto-sized
    // columns or columns the user has resized.
    return FList->Tree()->columnWidth(FIndex);
}

void TListColumn::SetWidth(int Value)
{
    FWidth = Value;
    FList->Columns()->Apply();
}

void TListColumn::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    FList->Columns()->Apply();
}

void TListColumn::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    FList->Columns()->Apply();
}

TListColumns::TListColumns(TListView* Owner)
    : FList(Owner)
{
}

TListColumns::~TListColumns() = default;

TListColumn* TListColumns::Add()
{
    auto c = std::unique_ptr<TListColumn>(new TListColumn);
    c->FList = FList;
    // FIndex is the column's position, taken before the column is appended.
    c->FIndex = Count();
    FColumns.push_back(std::move(c));
    Apply();
    return FColumns.back().get();
}

TListColumn* TListColumns::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FColumns[static_cast<size_t>(Index)].get();
}

void TListColumns::Clear()
{
    FColumns.clear();
    Apply();
}

// The Qt tree always keeps at least one column, so rows still show their captions when there are
// no list columns: 0 columns give 1 column with an empty header, and 3 columns give 3.
void TListColumns::Apply()
{
    QTreeWidget* t = FList->Tree();
    int n = std::max(1, Count());
    t->setColumnCount(n);
    QStringList labels;
    for (const auto& c : FColumns)
        labels << c->FCaption;
    t->setHeaderLabels(labels);
    QHeaderView* h = t->header();
    // Only an auto-sized last column stretches to fill the remaining width; other auto-sized
    // columns size themselves to their contents.
    h->setStretchLastSection(Count() > 0 && FColumns.back()->FAutoSize);
    for (const auto& c : FColumns) {
        bool last = c.get() == FColumns.back().get();
        if (c->FAutoSize && !last)
            h->setSectionResizeMode(c->FIndex, QHeaderView::ResizeToContents);
        else
            h->setSectionResizeMode(c->FIndex, QHeaderView::Interactive);
        if (!c->FAutoSize) {
            // The style's minimum section size would widen a narrower column; it is lowered to the width.
            if (c->FWidth >= 0 && c->FWidth < h->minimumSectionSize())
                h->setMinimumSectionSize(c->FWidth);
            t->setColumnWidth(c->FIndex, c->FWidth);
        }
        // taCenter and taRightJustify map to centre and right, and any other value maps to left;
        // every header label is also centred vertically.
        Qt::Alignment a = c->FAlignment == taCenter ? Qt::AlignHCenter
            : c->FAlignment == taRightJustify       ? Qt::AlignRight
                                                    : Qt::AlignLeft;
        t->headerItem()->setTextAlignment(c->FIndex, a | Qt::AlignVCenter);
    }
    // Each row lays its sub-items out again over the new column count.
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        if (TListItem* li = TListItem::FromItem(t->topLevelItem(i)))
            li->RefreshColumns();
}

// ---- TListItems

TListItems::TListItems(TListView* Owner)
    : FList(Owner)
{
}

TListItem* TListItems::Add()
{
    return Insert(Count());
}

TListItem* TListItems::Insert(int Index)
{
    auto* item = new TListItemWidgetItem;
    item->FItem.FList = FList;
    // Out-of-range positions are clamped: with 3 rows, Insert(10) appends as row 3 and Insert(-1)
    // puts the item first.
    FList->Tree()->insertTopLevelItem(std::clamp(Index, 0, Count()), item);
    return &item->FItem;
}

int TListItems::Count() const
{
    // Items are the tree's top-level rows, so the count comes straight from Qt.
    return FList->Tree()->topLevelItemCount();
}

TListItem* TListItems::Item(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return TListItem::FromItem(FList->Tree()->topLevelItem(Index));
}

int TListItems::IndexOf(TListItem* Value) const
{
    return Value ? Value->Index() : -1;
}

void TListItems::Delete(int Index)
{
    Item(Index)->Delete();
}

void TListItems::Clear()
{
    QTreeWidget* t = FList->Tree();
    // FClearing keeps SelectionChanged silent while the rows go.
    FList->FClearing = true;
    while (t->topLevelItemCount() > 0)
        delete static_cast<TListItemWidgetItem*>(t->topLevelItem(t->topLevelItemCount() - 1));
    FList->FClearing = false;
    // Brings FSelection in line with the now-empty list; ItemDeleting has already removed each
    // deleted row from it, so no event names a freed item.
    FList->SelectionChanged();
}

void TListItems::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        FList->Tree()->setUpdatesEnabled(false);
}

void TListItems::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0) {
        FList->Tree()->setUpdatesEnabled(true);
        // Leaving the outermost update re-sorts the list when a sort type is set, so rows added
        // during the update end up in order.
        if (FList->FSortType != stNone)
            FList->AlphaSort();
    }
}

// ---- TListView

TCustomListView::TCustomListView(TComponent* AOwner, QWidget* AWidget)
    : TWinControl(AOwner, AWidget)
{
    SetDefaultColor(clWindow, false);
}

int TCustomListView::ColorRole() const
{
    return QPalette::Base;
}

TListView::TListView(TComponent* AOwner)
    : TCustomListView(AOwner, new QTreeWidget)
    , FColumns(std::make_unique<TListColumns>(this))
    , FItems(std::make_unique<TListItems>(this))
{
    QTreeWidget* t = Tree();
    t->setRootIsDecorated(false);
    t->setUniformRowHeights(true);
    t->setItemsExpandable(false);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setItemDelegate(new TListViewDelegate(this));
    // Applied once so the tree starts with its single default column and header.
    FColumns->Apply();
    SetBounds(0, 0, 250, 150);
    // Every selection change in Qt goes through SelectionChanged, which keeps FSelection up to
    // date and fires OnSelectItem.
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [this] { SelectionChanged(); });
}

TListView::~TListView()
{
    // BeginDestroy comes first, so ItemDeleting leaves the current item alone and SelectionChanged
    // does nothing while the rows go; SetSmallImages(nullptr) then drops the free notification.
    BeginDestroy();
    FItems->Clear();
    SetSmallImages(nullptr);
}

QTreeWidget* TListView::Tree() const
{
    return static_cast<QTreeWidget*>(Widget());
}

void TListView::ItemDeleting(TListItem* Item)
{
    // No other row becomes current or selected because this one goes.
    if (Tree() && Tree()->currentItem() == Item->FItem && !Destroying())
        Tree()->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
    // A deleted row leaves FSelection at once, so a later SelectionChanged never reports it as
    // having lost the selection.
    FSelection.erase(std::remove(FSelection.begin(), FSelection.end(), Item), FSelection.end());
    if (OnDeletion)
        SafeInvoke([&] { OnDeletion(this, Item); });
    Item->FList = nullptr;
}

void TListView::SelectionChanged()
{
    if (Destroying())
        return;
    // FSelection holds the last known selection in row order; it is updated even while the list is
    // clearing, when no events fire.
    std::vector<TListItem*> now;
    QTreeWidget* t = Tree();
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        if (t->topLevelItem(i)->isSelected())
            now.push_back(TListItem::FromItem(t->topLevelItem(i)));
    std::vector<TListItem*> before = FSelection;
    FSelection = now;
    if (FClearing || !OnSelectItem)
        return;
    // Rows that lost the selection are told first, then those that gained it.
    for (TListItem* i : before)
        if (std::find(now.begin(), now.end(), i) == now.end())
            SafeInvoke([&] { OnSelectItem(this, i, false); });
    // Example: moving the selection from row A to row B fires (A, false) and then (B, true); a row
    // that is in both sets fires nothing.
    for (TListItem* i : now)
        if (std::find(before.begin(), before.end(), i) == before.end())
            SafeInvoke([&] { OnSelectItem(this, i, true); });
}

TListItem* TListView::Selected() const
{
    // The first selected row in row order, which is not necessarily the current row; null when no
    // row is selected.
    QTreeWidget* t = Tree();
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        if (t->topLevelItem(i)->isSelected())
            return TListItem::FromItem(t->topLevelItem(i));
    return nullptr;
}

void TListView::SetSelected(TListItem* Item)
{
    // The selection is cleared first, so even in multi-select mode only the given item stays
    // selected.
    Tree()->clearSelection();
    if (Item)
        Item->SetSelected(true);
}

int TListView::ItemIndex() const
{
    TListItem* s = Selected();
    return s ? s->Index() : -1;
}

void TListView::SetItemIndex(int Value)
{
    // An index outside the items clears the selection instead of throwing.
    if (Value < 0 || Value >= FItems->Count())
        SetSelected(nullptr);
    else
        SetSelected(FItems->Item(Value));
}

int TListView::SelCount() const
{
    return static_cast<int>(Tree()->selectedItems().size());
}

void TListView::DeleteSelected()
{
    // The selected rows are copied before any deletion, because each deletion changes Qt's
    // selection.
    const QList<QTreeWidgetItem*> selected = Tree()->selectedItems();
    for (QTreeWidgetItem* i : selected)
        delete static_cast<TListItemWidgetItem*>(i);
}

void TListView::Clear()
{
    FItems->Clear();
}

TListItem* TListView::GetItemAt(int X, int Y) const
{
    return TListItem::FromItem(Tree()->itemAt(X, Y));
}

void TListView::AlphaSort()
{
    // Sorts once through the rows' operator< (OnCompare or the caption) and leaves Qt's automatic
    // sorting off, so rows added later are not placed in order automatically.
    Tree()->sortItems(0, Qt::AscendingOrder);
    Tree()->setSortingEnabled(false);
}

void TListView::SetSortType(TSortType Value)
{
    FSortType = Value;
    // Any sort type other than stNone sorts the rows at once.
    if (Value != stNone)
        AlphaSort();
}

void TListView::SetHideSelection(bool Value)
{
    FHideSelection = Value;
    // A kept selection shows in the active colours also while the list is not focused.
    QPalette pal = Tree()->palette();
    if (!Value) {
        pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    }
    Tree()->setPalette(pal);
}

void TListView::SetMultiSelect(bool Value)
{
    FMultiSelect = Value;
    // Multi-select uses Qt's extended selection, with shift and control clicks; single mode allows
    // one row.
    Tree()->setSelectionMode(Value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TListView::ShowColumnHeaders() const
{
    return !Tree()->isHeaderHidden();
}

void TListView::SetShowColumnHeaders(bool Value)
{
    Tree()->setHeaderHidden(!Value);
}

void TListView::SetSmallImages(TCustomImageList* Value)
{
    // Passing the list that is already set does nothing; otherwise the free notification moves to
    // the new list.
    if (FSmallImages == Value)
        return;
    SetNotifiedReference(FSmallImages, Value);
    if (Value)
        Tree()->setIconSize(QSize(Value->Width(), Value->Height()));
    if (!Destroying())
        for (int i = 0; i < FItems->Count(); ++i)
            FItems->Item(i)->RefreshIcon();
}

void TListView::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomListView::Notification(AComponent, Operation);
    // When the small image list is freed, the pointer is dropped and every row icon is rebuilt
    // empty.
    if (Operation == opRemove && AComponent == FSmallImages) {
        FSmallImages = nullptr;
        for (int i = 0; i < FItems->Count(); ++i)
            FItems->Item(i)->RefreshIcon();
    }
}
