// VPlanarMeshWarp: the piecewise-affine warp of a colour image (three
// layers) through a triangle mesh, read from and written to the image's
// planes themselves. The mesh rasteriser of the core pixel maps steps the
// triangles' edges and spans exactly as for the colour-map warp; only the
// per-span sampling differs, one bilinear sum per plane instead of one per
// interleaved pixel. The result is the colour-map warp's byte for byte
// (VWarpImage::non_linear_warp over the mesh: an opaque bilinear sample per
// channel, pixels no triangle covers 0, colour type not set), without the
// two interleaved copies of picture and result that warp makes.
//
//   VImage out = VPlanarMeshWarp::warp(photo, mesh, moved_points, photo.inq_rect());
//
// Other layer counts, and sizes the rasteriser does not draw, go to
// VWarpImage::non_linear_warp as they are.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

namespace HLXVisionLib {

class VMesh;

class VPlanarMeshWarp
{
public:
    // The mesh's triangles, from its cached points onto the same vertices
    // in target_points, over rect (pixel (0, 0) is rect's corner 1, the
    // size rect's truncated), in parallel bands. The mesh is not refreshed.
    static VImage warp(const VImage& source, const VMesh& mesh, const VPoint2DVec& target_points, VRect rect);
    // The same into *result, whose memory is kept when it already holds as
    // many bytes (a warp repeated into one image pays no fresh pages); a
    // result that is the source itself gets new memory.
    static void warp(const VImage& source, const VMesh& mesh, const VPoint2DVec& target_points, VRect rect,
                     VImage* result);
};

}  // namespace HLXVisionLib
