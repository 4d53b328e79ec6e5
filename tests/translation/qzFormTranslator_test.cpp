/*
 * Tests that put translated texts into a form's components and that capture what forms show into a
 * translation. Both sides use keys of the form FORM.CLASS.CONTROL, with .HINT appended for hints.
 * Each test builds forms and components with the New and Make helpers and fills a TqzTranslation
 * through Put. It then runs TqzFormTranslator::TranslateForm, a manager's TranslateForm or
 * TqzApplicationCapture, and checks captions, hints, keys and progress calls. Form names lose a
 * trailing _digits suffix in the key, so frmSample_2 is looked up as FRMSAMPLE, and frame
 * components are keyed by the frame's class name. The two row tables at the end pair up which
 * classes take a text and which a hint, once for translating and once for capturing.
 */
#include "translation/qzApplicationCapture.h"
#include "translation/qzFormTranslator.h"
#include "translation/qzTranslation.h"
#include "translation/qzTranslationManager.h"
#include "translation/qzTranslationTools.h"

#include "controls/xpBitBtn.h"
#include "controls/xpButton.h"
#include "controls/xpCheckBox.h"
#include "controls/xpPages.h"
#include "foundation/qzStringsCore.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/AdvControls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TntControls.h"
#include "qzTestTranslationItems.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

namespace {

// Creates a T owned by Owner and names it. Caption and hint are set only when they are non-empty,
// so a test can build a component with no caption at all. The requires-expression drops the hint
// at compile time for types that have no SetHint. The tests keep only the raw pointer.
template <typename T>
T* New(TComponent* Owner, const char* Name, const QString& Text = QString(), const QString& Hint = QString())
{
    auto* c = new T(Owner);
    c->SetName(QString::fromLatin1(Name));
    if (!Text.isEmpty())
        c->SetCaption(Text);
    if constexpr (requires { c->SetHint(Hint); })
        if (!Hint.isEmpty())
            c->SetHint(Hint);
    return c;
}

// Form class of the test forms. Its class name shows up in capture keys as TFRMSAMPLE, for example
// FRMCAPTURE.TFRMSAMPLE.FRMCAPTURE for the form's own caption.
class TfrmSample : public TForm {
    QZ_CLASS(TfrmSample, TForm)
public:
    explicit TfrmSample(TComponent* AOwner)
        : TForm(AOwner)
    {
    }
};

// A TButton subclass that shows the translator and the capture go by the exact class name. In the
// first test it keeps its caption although TMYBUTTON and TBUTTON keys exist, and the capture files
// it under TMYBUTTON.
class TMyButton : public TButton {
    QZ_CLASS(TMyButton, TButton)
public:
    explicit TMyButton(TComponent* AOwner)
        : TButton(AOwner)
    {
    }
};

// A frame with one label, as a form designer would build it.
class TfraAddress : public TFrame {
    QZ_CLASS(TfraAddress, TFrame)
public:
    explicit TfraAddress(TComponent* AOwner)
        : TFrame(AOwner)
    {
        // The label is created in the constructor with "Street", so every frame instance starts
        // with the same untranslated caption.
        lblStreet = New<TLabel>(this, "lblStreet", "Street");
    }
    TLabel* lblStreet;
};

// Frame derived from TfraAddress. In the first test its label keeps "Street", although entries
// exist under both TFRAADDRESS and TFRADERIVED.
class TfraDerived : public TfraAddress {
    QZ_CLASS(TfraDerived, TfraAddress)
public:
    explicit TfraDerived(TComponent* AOwner)
        : TfraAddress(AOwner)
    {
    }
};

// The returned unique_ptr deletes the form at the end of the test. Owner may be Application, which
// the manager's TranslateForm(nullptr) and the capture walk. An empty Caption is set as well, and
// a form with an empty caption gets no entry of its own in a capture.
std::unique_ptr<TfrmSample> NewForm(TComponent* Owner, const char* Name, const QString& Caption = QString())
{
    auto form = std::make_unique<TfrmSample>(Owner);
    form->SetName(QString::fromLatin1(Name));
    form->SetCaption(Caption);
    return form;
}

// Adds one component item; qztest::PutItem builds the lookup key from Form, ClassName and Control.
// The table test passes ClassName() and Name() in mixed case, and a ".Hint" suffix, and those
// items are still found.
void Put(TqzTranslation& T, const QString& Form, const QString& ClassName, const QString& Control,
    const QString& Text)
{
    qztest::PutItem(T, qztest::TranslationItem(qzLIT_Component, Form, ClassName, Control, Text));
}

QString Text(const TqzTranslation& T, const QString& Key)
{
    const TqzTranslationItem* item = T.Items.Find(Key);
    return item ? item->Text : QStringLiteral("<none>");
}

} // namespace

