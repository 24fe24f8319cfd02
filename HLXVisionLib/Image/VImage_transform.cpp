// VImage: resizing, turns and cut-outs through the plane transforms' image
// warps, and pasting through the image warper.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

const double k_pi = 3.141592653589793;

// A box of at least one whole output pixel whose image with layers fits;
// false, with a warning for numbers that are not usable, otherwise.
bool usable_box(double w, double h, unsigned int layers, const char* who)
{
    if (!std::isfinite(w) || !std::isfinite(h)) {
        VWarn("%s -- the size is not a usable number\n", who);
        return false;
    }
    if (w <= 0 || h <= 0)
        return false;
    if (std::ceil(w) * std::ceil(h) * std::max(1u, layers) > 2147483647.0) {
        VWarn("%s -- image of %.0f x %.0f x %u is too large\n", who, std::ceil(h), std::ceil(w), layers);
        return false;
    }
    return true;
}

// Checks only that the numbers are finite; a rectangle of zero or negative size passes here and is
// left to the later steps.
bool usable_rect(const VRect& r, const char* who)
{
    if (!std::isfinite(r.width) || !std::isfinite(r.height) || !std::isfinite(r.angle) || !std::isfinite(r.center.x) ||
        !std::isfinite(r.center.y)) {
        VWarn("%s -- the rectangle is not a usable number\n", who);
        return false;
    }
    return true;
}

}  // namespace

// --- Resizing -----------------------------------------------------------------------------------

VImage VImage::inq_resize(double w, double h) const
{
    if (!usable_box(w, h, inq_no_layers(), "VImage::inq_resize") || count == 0)
        return VImage();
    const VRect box(w, h);
    VTransform2DAff t;
    t.compute(VRect(*this), box);
    return t.apply_to_image(*this, box);
}

VImage VImage::inq_resize(double f) const
{
    return inq_resize(inq_no_cols() * f, inq_no_rows() * f);
}

VImage VImage::inq_resize(const VImage& like) const
{
    return inq_resize(static_cast<double>(like.inq_no_cols()), static_cast<double>(like.inq_no_rows()));
}

// Only the size of r counts, not its centre or angle. The sides are rounded down, so 100.7 gives
// 100 columns and a side below 1 gives 0, hence an empty image.
VImage VImage::inq_resize(const VRect& r) const
{
    return inq_resize(std::floor(r.width), std::floor(r.height));
}

// The longer side becomes m and the other follows: 4000 x 3000 with m = 1000 has s = 0.25 and
// gives 1000 x 750. The test for an empty image has to come first, as both sides may be 0 and s
// divides by the larger.
VImage VImage::inq_resize_to_max_dim(double m) const
{
    if (count == 0)
        return VImage();
    const double s = m / std::max(inq_no_cols(), inq_no_rows());
    return inq_resize(inq_no_cols() * s, inq_no_rows() * s);
}

VImage VImage::inq_resize_to_height(double h) const
{
    if (count == 0)
        return VImage();
    const double s = h / inq_no_rows();
    return inq_resize(inq_no_cols() * s, inq_no_rows() * s);
}

void VImage::resize(double f)
{
    // A factor of exactly 1 skips the resampling and leaves the pixels as they are.
    if (f != 1.0)
        *this = inq_resize(f);
}

// When inq_resize refuses the size, its empty result is assigned and the old picture is gone. The
// same holds for the other in-place forms that assign an inq_ result.
void VImage::resize(double w, double h)
{
    *this = inq_resize(w, h);
}

void VImage::resize(const VImage& like)
{
    *this = inq_resize(like);
}

void VImage::resize_to_height(double h)
{
    *this = inq_resize_to_height(h);
}

void VImage::resize_to_max_dim(double m)
{
    *this = inq_resize_to_max_dim(m);
}

// --- Turns --------------------------------------------------------------------------------------

VImage VImage::inq_rotate(double angle, VImageClipType clip) const
{
    if (!std::isfinite(angle)) {
        VWarn("VImage::inq_rotate -- the angle is not a number\n");
        return VImage();
    }
    if (count == 0)
        return VImage();
    VTransform2DEuc t;
    t.set_rotate_around(VPoint2D(inq_no_cols() / 2.0, inq_no_rows() / 2.0), angle);
    const VRect own(*this);
    const VRect box = clip == V_CLIP_NONE ? own : VRect::inq_clipping_rect(t.apply(own), clip);
    if (!usable_box(box.width, box.height, inq_no_layers(), "VImage::inq_rotate"))
        return VImage();
    return t.apply_to_image(*this, box);
}

void VImage::rotate(double angle, VImageClipType clip)
{
    *this = inq_rotate(angle, clip);
}

