/*
 * Fills the rectangle that inq_widget_rect reports, so zooming and panning do not move it.
 */
#include "Source/Canvas/VQColorDraw.h"

#include <QPainter>

void VQColorDraw::paint(QPainter& painter, const QTransform&)
{
    painter.fillRect(inq_widget_rect(painter), color);
}