TEST(FormTranslator, AppliesTextsAndHintsByExactClassKey)
{
    auto form = NewForm(nullptr, "frmSample_2");
    auto* btnOnlyHint = New<TButton>(form.get(), "btnOnlyHint", "Old", "Old hint");
    auto* lblDots = New<TLabel>(form.get(), "lblDots", "Keep");
    auto* lblDotsHint = New<TLabel>(form.get(), "lblDotsHint", "Keep");
    auto* btnDesignHint = New<TButton>(form.get(), "btnDesignHint", "Old", "design");
    auto* glow = New<TAdvGlowButton>(form.get(), "glow", "Old", "design");
    auto* btnOpen = New<TButton>(form.get(), "btnOpen", "Open");
    auto* myButton = New<TMyButton>(form.get(), "myButton", "Mine");
    auto* label3 = New<TLabel>(form.get(), "Label_3", "Three");
    auto* fra1 = new TfraAddress(form.get());
    fra1->SetName(QStringLiteral("fraHome"));
    auto* fra2 = new TfraAddress(form.get());
    fra2->SetName(QStringLiteral("fraWork_1"));
    auto* fraDerived = new TfraDerived(form.get());
    fraDerived->SetName(QStringLiteral("fraDerived"));
    auto* xpButton = New<TxpButton>(form.get(), "xpButton", "x");
    auto* xpBitBtn = New<TxpBitBtn>(form.get(), "xpBitBtn", "x");
    auto* xpCheck = New<TxpCheckBox>(form.get(), "xpCheck", "x");
    auto* xpSheet = New<TxpTabSheet>(form.get(), "xpSheet", "x");
    auto* tntLabel = New<TTntLabel>(form.get(), "tntLabel", "x");
    auto* radio = New<TRadioButton>(form.get(), "radio", "x");
    auto* toolButton = New<TAdvToolBarButton>(form.get(), "toolButton", "keep", "old");
    auto* advPanel = New<TAdvPanel>(form.get(), "advPanel");
    auto* imageItem = New<TImageTextItem>(form.get(), "imageItem", "x");
    auto* menuItem = new TTntMenuItem(form.get());
    menuItem->SetName(QStringLiteral("mnuFile"));
    menuItem->SetCaption(QStringLiteral("x"));

    TqzTranslation t;
    // The key prefix is FRMSAMPLE while the form is named frmSample_2: the _2 suffix is not part
    // of the lookup.
    const QString f = QStringLiteral("FRMSAMPLE");
    Put(t, f, "TBUTTON", "BTNONLYHINT.HINT", "Hint only");
    Put(t, f, "TLABEL", "LBLDOTS", "...");
    Put(t, f, "TLABEL", "LBLDOTSHINT", "...");
    Put(t, f, "TLABEL", "LBLDOTSHINT.HINT", "H");
    Put(t, f, "TBUTTON", "BTNDESIGNHINT", "New");
    Put(t, f, "TADVGLOWBUTTON", "GLOW", "New");
    Put(t, f, "TBUTTON", "BTNOPEN", "Open %s file");
    Put(t, f, "TMYBUTTON", "MYBUTTON", "Derived");
    Put(t, f, "TBUTTON", "MYBUTTON", "Derived");
    Put(t, f, "TLABEL", "LABEL", "Root");
    Put(t, f, "TLABEL", "LABEL_3", "Full");
    Put(t, "TFRAADDRESS", "TLABEL", "LBLSTREET", "Strasse");
    Put(t, "TFRADERIVED", "TLABEL", "LBLSTREET", "Derived");
    Put(t, f, "TXPBUTTON", "XPBUTTON", "XP button");
    Put(t, f, "TXPBITBTN", "XPBITBTN", "XP bit");
    Put(t, f, "TXPCHECKBOX", "XPCHECK", "XP check");
    Put(t, f, "TXPTABSHEET", "XPSHEET", "XP sheet");
    Put(t, f, "TXPTABSHEET", "XPSHEET.HINT", "Sheet hint");
    Put(t, f, "TTNTLABEL", "TNTLABEL", "Tnt");
    Put(t, f, "TRADIOBUTTON", "RADIO", "Radio");
    Put(t, f, "TADVTOOLBARBUTTON", "TOOLBUTTON", "Ignored");
    Put(t, f, "TADVTOOLBARBUTTON", "TOOLBUTTON.HINT", "Tool hint");
    Put(t, f, "TADVPANEL", "ADVPANEL", "Panel head");
    Put(t, f, "TIMAGETEXTITEM", "IMAGEITEM", "Image");
    Put(t, f, "TTNTMENUITEM", "MNUFILE", "&Datei");
    Put(t, f, "TTNTMENUITEM", "MNUFILE.HINT", "Menu hint");

    int calls = 0;
    // TranslateForm returns true, and the progress callback is counted rather than checked for
    // values.
    EXPECT_TRUE(TqzFormTranslator::TranslateForm(t, form.get(), [&](int) { ++calls; }));

    // A TButton with only a .HINT entry ends with an empty caption. One with only a text entry
    // ends with an empty hint, while the TAdvGlowButton keeps its design hint.
    EXPECT_EQ(btnOnlyHint->Caption(), "");
    EXPECT_EQ(btnOnlyHint->Hint(), "Hint only");
    // A "..." text is not applied to a label that has no hint entry. lblDotsHint, which also has a
    // .HINT entry, takes the "..." caption.
    EXPECT_EQ(lblDots->Caption(), "Keep");
    EXPECT_EQ(lblDotsHint->Caption(), "...");
    EXPECT_EQ(lblDotsHint->Hint(), "H");
    EXPECT_EQ(btnDesignHint->Caption(), "New");
    EXPECT_EQ(btnDesignHint->Hint(), "");
    EXPECT_EQ(glow->Caption(), "New");
    EXPECT_EQ(glow->Hint(), "design");
    // A %s in the text is removed and both blanks stay: "Open %s file" becomes "Open  file".
    EXPECT_EQ(btnOpen->Caption(), "Open  file");
    EXPECT_EQ(myButton->Caption(), "Mine");
    // The component name keeps its suffix: LABEL_3 is found, and the LABEL entry is not used for
    // it.
    EXPECT_EQ(label3->Caption(), "Full");
    // Frame labels are looked up under the frame's class, so fraHome and fraWork_1 both take the
    // TFRAADDRESS text. The TfraDerived label is left as it was built.
    EXPECT_EQ(fra1->lblStreet->Caption(), "Strasse");
    EXPECT_EQ(fra2->lblStreet->Caption(), "Strasse");
    EXPECT_EQ(fraDerived->lblStreet->Caption(), "Street");
    EXPECT_EQ(xpButton->Caption(), "XP button");
    EXPECT_EQ(xpBitBtn->Caption(), "XP bit");
    EXPECT_EQ(xpCheck->Caption(), "XP check");
    EXPECT_EQ(xpSheet->Caption(), "XP sheet");
    EXPECT_EQ(xpSheet->Hint(), "Sheet hint");
    EXPECT_EQ(tntLabel->Caption(), "Tnt");
    EXPECT_EQ(radio->Caption(), "Radio");
    // TAdvToolBarButton takes its hint but not its text entry, so the caption "keep" survives.
    EXPECT_EQ(toolButton->Caption(), "keep");
    EXPECT_EQ(toolButton->Hint(), "Tool hint");
    // TAdvPanel's text goes into the Text of its Caption object, not a plain caption.
    EXPECT_EQ(advPanel->Caption()->Text(), "Panel head");
    EXPECT_EQ(imageItem->Caption(), "Image");
    EXPECT_EQ(menuItem->Caption(), "&Datei");
    EXPECT_EQ(menuItem->Hint(), "Menu hint");
    EXPECT_EQ(calls, 1) << "18 components are translated: the progress runs at 10 only";
}

