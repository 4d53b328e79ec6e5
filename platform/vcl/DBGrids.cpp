/*
 * Ties datasets to a Qt table grid. A TDataSource keeps a list of TDataLink pointers, and on
 * DataChanged it calls each link's DataSetChanged; for a grid's TGridLink that runs
 * TDBGrid::LinkChanged. LinkChanged either rebuilds the default columns from the dataset's fields
 * or keeps the customized ones, and both paths end in ColumnsChanged. ColumnsChanged reloads
 * TDBGridModel, applies each column's width and visibility, puts the current row on the dataset's
 * record and takes a signature snapshot. The model caches every row as strings but reads the
 * current record live; selecting a row moves the dataset, and each paint compares the signature to
 * catch unannounced changes. The grid's FApplying flag silences its Qt signal handlers while the
 * grid changes the view itself.
 */
#include "platform/vcl/DBGrids.h"

#include "platform/ado/ADODB.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>
#include <algorithm>

// ---- TDataSource

TDataSource::TDataSource(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TDataSource::~TDataSource()
{
    // Copied: a link that leaves removes itself from the list.
    const std::vector<TDataLink*> links = FLinks;
    // Detaching calls each link's DataSetChanged, so a grid still bound here reloads as empty
    // before the source goes.
    for (TDataLink* link : links)
        link->SetDataSource(nullptr);
}

void TDataSource::SetDataSet(TCustomADODataSet* Value)
{
    // Setting the same dataset again does nothing; a real change notifies every link.
    if (FDataSet == Value)
        return;
    FDataSet = Value;
    DataChanged();
}

void TDataSource::SetEnabled(bool Value)
{
    if (FEnabled == Value)
        return;
    FEnabled = Value;
    DataChanged();
}

void TDataSource::DataChanged()
{
    // Iterating a copy lets a link attach or detach during its own callback without disturbing the
    // loop.
    const std::vector<TDataLink*> links = FLinks;
    for (TDataLink* link : links)
        link->DataSetChanged();
    // Links are refreshed before the OnDataChange handler runs, so the handler sees grids already
    // reloaded.
    if (OnDataChange)
        SafeInvoke([this] { OnDataChange(this); });
}

// ---- TDataLink

TDataLink::~TDataLink()
{
    // Removing itself keeps the source from calling a destroyed link.
    if (FDataSource)
        std::erase(FDataSource->FLinks, this);
}

void TDataLink::SetDataSource(TDataSource* Value)
{
    if (FDataSource == Value)
        return;
    // The link moves from the old source's list to the new one, so it sits in at most one list.
    if (FDataSource)
        std::erase(FDataSource->FLinks, this);
    FDataSource = Value;
    if (FDataSource)
        FDataSource->FLinks.push_back(this);
    // Runs also when the source is cleared, so the control drops its data.
    DataSetChanged();
}

TCustomADODataSet* TDataLink::DataSet() const
{
    return FDataSource && FDataSource->Enabled() ? FDataSource->DataSet() : nullptr;
}

bool TDataLink::Active() const
{
    const TCustomADODataSet* ds = DataSet();
    return ds && ds->Active();
}

class TDBGrid::TGridLink final : public TDataLink {
public:
    explicit TGridLink(TDBGrid* Grid)
        : FGrid(Grid)
    {
    }

protected:
    // Every source notification becomes a full LinkChanged on the grid.
    void DataSetChanged() override { FGrid->LinkChanged(); }

private:
    TDBGrid* FGrid;
};

// ---- columns

QString TColumnTitle::Caption() const
{
    // Once SetCaption has run, the title stops following the field name, even if the field name
    // changes later.
    return FCaptionSet ? FCaption : FColumn->FieldName();
}

void TColumnTitle::SetCaption(const QString& Value)
{
    FCaption = Value;
    FCaptionSet = true;
    // Only the header and this column's geometry are refreshed; the rows are not read again.
    if (TDBGrid* grid = FColumn->Grid())
        grid->ApplyColumn(FColumn->Index());
}

TColumn::TColumn(TDBGridColumns* Collection)
    : FCollection(Collection)
    , FWidth(TDBGrid::DefaultColumnWidth)
    , FTitle(this)
{
}

void TColumn::SetFieldName(const QString& Value)
{
    if (FFieldName == Value)
        return;
    FFieldName = Value;
    // Unlike width or visibility, a new field changes the cell text, so the whole model is
    // reloaded.
    if (TDBGrid* grid = Grid())
        grid->ColumnsChanged();
}

TField* TColumn::Field() const
{
    TDBGrid* grid = Grid();
    // Yields no field when the column has no grid, the dataset is closed or absent, or no name is
    // set.
    if (!grid || !grid->FLink->Active() || FFieldName.isEmpty())
        return nullptr;
    return grid->FLink->DataSet()->FindField(FFieldName);
}

void TColumn::SetWidth(int Value)
{
    // A negative value is kept as is and hides the column in ApplyColumn.
    FWidth = Value;
    if (TDBGrid* grid = Grid())
        grid->ApplyColumn(Index());
}

void TColumn::SetVisible(bool Value)
{
    FVisible = Value;
    if (TDBGrid* grid = Grid())
        grid->ApplyColumn(Index());
}

int TColumn::Index() const
{
    // Linear search by pointer; -1 when the column is not in its collection.
    const auto& items = FCollection->FItems;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

TDBGrid* TColumn::Grid() const
{
    return FCollection->Grid();
}

TDBGridColumns::TDBGridColumns(TDBGrid* Grid)
    : FGrid(Grid)
{
}

TDBGridColumns::~TDBGridColumns() = default;

TColumn* TDBGridColumns::Items(int Index) const
{
    // Indexes run from 0 to Count()-1; Items(3) on three columns throws EListError with 3 in its
    // message.
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItems[size_t(Index)].get();
}

TColumn* TDBGridColumns::Add()
{
    // The first Add drops the generated columns: a grid showing three default columns has one
    // column after Add, and stays customized.
    if (FState == csDefault) {
        FItems.clear();
        FState = csCustomized;
    }
    FItems.push_back(std::make_unique<TColumn>(this));
    FGrid->ColumnsChanged();
    return FItems.back().get();
}

void TDBGridColumns::Clear()
{
    // The state is left as it was; in csDefault the next LinkChanged rebuilds the columns anyway.
    FItems.clear();
    FGrid->ColumnsChanged();
}

void TDBGridColumns::SetState(TDBGridColumnsState Value)
{
    if (Value == FState)
        return;
    FState = Value;
    // Going back to default regenerates the columns; going to customized keeps the current columns
    // as the caller's.
    if (Value == csDefault)
        RebuildColumns();
}

void TDBGridColumns::RebuildColumns()
{
    std::vector<std::unique_ptr<TColumn>> old = std::move(FItems);
    // A moved-from vector is valid but unspecified, so it is cleared before the new columns go in.
    FItems.clear();
    // With no open dataset the default set is empty.
    if (FGrid->FLink->Active())
        for (const QString& name : FGrid->FLink->DataSet()->FieldNames()) {
            auto column = std::make_unique<TColumn>(this);
            column->FFieldName = name;
            // Only widths carry over, matched case-insensitively; titles and visibility start
            // afresh. With old columns ID at 40 and Name at 120, fields id, name, note get widths
            // 40, 120 and 64.
            for (const auto& before : old)
                if (before->FFieldName.compare(name, Qt::CaseInsensitive) == 0)
                    column->FWidth = before->FWidth;
            FItems.push_back(std::move(column));
        }
    FGrid->ColumnsChanged();
}

// ---- the model: the rows as last read, the current record live

class TDBGridModel final : public QAbstractTableModel {
public:
    explicit TDBGridModel(TDBGrid* Grid)
        : FGrid(Grid)
    {
    }

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override
    {
        // A flat table: only the invisible root has children.
        return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
    }
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override
    {
        return Parent.isValid() ? 0 : FGrid->Columns()->Count();
    }

    QVariant data(const QModelIndex& Index, int Role) const override
    {
        // Only display text is served; out-of-range indexes get an empty QVariant.
        if (Role != Qt::DisplayRole || !Index.isValid() || Index.row() >= rowCount()
            || Index.column() >= columnCount())
            return QVariant();
        TCustomADODataSet* ds = FGrid->FLink->DataSet();
        // RecNo is 1-based, so with RecNo 3, row 2 is read live from the field and shows unposted
        // edits; other rows come from the cache.
        if (ds && ds->Active() && ds->RecNo() - 1 == Index.row())
            if (TField* field = FGrid->Columns()->Items(Index.column())->Field())
                return field->AsString();
        const QStringList& row = FRows[size_t(Index.row())];
        // A cached row shorter than the column list shows empty cells for the missing columns.
        return Index.column() < row.size() ? row[Index.column()] : QString();
    }

    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override
    {
        if (Role == Qt::DisplayRole && Orientation == Qt::Horizontal && Section < columnCount())
            return FGrid->Columns()->Items(Section)->Title().Caption();
        return QVariant();
    }

    // Reads every row of an open dataset in browse state and puts the cursor back where it was.
    // A dataset being edited is left alone (moving would post it) and keeps the rows read before.
    void Reload()
    {
        TCustomADODataSet* ds = FGrid->FLink->DataSet();
        // Resetting the model makes the view drop its indexes and selection, which FollowRecord
        // restores afterwards.
        beginResetModel();
        if (!ds || !ds->Active()) {
            FRows.clear();
        } else if (ds->State() == dsBrowse) {
            FRows.clear();
            std::vector<TField*> fields;
            // Fields are resolved once per column; a column without a field yields empty cells.
            for (int c = 0; c < FGrid->Columns()->Count(); ++c)
                fields.push_back(FGrid->Columns()->Items(c)->Field());
            // The position is saved because the read loop below leaves the dataset at Eof.
            const int recNo = ds->RecNo();
            const bool bof = ds->Bof();
            const bool eof = ds->Eof();
            FRows.reserve(size_t(ds->RecordCount()));
            for (ds->First(); !ds->Eof(); ds->Next()) {
                QStringList row;
                row.reserve(qsizetype(fields.size()));
                for (TField* f : fields)
                    row << (f ? f->AsString() : QString());
                FRows.push_back(std::move(row));
            }
            if (!FRows.empty()) {
                ds->First();
                // From the first record, MoveBy(recNo - 1) lands back on record recNo, e.g.
                // MoveBy(2) for record 3.
                ds->MoveBy(recNo - 1);
                // A cursor that sat at Eof or Bof is put on the last or first record again.
                if (eof)
                    ds->Last();
                else if (bof)
                    ds->First();
            }
        }
        endResetModel();
    }

private:
    TDBGrid* FGrid;
    std::vector<QStringList> FRows;
};

// The Qt table of a database grid; before painting it checks whether the dataset changed.
class TDBGridView final : public QTableView {
public:
    // Cleared by the grid's destructor, so a late paint no longer reaches the grid.
    TDBGrid* FGrid = nullptr;

protected:
    void paintEvent(QPaintEvent* Event) override
    {
        // The check runs before Qt paints, so it sees the state the paint is about to show.
        if (FGrid)
            FGrid->CheckSignature();
        QTableView::paintEvent(Event);
    }
};

// ---- TDBGrid

TDBGrid::TDBGrid(TComponent* AOwner)
    : TWinControl(AOwner, new TDBGridView)
    , FLink(std::make_unique<TGridLink>(this))
    , FColumns(std::make_unique<TDBGridColumns>(this))
{
    SetDefaultColor(clWindow, false);
    QTableView* v = View();
    static_cast<TDBGridView*>(v)->FGrid = this;
    // The model is parented to the view, so Qt deletes it with the view.
    FModel = new TDBGridModel(this);
    v->setModel(FModel);
    FModel->setParent(v);
    v->verticalHeader()->hide();
    // A zero minimum lets a column keep any small width given through SetWidth.
    v->horizontalHeader()->setMinimumSectionSize(0);
    v->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    v->horizontalHeader()->setStretchLastSection(false);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid only displays; cell editors never open.
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetBounds(0, 0, 320, 120);
    QObject::connect(
        v->horizontalHeader(), &QHeaderView::sectionResized, v, [this](int section, int, int size) {
            // User drags store the new width in the column; resizes made by the grid itself run
            // with FApplying set and are not stored, nor are zero sizes.
            if (!FApplying && !Destroying() && section < FColumns->Count() && size > 0)
                FColumns->Items(section)->FWidth = size;
        });
    QObject::connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, v,
        [this](const QModelIndex& now, const QModelIndex&) {
            // Only a user's row change moves the dataset; rows set by FollowRecord or
            // SetSelectedIndex pass while FApplying is true.
            if (!FApplying && !Destroying() && now.isValid())
                RowSelected(now.row());
        });
}

TDBGrid::~TDBGrid()
{
    // Cleared first so that a paint during teardown does not call CheckSignature on a grid being
    // destroyed.
    static_cast<TDBGridView*>(View())->FGrid = nullptr;
    BeginDestroy();
    // The link leaves its source before the columns and the model go.
    FLink.reset();
}

QTableView* TDBGrid::View() const
{
    return static_cast<QTableView*>(Widget());
}

int TDBGrid::ColorRole() const
{
    return QPalette::Base;
}

TDataSource* TDBGrid::DataSource() const
{
    return FLink->DataSource();
}

void TDBGrid::SetDataSource(TDataSource* Value)
{
    // Free notification follows the source, so Notification hears when the current source is
    // destroyed.
    if (TDataSource* old = FLink->DataSource())
        old->RemoveFreeNotification(this);
    if (Value)
        Value->FreeNotification(this);
    FLink->SetDataSource(Value);
}

void TDBGrid::Notification(TComponent* AComponent, TOperation Operation)
{
    TWinControl::Notification(AComponent, Operation);
    // FLink is null once the destructor has reset it, hence the check.
    if (Operation == opRemove && FLink && AComponent == FLink->DataSource())
        FLink->SetDataSource(nullptr);
}

int TDBGrid::SelectedIndex() const
{
    const QModelIndex i = View()->currentIndex();
    // Column 0 when there is no current cell.
    return i.isValid() ? i.column() : 0;
}

void TDBGrid::SetSelectedIndex(int Value)
{
    // Out-of-range indexes are ignored.
    if (Value < 0 || Value >= FColumns->Count())
        return;
    const QModelIndex now = View()->currentIndex();
    FApplying = true;
    // The current row is kept, or row 0 when none is current; FApplying keeps this from moving the
    // dataset.
    View()->setCurrentIndex(FModel->index(now.isValid() ? now.row() : 0, Value));
    FApplying = false;
}

void TDBGrid::Refresh()
{
    LinkChanged();
}

void TDBGrid::LinkChanged()
{
    if (Destroying())
        return;
    // Default columns must follow a field list that may have changed; customized columns stay, and
    // only their data is read again.
    if (FColumns->State() == csDefault)
        FColumns->RebuildColumns(); // reloads through ColumnsChanged
    else
        ColumnsChanged();
}

void TDBGrid::ColumnsChanged()
{
    if (Destroying())
        return;
    // FApplying covers both the model reset and the width changes, whose signals would otherwise
    // write widths back and move the dataset.
    FApplying = true;
    FModel->Reload();
    for (int i = 0; i < FColumns->Count(); ++i)
        ApplyColumn(i);
    FApplying = false;
    // Runs after FApplying is cleared, but sets it again itself.
    FollowRecord();
    // The signature is taken after the reload, so CheckSignature finds nothing new until the
    // record count, field count or state changes, e.g. from 10 to 11 records.
    const TCustomADODataSet* ds = FLink->DataSet();
    FSignature = ds && ds->Active() ? QStringList { QString::number(ds->RecordCount()),
        QString::number(ds->FieldCount()), QString::number(ds->State()) }
                                    : QStringList();
}

void TDBGrid::ApplyColumn(int Index)
{
    // Indexes outside the columns are ignored, such as -1 from a column not in its collection.
    if (Index < 0 || Index >= FColumns->Count() || Index >= FModel->columnCount())
        return;
    const TColumn* c = FColumns->Items(Index);
    QTableView* v = View();
    // The previous flag is restored rather than cleared because ColumnsChanged calls this while
    // already applying.
    const bool applying = FApplying;
    FApplying = true;
    // A hidden or negative-width column keeps its last Qt width; -1 hides it without touching that
    // width.
    v->setColumnHidden(Index, !c->Visible() || c->Width() < 0);
    if (c->Width() >= 0)
        v->setColumnWidth(Index, c->Width());
    FApplying = applying;
    // The header reads the caption again, since SetCaption changes it without resetting the model.
    emit FModel->headerDataChanged(Qt::Horizontal, Index, Index);
}

// Changes that nobody announced are picked up after the paint that meets them.
void TDBGrid::CheckSignature()
{
    // One queued reload is enough, however many paints follow before it runs.
    if (FReloadQueued)
        return;
    const TCustomADODataSet* ds = FLink->DataSet();
    const QStringList now = ds && ds->Active() ? QStringList { QString::number(ds->RecordCount()),
        QString::number(ds->FieldCount()), QString::number(ds->State()) }
                                               : QStringList();
    if (now == FSignature)
        return;
    // The reload is queued rather than run inside paintEvent, so the model is not reset during the
    // paint that found the change; with the view as context, the call is dropped if the view is
    // gone.
    FReloadQueued = true;
    QTimer::singleShot(0, View(), [this] {
        FReloadQueued = false;
        LinkChanged();
    });
}

// Puts the grid's current row on the dataset's record.
void TDBGrid::FollowRecord()
{
    const TCustomADODataSet* ds = FLink->DataSet();
    if (!ds || !ds->Active() || FModel->rowCount() == 0)
        return;
    // RecNo is 1-based and may lie past the rows read: RecNo 5 with 3 rows gives row 2, and RecNo
    // 0 gives -1, which is skipped below.
    const int row = std::min(ds->RecNo() - 1, FModel->rowCount() - 1);
    if (row < 0)
        return;
    const QModelIndex now = View()->currentIndex();
    FApplying = true;
    // Keeps the current column, or column 0.
    View()->setCurrentIndex(FModel->index(row, now.isValid() ? now.column() : 0));
    FApplying = false;
}

void TDBGrid::RowSelected(int Row)
{
    TCustomADODataSet* ds = FLink->DataSet();
    // Nothing to do when the dataset already stands on that row.
    if (!ds || !ds->Active() || ds->RecNo() - 1 == Row)
        return;
    const bool posts = ds->State() != dsBrowse;
    // MoveBy is relative: from RecNo 4 (row 3) to row 1 it moves by -2.
    SafeInvoke([&] { ds->MoveBy(Row - (ds->RecNo() - 1)); });
    // A move posts a pending edit: the rows are read again so that the grid shows what was stored.
    if (posts)
        QTimer::singleShot(0, View(), [this] { LinkChanged(); });
    // The old and new current rows are repainted, since the current row is read live and the
    // others from the cache.
    View()->viewport()->update();
}
