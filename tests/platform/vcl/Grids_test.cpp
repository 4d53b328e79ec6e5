/*
 * Tests the string grid and the data-aware grid, both built on Qt table views, through their
 * properties and through real mouse events sent to their viewports. The StringGrid tests cover
 * cell storage, fixed rows and columns, sizing, editing and painting. The DBGrid tests use a
 * fixture that creates a SQLite file with three people rows in a temporary directory, points a
 * dataset at it and a data source at the dataset. Those tests show columns following the dataset's
 * fields, clicks moving the current record, and the grid coping with an unannounced open and a
 * deleted source.
 */
#include "platform/ado/ADODB.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"

#include "GuiInput.h"
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Reads the text the view's model shows, not the dataset's value.
QString CellText(QTableView* View, int Row, int Col)
{
    return View->model()->index(Row, Col).data().toString();
}

// Centre of the cell in viewport coordinates, where the mouse events are sent.
QPoint CellCentre(QTableView* View, int Row, int Col)
{
    return View->visualRect(View->model()->index(Row, Col)).center();
}

// A file database with one table of three rows.
class DBGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh temporary directory, so CREATE TABLE never meets a table left
        // over from another test.
        Connection.SetConnectionString(
            QStringLiteral("Provider=SQLite;Data Source=") + Dir.filePath(QStringLiteral("g.db")));
        Connection.ExecuteScript(
            QStringLiteral("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
                           "INSERT INTO people VALUES (1, 'Ann', 'Oslo');"
                           "INSERT INTO people VALUES (2, 'Bob', NULL);"
                           "INSERT INTO people VALUES (3, 'Cid', 'Rome');"));
        // The dataset is left closed, and each test opens it when it needs fields.
        Data.SetConnection(&Connection);
        Data.SetCommandText(QStringLiteral("SELECT id, name, city FROM people ORDER BY id"));
        Source.SetDataSet(&Data);
    }
    // Detaches the dataset from the source before the fixture's members are destroyed.
    void TearDown() override { Source.SetDataSet(nullptr); }

    QTemporaryDir Dir;
    TADOConnection Connection;
    TADODataSet Data;
    // Declared last, so it is destroyed first, before the dataset it points at.
    TDataSource Source { nullptr };
};

} // namespace

TEST(StringGrid, CellsFixedCellsAndSizes)
{
    TForm form(nullptr);
    auto* grid = new TStringGrid(&form);
    grid->SetParent(&form);
    // A new grid is 5 x 5 with 64-pixel columns, and the current cell is (1, 1), the first cell
    // outside the fixed row and column.
    EXPECT_EQ(grid->ColCount(), 5);
    EXPECT_EQ(grid->RowCount(), 5);
    EXPECT_EQ(grid->ColWidths(0), 64);
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);

    grid->SetColCount(3);
    grid->SetRowCount(4);
    // Cells takes the column first: (2, 3) is item(3, 2) of the table.
    grid->SetCells(0, 0, QStringLiteral("fixed"));
    grid->SetCells(2, 3, QStringLiteral("last"));
    EXPECT_EQ(grid->Cells(2, 3), QStringLiteral("last"));
    EXPECT_EQ(grid->Table()->item(3, 2)->text(), QStringLiteral("last"));
    EXPECT_EQ(grid->Cells(1, 1), QString());
    EXPECT_EQ(grid->Cells(7, 7), QString()); // outside reads empty
    // Writing a cell or reading a width outside ColCount throws, while reading a cell outside it
    // gives an empty string.
    EXPECT_THROW(grid->SetCells(3, 0, QStringLiteral("x")), EInvalidGridOperation);
    EXPECT_THROW(grid->ColWidths(3), EInvalidGridOperation);
    // FixedCols must stay below ColCount, so 3 of 3 throws.
    EXPECT_THROW(grid->SetFixedCols(3), EInvalidGridOperation);

    // Growing keeps cells and widths; new columns take the default width.
    grid->SetColWidths(1, 100);
    grid->SetColCount(4);
    EXPECT_EQ(grid->ColWidths(1), 100);
    EXPECT_EQ(grid->ColWidths(3), 64);
    EXPECT_EQ(grid->Cells(2, 3), QStringLiteral("last"));
    // SetDefaultColWidth resets every column, including the one set to 100.
    grid->SetDefaultColWidth(30);
    EXPECT_EQ(grid->ColWidths(1), 30);
    EXPECT_EQ(grid->Table()->columnWidth(1), 30);

    // A negative width hides the column and reads back as set.
    grid->SetColWidths(2, -1);
    EXPECT_TRUE(grid->Table()->isColumnHidden(2));
    EXPECT_EQ(grid->ColWidths(2), -1);
    // A zero width shows the column again.
    grid->SetColWidths(2, 0);
    EXPECT_FALSE(grid->Table()->isColumnHidden(2));

    // Shrinking below the fixed columns takes the fixed count down with it.
    grid->SetFixedCols(2);
    grid->SetColCount(2);
    // With 2 columns, FixedCols drops from 2 to 1, so one column stays outside the fixed area.
    EXPECT_EQ(grid->FixedCols(), 1);
}