TEST(FormTranslator, ReportsProgressEveryTenthComponentOfTheTranslation)
{
    auto form = NewForm(nullptr, "frmProgress");
    TqzTranslation t;
    for (int i = 0; i < 25; ++i) {
        const QString name = QStringLiteral("lbl%1").arg(i);
        // The name "x" is replaced at once. The labels end up named lbl0 to lbl24, all with
        // entries of this form.
        New<TLabel>(form.get(), "x")->SetName(name);
        Put(t, "FRMPROGRESS", "TLABEL", name, QStringLiteral("Text %1").arg(i));
    }
    // 175 items of another form raise the translation to 200 items. This count, not the 25
    // translated labels, is the base of the progress percent.
    for (int i = 0; i < 175; ++i)
        Put(t, "OTHER", "TLABEL", QStringLiteral("l%1").arg(i), "x");
    ASSERT_EQ(t.Items.Count(), 200);

    std::vector<int> progress;
    TqzFormTranslator::TranslateForm(t, form.get(), [&](int P) { progress.push_back(P); });
    // Progress is reported every tenth translated component, as a percent of the item count: 10 of
    // 200 gives 5, and 20 gives 10. The 25th component is no tenth, so nothing more is reported.
    EXPECT_EQ(progress, (std::vector<int> { 5, 10 }));

    // A translation without items translates nothing and never divides.
    TqzTranslation empty;
    progress.clear();
    TqzFormTranslator::TranslateForm(empty, form.get(), [&](int P) { progress.push_back(P); });
    EXPECT_TRUE(progress.empty());
    // The labels still show the texts of the first run, since the empty translation changed
    // nothing.
    EXPECT_EQ(static_cast<TLabel*>(form->Components(0))->Caption(), "Text 0");
}

