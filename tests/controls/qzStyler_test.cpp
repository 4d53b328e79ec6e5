/*
 * Checks TqzStyler in three areas. It reads cfg/qzStyle.xml from a temporary installation into the
 * default font and Common settings. It restyles existing forms once, at the first application
 * activation. It also covers the published-property walk shared by ChangeFont and GetProperties.
 * The walk sets face names and adds FontSizeDelta to sizes, but skips preserved faces and unnamed
 * components, and it follows collections but not the holder properties tested here.
 * TStyledInstallation finalizes the styler around each case, so every Initialize starts with no
 * earlier state.
 */
#include "controls/qzStyler.h"

#include "controls/xpBitBtn.h"
#include "controls/xpButton.h"
#include "controls/xpCheckBox.h"
#include "controls/xpPages.h"
#include "controls/xpWindow.h"
#include "infrastructure/environment/qzTevra.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/TntControls.h"

#include "qzTestInstallation.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

// A temporary installation whose configuration folder may hold a style file; the styler's
// unit is started by the test and ended when it is done.
class TStyledInstallation {
public:
    TStyledInstallation()
        : FInstallation(qztest::TInstallationDb::SQLite, false)
    {
        // Finalizing first keeps a styler started by an earlier test from leaking into this one.
        TqzStyler::Finalize();
    }
    ~TStyledInstallation() { TqzStyler::Finalize(); }
    void WriteStyle(const QByteArray& Text)
    {
        // The styler reads its style file from this path under the installation root.
        QFile file(FInstallation.Root + QStringLiteral("/cfg/qzStyle.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Text);
    }

private:
    qztest::TInstallation FInstallation;
};

// Builds a well-formed file with one value for each of the four Common entries; the values are
// inserted as given, without escaping.
QByteArray StyleFile(const char* FontName, const char* FontSize, const char* Delta, const char* Preserve)
{
    return QByteArray("<?xml version=\"1.0\"?><qzStyle><Common><FontName>") + FontName
        + "</FontName><FontSize>" + FontSize + "</FontSize><FontSizeDelta>" + Delta
        + "</FontSizeDelta><PreserveFonts>" + Preserve + "</PreserveFonts></Common></qzStyle>";
}

void SetFont(TControl* Control, const char* Name, int Size)
{
    Control->Font().SetName(QString::fromLatin1(Name));
    Control->Font().SetSize(Size);
}

// Parent may be nullptr, as for tab sheets placed through SetPageControl.
template <typename T> T* Make(TComponent* Owner, TWinControl* Parent, const char* Name)
{
    auto* c = new T(Owner);
    c->SetName(QString::fromLatin1(Name));
    c->SetParent(Parent);
    return c;
}

} // namespace

TEST(qzStyler, ReadsTheStyleFile)
{
    const QByteArray full = StyleFile("Verdana", "12", "-1", "Arial,Courier");
    const QByteArray badSize = StyleFile("Verdana", "big", "2", "Arial");
    const QByteArray noFontName = "<a><Common><FontSize>11</FontSize><FontSizeDelta>3</FontSizeDelta>"
                                  "<PreserveFonts>X</PreserveFonts></Common></a>";
    // The preserve list used when the file supplies none.
    const QString defaults = QStringLiteral("Consolas,Courier,Courier New,Lucida Console");
    struct Case {
        const char* name;
        const QByteArray* text; // none: no style file
        QString face;
        int size, delta;
        QString preserve;
    };
    const QByteArray notXml = "<qzStyle><Common><FontName>Verdana</FontName>";
    // A non-numeric size keeps the face already read, but the valid delta and preserve list after
    // it also fall back to defaults. A root element other than qzStyle is still read, and
    // malformed XML leaves every default.
    const Case cases[] = {
        { "no file", nullptr, QStringLiteral("Segoe UI"), 8, 0, defaults },
        { "all four", &full, QStringLiteral("Verdana"), 12, -1, QStringLiteral("Arial,Courier") },
        { "size not a number", &badSize, QStringLiteral("Verdana"), 8, 0, defaults },
        { "not well-formed", &notXml, QStringLiteral("Segoe UI"), 8, 0, defaults },
        { "no face name", &noFontName, QStringLiteral("Segoe UI"), 11, 3, QStringLiteral("X") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TStyledInstallation installation;
        if (c.text)
            installation.WriteStyle(*c.text);
        // Initialize reads the file. The installation's destructor finalizes the styler before the
        // next case.
        TqzStyler::Initialize();
        ASSERT_NE(TqzStyler::DefaultFont(), nullptr);
        EXPECT_EQ(TqzStyler::DefaultFont()->Name(), c.face);
        EXPECT_EQ(TqzStyler::DefaultFont()->Size(), c.size);
        EXPECT_EQ(TqzStyler::StyleDefinition().Common.FontSizeDelta, c.delta);
        EXPECT_EQ(TqzStyler::StyleDefinition().Common.PreserveFonts, c.preserve);
    }
}

TEST(qzStyler, StylesTheFormsOnceAtTheFirstActivation)
{
    TStyledInstallation installation;
    installation.WriteStyle(StyleFile("Verdana", "15", "2", "Consolas,Courier,Courier New,Lucida Console"));

    auto form = std::unique_ptr<TForm>(new TForm(Application));
    form->SetName(QStringLiteral("StyledForm"));
    // Every control has a face of its own, unlike its parent's, so none follows its parent's font.
    SetFont(form.get(), "Times", 9);
    auto* label = Make<TLabel>(form.get(), form.get(), "Label1");
    SetFont(label, "Tahoma", 8);
    auto* memo = Make<TMemo>(form.get(), form.get(), "Memo1");
    SetFont(memo, "Consolas", 10);
    auto* newFace = Make<TLabel>(form.get(), form.get(), "LabelNew");
    SetFont(newFace, "New", 9);
    auto* lower = Make<TLabel>(form.get(), form.get(), "LabelLower");
    // The same face as the memo's but in lower case, to test how the preserve list matches.
    SetFont(lower, "consolas", 8);
    auto* unnamed = Make<TLabel>(form.get(), form.get(), "");
    SetFont(unnamed, "Georgia", 8);
    auto* panel = Make<TPanel>(form.get(), form.get(), "Panel1");
    SetFont(panel, "Georgia", 8);
    auto* pages = Make<TxpPageControl>(form.get(), form.get(), "Pages");
    SetFont(pages, "Arial", 8);
    auto* sheet1 = Make<TxpTabSheet>(form.get(), nullptr, "Sheet1");
    sheet1->SetPageControl(pages);
    SetFont(sheet1, "Georgia", 8);
    auto* sheet2 = Make<TxpTabSheet>(form.get(), nullptr, "Sheet2");
    sheet2->SetPageControl(pages);
    SetFont(sheet2, "Georgia", 8);
    pages->SetActivePage(sheet1);
    auto* skin = new TxpWindow(form.get());
    skin->SetName(QStringLiteral("xpWindow1"));
    ASSERT_TRUE(SkinAllowed());
    ASSERT_FALSE(skin->Active());

    int earlierHandler = 0;
    // Initialize takes over Application->OnActivate and keeps this handler to restore later.
    Application->OnActivate = [&earlierHandler](TObject*) { ++earlierHandler; };
    TqzStyler::Initialize();
    // Nothing happens before the first activation.
    EXPECT_EQ(label->Font().Size(), 8);
    EXPECT_TRUE(form->Scaled());

    // The first activation runs the styling instead of the earlier handler.
    Application->OnActivate(Application);
    EXPECT_EQ(earlierHandler, 0);

    struct Expect {
        const char* name;
        TControl* control;
        const char* face;
        int size;
    };
    // Each size is the old size plus the delta of 2: the form goes from 9 to 11 and the label from
    // 8 to 10. A preserved face keeps its size too. The match is a case-sensitive substring of the
    // list, so "consolas" does not match. The page control and its active page reach 8 + 3 * 2 =
    // 14, because the delta was added three times.
    const Expect fonts[] = {
        { "form", form.get(), "Verdana", 11 },
        { "label in Tahoma 8", label, "Verdana", 10 },
        { "memo in Consolas", memo, "Consolas", 10 },
        // "New," occurs in "Courier New,".
        { "face New", newFace, "New", 9 },
        { "consolas in lower case", lower, "Verdana", 10 },
        { "component without a name", unnamed, "Georgia", 8 },
        { "panel", panel, "Verdana", 10 },
        // One path only.
        { "page not shown", sheet2, "Verdana", 10 },
        // The page control and its active page name each other: every walk that reaches one
        // reaches the other once more, and the cycle ends at the object already on the path.
        { "page control", pages, "Verdana", 14 },
        { "active page", sheet1, "Verdana", 14 },
    };
    for (const auto& e : fonts) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.control->Font().Name(), QString::fromLatin1(e.face));
        EXPECT_EQ(e.control->Font().Size(), e.size);
    }
    // "FontSize" sets the style font only.
    EXPECT_EQ(TqzStyler::DefaultFont()->Size(), 15);

