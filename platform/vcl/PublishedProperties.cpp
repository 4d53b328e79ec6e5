/*
 * Keeps one table for the whole process that maps a class name to the properties that class
 * declares itself. The table is filled on first use with the layer's classes, and
 * RegisterPublishedProperties adds to it or replaces entries. GetPropList walks the instance's
 * class chain from the root down and merges each class's entries, so a descendant entry with the
 * same name takes the ancestor's slot. A font skips the chain and gets only the TFont entries.
 * GetPropValue reads one entry, turning an object-valued property into its identity address.
 */
#include "platform/vcl/PublishedProperties.h"

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/PageControl.h"
#include "platform/vcl/StdCtrls.h"

#include <QHash>
#include <algorithm>

namespace {

using TRegistry = QHash<QString, std::vector<TPropInfo>>;

// Each class lists only what it declares itself, because ancestors' properties come from their own
// entries. The keys must match the names the class info reports, since GetPropList looks classes
// up by those names.
void RegisterLayerClasses(TRegistry& R)
{
    // Built directly rather than with the helpers, because the helpers read through I.Object(),
    // which is null for a font; these getters read I.Font() instead.
    R[QStringLiteral("TFont")] = {
        { QStringLiteral("Charset"), tkInteger, QStringLiteral("TFontCharset"),
            [](const TPublishedObject& I) { return Variant(I.Font()->Charset()); }, {} },
        { QStringLiteral("Color"), tkInteger, QStringLiteral("TColor"),
            [](const TPublishedObject& I) { return Variant(I.Font()->Color()); }, {} },
        { QStringLiteral("Height"), tkInteger, QStringLiteral("Integer"),
            [](const TPublishedObject& I) { return Variant(I.Font()->Height()); }, {} },
        { QStringLiteral("Name"), tkUString, QStringLiteral("TFontName"),
            [](const TPublishedObject& I) { return Variant(I.Font()->Name()); }, {} },
        { QStringLiteral("Pitch"), tkEnumeration, QStringLiteral("TFontPitch"),
            [](const TPublishedObject& I) { return Variant(static_cast<int>(I.Font()->Pitch())); }, {} },
        { QStringLiteral("Size"), tkInteger, QStringLiteral("Integer"),
            [](const TPublishedObject& I) { return Variant(I.Font()->Size()); }, {} },
    };
    // Looked up by name like every class; being near the root of a component's chain, its entries
    // come before any descendant's.
    R[QStringLiteral("TComponent")] = {
        PublishedValue<TComponent>(
            "Name", tkUString, "TComponentName", [](TComponent& C) { return C.Name(); }),
        PublishedValue<TComponent>("Tag", tkInt64, "NativeInt", [](TComponent& C) { return C.Tag(); }),
    };
    // Font goes through PublishedObject, so its value is the font's identity address. Booleans use
    // tkEnumeration as their kind. Events are tkMethod, and their value is whether a handler is
    // assigned.
    R[QStringLiteral("TControl")] = {
        PublishedValue<TControl>(
            "Align", tkEnumeration, "TAlign", [](TControl& C) { return static_cast<int>(C.Align()); }),
        PublishedValue<TControl>("Left", tkInteger, "Integer", [](TControl& C) { return C.Left(); }),
        PublishedValue<TControl>("Top", tkInteger, "Integer", [](TControl& C) { return C.Top(); }),
        PublishedValue<TControl>("Width", tkInteger, "Integer", [](TControl& C) { return C.Width(); }),
        PublishedValue<TControl>("Height", tkInteger, "Integer", [](TControl& C) { return C.Height(); }),
        PublishedValue<TControl>("Color", tkInteger, "TColor", [](TControl& C) { return C.Color(); }),
        PublishedObject<TControl>("Font", "TFont", [](TControl& C) { return &C.Font(); }),
        PublishedValue<TControl>("Hint", tkUString, "string", [](TControl& C) { return C.Hint(); }),
        PublishedValue<TControl>(
            "ParentColor", tkEnumeration, "Boolean", [](TControl& C) { return C.ParentColor(); }),
        PublishedValue<TControl>(
            "ParentFont", tkEnumeration, "Boolean", [](TControl& C) { return C.ParentFont(); }),
        PublishedValue<TControl>(
            "ShowHint", tkEnumeration, "Boolean", [](TControl& C) { return C.ShowHint(); }),
        PublishedObject<TControl>(
            "PopupMenu", "TPopupMenu", [](TControl& C) { return static_cast<TObject*>(C.PopupMenu()); }),
        PublishedValue<TControl>(
            "Visible", tkEnumeration, "Boolean", [](TControl& C) { return C.Visible(); }),
        PublishedValue<TControl>(
            "Enabled", tkEnumeration, "Boolean", [](TControl& C) { return C.Enabled(); }),
        PublishedEvent<TControl>("OnClick", "TNotifyEvent", [](TControl& C) { return C.OnClick; }),
        PublishedEvent<TControl>("OnDblClick", "TNotifyEvent", [](TControl& C) { return C.OnDblClick; }),
        PublishedEvent<TControl>("OnMouseDown", "TMouseEvent", [](TControl& C) { return C.OnMouseDown; }),
        PublishedEvent<TControl>("OnMouseUp", "TMouseEvent", [](TControl& C) { return C.OnMouseUp; }),
        PublishedEvent<TControl>("OnResize", "TNotifyEvent", [](TControl& C) { return C.OnResize; }),
    };
    R[QStringLiteral("TWinControl")] = {
        PublishedValue<TWinControl>(
            "TabStop", tkEnumeration, "Boolean", [](TWinControl& C) { return C.TabStop(); }),
        PublishedEvent<TWinControl>("OnEnter", "TNotifyEvent", [](TWinControl& C) { return C.OnEnter; }),
        PublishedEvent<TWinControl>("OnExit", "TNotifyEvent", [](TWinControl& C) { return C.OnExit; }),
        PublishedEvent<TWinControl>("OnKeyDown", "TKeyEvent", [](TWinControl& C) { return C.OnKeyDown; }),
    };
    // A nil ActiveControl or Menu gives an unassigned TPublishedObject, whose identity is null, so
    // GetPropValue answers 0 for it.
    R[QStringLiteral("TCustomForm")] = {
        PublishedObject<TCustomForm>("ActiveControl", "TWinControl",
            [](TCustomForm& F) { return static_cast<TObject*>(F.ActiveControl()); }),
        PublishedValue<TCustomForm>(
            "AutoScroll", tkEnumeration, "Boolean", [](TCustomForm& F) { return F.AutoScroll(); }),
        PublishedValue<TCustomForm>(
            "Caption", tkUString, "TCaption", [](TCustomForm& F) { return F.Caption(); }),
        PublishedValue<TCustomForm>(
            "KeyPreview", tkEnumeration, "Boolean", [](TCustomForm& F) { return F.KeyPreview(); }),
        PublishedObject<TCustomForm>(
            "Menu", "TMainMenu", [](TCustomForm& F) { return static_cast<TObject*>(F.Menu()); }),
        PublishedValue<TCustomForm>(
            "Scaled", tkEnumeration, "Boolean", [](TCustomForm& F) { return F.Scaled(); }),
        PublishedEvent<TCustomForm>(
            "OnActivate", "TNotifyEvent", [](TCustomForm& F) { return F.OnActivate; }),
        PublishedEvent<TCustomForm>("OnCreate", "TNotifyEvent", [](TCustomForm& F) { return F.OnCreate; }),
        PublishedEvent<TCustomForm>("OnShow", "TNotifyEvent", [](TCustomForm& F) { return F.OnShow; }),
    };
    // Caption is declared separately by the label, button and panel classes; if two of them ever
    // share a chain, GetPropList keeps one entry.
    R[QStringLiteral("TCustomLabel")] = {
        PublishedValue<TCustomLabel>(
            "Caption", tkUString, "TCaption", [](TCustomLabel& C) { return C.Caption(); }),
    };
    R[QStringLiteral("TCustomEdit")] = {
        PublishedValue<TCustomEdit>("Text", tkUString, "TCaption", [](TCustomEdit& C) { return C.Text(); }),
    };
    R[QStringLiteral("TButtonControl")] = {
        PublishedValue<TButtonControl>(
            "Caption", tkUString, "TCaption", [](TButtonControl& C) { return C.Caption(); }),
    };
    R[QStringLiteral("TCustomPanel")] = {
        PublishedValue<TCustomPanel>("BevelOuter", tkEnumeration, "TBevelCut",
            [](TCustomPanel& C) { return static_cast<int>(C.BevelOuter()); }),
        PublishedValue<TCustomPanel>(
            "Caption", tkUString, "TCaption", [](TCustomPanel& C) { return C.Caption(); }),
        PublishedValue<TCustomPanel>(
            "FullRepaint", tkEnumeration, "Boolean", [](TCustomPanel& C) { return C.FullRepaint(); }),
    };
    R[QStringLiteral("TTabSheet")] = {
        PublishedValue<TTabSheet>("Caption", tkUString, "TCaption", [](TTabSheet& C) { return C.Caption(); }),
        PublishedObject<TTabSheet>("PageControl", "TPageControl",
            [](TTabSheet& C) { return static_cast<TObject*>(C.PageControl()); }),
        PublishedValue<TTabSheet>(
            "PageIndex", tkInteger, "Integer", [](TTabSheet& C) { return C.PageIndex(); }),
    };
    // TabHeight and TabWidth are read as stored, so a TabHeight of 0 (height from the font) is
    // reported as 0.
    R[QStringLiteral("TPageControl")] = {
        PublishedObject<TPageControl>(
            "ActivePage", "TTabSheet", [](TPageControl& C) { return static_cast<TObject*>(C.ActivePage()); }),
        PublishedObject<TPageControl>(
            "Images", "TCustomImageList", [](TPageControl& C) { return static_cast<TObject*>(C.Images()); }),
        PublishedValue<TPageControl>(
            "TabHeight", tkInteger, "Smallint", [](TPageControl& C) { return C.TabHeight(); }),
        PublishedValue<TPageControl>(
            "TabWidth", tkInteger, "Smallint", [](TPageControl& C) { return C.TabWidth(); }),
        PublishedEvent<TPageControl>("OnChange", "TNotifyEvent", [](TPageControl& C) { return C.OnChange; }),
    };
}

// A function-local static, so the layer's lists are built once on the first call. They are always
// in place before any RegisterPublishedProperties call, so a program registration for the same
// name replaces the layer's list and is not overwritten afterwards.
TRegistry& Registry()
{
    static TRegistry registry = [] {
        TRegistry r;
        RegisterLayerClasses(r);
        return r;
    }();
    return registry;
}

} // namespace

