// KYBodyDrawCircleCursor: the round brush outline of the warp tools and the
// skin brushes, optionally with an inner circle at a fraction of its radius.
#pragma once

#include "Source/Canvas/KYBodyDrawBrushCursor.h"

class VQCircleCursor;

class KYBodyDrawCircleCursor : public KYBodyDrawBrushCursor
{
    Q_OBJECT

public:
    explicit KYBodyDrawCircleCursor(KYBodyModeBase* mode);

    VQCircleCursor* cursor_draw = nullptr;

protected:
    VQCursorDraw* create_draw(double radius) override;
    void forget_draw() override { cursor_draw = nullptr; }
    void set_draw_inner(double ratio) override;
};
