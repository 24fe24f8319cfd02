/*
 * Draws a mesh as the edges of its triangles, mapping the corners itself so that zoom does not
 * widen the pens. The mesh is read through a borrowed pointer at each paint, so it must stay alive
 * until set_mesh replaces it.
 */
#include "Source/Canvas/VQMeshDraw.h"

#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QPainter>

using HLXVisionLib::VMeshTriangle;
using HLXVisionLib::VPoint2DVec;

QRect VQMeshDraw::inq_bounds(const QTransform&) const
{
    if (!mesh)
        return QRect();
    return HLXVisionLib::VRect(mesh->inq_point_vec(), true).to_q_rect();
}

void VQMeshDraw::paint(QPainter& painter, const QTransform& view)
{
    if (!show || !mesh)
        return;
    const VPoint2DVec& points = mesh->inq_point_vec();
    const int n = static_cast<int>(points.inq_no_points());
    // The black width is cut to a whole number while the coloured one keeps its fraction: 1.4
    // gives 2 and 1.4.
    const QPen black(QBrush(QColor(0, 0, 0, 255)), static_cast<int>(2.0 * line_width));
    const QPen pen(QBrush(color), line_width);
    painter.setBrush(Qt::NoBrush);
    for (unsigned int t = 0; t < mesh->inq_no_triangles(); ++t) {
        const VMeshTriangle& tri = mesh->inq_mesh_triangle(t);
        // A triangle with an index outside the point list is skipped whole; the rest are still
        // drawn.
        if (tri.i0 < 0 || tri.i1 < 0 || tri.i2 < 0 || tri.i0 >= n || tri.i1 >= n || tri.i2 >= n)
            continue;
        const QPointF a = view.map(points[tri.i0].to_qpointf());
        const QPointF b = view.map(points[tri.i1].to_qpointf());
        const QPointF c = view.map(points[tri.i2].to_qpointf());
        // An edge shared by two triangles is drawn twice, and the coloured pass of the later one
        // leaves it coloured.
        painter.setPen(black);
        painter.drawLine(a, b);
        painter.drawLine(b, c);
        painter.drawLine(c, a);
        painter.setPen(pen);
        painter.drawLine(a, b);
        painter.drawLine(b, c);
        painter.drawLine(c, a);
    }
}
