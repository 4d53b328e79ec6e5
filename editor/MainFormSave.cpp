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
    if (!Manager)
        return;
    try {
        HourGlass cursor;
        for (auto& entry : Manager->Translations) {
            // A save that reports failure is an error too: the user must not believe it stored.
            if (!entry.second->Save(true))
                throw Exception(QStringLiteral("The store \"%1\" cannot be written.")
                                    .arg(entry.second->ConnectionString()));
        }
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Error saving translation!\r\n(") + e.Message() + QLatin1Char(')'), mtError,
            { mbOK }, 0);
    } catch (const std::exception& e) {
        MessageDlg(QStringLiteral("Error saving translation!\r\n(") + QString::fromUtf8(e.what()) + QLatin1Char(')'),
            mtError, { mbOK }, 0);
    }
}

void TMainForm::SaveToolBarButtonClick(TObject*)
{
    SaveTranslation();
    SaveToolBarButton->SetEnabled(false);
}

void TMainForm::SaveMenuItemClick(TObject* Sender)
{
    SaveToolBarButtonClick(Sender);
}

void TMainForm::FormKeyUp(TObject*, Word& Key, TShiftState)
{
    if (Key == VK_F2 && SaveToolBarButton->Enabled())
        SaveToolBarButtonClick(SaveToolBarButton);
}

void TMainForm::ExportItemClick(TObject*)
{
}