TEST(StringGrid, FixedCellsCannotBecomeCurrentAndSelectCellCanRefuse)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* grid = new TStringGrid(&form);
    grid->SetAlign(alClient);
    grid->SetParent(&form);
    form.Show();
    QTableWidget* t = grid->Table();
    GuiInput::MouseClick(t->viewport(), Qt::LeftButton, CellCentre(t, 2, 3));
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->Row(), 2);
    // A click on fixed row 0 leaves the current cell at column 3, row 2.
    GuiInput::MouseClick(t->viewport(), Qt::LeftButton, CellCentre(t, 0, 2));
    EXPECT_EQ(grid->Col(), 3);
    EXPECT_EQ(grid->Row(), 2);

    int asked = 0;
    // Each click on a non-fixed cell asks OnSelectCell, which refuses column 4 and allows column
    // 1, so two calls in all.
    grid->OnSelectCell = [&](TObject*, int col, int, bool& can) {
        ++asked;
        can = col != 4;
    };
    GuiInput::MouseClick(t->viewport(), Qt::LeftButton, CellCentre(t, 1, 4));
    EXPECT_EQ(grid->Col(), 3);
    GuiInput::MouseClick(t->viewport(), Qt::LeftButton, CellCentre(t, 1, 1));
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_EQ(grid->Row(), 1);
    EXPECT_EQ(asked, 2);

    // Fixed cells are never edited, other cells only with goEditing.
    grid->SetCells(1, 1, QStringLiteral("a"));
    // Counts the QLineEdit children of the viewport, which is where the table puts its inline
    // editor.
    const auto editors = [t] { return t->viewport()->findChildren<QLineEdit*>().size(); };
    // Without goEditing, a double click opens no editor.
    GuiInput::MouseDoubleClick(t->viewport(), CellCentre(t, 1, 1));
    EXPECT_EQ(editors(), 0);
    grid->SetOptions({ goEditing });
    GuiInput::MouseDoubleClick(t->viewport(), CellCentre(t, 0, 1));
    EXPECT_EQ(editors(), 0);
    GuiInput::MouseDoubleClick(t->viewport(), CellCentre(t, 1, 1));
    EXPECT_EQ(editors(), 1);
}

