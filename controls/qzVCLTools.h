#pragma once

#include "foundation/qzTypes.h"
#include "platform/vcl/Graphics.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

// Gradient painting of the header panel and the version strings of the running module.

enum TGradientOrientation { goLeft2Right, goTop2Bottom, goRadInner2Outer };

// The stops of a gradient.
using TGradRow = std::vector<TColor>;

using TFileInfo = TqzFileInfo;

// The running module's file description; "Unknown" when it has no version information.
QString GetModuleFileDescription();
// The ten version strings of FileName, trimmed and empty where absent; all "Unknown" and False when
// the file has no version information.
bool ReadFileInfo(const QString& FileName, TFileInfo& Info);

// The file GetModuleFileDescription reads: the running program unless a test replaces it.
using TModuleFileNameFunc = QString (*)();
extern TModuleFileNameFunc ModuleFileNameFunc;

void PaintGradient(TCanvas& GradCanvas, const TRect& GradRect, TColor CStart, TColor CEnd,
    TGradientOrientation Orientation, bool Flip);
void DrawGradRow(TCanvas& GradCanvas, const TRect& GradRect, const TGradRow& Colors,
    TGradientOrientation Orientation, bool Flip);

// Decodes JPEG data through libjpeg; a null image when the data is damaged or not a JPEG. Never
// ends the process, whatever the data.
QImage DecodeJpeg(const QByteArray& Data);