// The object takes precedence; a value holding neither an object nor a font gives an empty name.
QString TPublishedObject::ClassName() const
{
    if (FObject)
        return FObject->ClassName();
    return FFont ? QStringLiteral("TFont") : QString();
}

// A font matches only "TFont", ignoring case; an unassigned value inherits from nothing.
bool TPublishedObject::InheritsFrom(const QString& ClassName) const
{
    if (FObject)
        return FObject->InheritsFrom(ClassName);
    return FFont && ClassName.compare(QStringLiteral("TFont"), Qt::CaseInsensitive) == 0;
}

// Inserts or replaces the whole list for that name; it never merges with an earlier registration.
void RegisterPublishedProperties(const QString& ClassName, std::vector<TPropInfo> Properties)
{
    Registry()[ClassName] = std::move(Properties);
}

// Answers an empty list for an unassigned instance. Otherwise the list holds pointers into the
// registry's vectors.
TPropList GetPropList(const TPublishedObject& Instance)
{
    TPropList list;
    if (!Instance.Assigned())
        return list;
    const TRegistry& registry = Registry();
    // A class that publishes a property of an ancestor's name redeclares it: its entry takes the
    // ancestor's place, so the property is listed once.
    auto add = [&](const QString& Name) {
        const auto it = registry.constFind(Name);
        if (it == registry.constEnd())
            return;
        // Each entry is checked against the whole list built so far, ignoring case. For example,
        // if TCustomPanel's entries [BevelOuter, Caption, FullRepaint] are already listed and a
        // descendant registers "caption", its entry lands where Caption was, right after
        // BevelOuter, and the count stays the same.
        for (const TPropInfo& info : *it) {
            const auto same = std::find_if(list.begin(), list.end(),
                [&info](const TPropInfo* P) { return P->Name.compare(info.Name, Qt::CaseInsensitive) == 0; });
            // Overwriting in place keeps the ancestor's position while using the descendant's
            // getter and type name.
            if (same != list.end())
                *same = &info;
            else
                list.push_back(&info);
        }
    };
    // A font has no class info, so its list is just the TFont entries.
    if (Instance.Font()) {
        add(QStringLiteral("TFont"));
        return list;
    }
    // The chain is collected leaf first by following Parent, then read in reverse.
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = Instance.Object()->ClassInfo(); c; c = c->Parent)
        chain.push_back(c);
    // Root first, so ancestors' properties lead; classes with no registration add nothing.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        add(QString::fromLatin1((*it)->Name));
    return list;
}

Variant GetPropValue(const TPublishedObject& Instance, const TPropInfo& Info)
{
    // For an object-kind entry without a GetObject, the value is an unassigned object, so the
    // result is 0.
    if (Info.Kind == tkClass) {
        const TPublishedObject value = Info.GetObject ? Info.GetObject(Instance) : TPublishedObject();
        // The identity is the object's address, or the font's when only a font is held.
        return Variant(static_cast<long long>(reinterpret_cast<std::intptr_t>(value.Identity())));
    }
    // An entry with no GetValue gives an empty Variant.
    return Info.GetValue ? Info.GetValue(Instance) : Variant();
}
