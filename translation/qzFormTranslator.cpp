/*
 * Writes the texts and hints of a translation back into running forms. A walker goes through the
 * components each form owns, reduces every class name with GetRootControlName and looks it up in a
 * fixed table of class keys that says where text and hint go; classes not in the table are left
 * alone. For each match the text and hint items are read by form, class key and component name,
 * cleaned of '%s', and applied through setters chosen by dynamic_cast, so a key naming an
 * unexpected type changes nothing. The caller's progress callback hears the share done after every
 * tenth translated component.
 */
#include "translation/qzFormTranslator.h"

#include "controls/xpBitBtn.h"
#include "controls/xpButton.h"
#include "controls/xpCheckBox.h"
#include "controls/xpPages.h"
#include "platform/rtl/Math.h"
#include "platform/vcl/AdvControls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

#include <array>

namespace {

// Where a class key sends the text and the hint.
enum class TTextTarget { Control, None, Item, AdvPanel, MenuItem };
// Always writes the looked-up hint even when it is empty, clearing the control's hint; IfNotEmpty
// writes only a found hint; None never writes one.
enum class THintTarget { Always, IfNotEmpty, None };

// One table row: the class key it matches and where its text and hint go.
struct TClassRule {
    const char16_t* Key;
    TTextTarget Text;
    THintTarget Hint;
};

// In the order in which they are tested.
constexpr std::array<TClassRule, 24> ClassRules { {
    { u"TBUTTON", TTextTarget::Control, THintTarget::Always },
    { u"TTNTBUTTON", TTextTarget::Control, THintTarget::Always },
    { u"TXPBUTTON", TTextTarget::Control, THintTarget::Always },
    { u"TXPBITBTN", TTextTarget::Control, THintTarget::Always },
    { u"TADVTOOLBARBUTTON", TTextTarget::None, THintTarget::Always },
    { u"TADVGLOWBUTTON", TTextTarget::Control, THintTarget::IfNotEmpty },
    { u"TIMAGETEXTITEM", TTextTarget::Item, THintTarget::None },
    { u"TIMAGESECTIONITEM", TTextTarget::Item, THintTarget::None },
    { u"TADVTOOLBAR", TTextTarget::Control, THintTarget::None },
    { u"TADVPAGE", TTextTarget::Control, THintTarget::None },
    { u"TLABEL", TTextTarget::Control, THintTarget::Always },
    { u"TTNTLABEL", TTextTarget::Control, THintTarget::Always },
    { u"TMENUITEM", TTextTarget::MenuItem, THintTarget::Always },
    { u"TTNTMENUITEM", TTextTarget::MenuItem, THintTarget::Always },
    { u"TCHECKBOX", TTextTarget::Control, THintTarget::Always },
    { u"TTNTCHECKBOX", TTextTarget::Control, THintTarget::Always },
    { u"TXPCHECKBOX", TTextTarget::Control, THintTarget::Always },
    { u"TRADIOBUTTON", TTextTarget::Control, THintTarget::Always },
    { u"TTNTRADIOBUTTON", TTextTarget::Control, THintTarget::Always },
    { u"TXPTABSHEET", TTextTarget::Control, THintTarget::Always },
    { u"TPANEL", TTextTarget::Control, THintTarget::Always },
    { u"TTNTPANEL", TTextTarget::Control, THintTarget::Always },
    { u"TADVPANEL", TTextTarget::AdvPanel, THintTarget::Always },
    { u"TADVSHAPEBUTTON", TTextTarget::Control, THintTarget::Always },
} };

// Linear search with exact, case-sensitive comparison; the first equal row wins and nullptr means
// the class is not translated, so descendants with other class names never match, unlike the
// inheritance tests of the capture.
const TClassRule* FindRule(const QString& ClassKey)
{
    for (const TClassRule& rule : ClassRules)
        if (ClassKey == QStringView(rule.Key))
            return &rule;
    return nullptr;
}

// Each target casts the component to the type it needs; a failed cast leaves the component
// unchanged without an error.
void ApplyText(TComponent* C, TTextTarget Target, const QString& Text)
{
    switch (Target) {
    case TTextTarget::Control:
        if (auto* control = dynamic_cast<TControl*>(C))
            control->SetText(Text);
        break;
    case TTextTarget::Item:
        if (auto* item = dynamic_cast<TImageTextItem*>(C))
            item->SetCaption(Text);
        else if (auto* section = dynamic_cast<TImageSectionItem*>(C))
            section->SetCaption(Text);
        break;
    case TTextTarget::AdvPanel:
        if (auto* panel = dynamic_cast<TAdvPanel*>(C))
            panel->Caption()->SetText(Text);
        break;
    case TTextTarget::MenuItem:
        if (auto* item = dynamic_cast<TMenuItem*>(C))
            item->SetCaption(Text);
        break;
    case TTextTarget::None:
        break;
    }
}

void ApplyHint(TComponent* C, THintTarget Target, const QString& Hint)
{
    // Hints go to controls first, then to menu items; other components get none.
    if (Target == THintTarget::None || (Target == THintTarget::IfNotEmpty && Hint.isEmpty()))
        return;
    if (auto* control = dynamic_cast<TControl*>(C))
        control->SetHint(Hint);
    else if (auto* item = dynamic_cast<TMenuItem*>(C))
        item->SetHint(Hint);
}

// Carries one translation and one progress callback across all forms walked, so the count of
// translated components keeps growing from form to form; both are held by reference and must
// outlive the walker.
class TWalker {
public:
    TWalker(const TqzTranslation& Translation, const TqzProgressEvent& OnProgress)
        : FTranslation(Translation)
        , FOnProgress(OnProgress)
    {
    }