TEST(FormTranslator, WithoutAFormTranslatesTheFormsOfTheApplicationObject)
{
    // Both forms are owned by Application, which TranslateForm(nullptr) walks. inner is owned by
    // first rather than by Application, so its label keeps "c". frmSecond_1 is matched by the
    // FRMSECOND key.
    auto first = NewForm(Application, "frmFirst");
    auto second = NewForm(Application, "frmSecond_1");
    auto inner = NewForm(first.get(), "frmInner");
    auto* a = New<TLabel>(first.get(), "lbl", "a");
    auto* b = New<TLabel>(second.get(), "lbl", "b");
    auto* c = New<TLabel>(inner.get(), "lbl", "c");

    TqzTranslationManager m;
    TqzTranslation* t = new TqzTranslation;
    m.Translations.Add(QStringLiteral("DE"), t);
    Put(*t, "FRMFIRST", "TLABEL", "LBL", "A");
    Put(*t, "FRMSECOND", "TLABEL", "LBL", "B");
    Put(*t, "FRMINNER", "TLABEL", "LBL", "C");

    // No translation under the manager's language (EN) yet.
    EXPECT_THROW(m.TranslateForm(nullptr), Exception);
    // With the language switched to DE, the manager finds the translation added under that code.
    m.Language = QStringLiteral("DE");
    EXPECT_TRUE(m.TranslateForm(nullptr));
    EXPECT_EQ(a->Caption(), "A");
    EXPECT_EQ(b->Caption(), "B");
    EXPECT_EQ(c->Caption(), "c");

    // The translation is removed from the manager before the test deletes t, so the manager holds
    // no pointer to freed memory.
    m.Translations.Clear();
    delete t;
}

