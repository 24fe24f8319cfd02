// BulgesWarper: brings the persons' bulges into the body warp.
//
// warp_bulges flattens each active bulge in the unwarped mesh: the mesh
// points inside a bulge's region (its active estimated run followed by the
// run's targets reversed, closed and widened by 3 px along the joint
// normals, winding fill), or within 3 px of that outline, are moved
// by a moving-least-squares affine map (alpha 1) from the estimated points to
// their targets. A mesh point within 1 px of a body control point and more
// than 1 px from every estimated point is a fixed pair of that map and stays
// exactly where it is.
//
// inq_bulge_corrected_body_points gives the persons' warp contours with the
// bulges' markup points inserted into both the edited and the original
// contours, so that those points become control points and mesh vertices
// and the two contour lists keep equal point counts. Bulge i of a person
// belongs to that person's warp contour i.
//
// No state; the region test runs an OpenMP loop over the mesh points.
#pragma once

#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

namespace BodySculpting {

class BodyModels;

class BulgesWarper
{
public:
    // The mesh points with the active bulges of the persons flattened: a
    // list of the same length. No persons, or no active bulge, give the
    // mesh points back.
    static HLXVisionLib::VPoint2DVec warp_bulges(const HLXVisionLib::VPoint2DVec& control_points,
                                                 const HLXVisionLib::VPoint2DVec& mesh_points,
                                                 BodyModels* persons);

    // The edited persons' warp contours (measured against the original
    // persons) when warped is set, else the original persons' own, each
    // with the markup points of the edited persons' bulges inserted: all
    // markup points in bulge-buster mode, otherwise the active ones. A point
    // within 0.01 of an existing vertex position inserts nothing. Missing
    // persons, or fewer original than edited persons, warn and give no
    // contours.
    static HLXVisionLib::VContourVec inq_bulge_corrected_body_points(bool warped, const BodyModels* original,
                                                                     BodyModels* edited, bool bulge_buster_mode);
};

}  // namespace BodySculpting
