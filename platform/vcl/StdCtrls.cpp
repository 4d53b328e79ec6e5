/*
 * Wraps Qt widgets as the standard controls: labels, one-line edits, memos, push buttons, check
 * boxes, radio buttons and combo boxes. Each concrete control creates its Qt widget, hands it to
 * its base constructor, and reaches it again by a static_cast of Widget(). Text flows through the
 * GetText and SetTextValue overrides. TControlStrings builds Add, IndexOf, Text, SetText and
 * Assign on six virtual primitives. Two private adapters implement those primitives: TMemoLines
 * over a QPlainTextEdit document and TComboItems over a QComboBox's entries. Qt signals connected
 * in the constructors become OnChange, OnSelect or Click, and FSettingText flags mute OnChange
 * while the code sets text itself.
 */
#include "platform/vcl/StdCtrls.h"

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

// ---- TControlStrings

void TControlStrings::CheckIndex(int Index, int Limit) const
{
    // Limit is exclusive. With Limit 3, Index 3 throws EStringListError naming the index, and so
    // does any negative index.
    if (Index < 0 || Index >= Limit)
        throw EStringListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
}

// Inserts at Count(), so the returned index is the slot the new entry takes. With two entries it
// returns 2.
int TControlStrings::Add(const QString& S)
{
    int i = Count();
    Insert(i, S);
    return i;
}

// A case-insensitive linear scan. The first match wins, so duplicates report the lowest index.
// Returns -1 when nothing matches or the list is empty.
int TControlStrings::IndexOf(const QString& S) const
{
    for (int i = 0; i < Count(); ++i)
        if (Get(i).compare(S, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Every entry, the last included, gets a trailing CR LF. ["a","b"] gives "a\r\nb\r\n", and an
// empty list gives an empty string.
QString TControlStrings::Text() const
{
    QString t;
    for (int i = 0; i < Count(); ++i)
        t += Get(i) + QStringLiteral("\r\n");
    return t;
}

QStringList TControlStrings::ToStringList() const
{
    QStringList l;
    for (int i = 0; i < Count(); ++i)
        l << Get(i);
    return l;
}

// CR LF must become LF before lone CRs do; the other order would turn each CR LF into two breaks.
// Dropping one trailing empty piece lets SetText(Text()) round-trip: "a\r\nb\r\n" becomes
// ["a","b",""], then ["a","b"]. An empty Value gives [""], which becomes no entries.
void TControlStrings::SetText(const QString& Value)
{
    QString v = Value;
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    v.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = v.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Clears, then adds each value through Insert one at a time. For a memo, each step rewrites
    // the whole document.
    Assign(lines);
}

void TControlStrings::Assign(const QStringList& Values)
{
    Clear();
    for (const QString& s : Values)
        Add(s);
}

// ---- TCustomLabel

TCustomLabel::TCustomLabel(TComponent* AOwner)
    : TGraphicControl(AOwner, new QLabel)
{
    // Plain text, so markup in a caption is shown literally.
    Label()->setTextFormat(Qt::PlainText);
    SetDefaultColor(clBtnFace, true);
    ApplyAlignment();
    SetBounds(0, 0, 3, 13);
}

QLabel* TCustomLabel::Label() const
{
    return static_cast<QLabel*>(Widget());
}

QString TCustomLabel::GetText() const
{
    return Label() ? Label()->text() : QString();
}

void TCustomLabel::SetTextValue(const QString& Value)
{
    if (Label())
        Label()->setText(Value);
}

// Re-fits the label to its new text; AdjustSize does nothing unless AutoSize is on.
void TCustomLabel::TextChanged()
{
    AdjustSize();
}

void TCustomLabel::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    AdjustSize();
}

// Keeps Left and Top and takes the widget's sizeHint as width and height. A word-wrapped label is
// skipped, so it keeps the width it was given.
void TCustomLabel::AdjustSize()
{
    if (!FAutoSize || !Label() || Label()->wordWrap())
        return;
    QSize s = Label()->sizeHint();
    SetBounds(Left(), Top(), s.width(), s.height());
}

bool TCustomLabel::WordWrap() const
{
    return Label() && Label()->wordWrap();
}

void TCustomLabel::SetWordWrap(bool Value)
{
    if (Label())
        Label()->setWordWrap(Value);
}

void TCustomLabel::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    ApplyAlignment();
}

void TCustomLabel::SetLayout(TTextLayout Value)
{
    FLayout = Value;
    ApplyAlignment();
}

// Horizontal and vertical parts are mapped separately and OR-ed. taCenter with tlBottom gives
// AlignHCenter|AlignBottom, and unknown values fall back to left and top.
void TCustomLabel::ApplyAlignment()
{
    Qt::Alignment a = FAlignment == taCenter ? Qt::AlignHCenter
        : FAlignment == taRightJustify       ? Qt::AlignRight
                                             : Qt::AlignLeft;
    a |= FLayout == tlCenter ? Qt::AlignVCenter : FLayout == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
    if (Label())
        Label()->setAlignment(a);
}

TLabel::TLabel(TComponent* AOwner)
    : TCustomLabel(AOwner)
{
}

// ---- TCustomEdit, TEdit

TCustomEdit::TCustomEdit(TComponent* AOwner, QWidget* AWidget)
    : TWinControl(AOwner, AWidget)
{
    SetDefaultColor(clWindow, false);
}

int TCustomEdit::ColorRole() const
{
    return QPalette::Base;
}

// Shared by TEdit and the memos; it runs OnChange through SafeInvoke only when a handler is
// assigned.
void TCustomEdit::Changed()
{
    if (OnChange)
        SafeInvoke([this] { OnChange(this); });
}

TEdit::TEdit(TComponent* AOwner)
    : TCustomEdit(AOwner, new QLineEdit)
{
    SetBounds(0, 0, 121, 21);
    // QLineEdit emits textChanged for programmatic changes as well as typing, so SetText on a
    // TEdit also raises OnChange.
    QObject::connect(Edit(), &QLineEdit::textChanged, Edit(), [this](const QString&) { Changed(); });
}

QLineEdit* TEdit::Edit() const
{
    return static_cast<QLineEdit*>(Widget());
}

QString TEdit::GetText() const
{
    return Edit() ? Edit()->text() : QString();
}

void TEdit::SetTextValue(const QString& Value)
{
    if (Edit())
        Edit()->setText(Value);
}

void TEdit::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    Edit()->setReadOnly(Value);
}