TEST(ApplicationCapture, CollectsWhatTheFormsShowByInheritance)
{
    // Both forms are owned by Application so the capture sees them. frmEmpty gets no caption, and
    // so no entry of its own.
    auto form = NewForm(Application, "frmCapture", "Capture form");
    auto empty = NewForm(Application, "frmEmpty");
    New<TButton>(empty.get(), "btnInEmpty", "In empty");
    New<TLabel>(form.get(), "lbl42", "42");
    New<TLabel>(form.get(), "lblMinus", "-5");
    New<TLabel>(form.get(), "lblNone", "none");
    New<TLabel>(form.get(), "lblHex", "$1F");
    New<TLabel>(form.get(), "lblDots", "...", "dots hint");
    New<TLabel>(form.get(), "lblText", " Name: ", "Label hint");
    New<TTntLabel>(form.get(), "tntDots", "...", "tnt hint");
    New<TButton>(form.get(), "Btn_2", "Go", "Go hint");
    New<TButton>(form.get(), "btnMore", "...", "more hint");
    New<TMyButton>(form.get(), "myButton", "Mine");
    New<TTntButton>(form.get(), "tntButton", "Tnt");
    New<TxpButton>(form.get(), "xpButton", "XP");
    New<TxpBitBtn>(form.get(), "xpBitBtn", "<");
    New<TxpCheckBox>(form.get(), "xpCheck", "Check", "Check hint");
    New<TxpTabSheet>(form.get(), "tabGeneral", "General");
    New<TAdvToolBarButton>(form.get(), "toolButton", "", "Tool hint");
    New<TAdvShapeButton>(form.get(), "shape", "Shape", "no hint");
    // The TAdvPanel's caption passed through New is empty. Its text is set afterwards through the
    // Caption object, which is what the capture reads.
    New<TAdvPanel>(form.get(), "advPanel", "", "Panel hint")->Caption()->SetText("Head");
    for (const auto& [name, caption] :
        { std::pair { "mnuFile", "&File" }, { "mnuLine", "-" }, { "mnuAmp", "&-" } }) {
        auto* item = new TMenuItem(form.get());
        item->SetName(QString::fromLatin1(name));
        item->SetCaption(QString::fromLatin1(caption));
        item->SetHint(QStringLiteral("menu hint"));
    }
    auto* frame = new TfraAddress(form.get());
    frame->SetName(QStringLiteral("fraHome"));

    // The application name is trimmed and upper-cased, and the language upper-cased. The ISO3 code
    // is derived from it, "DE" giving "DEU". The connection string is the tools' default.
    const std::unique_ptr<TqzTranslation> t = TqzApplicationCapture::CaptureApplication(" myApp ", "de");
    EXPECT_EQ(t->Application(), "MYAPP");
    EXPECT_EQ(t->LanguageCodeISO2(), "DE");
    EXPECT_EQ(t->LanguageCodeISO3(), "DEU");
    EXPECT_EQ(t->ConnectionString(), TqzTranslationTools::GetDefaultConnectionString());

    // Expected captures. "42", "none" and "$1F" are left out while "-5" is kept. A "..." caption,
    // and with it the hint, is dropped for TLabel and TButton but kept for TTntLabel. "<" on a
    // TxpBitBtn is dropped, and so is a TAdvShapeButton hint.
    const struct {
        const char* Key;
        const char* Text;
    } cases[] = {
        { "FRMCAPTURE.TFRMSAMPLE.FRMCAPTURE", "Capture form" },
        { "FRMEMPTY.TBUTTON.BTNINEMPTY", "In empty" },
        { "FRMCAPTURE.TLABEL.LBL42", "<none>" },
        { "FRMCAPTURE.TLABEL.LBLMINUS", "-5" },
        { "FRMCAPTURE.TLABEL.LBLNONE", "<none>" },
        { "FRMCAPTURE.TLABEL.LBLHEX", "<none>" },
        { "FRMCAPTURE.TLABEL.LBLDOTS", "<none>" },
        { "FRMCAPTURE.TLABEL.LBLDOTS.HINT", "<none>" },
        { "FRMCAPTURE.TLABEL.LBLTEXT", " Name: " },
        { "FRMCAPTURE.TLABEL.LBLTEXT.HINT", "Label hint" },
        { "FRMCAPTURE.TTNTLABEL.TNTDOTS", "..." },
        { "FRMCAPTURE.TTNTLABEL.TNTDOTS.HINT", "tnt hint" },
        { "FRMCAPTURE.TBUTTON.BTN", "Go" },
        { "FRMCAPTURE.TBUTTON.BTN_2.HINT", "Go hint" },
        { "FRMCAPTURE.TBUTTON.BTNMORE", "<none>" },
        { "FRMCAPTURE.TBUTTON.BTNMORE.HINT", "<none>" },
        { "FRMCAPTURE.TMYBUTTON.MYBUTTON", "Mine" },
        { "FRMCAPTURE.TTNTBUTTON.TNTBUTTON", "Tnt" },
        { "FRMCAPTURE.TXPBUTTON.XPBUTTON", "XP" },
        { "FRMCAPTURE.TXPBITBTN.XPBITBTN", "<none>" },
        { "FRMCAPTURE.TXPCHECKBOX.XPCHECK", "Check" },
        { "FRMCAPTURE.TXPCHECKBOX.XPCHECK.HINT", "Check hint" },
        { "FRMCAPTURE.TXPTABSHEET.TABGENERAL", "General" },
        { "FRMCAPTURE.TADVTOOLBARBUTTON.TOOLBUTTON", "<none>" },
        { "FRMCAPTURE.TADVTOOLBARBUTTON.TOOLBUTTON.HINT", "Tool hint" },
        { "FRMCAPTURE.TADVSHAPEBUTTON.SHAPE", "Shape" },
        { "FRMCAPTURE.TADVSHAPEBUTTON.SHAPE.HINT", "<none>" },
        { "FRMCAPTURE.TADVPANEL.ADVPANEL", "Head" },
        { "FRMCAPTURE.TADVPANEL.ADVPANEL.HINT", "Panel hint" },
        { "FRMCAPTURE.TMENUITEM.MNUFILE", "File" },
        { "FRMCAPTURE.TMENUITEM.MNUFILE.HINT", "menu hint" },
        { "FRMCAPTURE.TMENUITEM.MNULINE", "<none>" },
        { "FRMCAPTURE.TMENUITEM.MNULINE.HINT", "<none>" },
        { "FRMCAPTURE.TMENUITEM.MNUAMP", "<none>" },
        { "TFRAADDRESS.TLABEL.LBLSTREET", "Street" },
        { "FRMCAPTURE.TLABEL.LBLSTREET", "<none>" },
    };
    // The menu caption "&File" is stored as "File", while "-" and "&-" are not stored. Btn_2's
    // text lands under BTN while its hint stays under BTN_2.HINT. Frame labels go under
    // TFRAADDRESS, not under the form.
    for (const auto& c : cases)
        EXPECT_EQ(Text(*t, QString::fromLatin1(c.Key)), QString::fromLatin1(c.Text)) << c.Key;
    // The empty-caption form has no entry, though its button is captured under FRMEMPTY.
    EXPECT_EQ(t->Items.Find("FRMEMPTY.TFRMSAMPLE.FRMEMPTY"), nullptr);
    // Captured items carry the status qzTIS_Unknown.
    EXPECT_EQ(t->Items.Find("FRMCAPTURE.TBUTTON.BTN")->Status, qzTIS_Unknown);

    // A language with no ISO3 code known to the capture gives an empty ISO3 code, while ISO2 is
    // still upper-cased.
    const std::unique_ptr<TqzTranslation> da = TqzApplicationCapture::CaptureApplication("x", "da");
    EXPECT_EQ(da->LanguageCodeISO2(), "DA");
    EXPECT_EQ(da->LanguageCodeISO3(), "");
}

