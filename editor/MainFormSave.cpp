#include "editor/MainForm.h"

// Save and export: handlers still to come. Each exists and does nothing until then.

void TMainForm::SaveMenuItemClick(TObject*)
{
}

void TMainForm::SaveToolBarButtonClick(TObject*)
{
}

void TMainForm::ExportItemClick(TObject*)
{
}

void TMainForm::FormKeyUp(TObject*, Word&, TShiftState)
{
}
