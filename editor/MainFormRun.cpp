#include "editor/MainForm.h"

// Translation run: handlers still to come. Each exists and does nothing until then.

void TMainForm::StartTranslationItemClick(TObject*)
{
}

void TMainForm::StopToolBarButtonClick(TObject*)
{
}

void TMainForm::AdvToolBarButton1Click(TObject*)
{
}

void TMainForm::PrevToolBarButtonClick(TObject*)
{
}

void TMainForm::NextToolBarButtonClick(TObject*)
{
}

void TMainForm::AdvToolBarButton2Click(TObject*)
{
}
