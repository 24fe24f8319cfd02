// HairShape: points on the outline of a face's hair mask, each with the
// direction of the mask's gradient there (pointing into the hair) and the
// hair's thickness along it, and the outline moved outward or inward for the
// face warp.
//
// Masks are one-sample maps of 8 bits (zpf_y8) or 16 bits (zpf_y16); a
// sample is hair from half scale up (128, 32768). Points are x, y pairs in
// mask pixel coordinates; point k sits at elements 2k, 2k + 1.
#pragma once

#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"

#include <QList>

#include <vector>

class ZGeneralPixelMap;

namespace HLXVisionLib {
class VPoint2DVec;
struct VMeshTriangle;
}  // namespace HLXVisionLib

class HairShape
{
public:
    HairShape();
    ~HairShape();

    // Rebuilds every member from the mask; face_points are the face's
    // landmarks (no outline point is kept near them). A null mask or one of
    // another format warns and leaves the shape empty.
    void calc_hair_mesh(ZGeneralPixelMap* mask, ZIntRect face_rect, ZVector face_points, bool add_corners,
                        bool make_triangles, bool add_face_points, int count);
    // The points moved against their direction by amount (> 0: out of the
    // hair), or into the hair by at most a third of its thickness (< 0),
    // then smoothed along the outline. Empty for an empty shape.
    ZVector calc_transformed_hair(double amount) const;

    // Outline records of every step-th row and column, thinned; with
    // add_corners the mask's four corner pixels follow.
    static ZVector calc_hair_shape(ZGeneralPixelMap* mask, ZIntRect face_rect, const ZVector& face_points,
                                   bool add_corners, int count);
    // Per point the ascending indices of the other points closer than
    // 2 spacing.
    static QList<QList<int>> calc_near_points(const ZVector& points, double spacing);
    // Per point the unit mean gradient of the mask around it, (0, 0) where
    // it vanishes.
    static ZVector calc_hair_directions(ZGeneralPixelMap* mask, const ZVector& points);
    // Per point the distance along its direction to the far edge of the
    // hair (the mask border stops it too); 0 for a zero direction.
    static ZVector calc_min_shrinkage(ZGeneralPixelMap* mask, const ZVector& points, const ZVector& directions);
    // A constrained Delaunay triangulation whose corners are the last four
    // points; with constraint_triangles their edges are kept. Index triples
    // into points.
    static ZIntVector calc_triangles(const ZVector& points, int, int, const ZIntVector* constraint_triangles);

    // The triangulation helpers the face triangulation shares: for each
    // point a triangulation holds, the first of points within 1e-5 in x and
    // y (its own index when none is); triangles as mapped index triples.
    static std::vector<int> s_match_points(const HLXVisionLib::VPoint2DVec& found, const ZVector& points);
    static ZIntVector s_mapped_triangles(const std::vector<HLXVisionLib::VMeshTriangle>& triangles,
                                         const std::vector<int>& map);

    const ZVector& inq_points() const { return points; }
    const ZVector& inq_directions() const { return directions; }
    const ZVector& inq_min_shrinkage() const { return min_shrinkage; }
    const ZIntVector& inq_triangles() const { return triangles; }
    const QList<QList<int>>& inq_near_points() const { return near_points; }
    const ZIntRect& inq_rect() const { return rect; }
    double inq_spacing() const { return spacing; }
    int inq_width() const { return width; }
    int inq_height() const { return height; }

private:
    ZVector points;
    ZVector directions;
    ZVector min_shrinkage;
    ZIntVector triangles;
    ZIntRect rect;
    QList<QList<int>> near_points;
    double spacing = 0.0;
    int width = 0;
    int height = 0;
};
