/*
 * Builds the modal name dialog in code and runs it through one shared instance, the global
 * NewItemForm. NewItemDialog creates that instance on first use and reuses it afterwards. On each
 * call it retitles the panel and label, switches the combo box between a fixed drop-down list and
 * free typing, and applies the length limit and letter-case handler to the combo's line edit. It
 * then shows the form modally and reads the result from the combo. The destructor clears the
 * global so a destroyed form is not reused. NewTranslationLanguageList turns the local code/name
 * table into list rows in table order.
 */
#include "editor/NewItemForm.h"

#include "controls/QBRInfoPanel.h"

#include "foundation/qzStrings.h"

#include <QComboBox>
#include <QLineEdit>

// The only instance NewItemDialog uses. It stays null until first needed and is reset by the
// destructor.
TNewItemForm* NewItemForm = nullptr;

namespace {

// Code and English name of every row of the language list, in the list's order.
const char* const LanguageRows[][2] = {
    { "AA", "Afar" },
    { "AB", "Abkhazian" },
    { "AF", "Afrikaans" },
    { "AR", "Arabic" },
    { "AM", "Amharic" },
    { "AN", "Arabic" },
    { "HY", "Armenian" },
    { "AS", "Assamese" },
    { "AE", "Avestan" },
    { "AY", "Aymara" },
    { "AZ", "Azeri" },
    { "BA", "Bashkir" },
    { "BE", "Belarusian" },
    { "BN", "Bengali" },
    { "BH", "Bihari" },
    { "BI", "Bislama" },
    { "BO", "Tibetan" },
    { "BS", "Bosnian" },
    { "BR", "Breton" },
    { "BG", "Bulgarian" },
    { "MY", "Burmese" },
    { "CA", "Catalan" },
    { "CH", "Chamorro" },
    { "CE", "Chechen" },
    { "ZH", "Chinese" },
    { "CU", "Old Bulgarian" },
    { "CV", "Chuvash" },
    { "CO", "Corsican" },
    { "CS", "Czech" },
    { "DA", "Danish" },
    { "DE", "German" },
    { "DV", "Divehi" },
    { "NL", "Dutch" },
    { "DZ", "Dzongkha" },
    { "EN", "English" },
    { "EL", "Greek" },
    { "EO", "Esperanto" },
    { "ES", "Spanish" },
    { "ET", "Estonian" },
    { "EU", "Basque" },
    { "FO", "Faroese" },
    { "FJ", "Fijian" },
    { "FI", "Finnish" },
    { "FR", "French" },
    { "FY", "Frisian" },
    { "KA", "Georgian" },
    { "GD", "Gaelic" },
    { "GA", "Irish" },
    { "GL", "Galician" },
    { "GV", "Manx" },
    { "GN", "Guarani" },
    { "GU", "Gujarati" },
    { "HT", "Haitian" },
    { "HA", "Hausa" },
    { "HE", "Hebrew" },
    { "HI", "Hindi" },
    { "HO", "Hiri Motu" },
    { "HR", "Croatian" },
    { "HU", "Hungarian" },
    { "HZ", "Herero" },
    { "IS", "Icelandic" },
    { "IO", "Ido" },
    { "II", "Sichuan Yi" },
    { "IU", "Inuktitut" },
    { "IE", "Interlingue" },
    { "IA", "Interlingua" },
    { "ID", "Indonesian" },
    { "IK", "Inupiaq" },
    { "IT", "Italian" },
    { "JV", "Javanese" },
    { "JA", "Japanese" },
    { "KL", "Kalaallisut" },
    { "KN", "Kannada" },
    { "KS", "Kashmiri" },
    { "KK", "Kazakh" },
    { "KM", "Khmer" },
    { "KI", "Kikuyu" },
    { "KW", "Cornish" },
    { "RW", "Kinyarwanda" },
    { "KY", "Kirghiz" },
    { "KV", "Komi" },
    { "KO", "Korean" },
    { "KJ", "Kuanyama" },
    { "KU", "Kurdish" },
    { "LO", "Lao" },
    { "LA", "Latin" },
    { "LV", "Latvian" },
    { "LI", "Limburgish" },
    { "LN", "Lingala" },
    { "LT", "Lithuanian" },
    { "LB", "Luxembourgish" },
    { "MK", "Macedonian" },
    { "MH", "Marshallese" },
    { "ML", "Malayalam" },
    { "MI", "Maori" },
    { "MR", "Marathi" },
    { "MS", "Malay" },
    { "MG", "Malagasy" },
    { "MK", "Macedonian" },
    { "MO", "Moldavian" },
    { "MN", "Mongolian" },
    { "MT", "Maltese" },
    { "NA", "Nauru" },
    { "NV", "Navaho" },
    { "NR", "South Ndebele" },
    { "ND", "North Ndebele" },
    { "NG", "Ndonga" },
    { "NE", "Nepali" },
    { "NB", "Norwegian Bokmal" },
    { "NN", "Norwegian Nynorsk" },
    { "NL", "Dutch" },
    { "NO", "Norwegian" },
    { "NY", "Nyanja Chichewa Chewa" },
    { "OC", "Occitan" },
    { "OR", "Oriya" },
    { "OM", "Oromo" },
    { "OS", "Ossetian" },
    { "PA", "Panjabi" },
    { "FA", "Persian" },
    { "PI", "Pali" },
    { "PL", "Polish" },
    { "PT", "Portuguese" },
    { "PS", "Pushto" },
    { "QU", "Quechua" },
    { "RM", "Raeto-Romance" },
    { "RO", "Romanian" },
    { "RN", "Rundi" },
    { "RU", "Russian" },
    { "SG", "Sango" },
    { "SA", "Sanskrit" },
    { "SR", "Serbian" },
    { "SI", "Sinhalese" },
    { "SK", "Slovak" },
    { "SL", "Slovenian" },
    { "SE", "Northern Sami" },
    { "SM", "Samoan" },
    { "SN", "Shona" },
    { "SD", "Sindhi" },
    { "SO", "Somali" },
    { "ST", "Southern Sotho" },
    { "SC", "Sardinian" },
    { "SK", "Slovak" },
    { "SR", "Serbian" },
    { "SQ", "Albanian" },
    { "SS", "Swati" },
    { "SU", "Sundanese" },
    { "SW", "Swahili" },
    { "SV", "Swedish" },
    { "TY", "Tahitian" },
    { "TA", "Tamil" },
    { "TT", "Tatar" },
    { "TE", "Telugu" },
    { "TG", "Tajik" },
    { "TL", "Tagalog" },
    { "TH", "Thai" },
    { "TI", "Tigrinya" },
    { "TO", "Tonga" },
    { "TN", "Tswana" },
    { "TS", "Tsonga" },
    { "TK", "Turkmen" },
    { "TR", "Turkish" },
    { "TT", "Tatar" },
    { "TW", "Twi" },
    { "UG", "Uighur" },
    { "UK", "Ukrainian" },
    { "UR", "Urdu" },
    { "UZ", "Uzbek" },
    { "VI", "Vietnamese" },
    { "VO", "Volapuk" },
    { "CY", "Welsh" },
    { "WA", "Walloon" },
    { "WO", "Wolof" },
    { "XH", "Xhosa" },
    { "YI", "Yiddish" },
    { "YO", "Yoruba" },
    { "ZA", "Zhuang Chuang" },
    { "ZH", "Chinese" },
    { "ZU", "Zulu" },
};

// qobject_cast yields null when the wrapped widget is not a QComboBox, so both callers check the
// result. Box itself must not be null.
QComboBox* ComboOf(TComboBox* Box)
{
    return qobject_cast<QComboBox*>(Box->Widget());
}

} // namespace

