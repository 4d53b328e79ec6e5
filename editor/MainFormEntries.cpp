#include "editor/MainForm.h"

// New and deleted entries and languages: handlers still to come. Each exists and does nothing until then.

void TMainForm::NewTranslationItemClick(TObject*)
{
}

void TMainForm::NewFormMenuItemClick(TObject*)
{
}

void TMainForm::NewClassMenuItemClick(TObject*)
{
}

void TMainForm::NewComponentMenuItemClick(TObject*)
{
}

void TMainForm::NewItemMenuItemClick(TObject*)
{
}

void TMainForm::NewMessageMenuItemClick(TObject*)
{
}

void TMainForm::DeleteMenuItemClick(TObject*)
{
}
