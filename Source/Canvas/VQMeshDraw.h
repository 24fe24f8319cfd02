// VQMeshDraw: the triangle edges of a mesh, each over a black edge of twice
// its width; widths are widget pixels. The mesh is not owned. A shown mesh
// drawable without a mesh draws nothing.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include <QColor>

namespace HLXVisionLib {
class VMesh;
}

class VQMeshDraw : public VQDraw
{
public:
    VQMeshDraw() = default;
    VQMeshDraw(const QColor& c, double width) : color(c), line_width(width) {}

    void set_mesh(const HLXVisionLib::VMesh* m) { mesh = m; }
    // The box of the mesh points in canvas coordinates; the transform is not
    // applied.
    QRect inq_bounds(const QTransform& view) const;

    void paint(QPainter& painter, const QTransform& view) override;
    void update(const QTransform&) override {}
    int inq_type() override { return 10; }

    QColor color{255, 0, 0, 255};
    double line_width = 1.0;
    const HLXVisionLib::VMesh* mesh = nullptr;
    bool show = true;
};
