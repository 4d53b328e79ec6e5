/*
 * Checks what the main form reads from and writes to the user registry key kKey: panel sizes, the
 * translate-all option, window placement and the last store's connection string. Each test builds
 * a TMainForm, shows it, lets events settle and closes it. It then reads the registry back or
 * starts a second form from the recorded values. Connection strings are checked both as shown in
 * the window, with secrets masked, and as recorded, with secrets dropped. Help goes through a
 * replaceable shell opener. Screen placement runs in child processes that get their own offscreen
 * screen layout.
 */
#include "EditorFixture.h"
#include "editor/MainForm.h"

#include "foundation/qzRegistry.h"
#include "platform/os/Shell.h"
#include "translation/qzTranslationTools.h"

#include "qzTestWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Registry path of the form's settings; every GetValue, SetValue and KeyExists call here uses it
// under HKEY_CURRENT_USER.
const QString kKey = QStringLiteral("SOFTWARE\\tevra\\TranslationManager");

// Every test has a registry folder of its own and an address opener that does nothing
// (TestIsolation.cpp).
class MainFormLayoutTest : public ::testing::Test {
protected:
    // Raw text of the file behind HKEY_CURRENT_USER, or an empty string when it cannot be opened.
    // Tests search this whole text, so a secret is caught in any value, not just the one they
    // query.
    static QString UserFile()
    {
        QFile f(TRegistry::RootFileName(HKEY_CURRENT_USER));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// Several passes of event processing let work posted by Show, clicks or Close run in turn before
// the assertions look at the form.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

TEST_F(MainFormLayoutTest, FirstStartWithoutTheKeyGivesTheDefaults)
{
    // No settings exist yet, so the defaults apply: 300 pixel panels, translate-all checked, a
    // normal window and an empty tree.
    auto form = std::make_unique<TMainForm>(nullptr);
    form->Show();
    Settle();
    EXPECT_EQ(form->TreeViewPanel->Width(), 300);
    EXPECT_EQ(form->TranslationPanel->Height(), 300);
    EXPECT_TRUE(form->TranslateAllItemsMenuItem->Checked());
    EXPECT_EQ(form->WindowState(), wsNormal);
    EXPECT_EQ(form->Caption(), MainCaption);
    EXPECT_FALSE(form->MainStatusBar->Items()->Items(SB_STORE)->Visible()) << "no store opened";
    EXPECT_EQ(form->TransTreeView->Items()->Count(), 0);
    EXPECT_FALSE(TqzRegistry::KeyExists(HKEY_CURRENT_USER, kKey)) << "reading creates nothing";
}

TEST_F(MainFormLayoutTest, RunWithoutAStoreRecordsTheDefaultStoreWhichTheNextStartOpens)
{
    // Taken before any form runs, as the value a run without a store is expected to record at
    // Close.
    const QString defaultStore = TqzTranslationTools::GetDefaultConnectionString();
    {
        auto form = std::make_unique<TMainForm>(nullptr);
        form->Show();
        Settle();
        // Closing records the settings. With no store opened, the recorded last store is the
        // default connection string.
        form->Close();
    }
    EXPECT_EQ(VarToStr(TqzRegistry::GetValue(
                  HKEY_CURRENT_USER, kKey, "LastConnectionString", Variant(QString()), false)),
        defaultStore);

    // Set up before the second form exists so that any message from opening the missing default
    // store would be caught.
    EditorFixture::DialogRecorder dialogs;
    auto form = std::make_unique<TMainForm>(nullptr);
    form->Show();
    Settle();
    EXPECT_EQ(form->Manager->ConnectionString, defaultStore);
    EXPECT_EQ(form->MainStatusBar->Items()->Items(SB_STORE)->Text(), defaultStore);
    EXPECT_EQ(form->Caption(), MainCaption + " - qzlanguage.xml");
    // The default store does not exist here: an empty store, no error.
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(MainFormLayoutTest, LastStoreIsReopenedAtTheNextShow)
{
    QTemporaryDir dir;
    const QString store = dir.filePath("store.xml");
    EditorFixture::WriteFile(store, EditorFixture::TwoApplications);
    {
        auto form = std::make_unique<TMainForm>(nullptr);
        form->Show();
        // Opening a store makes it the store that Close records as the last one.
        form->OpenTranslation(store);
        form->Close();
    }
    EditorFixture::DialogRecorder dialogs;
    {
        auto form = std::make_unique<TMainForm>(nullptr);
        form->Show();
        Settle();
        EXPECT_EQ(form->Manager->ConnectionString, store);
        EXPECT_EQ(EditorFixture::ChildTexts(form->TransTreeView, nullptr), QStringList({ "ALPHA", "BETA" }));
        EXPECT_EQ(CurApp, "BETA");
        EXPECT_TRUE(dialogs.Messages.empty());
        // Only the first show of a window reads the settings.
        form->Hide();
        form->OpenTranslation(dir.filePath("other.xml"));
        form->Show();
        EXPECT_EQ(form->Manager->ConnectionString, dir.filePath("other.xml"));
    }

    // A last store that can no longer be read shows the opening error at the start and stays recorded.
    EditorFixture::WriteFile(store, "<qzTranslation><Applications>");
    // Recorded by hand, because the form that closed above may have recorded something else. This
    // makes the next start try the now broken file.
    ASSERT_TRUE(
        TqzRegistry::SetValue(HKEY_CURRENT_USER, kKey, "LastConnectionString", Variant(store), false));
    {
        auto form = std::make_unique<TMainForm>(nullptr);
        form->Show();
        Settle();
        ASSERT_EQ(dialogs.Messages.size(), 1u);
        // The opening error names the store path, then gives the reason in parentheses after a CR
        // LF.
        EXPECT_TRUE(dialogs.Messages[0].startsWith("Error opening tevra language file " + store + "!\r\n("));
        EXPECT_EQ(form->TransTreeView->Items()->Count(), 0);
        form->Close();
    }
    // A failed open at start does not replace the recorded last store at close.
    EXPECT_EQ(VarToStr(TqzRegistry::GetValue(
                  HKEY_CURRENT_USER, kKey, "LastConnectionString", Variant(QString()), false)),
        store);
}

TEST_F(MainFormLayoutTest, DatabasePasswordsAreNeverRecorded)
{
    // The password sits in braces inside the quoted extended properties and contains a semicolon,
    // so splitting the string on ';' alone would leave part of it behind.
    const QString odbc = "Provider=MSDASQL;Extended Properties=\"Driver={PostgreSQL Unicode};Server=db;"
                         "Uid=anna;Pwd={Odbc;Secret}\"";
    {
        auto form = std::make_unique<TMainForm>(nullptr);
        form->Show();
        // Set straight on the manager, without opening anything, so that only what Close records
        // is under test.
        form->Manager->ConnectionString
            = "Provider=PostgreSQL;Data Source=db;User ID=anna;Password='Top;Secret';Initial Catalog=texts";
        form->Close();
    }
    const QString recorded = VarToStr(
        TqzRegistry::GetValue(HKEY_CURRENT_USER, kKey, "LastConnectionString", Variant(QString()), false));
    // The Password part, quoted value included, is removed along with its separator, and the other
    // parts keep their order.
    EXPECT_EQ(recorded, "Provider=PostgreSQL;Data Source=db;User ID=anna;Initial Catalog=texts");
    EXPECT_FALSE(UserFile().contains("Top")) << UserFile().toStdString();

    {
        auto form = std::make_unique<TMainForm>(nullptr);
        // Captures any message the form raises while handling the ODBC string.
        EditorFixture::DialogRecorder dialogs;
        form->Show();
        form->Manager->ConnectionString = odbc;
        form->Close();
    }
    EXPECT_FALSE(UserFile().contains("Odbc")) << UserFile().toStdString();
    // The non-secret parts of the nested string stay in the record.
    EXPECT_TRUE(UserFile().contains("Uid=anna")) << UserFile().toStdString();
}

TEST(MainFormConnectionString, SecretsAreMaskedForTheWindowAndLeftOutForTheRegistry)
{
    struct Case {
        const char* Name;
        QString Given;
        QString Shown;
        QString Stored;
    };
    // Each case gives an input, the form shown in the window and the form recorded. Shown: every
    // secret value becomes ***. Recorded: the whole key=value part is dropped. A plain path and a
    // bare name like T4 pass through unchanged even when they contain text like pwd=1. Quotes and
    // braces group a value, so Password='a;b' becomes Password=***, not Password=***;b'.
    const Case cases[] = {
        { "file", "/home/anna/pwd=1.xml", "/home/anna/pwd=1.xml", "/home/anna/pwd=1.xml" },
        { "tree", "T4", "T4", "T4" },
        { "no secret, kept as written", "Provider=SQLite; Data Source = /tmp/a.db",
            "Provider=SQLite; Data Source = /tmp/a.db", "Provider=SQLite; Data Source = /tmp/a.db" },
        { "password", "Provider=PostgreSQL;Data Source=db;Password='a;b';User ID=x",
            "Provider=PostgreSQL;Data Source=db;Password=***;User ID=x",
            "Provider=PostgreSQL;Data Source=db;User ID=x" },
        { "nested", "Provider=MSDASQL;Extended Properties=\"Driver=x;PWD=s3;Server=h\"",
            "Provider=MSDASQL;Extended Properties=\"Driver=x;PWD=***;Server=h\"",
            "Provider=MSDASQL;Extended Properties=\"Driver=x;Server=h\"" },
        { "nested ODBC keeps its braces",
            "Provider=MSDASQL;Extended Properties='Driver={PG Unicode};Pwd={a;b};"
            "ConnSettings={SET a=1;SET b=2}';Mode=Read",
            "Provider=MSDASQL;Extended Properties='Driver={PG Unicode};Pwd=***;ConnSettings={SET a=1;SET "
            "b=2}';"
            "Mode=Read",
            "Provider=MSDASQL;Extended Properties='Driver={PG Unicode};ConnSettings={SET a=1;SET "
            "b=2}';Mode=Read" },
        { "data link file", "File Name=/etc/x.udl;Jet OLEDB:Database Password=p",
            "File Name=/etc/x.udl;Jet OLEDB:Database Password=***", "File Name=/etc/x.udl" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TMainForm::ShownConnectionString(c.Given), c.Shown);
        EXPECT_EQ(TMainForm::StoredConnectionString(c.Given), c.Stored);
    }
    // The caption uses the masked form, never the raw password.
    EXPECT_EQ(TMainForm::CaptionFor("Provider=PostgreSQL;Data Source=db;Password=Top"),
        MainCaption + " - Provider=PostgreSQL;Data Source=db;Password=***");
}

TEST_F(MainFormLayoutTest, LayoutAndOptionAreRecordedAtCloseAndRestoredAtTheNextStart)
{
    {
        auto form = std::make_unique<TMainForm>(nullptr);
        form->Show();
        Settle();
        form->SetBounds(40, 30, 900, 600);
        form->TreeViewPanel->SetWidth(250);
        form->TranslationPanel->SetHeight(180);
        // Clicking turns translate-all off from its checked default, which is recorded as dword 0.
        form->TranslateAllItemsMenuItem->Click();
        Settle();
        form->Close();
        // A second close of the same window records nothing new.
        form->TreeViewPanel->SetWidth(260);
        form->Close();
    }
    const QString text = UserFile();
    // Expected lines in the backing file. 250 is hex fa and 180 is hex b4. WinSizeStr holds left,
    // top, width and height, followed by 0.
    for (const char* line :
        { "\"TreePanWidth\"=dword:000000fa\n", "\"TranslationPanHeight\"=dword:000000b4\n",
            "\"TranslateAllItems\"=dword:00000000\n", "\"WinSizeStr\"=\"40,30,900,600,0\"\n" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();

    auto form = std::make_unique<TMainForm>(nullptr);
    form->Show();
    Settle();
    EXPECT_EQ(form->TreeViewPanel->Width(), 250);
    EXPECT_EQ(form->TranslationPanel->Height(), 180);
    EXPECT_FALSE(form->TranslateAllItemsMenuItem->Checked());
    EXPECT_EQ(form->Left(), 40);
    EXPECT_EQ(form->Top(), 30);
    EXPECT_EQ(form->Width(), 900);
    EXPECT_EQ(form->Height(), 600);
}

TEST_F(MainFormLayoutTest, UnreadableSizesGiveTheDefaults)
{
    // A non-numeric width and a two-field WinSizeStr must each fall back to the defaults rather
    // than stop the form from starting.
    ASSERT_TRUE(TqzRegistry::SetValue(
        HKEY_CURRENT_USER, kKey, "TreePanWidth", Variant(QStringLiteral("wide")), false));
    ASSERT_TRUE(
        TqzRegistry::SetValue(HKEY_CURRENT_USER, kKey, "WinSizeStr", Variant(QStringLiteral("x,y")), false));
    auto form = std::make_unique<TMainForm>(nullptr);
    form->Show();
    Settle();
    EXPECT_EQ(form->TreeViewPanel->Width(), 300);
    EXPECT_EQ(form->WindowState(), wsNormal);
}

TEST_F(MainFormLayoutTest, HelpOpensTheMakersAddress)
{
    QTemporaryDir dir;
    // The opener is a script that writes its first argument to out, so the test can read which
    // address Help asked to open.
    const QString script = dir.path() + "/opener";
    const QString out = dir.path() + "/opened";
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Written aside and renamed: the file is there only once it is whole.
        f.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + out + ".tmp' && mv '" + out + ".tmp' '" + out + "'\n")
                    .toUtf8());
        // The execute bit is needed because the opener is run as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QString old = SetShellOpener(script);
    auto form = std::make_unique<TMainForm>(nullptr);
    form->HelpMenuItem->Click();
    // The previous opener comes back right after the click. The script may still be running, so
    // the output file is awaited, not read at once.
    SetShellOpener(old);
    qztest::WaitUntil([&] { return QFile::exists(out); });
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "https://www.tevra.com/");
}

// Runs in a child process whose offscreen platform has the screens the parent gives it.
TEST(MainFormLayoutChild, PlacementOnTheGivenScreens)
{
    // Empty unless the parent test set it, so a normal run of the suite skips this test.
    const QString mode = qEnvironmentVariable("QZ_LAYOUT_CHILD");
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as a child of MaximisedWindowReopensOnItsMonitor";
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (mode == "two") {
        ASSERT_EQ(screens.size(), 2);
        auto form = std::make_unique<TMainForm>(nullptr);
        form->Show();
        Settle();
        const QRect second = screens[1]->geometry();
        // Placed 50 pixels inside the second screen before maximising, so the maximised window
        // belongs to that screen.
        form->SetBounds(second.x() + 50, second.y() + 50, 700, 500);
        form->SetWindowState(wsMaximized);
        Settle();
        form->Close();
        // A maximised window records MAX and 1, here the second screen, instead of its bounds.
        EXPECT_EQ(
            VarToStr(TqzRegistry::GetValue(HKEY_CURRENT_USER, kKey, "WinSizeStr", Variant(QString()), false)),
            "MAX,1");
    } else {
        ASSERT_EQ(screens.size(), 1);
    }
    // In mode one the registry still holds MAX,1 from the two-screen run, but only one screen
    // exists, so the window must reopen maximised on screen 0.
    auto form = std::make_unique<TMainForm>(nullptr);
    form->Show();
    Settle();
    EXPECT_EQ(form->WindowState(), wsMaximized);
    const QScreen* expected = mode == "two" ? screens[1] : screens[0];
    // Uses the centre point, so the check still passes if the frame sticks out past the screen's
    // edge.
    EXPECT_TRUE(expected->geometry().contains(form->Widget()->geometry().center()))
        << form->Left() << "," << form->Top();
}

TEST_F(MainFormLayoutTest, MaximisedWindowReopensOnItsMonitor)
{
    QTemporaryDir dir;
    const QString two = dir.path() + "/two.json";
    const QString one = dir.path() + "/one.json";
    {
        QFile f(two);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({ "screens": [ { "name": "one", "x": 0, "y": 0, "width": 1600, "height": 900 },
            { "name": "two", "x": 1600, "y": 0, "width": 1280, "height": 1024 } ] })");
        QFile g(one);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(R"({ "screens": [ { "name": "one", "x": 0, "y": 0, "width": 1600, "height": 900 } ] })");
    }
    // Closed maximised on the second monitor; then started where only the first exists.
    for (const auto& [mode, config] : { std::pair { "two", two }, std::pair { "one", one } }) {
        SCOPED_TRACE(mode);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QZ_LAYOUT_CHILD", mode);
        // The offscreen platform takes its screen layout from the JSON file named by configfile.
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        // Passing the registry root on makes both children share this test's registry folder.
        env.insert("TEVRA_REGISTRY_ROOT", qEnvironmentVariable("TEVRA_REGISTRY_ROOT"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs this same test binary again, filtered to the child test only.
        child.start(QCoreApplication::applicationFilePath(),
            { "--gtest_filter=MainFormLayoutChild.PlacementOnTheGivenScreens", "--gtest_brief=1" });
        ASSERT_TRUE(child.waitForFinished(qztest::LongWaitMs));
        // The merged output is printed on failure to show the child's own test results.
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    }
}
