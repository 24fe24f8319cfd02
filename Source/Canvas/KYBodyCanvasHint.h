// KYBodyCanvasHint: the hint box of the application's overlays: an HTML text
// laid out at its natural width with every block centred, over a filled
// rectangle whose top-left corner is a canvas point (taken to the nearest
// whole pixel and mapped to the screen) plus an offset in nominal pixels
// times the screen scale. The text is drawn only when the background's alpha
// is above 20; the rectangle is always filled.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QColor>
#include <QTransform>

class QPainter;

class KYBodyCanvasHint
{
public:
    // Draws the hint and returns its screen rectangle; an empty text draws
    // nothing and gives an empty rectangle.
    static HLXVisionLib::VRect draw(QPainter& painter, const QTransform& transform, const HLXVisionLib::VString& html,
                                    const HLXVisionLib::VPoint2D& position, const QColor& background, double dx,
                                    double dy, double screen_scale);
};
