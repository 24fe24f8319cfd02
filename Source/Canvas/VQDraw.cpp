/*
 * Supplies default behaviour, no hit, layer 0 and empty drag steps, so a drawable overrides just
 * what it needs. The helpers work through m_canvas and have a fallback for when it is null.
 */
#include "Source/Canvas/VQDraw.h"

#include "Source/Canvas/VQCanvas.h"

#include <QPaintDevice>
#include <QPainter>

double VQDraw::inq_distance(const QPointF&)
{
    return -1.0;
}

int VQDraw::inq_layer()
{
    return m_layer;
}

void VQDraw::set_layer(int layer)
{
    m_layer = layer;
}

bool VQDraw::inq_keep_hit()
{
    return true;
}

void VQDraw::hit(const QTransform&) {}
void VQDraw::unhit(const QTransform&) {}
void VQDraw::start_drag(const QTransform&) {}
void VQDraw::drag(const QTransform&, const QPointF&, bool) {}
void VQDraw::end_drag(const QTransform&) {}
void VQDraw::abort_drag(const QTransform&) {}

void VQDraw::set_painter_transform(QPainter& painter, const QTransform& t)
{
    painter.save();
    // With true, points go through t first and then the painter's earlier transform. Each call
    // needs a matching restore_painter_transform.
    painter.setTransform(t, true);
}

void VQDraw::restore_painter_transform(QPainter& painter)
{
    painter.restore();
}

bool VQDraw::release_from_canvas()
{
    if (!m_canvas)
        return true;
    // Any other result means the canvas did not hand this drawable back, so the caller must not
    // delete it.
    return m_canvas->remove(this) == this;
}

double VQDraw::inq_screen_scale() const
{
    return m_canvas ? m_canvas->m_logical_dpi / 100.0 : 1.0;
}

int VQDraw::scaled_width(double w) const
{
    // At 96 dpi a width of 2 gives 1.92 and so 1; at 150 dpi it gives 3.
    return static_cast<int>(inq_screen_scale() * w);
}

void VQDraw::repaint_rect(const QRect& r) const
{
    if (m_canvas)
        m_canvas->update(r);
}

QRect VQDraw::inq_widget_rect(const QPainter& painter) const
{
    // The canvas size comes first because the painter's device need not be the widget itself.
    if (m_canvas)
        return QRect(0, 0, m_canvas->width(), m_canvas->height());
    const QPaintDevice* device = painter.device();
    return device ? QRect(0, 0, device->width(), device->height()) : QRect();
}