void TEdit::SelectAll()
{
    Edit()->selectAll();
}

void TEdit::SetMaxLength(int Value)
{
    FMaxLength = Value;
    // The stored value is kept as given, but 0 or below reaches the widget as 32767.
    Edit()->setMaxLength(Value > 0 ? Value : 32767);
}

int TEdit::SelStart() const
{
    // Without a selection this reports the caret position, so SelStart stays meaningful for an
    // empty selection.
    return Edit()->hasSelectedText() ? Edit()->selectionStart() : Edit()->cursorPosition();
}

void TEdit::SetSelStart(int Value)
{
    Edit()->setCursorPosition(Value);
}

int TEdit::SelLength() const
{
    return static_cast<int>(Edit()->selectedText().size());
}

void TEdit::SetSelLength(int Value)
{
    // Selects Value characters forward from the current SelStart.
    Edit()->setSelection(SelStart(), Value);
}

QString TEdit::SelText() const
{
    return Edit()->selectedText();
}

void TEdit::SetPasswordChar(QChar Value)
{
    FPasswordChar = Value;
    // The character itself never reaches the widget. Any non-null value switches to Qt's Password
    // echo, and a null QChar restores normal echo.
    Edit()->setEchoMode(Value.isNull() ? QLineEdit::Normal : QLineEdit::Password);
}

// ---- TCustomMemo

