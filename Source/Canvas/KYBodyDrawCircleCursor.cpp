/*
 * Builds a black, fully opaque circle of line width 1 as the brush cursor and turns on its inner
 * circle on request; create_draw must run before set_draw_inner, which writes through cursor_draw.
 */
#include "Source/Canvas/KYBodyDrawCircleCursor.h"

#include "Source/Canvas/VQCircleCursor.h"

KYBodyDrawCircleCursor::KYBodyDrawCircleCursor(KYBodyModeBase* m) : KYBodyDrawBrushCursor(m) {}

VQCursorDraw* KYBodyDrawCircleCursor::create_draw(double radius)
{
    cursor_draw = new VQCircleCursor(HLXVisionLib::VRgb(0, 0, 0), radius);
    cursor_draw->alpha = 255;
    cursor_draw->line_width = 1.0;
    return cursor_draw;
}

void KYBodyDrawCircleCursor::set_draw_inner(double ratio)
{
    cursor_draw->inner_radius_ratio = ratio;
    cursor_draw->show_inner_circle = true;
}
