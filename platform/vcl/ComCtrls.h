/*
 * Declares tree-view and list-view controls built over QTreeWidget. A TTreeNode wraps one
 * QTreeWidgetItem (FItem), and FromItem maps an item back to its node. Each TTreeView owns a
 * TTreeNodes collection that adds, inserts and deletes nodes. TListView likewise owns a TListItems
 * collection of TListItem rows and a TListColumns list of TListColumn headers. Both views expose a
 * TCanvas that custom-draw handlers fill in, and std::function fields for change, deletion,
 * expansion, comparison and custom-draw events.
 */
#pragma once

#include "platform/vcl/Controls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// Forward declarations let the header hold Qt items, the image list and the views by pointer only.
class QTreeWidget;
class QTreeWidgetItem;
class TCustomImageList;
class TTreeView;
class TTreeNodes;
class TListView;
class TListItems;

// Flags passed in State to the custom-draw handlers; TCustomDrawState combines them in a TEnumSet.
enum TCustomDrawStateValue { cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot };
using TCustomDrawState = TEnumSet<TCustomDrawStateValue>;


// Node of a TTreeView. Its constructor is private, so only the friend classes create nodes. Each
// node is tied to the QTreeWidgetItem in FItem.
class TTreeNode : public TPersistent {
    QZ_CLASS(TTreeNode, TPersistent)
public:
    TTreeView* TreeView() const { return FTree; }
    TTreeNodes* Owner() const;

    QString Text() const;
    void SetText(const QString& Value);
    // Data is stored exactly as given; the node's implicit destructor never frees it.
    void* Data() const { return FData; }
    void SetData(void* Value) { FData = Value; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    int SelectedIndex() const { return FSelectedIndex; }
    void SetSelectedIndex(int Value);

    TTreeNode* Parent() const;
    int Count() const;
    // Item(int) returns a child node, while the overload Item() with no argument returns the
    // underlying QTreeWidgetItem.
    TTreeNode* Item(int Index) const;
    TTreeNode* getFirstChild() const;
    TTreeNode* GetLastChild() const;
    TTreeNode* getNextSibling() const;
    TTreeNode* getPrevSibling() const;
    // The next node in depth-first order, or none.
    TTreeNode* GetNext() const;
    bool HasChildren() const { return Count() > 0; }
    int Level() const;
    int Index() const;
    int AbsoluteIndex() const;

    bool Expanded() const;
    void SetExpanded(bool Value);
    void Expand(bool Recurse);
    void Collapse(bool Recurse);
    bool Selected() const;
    void SetSelected(bool Value);
    bool Focused() const;
    void MakeVisible();
    bool IsVisible() const;

    // Frees the node and its children (the tree's OnDeletion runs for each).
    void Delete();
    void DeleteChildren();

    QTreeWidgetItem* Item() const { return FItem; }
    // Static lookup from a Qt item back to the node that wraps it.
    static TTreeNode* FromItem(QTreeWidgetItem* Item);

private:
    friend class TTreeView;
    friend class TTreeNodes;
    friend class TTreeNodeItem;
    // Private so that nodes come only from TTreeNodes, TTreeView or TTreeNodeItem.
    TTreeNode() = default;
    void RefreshIcon();

    // Back pointer to the owning view; set by a friend when the node is made.
    TTreeView* FTree = nullptr;
    // The Qt item this node stands for; tree structure queries such as Parent and Count are
    // answered through it rather than from fields of the node.
    QTreeWidgetItem* FItem = nullptr;
    void* FData = nullptr;
    // Both image indexes start at -1 until a setter assigns one.
    int FImageIndex = -1;
    int FSelectedIndex = -1;
};

// Node collection of one TTreeView. It holds only the view and an update counter, with no list of
// its own, so the nodes it reports have to be reached through the view.
class TTreeNodes : public TPersistent {
    QZ_CLASS(TTreeNodes, TPersistent)
public:
    explicit TTreeNodes(TTreeView* Owner);
    TTreeView* Owner() const { return FTree; }

