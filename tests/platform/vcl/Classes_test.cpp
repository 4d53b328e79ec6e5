/*
 * Checks the component and control classes of the form layer. Owner lists keep creation order
 * whatever parents are set, and deleting a component removes it from both its owner and its
 * parent, while deleting a parent frees its children. Class names and InheritsFrom answers are
 * checked for the Tnt and Adv classes and for local derived classes, along with Caption, Text and
 * Hint round trips. A last test checks that freeing a popup menu clears a reference to it.
 */
#include "platform/vcl/AdvControls.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/TntControls.h"

#include "GuiInput.h"
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Declared with QZ_CLASS, so the class-name tests see TMyFrame with TFrame as its parent.
class TMyFrame : public TFrame {
    QZ_CLASS(TMyFrame, TFrame)
public:
    using TFrame::TFrame;
};

// One level further down, for the check that only a direct child of TFrame counts as a frame
// class.
class TDerivedFrame : public TMyFrame {
    QZ_CLASS(TDerivedFrame, TMyFrame)
public:
    using TMyFrame::TMyFrame;
};

// A button class of its own, as an application may derive one.
class TMyButton : public TButton {
    QZ_CLASS(TMyButton, TButton)
public:
    using TButton::TButton;
};

} // namespace

TEST(Component, OwnedComponentsKeepCreationOrderWhateverTheirParent)
{
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    auto* label = new TLabel(&form);
    auto* button = new TButton(&form);
    auto* edit = new TEdit(&form);
    // Parents are set in another order and on other controls than the owner.
    edit->SetParent(&form);
    button->SetParent(panel);
    label->SetParent(panel);
    panel->SetParent(&form);

    // The owner list follows construction order (panel, label, button, edit), even though parents
    // were set in another order.
    ASSERT_EQ(form.ComponentCount(), 4);
    EXPECT_EQ(form.Components(0), panel);
    EXPECT_EQ(form.Components(1), label);
    EXPECT_EQ(form.Components(2), button);
    EXPECT_EQ(form.Components(3), edit);
    // The panel owns nothing yet parents two controls, because owning and parenting are separate
    // lists.
    EXPECT_EQ(panel->ComponentCount(), 0);
    EXPECT_EQ(panel->ControlCount(), 2);
    EXPECT_EQ(panel->Controls(0), button);
    // Only the edit and the panel have the form as their direct parent.
    EXPECT_EQ(form.ControlCount(), 2);
    EXPECT_EQ(button->Owner(), &form);
    EXPECT_EQ(button->Parent(), panel);
    // Setting a parent also moves the underlying Qt widget under the parent's widget.
    EXPECT_EQ(button->Widget()->parentWidget(), panel->Widget());
}

TEST(Component, FreeingRemovesFromOwnerAndParent)
{
    TForm form(nullptr);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    auto* a = new TButton(&form);
    a->SetParent(panel);
    auto* b = new TLabel(&form);
    b->SetParent(panel);
    a->SetName(QStringLiteral("OkButton"));

    // FindComponent ignores case, so "okbutton" finds "OkButton".
    EXPECT_EQ(form.FindComponent(QStringLiteral("okbutton")), a);
    delete a;
    // Deleting a removes it from the form's components (3 to 2) and from the panel's controls (2
    // to 1), and its name is no longer found.
    EXPECT_EQ(form.ComponentCount(), 2);
    EXPECT_EQ(panel->ControlCount(), 1);
    EXPECT_EQ(form.FindComponent(QStringLiteral("OkButton")), nullptr);

    // Freeing a parent frees its child controls, which leave their owner's list.
    delete panel;
    // Deleting the panel also took b, so the form owns nothing, and Components past the end raises
    // EListError.
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_THROW(form.Components(0), EListError);
}