TEST(ApplicationCapture, RoundTripThroughAnXMLStoreTranslatesTheForm)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("capture.xml"));
    auto form = NewForm(Application, "frmRound", "Round trip");
    auto* btnSave = New<TButton>(form.get(), "btnSave", "Save", "Save the file");
    auto* lblName = New<TLabel>(form.get(), "lblName", "Name");

    TqzTranslationManager m;
    // Captures through the manager. The connection string then names the XML file, and Save(true)
    // writes it.
    std::unique_ptr<TqzTranslation> captured = m.CaptureApplication("RoundApp", "en");
    captured->SetConnectionString(file);
    ASSERT_TRUE(captured->Save(true));

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray xml = f.readAll();
    f.close();
    // Exactly one >Save< must exist, the btnSave caption. Replacing it edits the stored text and
    // leaves the hint "Save the file" alone.
    ASSERT_EQ(xml.count(">Save<"), 1) << xml.constData();
    xml.replace(">Save<", ">Store<");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
    f.close();

    m.ConnectionString = file;
    // The capture stored the application upper-cased, so the manager asks for ROUNDAPP and the EN
    // translation.
    m.Application = QStringLiteral("ROUNDAPP");
    m.LoadTranslation(QStringLiteral("EN"));
    EXPECT_TRUE(m.TranslateForm(form.get()));
    EXPECT_EQ(btnSave->Caption(), "Store");
    // The new caption also reaches the Qt button behind the component.
    EXPECT_EQ(qobject_cast<QPushButton*>(btnSave->Widget())->text(), "Store");
    EXPECT_EQ(btnSave->Hint(), "Save the file");
    // The label keeps "Name" because its stored text is unchanged.
    EXPECT_EQ(lblName->Caption(), "Name");
}