    // Adds a node as the last sibling of Sibling (a top-level node for none).
    TTreeNode* Add(TTreeNode* Sibling, const QString& S);
    TTreeNode* AddObject(TTreeNode* Sibling, const QString& S, void* Data);
    // Adds a node as the last child of Parent (a top-level node for none).
    TTreeNode* AddChild(TTreeNode* Parent, const QString& S);
    TTreeNode* AddChildObject(TTreeNode* Parent, const QString& S, void* Data);
    // Inserts a node before Sibling.
    TTreeNode* Insert(TTreeNode* Sibling, const QString& S);
    void Delete(TTreeNode* Node);
    void Clear();
    // All nodes of the tree.
    int Count() const;
    // The node at an absolute index in depth-first order.
    TTreeNode* Item(int Index) const;
    TTreeNode* GetFirstNode() const;
    // FUpdateCount lets BeginUpdate/EndUpdate nest; the calls are meant to come in pairs.
    void BeginUpdate();
    void EndUpdate();

private:
    // Creates a node for a new widget item under Parent at position Index, with text S and pointer
    // Data.
    TTreeNode* Make(QTreeWidgetItem* Parent, int Index, const QString& S, void* Data);
    TTreeView* FTree;
    int FUpdateCount = 0;
};

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
using TTVExpandedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;
// The handler sets Sender's Canvas font colour, style and brush colour for the row; they are
// preset to the default drawing's (highlight colours for a selected row).
using TTVCustomDrawItemEvent
    = std::function<void(TTreeView* Sender, TTreeNode* Node, TCustomDrawState State, bool& DefaultDraw)>;

// Base for the tree view. It takes the widget from its subclass and overrides ColorRole, which
// TControl::ApplyColor uses to choose the palette role that Color paints.
class TCustomTreeView : public TWinControl {
    QZ_CLASS(TCustomTreeView, TWinControl)
protected:
    TCustomTreeView(TComponent* AOwner, QWidget* AWidget);
    int ColorRole() const override;
};

// Tree control whose nodes live in FItems and whose widget is returned by Tree().
class TTreeView : public TCustomTreeView {
    QZ_CLASS(TTreeView, TCustomTreeView)
public:
    explicit TTreeView(TComponent* AOwner);
    ~TTreeView() override;

    // FItems is a unique_ptr, so the collection lives exactly as long as the view.
    TTreeNodes* Items() const { return FItems.get(); }
    // The drawing state custom-draw handlers set.
    TCanvas& Canvas() { return FCanvas; }
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* Node);
    TTreeNode* GetNodeAt(int X, int Y) const;
    TTreeNode* TopItem() const;
    void FullExpand();
    void FullCollapse();
    // Sorts every level by node text.
    void AlphaSort();

    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool Value);
    bool RightClickSelect() const { return FRightClickSelect; }
    // These inline setters only store the flag; nothing else happens when they are called.
    void SetRightClickSelect(bool Value) { FRightClickSelect = Value; }
    bool ShowLines() const { return FShowLines; }
    void SetShowLines(bool Value) { FShowLines = Value; }
    bool ShowRoot() const { return FShowRoot; }
    void SetShowRoot(bool Value);
    bool ShowButtons() const { return FShowButtons; }
    void SetShowButtons(bool Value);
    int Indent() const;
    void SetIndent(int Value);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value) { FHideSelection = Value; }

    // Event fields are plain std::function objects; an empty one means no handler.
    TTVChangedEvent OnChange;
    TTVChangedEvent OnDeletion;
    TTVExpandedEvent OnExpanded;
    TTVExpandedEvent OnCollapsed;
    TTVCustomDrawItemEvent OnCustomDrawItem;

    QTreeWidget* Tree() const;

