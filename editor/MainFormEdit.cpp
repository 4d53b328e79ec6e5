/*
 * Fills the language list for one entry key and moves edits between that list, the edit panel and
 * the loaded translations. LoadLangRecords sets CurKey, resets the panel and builds one row per
 * loaded language. Selecting a row feeds ShowTranslation, which sets CurLang. AcceptImageClick
 * writes the edit fields back into the selected row and into CurLang's translation under CurKey. A
 * language lacking the key is filled from the "EN" item with empty text, so its row and any
 * accepted item keep EN's kind and names; during a run an accepted edit moves on to the next
 * entry.
 */
#include "editor/MainForm.h"

#include "controls/qzStatusbar.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

namespace {

// Background of rows with an odd zero-based index (the second, fourth and so on); rows with an
// even index get EvenRowColor.
constexpr TColor OddRowColor = 0xF5F5F5;
constexpr TColor EvenRowColor = 0xFFFFFF;


// Sub-item i of a row, empty when the row holds fewer.
QString SubItem(const TListItem* Row, int Index)
{
    return Index < Row->SubItems().Count() ? Row->SubItems().Get(Index) : QString();
}

// Pads the row with empty sub-items up to Index before writing: a row with none, given Index 1,
// gets two empty ones and then the value in the second.
void SetSubItem(TListItem* Row, int Index, const QString& Value)
{
    while (Row->SubItems().Count() <= Index)
        Row->SubItems().Add(QString());
    Row->SubItems().Put(Index, Value);
}

} // namespace

// A missing node, or one without data, leaves the list as it is.
void TMainForm::LoadLangRecords(TTreeNode* Node)
{
    if (!Node || !Node->Data())
        return;
    const auto* data = static_cast<const TNodeObjectEnhancer*>(Node->Data());
    LoadLangRecords(data->Application, data->Key);
}

void TMainForm::LoadLangRecords(const QString& Application, const QString& Key)
{
    TListItems* rows = TransListView->Items();
    rows->BeginUpdate();
    try {
        // CurKey is set first because ShowTranslation and AcceptImageClick read it for this entry.
        CurKey = Key;
        SelectApplication(Application);

        // The old rows are cleared before rebuilding; after an error, the rows added so far stay
        // in the list.
        rows->Clear();
        TransListView->SetVisible(true);
        PlaceholderPanel->SetVisible(false);
        SaveToolBarButton->SetEnabled(false);
        TranslationPanel->SetVisible(true);
        TranslationSplitter->SetVisible(true);
        TranslationLabel->SetCaption(QStringLiteral("Translation"));
        TranslationInfoLabel->SetCaption(CurKey);
        TranslationEdit->SetText(QString());
        TranslationDescriptionMemo->SetText(QString());
        ReferenceTranslationDescriptionMemo->SetText(QString());

        SetStatusbarText(SB_APPLICATION, Application, -1);
        SetStatusbarText(SB_KEY, Key, -1);

        QString kind;
        // One row per loaded language; AlphaSort below then orders the rows by caption, the
        // language code.
        for (const auto& [code, translation] : Manager->Translations) {
            TqzTranslationItem item;
            if (const TqzTranslationItem* found = translation->Items.Find(Key)) {
                item = *found;
            } else {
                item = Manager->Translations.Items(DefaultLanguage)->Items.Items(Key);
                item.Text.clear();
                item.Description.clear();
            }
            TListItem* row = rows->Add();
            row->SetCaption(code);
            row->SubItems().Add(item.Text);
            row->SubItems().Add(item.Description);
            row->SetImageIndex(XP_ENTRY);
            // Overwritten on each pass, so the status field shows the kind of the last language
            // visited.
            kind = TqzTranslationTools::GetItemTypeLongStr(item.ItemType, false);
        }
        SetStatusbarText(SB_KIND, kind, -1);
        TransListView->AlphaSort();
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Error loading language records!\r\n(") + e.Message() + QLatin1Char(')'), mtError,
            { mbOK }, 0);
    } catch (const std::exception& e) {
        MessageDlg(QStringLiteral("Error loading language records!\r\n(") + QString::fromUtf8(e.what())
                + QLatin1Char(')'),
            mtError, { mbOK }, 0);
    }
    rows->EndUpdate();
}

