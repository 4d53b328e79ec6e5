/*
 * Builds a text grid control on a Qt table widget. The grid keeps column widths and row heights in
 * its own vectors, so a negative size can hide a column or row and still read back as set.
 * TStringGrid owns the sizes, fixed counts and options, and pushes each change to the table
 * through ApplyColWidth, ApplyRowHeight and ApplyFixedCells. TGridTable refuses edits in fixed
 * cells and turns drags on a column edge inside the fixed rows into SetColWidths calls.
 * TGridDelegate paints fixed cells in FixedColor. Moves made in code go through MoveTo, whose
 * FApplying flag makes the currentCellChanged handler ignore them.
 */
#include "platform/vcl/Grids.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <cstdlib>

namespace {

// Shared by CheckCol, CheckRow, SetCol and SetRow, so a fixed cell and a cell past the end raise
// the same message.
const QString IndexOutOfRange = QStringLiteral("Grid index out of range");

// Pixels either side of a column's right edge where a drag resizes the column.
constexpr int SizingMargin = 3;

} // namespace

// The Qt table of a string grid: fixed cells cannot be edited, and with goColSizing a drag on a
// column edge inside the fixed rows resizes the column, as the platform's grid does.
class TGridTable final : public QTableWidget {
public:
    // Set by the TStringGrid constructor and cleared in its destructor; edit and EdgeAt check it,
    // and a drag can only start once EdgeAt has found it set.
    TStringGrid* FGrid = nullptr;

protected:
    // Returns false for any cell in the fixed columns or rows, whatever the trigger; other cells
    // go to Qt, which still applies the edit triggers that SetOptions chose.
    bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override
    {
        if (FGrid && (Index.column() < FGrid->FixedCols() || Index.row() < FGrid->FixedRows()))
            return false;
        return QTableWidget::edit(Index, Trigger, Event);
    }

    // A left press on a sizing edge starts a drag instead of selecting. FSizingStart is the press
    // x less the column width, so width = mouse x - FSizingStart. For example, a press at x 130 on
    // a 64-pixel column stores 66, and moving to 150 sets the width to 84.
    void mousePressEvent(QMouseEvent* Event) override
    {
        const int col = EdgeAt(Event->position().toPoint());
        if (col >= 0 && Event->button() == Qt::LeftButton) {
            FSizing = col;
            FSizingStart = Event->position().toPoint().x() - columnWidth(col);
            return;
        }
        QTableWidget::mousePressEvent(Event);
    }

    void mouseMoveEvent(QMouseEvent* Event) override
    {
        const QPoint at = Event->position().toPoint();
        if (FSizing >= 0) {
            // Goes through SetColWidths so FColWidths stays in step with the table; the 0 floor
            // keeps a drag past the left edge from giving a negative width, which would hide the
            // column.
            FGrid->SetColWidths(FSizing, std::max(0, at.x() - FSizingStart));
            return;
        }
        // The split cursor shows only while no drag is running, as feedback that a press here
        // would resize.
        viewport()->setCursor(EdgeAt(at) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
        QTableWidget::mouseMoveEvent(Event);
    }

    void mouseReleaseEvent(QMouseEvent* Event) override
    {
        // The release that ends a drag is swallowed, because Qt never saw the matching press.
        if (FSizing >= 0) {
            FSizing = -1;
            return;
        }
        QTableWidget::mouseReleaseEvent(Event);
    }

private:
    // The column whose right edge is under the point inside the fixed rows, or -1.
    int EdgeAt(const QPoint& At) const
    {
        // Needs goColSizing and a point inside the fixed rows, so a grid with FixedRows 0 can
        // never be resized by dragging.
        if (!FGrid || !FGrid->Options().Contains(goColSizing))
            return -1;
        const int row = rowAt(At.y());
        if (row < 0 || row >= FGrid->FixedRows())
            return -1;
        for (int c = 0; c < columnCount(); ++c) {
            if (isColumnHidden(c))
                continue;
            // Hidden columns are skipped above. The edge is in viewport coordinates, so it follows
            // horizontal scrolling, and the first column from the left whose edge lies within
            // SizingMargin pixels wins.
            const int edge = columnViewportPosition(c) + columnWidth(c);
            if (std::abs(At.x() - edge) <= SizingMargin)
                return c;
        }
        return -1;
    }

    // The column being dragged, or -1 when no drag is running.
    int FSizing = -1;
    int FSizingStart = 0;
};

namespace {

// Paints fixed cells in the fixed colour and never as selected.
class TGridDelegate final : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TStringGrid* Grid)
        : FGrid(Grid)
    {
    }

protected:
    // Runs each time a cell is painted; clearing State_Selected keeps a fixed cell in FixedColor
    // under row selection, where the whole row, fixed column included, would otherwise be
    // highlighted.
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (Index.column() < FGrid->FixedCols() || Index.row() < FGrid->FixedRows()) {
            Option->backgroundBrush = ColorToQColor(FGrid->FixedColor());
            Option->state &= ~QStyle::State_Selected;
        }
    }

