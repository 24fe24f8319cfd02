// VWarpImage: resampling of photographs through a piecewise-affine triangle
// mesh, a projective quadrilateral or a rectangle. Every operation is
// static; the per-pixel work is the core pixel maps' triangle rasteriser,
// which these functions feed with vertices in 24.8 fixed point (y flipped
// into the maps' bottom-up rows), flat triangle index lists, the target
// rectangle and one clipping band per worker thread.
//
//   VImage out = VWarpImage::non_linear_warp(photo, mesh, moved_points, VRect(photo));
//   VWarpImage::warp_image(&pyramid, &view, content, mesh, moved_points);
//
// Pixels that no triangle covers are 0 in every warp into a new image. The
// display operations (warp_image, render_image) draw straight into the
// caller's pixel map; the parallel ones split it into disjoint bands, so
// the map is not to be touched by another thread meanwhile.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include "ZLibrary/Geometry/ZIntRect.h"

#include <vector>

class ZGeneralPixelMap;
class ZMipMap;
struct Z8_Pixel_tag;

namespace HLXVisionLib {

class VMesh;
class VQuad;

class VWarpImage
{
public:
    VWarpImage() = default;

    // --- Pasting ------------------------------------------------------------
    // A copy of target with inserted pasted into place: the projective map
    // from inserted's corners (top left, top right, bottom right, bottom
    // left) onto place's corners 1 to 4 warps it, and every whole pixel
    // (x, y) of target within place's extent (bounds truncated, upper ends
    // exclusive) whose point maps back inside inserted's rectangle takes
    // the warped values in all layers. Images of different layer counts
    // warn and give an unchanged copy.
    static VImage insert_quad_into_image(const VImage& target, const VQuad& place, const VImage& inserted);
    // The same for the rectangle's corners (top left, top right, bottom
    // right, bottom left).
    static VImage insert_rect_into_image(const VImage& target, const VRect& place, const VImage& inserted);
    // The array target as an image (values rounded and held to 0..255); an
    // inserted image of three layers is pasted into layers 0 to 2 (those the
    // target has), any other into layer 0 only.
    static VImage insert_quad_into_image(const VArray& target, const VQuad& place, const VImage& inserted);
    static VImage insert_rect_into_image(const VArray& target, const VRect& place, const VImage& inserted);

    // --- Warps into new images --------------------------------------------------
    // The source triangulated over its points and each triangle drawn onto
    // the triangle of the same points in target_points (both orientations),
    // over rect: pixel (0, 0) of the result is rect's corner 1, its size is
    // rect's, truncated. Point k of one list goes with point k of the other.
    static VImage non_linear_warp(const VImage& source, const VPoint2DVec& source_points,
                                  const VPoint2DVec& target_points, VRect rect);
    static VImage non_linear_warp(const VImage& source, const std::vector<VPoint2D>& source_points,
                                  const std::vector<VPoint2D>& target_points, VRect rect);
    // Through an image: values rounded and held to 0..255.
    static VArray non_linear_warp(const VArray& source, const VPoint2DVec& source_points,
                                  const VPoint2DVec& target_points, VRect rect);
    // A single-layer label image, sampled at the nearest source pixel so
    // that no two labels blend; values beyond 0..65535 are held to it. The
    // result has the input's size.
    static VArrayInt non_linear_warp(const VArrayInt& labels, const VPoint2DVec& source_points,
                                     const VPoint2DVec& target_points, VRect rect);
    // The mesh's triangles, from its cached points onto the same vertices
    // in target_points, over rect, in parallel bands. The mesh is not
    // refreshed.
    static VImage non_linear_warp(const VImage& source, const VMesh& mesh, const VPoint2DVec& target_points,
                                  VRect rect);

    // --- Drawing into pixel maps ---------------------------------------------------
    // The pyramid warped from the mesh onto target_points into target, where
    // content (source pixel coordinates) is fitted into target's rectangle
    // (transform_to_target_image); the rest of target is filled with grey
    // 45 (colour maps, alpha 255) or 0 (8-bit grey maps).
    static void warp_image(ZMipMap* source, ZGeneralPixelMap* target, const VRect& content, const VMesh& mesh,
                           const VPoint2DVec& target_points);
    // The map as a pyramid of one level.
    static void warp_image(ZGeneralPixelMap* source, ZGeneralPixelMap* target, const VRect& content,
                           const VMesh& mesh, const VPoint2DVec& target_points);
    // The unwarped picture, content fitted into target, the rest filled with
    // fill (its red component in 8-bit grey maps).
    static void render_image(ZMipMap* source, ZGeneralPixelMap* target, const VRect& content,
                             const Z8_Pixel_tag& fill);
    // The quad of the picture over the whole of target: corner 1 to the top
    // left, 2 top right, 3 bottom right, 4 bottom left.
    static void render_image(ZMipMap* source, ZGeneralPixelMap* target, const VQuad& quad);
    // source_rect of the picture onto target_rect of target.
    static void render_image(ZMipMap* source, ZGeneralPixelMap* target, const VRect& source_rect,
                             const VRect& target_rect);

    // --- Placement ------------------------------------------------------------
    // The points of the source picture carried to where content lands when
    // fitted, centred, into target, with the source origin moved onto a
    // whole target pixel. A content rectangle without area warns and gives
    // an empty list.
    static VPoint2DVec transform_to_target_image(const VPoint2DVec& points, const VRect& target,
                                                 const VRect& content);
    // Where image lands in target: its corners 1 and 4 carried by
    // transform_to_target_image (corner 4 rounded when round is true).
    static VRect inq_image_content_rect_within_target_image(const VRect& image, const VRect& target,
                                                            const VRect& content, bool round);
    // area becomes its overlap with target; the result cuts it into one
    // band of rows per thread (VInqMaxThreads), in the maps' bottom-up rows.
    // An area edge or height within 1e-3 pixels of a whole pixel counts as
    // on it, so a view a hair off keeps the picture's edge row.
    static std::vector<ZIntRect> calculate_clipping_rects(VRect& area, const VRect& target);
};

}  // namespace HLXVisionLib