    void Walk(const TComponent* Owner, const QString& AFormName)
    {
        const QString formName = TqzTranslationTools::GetRootControlName(AFormName);
        for (int i = 0; i < Owner->ComponentCount(); ++i) {
            TComponent* c = Owner->Components(i);
            const QString classKey = TqzTranslationTools::GetRootControlName(c->ClassName());
            // A frame's children are looked up with the frame's class key as form name, as the
            // capture stores them; the frame itself is then checked against the table too.
            if (c->ClassParent() == TFrame::StaticClassInfo())
                Walk(c, classKey);
            if (const TClassRule* rule = FindRule(classKey))
                Translate(c, *rule, formName, classKey);
        }
    }

private:
    void Translate(TComponent* C, const TClassRule& Rule, const QString& FormName, const QString& ClassKey)
    {
        // A missing item gives an empty string, since the default passed is empty.
        QString text = FTranslation.GetComponentText(FormName, ClassKey, C->Name(), QString());
        QString hint = FTranslation.GetComponentText(
            FormName, ClassKey, C->Name() + QStringLiteral(".HINT"), QString());
        // '...' and '::' count as no text; a component with neither text nor hint returns here and
        // is not counted.
        const bool hasText = !text.isEmpty() && text != u"..." && text != u"::";
        if (!hasText && hint.isEmpty())
            return;
        // Every '%s' is removed, so 'Save %s' becomes 'Save '.
        text.remove(QStringLiteral("%s"));
        hint.remove(QStringLiteral("%s"));
        ++FCount;
        // Every tenth translated component reports its count as a percentage of all items, rounded
        // half to even: the 30th of 200 items gives 15. The item count is above zero here, because
        // a text or hint was found among the items.
        if (FOnProgress && FCount % 10 == 0)
            FOnProgress(int(RoundHalfEven(FCount / double(FTranslation.Items.Count()) * 100.0)));
        ApplyText(C, Rule.Text, text);
        ApplyHint(C, Rule.Hint, hint);
    }

    const TqzTranslation& FTranslation;
    const TqzProgressEvent& FOnProgress;
    int FCount = 0;
};

} // namespace

// Always answers true; with no form, each TForm descendant owned by the application object is
// walked under its name, all through one walker.
bool TqzFormTranslator::TranslateForm(
    const TqzTranslation& Translation, TCustomForm* Form, const TqzProgressEvent& OnProgress)
{
    TWalker walker(Translation, OnProgress);
    if (Form) {
        walker.Walk(Form, TqzTranslationTools::GetRootControlName(Form->Name()));
        return true;
    }
    for (int i = 0; i < Application->ComponentCount(); ++i) {
        TComponent* c = Application->Components(i);
        if (c->InheritsFrom(TForm::StaticClassInfo()))
            walker.Walk(c, c->Name());
    }
    return true;
}

bool TqzTranslationManager::TranslateForm(const TqzTranslation& Translation, TCustomForm* Form)
{
    return TqzFormTranslator::TranslateForm(Translation, Form, OnProgress);
}

bool TqzTranslationManager::TranslateForm(TCustomForm* Form)
{
    // Looks up the translation stored for the current Language and dereferences it, so one must be
    // present for that language.
    return TranslateForm(*Translations.Items(Language), Form);
}