TEST(StringGrid, DraggingAColumnEdgeInTheFixedRowResizesWithColSizing)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* grid = new TStringGrid(&form);
    grid->SetAlign(alClient);
    grid->SetParent(&form);
    form.Show();
    QWidget* viewport = grid->Table()->viewport();
    // edge is the right border of column 1, and y is 5 pixels into fixed row 0, where a drag
    // resizes.
    const int edge = grid->Table()->columnViewportPosition(1) + grid->Table()->columnWidth(1);
    const int y = grid->Table()->rowViewportPosition(0) + 5;
    // Press on the edge, move 30 pixels right with the left button held, then release.
    const auto drag = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(edge, y), viewport->mapToGlobal(QPointF(edge, y)),
            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &press);
        QMouseEvent move(QEvent::MouseMove, QPointF(edge + 30, y),
            viewport->mapToGlobal(QPointF(edge + 30, y)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(edge + 30, y),
            viewport->mapToGlobal(QPointF(edge + 30, y)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &release);
    };
    drag();
    // Without goColSizing the drag changes nothing.
    EXPECT_EQ(grid->ColWidths(1), 64);
    grid->SetOptions({ goColSizing });
    drag();
    // With goColSizing the column becomes 64 + 30 = 94, in both the grid and the table.
    EXPECT_EQ(grid->ColWidths(1), 94);
    EXPECT_EQ(grid->Table()->columnWidth(1), 94);
}

TEST(StringGrid, FixedCellsArePaintedInTheFixedColour)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* grid = new TStringGrid(&form);
    grid->SetAlign(alClient);
    grid->SetParent(&form);
    grid->SetColor(0xEEDDCC);
    grid->SetFixedColor(0x112233);
    form.Show();
    const QImage shot = grid->Table()->viewport()->grab().toImage();
    QTableWidget* t = grid->Table();
    // The fixed colour is stored with red in the low byte, so 0x112233 shows as QColor(0x33, 0x22,
    // 0x11). (0,2) is in the fixed row, (3,0) in the fixed column, and (3,3) uses the body colour.
    EXPECT_EQ(shot.pixelColor(CellCentre(t, 0, 2)), QColor(0x33, 0x22, 0x11));
    EXPECT_EQ(shot.pixelColor(CellCentre(t, 3, 0)), QColor(0x33, 0x22, 0x11));
    EXPECT_EQ(shot.pixelColor(CellCentre(t, 3, 3)), QColor(0xCC, 0xDD, 0xEE));
}

TEST_F(DBGridTest, DefaultColumnsFollowTheFieldsOfTheOpenDataset)
{
    TDBGrid grid(nullptr);
    grid.SetDataSource(&Source);
    EXPECT_EQ(grid.Columns()->Count(), 0); // closed: no fields
    Data.Open();
    // DataChanged makes the grid rebuild, with one default column per field.
    Source.DataChanged();
    ASSERT_EQ(grid.Columns()->Count(), 3);
    EXPECT_EQ(grid.Columns()->State(), csDefault);
    QTableView* v = grid.View();
    EXPECT_EQ(v->model()->rowCount(), 3);
    EXPECT_EQ(v->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("name"));
    struct Case {
        int row;
        int col;
        const char* text;
    };
    // Bob's NULL city shows as empty text, and the integer id as its digits.
    const Case cells[] = { { 0, 1, "Ann" }, { 1, 2, "" }, { 2, 0, "3" }, { 2, 2, "Rome" } };
    for (const auto& c : cells) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CellText(v, c.row, c.col), QString::fromLatin1(c.text));
    }
    // Reading the rows leaves the dataset where it was.
    EXPECT_EQ(Data.RecNo(), 1);
    EXPECT_TRUE(Data.Bof());

    // Widths survive a rebuild of the same fields.
    grid.Columns()->Items(1)->SetWidth(120);
    grid.Refresh();
    EXPECT_EQ(grid.Columns()->Items(1)->Width(), 120);
    EXPECT_EQ(v->columnWidth(1), 120);

    // Once the dataset is closed and announced, the grid has no columns and no rows.
    Data.Close();
    Source.DataChanged();
    EXPECT_EQ(grid.Columns()->Count(), 0);
    EXPECT_EQ(v->model()->rowCount(), 0);
}

