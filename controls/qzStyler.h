#pragma once

// One look for every form of the application: the style font and the style file "qzStyle.xml",
// applied once at the application's first activation, and the repaint fix for keyboard cues.

#include "platform/rtl/Variant.h"
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/PublishedProperties.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

struct TqzCommonStyleDefinition {
    std::unique_ptr<TFont> Font;
    QString PreserveFonts;
    int FontSizeDelta = 0;
};

struct TqzStyleDefinition {
    TqzCommonStyleDefinition Common;
};

using TqzPropertyCallBackProc
    = std::function<void(const QString& Path, const QString& Name, TTypeKind TypeKind, const Variant& Value)>;

class TqzStyler final {
public:
    TqzStyler() = delete;

    // Restyles the fonts from the style file (when there is one) and prepares every form the
    // application owns.
    static void Update();
    // Double buffering and scaling of the form, its windowed controls and the own controls.
    static void UpdateForm(TForm* Form);
    // Every font reachable through the published properties of every form of the application
    // gets FontName (and its size plus SizeDelta) unless its face is in PreserveFonts.
    static void ChangeFont(const QString& FontName, int SizeDelta, const QString& PreserveFonts);
    // Reports the published properties of ProcessObj and of the objects below it.
    static void GetProperties(const TPublishedObject& ProcessObj, const QString& RootObjectName,
        const QString& Path, int Level, bool ShowEvents, const TqzPropertyCallBackProc& CallBackProc);
    // The unit's style font (owned by the unit).
    static TFont* DefaultFont();

    // The unit's start: the style font and settings (and the style file's), the activation
    // handler on the application and the repaint fix. Runs once; the application object must
    // exist. Finalize undoes it (the fix is freed, the activation handler given back).
    static void Initialize();
    static void Finalize();
    static bool Initialized();
    // The settings in force.
    static const TqzStyleDefinition& StyleDefinition();
    // Reads the style file into the settings; failures end the reading silently.
    static void ReadStyleDefinition(const QString& FileName);
};

class TFormObj;

// Repaints a form's windowed controls at the next idle moment after the form got
// WM_UPDATEUISTATE, where the desktop would leave keyboard cues half drawn.
class TVistaAltFix : public TComponent {
    QZ_CLASS(TVistaAltFix, TComponent)
public:
    explicit TVistaAltFix(TComponent* AOwner);
    ~TVistaAltFix() override;

    bool RepaintAll() const { return FRepaintAll; }
    void SetRepaintAll(bool Value) { FRepaintAll = Value; }

    // Whether the fix is needed: Windows 6 or later with visual styles in use. Here the
    // platform's version call answers nothing, so the default answers False; tests put in
    // their own answer before creating a fix.
    using TNeedTest = std::function<bool()>;
    static TNeedTest NeedTest;
    static bool DefaultNeedTest();

    // Whether the fix watches forms (it was needed when made).
    bool Active() const { return FApplicationEvents != nullptr; }
    // The records of the watched forms, in the order they were made.
    int Count() const { return static_cast<int>(FList.size()); }
    TFormObj* Items(int Index) const { return FList[static_cast<std::size_t>(Index)].get(); }

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    void IdleHandler(TObject* Sender, bool& Done);

    std::vector<std::unique_ptr<TFormObj>> FList;
    std::unique_ptr<TApplicationEvents> FApplicationEvents;
    bool FRepaintAll = true;
};

// The fix's record of one watched form. Its window procedure is hooked while the record lives;
// freeing the record puts the earlier one back.
class TFormObj : public TObject {
public:
    TFormObj(TCustomForm* aForm, bool aRepaintAll);
    ~TFormObj() override;

    void DoRepaint();
    const TWndMethod& OrgProc() const;

    TCustomForm* Form;
    bool Used = true;
    bool NeedRepaint = false;
    bool RepaintAll;

private:
    friend class TVistaAltFix;
    struct TLink;
    struct THook;
    std::shared_ptr<TLink> FLink;
};
