/*
 * Fits an SVG drawing to the given rectangle on layer -1, with rotation off, and answers each
 * distance query with -1.
 */
#include "Source/Canvas/KYBodyDrawTutorialInstructions.h"

KYBodyDrawTutorialInstructions::KYBodyDrawTutorialInstructions(const HLXVisionLib::VRect& rect,
                                                               const HLXVisionLib::VString& file_name)
    : VQSVGDraw(file_name.to_q_string())
{
    set_layer(-1);
    draw_rect = rect;
    rotatable = false;
}

double KYBodyDrawTutorialInstructions::inq_distance(const QPointF&)
{
    return -1.0;
}
