/*
 * Saves and exports translations through Manager. The toolbar button, the menu item and F2 all end
 * in SaveToolBarButtonClick, which calls SaveTranslation and then disables the button.
 * SaveTranslation shows any failure, including a false result, in an error dialog rather than
 * passing it on. ExportItemClick asks for a target connection string, selects the application from
 * the menu caption and exports that application's translations.
 */
#include "editor/MainForm.h"

#include "platform/rtl/SysUtils.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"

#include "editor/NewItemForm.h"

namespace {

// The hourglass while the block runs; the normal cursor again afterwards, also after a failure.
struct HourGlass {
    HourGlass() { Screen->SetCursor(crHourGlass); }
    ~HourGlass() { Screen->SetCursor(crDefault); }
};

} // namespace

void TMainForm::SaveTranslation()
{
    // Without a manager, nothing is saved and no message is shown.
    if (!Manager)
        return;
    try {
        // The cursor object lives inside the try block, so the normal cursor is back before any
        // error dialog appears.
        HourGlass cursor;
        // A save that reports failure is an error too: the user must not believe it stored.
        if (!Manager->SaveTranslations(true))
            throw Exception(
                QStringLiteral("The store \"%1\" cannot be written.").arg(Manager->ConnectionString));
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Error saving translation!\r\n(") + e.Message() + QLatin1Char(')'), mtError,
            { mbOK }, 0);
    } catch (const std::exception& e) {
        MessageDlg(
            QStringLiteral("Error saving translation!\r\n(") + QString::fromUtf8(e.what()) + QLatin1Char(')'),
            mtError, { mbOK }, 0);
    }
}

void TMainForm::SaveToolBarButtonClick(TObject*)
{
    SaveTranslation();
    // The button is disabled after every attempt, whether or not the store was written.
    SaveToolBarButton->SetEnabled(false);
}

void TMainForm::SaveMenuItemClick(TObject* Sender)
{
    SaveToolBarButtonClick(Sender);
}

void TMainForm::FormKeyUp(TObject*, Word& Key, TShiftState)
{
    // F2 does nothing while the button is disabled.
    if (Key == VK_F2 && SaveToolBarButton->Enabled())
        SaveToolBarButtonClick(SaveToolBarButton);
}

void TMainForm::ExportItemClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    // The generated export entry's caption is the application name.
    const QString app = WithoutAmpersands(item->Caption());
    QString target;
    // Cancelling the dialog returns false, and nothing is exported.
    if (!NewItemDialog(QStringLiteral("Export ") + app,
            QStringLiteral("ConnectionString (xml, tvd, t4, database provider)"),
            QStringLiteral("Export translation"), 0, target, ecNormal, nullptr))
        return;
    // The manager exports the current application, so the chosen one is made current first.
    SelectApplication(app);
    bool ok = true;
    {
        // The block scope restores the cursor before the result dialog shows.
        HourGlass cursor;
        ok = Manager->ExportTranslations(target);
    }
    if (ok)
        MessageDlg(QStringLiteral("Translation ") + app + QStringLiteral(" successfully exported to ")
                + ShownConnectionString(target) + QLatin1Char('.'),
            mtInformation, { mbOK }, 0);
    else
        MessageDlg(QStringLiteral("Translation ") + app + QStringLiteral(" export exception!"), mtError,
            { mbOK }, 0);
}
