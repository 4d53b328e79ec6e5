#pragma once

#include "controls/qzVCLTools.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Graphics.h"

#include <QString>
#include <array>
#include <memory>

// Dialog header strip: a 48 by 48 picture on the left, a title and a subject line over a gradient.
class TQBRInfoPanel : public TCustomControl {
    QZ_CLASS(TQBRInfoPanel, TCustomControl)
public:
    // The panel's looks; nested because the foundation's static class has the same name.
    enum class TqzTypes { UserExit, Exportservice, Conversion, Recognition, Plugin, Plugin_Custom, Custom };

    explicit TQBRInfoPanel(TComponent* AOwner);
    ~TQBRInfoPanel() override;

    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& Value);
    const QString& Subject() const { return FSubject; }
    void SetSubject(const QString& Value);
    const TFont& Font() const { return FFont; }
    // Changes of the returned font repaint the panel.
    TFont& Font() { return FFont; }
    void SetFont(const TFont& Value);
    TColor StartColor() const { return FStartColor; }
    void SetStartColor(TColor Value);
    TColor EndeColor() const { return FEndeColor; }
    void SetEndeColor(TColor Value);
    TGradientOrientation GradientOrientation() const { return FGradientOrientation; }
    void SetGradientOrientation(TGradientOrientation Value);
    TqzTypes PanelType() const { return FPanelType; }
    void SetPanelType(TqzTypes Value);
    const TPicture& Picture() const { return FPicture; }
    void SetPicture(const TPicture& Value);
    void SetPicture(const QImage& Value);
    bool Scroll() const { return FScroll; }
    void SetScroll(bool Value) { FScroll = Value; }

    // The picture a predefined type shows; null when its resource could not be decoded.
    const TBitmap* PredefinedPicture(TqzTypes Type) const;

    // The off-screen canvas Paint draws on; its image is what the widget shows.
    TCanvas& Canvas() { return FBuffer.Canvas(); }
    const QImage& PaintedImage() const { return FBuffer.Image(); }
    // Paints the whole panel into the off-screen canvas at the control's size.
    void PaintNow();

protected:
    void Paint() override;
    bool WidgetEvent(QObject* Watched, QEvent* Event) override;

private:
    void Changed();
    TPaintBuffer FBuffer;
    QString FTitle = QStringLiteral("Title");
    QString FSubject = QStringLiteral("Subject");
    TFont FFont;
    TColor FStartColor = 0xFFFFFF;
    TColor FEndeColor = 0xEFEFEF;
    TGradientOrientation FGradientOrientation = goLeft2Right;
    TqzTypes FPanelType = TqzTypes::Custom;
    TPicture FPicture;
    bool FScroll = false;
    bool FFirstPaint = true;
    bool FPredefinedSubject = false;
    // USEREXIT, EXPORTSERVICE, CONVERSION, PLUGIN, RECOGNITION.
    std::array<std::unique_ptr<TBitmap>, 5> FPictures;
};