TNewItemForm::TNewItemForm(TComponent* AOwner)
    : TForm(AOwner)
{
    SetName(QStringLiteral("NewItemForm"));
    SetBorderStyle(bsDialog);
    SetPosition(poMainFormCenter);
    SetClientWidth(505);
    SetClientHeight(175);
    SetColor(0xEFEFEF);
    Font().SetName(QStringLiteral("Segoe UI"));
    Font().SetSize(8);
    SetCaption(QStringLiteral("New item"));

    QBRInfoPanel = new TQBRInfoPanel(this);
    QBRInfoPanel->SetName(QStringLiteral("QBRInfoPanel"));
    QBRInfoPanel->SetParent(this);
    QBRInfoPanel->SetPanelType(TQBRInfoPanel::TqzTypes::Custom);
    QBRInfoPanel->SetTitle(QStringLiteral("New item"));
    QBRInfoPanel->SetSubject(QStringLiteral("Create a new item"));
    QBRInfoPanel->SetStartColor(0xFFFFFF);
    QBRInfoPanel->SetEndeColor(0xEFEFEF);
    QBRInfoPanel->SetGradientOrientation(goLeft2Right);
    // The Plugin picture is set only when PredefinedPicture returns one; on null the panel keeps
    // no picture.
    if (const TBitmap* picture = QBRInfoPanel->PredefinedPicture(TQBRInfoPanel::TqzTypes::Plugin))
        QBRInfoPanel->SetPicture(picture->ToImage());

    ItemLabel = new TLabel(this);
    ItemLabel->SetName(QStringLiteral("ItemLabel"));
    ItemLabel->SetParent(this);
    ItemLabel->SetLeft(16);
    ItemLabel->SetTop(77);
    ItemLabel->Font().SetStyle({ fsBold });
    ItemLabel->Font().SetSize(11);
    ItemLabel->SetCaption(QStringLiteral("Item"));

    ItemNameEdit = new TComboBox(this);
    ItemNameEdit->SetName(QStringLiteral("ItemNameEdit"));
    ItemNameEdit->SetParent(this);
    // Before layout the control may report a height of 0. In that case 27 is used so the field
    // does not get bounds with zero height.
    ItemNameEdit->SetBounds(16, 102, 475, ItemNameEdit->Height() > 0 ? ItemNameEdit->Height() : 27);
    ItemNameEdit->Font().SetSize(11);

    OkButton = new TButton(this);
    OkButton->SetName(QStringLiteral("OkButton"));
    OkButton->SetParent(this);
    OkButton->SetBounds(336, 136, 75, 25);
    OkButton->SetCaption(QStringLiteral("Ok"));
    // Default makes Enter press OK. The two modal results end ShowModal with mrOk or mrCancel,
    // which NewItemDialog compares against.
    OkButton->SetDefault(true);
    OkButton->SetModalResult(mrOk);
    OkButton->Font().SetStyle({ fsBold });

    CancelButton = new TButton(this);
    CancelButton->SetName(QStringLiteral("CancelButton"));
    CancelButton->SetParent(this);
    CancelButton->SetBounds(416, 136, 75, 25);
    CancelButton->SetCaption(QStringLiteral("Cancel"));
    CancelButton->SetModalResult(mrCancel);

    // DoCreate runs last, once every control and the OnShow handler exist.
    OnShow = [this](TObject* s) { FormShow(s); };
    DoCreate();
}

