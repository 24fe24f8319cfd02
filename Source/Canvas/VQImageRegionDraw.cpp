/*
 * Draws a picture unscaled at a mapped canvas point and leaves the painter's composition mode as
 * it was found.
 */
#include "Source/Canvas/VQImageRegionDraw.h"

#include <QImage>
#include <QPainter>

VQImageRegionDraw::VQImageRegionDraw(const QImage* i, const QPointF& p) : image(i), position(p)
{
    m_hit_enabled = false;
}

void VQImageRegionDraw::paint(QPainter& painter, const QTransform& view)
{
    if (!m_visible || !image || image->isNull())
        return;
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Only the corner goes through the view, so zooming moves the picture without resizing it.
    painter.drawImage(view.map(position), *image);
    painter.setCompositionMode(mode);
}