void TMainForm::ShowTranslation(
    const QString& Language, const QString& Translation, const QString& Description, const bool ShowSelection)
{
    // CurLang names the language that AcceptImageClick writes to.
    CurLang = Language;
    TranslationEdit->SetText(Translation);
    TranslationDescriptionMemo->SetText(Description);
    TranslationLabel->SetCaption(QStringLiteral("Translation (") + Language + QLatin1Char(')'));
    // The reference memo is replaced only when RefLang is loaded and holds CurKey; otherwise it
    // keeps its text, which LoadLangRecords empties for each new key.
    if (TqzTranslation* reference = Manager->Translations.GetValue(RefLang, nullptr))
        if (const TqzTranslationItem* item = reference->Items.Find(CurKey))
            ReferenceTranslationDescriptionMemo->SetText(item->Description);
    // TransListViewSelectItem passes false, so the row it reacts to is not selected again from
    // here.
    if (ShowSelection) {
        TListItems* rows = TransListView->Items();
        // Selects the first row whose caption equals Language and scrolls it into view; no row
        // matches a language that is not loaded.
        for (int i = 0; i < rows->Count(); ++i) {
            TListItem* row = rows->Item(i);
            if (row->Caption() == Language) {
                row->SetSelected(true);
                row->MakeVisible(false);
                break;
            }
        }
    }
    AcceptImage->SetVisible(true);
    TranslationEdit->SetFocus();
}

void TMainForm::ShowTranslation(
    const QString& Language, const QString& Key, const bool ShowFallbackRefLangText, const bool ShowSelection)
{
    // Uses Language's own item first, then, if asked, RefLang's item as starting text, else empty
    // fields. For example, "DE" lacking the key, with RefLang "EN" holding "Open", shows "Open"
    // under the DE caption.
    if (TqzTranslation* translation = Manager->Translations.GetValue(Language, nullptr))
        if (const TqzTranslationItem* item = translation->Items.Find(Key)) {
            ShowTranslation(Language, item->Text, item->Description, ShowSelection);
            return;
        }
    // A reference language the current application does not hold has no fallback text.
    if (ShowFallbackRefLangText)
        if (TqzTranslation* reference = Manager->Translations.GetValue(RefLang, nullptr))
            if (const TqzTranslationItem* item = reference->Items.Find(Key)) {
                ShowTranslation(Language, item->Text, item->Description, ShowSelection);
                return;
            }
    ShowTranslation(Language, QString(), QString(), true);
}

// Keeps a leading space of the original: OrgText " Save" with EditText "Store" gives " Store";
// EditText comes back unchanged when OrgText has no leading space or EditText already has one.
QString TMainForm::GenerateNewText(const QString& OrgText, const QString& EditText)
{
    if (OrgText.startsWith(QLatin1Char(' ')) && !EditText.startsWith(QLatin1Char(' ')))
        return QLatin1Char(' ') + EditText;
    return EditText;
}

void TMainForm::TransListViewSelectItem(TObject*, TListItem* Item, bool)
{
    // Fills the panel from the row's own cells rather than the manager; missing cells read as
    // empty.
    if (Item)
        ShowTranslation(Item->Caption(), SubItem(Item, 0), SubItem(Item, 1), false);
}

void TMainForm::TransListViewDblClick(TObject*)
{
    TranslationEdit->SetFocus();
}