private:
    TStringGrid* FGrid;
};

} // namespace

TStringGrid::TStringGrid(TComponent* AOwner)
    : TWinControl(AOwner, new TGridTable)
{
    SetDefaultColor(clWindow, false);
    QTableWidget* t = Table();
    // Linked before anything below can make the table call edit or EdgeAt.
    static_cast<TGridTable*>(t)->FGrid = this;
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    // A minimum of 0 lets widths and heights below Qt's default minimum, including 0, be applied
    // as set.
    t->horizontalHeader()->setMinimumSectionSize(0);
    t->verticalHeader()->setMinimumSectionSize(0);
    // Headers are hidden and fixed, so the only user resizing is the drag in TGridTable.
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells stay read-only until SetOptions adds goEditing.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setItemDelegate(new TGridDelegate(this));
    SetBounds(0, 0, 320, 120);
    // Starting from no columns, old is 0 in SetColCount, so all five columns take FDefaultColWidth
    // 64 and FFixedCols stays 1.
    SetColCount(5);
    SetRowCount(5);
    // Starts on the first non-fixed cell, (1, 1) with the default fixed counts.
    MoveTo(FFixedCols, FFixedRows);
    QObject::connect(
        t, &QTableWidget::currentCellChanged, t, [this](int row, int col, int oldRow, int oldCol) {
            // FApplying skips moves made through MoveTo; a negative row or column means the table
            // has no current cell.
            if (FApplying || Destroying() || row < 0 || col < 0)
                return;
            // A fixed cell is refused outright and OnSelectCell is not asked; for other cells the
            // handler may set can to false, and then the previous cell is restored.
            bool can = col >= FFixedCols && row >= FFixedRows;
            if (can && OnSelectCell)
                SafeInvoke([&] { OnSelectCell(this, col, row, can); });
            // With no previous cell, the refused cell stays current.
            if (!can && oldRow >= 0 && oldCol >= 0)
                MoveTo(oldCol, oldRow);
        });
}

TStringGrid::~TStringGrid()
{
    // Unlinking first makes TGridTable's edit and EdgeAt stop calling into the grid while it is
    // torn down.
    static_cast<TGridTable*>(Table())->FGrid = nullptr;
    BeginDestroy();
}

QTableWidget* TStringGrid::Table() const
{
    return static_cast<QTableWidget*>(Widget());
}

int TStringGrid::ColorRole() const
{
    return QPalette::Base;
}

void TStringGrid::SetColCount(int Value)
{
    // At least one column, and FixedCols is cut to Value - 1 so one non-fixed column remains. For
    // example, FixedCols 3 with SetColCount(2) gives FixedCols 1. Existing widths are kept, only
    // added columns take the default width, and shrinking drops the trailing widths.
    Value = std::max(Value, 1);
    if (FFixedCols >= Value)
        FFixedCols = Value - 1;
    const int old = ColCount();
    FColWidths.resize(size_t(Value), FDefaultColWidth);
    Table()->setColumnCount(Value);
    for (int i = old; i < Value; ++i)
        ApplyColWidth(i);
    // Runs after the resize so a current cell now inside the fixed area moves out of it.
    ApplyFixedCells();
}

void TStringGrid::SetRowCount(int Value)
{
    // Same rules as SetColCount, applied to rows and FixedRows.
    Value = std::max(Value, 1);
    if (FFixedRows >= Value)
        FFixedRows = Value - 1;
    const int old = RowCount();
    FRowHeights.resize(size_t(Value), FDefaultRowHeight);
    Table()->setRowCount(Value);
    for (int i = old; i < Value; ++i)
        ApplyRowHeight(i);
    ApplyFixedCells();
}

void TStringGrid::SetFixedCols(int Value)
{
    // Unlike SetColCount, which clamps, this raises; Value must leave at least one non-fixed
    // column.
    if (Value < 0 || Value >= ColCount())
        throw EInvalidGridOperation(QStringLiteral("Fixed column count must be less than column count"));
    FFixedCols = Value;
    ApplyFixedCells();
}

void TStringGrid::SetFixedRows(int Value)
{
    if (Value < 0 || Value >= RowCount())
        throw EInvalidGridOperation(QStringLiteral("Fixed row count must be less than row count"));
    FFixedRows = Value;
    ApplyFixedCells();
}

void TStringGrid::SetDefaultColWidth(int Value)
{
    // Negative widths set earlier are overwritten too, so a non-negative default shows hidden
    // columns again.
    FDefaultColWidth = Value;
    for (int i = 0; i < ColCount(); ++i) {
        FColWidths[size_t(i)] = Value;
        ApplyColWidth(i);
    }
}

void TStringGrid::SetDefaultRowHeight(int Value)
{
    // As SetDefaultColWidth, for rows.
    FDefaultRowHeight = Value;
    for (int i = 0; i < RowCount(); ++i) {
        FRowHeights[size_t(i)] = Value;
        ApplyRowHeight(i);
    }
}

