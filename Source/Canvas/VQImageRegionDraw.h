// VQImageRegionDraw: a picture at its own pixel size whatever the zoom, its
// top-left corner at a canvas point. Never hit; the picture is not owned.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include <QPointF>

class QImage;

class VQImageRegionDraw : public VQDraw
{
public:
    VQImageRegionDraw(const QImage* image, const QPointF& position);

    void paint(QPainter& painter, const QTransform& view) override;
    void update(const QTransform&) override {}
    int inq_type() override { return 26; }

    const QImage* image = nullptr;
    QPointF position;
};