void TMainForm::TransListViewCustomDrawItem(TListView* Sender, TListItem* Item, TCustomDrawState State, bool& DefaultDraw)
{
    // Default drawing stays on; only the brush colour changes, to stripe the rows.
    DefaultDraw = true;
    // A selected row keeps the highlight of the default drawing.
    if (State.Contains(cdsSelected))
        return;
    Sender->Canvas().Brush().SetColor(Item->Index() % 2 == 1 ? OddRowColor : EvenRowColor);
}

// Removes the selected rows from the view and enables saving.
void TMainForm::Delete2Click(TObject*)
{
    TransListView->DeleteSelected();
    SaveToolBarButton->SetEnabled(true);
}

void TMainForm::ReferenceLanguageItemClick(TObject* Sender)
{
    // Behaves like a radio group: every item under ReferenceLanguageMenuItem is unchecked and then
    // the clicked one is checked. Its caption without "&" becomes RefLang, so "&DE" gives "DE". A
    // sender that is not a menu item is ignored.
    auto* clicked = dynamic_cast<TMenuItem*>(Sender);
    if (!clicked)
        return;
    for (int i = 0; i < ReferenceLanguageMenuItem->Count(); ++i)
        ReferenceLanguageMenuItem->Items(i)->SetChecked(false);
    clicked->SetChecked(true);
    RefLang = clicked->Caption();
    RefLang.remove(QLatin1Char('&'));
}

void TMainForm::TranslationEditChange(TObject*)
{
    // Any change shows AcceptImage so that the edit can be stored.
    AcceptImage->SetVisible(true);
}

void TMainForm::TranslationEditKeyUp(TObject*, Word& Key, TShiftState Shift)
{
    TListItems* rows = TransListView->Items();
    switch (Key) {
    // Enter accepts the edit and is consumed by zeroing Key; Ctrl+Enter is left to the memo.
    case VK_RETURN:
        if (Shift.Contains(ssCtrl))
            return;
        AcceptImageClick(this);
        Key = 0;
        return;
    // PageUp and PageDown move the selection one row and stop at the ends. With no row selected,
    // the first row is selected first, so with three rows PageDown lands on the second and PageUp
    // stays on the first.
    case VK_PRIOR:
        if (!TransListView->Selected() && rows->Count() > 0)
            TransListView->SetSelected(rows->Item(0));
        if (TListItem* row = TransListView->Selected(); row && row->Index() > 0)
            TransListView->SetSelected(rows->Item(row->Index() - 1));
        return;
    case VK_NEXT:
        if (!TransListView->Selected() && rows->Count() > 0)
            TransListView->SetSelected(rows->Item(0));
        if (TListItem* row = TransListView->Selected(); row && row->Index() < rows->Count() - 1)
            TransListView->SetSelected(rows->Item(row->Index() + 1));
        return;
    default:
        return;
    }
}

void TMainForm::AcceptImageClick(TObject*)
{
    // Both look-ups run before anything changes: a failing one leaves the row and the
    // translations as they were.
    TqzTranslation* translation = Manager->Translations.Items(CurLang);
    TqzTranslationItem item;
    // An item the language lacks starts as a copy of EN's, so it keeps EN's kind and names and
    // differs only in text and description.
    if (const TqzTranslationItem* found = translation->Items.Find(CurKey))
        item = *found;
    else
        item = Manager->Translations.Items(DefaultLanguage)->Items.Items(CurKey);

    // The selected row's cells are updated as well, padding missing cells, so the list matches the
    // stored item without a reload.
    if (TListItem* row = TransListView->Selected()) {
        SetSubItem(row, 0, TranslationEdit->Text());
        SetSubItem(row, 1, TranslationDescriptionMemo->Text());
    }
    item.Text = TranslationEdit->Text();
    item.Description = TranslationDescriptionMemo->Text();
    translation->Items.AddOrSetValue(CurKey, item);
    SaveToolBarButton->SetEnabled(true);
    // During a run, the accepted edit moves straight on to the next entry.
    if (WorkList && WorkList->Count() > 0)
        NextToolBarButtonClick(this);
    AcceptImage->SetVisible(false);
}
