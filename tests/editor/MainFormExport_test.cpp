/*
 * Drives the main form's Export menu end to end. A helper finds the menu entry for an application,
 * primes the name dialog with a target and clicks the entry. The first test exports into the T4
 * target once for each installation database kind the harness offers. It then checks the dialog
 * label, the single information message, the current application and the cursor, and reads every
 * language back through a separate TqzTranslation. The second test breaks the installation's
 * connection and expects one error message that does not reveal the broken password, with every
 * translation still bound to the store file.
 */
#include "EditorFixture.h"
#include "NameDialog.h"

#include "qzTestInstallation.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"

using namespace EditorFixture;

namespace {

class ExportTest : public EditorTest {
protected:
    // Returns the first Export submenu entry whose caption equals App once '&' accelerator markers
    // are removed, so a caption "&BETA" matches "BETA". Returns nullptr when no entry matches,
    // which Export turns into a test failure.
    TMenuItem* ExportEntry(const QString& App)
    {
        for (int i = 0; i < Form->ExportMenuItem->Count(); ++i)
            if (QString(Form->ExportMenuItem->Items(i)->Caption()).remove(QLatin1Char('&')) == App)
                return Form->ExportMenuItem->Items(i);
        return nullptr;
    }
    void Export(const QString& App, const QString& Target)
    {
        TMenuItem* entry = ExportEntry(App);
        ASSERT_NE(entry, nullptr) << qPrintable(App);
        // Cleared first so the assertions after one export see only its own messages, for example
        // exactly one message at index 0.
        Dialogs.Messages.clear();
        Dialogs.Types.clear();
        // Queued before the click because the name dialog opens inside the click handler and takes
        // the queued answer as the export target.
        NameDialog::Answer(Target);
        entry->Click();
        // Lets events queued by the export run before the caller checks cursor, messages and
        // current application.
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(ExportTest, ApplicationExportedIntoTheConfigurationTreeLoadsBackWithoutNotes)
{
    Open();
    for (const auto kind : qztest::InstallationDbs()) {
        SCOPED_TRACE(qztest::DbName(kind));
        // Lives for one pass of the loop, so each database kind gets its own installation for both
        // exports.
        qztest::TInstallation installation(kind);
        // ALPHA is current first, so the export of BETA switches back to it.
        Export(QStringLiteral("ALPHA"), QStringLiteral("t4"));
        // The lowercase "t4" of the first export and the uppercase "T4" here name the same target,
        // since both are read back below as "T4".
        Export(QStringLiteral("BETA"), QStringLiteral("T4"));
        EXPECT_EQ(NameDialog::LastSeen()->Label, "ConnectionString (xml, tvd, t4, database provider)");
        ASSERT_EQ(Dialogs.Messages.size(), 1u);
        EXPECT_EQ(Dialogs.Messages[0], "Translation BETA successfully exported to T4.");
        EXPECT_EQ(Dialogs.Types[0], mtInformation);
        EXPECT_EQ(CurApp, "BETA");
        EXPECT_EQ(Screen->Cursor(), crDefault);

        // Every language of BETA comes back from the tree with its texts and no notes.
        ASSERT_EQ(Form->Manager->Translations.Count(), 3);
        for (const auto& [code, source] : Form->Manager->Translations) {
            SCOPED_TRACE(qPrintable(code));
            EXPECT_EQ(source->ConnectionString(), StorePath);
            // A separate reader on the target shows what the export actually wrote, apart from the
            // form's translations in memory.
            TqzTranslation back(QStringLiteral("T4"));
            ASSERT_TRUE(back.Load(QStringLiteral("BETA"), code));
            for (const auto& [key, item] : source->Items) {
                SCOPED_TRACE(qPrintable(key));
                const TqzTranslationItem* read = back.Items.Find(key);
                ASSERT_NE(read, nullptr);
                EXPECT_EQ(read->Text, item.Text);
                // The read-back has no note even where the source item carried a Description.
                EXPECT_EQ(read->Description, QString());
            }
            // The tree holds a node for each entry of any language; this one lacks some texts.
            EXPECT_GE(back.Items.Count(), source->Items.Count());
        }
        TqzTranslation okEn(QStringLiteral("T4"));
        ASSERT_TRUE(okEn.Load(QStringLiteral("BETA"), QStringLiteral("EN")));
        EXPECT_EQ(okEn.GetComponentText("MAINFORM", "TBUTTON", "OKBUTTON", "-"), "OK");
        // ALPHA's earlier export into the same target must still hold its single ES entry after
        // BETA's export.
        TqzTranslation alpha(QStringLiteral("T4"));
        ASSERT_TRUE(alpha.Load(QStringLiteral("ALPHA"), QStringLiteral("ES")));
        EXPECT_EQ(alpha.Items.Count(), 1);
        EXPECT_EQ(alpha.GetMetaTag("ONE", "-"), "Uno");
    }
}

TEST_F(ExportTest, FailingConfigurationTreeReachesTheErrorDisplay)
{
    Open();
    qztest::TInstallation installation(qztest::TInstallationDb::SQLite);
    installation.BreakConnection();
    Export(QStringLiteral("BETA"), QStringLiteral("T4"));
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Types[0], mtError);
    EXPECT_FALSE(Dialogs.Messages[0].isEmpty());
    EXPECT_FALSE(Dialogs.Messages[0].startsWith("Translation BETA")) << qPrintable(Dialogs.Messages[0]);
    EXPECT_FALSE(Dialogs.Messages[0].contains(qztest::TInstallation::BrokenPassword));
    EXPECT_EQ(Screen->Cursor(), crDefault);
    for (const auto& entry : Form->Manager->Translations)
        EXPECT_EQ(entry.second->ConnectionString(), StorePath);
}
