#include "editor/NewItemForm.h"

TNewItemForm* NewItemForm = nullptr;

TNewItemForm::TNewItemForm(TComponent* AOwner)
    : TForm(AOwner)
{
    SetName(QStringLiteral("NewItemForm"));
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientWidth(400);
    SetClientHeight(180);
    Font().SetName(QStringLiteral("Segoe UI"));
    Font().SetSize(8);
    DoCreate();
}

TNewItemForm::~TNewItemForm()
{
    DoDestroy();
    if (NewItemForm == this)
        NewItemForm = nullptr;
}
