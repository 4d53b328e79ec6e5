#pragma once

#include "platform/rtl/Classes.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <QObject>
#include <QString>
#include <memory>

class TQBRInfoPanel;

// The modal name dialog of new entries, new languages and the export target.
class TNewItemForm : public TForm {
    QZ_CLASS(TNewItemForm, TForm)
public:
    explicit TNewItemForm(TComponent* AOwner);
    ~TNewItemForm() override;

    TQBRInfoPanel* QBRInfoPanel = nullptr;
    TLabel* ItemLabel = nullptr;
    TComboBox* ItemNameEdit = nullptr;
    TButton* OkButton = nullptr;
    TButton* CancelButton = nullptr;

    void FormShow(TObject* Sender);

    // The name field's letter case and length limit (0 = none), applied while typing.
    void SetNameCharCase(TEditCharCase Value);
    void SetNameMaxLength(int Value);

private:
    QMetaObject::Connection FCaseConnection;
};

extern TNewItemForm* NewItemForm;

// Asks for one name; True with ItemName set when the dialog is confirmed with a non-empty text.
// With a List the name is chosen from its lines, without one it is typed freely.
bool NewItemDialog(const QString& Title, const QString& Caption, const QString& Subject, int MaxLength,
    QString& ItemName, TEditCharCase CharCase, const TStringList* List);

// The rows of the new-translation dialog's language list: "DE (German)" and so on.
std::unique_ptr<TStringList> NewTranslationLanguageList();