namespace {

// Shows the memo's text blocks as entries. Put, Insert and Delete rebuild the whole text from
// ToStringList and call setPlainText. That emits textChanged with FSettingText unset, so each
// Lines() write raises OnChange.
class TMemoLines final : public TControlStrings {
public:
    explicit TMemoLines(QPlainTextEdit* E)
        : FEdit(E)
    {
    }
    int Count() const override
    {
        // An empty document still has one block, so it is reported as 0 entries. The other side of
        // this: text "a\n" has two blocks and counts 2.
        if (FEdit->document()->isEmpty())
            return 0;
        return FEdit->document()->blockCount();
    }
    QString Get(int Index) const override
    {
        CheckIndex(Index, Count());
        return FEdit->document()->findBlockByNumber(Index).text();
    }
    void Put(int Index, const QString& S) override
    {
        QStringList l = ToStringList();
        CheckIndex(Index, static_cast<int>(l.size()));
        l[Index] = S;
        FEdit->setPlainText(l.join(QLatin1Char('\n')));
    }
    void Insert(int Index, const QString& S) override
    {
        QStringList l = ToStringList();
        // Index == size is allowed and appends. Any other out-of-range index reaches CheckIndex
        // only so that it throws.
        if (Index < 0 || Index > l.size())
            CheckIndex(Index, static_cast<int>(l.size()));
        l.insert(Index, S);
        // Adding "" to an empty memo joins to "", which leaves the document empty, so Count()
        // stays 0.
        FEdit->setPlainText(l.join(QLatin1Char('\n')));
    }
    void Delete(int Index) override
    {
        QStringList l = ToStringList();
        CheckIndex(Index, static_cast<int>(l.size()));
        l.removeAt(Index);
        FEdit->setPlainText(l.join(QLatin1Char('\n')));
    }
    void Clear() override { FEdit->clear(); }

private:
    QPlainTextEdit* FEdit;
};

} // namespace

// The base is built first, so Widget() already holds the QPlainTextEdit when FLines wraps it.
TCustomMemo::TCustomMemo(TComponent* AOwner)
    : TCustomEdit(AOwner, new QPlainTextEdit)
    , FLines(std::make_unique<TMemoLines>(static_cast<QPlainTextEdit*>(Widget())))
{
    SetBounds(0, 0, 185, 89);
    // Tab moves focus, matching the default WantTabs of false.
    Memo()->setTabChangesFocus(true);
    // Pushes the ssNone default to the widget, whose own policy would otherwise differ from
    // FScrollBars.
    SetScrollBars(ssNone);
    // Muted while SetTextValue runs, because that method raises OnChange once itself.
    QObject::connect(Memo(), &QPlainTextEdit::textChanged, Memo(), [this] {
        if (!FSettingText)
            Changed();
    });
}

TCustomMemo::~TCustomMemo() = default;

QPlainTextEdit* TCustomMemo::Memo() const
{
    return static_cast<QPlainTextEdit*>(Widget());
}

QString TCustomMemo::GetText() const
{
    if (!Memo())
        return QString();
    // Lines break with CR LF, as the platform's memo gives them.
    QString t = Memo()->toPlainText();
    t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return t;
}

// Same line-break normalising as TControlStrings::SetText. Changed() runs once after the flag
// drops, even if the text was unchanged.
void TCustomMemo::SetTextValue(const QString& Value)
{
    if (!Memo())
        return;
    QString v = Value;
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    v.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    FSettingText = true;
    Memo()->setPlainText(v);
    FSettingText = false;
    Changed();
}

void TCustomMemo::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    Memo()->setReadOnly(Value);
}

void TCustomMemo::SelectAll()
{
    Memo()->selectAll();
}

int TCustomMemo::SelStart() const
{
    return Memo()->textCursor().selectionStart();
}

void TCustomMemo::SetSelStart(int Value)
{
    QTextCursor c = Memo()->textCursor();
    c.setPosition(Value);
    Memo()->setTextCursor(c);
}

int TCustomMemo::SelLength() const
{
    QTextCursor c = Memo()->textCursor();
    return c.selectionEnd() - c.selectionStart();
}

void TCustomMemo::SetSelLength(int Value)
{
    // Collapses any selection to its start, then extends Value positions from that anchor with
    // KeepAnchor.
    QTextCursor c = Memo()->textCursor();
    int start = c.selectionStart();
    c.setPosition(start);
    c.setPosition(start + Value, QTextCursor::KeepAnchor);
    Memo()->setTextCursor(c);
}

