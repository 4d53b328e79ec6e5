#include "editor/MainForm.h"

// Opening a store and the entry tree: handlers still to come. Each exists and does nothing until then.

void TMainForm::OpenMenuItemClick(TObject*)
{
}

void TMainForm::TransTreeViewClick(TObject*)
{
}

void TMainForm::TransTreeViewKeyUp(TObject*, Word&, TShiftState)
{
}

void TMainForm::TransTreeViewContextPopup(TObject*, TPoint, bool&)
{
}

void TMainForm::TransTreeViewDeletion(TObject*, TTreeNode*)
{
}

void TMainForm::TransTreeViewCustomDrawItem(TTreeView*, TTreeNode*, TCustomDrawState, bool&)
{
}

void TMainForm::CopyKeyMenuItemClick(TObject*)
{
}

void TMainForm::ExapndAllMenuItemClick(TObject*)
{
}

void TMainForm::CollapseAllMenuItemClick(TObject*)
{
}
