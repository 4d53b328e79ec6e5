#pragma once

#include "platform/vcl/Controls.h"

#include <vector>

class QTableWidget;

// Raised for a cell, column or row outside the grid and for fixed counts the grid cannot hold.
QZ_DECLARE_EXCEPTION(EInvalidGridOperation, Exception)

enum TGridOption { goColSizing, goRowSizing, goEditing, goRowSelect };
using TGridOptions = TEnumSet<TGridOption>;

using TSelectCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;

// A grid of text cells over Qt's table view. Fixed rows and columns are cells of the grid, as on
// the platform: column 0 is the first fixed column, so ColWidths(0) is its width. A negative width
// or height hides the column or row and reads back as set.
class TStringGrid : public TWinControl {
    QZ_CLASS(TStringGrid, TWinControl)
public:
    explicit TStringGrid(TComponent* AOwner);
    ~TStringGrid() override;

    int ColCount() const { return static_cast<int>(FColWidths.size()); }
    void SetColCount(int Value);
    int RowCount() const { return static_cast<int>(FRowHeights.size()); }
    void SetRowCount(int Value);
    int FixedCols() const { return FFixedCols; }
    void SetFixedCols(int Value);
    int FixedRows() const { return FFixedRows; }
    void SetFixedRows(int Value);
    int DefaultColWidth() const { return FDefaultColWidth; }
    // Sets every column to the width.
    void SetDefaultColWidth(int Value);
    int DefaultRowHeight() const { return FDefaultRowHeight; }
    void SetDefaultRowHeight(int Value);
    TColor FixedColor() const { return FFixedColor; }
    void SetFixedColor(TColor Value);
    TGridOptions Options() const { return FOptions; }
    void SetOptions(TGridOptions Value);

    int ColWidths(int Index) const;
    void SetColWidths(int Index, int Value);
    int RowHeights(int Index) const;
    void SetRowHeights(int Index, int Value);

    // Cells outside the grid read as empty; writing one raises.
    QString Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const QString& Value);

    // The current cell; it is never a fixed cell.
    int Col() const;
    void SetCol(int Value);
    int Row() const;
    void SetRow(int Value);

    TSelectCellEvent OnSelectCell;

    QTableWidget* Table() const;

protected:
    int ColorRole() const override;

private:
    void CheckCol(int Index) const;
    void CheckRow(int Index) const;
    void ApplyColWidth(int Index);
    void ApplyRowHeight(int Index);
    void ApplyFixedCells();
    void MoveTo(int ACol, int ARow);

    std::vector<int> FColWidths;
    std::vector<int> FRowHeights;
    int FFixedCols = 1;
    int FFixedRows = 1;
    int FDefaultColWidth = 64;
    int FDefaultRowHeight = 24;
    TColor FFixedColor = clBtnFace;
    TGridOptions FOptions;
    bool FApplying = false;
};
