#include "editor/MainForm.h"

// Window layout, settings and help: handlers still to come. Each exists and does nothing until then.

void TMainForm::FormShow(TObject*)
{
}

void TMainForm::FormClose(TObject*, TCloseAction&)
{
}

void TMainForm::HelpMenuItemClick(TObject*)
{
}
