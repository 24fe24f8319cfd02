#include "HLXVisionLib/Processing/VWarpImage.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// trunc(v) held to 0 .. limit (not a number gives 0).
long long clamped_trunc(double v, long long limit)
{
    if (!(v > 0))
        return 0;
    if (v >= static_cast<double>(limit))
        return limit;
    return static_cast<long long>(v);
}

}  // namespace

VImage VWarpImage::insert_quad_into_image(const VImage& target, const VQuad& place, const VImage& inserted)
{
    VImage result(target);
    if (target.inq_no_layers() != inserted.inq_no_layers()) {
        VWarn("VWarpImage::insert_quad_into_image -- the images have different numbers of channels\n");
        return result;
    }
    if (target.inq_no_elements() == 0 || inserted.inq_no_elements() == 0)
        return result;
    const VRect r(inserted);
    const VQuad own(r.inq_corner1(), r.inq_corner3(), r.inq_corner4(), r.inq_corner2());
    const VTransform2DProj p(own, place);
    const VTransform2DProj q = p.inq_inverse();
    const VImage warped = p.apply_to_image(inserted, VRect(target));
    if (warped.inq_no_rows() < target.inq_no_rows() || warped.inq_no_cols() < target.inq_no_cols() ||
        warped.inq_no_layers() != target.inq_no_layers())
        return result;
    const long long cols = target.inq_no_cols(), rows = target.inq_no_rows();
    const long long i0 = clamped_trunc(place.inq_leftmost(), cols), i1 = clamped_trunc(place.inq_rightmost(), cols);
    const long long j0 = clamped_trunc(place.inq_topmost(), rows), j1 = clamped_trunc(place.inq_bottommost(), rows);
    for (long long j = j0; j < j1; ++j)
        for (long long i = i0; i < i1; ++i) {
            const VPoint2D back = q.apply(VPoint2D(static_cast<double>(i), static_cast<double>(j)));
            if (!back.inq_is_set() || !r.inq_contains_point(back))
                continue;
            for (unsigned int l = 0; l < target.inq_no_layers(); ++l)
                result.set(static_cast<unsigned int>(j), static_cast<unsigned int>(i), l,
                           warped.inq(static_cast<unsigned int>(j), static_cast<unsigned int>(i), l));
        }
    return result;
}

VImage VWarpImage::insert_rect_into_image(const VImage& target, const VRect& place, const VImage& inserted)
{
    const VQuad quad(place.inq_corner1(), place.inq_corner3(), place.inq_corner4(), place.inq_corner2());
    return insert_quad_into_image(target, quad, inserted);
}

}  // namespace HLXVisionLib
