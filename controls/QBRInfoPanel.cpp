/*
 * Implements a header strip control that paints into an off-screen buffer and copies that buffer
 * to its widget on each paint event. Every setter stores its value and calls Changed, which
 * invalidates the control. The font and picture change callbacks also call Changed, and the
 * destructor clears both callbacks. SetPanelType picks a predefined title and takes the subject
 * from the module description, or leaves the texts as the caller set them. The constructor decodes
 * one JPEG resource per predefined type into FPictures, and PictureIndex maps each type to its
 * slot there.
 */
#include "controls/QBRInfoPanel.h"

#include <QEvent>
#include <QFile>
#include <QWidget>

namespace {

using TqzTypes = TQBRInfoPanel::TqzTypes;

// The order matches the slots of FPictures, and PictureIndex returns indexes into this array.
const char* const PictureNames[] = { "USEREXIT", "EXPORTSERVICE", "CONVERSION", "PLUGIN", "RECOGNITION" };

// Plugin and Plugin_Custom share slot 3. Custom has no predefined picture and yields -1, which
// PredefinedPicture turns into null.
int PictureIndex(TqzTypes Type)
{
    switch (Type) {
    case TqzTypes::UserExit:
        return 0;
    case TqzTypes::Exportservice:
        return 1;
    case TqzTypes::Conversion:
        return 2;
    case TqzTypes::Plugin:
    case TqzTypes::Plugin_Custom:
        return 3;
    case TqzTypes::Recognition:
        return 4;
    case TqzTypes::Custom:
        break;
    }
    return -1;
}

} // namespace

TQBRInfoPanel::TQBRInfoPanel(TComponent* AOwner)
    : TCustomControl(AOwner)
{
    FFont.SetColor(clBlack);
    FFont.SetSize(8);
    FFont.SetName(QStringLiteral("Tahoma"));
    FFont.OnChange = [this] { Changed(); };
    FPicture.OnChange = [this] { Changed(); };
    SetHeight(64);
    SetAlign(alTop);
    // With WA_OpaquePaintEvent set, Qt does not clear the background before a paint event, since
    // the panel copies its own buffer over the widget.
    SetDoubleBuffered(true);
    if (Widget())
        Widget()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A slot whose resource cannot be opened or decoded stays null, and Paint then draws no
    // picture for that type.
    for (size_t i = 0; i < FPictures.size(); ++i) {
        // Resource type JPEG of the program's module.
        QFile file(QStringLiteral(":/JPEG/") + QLatin1String(PictureNames[i]));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QImage image = DecodeJpeg(file.readAll());
        if (image.isNull())
            continue;
        FPictures[i] = std::make_unique<TBitmap>();
        FPictures[i]->LoadFromImage(image);
    }
}

TQBRInfoPanel::~TQBRInfoPanel()
{
    // The callbacks capture this, so they are cleared before the members go away, and a late font
    // or picture change cannot call Changed on a half-destroyed panel.
    FFont.OnChange = nullptr;
    FPicture.OnChange = nullptr;
}

void TQBRInfoPanel::Changed()
{
    Invalidate();
}

void TQBRInfoPanel::SetTitle(const QString& Value)
{
    FTitle = Value;
    Changed();
}

void TQBRInfoPanel::SetSubject(const QString& Value)
{
    FSubject = Value;
    Changed();
}

void TQBRInfoPanel::SetFont(const TFont& Value)
{
    // The address check skips assigning the font to itself, but the panel still repaints.
    if (&Value != &FFont)
        FFont.Assign(Value);
    Changed();
}

void TQBRInfoPanel::SetStartColor(TColor Value)
{
    FStartColor = Value;
    Changed();
}

void TQBRInfoPanel::SetEndeColor(TColor Value)
{
    FEndeColor = Value;
    Changed();
}

void TQBRInfoPanel::SetGradientOrientation(TGradientOrientation Value)
{
    FGradientOrientation = Value;
    Changed();
}

void TQBRInfoPanel::SetPicture(const TPicture& Value)
{
    SetPicture(Value.Image());
}

void TQBRInfoPanel::SetPicture(const QImage& Value)
{
    FPicture.Assign(Value);
    Changed();
}

