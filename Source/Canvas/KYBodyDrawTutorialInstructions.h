// KYBodyDrawTutorialInstructions: a tutorial's drawn instructions, an SVG
// file stretched over the whole picture and painted under every other
// overlay (layer -1), so it moves and zooms with the picture. It is never
// hit. A file that is missing or not SVG draws nothing.
#pragma once

#include "Source/Canvas/VQSVGDraw.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"

class KYBodyDrawTutorialInstructions : public VQSVGDraw
{
public:
    KYBodyDrawTutorialInstructions(const HLXVisionLib::VRect& rect, const HLXVisionLib::VString& file_name);

    double inq_distance(const QPointF& point) override;
};
