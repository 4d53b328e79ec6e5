/*
 * Provides message boxes, text input and file dialogs over Qt, each of which first defers to a
 * replaceable hook held in a function-local static. The setters swap in a new hook and hand back
 * the old one, so a caller can restore it. MessageDlg builds its buttons from a fixed table whose
 * order sets both their order and the default, tags each button with its result code and maps the
 * click back to it. TOpenDialog turns its pipe-separated Filter into Qt's filter syntax and copies
 * the choice back into FileName, Files and FilterIndex.
 */
#include "platform/vcl/Dialogs.h"

#include "platform/vcl/ModalKeys.h"

#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

TMessageDlgHook& MessageHook()
{
    static TMessageDlgHook hook;
    return hook;
}

TInputQueryHook& InputHook()
{
    static TInputQueryHook hook;
    return hook;
}

TFileDialogHook& FileHook()
{
    static TFileDialogHook hook;
    return hook;
}

// One row per dialog button: the set member, a caption with its & accelerator, the modal result
// returned, and the Qt role that places it.
struct ButtonInfo {
    TMsgDlgBtn Button;
    const char* Caption;
    int Result;
    QMessageBox::ButtonRole Role;
};

// Buttons are added in this order, and the first one present becomes the default: with mbYes and
// mbNo, Yes is the default.
const ButtonInfo Buttons[] = {
    { mbYes, "&Yes", mrYes, QMessageBox::YesRole },
    { mbNo, "&No", mrNo, QMessageBox::NoRole },
    { mbOK, "OK", mrOk, QMessageBox::AcceptRole },
    { mbCancel, "Cancel", mrCancel, QMessageBox::RejectRole },
    { mbAbort, "&Abort", mrAbort, QMessageBox::RejectRole },
    { mbRetry, "&Retry", mrRetry, QMessageBox::AcceptRole },
    { mbIgnore, "&Ignore", mrIgnore, QMessageBox::AcceptRole },
    { mbAll, "&All", mrAll, QMessageBox::AcceptRole },
    { mbNoToAll, "N&o to All", mrNoToAll, QMessageBox::NoRole },
    { mbYesToAll, "Yes to &All", mrYesToAll, QMessageBox::YesRole },
    { mbHelp, "&Help", mrHelp, QMessageBox::HelpRole },
    { mbClose, "&Close", mrClose, QMessageBox::RejectRole },
};

const char* DlgCaption(TMsgDlgType T)
{
    switch (T) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirm";
    default:
        // Types not listed get an empty title; mtCustom is routed to the application title before
        // this is called.
        return "";
    }
}

} // namespace

TMessageDlgHook SetMessageDlgHook(TMessageDlgHook Hook)
{
    // Returning the old hook lets a test install its own and put the previous one back.
    TMessageDlgHook old = std::move(MessageHook());
    MessageHook() = std::move(Hook);
    return old;
}

TInputQueryHook SetInputQueryHook(TInputQueryHook Hook)
{
    TInputQueryHook old = std::move(InputHook());
    InputHook() = std::move(Hook);
    return old;
}

int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons ButtonSet, long)
{
    // A hook replaces the box entirely; the help-context argument is ignored on both paths.
    if (MessageHook())
        return MessageHook()(Msg, DlgType, ButtonSet);
    QMessageBox box;
    switch (DlgType) {
    case mtWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    case mtError:
        box.setIcon(QMessageBox::Critical);
        break;
    case mtInformation:
        box.setIcon(QMessageBox::Information);
        break;
    case mtConfirmation:
        box.setIcon(QMessageBox::Question);
        break;
    default:
        break;
    }
    QString title = Application->Title();
    box.setWindowTitle(DlgType == mtCustom ? title : QString::fromLatin1(DlgCaption(DlgType)));
    box.setText(Msg);
    // The result when no button is clicked: the last of Cancel, No and OK in table order wins, so
    // Yes/No/Cancel gives mrCancel, Yes/No gives mrNo, and Abort/Retry/Ignore keeps mrCancel.
    int escapeResult = mrCancel;
    bool first = true;
    for (const auto& b : Buttons) {
        if (!ButtonSet.Contains(b.Button))
            continue;
        QPushButton* pb = box.addButton(QString::fromLatin1(b.Caption), b.Role);
        // The result rides on the button as a dynamic property, since Qt roles alone cannot tell
        // Abort from Close.
        pb->setProperty("qzResult", b.Result);
        if (first)
            box.setDefaultButton(pb);
        first = false;
        if (b.Button == mbCancel || b.Button == mbNo || b.Button == mbOK)
            escapeResult = b.Result;
    }
    // An empty set still gets an OK button, so the box can be closed.
    if (first) {
        QPushButton* pb = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        pb->setProperty("qzResult", mrOk);
        escapeResult = mrOk;
    }
    {
        const TModalKeyGuard keys;
        box.exec();
    }
    // With no clicked button, the result falls back to escapeResult.
    if (box.clickedButton())
        return box.clickedButton()->property("qzResult").toInt();
    return escapeResult;
}

void ShowMessage(const QString& Msg)
{
    // mtCustom gives the box the application's title.
    MessageDlg(Msg, mtCustom, { mbOK }, 0);
}

bool InputQuery(const QString& ACaption, const QString& APrompt, QString& Value)
{
    if (InputHook())
        return InputHook()(ACaption, APrompt, Value);
    bool ok = false;
    QString text = QInputDialog::getText(nullptr, ACaption, APrompt, QLineEdit::Normal, Value, &ok);
    // On cancel, Value keeps its old text and false is returned.
    if (ok)
        Value = text;
    return ok;
}

// ---- TOpenDialog

TOpenDialog::TOpenDialog(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TFileDialogHook TOpenDialog::SetExecuteHook(TFileDialogHook Hook)
{
    TFileDialogHook old = std::move(FileHook());
    FileHook() = std::move(Hook);
    return old;
}

QString TOpenDialog::QtFilter() const
{
    // "Text|*.txt;*.log|All|*.*" becomes "Text (*.txt *.log);;All (*.*)"; a trailing name without
    // patterns is dropped.
    QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

bool TOpenDialog::Execute()
{
    if (FileHook())
        return FileHook()(*this);
    QFileDialog dlg(nullptr, Title, InitialDir, QtFilter());
    dlg.setAcceptMode(SaveMode() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (SaveMode())
        dlg.setFileMode(QFileDialog::AnyFile);
    else if (Options.Contains(ofAllowMultiSelect))
        dlg.setFileMode(QFileDialog::ExistingFiles);
    else
        dlg.setFileMode(Options.Contains(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt's overwrite question is shown only for save dialogs with ofOverwritePrompt.
    if (!SaveMode() || !Options.Contains(ofOverwritePrompt))
        dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!DefaultExt.isEmpty())
        dlg.setDefaultSuffix(DefaultExt);
    // Filters are read back from the dialog so the 1-based FilterIndex maps onto them; an index
    // out of range leaves Qt's default.
    const QStringList filters = dlg.nameFilters();
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dlg.selectNameFilter(filters[FilterIndex - 1]);
    if (!FileName.isEmpty())
        dlg.selectFile(FileName);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    Files = dlg.selectedFiles();
    // With several files selected, FileName is the first of them.
    FileName = Files.isEmpty() ? QString() : Files.first();
    // A filter that is not found gives indexOf -1 and so FilterIndex 0.
    FilterIndex = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
    // Accepting with no file still returns false.
    return !FileName.isEmpty();
}

TSaveDialog::TSaveDialog(TComponent* AOwner)
    : TOpenDialog(AOwner)
{
}
