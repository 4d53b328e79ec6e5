#include "editor/MainForm.h"

// Search and consistency check: handlers still to come. Each exists and does nothing until then.

void TMainForm::SearchToolBarButtonClick(TObject*)
{
}

void TMainForm::SearchComboBoxKeyUp(TObject*, Word&, TShiftState)
{
}

void TMainForm::CheckConsistencyMenuItemClick(TObject*)
{
}

void TMainForm::WarningListViewDblClick(TObject*)
{
}

void TMainForm::CloseCheckViewPanelClick(TObject*)
{
}