TEST(Component, ClassNamesAndInheritanceOfTwinsAndPackClasses)
{
    TForm owner(nullptr);
    struct Case {
        TComponent* Component;
        const char* Name;
        const char* Parent;
        std::vector<const char*> InheritsFrom;
        std::vector<const char*> NotFrom;
    };
    // Each row gives the class name, its direct parent, ancestors it must inherit from and classes
    // it must not. TAdvPanel derives from TCustomPanel rather than TPanel, unlike TTntPanel.
    const Case cases[] = {
        { new TButton(&owner), "TButton", "TButtonControl", { "TWinControl", "TControl", "TComponent" }, { "TTntButton" } },
        { new TTntButton(&owner), "TTntButton", "TButton", { "TButton", "TWinControl" }, { "TLabel" } },
        { new TTntLabel(&owner), "TTntLabel", "TLabel", { "TLabel", "TCustomLabel", "TGraphicControl" }, { "TWinControl" } },
        { new TTntMemo(&owner), "TTntMemo", "TMemo", { "TMemo", "TCustomEdit" }, { "TEdit" } },
        { new TTntCheckBox(&owner), "TTntCheckBox", "TCheckBox", { "TCheckBox" }, { "TRadioButton" } },
        { new TTntRadioButton(&owner), "TTntRadioButton", "TRadioButton", { "TRadioButton" }, { "TCheckBox" } },
        { new TTntListView(&owner), "TTntListView", "TListView", { "TListView" }, { "TTreeView" } },
        { new TTntMenuItem(&owner), "TTntMenuItem", "TMenuItem", { "TMenuItem", "TComponent" }, { "TControl" } },
        { new TTntPanel(&owner), "TTntPanel", "TPanel", { "TPanel", "TCustomPanel" }, { "TAdvPanel" } },
        { new TAdvPanel(&owner), "TAdvPanel", "TCustomPanel", { "TCustomPanel", "TCustomControl" }, { "TPanel" } },
        { new TAdvToolBar(&owner), "TAdvToolBar", "TCustomControl", { "TWinControl" }, {} },
        { new TAdvToolBarButton(&owner), "TAdvToolBarButton", "TAdvCustomToolButton", { "TGraphicControl" }, { "TButton" } },
        { new TAdvGlowButton(&owner), "TAdvGlowButton", "TAdvCustomToolButton", { "TControl" }, { "TButton" } },
        { new TAdvShapeButton(&owner), "TAdvShapeButton", "TAdvCustomToolButton", { "TControl" }, {} },
        { new TAdvPage(&owner), "TAdvPage", "TCustomControl", { "TWinControl" }, {} },
        { new TImageTextItem(&owner), "TImageTextItem", "TComponent", { "TComponent" }, { "TControl" } },
        { new TImageSectionItem(&owner), "TImageSectionItem", "TComponent", { "TComponent" }, { "TControl" } },
        { new TAdvDockPanel(&owner), "TAdvDockPanel", "TCustomControl", { "TWinControl" }, {} },
        { new TAdvMainMenu(&owner), "TAdvMainMenu", "TMainMenu", { "TMenu" }, { "TPopupMenu" } },
        { new TAdvPopupMenu(&owner), "TAdvPopupMenu", "TPopupMenu", { "TMenu" }, { "TMainMenu" } },
        { new TFrame(&owner), "TFrame", "TCustomFrame", { "TScrollingWinControl" }, { "TCustomForm" } },
        { new TMyFrame(&owner), "TMyFrame", "TFrame", { "TFrame", "TWinControl" }, {} },
        { new TDerivedFrame(&owner), "TDerivedFrame", "TMyFrame", { "TFrame" }, {} },
        { new TMyButton(&owner), "TMyButton", "TButton", { "TButton" }, {} },
        { new TForm(&owner), "TForm", "TCustomForm", { "TScrollingWinControl" }, { "TFrame" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Component->ClassName(), QLatin1String(c.Name));
        // ClassParent returns the parent's class info, whose Name is compared as a C string.
        EXPECT_STREQ(c.Component->ClassParent()->Name, c.Parent);
        EXPECT_TRUE(c.Component->InheritsFrom(QLatin1String(c.Name)));
        EXPECT_TRUE(c.Component->InheritsFrom(QStringLiteral("TObject")));
        for (const char* n : c.InheritsFrom)
            EXPECT_TRUE(c.Component->InheritsFrom(QLatin1String(n))) << n;
        for (const char* n : c.NotFrom)
            EXPECT_FALSE(c.Component->InheritsFrom(QLatin1String(n))) << n;
    }
    // The frame test of the form translator: only a class whose parent is the frame class itself.
    EXPECT_EQ(TMyFrame::StaticClassInfo()->Parent, TFrame::StaticClassInfo());
    // TDerivedFrame's parent is TMyFrame, so it fails that test even though it still inherits from
    // TFrame.
    EXPECT_NE(TDerivedFrame::StaticClassInfo()->Parent, TFrame::StaticClassInfo());
}

TEST(Component, CaptionTextAndHintPropertiesOfTwinsAndPackClasses)
{
    TForm form(nullptr);
    // Each control gets the same round trip: it is parented, Caption and Text must agree after
    // SetCaption, and a cleared hint must read back as empty.
    std::vector<TControl*> controls = { new TTntButton(&form), new TTntLabel(&form), new TTntCheckBox(&form),
        new TTntRadioButton(&form), new TTntPanel(&form), new TAdvGlowButton(&form), new TAdvShapeButton(&form),
        new TAdvToolBar(&form), new TAdvPage(&form), new TAdvToolBarButton(&form), new TEdit(&form) };
    for (TControl* c : controls) {
        SCOPED_TRACE(c->ClassName().toStdString());
        c->SetParent(&form);
        c->SetCaption(QStringLiteral("Öffnen …"));
        EXPECT_EQ(c->Caption(), QStringLiteral("Öffnen …"));
        EXPECT_EQ(c->Text(), QStringLiteral("Öffnen …"));
        c->SetHint(QStringLiteral("Hinweis"));
        EXPECT_EQ(c->Hint(), QStringLiteral("Hinweis"));
        c->SetHint(QString());
        EXPECT_TRUE(c->Hint().isEmpty());
    }
    auto* adv = new TAdvPanel(&form);
    // TAdvPanel differs: its Caption is an object with its own text, separate from the panel's
    // Text.
    adv->Caption()->SetText(QStringLiteral("Header"));
    adv->SetText(QStringLiteral("own text"));
    EXPECT_EQ(adv->Caption()->Text(), QStringLiteral("Header"));
    EXPECT_EQ(adv->Text(), QStringLiteral("own text"));

    auto* item = new TTntMenuItem(&form);
    // The ampersand must be kept as given in the caption.
    item->SetCaption(QStringLiteral("&File"));
    item->SetHint(QStringLiteral("File operations"));
    EXPECT_EQ(item->Caption(), QStringLiteral("&File"));
    EXPECT_EQ(item->Hint(), QStringLiteral("File operations"));
    auto* textItem = new TImageTextItem(&form);
    textItem->SetCaption(QStringLiteral("Bild"));
    EXPECT_EQ(textItem->Caption(), QStringLiteral("Bild"));
}

TEST(Component, FreeNotificationClearsReferences)
{
    TForm form(nullptr);
    auto* menu = new TPopupMenu(&form);
    auto* panel = new TPanel(&form);
    panel->SetPopupMenu(menu);
    form.SetMenu(nullptr);
    // Deleting the menu must leave the panel's PopupMenu returning null rather than the freed
    // pointer.
    delete menu;
    EXPECT_EQ(panel->PopupMenu(), nullptr);
}
