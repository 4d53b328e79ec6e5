/*
 * Searches the open application's entries and checks its languages for consistency. A search moves
 * its text to the front of the combo box history, then tries reference keys by prefix and then
 * each language's texts by substring. The first hit is shown and, during a run, becomes the run
 * position. The consistency check rebuilds WarningListView with empty texts, missing entries and
 * placeholder count mismatches, counting rows in WarningCount. A double click on a warning row
 * opens its entry.
 */
#include "editor/MainForm.h"

#include "foundation/qzStringsCore.h"
#include "platform/rtl/SysUtils.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"

#include <exception>

namespace {

// Each reference text and its translation must contain this marker the same number of times.
const QString Placeholder = QStringLiteral("%s");

// Restores the cursor and closes the update bracket however the check ends.
struct CheckBracket {
    // The previous cursor is saved, so the destructor restores that cursor instead of forcing the
    // default one.
    explicit CheckBracket(TListItems* Rows)
        : FRows(Rows)
        , FOldCursor(Screen->Cursor())
    {
        Screen->SetCursor(crHourGlass);
        // Updates stay bracketed until the destructor, so the list repaints once after the check,
        // even if the check throws.
        FRows->BeginUpdate();
    }
    ~CheckBracket()
    {
        FRows->EndUpdate();
        Screen->SetCursor(FOldCursor);
    }
    TListItems* FRows;
    TCursor FOldCursor;
};

} // namespace

// An empty pattern would match at every position, so it counts as zero.
int TMainForm::CountOccurrences(const QString& Text, const QString& SubStr)
{
    if (SubStr.isEmpty())
        return 0;
    int count = 0;
    // The search restarts one past the last hit, so overlapping hits count: "aaa" holds "aa"
    // twice, and "%s of %s" holds "%s" twice.
    for (qsizetype pos = Text.indexOf(SubStr); pos >= 0; pos = Text.indexOf(SubStr, pos + 1))
        ++count;
    return count;
}

void TMainForm::ShowSearchHit(const QString& Key, const QString& Language)
{
    LoadLangRecords(CurApp, Key);
    ShowTranslation(Language, Key, true, true);
    // Only during a run: a hit that is in WorkList becomes the run position, so Prev and Next
    // continue from it. Any other hit leaves the run position unchanged.
    if (WorkIdx >= 0) {
        const int idx = WorkList->IndexOf(Key);
        if (idx >= 0) {
            WorkIdx = idx;
            ShowRunPosition();
        }
    }
}

void TMainForm::SearchToolBarButtonClick(TObject*)
{
    QString s = SearchComboBox->Text();
    // With empty text or no current application, the history is not touched either.
    if (s.isEmpty() || CurApp.isEmpty())
        return;
    TControlStrings& history = SearchComboBox->Items();
    const int old = history.IndexOf(s);
    if (old >= 0)
        history.Delete(old);
    // Deleting the old copy first keeps each text once, with the newest first.
    history.Insert(0, s);
    SearchComboBox->SetText(s);
    // Keys are compared as stored against the upper-cased text, while entry texts are upper-cased
    // before comparing.
    s = UpperCaseW(s);

    try {
        TqzTranslation* reference = Manager->Translations.GetValue(DefaultLanguage, nullptr);
        if (!reference)
            return;
        // First pass: the first reference key, in Items order, that starts with the text.
        for (const auto& [key, item] : reference->Items)
            if (key.startsWith(s)) {
                ShowSearchHit(key, DefaultLanguage);
                return;
            }
        // Second pass, only when no key matched: the first entry whose text contains the search,
        // taking languages in list order.
        const std::unique_ptr<TStringList> langs = Manager->GetAvailableLanguages();
        for (int i = 0; i < langs->Count(); ++i) {
            const QString lang = langs->Strings(i);
            for (const auto& [key, item] : Manager->Translations.Items(lang)->Items)
                if (UpperCaseW(item.Text).contains(s)) {
                    ShowSearchHit(key, lang);
                    return;
                }
        }
    } catch (const std::exception& e) {
        // Errors go to the application's handler instead of leaving the event.
        Application->HandleException(e);
    }
}

