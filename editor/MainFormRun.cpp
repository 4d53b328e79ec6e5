/*
 * Drives a translation run through one language. StartTranslation fills WorkList with the keys of
 * the DefaultLanguage reference that need work and remembers the language in RunLang. WorkIdx is
 * the current position in that list, and -1 means no run. The navigation handlers only move
 * WorkIdx and then call ShowWorkItem, which loads the entry into the editor and refreshes the
 * status bar position and the Prev/Next buttons. StopToolBarButtonClick offers a save and then
 * empties the list.
 */
#include "editor/MainForm.h"

#include "controls/qzStatusbar.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"

#include <cmath>

// Gives null when the language is not loaded in Manager->Translations or when it lacks the key.
const TqzTranslationItem* TMainForm::FindItem(const QString& Language, const QString& Key) const
{
    const TqzTranslation* translation = Manager->Translations.GetValue(Language, nullptr);
    return translation ? translation->Items.Find(Key) : nullptr;
}

void TMainForm::StartTranslationItemClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    // The caption is the language code, so removing '&' accelerator marks leaves the plain code to
    // look up.
    StartTranslation(QString(item->Caption()).remove(QLatin1Char('&')));
}

void TMainForm::StartTranslation(const QString& Language)
{
    // Everything is reset before the lookups, so a run that cannot start leaves no stale list and
    // WorkIdx stays -1.
    NavigateToolBar->SetVisible(false);
    WorkList->Clear();
    WorkIdx = -1;
    RunLang = Language;

    TqzTranslation* translation = Manager->Translations.GetValue(Language, nullptr);
    TqzTranslation* reference = Manager->Translations.GetValue(DefaultLanguage, nullptr);
    // When either the language or the reference is missing, the run stays empty and the toolbar
    // stays hidden.
    if (!translation || !reference)
        return;
    const bool all = TranslateAllItemsMenuItem->Checked();
    for (const auto& [key, item] : reference->Items) {
        const TqzTranslationItem* own = translation->Items.Find(key);
        // Example: the reference has A, B and C, and the language has A with text and B empty.
        // With all unchecked, the list is B, C; with all checked, it is A, B, C.
        if (all || !own || own->Text.isEmpty())
            WorkList->Add(key);
    }
    // From WorkIdx -1, Next moves to 0 and shows the first entry.
    if (WorkList->Count() > 0)
        NextToolBarButtonClick(this);
}

void TMainForm::ShowRunPosition()
{
    const int count = WorkList->Count();
    if (WorkIdx < 0 || count == 0)
        return;
    // Example: the first of 8 entries shows "Translating Item 1 of 8", and 12.5 percent becomes
    // 12.
    SetStatusbarText(SB_PROGRESS,
        QStringLiteral("Translating Item %1 of %2").arg(WorkIdx + 1).arg(count), -1);
    // Halves round to even.
    MainStatusBar->Items()->Items(SB_PROGRESS)->SetProgress(
        static_cast<int>(std::nearbyint((WorkIdx + 1) * 100.0 / count)));
    PrevToolBarButton->SetEnabled(WorkIdx > 0);
    NextToolBarButton->SetEnabled(WorkIdx < count - 1);
}

void TMainForm::ShowWorkItem()
{
    ShowRunPosition();
    // Callers keep WorkIdx inside 0..Count-1 before calling here.
    const QString key = WorkList->Strings(WorkIdx);
    LoadLangRecords(CurApp, key);
    ShowTranslation(RunLang, key, true, true);
    // Selecting the language's row above shows that row's own text, which is empty for an entry
    // still to translate (a language file holds an empty text for every entry it lacks); the run
    // shows the reference text to translate from instead.
    const TqzTranslationItem* own = FindItem(RunLang, key);
    if (!own || own->Text.isEmpty())
        if (const TqzTranslationItem* reference = FindItem(RefLang, key)) {
            TranslationEdit->SetText(reference->Text);
            // An existing own entry keeps its own description, even when its text is empty. Note
            // that the fallback text comes from RefLang, not from the DefaultLanguage that the
            // list was built from.
            TranslationDescriptionMemo->SetText(own ? own->Description : reference->Description);
        }
    TranslationEdit->SetFocus();
    // Selecting all of the text lets typing replace the shown reference text at once.
    TranslationEdit->SelectAll();
    NavigateToolBar->SetVisible(true);
}

void TMainForm::StopToolBarButtonClick(TObject*)
{
    // Either answer ends the run; Yes saves first, through the toolbar's save path.
    if (MessageDlg(QStringLiteral("Would you like to save your changes?"), mtConfirmation, { mbYes, mbNo }, 0) == mrYes)
        SaveToolBarButtonClick(this);
    NavigateToolBar->SetVisible(false);
    SetStatusbarText(SB_PROGRESS, QString(), -1);
    WorkIdx = -1;
    WorkList->Clear();
}

void TMainForm::AdvToolBarButton1Click(TObject*)
{
    if (WorkIdx <= 0)
        return;
    // Steps back ten, clamped at the start: index 15 goes to 5, and index 7 goes to 0.
    WorkIdx = WorkIdx > 9 ? WorkIdx - 10 : 0;
    ShowWorkItem();
}

void TMainForm::PrevToolBarButtonClick(TObject*)
{
    if (WorkIdx <= 0)
        return;
    --WorkIdx;
    ShowWorkItem();
}

void TMainForm::NextToolBarButtonClick(TObject*)
{
    const int count = WorkList->Count();
    // This also covers an empty list: with count 0 the limit is -1, so WorkIdx -1 returns.
    if (WorkIdx >= count - 1)
        return;
    ++WorkIdx;
    ShowWorkItem();
}

void TMainForm::AdvToolBarButton2Click(TObject*)
{
    const int count = WorkList->Count();
    if (WorkIdx >= count - 1)
        return;
    // Steps ahead ten, clamped at the end: with 25 entries, index 12 goes to 22 and index 20 goes
    // to 24.
    WorkIdx = WorkIdx < count - 10 ? WorkIdx + 10 : count - 1;
    ShowWorkItem();
}
