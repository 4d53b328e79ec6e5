#include "editor/MainForm.h"

#include "controls/qzGUI.h"
#include "foundation/qzRegistry.h"
#include "foundation/qzToolsEvo2.h"

#include <QVariant>
#include <QWidget>

// The window's layout and options are kept per user in the registry: read at the first show of the
// process, written at its first close.

namespace {

const QString kSettingsKey = QStringLiteral("SOFTWARE\\tevra\\TranslationManager");
const QString kHelpAddress = QStringLiteral("https://www.tevra.com/");
constexpr int kDefaultPanelSize = 300;
constexpr unsigned short SW_SHOW = 5;

Variant ReadSetting(const QString& Name, const Variant& Default)
{
    return TqzRegistry::GetValue(HKEY_CURRENT_USER, kSettingsKey, Name, Default, false);
}

void WriteSetting(const QString& Name, const Variant& Value)
{
    TqzRegistry::SetValue(HKEY_CURRENT_USER, kSettingsKey, Name, Value, false);
}

// A stored size that is no number gives the default instead of stopping the start.
int ReadSize(const QString& Name)
{
    try {
        return ReadSetting(Name, Variant(kDefaultPanelSize)).ToInt32();
    } catch (const Exception&) {
        return kDefaultPanelSize;
    }
}

bool ReadOption(const QString& Name, bool Default)
{
    try {
        return ReadSetting(Name, Variant(Default)).ToBool();
    } catch (const Exception&) {
        return Default;
    }
}

QString ReadText(const QString& Name)
{
    try {
        return VarToStr(ReadSetting(Name, Variant(QString())));
    } catch (const Exception&) {
        return QString();
    }
}

// The one main window reads its settings at its first show and writes them at its first close.
bool FirstTime(TMainForm* Form, const char* Mark)
{
    if (Form->Widget()->property(Mark).toBool())
        return false;
    Form->Widget()->setProperty(Mark, true);
    return true;
}

} // namespace

void TMainForm::FormShow(TObject*)
{
    if (!FirstTime(this, "qzSettingsRead"))
        return;
    TqzGUI::SetWindowSizeString(
        this, VarToStr(ReadSetting(QStringLiteral("WinSizeStr"), Variant(QString()))), 0);
    TreeViewPanel->SetWidth(ReadSize(QStringLiteral("TreePanWidth")));
    TranslationPanel->SetHeight(ReadSize(QStringLiteral("TranslationPanHeight")));
    const QString last = ReadText(QStringLiteral("LastConnectionString"));
    TranslateAllItemsMenuItem->SetChecked(ReadOption(QStringLiteral("TranslateAllItems"), true));
    if (!last.isEmpty())
        OpenTranslation(last);
}

void TMainForm::FormClose(TObject*, TCloseAction&)
{
    if (!FirstTime(this, "qzSettingsWritten"))
        return;
    WriteSetting(QStringLiteral("WinSizeStr"), Variant(TqzGUI::GetWindowSizeString(this)));
    WriteSetting(QStringLiteral("TreePanWidth"), Variant(TreeViewPanel->Width()));
    WriteSetting(QStringLiteral("TranslationPanHeight"), Variant(TranslationPanel->Height()));
    WriteSetting(
        QStringLiteral("LastConnectionString"), Variant(StoredConnectionString(Manager->ConnectionString)));
    WriteSetting(QStringLiteral("TranslateAllItems"), Variant(TranslateAllItemsMenuItem->Checked()));
}

void TMainForm::HelpMenuItemClick(TObject*)
{
    TqzTools::ShellExecute(kHelpAddress, SW_SHOW, false);
}