void TMainForm::SearchComboBoxKeyUp(TObject* Sender, Word& Key, TShiftState)
{
    if (Key == VK_RETURN)
        SearchToolBarButtonClick(Sender);
}

void TMainForm::AddWarning(const QString& Language, const QString& Item, const QString& Note, int ImageIndex)
{
    // The row holds the language as its caption, then the key and the note as sub items.
    TListItem* row = WarningListView->Items()->Add();
    row->SetCaption(Language);
    row->SubItems().Add(Item);
    row->SubItems().Add(Note);
    row->SetImageIndex(ImageIndex);
    ++WarningCount;
}

void TMainForm::CheckConsistencyMenuItemClick(TObject*)
{
    // Without a current application there is nothing to check.
    if (CurApp.isEmpty())
        return;
    try {
        {
            // The bracket sits in an inner block, so updates end and the cursor returns before the
            // result is shown or a message appears.
            CheckBracket bracket(WarningListView->Items());
            WarningCount = 0;
            WarningListView->Items()->Clear();
            const std::unique_ptr<TStringList> langs = Manager->GetAvailableLanguages();
            for (int i = 0; i < langs->Count(); ++i) {
                const QString lang = langs->Strings(i);
                // Trimming makes whitespace-only texts count as empty; every available language is
                // checked, the default one included.
                for (const auto& [key, item] : Manager->Translations.Items(lang)->Items)
                    if (Trim(item.Text).isEmpty())
                        AddWarning(lang, key, QStringLiteral("Item text is empty"), TI_WARNING);
            }
            // Each language, the default included, is compared against the DefaultLanguage
            // entries. Keys that a language has but the reference lacks are not reported.
            TqzTranslation* reference = Manager->Translations.Items(DefaultLanguage);
            for (int i = 0; i < langs->Count(); ++i) {
                const QString lang = langs->Strings(i);
                TqzTranslation* translation = Manager->Translations.Items(lang);
                for (const auto& [key, item] : reference->Items) {
                    const TqzTranslationItem* other = translation->Items.Find(key);
                    // Example: the reference "%s of %s" holds 2 markers and the translation "%s
                    // von" holds 1, so this adds "Placeholder problem".
                    if (!other)
                        AddWarning(lang, key, QStringLiteral("Item not found"), TI_WARNING);
                    else if (CountOccurrences(item.Text, Placeholder) != CountOccurrences(other->Text, Placeholder))
                        AddWarning(lang, key, QStringLiteral("Placeholder problem"), TI_PLACEHOLDER_WARNING);
                }
            }
        }
        // The list and its close panel show only when there are warnings; otherwise they are
        // hidden and a message says so.
        const bool found = WarningCount > 0;
        WarningListView->SetVisible(found);
        CloseCheckViewPanel->SetVisible(found);
        if (!found)
            MessageDlg(QStringLiteral("No problems found!"), mtInformation, { mbOK }, 0);
    } catch (const std::exception& e) {
        Application->HandleException(e);
    }
}

void TMainForm::WarningListViewDblClick(TObject*)
{
    TListItem* row = WarningListView->Selected();
    // The key is the first sub item, so rows without one are ignored.
    if (!row || row->SubItems().Count() < 1)
        return;
    const QString lang = row->Caption();
    const QString key = row->SubItems().Get(0);
    LoadLangRecords(CurApp, key);
    ShowTranslation(lang, key, QString(), true);
}

void TMainForm::CloseCheckViewPanelClick(TObject*)
{
    // Hiding the list keeps its rows; the next check clears them.
    WarningListView->SetVisible(false);
    CloseCheckViewPanel->SetVisible(false);
}