void TStringGrid::SetFixedColor(TColor Value)
{
    FFixedColor = Value;
    // A repaint is enough because the delegate reads FixedColor each time it paints.
    Table()->viewport()->update();
}

void TStringGrid::SetOptions(TGridOptions Value)
{
    // goColSizing needs no setting on the table, since EdgeAt reads Options on each mouse event.
    FOptions = Value;
    QTableWidget* t = Table();
    t->setSelectionBehavior(
        Value.Contains(goRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    t->setEditTriggers(Value.Contains(goEditing) ? QAbstractItemView::DoubleClicked
                | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed
                                                 : QAbstractItemView::NoEditTriggers);
}

void TStringGrid::CheckCol(int Index) const
{
    if (Index < 0 || Index >= ColCount())
        throw EInvalidGridOperation(IndexOutOfRange);
}

void TStringGrid::CheckRow(int Index) const
{
    if (Index < 0 || Index >= RowCount())
        throw EInvalidGridOperation(IndexOutOfRange);
}

int TStringGrid::ColWidths(int Index) const
{
    CheckCol(Index);
    return FColWidths[size_t(Index)];
}

void TStringGrid::SetColWidths(int Index, int Value)
{
    CheckCol(Index);
    FColWidths[size_t(Index)] = Value;
    ApplyColWidth(Index);
}

int TStringGrid::RowHeights(int Index) const
{
    CheckRow(Index);
    return FRowHeights[size_t(Index)];
}

void TStringGrid::SetRowHeights(int Index, int Value)
{
    CheckRow(Index);
    FRowHeights[size_t(Index)] = Value;
    ApplyRowHeight(Index);
}

void TStringGrid::ApplyColWidth(int Index)
{
    // A negative width hides the column and leaves the table's width alone, while FColWidths keeps
    // the negative value for ColWidths to return; 0 keeps the column visible at zero width.
    // Callers pass an index already in range.
    const int w = FColWidths[size_t(Index)];
    Table()->setColumnHidden(Index, w < 0);
    if (w >= 0)
        Table()->setColumnWidth(Index, w);
}

void TStringGrid::ApplyRowHeight(int Index)
{
    const int h = FRowHeights[size_t(Index)];
    Table()->setRowHidden(Index, h < 0);
    if (h >= 0)
        Table()->setRowHeight(Index, h);
}

void TStringGrid::ApplyFixedCells()
{
    // The current cell leaves the fixed area when it grew over it.
    if (Table()->currentColumn() >= 0 && (Col() < FFixedCols || Row() < FFixedRows))
        MoveTo(std::max(Col(), FFixedCols), std::max(Row(), FFixedRows));
    // Repaints so the delegate recolours cells that entered or left the fixed area.
    Table()->viewport()->update();
}

QString TStringGrid::Cells(int ACol, int ARow) const
{
    // Checks its own bounds so a read outside the grid returns empty instead of raising; a cell
    // never written has no item and also reads empty.
    if (ACol < 0 || ACol >= ColCount() || ARow < 0 || ARow >= RowCount())
        return QString();
    const QTableWidgetItem* item = Table()->item(ARow, ACol);
    return item ? item->text() : QString();
}

void TStringGrid::SetCells(int ACol, int ARow, const QString& Value)
{
    CheckCol(ACol);
    CheckRow(ARow);
    // No item is created for empty text, so clearing an unset cell allocates nothing.
    if (QTableWidgetItem* item = Table()->item(ARow, ACol))
        item->setText(Value);
    else if (!Value.isEmpty())
        Table()->setItem(ARow, ACol, new QTableWidgetItem(Value));
}

int TStringGrid::Col() const
{
    // With no current cell, Col reports the first non-fixed column.
    const int c = Table()->currentColumn();
    return c < 0 ? FFixedCols : c;
}

int TStringGrid::Row() const
{
    const int r = Table()->currentRow();
    return r < 0 ? FFixedRows : r;
}

void TStringGrid::SetCol(int Value)
{
    CheckCol(Value);
    // A fixed column raises with the same message as an index past the end.
    if (Value < FFixedCols)
        throw EInvalidGridOperation(IndexOutOfRange);
    MoveTo(Value, Row());
}

void TStringGrid::SetRow(int Value)
{
    CheckRow(Value);
    if (Value < FFixedRows)
        throw EInvalidGridOperation(IndexOutOfRange);
    MoveTo(Col(), Value);
}

void TStringGrid::MoveTo(int ACol, int ARow)
{
    // Columns or rows past the end are ignored without an error.
    if (ACol >= ColCount() || ARow >= RowCount())
        return;
    // Qt emits currentCellChanged from setCurrentCell, and the handler ignores it while FApplying
    // is set, so OnSelectCell does not run for moves made in code.
    FApplying = true;
    Table()->setCurrentCell(ARow, ACol);
    FApplying = false;
}