    // The form settings change along with the fonts.
    EXPECT_FALSE(form->Scaled());
    EXPECT_FALSE(form->AutoScroll());
    EXPECT_FALSE(form->AutoSize());
    EXPECT_TRUE(form->DoubleBuffered());
    EXPECT_TRUE(memo->DoubleBuffered());
    EXPECT_FALSE(label->DoubleBuffered());
    EXPECT_FALSE(panel->ParentBackground());
    EXPECT_FALSE(panel->FullRepaint());
    EXPECT_TRUE(panel->DoubleBuffered());
    // The xp page control also gets a background colour and tab height.
    EXPECT_EQ(pages->BackgroundColor(), 0xE6E6E6);
    EXPECT_EQ(pages->TabHeight(), 22);
    EXPECT_TRUE(pages->DoubleBuffered());
    EXPECT_FALSE(pages->ParentDoubleBuffered());
    // The skin component owned by the form is activated, caption included.
    EXPECT_TRUE(skin->Active());
    EXPECT_TRUE(skin->xpCaption().Active());

    // A form made after the first activation keeps its own fonts and settings; the earlier
    // handler is back and the styling does not run again.
    auto later = std::unique_ptr<TForm>(new TForm(Application));
    later->SetName(QStringLiteral("LaterForm"));
    auto* laterLabel = Make<TLabel>(later.get(), later.get(), "LaterLabel");
    SetFont(laterLabel, "Arial", 8);
    // The second activation reaches the restored earlier handler.
    Application->OnActivate(Application);
    EXPECT_EQ(earlierHandler, 1);
    EXPECT_EQ(laterLabel->Font().Name(), QStringLiteral("Arial"));
    EXPECT_EQ(laterLabel->Font().Size(), 8);
    EXPECT_TRUE(later->Scaled());
    EXPECT_FALSE(later->DoubleBuffered());
    // The first form's label is still 10, so the delta was not added again.
    EXPECT_EQ(label->Font().Size(), 10);
    // Cleared so that the handler, which captures a local, does not outlive the test.
    Application->OnActivate = nullptr;
}

