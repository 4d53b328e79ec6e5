#pragma once

#include "platform/vcl/Classes.h"

#include <QString>
#include <QStringList>
#include <functional>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose };
using TMsgDlgButtons = TEnumSet<TMsgDlgBtn>;

// Shows a message box and returns the modal result of the button pressed (mrOk, mrYes, ...).
int MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, long HelpCtx);
void ShowMessage(const QString& Msg);
// Asks for one line of text; false when cancelled, Value unchanged then.
bool InputQuery(const QString& ACaption, const QString& APrompt, QString& Value);

// Replaces the message box, so that tests and non-interactive runs can answer it. Returns the
// previous hook; an empty hook restores the real box.
using TMessageDlgHook = std::function<int(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons)>;
TMessageDlgHook SetMessageDlgHook(TMessageDlgHook Hook);
using TInputQueryHook = std::function<bool(const QString& Caption, const QString& Prompt, QString& Value)>;
TInputQueryHook SetInputQueryHook(TInputQueryHook Hook);

enum TOpenOption { ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofAllowMultiSelect, ofPathMustExist, ofFileMustExist, ofNoChangeDir };
using TOpenOptions = TEnumSet<TOpenOption>;

class TOpenDialog;
using TFileDialogHook = std::function<bool(TOpenDialog& Dialog)>;

class TOpenDialog : public TComponent {
    QZ_CLASS(TOpenDialog, TComponent)
public:
    explicit TOpenDialog(TComponent* AOwner);

    // Filter in the platform's form: "description|*.ext|description|*.ext".
    QString Filter;
    int FilterIndex = 1;
    QString FileName;
    QStringList Files;
    QString InitialDir;
    QString DefaultExt;
    QString Title;
    TOpenOptions Options { ofHideReadOnly };

    // True when the user chose a file; FileName (and Files) then hold the choice.
    virtual bool Execute();

    // Replaces the file dialogs for tests; returns the previous hook.
    static TFileDialogHook SetExecuteHook(TFileDialogHook Hook);

protected:
    virtual bool SaveMode() const { return false; }
    // The filter in Qt's form: "description (*.ext);;...".
    QString QtFilter() const;
};

class TSaveDialog : public TOpenDialog {
    QZ_CLASS(TSaveDialog, TOpenDialog)
public:
    explicit TSaveDialog(TComponent* AOwner);

protected:
    bool SaveMode() const override { return true; }
};