protected:
    // Receives the events that TControlEventFilter forwards from the view's widget and its
    // viewport.
    bool WidgetEvent(QObject* Watched, QEvent* Event) override;
    // Overrides the free-notification hook that TControl uses to drop its popup-menu pointer.
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    friend class TTreeNodeItem;
    friend class TTreeViewDelegate;
    void NodeDeleting(TTreeNode* Node);

    std::unique_ptr<TTreeNodes> FItems;
    TCanvas FCanvas;
    // Not owned; the view only keeps the pointer.
    TCustomImageList* FImages = nullptr;
    bool FReadOnly = false;
    bool FRowSelect = false;
    bool FRightClickSelect = false;
    // Lines, root, buttons and HideSelection start on; ReadOnly, RowSelect and RightClickSelect
    // start off.
    bool FShowLines = true;
    bool FShowRoot = true;
    bool FShowButtons = true;
    bool FHideSelection = true;
    bool FClearing = false;
};

// ---- list view

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
enum TSortType { stNone, stData, stText, stBoth };

// One header column of a TListView. TListColumns, a friend, sets FList and FIndex.
class TListColumn : public TPersistent {
    QZ_CLASS(TListColumn, TPersistent)
public:
    QString Caption() const;
    void SetCaption(const QString& Value);
    int Width() const;
    void SetWidth(int Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    // Returns the stored FIndex, so the value is only as current as TListColumns keeps it.
    int Index() const { return FIndex; }

private:
    friend class TListColumns;
    TListView* FList = nullptr;
    int FIndex = 0;
    bool FAutoSize = false;
    TAlignment FAlignment = taLeftJustify;
    QString FCaption;
    // New columns start 50 wide, left-aligned and without AutoSize.
    int FWidth = 50;
};

// Owns each column through a unique_ptr in FColumns, so a pointer from Add or Items stays valid
// while its entry remains in the vector.
class TListColumns : public TPersistent {
    QZ_CLASS(TListColumns, TPersistent)
public:
    explicit TListColumns(TListView* Owner);
    ~TListColumns() override;
    TListColumn* Add();
    int Count() const { return static_cast<int>(FColumns.size()); }
    TListColumn* Items(int Index) const;
    void Clear();

private:
    friend class TListColumn;
    friend class TListView;
    void Apply();
    TListView* FList;
    std::vector<std::unique_ptr<TListColumn>> FColumns;
};

// One row of a TListView, tied to the QTreeWidgetItem in FItem. Its constructor is private, so
// rows come from the friend classes.
class TListItem : public TPersistent {
    QZ_CLASS(TListItem, TPersistent)
public:
    ~TListItem() override;
    TListView* ListView() const { return FList; }
    QString Caption() const;
    void SetCaption(const QString& Value);
    // Texts of the columns after the first; more may be held than there are columns.
    TControlStrings& SubItems() const { return *FSubItems; }
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value);
    void* Data() const { return FData; }
    void SetData(void* Value) { FData = Value; }
    bool Selected() const;
    void SetSelected(bool Value);
    bool Focused() const;
    void SetFocused(bool Value);
    int Index() const;
    void MakeVisible(bool PartialOK);
    void Delete();

    QTreeWidgetItem* Item() const { return FItem; }
    // Static lookup from a Qt item back to the row that wraps it.
    static TListItem* FromItem(QTreeWidgetItem* Item);

private:
    friend class TListItems;
    friend class TListItemWidgetItem;
    friend class TListView;
    friend class TListSubItems;
    friend class TListColumns;
    TListItem();
    void RefreshColumns();
    void RefreshIcon();

    TListView* FList = nullptr;
    QTreeWidgetItem* FItem = nullptr;
    // Owned by the row; SubItems returns a reference to it.
    std::unique_ptr<TControlStrings> FSubItems;
    QStringList FSubTexts;
    int FImageIndex = -1;
    void* FData = nullptr;
};

