/*
 * Restyles the application's forms from a style definition and walks published properties for a
 * caller's callback. Initialize loads default settings and an optional XML style file, and swaps
 * Application's OnActivate for a one-shot handler that puts the kept handler back and calls
 * Update; Finalize undoes all of this. Update changes fonts across each form's component tree
 * through ChangeFont, then sets painting options on the form and its components through
 * UpdateForm. Both property walks follow class-typed published properties, including those
 * RegisterOwnControls adds, and skip any object already on the current path. TVistaAltFix, when
 * NeedTest allows, hooks each screen form's window procedure on idle passes and repaints forms
 * after a WM_UPDATEUISTATE message.
 */
#include "controls/qzStyler.h"

#include "controls/xpControl.h"
#include "controls/xpPages.h"
#include "controls/xpWindow.h"
#include "infrastructure/environment/qzTevra.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/xml/XMLDoc.h"

#include <algorithm>

namespace {

// This is the unit's state, shared by the static TqzStyler functions; Initialize sets it up and
// Finalize tears it down.
TqzStyleDefinition StyleDefinitionValue;
// Holds Application's handler, saved in Initialize and put back by ActivationHandler or Finalize.
TNotifyEvent KeptOnActivate;
// Stays true while ActivationHandler is still Application's OnActivate, so Finalize restores the
// kept handler only when the one-shot handler has not already done so.
bool ActivationHandlerInstalled = false;
bool UnitInitialized = false;
std::unique_ptr<TVistaAltFix> UnitFix;

const QString DefaultPreserveFonts = QStringLiteral("Consolas,Courier,Courier New,Lucida Console");

// ReadStyleDefinition also calls this after Finalize has freed the font, so a read never writes
// through a null font.
void SetDefaults()
{
    StyleDefinitionValue.Common.Font = std::make_unique<TFont>();
    StyleDefinitionValue.Common.Font->SetName(QStringLiteral("Segoe UI"));
    StyleDefinitionValue.Common.Font->SetSize(8);
    StyleDefinitionValue.Common.FontSizeDelta = 0;
    StyleDefinitionValue.Common.PreserveFonts = DefaultPreserveFonts;
}

// Runs once: it puts the kept handler back before calling Update, so later activations reach only
// that handler. The kept handler is not called for this activation.
void ActivationHandler(TObject*)
{
    Application->OnActivate = KeptOnActivate;
    ActivationHandlerInstalled = false;
    TqzStyler::Update();
}

bool IsAnyOf(const TObject* Object, std::initializer_list<const char*> ClassNames)
{
    return std::any_of(ClassNames.begin(), ClassNames.end(),
        [Object](const char* Name) { return Object->InheritsFrom(QString::fromLatin1(Name)); });
}

// The published properties of the own controls that the walks reach.
void RegisterOwnControls()
{
    // Registration happens once, at the first call to ChangeFont or GetProperties.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterPublishedProperties(QStringLiteral("TxpWindow"),
        {
            PublishedValue<TxpWindow>(
                "Active", tkEnumeration, "Boolean", [](TxpWindow& W) { return W.Active(); }),
            PublishedObject<TxpWindow>("xpCaption", "TxpCaption",
                [](TxpWindow& W) { return static_cast<TObject*>(&W.xpCaption()); }),
        });
    RegisterPublishedProperties(QStringLiteral("TxpCaption"),
        {
            PublishedValue<TxpCaption>(
                "Active", tkEnumeration, "Boolean", [](TxpCaption& C) { return C.Active(); }),
            PublishedObject<TxpCaption>("Font", "TFont", [](TxpCaption& C) { return &C.Font(); }),
        });
    // The XP controls paint with their own font: it is the one their Font property gives.
    for (const char* name : { "TxpButton", "TxpBitBtn", "TxpCheckBox" })
        RegisterPublishedProperties(QString::fromLatin1(name),
            {
                PublishedObject<TxpControlBehaviour>(
                    "Font", "TFont", [](TxpControlBehaviour& C) { return &C.Font(); }),
            });
    RegisterPublishedProperties(QStringLiteral("TxpPageControl"),
        {
            PublishedValue<TxpPageControl>("BackgroundColor", tkInteger, "TColor",
                [](TxpPageControl& P) { return P.BackgroundColor(); }),
            PublishedObject<TxpPageControl>("ImageList", "TCustomImageList",
                [](TxpPageControl& P) { return static_cast<TObject*>(P.ImageList()); }),
        });
}

// The objects of the current walk, from its start to the object being walked. Published
// properties can lead back to an object on it (a page control's active page names its page
// control); such a property is not followed again, so the walk ends.
using TWalkPath = std::vector<const void*>;