// Takes degrees, unlike rotate(). rotate_quarter gets the first try, and when it declines the turn
// is resampled. A non-finite angle leaves the picture unchanged, where rotate() would empty it.
void VImage::rotate_fast(double degrees)
{
    if (!std::isfinite(degrees)) {
        VWarn("VImage::rotate_fast -- the angle is not a number\n");
        return;
    }
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined.
    if (std::fabs(degrees) < 2147483648.0 && rotate_quarter(static_cast<int>(degrees)))
        return;
    rotate(degrees * k_pi / 180, V_CLIP_EXTERNAL);
}

VImage VImage::inq_rotate_fast(double degrees) const
{
    // rotate_fast on a copy, without making the copy first for the exact
    // turns.
    VImage out;
    if (std::isfinite(degrees) && std::fabs(degrees) < 2147483648.0 &&
        turned_quarter(static_cast<int>(degrees), &out))
        return out;
    // Reached for the turns turned_quarter declines and for a non-finite angle; in the latter case
    // rotate_fast gives the warning and the result is an unchanged copy.
    out = *this;
    out.rotate_fast(degrees);
    return out;
}

VImage VImage::inq_clip_to_rect(const VRect& rect, VImageClipType clip) const
{
    if (clip == V_CLIP_NONE) {
        VWarn("VImage::inq_clip_to_rect -- makes no sense to clip to the original\n");
        return VImage();
    }
    if (!usable_rect(rect, "VImage::inq_clip_to_rect") || count == 0)
        return VImage();
    const VRect box = VRect::inq_clipping_rect(rect, clip);
    if (!usable_box(box.width, box.height, inq_no_layers(), "VImage::inq_clip_to_rect"))
        return VImage();
    // The identity moves no point, so the cut is decided by the box alone.
    VTransform2DEuc identity;
    identity.set_identity();
    return identity.apply_to_image(*this, box);
}

// --- Cut-outs and pasting -----------------------------------------------------------------------

VImage VImage::inq_cut_out_rect(const VRect& rect) const
{
    if (!usable_rect(rect, "VImage::inq_cut_out_rect"))
        return VImage();
    // An upright rectangle goes to cut_out_aligned, without the warp. The comparison is exact, so
    // even a tiny angle takes the resampling path below.
    if (rect.angle == 0)
        return cut_out_aligned(rect);
    const VRect upright(rect.width, rect.height);
    if (!usable_box(upright.width, upright.height, inq_no_layers(), "VImage::inq_cut_out_rect") || count == 0)
        return VImage();
    // The motion carries the turned rectangle onto an upright one of the same width and height, so
    // the cut-out is turned but not scaled.
    const VTransform2DEuc t(rect, upright);
    return t.apply_to_image(*this, upright);
}

void VImage::cut_out_rect(const VRect& rect)
{
    *this = inq_cut_out_rect(rect);
}

VImage VImage::inq_cut_out_quad(const VQuad& quad, int w, int h) const
{
    if (!usable_box(w, h, inq_no_layers(), "VImage::inq_cut_out_quad") || count == 0)
        return VImage();
    const VRect box(w, h);
    // One column per point, x in row 0 and y in row 1. Four point pairs give eight equations, just
    // enough for the eight free numbers of a projective map.
    VArray in(2, 4), out(2, 4);
    const VPoint2D from[4] = {quad.inq_corner1(), quad.inq_corner2(), quad.inq_corner3(), quad.inq_corner4()};
    // VQuad and VRect number their corners differently: quad corners 1, 2, 3, 4 belong to box
    // corners 1, 3, 4, 2. Pairing equal numbers would give a crossed map.
    const VPoint2D to[4] = {box.inq_corner1(), box.inq_corner3(), box.inq_corner4(), box.inq_corner2()};
    for (int k = 0; k < 4; ++k) {
        *in.inq_data_ptr(0, k) = from[k].x;
        *in.inq_data_ptr(1, k) = from[k].y;
        *out.inq_data_ptr(0, k) = to[k].x;
        *out.inq_data_ptr(1, k) = to[k].y;
    }
    VTransform2DProj p;
    if (!p.compute_exact(in, out)) {
        VWarn("VImage::inq_cut_out_quad -- the quadrilateral has no projective map onto the image\n");
        return VImage();
    }
    return p.apply_to_image(*this, box);
}

VImage VImage::inq_insert_rect(const VRect& rect, const VImage& patch) const
{
    return VWarpImage::insert_rect_into_image(*this, rect, patch);
}

void VImage::insert_rect(const VRect& rect, const VImage& patch)
{
    *this = inq_insert_rect(rect, patch);
}

}  // namespace HLXVisionLib
