/*
 * Checks saving from the main form by F2, by the toolbar button and by the File menu. Recorder
 * installs a message hook that logs each dialog's text and type and answers OK; it puts the
 * previous hook back when destroyed. SaveTest shows a form and points its manager at a file in a
 * temporary folder. It adds an EN translation of APP holding one HELLO item and enables the save
 * button. Stored reloads that file to see whether a key reached it.
 */
#include "editor/MainForm.h"

#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

#include "GuiInput.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Recorder {
    Recorder()
    {
        // Every dialog is answered with mrOk and logged, so tests can assert on its text and type.
        Old = SetMessageDlgHook([this](const QString& msg, TMsgDlgType type, TMsgDlgButtons) {
            Messages.push_back(msg);
            Types.push_back(type);
            return mrOk;
        });
    }
    ~Recorder() { SetMessageDlgHook(Old); }
    TMessageDlgHook Old;
    std::vector<QString> Messages;
    std::vector<TMsgDlgType> Types;
};

// A main window whose manager holds one changed language of APP, bound for a file in a temporary folder.
class SaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form = std::make_unique<TMainForm>(nullptr);
        Form->Show();
        // Checked first because every later step in SetUp goes through the manager.
        ASSERT_NE(Form->Manager, nullptr);
        Path = Dir.filePath(QStringLiteral("store.xml"));
        Form->Manager->ConnectionString = Path;
        Form->Manager->Application = QStringLiteral("APP");
        ASSERT_TRUE(Form->Manager->AddTranslation(QStringLiteral("EN")));
        TqzTranslationItem item = TqzTranslationTools::GetNewTranslationItem();
        item.ItemType = qzLIT_Item;
        item.Control = QStringLiteral("HELLO");
        item.Text = QStringLiteral("Hello");
        En()->Items.AddOrSetValue(QStringLiteral("HELLO"), item);
        // Enabled so that both the button and F2 start out ready to save.
        Form->SaveToolBarButton->SetEnabled(true);
    }
    TqzTranslation* En()
    {
        TqzTranslation* t = nullptr;
        Form->Manager->Translations.TryGetValue(QStringLiteral("EN"), t);
        return t;
    }
    bool Stored(const QString& Key)
    {
        TqzTranslation t(Path);
        return t.Load(QStringLiteral("APP"), QStringLiteral("EN")) && t.Items.ContainsKey(Key);
    }
    void PressF2() { GuiInput::KeyRelease(Form->Widget(), Qt::Key_F2); }

    // Destroying the form here ends it while the recorder's hook and the temporary folder still
    // exist.
    void TearDown() override { Form.reset(); }

    QTemporaryDir Dir;
    QString Path;
    Recorder Dialogs;
    std::unique_ptr<TMainForm> Form;
};

} // namespace

TEST_F(SaveTest, F2SavesOnlyWhileTheButtonIsEnabled)
{
    Form->SaveToolBarButton->SetEnabled(false);
    PressF2();
    // With the button disabled, F2 does nothing and no file appears.
    EXPECT_FALSE(QFile::exists(Path));

    Form->SaveToolBarButton->SetEnabled(true);
    // A release of any key other than F2 does not save.
    GuiInput::KeyRelease(Form->Widget(), Qt::Key_F3);
    EXPECT_FALSE(QFile::exists(Path));
    EXPECT_TRUE(Form->SaveToolBarButton->Enabled());

    PressF2();
    EXPECT_TRUE(Stored(QStringLiteral("HELLO")));
    // After a save the button is disabled, so another F2 would do nothing.
    EXPECT_FALSE(Form->SaveToolBarButton->Enabled());
    EXPECT_TRUE(Dialogs.Messages.empty());
    EXPECT_EQ(Form->SaveToolBarButton->Hint(), "Quicksave > F2");
}

TEST_F(SaveTest, FileSaveIsAlwaysAvailable)
{
    Form->SaveToolBarButton->SetEnabled(false);
    // The menu item saves even while the toolbar button is disabled.
    Form->SaveMenuItem->Click();
    EXPECT_TRUE(Stored(QStringLiteral("HELLO")));
    EXPECT_FALSE(Form->SaveToolBarButton->Enabled());
}

TEST_F(SaveTest, FailedSaveShowsItsMessageAndDisablesTheButton)
{
    struct Case {
        const char* Name;
        QString Target;
    };
    // One target lies in a folder that does not exist, and one is text that names no kind of
    // store; both must fail to save.
    const Case cases[] = {
        { "folder missing", Dir.filePath(QStringLiteral("missing/store.xml")) },
        { "no store kind", QStringLiteral("nothing a store is made of") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs.Messages.clear();
        Dialogs.Types.clear();
        // Points only the EN translation elsewhere, so its save fails while the manager keeps its
        // own path.
        En()->SetConnectionString(c.Target);
        Form->SaveToolBarButton->SetEnabled(true);
        // A real mouse click on the button's widget sends the save through the input path, not
        // through Click().
        GuiInput::MouseClick(Form->SaveToolBarButton->Widget());
        ASSERT_EQ(Dialogs.Messages.size(), 1u);
        EXPECT_TRUE(Dialogs.Messages[0].startsWith("Error saving translation!\r\n("))
            << qPrintable(Dialogs.Messages[0]);
        EXPECT_TRUE(Dialogs.Messages[0].endsWith(")"));
        EXPECT_EQ(Dialogs.Types[0], mtError);
        EXPECT_FALSE(Form->SaveToolBarButton->Enabled());
        EXPECT_EQ(Screen->Cursor(), crDefault);
        // F2 cannot retry now.
        PressF2();
        EXPECT_EQ(Dialogs.Messages.size(), 1u);
    }
}
