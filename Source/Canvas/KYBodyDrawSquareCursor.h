// KYBodyDrawSquareCursor: the square brush outline of the local body-curve
// tool, drawn as four corner marks; its size is the half side. It follows
// the pointer at alpha 255 while emphasis is non-zero, else at 80; a size
// change and the fade use full alpha as the circle does.
#pragma once

#include "Source/Canvas/KYBodyDrawBrushCursor.h"

class VQSquareCornerCursor;

class KYBodyDrawSquareCursor : public KYBodyDrawBrushCursor
{
    Q_OBJECT

public:
    explicit KYBodyDrawSquareCursor(KYBodyModeBase* mode);

    VQSquareCornerCursor* cursor_draw = nullptr;
    double emphasis = 0.0;

protected:
    VQCursorDraw* create_draw(double radius) override;
    void forget_draw() override { cursor_draw = nullptr; }
    void set_draw_inner(double ratio) override;
    int inq_follow_alpha() const override { return emphasis != 0.0 ? 255 : 80; }
};