bool OnPath(const TWalkPath& Path, const TPublishedObject& Object)
{
    // Compares identities, so any property that leads back to an object still on the path is
    // skipped.
    return std::find(Path.begin(), Path.end(), Object.Identity()) != Path.end();
}

struct TFontChange {
    QString FontName;
    int SizeDelta;
    QString PreserveList;
};

// Example: ChangeFont turns the list "Consolas,Courier" into "Consolas,Courier,". A Courier font
// gives "Courier,", which is found, so the font keeps its face and size. An Arial font gets the
// new face and its size plus SizeDelta.
void RestyleFont(TFont& Font, const TFontChange& Change)
{
    if (Change.PreserveList.contains(Font.Name() + QLatin1Char(','), Qt::CaseSensitive))
        return;
    Font.SetName(Change.FontName);
    // Each call adds SizeDelta to the current size, so a font restyled twice moves by twice the
    // delta.
    if (Change.SizeDelta != 0)
        Font.SetSize(Font.Size() + Change.SizeDelta);
}

void RestyleObject(const TPublishedObject& Object, const TFontChange& Change, TWalkPath& Path, int Depth)
{
    if (!Object.Assigned() || OnPath(Path, Object))
        return;
    // Components with an empty Name are not walked, while sub-objects that are not components
    // still are.
    if (const auto* component = dynamic_cast<const TComponent*>(Object.Object());
        component && component->Name().isEmpty())
        return;
    Path.push_back(Object.Identity());
    // Only class-typed properties with a getter lead anywhere; no other property is read here.
    for (const TPropInfo* info : GetPropList(Object)) {
        if (info->Kind != tkClass || !info->GetObject)
            continue;
        const TPublishedObject value = info->GetObject(Object);
        if (!value.Assigned())
            continue;
        // A font is restyled and not walked any further.
        if (value.Font()) {
            RestyleFont(*value.Font(), Change);
        } else if (const auto* collection = dynamic_cast<const TCollection*>(value.Object())) {
            for (int i = 0; i < collection->Count(); ++i)
                RestyleObject(TPublishedObject(collection->Items(i)), Change, Path, Depth + 1);
        } else if (!info->Name.contains(QStringLiteral("Parent"))
            && !info->Name.contains(QStringLiteral("Items"))) {
            RestyleObject(value, Change, Path, Depth + 1);
        }
    }
    // Popping on the way out keeps the path to the chain leading to the current object only, so an
    // object reached through another chain is walked again.
    Path.pop_back();
}

void RestyleComponentTree(TComponent* Root, const TFontChange& Change)
{
    TWalkPath path;
    RestyleObject(TPublishedObject(Root), Change, path, 0);
    // Each owned component gets its own walk from an empty path. Frames are recursed into so their
    // own components are reached too, and the frame itself is walked as the root of that call.
    for (int i = 0; i < Root->ComponentCount(); ++i) {
        TComponent* component = Root->Components(i);
        if (component->InheritsFrom(TFrame::StaticClassInfo())) {
            RestyleComponentTree(component, Change);
        } else {
            path.clear();
            RestyleObject(TPublishedObject(component), Change, path, 0);
        }
    }
}

// Reports each property to CallBackProc depth first, with a dotted path and the property's value.
// For Path "Form1", a Font property gives "Form1.Font", followed by that font's own properties
// such as "Form1.Font.Name".
void WalkProperties(const TPublishedObject& Object, const QString& RootObjectName, const QString& Path,
    int Level, bool ShowEvents, const TqzPropertyCallBackProc& CallBackProc, TWalkPath& Walk)
{
    if (!Object.Assigned() || OnPath(Walk, Object))
        return;
    const int level = Level + 1;
    // A component named RootObjectName is not entered, and this includes ProcessObj itself.
    if (const auto* component = dynamic_cast<const TComponent*>(Object.Object());
        component && component->Name() == RootObjectName)
        return;
    Walk.push_back(Object.Identity());
    for (const TPropInfo* info : GetPropList(Object)) {
        // When ShowEvents is false, events are skipped entirely: they get no callback and no
        // descent.
        if (info->Kind == tkMethod && !ShowEvents)
            continue;
        const QString path = Path + QLatin1Char('.') + info->Name;
        // The callback runs before any descent, so an object's entry comes before the entries of
        // its sub-objects.
        if (CallBackProc)
            CallBackProc(path, info->Name, info->Kind, GetPropValue(Object, *info));
        if (info->Kind != tkClass || !info->GetObject)
            continue;
        const TPublishedObject value = info->GetObject(Object);
        if (!value.Assigned())
            continue;
        // Collection items share the collection property's path with no index, so each item
        // reports the same paths.
        if (const auto* collection = dynamic_cast<const TCollection*>(value.Object())) {
            for (int i = 0; i < collection->Count(); ++i)
                WalkProperties(TPublishedObject(collection->Items(i)), RootObjectName, path, level,
                    ShowEvents, CallBackProc, Walk);
        } else if (info->TypeName != QStringLiteral("TChartSeriesList")
            && !info->Name.contains(QStringLiteral("Parent"))) {
            WalkProperties(value, RootObjectName, path, level, ShowEvents, CallBackProc, Walk);
        }
    }
    Walk.pop_back();
}

} // namespace