TEST(qzStyler, WithoutAStyleFileOnlyTheFormSettingsChange)
{
    TStyledInstallation installation;
    auto form = std::unique_ptr<TForm>(new TForm(Application));
    form->SetName(QStringLiteral("PlainForm"));
    auto* label = Make<TLabel>(form.get(), form.get(), "Label1");
    SetFont(label, "Arial", 8);
    TqzStyler::Initialize();
    // With no style file, Update leaves fonts alone but still changes Scaled and DoubleBuffered.
    TqzStyler::Update();
    EXPECT_EQ(label->Font().Name(), QStringLiteral("Arial"));
    EXPECT_FALSE(form->Scaled());
    EXPECT_TRUE(form->DoubleBuffered());
}

namespace {

// A control with a collection of items and two object properties that the walk must not
// follow by their names.
class TStyledItem : public TCollectionItem {
    QZ_CLASS(TStyledItem, TCollectionItem)
public:
    // Published as Font for the item class, so each column gives the walk a font to reach.
    TFont Font;
};

// Count and Items expose List to the walk as an ordinary collection.
class TStyledItems : public TCollection {
    QZ_CLASS(TStyledItems, TCollection)
public:
    std::vector<std::unique_ptr<TStyledItem>> List;
    int Count() const override { return static_cast<int>(List.size()); }
    TCollectionItem* Items(int Index) const override { return List[static_cast<std::size_t>(Index)].get(); }
};

class TStyledHolder : public TPersistent {
    QZ_CLASS(TStyledHolder, TPersistent)
public:
    TFont Font;
};

// Every font it holds starts as Arial, so any font the walk changes shows up as Verdana.
class TStyledList : public TCustomControl {
    QZ_CLASS(TStyledList, TCustomControl)
public:
    explicit TStyledList(TComponent* AOwner)
        : TCustomControl(AOwner)
    {
        for (int i = 0; i < 2; ++i) {
            Columns.List.push_back(std::make_unique<TStyledItem>());
            Columns.List.back()->Font.SetName(QStringLiteral("Arial"));
        }
        ItemsHolder.Font.SetName(QStringLiteral("Arial"));
        ParentHolder.Font.SetName(QStringLiteral("Arial"));
    }
    TStyledItems Columns;
    TStyledHolder ItemsHolder;
    TStyledHolder ParentHolder;
};

// Publishes the item's and holders' fonts and the list's three object properties so the published
// walk can see them. The test calls it each time it runs.
void RegisterStyledList()
{
    RegisterPublishedProperties(QStringLiteral("TStyledItem"),
        { PublishedObject<TStyledItem>("Font", "TFont", [](TStyledItem& I) { return &I.Font; }) });
    RegisterPublishedProperties(QStringLiteral("TStyledHolder"),
        { PublishedObject<TStyledHolder>("Font", "TFont", [](TStyledHolder& I) { return &I.Font; }) });
    RegisterPublishedProperties(QStringLiteral("TStyledList"),
        {
            PublishedObject<TStyledList>(
                "Columns", "TStyledItems", [](TStyledList& L) { return static_cast<TObject*>(&L.Columns); }),
            PublishedObject<TStyledList>("ItemsHolder", "TStyledHolder",
                [](TStyledList& L) { return static_cast<TObject*>(&L.ItemsHolder); }),
            PublishedObject<TStyledList>("ParentHolder", "TStyledHolder",
                [](TStyledList& L) { return static_cast<TObject*>(&L.ParentHolder); }),
        });
}

} // namespace

