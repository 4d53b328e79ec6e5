/*
 * Declares the standard controls over Qt widgets, plus TControlStrings, the abstract string list
 * returned by a memo's Lines() and a combo box's Items(). The Qt classes are only
 * forward-declared. Each control reaches its widget through a protected accessor, and text goes
 * through the GetText and SetTextValue overrides. Some properties live in fields here, such as
 * alignment, modal result and style. Others, such as check state and drop-down count, are read
 * straight from the widget. TCustomEdit, TCustomMemo, TButtonControl, TCustomCheckBox and
 * TCustomComboBox have protected constructors, so only their subclasses are created.
 */
#pragma once

#include "platform/vcl/Controls.h"

#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QRadioButton;
class QComboBox;

// The lines or entries a control shows, as a string list.
class TControlStrings {
public:
    virtual ~TControlStrings() = default;
    // These six primitives are the only access to the control's storage; every other member is
    // built from them.
    virtual int Count() const = 0;
    virtual QString Get(int Index) const = 0;
    virtual void Put(int Index, const QString& S) = 0;
    virtual void Insert(int Index, const QString& S) = 0;
    virtual void Delete(int Index) = 0;
    virtual void Clear() = 0;

    // Both go through Get, which throws on a bad index in both adapters.
    QString Strings(int Index) const { return Get(Index); }
    QString operator[](int Index) const { return Get(Index); }
    int Add(const QString& S);
    // Compares case-insensitively and returns -1 when absent.
    int IndexOf(const QString& S) const;
    // The entries joined by CR LF, each ending with one.
    QString Text() const;
    // Accepts CR LF, CR or LF breaks. One trailing break adds no empty entry.
    void SetText(const QString& Value);
    QStringList ToStringList() const;
    void Assign(const QStringList& Values);
    // Both do nothing, so batch changes still update the control, and raise its events, entry by
    // entry.
    void BeginUpdate() { }
    void EndUpdate() { }

protected:
    void CheckIndex(int Index, int Limit) const;
};

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
// Only csDropDown and csSimple give an editable box.
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TCustomLabel : public TGraphicControl {
    QZ_CLASS(TCustomLabel, TGraphicControl)
public:
    explicit TCustomLabel(TComponent* AOwner);

    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool WordWrap() const;
    void SetWordWrap(bool Value);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    TTextLayout Layout() const { return FLayout; }
    void SetLayout(TTextLayout Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value) { FTransparent = Value; }

protected:
    QString GetText() const override;
    void SetTextValue(const QString& Value) override;
    void TextChanged() override;
    QLabel* Label() const;

private:
    void ApplyAlignment();
    void AdjustSize();
    // On by default, so a new label takes its text's size whenever the text changes, unless it
    // word-wraps.
    bool FAutoSize = true;
    bool FTransparent = false;
    TAlignment FAlignment = taLeftJustify;
    TTextLayout FLayout = tlTop;
};

class TLabel : public TCustomLabel {
    QZ_CLASS(TLabel, TCustomLabel)
public:
    explicit TLabel(TComponent* AOwner);
};

class TCustomEdit : public TWinControl {
    QZ_CLASS(TCustomEdit, TWinControl)
public:
    bool ReadOnly() const { return FReadOnly; }
    virtual void SetReadOnly(bool Value) = 0;
    virtual void SelectAll() = 0;
    // Clears through SetText, so it follows the same path, and raises the same events, as any text
    // change.
    virtual void Clear() { SetText(QString()); }
    int MaxLength() const { return FMaxLength; }
    // The base only stores the value; TEdit also passes it to the widget.
    virtual void SetMaxLength(int Value) { FMaxLength = Value; }
    virtual int SelStart() const = 0;
    virtual void SetSelStart(int Value) = 0;
    virtual int SelLength() const = 0;
    virtual void SetSelLength(int Value) = 0;
    virtual QString SelText() const = 0;

    // Raised through Changed(), only when assigned.
    TNotifyEvent OnChange;

protected:
    TCustomEdit(TComponent* AOwner, QWidget* AWidget);
    void Changed();
    int ColorRole() const override;
    bool FReadOnly = false;
    int FMaxLength = 0;
};

class TEdit : public TCustomEdit {
    QZ_CLASS(TEdit, TCustomEdit)
public:
    explicit TEdit(TComponent* AOwner);

    void SetReadOnly(bool Value) override;
    void SelectAll() override;
    void SetMaxLength(int Value) override;
    int SelStart() const override;
    void SetSelStart(int Value) override;
    int SelLength() const override;
    void SetSelLength(int Value) override;
    QString SelText() const override;
    // A null QChar means normal echo; any other value hides the text.
    QChar PasswordChar() const { return FPasswordChar; }
    void SetPasswordChar(QChar Value);
    TEditCharCase CharCase() const { return FCharCase; }
    void SetCharCase(TEditCharCase Value) { FCharCase = Value; }

protected:
    QString GetText() const override;
    void SetTextValue(const QString& Value) override;
    QLineEdit* Edit() const;

private:
    QChar FPasswordChar;
    TEditCharCase FCharCase = ecNormal;
};