TEST_F(DBGridTest, CustomColumnsShowTheirFieldsAndTitles)
{
    TDBGrid grid(nullptr);
    TColumn* city = grid.Columns()->Add();
    // CITY binds to the field city, so field names match regardless of case.
    city->SetFieldName(QStringLiteral("CITY"));
    city->Title().SetCaption(QStringLiteral("Town"));
    TColumn* missing = grid.Columns()->Add();
    // A column that names no field keeps its name as header, shows empty cells and has a null
    // Field().
    missing->SetFieldName(QStringLiteral("nothing"));
    Data.Open();
    // Setting a source whose dataset is already open binds the custom columns without DataChanged.
    grid.SetDataSource(&Source);
    EXPECT_EQ(grid.Columns()->State(), csCustomized);
    ASSERT_EQ(grid.Columns()->Count(), 2);
    QTableView* v = grid.View();
    EXPECT_EQ(v->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Town"));
    EXPECT_EQ(v->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("nothing"));
    EXPECT_EQ(CellText(v, 0, 0), QStringLiteral("Oslo"));
    EXPECT_EQ(CellText(v, 0, 1), QString());
    EXPECT_EQ(city->Field(), Data.FindField(QStringLiteral("city")));
    EXPECT_EQ(missing->Field(), nullptr);
    city->SetVisible(false);
    EXPECT_TRUE(v->isColumnHidden(0));
    // Switching back to csDefault drops the custom columns and builds one per field, which is 3.
    grid.Columns()->SetState(csDefault);
    EXPECT_EQ(grid.Columns()->Count(), 3);
}

TEST_F(DBGridTest, SelectingARowMovesTheDatasetAndTheCurrentRecordReadsLive)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* grid = new TDBGrid(&form);
    grid->SetAlign(alClient);
    grid->SetParent(&form);
    Data.Open();
    Data.Last();
    grid->SetDataSource(&Source);
    form.Show();
    QTableView* v = grid->View();
    EXPECT_EQ(v->currentIndex().row(), 2); // follows the record
    // Clicking view row 1 moves the dataset to record 2, because RecNo counts from 1.
    GuiInput::MouseClick(v->viewport(), Qt::LeftButton, CellCentre(v, 1, 1));
    EXPECT_EQ(Data.RecNo(), 2);
    EXPECT_EQ(Data.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Bob"));

    // An edit of the current record shows at once; moving away posts it.
    Data.Edit();
    Data.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Bea"));
    EXPECT_EQ(CellText(v, 1, 1), QStringLiteral("Bea"));
    // Moving to another row posts the edit: the dataset returns to dsBrowse, and a second dataset
    // on the same connection reads the new name from the file.
    GuiInput::MouseClick(v->viewport(), Qt::LeftButton, CellCentre(v, 0, 1));
    EXPECT_EQ(Data.RecNo(), 1);
    EXPECT_EQ(Data.State(), dsBrowse);
    // Lets queued updates reach the view before the cell is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(CellText(v, 1, 1), QStringLiteral("Bea"));
    TADODataSet check;
    check.SetConnection(&Connection);
    check.SetCommandText(QStringLiteral("SELECT name FROM people WHERE id = 2"));
    check.Open();
    EXPECT_EQ(check.Fields(0).AsString(), QStringLiteral("Bea"));
}

TEST_F(DBGridTest, UnannouncedChangesAreReadAfterThePaintThatMeetsThem)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 300);
    auto* grid = new TDBGrid(&form);
    grid->SetAlign(alClient);
    grid->SetParent(&form);
    grid->SetDataSource(&Source);
    form.Show();
    EXPECT_EQ(grid->View()->model()->rowCount(), 0);
    Data.Open(); // nobody calls DataChanged
    // grab() paints the viewport, and that paint meets the opened dataset. processEvents lets the
    // rebuild that follows run.
    grid->View()->viewport()->grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->View()->model()->rowCount(), 3);
    EXPECT_EQ(grid->Columns()->Count(), 3);

    // A freed data source leaves the grid empty, not dangling.
    auto* own = new TDataSource(nullptr);
    own->SetDataSet(&Data);
    grid->SetDataSource(own);
    // Deleting the source clears the grid's pointer to it and empties the model.
    delete own;
    EXPECT_EQ(grid->DataSource(), nullptr);
    EXPECT_EQ(grid->View()->model()->rowCount(), 0);
}
