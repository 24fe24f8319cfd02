#include "Source/Canvas/KYBodyDrawSquareCursor.h"

#include "Source/Canvas/VQSquareCornerCursor.h"

KYBodyDrawSquareCursor::KYBodyDrawSquareCursor(KYBodyModeBase* m) : KYBodyDrawBrushCursor(m) {}

VQDraw* KYBodyDrawSquareCursor::create_draw(double radius)
{
    cursor_draw = new VQSquareCornerCursor(HLXVisionLib::VRgb(0, 0, 0), radius);
    cursor_draw->alpha = inq_follow_alpha();
    cursor_draw->line_width = 1.0;
    return cursor_draw;
}

HLXVisionLib::VPoint2D KYBodyDrawSquareCursor::draw_position() const
{
    return cursor_draw->position;
}

void KYBodyDrawSquareCursor::set_draw_position(const HLXVisionLib::VPoint2D& p)
{
    cursor_draw->position = p;
}

void KYBodyDrawSquareCursor::set_draw_radius(double r)
{
    cursor_draw->radius = r;
}

void KYBodyDrawSquareCursor::set_draw_alpha(int alpha)
{
    cursor_draw->alpha = alpha;
}

void KYBodyDrawSquareCursor::set_draw_inner(double ratio)
{
    cursor_draw->inner_ratio = ratio;
    cursor_draw->show_inner_square = true;
}
