/*
 * Builds a translation from what the running application's forms display: each TForm descendant
 * owned by the application object has its caption stored, then every component it owns is tested
 * by inheritance against a fixed set of control classes, and the caption, text and hint found are
 * stored as component items. Frames whose direct parent class is TFrame are walked again under
 * their own class name instead of the form's. Every entry passes through CaptureEntry, which skips
 * blank texts and replaces an item captured earlier under the same key, so a component matched by
 * several class tests still ends up as one item.
 */
#include "translation/qzApplicationCapture.h"

#include "controls/xpBitBtn.h"
#include "controls/xpButton.h"
#include "controls/xpCheckBox.h"
#include "controls/xpPages.h"
#include "foundation/qzConversion.h"
#include "foundation/qzStringsCore.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/AdvControls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TntControls.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

namespace {

// Builds the key from upper-cased names reduced by GetRootControlName; the item is marked
// qzTIS_Unknown, and a text that is blank after trimming leaves no item at all.
void CaptureEntry(TqzTranslation& Translation, const QString& Form, const QString& ClassName,
    const QString& Control, const QString& Text)
{
    if (Trim(Text).isEmpty())
        return;
    TqzTranslationItem item;
    item.ItemType = qzLIT_Component;
    item.Form = TqzTranslationTools::GetRootControlName(UpperCaseW(Form));
    item.ClassName = UpperCaseW(ClassName);
    item.Control = TqzTranslationTools::GetRootControlName(UpperCaseW(Control));
    item.Text = Text;
    item.Status = qzTIS_Unknown;
    Translation.Items.AddOrSetValue(TqzTranslationTools::GetItemKey(item), item);
}

bool Is(const TComponent* C, const TClassInfo* Info)
{
    return C->InheritsFrom(Info);
}

bool IsButtonFiltered(const QString& Text)
{
    // Captions made only of one of these symbols are left out.
    return Text == u"+" || Text == u"-" || Text == u"<" || Text == u">" || Text == u"...";
}

bool IsLabelFiltered(const QString& Text)
{
    // Besides the symbols, any caption whose trimmed text reads as a non-negative integer is
    // skipped: '12' is, while '-3' converts to -3 and is kept, as is 'abc', which yields the
    // default -1.
    return Text == u"::" || Text == u"..::" || Text == u"..." || Text == u"-" || Text == u"none"
        || TqzConversion::StrToInt(Trim(Text), -1) >= 0;
}

QString MenuCaption(const TMenuItem& Item)
{
    // Removes every '&', so '&File' is stored as 'File'.
    return QString(Item.Caption()).remove(u'&');
}

// Binds one component's class name and name to a form so that its text and hint become items; the
// form name is held by reference, so the string passed in must outlive the object.
class TCapture {
public:
    TCapture(TqzTranslation& Translation, const QString& FormName, const TComponent* C)
        : FTranslation(Translation)
        , FFormName(FormName)
        , FClassName(C->ClassName())
        , FName(C->Name())
    {
    }

