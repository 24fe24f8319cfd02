// VQColorDraw: one colour over the whole canvas widget, whatever the view.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include <QColor>

class VQColorDraw : public VQDraw
{
public:
    explicit VQColorDraw(const QColor& c) : color(c) {}

    void paint(QPainter& painter, const QTransform& view) override;
    void update(const QTransform&) override {}
    int inq_type() override { return 3; }

    QColor color;
};
