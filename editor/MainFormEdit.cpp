#include "editor/MainForm.h"

// Language list and edit panel: handlers still to come. Each exists and does nothing until then.

void TMainForm::TransListViewSelectItem(TObject*, TListItem*, bool)
{
}

void TMainForm::TransListViewDblClick(TObject*)
{
}

void TMainForm::TransListViewCustomDrawItem(TListView*, TListItem*, TCustomDrawState, bool&)
{
}

void TMainForm::Delete2Click(TObject*)
{
}

void TMainForm::ReferenceLanguageItemClick(TObject*)
{
}

void TMainForm::TranslationEditChange(TObject*)
{
}

void TMainForm::TranslationEditKeyUp(TObject*, Word&, TShiftState)
{
}

void TMainForm::AcceptImageClick(TObject*)
{
}