TEST(qzStyler, WalksCollectionsButNotParentOrItemsProperties)
{
    RegisterStyledList();
    auto form = std::unique_ptr<TForm>(new TForm(Application));
    form->SetName(QStringLiteral("ListForm"));
    auto* list = Make<TStyledList>(form.get(), form.get(), "List1");
    // Face Verdana, delta 0, and Consolas preserved.
    TqzStyler::ChangeFont(QStringLiteral("Verdana"), 0, QStringLiteral("Consolas"));
    EXPECT_EQ(list->Columns.List[0]->Font.Name(), QStringLiteral("Verdana"));
    EXPECT_EQ(list->Columns.List[1]->Font.Name(), QStringLiteral("Verdana"));
    // The font walk follows neither holder, though both are published objects.
    EXPECT_EQ(list->ItemsHolder.Font.Name(), QStringLiteral("Arial"));
    EXPECT_EQ(list->ParentHolder.Font.Name(), QStringLiteral("Arial"));
    // A delta of 0 changes no size.
    EXPECT_EQ(list->Columns.List[0]->Font.Size(), TFont().Size());

    // The property report follows Items but not Parent, and shows events only when asked.
    std::map<QString, Variant> seen;
    auto collect = [&seen](const QString& Path, const QString&, TTypeKind, const Variant& Value) {
        seen[Path] = Value;
    };
    TqzStyler::GetProperties(
        TPublishedObject(list), QStringLiteral("ListForm"), QStringLiteral("List1"), 0, false, collect);
    EXPECT_EQ(seen.at(QStringLiteral("List1.Name")).ToString(), QStringLiteral("List1"));
    EXPECT_EQ(seen.at(QStringLiteral("List1.Font.Name")).ToString(), QStringLiteral("Verdana"));
    EXPECT_EQ(seen.count(QStringLiteral("List1.Columns.Font.Name")), 1u);
    EXPECT_EQ(seen.count(QStringLiteral("List1.ItemsHolder.Font.Name")), 1u);
    // ParentHolder is reported as a value but not walked into. ItemsHolder is walked into by the
    // report, unlike by ChangeFont.
    EXPECT_EQ(seen.count(QStringLiteral("List1.ParentHolder")), 1u);
    EXPECT_EQ(seen.count(QStringLiteral("List1.ParentHolder.Font")), 0u);
    EXPECT_EQ(seen.count(QStringLiteral("List1.OnClick")), 0u);
    seen.clear();
    // Passing true adds events such as OnClick. An empty form name still reports under the object
    // name.
    TqzStyler::GetProperties(TPublishedObject(list), QString(), QStringLiteral("L"), 0, true, collect);
    EXPECT_EQ(seen.count(QStringLiteral("L.OnClick")), 1u);
    // The root object itself is not walked.
    seen.clear();
    // With an empty object name nothing is reported.
    TqzStyler::GetProperties(TPublishedObject(list), QStringLiteral("List1"), QString(), 0, true, collect);
    EXPECT_TRUE(seen.empty());
}