    void Text(const QString& Text) { CaptureEntry(FTranslation, FFormName, FClassName, FName, Text); }
    void Hint(const QString& Hint)
    {
        // The hint is its own item whose control part is the name plus '.Hint', upper-cased by
        // CaptureEntry.
        CaptureEntry(FTranslation, FFormName, FClassName, FName + QStringLiteral(".Hint"), Hint);
    }
    // A text that a filter lets through, and then its hint.
    void Filtered(const QString& Text, const QString& Hint, bool Filtered)
    {
        // A filtered or blank text drops the hint as well.
        if (Filtered || Trim(Text).isEmpty())
            return;
        this->Text(Text);
        this->Hint(Hint);
    }

private:
    TqzTranslation& FTranslation;
    const QString& FFormName;
    QString FClassName;
    QString FName;
};

void CaptureComponent(TqzTranslation& Translation, const TComponent* C, const QString& FormName)
{
    // The class tests below are not exclusive: a component matching several of them is captured
    // once per match, and each later capture of the same key replaces the earlier one.
    TCapture capture(Translation, FormName, C);
    const auto* control = dynamic_cast<const TControl*>(C);

    if (control) {
        for (const TClassInfo* info : { TButton::StaticClassInfo(), TxpButton::StaticClassInfo(),
                 TTntButton::StaticClassInfo(), TxpBitBtn::StaticClassInfo() })
            if (Is(C, info))
                capture.Filtered(control->Caption(), control->Hint(), IsButtonFiltered(control->Caption()));
        // Tool bar buttons give only their hint.
        if (Is(C, TAdvToolBarButton::StaticClassInfo()))
            capture.Hint(control->Hint());
        if (Is(C, TLabel::StaticClassInfo()))
            capture.Filtered(control->Caption(), control->Hint(), IsLabelFiltered(control->Caption()));
        if (Is(C, TTntLabel::StaticClassInfo())) {
            capture.Text(control->Caption());
            capture.Hint(control->Hint());
        }
    }

    // Menu items need no TControl, so this runs for any component; separators, whose caption is
    // '-', are skipped.
    for (const TClassInfo* info : { TMenuItem::StaticClassInfo(), TTntMenuItem::StaticClassInfo() }) {
        if (!Is(C, info))
            continue;
        const auto* item = static_cast<const TMenuItem*>(C);
        const QString caption = MenuCaption(*item);
        if (caption == u"-")
            continue;
        capture.Text(caption);
        capture.Hint(item->Hint());
    }

    if (control) {
        for (const TClassInfo* info :
            { TCheckBox::StaticClassInfo(), TxpCheckBox::StaticClassInfo(), TTntCheckBox::StaticClassInfo(),
                TRadioButton::StaticClassInfo(), TTntRadioButton::StaticClassInfo(),
                TxpTabSheet::StaticClassInfo(), TPanel::StaticClassInfo() })
            if (Is(C, info)) {
                capture.Text(control->Caption());
                capture.Hint(control->Hint());
            }
        if (Is(C, TAdvPanel::StaticClassInfo())) {
            // The advanced panel keeps its caption in a sub-object, whose Text is captured.
            capture.Text(static_cast<const TAdvPanel*>(C)->Caption()->Text());
            capture.Hint(control->Hint());
        }
        // These classes are read through Text rather than Caption.
        for (const TClassInfo* info : { TTntPanel::StaticClassInfo(), TAdvGlowButton::StaticClassInfo() })
            if (Is(C, info)) {
                capture.Text(control->Text());
                capture.Hint(control->Hint());
            }
    }

    // Image items are not controls; only their captions are captured, with no hint.
    if (Is(C, TImageTextItem::StaticClassInfo()))
        capture.Text(static_cast<const TImageTextItem*>(C)->Caption());
    if (Is(C, TImageSectionItem::StaticClassInfo()))
        capture.Text(static_cast<const TImageSectionItem*>(C)->Caption());
    if (control) {
        for (const TClassInfo* info : { TAdvToolBar::StaticClassInfo(), TAdvPage::StaticClassInfo(),
                 TAdvShapeButton::StaticClassInfo() })
            if (Is(C, info))
                capture.Text(control->Caption());
    }
}

} // namespace

void TqzApplicationCapture::CaptureComponents(
    TqzTranslation& Translation, const TComponent* Owner, const QString& FormName)
{
    for (int i = 0; i < Owner->ComponentCount(); ++i) {
        const TComponent* c = Owner->Components(i);
        // Only classes whose direct parent is TFrame count as frames: their children are captured
        // with the frame's class name as form, and the frame itself is then captured under the
        // outer form like any other component.
        if (c->ClassParent() == TFrame::StaticClassInfo())
            CaptureComponents(Translation, c, c->ClassName());
        CaptureComponent(Translation, c, FormName);
    }
}

std::unique_ptr<TqzTranslation> TqzApplicationCapture::CaptureApplication(
    const QString& AppName, const QString& LanguageCode)
{
    // The empty connection string makes the constructor fall back to the default store.
    auto translation = std::make_unique<TqzTranslation>(QString());
    translation->SetApplication(UpperCaseW(Trim(AppName)));
    // Sets both codes from the one given, as a load does.
    translation->SetLanguageCodeISO2(LanguageCode);
    for (int i = 0; i < Application->ComponentCount(); ++i) {
        const TComponent* c = Application->Components(i);
        if (!c->InheritsFrom(TForm::StaticClassInfo()))
            continue;
        const auto* form = static_cast<const TCustomForm*>(c);
        // The form's own caption is stored with the form name as both form and control part.
        CaptureEntry(*translation, form->Name(), form->ClassName(), form->Name(), form->Caption());
        CaptureComponents(*translation, form, form->Name());
    }
    return translation;
}

std::unique_ptr<TqzTranslation> TqzTranslationManager::CaptureApplication(
    const QString& AppName, const QString& LanguageCode)
{
    return TqzApplicationCapture::CaptureApplication(AppName, LanguageCode);
}