// ---- The unit's start and end

void TqzStyler::Initialize()
{
    if (UnitInitialized)
        return;
    UnitInitialized = true;
    SetDefaults();
    // Without a style file the defaults stay in place: Segoe UI at size 8, with no size delta.
    if (TqzTevra::StyleDefinitionExists())
        ReadStyleDefinition(TqzTevra::GetStyleDefinitionPath());
    KeptOnActivate = Application->OnActivate;
    // The first activation of the application runs Update, which styles the forms that exist by
    // then.
    Application->OnActivate = ActivationHandler;
    ActivationHandlerInstalled = true;
    UnitFix = std::make_unique<TVistaAltFix>(nullptr);
}

void TqzStyler::Finalize()
{
    if (!UnitInitialized)
        return;
    UnitInitialized = false;
    // The reference is cleared before the fix goes, so nothing reaches a fix being freed.
    std::unique_ptr<TVistaAltFix> fix = std::move(UnitFix);
    fix.reset();
    if (ActivationHandlerInstalled) {
        Application->OnActivate = KeptOnActivate;
        ActivationHandlerInstalled = false;
    }
    KeptOnActivate = nullptr;
    // Once the font is freed, DefaultFont returns null until Initialize or ReadStyleDefinition
    // creates a new one.
    StyleDefinitionValue.Common.PreserveFonts.clear();
    StyleDefinitionValue.Common.Font.reset();
}

bool TqzStyler::Initialized()
{
    return UnitInitialized;
}

const TqzStyleDefinition& TqzStyler::StyleDefinition()
{
    return StyleDefinitionValue;
}

TFont* TqzStyler::DefaultFont()
{
    return StyleDefinitionValue.Common.Font.get();
}

void TqzStyler::ReadStyleDefinition(const QString& FileName)
{
    TqzCommonStyleDefinition& common = StyleDefinitionValue.Common;
    // A null font means Finalize has run or Initialize never did. SetDefaults then also resets
    // FontSizeDelta and PreserveFonts.
    if (!common.Font)
        SetDefaults();
    try {
        IXMLDocument doc = NewXMLDocument();
        doc.LoadFromFile(FileName);
        // Each setting is the text of a child element of Common, which sits under the document
        // element.
        const IXMLNode node = doc.DocumentElement().ChildNodes().Nodes(QStringLiteral("Common"));
        auto read
            = [&node](const char* Name) { return node.ChildNodes().Nodes(QString::fromLatin1(Name)).Text(); };
        // Expects a trimmed base-10 integer: " 9 " gives 9, while "9pt" or an empty text throws
        // EConvertError.
        auto whole = [](const QString& Text) {
            bool ok = false;
            const int value = Text.trimmed().toInt(&ok, 10);
            if (!ok)
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(Text));
            return value;
        };
        // An empty face name would leave fonts without a face: it is not applied.
        const QString fontName = read("FontName");
        if (!fontName.isEmpty())
            common.Font->SetName(fontName);
        // Settings are applied in order, so a bad FontSize keeps the face already read but leaves
        // the size, the delta and the preserve list as they were.
        common.Font->SetSize(whole(read("FontSize")));
        common.FontSizeDelta = whole(read("FontSizeDelta"));
        // The list is taken as it stands, possibly empty, and ChangeFont adds the closing comma.
        common.PreserveFonts = read("PreserveFonts");
    } catch (const std::exception&) {
        // A style file that cannot be read leaves the settings not yet read at their values.
    }
}

// ---- Styling

void TqzStyler::Update()
{
    // Fonts change only when a style file exists; forms still get UpdateForm's settings without
    // one.
    if (TqzTevra::StyleDefinitionExists() && DefaultFont())
        ChangeFont(DefaultFont()->Name(), StyleDefinitionValue.Common.FontSizeDelta,
            StyleDefinitionValue.Common.PreserveFonts);
    // Only forms owned by Application are reached.
    for (int i = 0; i < Application->ComponentCount(); ++i)
        if (auto* form = dynamic_cast<TForm*>(Application->Components(i)))
            UpdateForm(form);
}

