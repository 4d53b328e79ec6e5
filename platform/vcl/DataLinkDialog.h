#pragma once

#include <QString>

#include <functional>

// Lets the user edit an OLE DB connection string. True with the edited text in ConnectionString
// when the user accepts, False (ConnectionString untouched) when the user cancels.
bool EditDataLinkDialog(QString& ConnectionString);

// Tests and other front ends replace the dialog; an empty function restores it.
using TDataLinkEditor = std::function<bool(QString&)>;
void SetDataLinkEditor(TDataLinkEditor Editor);