namespace {

// Reads the text wherever a class keeps it. TAdvPanel is tested first because its text lives in a
// Caption object. Types matching none of the casts give "?", which no row expects.
QString TextOf(TComponent* C)
{
    if (auto* panel = dynamic_cast<TAdvPanel*>(C))
        return panel->Caption()->Text();
    if (auto* control = dynamic_cast<TControl*>(C))
        return control->Caption();
    if (auto* item = dynamic_cast<TMenuItem*>(C))
        return item->Caption();
    if (auto* item = dynamic_cast<TImageTextItem*>(C))
        return item->Caption();
    if (auto* item = dynamic_cast<TImageSectionItem*>(C))
        return item->Caption();
    return QStringLiteral("?");
}

// Classes that are neither a TControl nor a TMenuItem give an empty hint, which is what the image
// item rows expect.
QString HintOf(TComponent* C)
{
    if (auto* control = dynamic_cast<TControl*>(C))
        return control->Hint();
    if (auto* item = dynamic_cast<TMenuItem*>(C))
        return item->Hint();
    return QString();
}

// Creates a T with the caption "old" and, where T has SetHint, the hint "old hint". A row can then
// tell a translated value from an untouched one. TAdvPanel's text is set through its Caption
// object instead.
template <typename T> TComponent* Make(TComponent* Owner)
{
    auto* c = new T(Owner);
    if constexpr (requires { c->SetHint(QString()); })
        c->SetHint(QStringLiteral("old hint"));
    if constexpr (std::is_base_of_v<TAdvPanel, T>)
        c->Caption()->SetText(QStringLiteral("old"));
    else
        c->SetCaption(QStringLiteral("old"));
    return c;
}

} // namespace