void TqzStyler::UpdateForm(TForm* Form)
{
    if (!Form)
        return;
    Form->SetScaled(false);
    Form->SetAutoScroll(false);
    Form->SetAutoSize(false);
    Form->SetDoubleBuffered(true);
    for (int i = 0; i < Form->ComponentCount(); ++i) {
        TComponent* component = Form->Components(i);
        // Every windowed component gets double buffering before the class-specific steps below.
        if (auto* control = dynamic_cast<TWinControl*>(component))
            control->SetDoubleBuffered(true);
        if (auto* panel = dynamic_cast<TPanel*>(component)) {
            panel->SetParentBackground(false);
            panel->SetDoubleBuffered(true);
            panel->SetFullRepaint(false);
        } else if (IsAnyOf(component,
                       { "TMemo", "TTntMemo", "TListView", "TTntListView", "TScrollBox", "TAdvScrollBox" })) {
        } else if (IsAnyOf(component, { "TSpeedButton" })) {
        } else if (auto* window = dynamic_cast<TxpWindow*>(component)) {
            window->SetActive(true);
            window->xpCaption().SetActive(true);
        } else if (auto* pages = dynamic_cast<TxpPageControl*>(component)) {
            pages->SetBackgroundColor(0xE6E6E6);
            pages->SetTabHeight(22);
            pages->SetDoubleBuffered(true);
            pages->SetParentDoubleBuffered(false);
        }
    }
}

void TqzStyler::ChangeFont(const QString& FontName, int SizeDelta, const QString& PreserveFonts)
{
    RegisterOwnControls();
    // The added comma closes the last preserved name, so RestyleFont can match it as well.
    const TFontChange change { FontName, SizeDelta, PreserveFonts + QLatin1Char(',') };
    for (int i = 0; i < Application->ComponentCount(); ++i) {
        if (auto* form = dynamic_cast<TForm*>(Application->Components(i))) {
            RestyleComponentTree(form, change);
            // Invalidate makes the new fonts show at the form's next paint.
            form->Invalidate();
        }
    }
}

void TqzStyler::GetProperties(const TPublishedObject& ProcessObj, const QString& RootObjectName,
    const QString& Path, int Level, bool ShowEvents, const TqzPropertyCallBackProc& CallBackProc)
{
    RegisterOwnControls();
    // Each call starts a new path, so no state from an earlier walk carries over.
    TWalkPath walk;
    WalkProperties(ProcessObj, RootObjectName, Path, Level, ShowEvents, CallBackProc, walk);
}

// ---- The repaint fix

TVistaAltFix::TNeedTest TVistaAltFix::NeedTest = &TVistaAltFix::DefaultNeedTest;

// With this default the constructor never creates its idle handler, so no form is hooked unless
// NeedTest is replaced before a fix is constructed.
bool TVistaAltFix::DefaultNeedTest()
{
    // The fix answers a fault of Windows 6 and later with visual styles; there is no such
    // version to ask for here.
    return false;
}

TVistaAltFix::TVistaAltFix(TComponent* AOwner)
    : TComponent(AOwner)
{
    // NeedTest is read once, at construction; changing it later does not affect a fix that already
    // exists.
    if (NeedTest && NeedTest()) {
        FApplicationEvents = std::make_unique<TApplicationEvents>(nullptr);
        FApplicationEvents->OnIdle = [this](TObject* Sender, bool& Done) { IdleHandler(Sender, Done); };
    }
}

TVistaAltFix::~TVistaAltFix()
{
    // The idle handler is freed first, so no idle pass can run while FList is being emptied.
    FApplicationEvents.reset();
    // Each record gives its form the earlier window procedure back as it goes.
    while (!FList.empty()) {
        // Each record is taken out of FList before it is destroyed.
        std::unique_ptr<TFormObj> record = std::move(FList.back());
        FList.pop_back();
        // Form is null for forms that are already gone, so only live forms have their notification
        // removed.
        if (record->Form)
            record->Form->RemoveFreeNotification(this);
    }
}

void TVistaAltFix::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove)
        return;
    // A form that goes away is forgotten at once; its record goes at the next idle pass.
    for (auto& record : FList)
        if (record->Form == AComponent)
            record->Form = nullptr;
}

