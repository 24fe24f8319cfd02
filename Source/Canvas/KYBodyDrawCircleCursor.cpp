#include "Source/Canvas/KYBodyDrawCircleCursor.h"

#include "Source/Canvas/VQCircleCursor.h"

KYBodyDrawCircleCursor::KYBodyDrawCircleCursor(KYBodyModeBase* m) : KYBodyDrawBrushCursor(m) {}

VQDraw* KYBodyDrawCircleCursor::create_draw(double radius)
{
    cursor_draw = new VQCircleCursor(HLXVisionLib::VRgb(0, 0, 0), radius);
    cursor_draw->alpha = 255;
    cursor_draw->line_width = 1.0;
    return cursor_draw;
}

HLXVisionLib::VPoint2D KYBodyDrawCircleCursor::draw_position() const
{
    return cursor_draw->position;
}

void KYBodyDrawCircleCursor::set_draw_position(const HLXVisionLib::VPoint2D& p)
{
    cursor_draw->position = p;
}

void KYBodyDrawCircleCursor::set_draw_radius(double r)
{
    cursor_draw->radius = r;
}

void KYBodyDrawCircleCursor::set_draw_alpha(int alpha)
{
    cursor_draw->alpha = alpha;
}

void KYBodyDrawCircleCursor::set_draw_inner(double ratio)
{
    cursor_draw->inner_radius_ratio = ratio;
    cursor_draw->show_inner_circle = true;
}
