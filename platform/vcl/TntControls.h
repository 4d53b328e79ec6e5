/*
 * Declares the Tnt-prefixed control classes. Each one directly subclasses one standard control,
 * passes its name and base to QZ_CLASS, and forwards its owner to the base constructor.
 */
#pragma once

// The Unicode twins of the standard controls. Text is UTF-16 throughout here, so each twin only
// adds its own class name.

#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

// Adds no members and overrides nothing, so each twin behaves exactly like its base.
#define QZ_TNT_TWIN(Name, Base)                                                                             \
    class Name : public Base {                                                                               \
        QZ_CLASS(Name, Base)                                                                                 \
    public:                                                                                                  \
        explicit Name(TComponent* AOwner)                                                                    \
            : Base(AOwner)                                                                                   \
        {                                                                                                    \
        }                                                                                                    \
    };

// One twin per line. The macro is undefined after the list, so it stays local to this header.
QZ_TNT_TWIN(TTntButton, TButton)
QZ_TNT_TWIN(TTntLabel, TLabel)
QZ_TNT_TWIN(TTntEdit, TEdit)
QZ_TNT_TWIN(TTntMemo, TMemo)
QZ_TNT_TWIN(TTntCheckBox, TCheckBox)
QZ_TNT_TWIN(TTntRadioButton, TRadioButton)
QZ_TNT_TWIN(TTntComboBox, TComboBox)
QZ_TNT_TWIN(TTntListView, TListView)
QZ_TNT_TWIN(TTntTreeView, TTreeView)
QZ_TNT_TWIN(TTntMenuItem, TMenuItem)
QZ_TNT_TWIN(TTntMainMenu, TMainMenu)
QZ_TNT_TWIN(TTntPopupMenu, TPopupMenu)
QZ_TNT_TWIN(TTntPanel, TPanel)
QZ_TNT_TWIN(TTntForm, TForm)
QZ_TNT_TWIN(TTntFrame, TFrame)

#undef QZ_TNT_TWIN