// Marks and sweeps over Screen's forms. Every record is unmarked; each form still on screen marks
// its record or gets a new one; then unmarked records are freed and marked records repaint if a
// repaint was asked for.
void TVistaAltFix::IdleHandler(TObject*, bool&)
{
    for (auto& record : FList)
        record->Used = false;
    for (int i = 0; i < Screen->FormCount(); ++i) {
        TCustomForm* form = Screen->Forms(i);
        auto found = std::find_if(FList.begin(), FList.end(),
            [form](const std::unique_ptr<TFormObj>& R) { return R->Form == form; });
        if (found != FList.end()) {
            (*found)->Used = true;
        } else {
            // TFormObj's constructor hooks the form's window procedure, and FreeNotification has
            // Notification clear Form when the form goes away.
            FList.push_back(std::make_unique<TFormObj>(form, FRepaintAll));
            form->FreeNotification(this);
        }
    }
    // The loop runs backwards so that erasing at i leaves the indices still to be visited
    // unchanged.
    for (int i = static_cast<int>(FList.size()) - 1; i >= 0; --i) {
        TFormObj* record = FList[static_cast<std::size_t>(i)].get();
        if (record->Used) {
            record->DoRepaint();
        } else {
            if (record->Form)
                record->Form->RemoveFreeNotification(this);
            FList.erase(FList.begin() + i);
        }
    }
}

// The record and its hook share this link: the hook keeps it alive while it runs, and a record
// that goes away leaves the hook passing messages on without reaching it.
struct TFormObj::TLink {
    // Set to null once the record is destroyed, after which the hook only passes messages on.
    TFormObj* Record;
    // The window procedure that the hook replaced.
    TWndMethod OrgProc;
};

struct TFormObj::THook {
    std::shared_ptr<TLink> Link;
    void operator()(TMessage& Message) const
    {
        // Local copies: the original procedure may replace the form's window procedure (and so
        // this hook) while it runs.
        const std::shared_ptr<TLink> link = Link;
        const TWndMethod original = link->OrgProc;
        if (original)
            original(Message);
        // WM_UPDATEUISTATE arrives when the window's keyboard-cue state changes; the repaint
        // itself waits for the next idle pass.
        if (Message.Msg == WM_UPDATEUISTATE && link->Record)
            link->Record->NeedRepaint = true;
    }
};

TFormObj::TFormObj(TCustomForm* aForm, bool aRepaintAll)
    : Form(aForm)
    , RepaintAll(aRepaintAll)
    , FLink(std::make_shared<TLink>(TLink { this, aForm->WindowProc }))
{
    Form->WindowProc = THook { FLink };
}

TFormObj::~TFormObj()
{
    // Cleared first, so a hook still chained under another procedure stops flagging a record that
    // no longer exists.
    FLink->Record = nullptr;
    if (!Form)
        return;
    // Put the earlier procedure back when the hook is still the form's own; a hook installed
    // over this one keeps calling it, and it only passes messages on from now.
    const THook* hook = Form->WindowProc.target<THook>();
    if (hook && hook->Link == FLink)
        Form->WindowProc = FLink->OrgProc;
}

const TWndMethod& TFormObj::OrgProc() const
{
    return FLink->OrgProc;
}

namespace {

void RepaintTree(TWinControl* Control)
{
    // Every windowed control in the tree is repainted, parents before their children.
    Control->Repaint();
    for (int i = 0; i < Control->ControlCount(); ++i)
        if (auto* child = dynamic_cast<TWinControl*>(Control->Controls(i)))
            RepaintTree(child);
}

void RepaintButtons(TControl* Control)
{
    auto* windowed = dynamic_cast<TWinControl*>(Control);
    if (!windowed)
        return;
    // Button controls are repainted and not descended into.
    if (dynamic_cast<TButtonControl*>(windowed)) {
        windowed->Repaint();
        return;
    }
    // A tab sheet that is not its page control's active page is skipped along with all its
    // children.
    if (auto* sheet = dynamic_cast<TTabSheet*>(windowed);
        sheet && sheet->PageControl() && sheet->PageControl()->ActivePage() != sheet)
        return;
    for (int i = 0; i < windowed->ControlCount(); ++i)
        RepaintButtons(windowed->Controls(i));
}

} // namespace

void TFormObj::DoRepaint()
{
    if (!NeedRepaint || !Form)
        return;
    // The flag is cleared before painting, so a UI-state message that arrives during the repaint
    // asks again for the next pass.
    NeedRepaint = false;
    // RepaintAll chooses between repainting every windowed control of the form and repainting only
    // the buttons that can be seen.
    if (RepaintAll)
        RepaintTree(Form);
    else
        RepaintButtons(Form);
}