TEST(qzStyler, PropertyReportEndsAtACycle)
{
    TForm form(nullptr);
    auto* pages = Make<TPageControl>(&form, &form, "Pages");
    auto* sheet = Make<TTabSheet>(&form, nullptr, "Sheet");
    sheet->SetPageControl(pages);
    pages->SetActivePage(sheet);
    QStringList paths;
    TqzStyler::GetProperties(TPublishedObject(pages), QString(), QStringLiteral("P"), 0, false,
        [&paths](const QString& Path, const QString&, TTypeKind, const Variant&) { paths << Path; });
    // The report reaches the page control again through its active page, lists that property, and
    // stops there.
    EXPECT_TRUE(paths.contains(QStringLiteral("P.ActivePage.PageControl")));
    EXPECT_FALSE(paths.contains(QStringLiteral("P.ActivePage.PageControl.ActivePage")));
}

TEST(qzStyler, FramesAreRestyledButTheirControlsKeepTheirBuffering)
{
    auto form = std::unique_ptr<TForm>(new TForm(Application));
    form->SetName(QStringLiteral("FrameForm"));
    auto* frame = Make<TFrame>(form.get(), form.get(), "Frame1");
    auto* inner = Make<TEdit>(frame, frame, "FrameEdit");
    SetFont(inner, "Georgia", 8);
    // Georgia 8 with a delta of 1 becomes Verdana 9, so the walk reaches the frame's controls
    // through the form.
    TqzStyler::ChangeFont(QStringLiteral("Verdana"), 1, QStringLiteral("Consolas"));
    EXPECT_EQ(inner->Font().Name(), QStringLiteral("Verdana"));
    EXPECT_EQ(inner->Font().Size(), 9);
    // UpdateForm buffers the frame itself but leaves the controls inside it unchanged.
    TqzStyler::UpdateForm(form.get());
    EXPECT_TRUE(frame->DoubleBuffered());
    EXPECT_FALSE(inner->DoubleBuffered());
}

TEST(qzStyler, XPControlsGetTheFontTheyPaintWithOnce)
{
    auto form = std::unique_ptr<TForm>(new TForm(Application));
    form->SetName(QStringLiteral("XPForm"));
    auto* button = Make<TxpButton>(form.get(), form.get(), "xpButton1");
    auto* bitBtn = Make<TxpBitBtn>(form.get(), form.get(), "xpBitBtn1");
    auto* check = Make<TxpCheckBox>(form.get(), form.get(), "xpCheckBox1");
    for (TxpControlBehaviour* c : std::initializer_list<TxpControlBehaviour*> { button, bitBtn, check }) {
        c->Font().SetName(QStringLiteral("Georgia"));
        c->Font().SetSize(8);
    }
    TqzStyler::ChangeFont(QStringLiteral("Verdana"), 2, QStringLiteral("Consolas"));
    for (TxpControlBehaviour* c : std::initializer_list<TxpControlBehaviour*> { button, bitBtn, check }) {
        SCOPED_TRACE(c->ClassName().toStdString());
        EXPECT_EQ(c->Font().Name(), QStringLiteral("Verdana"));
        // 8 + 2 = 10 shows the delta was applied once, matching the single published Font checked
        // below.
        EXPECT_EQ(c->Font().Size(), 10);
        // One published Font, and it is the painting font.
        QStringList fonts;
        TqzStyler::GetProperties(TPublishedObject(c), QString(), QStringLiteral("C"), 0, false,
            [&fonts](const QString& Path, const QString& Name, TTypeKind, const Variant&) {
                if (Name == QStringLiteral("Font"))
                    fonts << Path;
            });
        EXPECT_EQ(fonts, QStringList { QStringLiteral("C.Font") });
    }
}