QString TCustomMemo::SelText() const
{
    // QTextCursor reports line breaks as U+2029; they become CR LF to match GetText. Selecting
    // "a", a break and "b" gives "a\r\nb", four characters, while SelLength gives 3.
    return Memo()->textCursor().selectedText().replace(QChar(0x2029), QStringLiteral("\r\n"));
}

void TCustomMemo::SetWantTabs(bool Value)
{
    FWantTabs = Value;
    // Qt's flag is the inverse of WantTabs.
    Memo()->setTabChangesFocus(!Value);
}

void TCustomMemo::SetWordWrap(bool Value)
{
    FWordWrap = Value;
    Memo()->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

void TCustomMemo::SetScrollBars(TScrollStyle Value)
{
    FScrollBars = Value;
    // Each bar is fixed on or off, never shown as needed; ssBoth turns both on.
    Memo()->setVerticalScrollBarPolicy(
        Value == ssVertical || Value == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    Memo()->setHorizontalScrollBarPolicy(
        Value == ssHorizontal || Value == ssBoth ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// Only Enter with WantReturns off is taken here, returning true; every other key returns false.
bool TCustomMemo::KeyDownDefault(Word& Key, TShiftState Shift)
{
    // Applies to plain and Shift+Enter. With no parent form the key is still swallowed.
    if (Key == VK_RETURN && !FWantReturns && !Shift.Contains(ssCtrl)) {
        // Enter goes to the form's default button instead of breaking the line.
        if (TCustomForm* f = ParentForm())
            f->DialogKey(VK_RETURN);
        return true;
    }
    if (Key == VK_RETURN && !FWantReturns && Shift.Contains(ssCtrl)) {
        // Ctrl+Enter breaks the line here itself. With WantReturns on, it falls through and
        // returns false.
        Memo()->insertPlainText(QStringLiteral("\n"));
        return true;
    }
    return false;
}

TMemo::TMemo(TComponent* AOwner)
    : TCustomMemo(AOwner)
{
}

// ---- buttons

TButtonControl::TButtonControl(TComponent* AOwner, QWidget* AWidget)
    : TWinControl(AOwner, AWidget)
{
}

TButton::TButton(TComponent* AOwner)
    : TButtonControl(AOwner, new QPushButton)
{
    SetBounds(0, 0, 75, 25);
    QObject::connect(Button(), &QPushButton::clicked, Button(), [this] { Click(); });
}

QPushButton* TButton::Button() const
{
    return static_cast<QPushButton*>(Widget());
}

QString TButton::GetText() const
{
    return Button() ? Button()->text() : QString();
}

void TButton::SetTextValue(const QString& Value)
{
    if (Button())
        Button()->setText(Value);
}

void TButton::SetDefault(bool Value)
{
    FDefault = Value;
    Button()->setDefault(Value);
}

void TButton::Click()
{
    // A disabled button ignores Click, whether from the widget or from code.
    if (!Enabled())
        return;
    // A ModalResult of 0 leaves the form untouched. Setting it before TButtonControl::Click lets
    // the handlers run there read it.
    if (FModalResult != 0)
        if (TCustomForm* f = ParentForm())
            f->SetModalResult(FModalResult);
    TButtonControl::Click();
}

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner)
    : TButtonControl(AOwner, new QCheckBox)
{
    SetBounds(0, 0, 97, 17);
    // stateChanged follows SetChecked and SetState too, so changing the state from code also calls
    // Click. Setting the current state again emits nothing.
    QObject::connect(Box(), &QCheckBox::stateChanged, Box(), [this](int) { Click(); });
}

QCheckBox* TCustomCheckBox::Box() const
{
    return static_cast<QCheckBox*>(Widget());
}

QString TCustomCheckBox::GetText() const
{
    return Box() ? Box()->text() : QString();
}

void TCustomCheckBox::SetTextValue(const QString& Value)
{
    if (Box())
        Box()->setText(Value);
}

bool TCustomCheckBox::Checked() const
{
    // A grayed box reads as not checked.
    return Box()->checkState() == Qt::Checked;
}

void TCustomCheckBox::SetChecked(bool Value)
{
    // SetChecked(false) also clears a grayed state.
    Box()->setCheckState(Value ? Qt::Checked : Qt::Unchecked);
}

TCheckBoxState TCustomCheckBox::State() const
{
    switch (Box()->checkState()) {
    case Qt::Checked:
        return cbChecked;
    case Qt::PartiallyChecked:
        return cbGrayed;
    default:
        return cbUnchecked;
    }
}

void TCustomCheckBox::SetState(TCheckBoxState Value)
{
    Box()->setCheckState(Value == cbChecked ? Qt::Checked : Value == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

bool TCustomCheckBox::AllowGrayed() const
{
    return Box()->isTristate();
}

void TCustomCheckBox::SetAllowGrayed(bool Value)
{
    Box()->setTristate(Value);
}

TCheckBox::TCheckBox(TComponent* AOwner)
    : TCustomCheckBox(AOwner)
{
}

TRadioButton::TRadioButton(TComponent* AOwner)
    : TButtonControl(AOwner, new QRadioButton)
{
    SetBounds(0, 0, 113, 17);
    // toggled fires for both the button turned off and the one turned on. Only the one turned on
    // calls Click, so a switch within a group gives one Click.
    QObject::connect(Radio(), &QRadioButton::toggled, Radio(), [this](bool on) {
        if (on)
            Click();
    });
}

QRadioButton* TRadioButton::Radio() const
{
    return static_cast<QRadioButton*>(Widget());
}

QString TRadioButton::GetText() const
{
    return Radio() ? Radio()->text() : QString();
}

void TRadioButton::SetTextValue(const QString& Value)
{
    if (Radio())
        Radio()->setText(Value);
}

bool TRadioButton::Checked() const
{
    return Radio()->isChecked();
}

void TRadioButton::SetChecked(bool Value)
{
    Radio()->setChecked(Value);
}

// ---- combo box

namespace {

// Entries map one-to-one to combo items, so, unlike the memo adapter, no write rebuilds the
// others.
class TComboItems final : public TControlStrings {
public:
    explicit TComboItems(QComboBox* C)
        : FCombo(C)
    {
    }
    int Count() const override { return FCombo->count(); }
    QString Get(int Index) const override
    {
        CheckIndex(Index, Count());
        return FCombo->itemText(Index);
    }
    void Put(int Index, const QString& S) override
    {
        CheckIndex(Index, Count());
        FCombo->setItemText(Index, S);
    }
    void Insert(int Index, const QString& S) override
    {
        if (Index < 0 || Index > Count())
            CheckIndex(Index, Count());
        // The shown text is captured before inserting so that it can be put back below.
        QString text = FCombo->isEditable() ? FCombo->currentText() : QString();
        FCombo->insertItem(Index, S);
        // Adding entries never changes what an editable box shows.
        if (FCombo->isEditable()) {
            // Detaches the current item before the saved text is restored.
            FCombo->setCurrentIndex(-1);
            FCombo->setEditText(text);
        }
    }
    void Delete(int Index) override
    {
        CheckIndex(Index, Count());
        FCombo->removeItem(Index);
    }
    void Clear() override
    {
        // Keeps the edit text of an editable box, unlike TCustomComboBox::Clear, which empties it.
        QString text = FCombo->isEditable() ? FCombo->currentText() : QString();
        FCombo->clear();
        if (FCombo->isEditable())
            FCombo->setEditText(text);
    }

private:
    QComboBox* FCombo;
};

} // namespace

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner, new QComboBox)
    , FItems(std::make_unique<TComboItems>(static_cast<QComboBox*>(Widget())))
{
    SetDefaultColor(clWindow, false);
    SetBounds(0, 0, 145, 21);
    // SetStyle compares against the widget's editable state, not FStyle, so this runs even though
    // FStyle already holds csDropDown. It makes the widget editable and watches its line edit.
    SetStyle(csDropDown);
    // OnSelect follows only activated, so SetItemIndex and SetText never raise it.
    QObject::connect(Combo(), &QComboBox::activated, Combo(), [this](int) {
        if (OnSelect)
            SafeInvoke([this] { OnSelect(this); });
    });
    // Covers non-editable styles only. Editable styles get OnChange from the line edit in
    // WatchEditor, and SetItemIndex mutes both paths through FSettingText.
    QObject::connect(Combo(), &QComboBox::currentIndexChanged, Combo(), [this](int) {
        if (!FSettingText && !Combo()->isEditable() && OnChange)
            SafeInvoke([this] { OnChange(this); });
    });
}

TCustomComboBox::~TCustomComboBox() = default;

int TCustomComboBox::ColorRole() const
{
    return QPalette::Base;
}

QComboBox* TCustomComboBox::Combo() const
{
    return static_cast<QComboBox*>(Widget());
}

// Does nothing when the box has no line edit. Otherwise it routes the editor's textChanged to
// OnChange unless FSettingText is set.
void TCustomComboBox::WatchEditor()
{
    if (QLineEdit* e = Combo()->lineEdit()) {
        WatchWidget(e);
        QObject::connect(e, &QLineEdit::textChanged, e, [this](const QString&) {
            if (!FSettingText && OnChange)
                SafeInvoke([this] { OnChange(this); });
        });
    }
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value)
{
    FStyle = Value;
    // csSimple is handled exactly like csDropDown. csDropDownList and the owner-draw styles are
    // all non-editable.
    bool editable = Value == csDropDown || Value == csSimple;
    if (Combo()->isEditable() != editable) {
        Combo()->setEditable(editable);
        if (editable) {
            // NoInsert stops Enter from adding the typed text as a new entry.
            Combo()->setInsertPolicy(QComboBox::NoInsert);
            WatchEditor();
        }
    } else if (editable && Combo()->lineEdit()) {
        WatchEditor();
    }
}

QString TCustomComboBox::GetText() const
{
    return Combo() ? Combo()->currentText() : QString();
}

// A non-editable box selects the first entry that matches case-insensitively; with no match it
// selects nothing (-1). This path is not muted, so OnChange fires.
void TCustomComboBox::SetTextValue(const QString& Value)
{
    if (!Combo())
        return;
    if (Combo()->isEditable()) {
        Combo()->setEditText(Value);
    } else {
        int i = Combo()->findText(Value, Qt::MatchFixedString);
        Combo()->setCurrentIndex(i);
    }
}

// In an editable box an index counts only while the shown text equals that entry. Typing "Foo"
// over entry "Bar" makes it -1.
int TCustomComboBox::ItemIndex() const
{
    int i = Combo()->currentIndex();
    if (Combo()->isEditable() && i >= 0 && Combo()->itemText(i) != Combo()->currentText())
        return -1;
    return i;
}

// Out-of-range values select nothing, but only negative ones explicitly empty the edit text. With
// 3 entries, SetItemIndex(5) gives index -1 without that explicit clearing.
void TCustomComboBox::SetItemIndex(int Value)
{
    FSettingText = true;
    Combo()->setCurrentIndex(Value >= 0 && Value < Combo()->count() ? Value : -1);
    if (Value < 0 && Combo()->isEditable())
        Combo()->setEditText(QString());
    FSettingText = false;
}

int TCustomComboBox::DropDownCount() const
{
    return Combo()->maxVisibleItems();
}

void TCustomComboBox::SetDropDownCount(int Value)
{
    Combo()->setMaxVisibleItems(Value);
}

bool TCustomComboBox::DroppedDown() const
{
    return Combo()->view() && Combo()->view()->isVisible();
}

void TCustomComboBox::SetDroppedDown(bool Value)
{
    if (Value)
        Combo()->showPopup();
    else
        Combo()->hidePopup();
}

// Empties both the entries and, for editable styles, the edit text.
void TCustomComboBox::Clear()
{
    Combo()->clear();
    if (Combo()->isEditable())
        Combo()->setEditText(QString());
}

TComboBox::TComboBox(TComponent* AOwner)
    : TCustomComboBox(AOwner)
{
}
