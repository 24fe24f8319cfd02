// VQImageDraw: a picture under the view (or unscaled in the middle of the
// widget when centred), with the bands of the widget it leaves uncovered
// filled with a colour. The bands are filled without antialiasing and reach
// under the picture's edge pixels, so that they meet the picture without a
// seam at any scale. The picture is not owned.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include <QColor>

class QImage;

class VQImageDraw : public VQDraw
{
public:
    VQImageDraw(const QImage* image, const QColor& color, bool centred);

    void paint(QPainter& painter, const QTransform& view) override;
    void update(const QTransform&) override {}
    int inq_type() override { return 7; }

    const QImage* image = nullptr;
    QColor color;
    bool centred = false;
};
