/*
 * Exercises TqzGUI's helpers that store and restore window placement, list-view and grid column
 * widths, menu order, key state and form visibility, mostly as table-driven cases reported through
 * SCOPED_TRACE. A placement string is left,top,width,height,monitor or MAX,monitor. The tests
 * apply it with SetWindowSizeString and, where they round-trip, read it back with
 * GetWindowSizeString. The two-monitor test runs this same executable again on an offscreen
 * platform configured with two screens; an environment variable sends that child process into the
 * branch that does the checking. Column strings are comma-separated widths, applied with the
 * Set...ColumnString functions and compared with what the Get... functions return.
 */
#include "controls/qzGUI.h"

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/TntControls.h"
#include "qzTestWait.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// What a form looks like after a placement string is applied: its bounds and whether it ended up
// maximised.
struct Placement {
    int Left, Top, Width, Height;
    bool Maximized;
};

// Shown is true only for the MAX cases below, so the maximised state is checked on a form that has
// been shown; the exact-bounds cases use a form that was never shown.
Placement Apply(const QString& Size, bool Shown)
{
    // The starting bounds 5,6,300,200 differ from every expected result, so a string that is
    // ignored cannot pass for one that was applied.
    TForm form(nullptr);
    form.SetBounds(5, 6, 300, 200);
    if (Shown)
        form.Show();
    EXPECT_TRUE(TqzGUI::SetWindowSizeString(&form, Size));
    // Lets the pending geometry and window-state changes take effect before the form is read.
    QApplication::processEvents();
    return { form.Left(), form.Top(), form.Width(), form.Height(), form.WindowState() == wsMaximized };
}

// A default placement leaves the position to the desktop: the form's own bounds stay.
bool IsDefaultPlacement(const QString& Size)
{
    // The return value of SetWindowSizeString is not checked here, so rejected strings can still
    // be tested for their effect on the form.
    TForm form(nullptr);
    form.SetBounds(5, 6, 300, 200);
    // Starting from poDesigned means a Position of poDefault afterwards can only come from the
    // string. Left and Width still being 5 and 300 shows the old bounds were kept.
    form.SetPosition(poDesigned);
    TqzGUI::SetWindowSizeString(&form, Size);
    return form.Position() == poDefault && form.WindowState() == wsNormal && form.Left() == 5
        && form.Width() == 300;
}

// Each item is created with root as its owner and then added, so releasing the returned root is
// all the caller has to manage.
std::unique_ptr<TMenuItem> Menu(std::initializer_list<const char*> Captions)
{
    auto root = std::make_unique<TMenuItem>(nullptr);
    for (const char* c : Captions) {
        auto* item = new TMenuItem(root.get());
        item->SetCaption(QString::fromUtf8(c));
        root->Add(item);
    }
    return root;
}

// The captions in their current order, used to compare the menu with the expected order after
// sorting.
QStringList Captions(const TMenuItem& Root)
{
    QStringList out;
    for (int i = 0; i < Root.Count(); ++i)
        out << Root.Items(i)->Caption();
    return out;
}

} // namespace

TEST(qzGUI, PlacementOnOneMonitor)
{
    // Every expectation below assumes that monitor 0 is the one and only screen.
    if (QGuiApplication::screens().size() != 1)
        GTEST_SKIP() << "runs on the single offscreen screen";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(TqzGUI::GetPrimaryMonitorId(), 0);
    EXPECT_EQ(TqzGUI::GetMonitorRect(0), Bounds(screen.x(), screen.y(), screen.width(), screen.height()));
    // A monitor index that does not exist, such as 9, maps to monitor 0.
    EXPECT_EQ(TqzGUI::GetMonitorId(9), 0);

    struct Case {
        const char* name;
        const char* size;
    };
    // Each of these strings has to fall back to the default placement. In the last case the centre
    // is 5000 + 400/2 = 5200, 5000 + 300/2 = 5150, which is on no screen.
    const Case defaults[] = {
        { "empty", "" },
        { "blank", "   " },
        { "zero width", "100,100,0,300,0" },
        { "negative width", "100,100,-1,300,0" },
        { "unreadable height", "100,100,400,abc,0" },
        { "centre off the screen", "5000,5000,400,300,0" },
    };
    for (const auto& c : defaults) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsDefaultPlacement(QString::fromLatin1(c.size)));
    }

    // Each of these strings must give exactly 100,100,400,300. That holds with the monitor part
    // left out, with monitor 7 even though only monitor 0 exists, with spaces around the string,
    // and with trailing parts that cannot be read.
    const Case exact[] = {
        { "five parts", "100,100,400,300,0" },
        { "four parts", "100,100,400,300" },
        { "blanks and a monitor out of range", " 100,100,400,300,7 " },
        { "further parts ignored", "100,100,400,300,0,99,abc" },
    };
    for (const auto& c : exact) {
        SCOPED_TRACE(c.name);
        const Placement p = Apply(QString::fromLatin1(c.size), false);
        EXPECT_EQ(p.Left, 100);
        EXPECT_EQ(p.Top, 100);
        EXPECT_EQ(p.Width, 400);
        EXPECT_EQ(p.Height, 300);
        EXPECT_FALSE(p.Maximized);
    }

    // MAX matches in any letter case, and the monitor part may be left out.
    for (const char* size : { "max,1", "MAX,0", "Max" }) {
        SCOPED_TRACE(size);
        const Placement p = Apply(QString::fromLatin1(size), true);
        EXPECT_TRUE(p.Maximized);
    }
}