void TQBRInfoPanel::SetPanelType(TqzTypes Value)
{
    FPanelType = Value;
    // Predefined types set FPredefinedSubject, so the first Paint reads the module description
    // again.
    if (Value != TqzTypes::Custom) {
        FPredefinedSubject = true;
        QString title;
        switch (Value) {
        case TqzTypes::UserExit:
            title = QStringLiteral("Configure userexit");
            break;
        case TqzTypes::Exportservice:
            title = QStringLiteral("Configure exportservice");
            break;
        case TqzTypes::Conversion:
            title = QStringLiteral("Configure conversion engine");
            break;
        case TqzTypes::Plugin:
            title = QStringLiteral("Configure plugin engine");
            break;
        case TqzTypes::Recognition:
            title = QStringLiteral("Configure recognition engine");
            break;
        default:
            break;
        }
        // The switch leaves Plugin_Custom without a title, so that type keeps the current title
        // and subject and is not treated as predefined.
        if (Value == TqzTypes::Plugin_Custom) {
            FPredefinedSubject = false;
        } else {
            FTitle = title;
            FSubject = GetModuleFileDescription();
        }
        Canvas().Brush().SetStyle(bsClear);
    } else {
        FPredefinedSubject = false;
    }
    Changed();
}

const TBitmap* TQBRInfoPanel::PredefinedPicture(TqzTypes Type) const
{
    const int index = PictureIndex(Type);
    return index < 0 ? nullptr : FPictures[index].get();
}

bool TQBRInfoPanel::WidgetEvent(QObject* Watched, QEvent* Event)
{
    // A paint event rebuilds the whole buffer and copies it to the widget. Returning true keeps
    // the base class from handling the same event.
    if (Watched == Widget() && Event->type() == QEvent::Paint) {
        PaintNow();
        FBuffer.CopyTo(*Widget());
        return true;
    }
    return TCustomControl::WidgetEvent(Watched, Event);
}

void TQBRInfoPanel::PaintNow()
{
    // Begin sizes the buffer to the control before Paint reads the buffer bitmap's width and
    // height.
    FBuffer.Begin(Width(), Height());
    Paint();
}

void TQBRInfoPanel::Paint()
{
    TCustomControl::Paint();
    TCanvas& canvas = Canvas();
    const int width = FBuffer.Bitmap().Width();
    const int height = FBuffer.Bitmap().Height();

    // The subject is reloaded only on the first paint and only for predefined types. A description
    // that starts with "#####" after trimming is shortened to exactly "#####". FFirstPaint is
    // cleared either way.
    if (FFirstPaint && FPredefinedSubject) {
        FSubject = GetModuleFileDescription();
        if (FSubject.trimmed().startsWith(QStringLiteral("#####")))
            FSubject = QStringLiteral("#####");
    }
    FFirstPaint = false;

    canvas.SetFont(FFont);
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(clWhite);
    canvas.FillRect(canvas.ClipRect());

    // The gradient starts at x=64, which leaves the left strip white behind the picture.
    DrawGradRow(canvas, Rect(64, 0, width, height), { FStartColor, FEndeColor }, FGradientOrientation, false);
    canvas.DrawFocusRect(Rect(0, 0, width, height));

    canvas.Brush().SetStyle(bsClear);
    auto line = [&](const QString& text, int top, TColor colour) {
        canvas.Font().SetColor(colour);
        // Each rectangle is exactly the size of its text and starts at x=72. The title sits at
        // y=16 and the subject at y=32.
        TRect r = Rect(72, top, 72 + canvas.TextWidth(text), top + canvas.TextHeight(text));
        canvas.DrawText(text, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    };
    line(FTitle, 16, clBlack);
    line(FSubject, 32, clGray);

    canvas.DrawFocusRect(Rect(8, 8, 56, 56));
    // A Custom panel draws FPicture unscaled at (8,8). Other types draw their predefined bitmap,
    // and only when it was loaded.
    if (FPanelType == TqzTypes::Custom) {
        if (!FPicture.Empty())
            canvas.DrawImage(8, 8, FPicture.Image());
    } else if (const TBitmap* picture = PredefinedPicture(FPanelType)) {
        canvas.Draw(8, 8, *picture);
    }
    canvas.Pen().SetStyle(psSolid);
    canvas.Pen().SetWidth(1);
    canvas.Pen().SetColor(FStartColor);
    // The closed polyline outlines the picture area from (8,8) to (55,55) in the gradient's start
    // colour.
    canvas.Polyline({ Point(8, 8), Point(55, 8), Point(55, 55), Point(8, 55), Point(8, 8) });
}