TNewItemForm::~TNewItemForm()
{
    DoDestroy();
    // The global is cleared only when it points at this form, so destroying any other instance
    // leaves it alone.
    if (NewItemForm == this)
        NewItemForm = nullptr;
}

void TNewItemForm::FormShow(TObject*)
{
    // Runs on every show, so each reuse of the shared form starts with the cursor in the name
    // field.
    ItemNameEdit->SetFocus();
}

void TNewItemForm::SetNameCharCase(TEditCharCase Value)
{
    QComboBox* combo = ComboOf(ItemNameEdit);
    QLineEdit* edit = combo ? combo->lineEdit() : nullptr;
    // Only the own case connection goes: the control layer may watch the field too.
    QObject::disconnect(FCaseConnection);
    if (!edit)
        return;
    if (Value == ecNormal)
        return;
    FCaseConnection
        = QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, Value](const QString& text) {
              const QString cased = Value == ecUpperCase ? UpperCaseW(text) : LowerCaseW(text);
              if (cased != text) {
                  // setText moves the cursor to the end, so the position before the change is
                  // restored; otherwise typing in the middle of the name would jump to the end.
                  const int pos = edit->cursorPosition();
                  edit->setText(cased);
                  edit->setCursorPosition(pos);
              }
          });
}

void TNewItemForm::SetNameMaxLength(int Value)
{
    QComboBox* combo = ComboOf(ItemNameEdit);
    if (QLineEdit* edit = combo ? combo->lineEdit() : nullptr)
        edit->setMaxLength(Value > 0 ? Value : 32767);
}

// Fills, shows and reads the shared dialog. ItemName is always overwritten: with the text on OK,
// or cleared on cancel.
bool NewItemDialog(const QString& Title, const QString& Caption, const QString& Subject, int MaxLength,
    QString& ItemName, TEditCharCase CharCase, const TStringList* List)
{
    if (!NewItemForm)
        Application->CreateForm(NewItemForm);
    TNewItemForm* dialog = NewItemForm;
    dialog->SetCaption(Title);
    dialog->QBRInfoPanel->SetTitle(Title);
    dialog->QBRInfoPanel->SetSubject(Subject);
    dialog->ItemLabel->SetCaption(Caption);

    TComboBox* box = dialog->ItemNameEdit;
    // Clearing drops the entries and text of the previous call before the new mode is set up.
    box->Clear();
    if (List) {
        box->SetStyle(csDropDownList);
        for (int i = 0; i < List->Count(); ++i)
            box->Items().Add(List->Strings(i));
        // The first entry is preselected. With an empty List nothing is selected, the text stays
        // empty, and OK therefore returns false.
        box->SetItemIndex(List->Count() > 0 ? 0 : -1);
    } else {
        box->SetStyle(csDropDown);
        box->SetItemIndex(-1);
        box->SetText(QString());
    }
    // These must follow the style change, because the line edit they act on exists only in the
    // editable csDropDown style.
    dialog->SetNameMaxLength(MaxLength);
    dialog->SetNameCharCase(CharCase);

    if (dialog->ShowModal() == mrOk) {
        ItemName = box->Text();
        // In free mode the case is applied again to the final text, so the result has the
        // requested case however the text got there. List entries are returned exactly as listed.
        if (!List && CharCase == ecUpperCase)
            ItemName = UpperCaseW(ItemName);
        else if (!List && CharCase == ecLowerCase)
            ItemName = LowerCaseW(ItemName);
        // Confirming with an empty name still counts as no result.
        return !ItemName.isEmpty();
    }
    ItemName.clear();
    return false;
}

std::unique_ptr<TStringList> NewTranslationLanguageList()
{
    // The caller owns the returned list. Each row becomes "code (name)", for example "FR
    // (French)", in the table's order.
    auto list = std::make_unique<TStringList>();
    for (const auto& row : LanguageRows)
        list->Add(QLatin1String(row[0]) + QStringLiteral(" (") + QLatin1String(row[1]) + QLatin1Char(')'));
    return list;
}
