#pragma once

#include "platform/vcl/Forms.h"

// The modal name dialog of new entries and languages.
class TNewItemForm : public TForm {
    QZ_CLASS(TNewItemForm, TForm)
public:
    explicit TNewItemForm(TComponent* AOwner);
    ~TNewItemForm() override;
};

extern TNewItemForm* NewItemForm;