TEST(FormTranslator, EveryClassKeySendsTextAndHintWhereItsRowSays)
{
    const struct {
        TComponent* (*Create)(TComponent*);
        const char* Text;
        const char* Hint;
    } rows[] = {
        { Make<TButton>, "new", "new hint" },
        { Make<TTntButton>, "new", "new hint" },
        { Make<TxpButton>, "new", "new hint" },
        { Make<TxpBitBtn>, "new", "new hint" },
        { Make<TAdvToolBarButton>, "old", "new hint" },
        { Make<TAdvGlowButton>, "new", "new hint" },
        { Make<TImageTextItem>, "new", "" },
        { Make<TImageSectionItem>, "new", "" },
        { Make<TAdvToolBar>, "new", "old hint" },
        { Make<TAdvPage>, "new", "old hint" },
        { Make<TLabel>, "new", "new hint" },
        { Make<TTntLabel>, "new", "new hint" },
        { Make<TMenuItem>, "new", "new hint" },
        { Make<TTntMenuItem>, "new", "new hint" },
        { Make<TCheckBox>, "new", "new hint" },
        { Make<TTntCheckBox>, "new", "new hint" },
        { Make<TxpCheckBox>, "new", "new hint" },
        { Make<TRadioButton>, "new", "new hint" },
        { Make<TTntRadioButton>, "new", "new hint" },
        { Make<TxpTabSheet>, "new", "new hint" },
        { Make<TPanel>, "new", "new hint" },
        { Make<TTntPanel>, "new", "new hint" },
        { Make<TAdvPanel>, "new", "new hint" },
        { Make<TAdvShapeButton>, "new", "new hint" },
        // Not of the table: left as they are.
        { Make<TTabSheet>, "old", "old hint" },
        { Make<TEdit>, "old", "old hint" },
    };
    // Every component gets both a text and a hint entry, so a row's expected values alone show
    // which of the two its class takes. Rows still at "old" or "old hint" were left alone.
    auto form = NewForm(nullptr, "frmRows");
    TqzTranslation t;
    std::vector<TComponent*> made;
    for (const auto& row : rows) {
        TComponent* c = row.Create(form.get());
        // Names are c0, c1, and so on, so the index in made matches the row index.
        c->SetName(QStringLiteral("c%1").arg(made.size()));
        made.push_back(c);
        Put(t, "FRMROWS", c->ClassName(), c->Name(), "new");
        Put(t, "FRMROWS", c->ClassName(), c->Name() + ".Hint", "new hint");
    }
    // No progress callback is given here.
    TqzFormTranslator::TranslateForm(t, form.get(), {});
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(TextOf(made[i]), QString::fromLatin1(rows[i].Text)) << made[i]->ClassName().toStdString();
        EXPECT_EQ(HintOf(made[i]), QString::fromLatin1(rows[i].Hint)) << made[i]->ClassName().toStdString();
    }
}

TEST(ApplicationCapture, EveryRowCapturesTextAndHintWhereItSays)
{
    const struct {
        TComponent* (*Create)(TComponent*);
        bool Text;
        bool Hint;
    } rows[] = {
        { Make<TButton>, true, true },
        { Make<TTntButton>, true, true },
        { Make<TxpButton>, true, true },
        { Make<TxpBitBtn>, true, true },
        { Make<TAdvToolBarButton>, false, true },
        { Make<TAdvGlowButton>, true, true },
        { Make<TImageTextItem>, true, false },
        { Make<TImageSectionItem>, true, false },
        { Make<TAdvToolBar>, true, false },
        { Make<TAdvPage>, true, false },
        { Make<TLabel>, true, true },
        { Make<TTntLabel>, true, true },
        { Make<TMenuItem>, true, true },
        { Make<TTntMenuItem>, true, true },
        { Make<TCheckBox>, true, true },
        { Make<TTntCheckBox>, true, true },
        { Make<TxpCheckBox>, true, true },
        { Make<TRadioButton>, true, true },
        { Make<TTntRadioButton>, true, true },
        { Make<TxpTabSheet>, true, true },
        { Make<TPanel>, true, true },
        { Make<TTntPanel>, true, true },
        { Make<TAdvPanel>, true, true },
        { Make<TAdvShapeButton>, true, false },
        { Make<TTabSheet>, false, false },
        { Make<TEdit>, false, false },
    };
    // The form keeps its empty caption, so it adds no entry of its own.
    auto form = NewForm(nullptr, "frmCapRows");
    std::vector<TComponent*> made;
    for (const auto& row : rows) {
        TComponent* c = row.Create(form.get());
        c->SetName(QStringLiteral("c%1").arg(made.size()));
        made.push_back(c);
    }
    TqzTranslation t;
    // The form's name is passed as the key prefix, which the keys below spell upper-cased as
    // FRMCAPROWS.
    TqzApplicationCapture::CaptureComponents(t, form.get(), form->Name());
    for (size_t i = 0; i < made.size(); ++i) {
        const QString key = QStringLiteral("FRMCAPROWS.%1.%2")
                                .arg(UpperCaseW(made[i]->ClassName()), UpperCaseW(made[i]->Name()));
        EXPECT_EQ(Text(t, key), rows[i].Text ? "old" : "<none>") << key.toStdString();
        EXPECT_EQ(Text(t, key + ".HINT"), rows[i].Hint ? "old hint" : "<none>") << key.toStdString();
    }
    // 23 rows capture a text and 19 a hint, and the form adds none: 23 + 19 = 42.
    EXPECT_EQ(t.Items.Count(), 42);
}
