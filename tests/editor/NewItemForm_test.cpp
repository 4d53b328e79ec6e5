/*
 * Checks the new-item dialog two ways: the designed form's fixed layout and texts, and the modal
 * NewItemDialog call answered through NameDialog. Each Answer call queues a zero-delay timer
 * before the modal call, so the answer runs inside the dialog's own event loop, and the recorded
 * Seen state is read after the call returns. With a row list the name field is a non-editable
 * combo box; without one it takes typed text.
 */
#include "editor/NewItemForm.h"

#include "controls/QBRInfoPanel.h"

#include "NameDialog.h"

#include <gtest/gtest.h>

TEST(NewItemForm, FormAndComponents)
{
    // A form built with no owner and never shown, so only its designed values are read.
    TNewItemForm dialog(nullptr);
    TNewItemForm* f = &dialog;
    EXPECT_EQ(f->Name(), "NewItemForm");
    EXPECT_EQ(f->ClientWidth(), 505);
    EXPECT_EQ(f->ClientHeight(), 175);
    EXPECT_EQ(f->Color(), 0xEFEFEF);
    EXPECT_EQ(f->Font().Name(), "Segoe UI");
    EXPECT_EQ(f->QBRInfoPanel->PanelType(), TQBRInfoPanel::TqzTypes::Custom);
    EXPECT_EQ(f->QBRInfoPanel->Title(), "New item");
    EXPECT_EQ(f->QBRInfoPanel->Subject(), "Create a new item");
    EXPECT_EQ(f->QBRInfoPanel->Height(), 64);
    EXPECT_EQ(f->QBRInfoPanel->Align(), alTop);
    EXPECT_FALSE(f->QBRInfoPanel->Picture().Empty());
    EXPECT_EQ(f->ItemLabel->Left(), 16);
    EXPECT_EQ(f->ItemLabel->Top(), 77);
    EXPECT_EQ(f->ItemNameEdit->Left(), 16);
    EXPECT_EQ(f->ItemNameEdit->Top(), 102);
    EXPECT_EQ(f->ItemNameEdit->Width(), 475);
    EXPECT_EQ(f->OkButton->Caption(), "Ok");
    EXPECT_TRUE(f->OkButton->Default());
    EXPECT_EQ(f->OkButton->ModalResult(), mrOk);
    EXPECT_EQ(f->CancelButton->Caption(), "Cancel");
    EXPECT_EQ(f->CancelButton->ModalResult(), mrCancel);
}

TEST(NewItemForm, DialogAnswers)
{
    struct Case {
        const char* Name;
        QString Typed;
        bool Ok;
        TEditCharCase CharCase;
        int MaxLength;
        bool Result;
        QString ItemName;
    };
    const Case cases[] = {
        { "typed and confirmed", "abc Def", true, ecNormal, 0, true, "abc Def" },
        { "upper case while typing", "ok button", true, ecUpperCase, 0, true, "OK BUTTON" },
        { "length limit", "abcdefgh", true, ecNormal, 3, true, "abc" },
        { "empty text", "", true, ecNormal, 0, false, "" },
        { "cancelled", "abc", false, ecNormal, 0, false, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starting from a non-empty name shows that the refused cases (empty text, Cancel) clear
        // it to empty rather than keep the old value.
        QString name = QStringLiteral("left over");
        // Row stays at -1, so the answer sends Typed one key at a time to the field's line edit,
        // where the char case and length limit act on each key: MaxLength 3 keeps "abc" of
        // "abcdefgh", while 0 in the other cases keeps everything typed.
        NameDialog::Answer(c.Typed, c.Ok);
        EXPECT_EQ(
            NewItemDialog("The title", "The label", "The subject", c.MaxLength, name, c.CharCase, nullptr),
            c.Result);
        EXPECT_EQ(name, c.ItemName);
        const NameDialog::Seen& seen = *NameDialog::LastSeen();
        EXPECT_TRUE(seen.Shown);
        EXPECT_EQ(seen.Caption, "The title");
        EXPECT_EQ(seen.Label, "The label");
        EXPECT_FALSE(seen.DropDownList);
        EXPECT_TRUE(seen.Rows.isEmpty());
        // Read through the global NewItemForm after the call has returned, so the form it points
        // to still carries the title and subject passed in.
        EXPECT_EQ(NewItemForm->QBRInfoPanel->Title(), "The title");
        EXPECT_EQ(NewItemForm->QBRInfoPanel->Subject(), "The subject");
    }
}

TEST(NewItemForm, ListChoiceAndTheLanguageRows)
{
    const auto languages = NewTranslationLanguageList();
    // 178 rows from "AA (Afar)" to "ZU (Zulu)", six of them present twice, as the loop below
    // counts.
    ASSERT_EQ(languages->Count(), 178);
    EXPECT_EQ(languages->Strings(0), "AA (Afar)");
    EXPECT_EQ(languages->Strings(177), "ZU (Zulu)");
    EXPECT_EQ(languages->Strings(languages->IndexOf("DE (German)")), "DE (German)");
    for (const char* row : { "AN (Arabic)", "AZ (Azeri)", "CU (Old Bulgarian)", "KY (Kirghiz)", "NV (Navaho)",
             "NY (Nyanja Chichewa Chewa)", "RM (Raeto-Romance)", "ZA (Zhuang Chuang)" })
        EXPECT_GE(languages->IndexOf(row), 0) << row;
    for (const char* twice :
        { "MK (Macedonian)", "NL (Dutch)", "SK (Slovak)", "SR (Serbian)", "TT (Tatar)", "ZH (Chinese)" }) {
        int count = 0;
        for (int i = 0; i < languages->Count(); ++i)
            count += languages->Strings(i) == twice;
        EXPECT_EQ(count, 2) << twice;
    }

    // A list makes the field a drop-down list with the first row selected.
    QString choice;
    // The drop-down combo box is not editable, so the answer has no line edit to type into and
    // only clicks Ok; the result is the row selected on opening.
    NameDialog::Answer(QString(), true);
    EXPECT_TRUE(NewItemDialog("New Translation", "Language", "Create", 0, choice, ecNormal, languages.get()));
    EXPECT_EQ(choice, "AA (Afar)");
    EXPECT_TRUE(NameDialog::LastSeen()->DropDownList);
    EXPECT_EQ(NameDialog::LastSeen()->Rows.size(), 178);

    const int german = languages->IndexOf("DE (German)");
    // The row is picked by its index in the same list, so the combo box must hold the rows in list
    // order.
    NameDialog::Answer(QString(), true, german);
    EXPECT_TRUE(NewItemDialog("New Translation", "Language", "Create", 0, choice, ecNormal, languages.get()));
    EXPECT_EQ(choice, "DE (German)");

    // Free text again afterwards: no rows left from the list.
    NameDialog::Answer("x", true);
    // A null list must give an editable field again, with no rows kept from the previous call.
    EXPECT_TRUE(NewItemDialog("t", "c", "s", 0, choice, ecNormal, nullptr));
    EXPECT_EQ(choice, "x");
    EXPECT_TRUE(NameDialog::LastSeen()->Rows.isEmpty());
}
