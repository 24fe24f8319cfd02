/*
 * Supplies the corner-mark drawing for the brush cursor base class and keeps a typed pointer to
 * it.
 */
#include "Source/Canvas/KYBodyDrawSquareCursor.h"

#include "Source/Canvas/VQSquareCornerCursor.h"

KYBodyDrawSquareCursor::KYBodyDrawSquareCursor(KYBodyModeBase* m) : KYBodyDrawBrushCursor(m) {}

VQCursorDraw* KYBodyDrawSquareCursor::create_draw(double radius)
{
    cursor_draw = new VQSquareCornerCursor(HLXVisionLib::VRgb(0, 0, 0), radius);
    cursor_draw->alpha = inq_follow_alpha();
    cursor_draw->line_width = 1.0;
    return cursor_draw;
}

void KYBodyDrawSquareCursor::set_draw_inner(double ratio)
{
    // cursor_draw is used unchecked, so create_draw must have run and forget_draw not since.
    cursor_draw->inner_ratio = ratio;
    cursor_draw->show_inner_square = true;
}