// Row collection of one TListView. Like TTreeNodes, it stores only the view and an update counter.
class TListItems : public TPersistent {
    QZ_CLASS(TListItems, TPersistent)
public:
    explicit TListItems(TListView* Owner);
    TListItem* Add();
    TListItem* Insert(int Index);
    int Count() const;
    TListItem* Item(int Index) const;
    // Bracket access forwards to Item.
    TListItem* operator[](int Index) const { return Item(Index); }
    int IndexOf(TListItem* Value) const;
    void Delete(int Index);
    void Clear();
    void BeginUpdate();
    void EndUpdate();

private:
    TListView* FList;
    int FUpdateCount = 0;
};

using TLVSelectItemEvent = std::function<void(TObject* Sender, TListItem* Item, bool Selected)>;
using TLVDeletedEvent = std::function<void(TObject* Sender, TListItem* Item)>;
using TLVCompareEvent = std::function<void(TObject* Sender, TListItem* Item1, TListItem* Item2, int Data, int& Compare)>;
using TLVCustomDrawItemEvent = std::function<void(TListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw)>;

// Base for the list view. It takes the subclass's widget and overrides ColorRole, which picks the
// palette role for Color.
class TCustomListView : public TWinControl {
    QZ_CLASS(TCustomListView, TWinControl)
protected:
    TCustomListView(TComponent* AOwner, QWidget* AWidget);
    int ColorRole() const override;
};

// List control over a QTreeWidget that owns its columns and rows through unique_ptrs.
class TListView : public TCustomListView {
    QZ_CLASS(TListView, TCustomListView)
public:
    explicit TListView(TComponent* AOwner);
    ~TListView() override;

    TListColumns* Columns() const { return FColumns.get(); }
    TListItems* Items() const { return FItems.get(); }
    TCanvas& Canvas() { return FCanvas; }
    // The first selected row, or none.
    TListItem* Selected() const;
    void SetSelected(TListItem* Item);
    int ItemIndex() const;
    void SetItemIndex(int Value);
    int SelCount() const;
    void DeleteSelected();
    void Clear();
    TListItem* GetItemAt(int X, int Y) const;
    // Sorts the rows by caption (or by OnCompare when assigned).
    void AlphaSort();

    TViewStyle ViewStyle() const { return FViewStyle; }
    // SetViewStyle, SetReadOnly, SetRowSelect and SetGridLines only store the value.
    void SetViewStyle(TViewStyle Value) { FViewStyle = Value; }
    TSortType SortType() const { return FSortType; }
    void SetSortType(TSortType Value);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool Value) { FRowSelect = Value; }
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool Value);
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    bool GridLines() const { return FGridLines; }
    void SetGridLines(bool Value) { FGridLines = Value; }
    bool ShowColumnHeaders() const;
    void SetShowColumnHeaders(bool Value);
    TCustomImageList* SmallImages() const { return FSmallImages; }
    void SetSmallImages(TCustomImageList* Value);

    TLVSelectItemEvent OnSelectItem;
    TLVDeletedEvent OnDeletion;
    TLVCompareEvent OnCompare;
    TLVCustomDrawItemEvent OnCustomDrawItem;

    QTreeWidget* Tree() const;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TListItems;
    friend class TListItem;
    friend class TListColumns;
    friend class TListColumn;
    friend class TListViewDelegate;
    friend class TListItemWidgetItem;
    void SelectionChanged();
    void ItemDeleting(TListItem* Item);

    std::unique_ptr<TListColumns> FColumns;
    std::unique_ptr<TListItems> FItems;
    TCanvas FCanvas;
    // Non-owning pointers to rows.
    std::vector<TListItem*> FSelection;
    // Not owned; the view only keeps the pointer.
    TCustomImageList* FSmallImages = nullptr;
    TViewStyle FViewStyle = vsIcon;
    TSortType FSortType = stNone;
    bool FReadOnly = false;
    bool FRowSelect = false;
    bool FHideSelection = true;
    bool FMultiSelect = false;
    bool FGridLines = false;
    bool FClearing = false;
};
