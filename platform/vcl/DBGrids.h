#pragma once

#include "platform/vcl/Controls.h"

#include <QStringList>
#include <memory>
#include <vector>

class QTableView;
class TCustomADODataSet;
class TField;
class TDataLink;
class TDBGrid;
class TDBGridColumns;
class TDBGridModel;

// Connects data-aware controls to a dataset. The dataset belongs to the caller, who detaches it
// (SetDataSet(nullptr)) before freeing it. The datasets tell nobody when they change: whoever
// changes rows, fields or the open state calls DataChanged, and the linked controls also notice a
// changed record count, field count or state when they next paint.
class TDataSource : public TComponent {
    QZ_CLASS(TDataSource, TComponent)
public:
    explicit TDataSource(TComponent* AOwner);
    ~TDataSource() override;

    TCustomADODataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TCustomADODataSet* Value);
    // A disabled source shows its controls no data.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    void DataChanged();

    TNotifyEvent OnDataChange;

private:
    friend class TDataLink;
    std::vector<TDataLink*> FLinks;
    TCustomADODataSet* FDataSet = nullptr;
    bool FEnabled = true;
};

// The tie of one control to a data source.
class TDataLink {
public:
    TDataLink() = default;
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;
    virtual ~TDataLink();

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* Value);
    // The source's dataset while the source is enabled, else none.
    TCustomADODataSet* DataSet() const;
    // The dataset is there and open.
    bool Active() const;

protected:
    virtual void DataSetChanged() { }

private:
    friend class TDataSource;
    TDataSource* FDataSource = nullptr;
};

enum TDBGridColumnsState { csDefault, csCustomized };

class TColumn;

class TColumnTitle {
public:
    explicit TColumnTitle(TColumn* Column)
        : FColumn(Column)
    {
    }
    // The field name until a caption is set.
    QString Caption() const;
    void SetCaption(const QString& Value);

private:
    TColumn* FColumn;
    QString FCaption;
    bool FCaptionSet = false;
};

// One column of a database grid, bound to a field by name. A negative width hides the column
// and reads back as set.
class TColumn : public TPersistent {
    QZ_CLASS(TColumn, TPersistent)
public:
    explicit TColumn(TDBGridColumns* Collection);

    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& Value);
    // The field of the grid's open dataset, or none.
    TField* Field() const;
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    TColumnTitle& Title() { return FTitle; }
    const TColumnTitle& Title() const { return FTitle; }
    int Index() const;
    TDBGrid* Grid() const;

private:
    friend class TDBGridColumns;
    friend class TDBGrid;
    TDBGridColumns* FCollection;
    QString FFieldName;
    int FWidth;
    bool FVisible = true;
    TColumnTitle FTitle;
};

class TDBGridColumns : public TPersistent {
    QZ_CLASS(TDBGridColumns, TPersistent)
public:
    explicit TDBGridColumns(TDBGrid* Grid);
    ~TDBGridColumns() override;

    int Count() const { return static_cast<int>(FItems.size()); }
    TColumn* Items(int Index) const;
    TColumn* operator[](int Index) const { return Items(Index); }
    // Adds a column; the first one added to default columns takes their place.
    TColumn* Add();
    void Clear();
    // Default columns follow the fields of the open dataset; customized ones are the caller's.
    TDBGridColumnsState State() const { return FState; }
    void SetState(TDBGridColumnsState Value);
    // Makes the default columns again, one per field, keeping the widths of fields already shown.
    void RebuildColumns();
    TDBGrid* Grid() const { return FGrid; }

private:
    friend class TColumn;
    TDBGrid* FGrid;
    std::vector<std::unique_ptr<TColumn>> FItems;
    TDBGridColumnsState FState = csDefault;
};

// A grid over Qt's table view that shows the rows of a dataset, one column per bound field, with
// the column titles as its header. Selecting a row moves the dataset to that record; the current
// record's values are read live, the others as last read. The grid does not edit the data.
class TDBGrid : public TWinControl {
    QZ_CLASS(TDBGrid, TWinControl)
public:
    explicit TDBGrid(TComponent* AOwner);
    ~TDBGrid() override;

    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TDBGridColumns* Columns() const { return FColumns.get(); }
    // Index of the current column.
    int SelectedIndex() const;
    void SetSelectedIndex(int Value);
    // Reads the rows and columns again.
    void Refresh();

    QTableView* View() const;
    static constexpr int DefaultColumnWidth = 64;

protected:
    int ColorRole() const override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    friend class TColumn;
    friend class TColumnTitle;
    friend class TDBGridColumns;
    friend class TDBGridView;
    friend class TDBGridModel;
    class TGridLink;

    void LinkChanged();
    void ColumnsChanged();
    void ApplyColumn(int Index);
    void CheckSignature();
    void FollowRecord();
    void RowSelected(int Row);

    std::unique_ptr<TGridLink> FLink;
    std::unique_ptr<TDBGridColumns> FColumns;
    TDBGridModel* FModel = nullptr;
    QStringList FSignature;
    bool FApplying = false;
    bool FReloadQueued = false;
};
