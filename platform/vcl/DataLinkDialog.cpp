/*
 * Edits a connection string either through a function installed with SetDataLinkEditor or, when
 * none is set, through a modal Qt dialog with a text box. The installed function lives in one
 * function-local static that both entry points share.
 */
#include "DataLinkDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

TDataLinkEditor& Editor()
{
    // Created on first use and kept for the life of the program.
    static TDataLinkEditor editor;
    return editor;
}

bool RunDialog(QString& connectionString)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Data Link Properties"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Connection string:"), &dialog));
    auto* edit = new QPlainTextEdit(connectionString, &dialog);
    edit->setObjectName(QStringLiteral("ConnectionString"));
    layout->addWidget(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(520, 200);
    // Cancel or closing the window returns false and leaves the string untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // A connection string is one line.
    connectionString = edit->toPlainText().simplified();
    return true;
}

} // namespace

bool EditDataLinkDialog(QString& ConnectionString)
{
    // An empty function tests false, so the built-in dialog runs.
    if (Editor())
        return Editor()(ConnectionString);
    return RunDialog(ConnectionString);
}

void SetDataLinkEditor(TDataLinkEditor Editor_)
{
    Editor() = std::move(Editor_);
}