// Two simulated monitors: the test runs itself again on an offscreen platform configured with them.
TEST(qzGUI, PlacementRoundTripsOnTwoMonitors)
{
    // When the variable is unset, this is the parent run. It writes a screen layout to a file,
    // starts this executable again with that layout and the variable set, and judges the test by
    // what the child reports.
    if (qEnvironmentVariableIsEmpty("QZ_TWO_MONITORS")) {
        QTemporaryDir dir;
        const QString config = dir.filePath(QStringLiteral("screens.json"));
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Two screens side by side with no window frame margins: "left" covers x 0..1024 at
        // 1024x768, and "right" starts at x 1024 and is 1280x1024.
        f.write(R"({"windowFrameMargins": false, "screens": [
            {"name": "left", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
            {"name": "right", "x": 1024, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        f.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QStringLiteral("QZ_TWO_MONITORS"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter limits the child to this one test, so its output is about nothing else.
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=qzGUI.PlacementRoundTripsOnTwoMonitors") });
        ASSERT_TRUE(child.waitForFinished(qztest::LongWaitMs));
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // Checking for the PASSED line as well as exit code 0 catches a child that exits cleanly
        // without having run the test.
        EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
        return;
    }

    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    ASSERT_EQ(Screen->MonitorCount(), 2);
    // The right screen's rectangle is given as edges: right = 1024 + 1280 = 2304 and bottom =
    // 1024.
    EXPECT_EQ(TqzGUI::GetMonitorRect(1), Rect(1024, 0, 2304, 1024));

    // Normal windows on either monitor, and maximised ones: string -> form -> the same string.
    struct Case {
        const char* name;
        const char* size;
    };
    // In the straddling case the window spans x 900..1500. Its centre at 1200 is past 1024, so it
    // belongs to monitor 1 and must read back as 1.
    const Case roundTrips[] = {
        { "normal on the left", "100,80,700,500,0" },
        { "normal on the right", "1100,50,600,400,1" },
        { "straddling, centre on the right", "900,100,600,400,1" },
        { "maximised on the left", "MAX,0" },
        { "maximised on the right", "MAX,1" },
    };
    for (const auto& c : roundTrips) {
        SCOPED_TRACE(c.name);
        TForm form(nullptr);
        form.SetBounds(10, 10, 200, 100);
        form.Show();
        TqzGUI::SetWindowSizeString(&form, QString::fromLatin1(c.size));
        QApplication::processEvents();
        EXPECT_EQ(TqzGUI::GetWindowSizeString(&form), QString::fromLatin1(c.size));
    }

    // A maximised form lies on its monitor.
    {
        TForm form(nullptr);
        form.Show();
        TqzGUI::SetWindowSizeString(&form, QStringLiteral("max,1"));
        QApplication::processEvents();
        EXPECT_EQ(form.WindowState(), wsMaximized);
        EXPECT_EQ(TqzGUI::GetFormMonitor(&form), 1);
    }

    // Recorded for one monitor but centred on the other: the default placement.
    EXPECT_TRUE(IsDefaultPlacement(QStringLiteral("1100,50,600,400,0")));
    EXPECT_TRUE(IsDefaultPlacement(QStringLiteral("100,50,600,400,1")));
    // Recorded on the right monitor but beyond its edge: no window opens off every screen.
    EXPECT_TRUE(IsDefaultPlacement(QStringLiteral("2500,100,600,400,1")));
    // An unknown monitor falls back to the primary one.
    const Placement p = Apply(QStringLiteral("100,50,600,400,5"), false);
    EXPECT_EQ(p.Left, 100);
    EXPECT_EQ(p.Width, 600);

    // The centre 1400,250 is on monitor 1 only. Monitor 0 is the wrong screen and monitor 2 does
    // not exist, so both give false.
    TqzFormRect onRight { 1100, 50, 600, 400, 1, false };
    EXPECT_TRUE(TqzGUI::IsFormOnMonitor(nullptr, onRight));
    onRight.Monitor = 0;
    EXPECT_FALSE(TqzGUI::IsFormOnMonitor(nullptr, onRight));
    onRight.Monitor = 2;
    EXPECT_FALSE(TqzGUI::IsFormOnMonitor(nullptr, onRight));
}

TEST(qzGUI, ColumnStrings)
{
    // A marker, outside any real width, meaning the plain list view's width for that column is not
    // checked.
    constexpr int kAny = -2000;
    struct Case {
        const char* name;
        const char* size;
        std::vector<int> plain, unicode;
    };
    // Every column starts 50 wide, so parts that are missing leave 50. Parts beyond the third
    // column are dropped. Setting returns true even for empty or unreadable parts.
    const Case cases[] = {
        { "all columns", "60,70,80", { 60, 70, 80 }, { 60, 70, 80 } },
        { "trailing comma", "60,70,80,", { 60, 70, 80 }, { 60, 70, 80 } },
        { "fewer parts", "70", { 70, 50, 50 }, { 70, 50, 50 } },
        { "more parts", "41,42,43,44,45", { 41, 42, 43 }, { 41, 42, 43 } },
        // An empty part is 0: the plain list view hides the column, the Unicode one keeps 1 pixel.
        { "empty part", "60,,80", { 60, 0, 80 }, { 60, 1, 80 } },
        // An unreadable part is -1, which the plain list view handles its own way.
        { "unreadable part", "60,x,80", { 60, kAny, 80 }, { 60, 1, 80 } },
        { "narrow widths", "5,1,30", { 5, 1, 30 }, { 5, 1, 30 } },
        { "empty string", "", { 50, 50, 50 }, { 50, 50, 50 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TListView plain(nullptr);
        TTntListView unicode(nullptr);
        for (int i = 0; i < 3; ++i) {
            plain.Columns()->Add()->SetWidth(50);
            unicode.Columns()->Add()->SetWidth(50);
        }
        // Both list-view kinds receive the same string, so the cases show where the two differ:
        // for empty and unreadable parts only.
        EXPECT_TRUE(TqzGUI::SetListviewColumnString(&plain, QString::fromLatin1(c.size)));
        EXPECT_TRUE(TqzGUI::SetListviewColumnString(&unicode, QString::fromLatin1(c.size)));
        for (int i = 0; i < 3; ++i) {
            if (c.plain[i] != kAny) {
                EXPECT_EQ(plain.Columns()->Items(i)->Width(), c.plain[i]) << "column " << i;
            }
            EXPECT_EQ(unicode.Columns()->Items(i)->Width(), c.unicode[i]) << "column " << i;
        }
    }

    // Narrow widths are taken as given and read back as the columns have them.
    {
        TListView plain(nullptr);
        TTntListView unicode(nullptr);
        for (int i = 0; i < 3; ++i) {
            plain.Columns()->Add()->SetWidth(50);
            unicode.Columns()->Add()->SetWidth(50);
        }
        TqzGUI::SetListviewColumnString(&plain, QStringLiteral("50,,30"));
        TqzGUI::SetListviewColumnString(&unicode, QStringLiteral("50,,30"));
        // Reading back reports the widths the columns actually have, so the same string reads back
        // as 0 from the plain view and 1 from the Unicode one.
        EXPECT_EQ(TqzGUI::GetListviewColumnString(&plain), QStringLiteral("50,0,30"));
        EXPECT_EQ(TqzGUI::GetListviewColumnString(&unicode), QStringLiteral("50,1,30"));
    }

    TListView list(nullptr);
    // A list view with no columns gives an empty string.
    EXPECT_EQ(TqzGUI::GetListviewColumnString(&list), QString());
    for (int w : { 120, 80, 200 })
        list.Columns()->Add()->SetWidth(w);
    EXPECT_EQ(TqzGUI::GetListviewColumnString(&list), QStringLiteral("120,80,200"));
    TListView copy(nullptr);
    // The copy's columns are added without any width, so the matching widths afterwards come from
    // the string alone.
    for (int i = 0; i < 3; ++i)
        copy.Columns()->Add();
    TqzGUI::SetListviewColumnString(&copy, TqzGUI::GetListviewColumnString(&list));
    EXPECT_EQ(TqzGUI::GetListviewColumnString(&copy), QStringLiteral("120,80,200"));
}

TEST(qzGUI, NarrowListviewColumnsStayResizableByMouse)
{
    TListView list(nullptr);
    for (int i = 0; i < 3; ++i)
        list.Columns()->Add()->SetWidth(50);
    TqzGUI::SetListviewColumnString(&list, QStringLiteral("50,,30"));
    // The tree is resized and shown so that its header gets a real size and section positions that
    // mouse events can hit.
    list.Tree()->resize(300, 150);
    list.Tree()->show();
    QCoreApplication::processEvents();
    QHeaderView* header = list.Tree()->header();
    EXPECT_EQ(TqzGUI::GetListviewColumnString(&list), QStringLiteral("50,0,30"));
    // Sends press, a move to the midpoint, a move to the target and release to the header's
    // viewport, all at half the header height. Left is held for every event except the release.
    const auto drag = [&](int From, int To) {
        const int y = header->height() / 2;
        for (const auto& [type, x] :
            { std::pair { QEvent::MouseButtonPress, From }, std::pair { QEvent::MouseMove, (From + To) / 2 },
                std::pair { QEvent::MouseMove, To }, std::pair { QEvent::MouseButtonRelease, To } }) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent e(type, QPointF(x, y), header->viewport()->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                held, Qt::NoModifier);
            QApplication::sendEvent(header->viewport(), &e);
        }
    };
    // The right border of the last column, just left of 50 + 0 + 30, dragged wider and then narrower
    // than before.
    drag(79, 119);
    // The sections lie at 0..50, a zero-width section at 50, and 50..80. The border at 80 dragged
    // to 119 adds about 40, so 30 becomes 70. The hidden middle column stays at 0.
    EXPECT_EQ(TqzGUI::GetListviewColumnString(&list), QStringLiteral("50,0,70"));
    // The last column's border is now at 50 + 70 = 120. Dragging from 119 to 69 takes off 50, so
    // 70 becomes 20.
    drag(119, 69);
    EXPECT_EQ(TqzGUI::GetListviewColumnString(&list), QStringLiteral("50,0,20"));
}

TEST(qzGUI, GridColumnStrings)
{
    // Both grids take each part as read: an empty part is 0, an unreadable one -1 (a hidden column
    // that reads back as -1).
    struct Case {
        const char* name;
        const char* size;
        std::vector<int> widths;
    };
    // Grid columns that get no part keep the default of 64. Unlike the list views, neither grid
    // raises a 0 or -1 part to another value.
    const Case cases[] = {
        { "all columns", "60,70,80", { 60, 70, 80 } },
        { "trailing comma", "60,70,80,", { 60, 70, 80 } },
        { "fewer parts", "70", { 70, 64, 64 } },
        { "more parts", "41,42,43,44,45", { 41, 42, 43 } },
        { "empty part", "60,,80", { 60, 0, 80 } },
        { "unreadable part", "60,x,80", { 60, -1, 80 } },
        { "empty string", "", { 64, 64, 64 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStringGrid strings(nullptr);
        strings.SetColCount(3);
        TDBGrid data(nullptr);
        for (const char* field : { "A", "B", "C" })
            data.Columns()->Add()->SetFieldName(QLatin1String(field));
        EXPECT_TRUE(TqzGUI::SetStringgridColumnString(&strings, QString::fromLatin1(c.size)));
        EXPECT_TRUE(TqzGUI::SetDbGridColumnString(&data, QString::fromLatin1(c.size)));
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const int w = c.widths[size_t(i)];
            EXPECT_EQ(strings.ColWidths(i), w);
            EXPECT_EQ(data.Columns()->Items(i)->Width(), w);
            // Only a negative width hides a column, so the view's own columnWidth is compared only
            // for widths of zero or more.
            EXPECT_EQ(strings.Table()->isColumnHidden(i), w < 0);
            EXPECT_EQ(data.View()->isColumnHidden(i), w < 0);
            if (w >= 0) {
                EXPECT_EQ(strings.Table()->columnWidth(i), w);
                EXPECT_EQ(data.View()->columnWidth(i), w);
            }
        }
        // The expected read-back is the same widths joined by commas, including -1 for an
        // unreadable part.
        QStringList expected;
        for (int w : c.widths)
            expected << QString::number(w);
        EXPECT_EQ(TqzGUI::GetStringgridColumnString(&strings), expected.join(u','));
        EXPECT_EQ(TqzGUI::GetDbGridColumnString(&data), expected.join(u','));
    }

    // A grid's string applies to a grid of the same columns.
    TStringGrid from(nullptr);
    from.SetColCount(2);
    from.SetColWidths(0, 15);
    from.SetColWidths(1, 140);
    TStringGrid to(nullptr);
    to.SetColCount(2);
    TqzGUI::SetStringgridColumnString(&to, TqzGUI::GetStringgridColumnString(&from));
    EXPECT_EQ(TqzGUI::GetStringgridColumnString(&to), QStringLiteral("15,140"));
    // A data grid with no columns reads back as an empty string, and applying a string to it still
    // returns true.
    TDBGrid empty(nullptr);
    EXPECT_EQ(TqzGUI::GetDbGridColumnString(&empty), QString());
    EXPECT_TRUE(TqzGUI::SetDbGridColumnString(&empty, QStringLiteral("10,20")));
}

TEST(qzGUI, MenuSortingCountsExchanges)
{
    struct Case {
        const char* name;
        std::initializer_list<const char*> captions;
        int start;
        QStringList sorted;
        int exchanges;
    };
    // The count is the number of swaps made. D,C,B,A takes 3 + 2 + 1 = 6. Comparison is on
    // upper-cased captions without '&', so "&Beta" sorts as BETA and one swap puts ALPHA first. In
    // the ordinal case the upper-cased B (66) comes before '_' (95), and A (65) ends up first
    // after 2 swaps. A start index past the end changes nothing and returns 0.
    const Case cases[] = {
        { "accelerators and case ignored", { "&Beta", "alpha", "Gamma" }, 0, { "alpha", "&Beta", "Gamma" },
            1 },
        { "reversed", { "D", "C", "B", "A" }, 0, { "A", "B", "C", "D" }, 6 },
        { "sorted already", { "a", "b", "c" }, 0, { "a", "b", "c" }, 0 },
        { "entries before the start stay", { "Z", "Y", "c", "b", "a" }, 2, { "Z", "Y", "a", "b", "c" }, 3 },
        { "start past the end", { "b", "a" }, 5, { "b", "a" }, 0 },
        { "ordinal after upper-casing", { "b", "_", "A" }, 0, { "A", "b", "_" }, 2 },
        { "empty menu", {}, 0, {}, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = Menu(c.captions);
        EXPECT_EQ(TqzGUI::SortMenuItems(root.get(), c.start), c.exchanges);
        EXPECT_EQ(Captions(*root), c.sorted);
    }
}

TEST(qzGUI, KeyStateAndVisibility)
{
    // The test holds no keys, so both must report them as released.
    EXPECT_FALSE(TqzGUI::CtrlPressed());
    EXPECT_FALSE(TqzGUI::ShiftPressed());

    TForm form(nullptr);
    form.SetBounds(10, 10, 200, 150);
    // status is set to vsVisible first, so reading vsHidden afterwards shows the call wrote it.
    TqzVisibleStatus status = vsVisible;
    EXPECT_TRUE(TqzGUI::GetFormVisibleStatus(&form, status));
    EXPECT_EQ(status, vsHidden);
    form.Show();
    QApplication::processEvents();
    EXPECT_TRUE(TqzGUI::GetFormVisibleStatus(&form, status));
    EXPECT_EQ(status, vsVisible);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // The form starts 50 pixels before the right edge of the virtual desktop and is 200 wide, so
    // 150 of its pixels lie off every screen and it is only partly visible.
    form.SetBounds(desktop.right() - 50, 10, 200, 150);
    QApplication::processEvents();
    EXPECT_TRUE(TqzGUI::GetFormVisibleStatus(&form, status));
    EXPECT_EQ(status, vsPartVisible);
}