class TCustomMemo : public TCustomEdit {
    QZ_CLASS(TCustomMemo, TCustomEdit)
public:
    // The adapter is owned by the memo and valid only while the memo lives.
    TControlStrings& Lines() const { return *FLines; }
    void SetReadOnly(bool Value) override;
    void SelectAll() override;
    int SelStart() const override;
    void SetSelStart(int Value) override;
    int SelLength() const override;
    void SetSelLength(int Value) override;
    QString SelText() const override;

    // Without WantReturns, Enter does not break the line (Ctrl+Enter still does).
    bool WantReturns() const { return FWantReturns; }
    void SetWantReturns(bool Value) { FWantReturns = Value; }
    bool WantTabs() const { return FWantTabs; }
    void SetWantTabs(bool Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle Value);

    ~TCustomMemo() override;

protected:
    explicit TCustomMemo(TComponent* AOwner);
    QString GetText() const override;
    void SetTextValue(const QString& Value) override;
    bool KeyDownDefault(Word& Key, TShiftState Shift) override;
    QPlainTextEdit* Memo() const;

private:
    std::unique_ptr<TControlStrings> FLines;
    // With the default of true, Enter breaks the line and KeyDownDefault leaves it alone.
    bool FWantReturns = true;
    bool FWantTabs = false;
    bool FWordWrap = true;
    TScrollStyle FScrollBars = ssNone;
    // Raised only around setPlainText in SetTextValue. Writes through Lines() leave it unset.
    bool FSettingText = false;
};

class TMemo : public TCustomMemo {
    QZ_CLASS(TMemo, TCustomMemo)
public:
    explicit TMemo(TComponent* AOwner);
};

class TButtonControl : public TWinControl {
    QZ_CLASS(TButtonControl, TWinControl)
protected:
    TButtonControl(TComponent* AOwner, QWidget* AWidget);
    bool ClickFromMouse() const override { return false; }
};

class TButton : public TButtonControl {
    QZ_CLASS(TButton, TButtonControl)
public:
    explicit TButton(TComponent* AOwner);

    // 0 means a click leaves the parent form's modal result alone.
    int ModalResult() const { return FModalResult; }
    void SetModalResult(int Value) { FModalResult = Value; }
    bool Default() const { return FDefault; }
    void SetDefault(bool Value);
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }
    // Sets the form's modal result, then runs OnClick.
    void Click() override;

protected:
    QString GetText() const override;
    void SetTextValue(const QString& Value) override;
    QPushButton* Button() const;

private:
    int FModalResult = 0;
    bool FDefault = false;
    bool FCancel = false;
};

class TCustomCheckBox : public TButtonControl {
    QZ_CLASS(TCustomCheckBox, TButtonControl)
public:
    bool Checked() const;
    void SetChecked(bool Value);
    TCheckBoxState State() const;
    void SetState(TCheckBoxState Value);
    bool AllowGrayed() const;
    void SetAllowGrayed(bool Value);

protected:
    explicit TCustomCheckBox(TComponent* AOwner);
    QString GetText() const override;
    void SetTextValue(const QString& Value) override;
    QCheckBox* Box() const;
};

class TCheckBox : public TCustomCheckBox {
    QZ_CLASS(TCheckBox, TCustomCheckBox)
public:
    explicit TCheckBox(TComponent* AOwner);
};

class TRadioButton : public TButtonControl {
    QZ_CLASS(TRadioButton, TButtonControl)
public:
    explicit TRadioButton(TComponent* AOwner);
    bool Checked() const;
    void SetChecked(bool Value);

protected:
    QString GetText() const override;
    void SetTextValue(const QString& Value) override;
    QRadioButton* Radio() const;
};

class TCustomComboBox : public TWinControl {
    QZ_CLASS(TCustomComboBox, TWinControl)
public:
    // Owned by the combo box. Items().Clear() keeps an editable box's text, while Clear() empties
    // it.
    TControlStrings& Items() const { return *FItems; }
    int ItemIndex() const;
    void SetItemIndex(int Value);
    TComboBoxStyle Style() const { return FStyle; }
    void SetStyle(TComboBoxStyle Value);
    int DropDownCount() const;
    void SetDropDownCount(int Value);
    bool DroppedDown() const;
    void SetDroppedDown(bool Value);
    void Clear();

    TNotifyEvent OnChange;
    // Raised only when the user picks an entry, never by SetItemIndex or SetText.
    TNotifyEvent OnSelect;

    ~TCustomComboBox() override;

protected:
    explicit TCustomComboBox(TComponent* AOwner);
    int ColorRole() const override;
    QString GetText() const override;
    void SetTextValue(const QString& Value) override;
    QComboBox* Combo() const;

private:
    // Called from SetStyle whenever the box is editable.
    void WatchEditor();
    std::unique_ptr<TControlStrings> FItems;
    TComboBoxStyle FStyle = csDropDown;
    // Set only by SetItemIndex; it mutes OnChange from both the index and the editor.
    bool FSettingText = false;
};

class TComboBox : public TCustomComboBox {
    QZ_CLASS(TComboBox, TCustomComboBox)
public:
    explicit TComboBox(TComponent* AOwner);
};
