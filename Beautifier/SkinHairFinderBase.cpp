/*
 * Moves point and mask data between the finder's image types and the engine's maps, and limits a
 * skin mask by the face model's prior. The two copy functions share copy_rows and differ only in
 * scale. remove_non_skin_features warps the prior onto the face and uses it as an upper limit, so
 * it can lower skin values but not raise them.
 */
#include "Beautifier/SkinHairFinderBase.h"

#include "Beautifier/Beautifier3.h"
#include "Beautifier/MarkupData.h"
#include "Beautifier/Makeup/FindPointName.h"
#include "Beautifier/ModelData/ZbDataCache.h"
#include "Beautifier/PixelOps/B3PixelMapBlur.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZWarpGeometry.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// A one-layer image of the mask's size and a one-sample mask.
bool copyable(const HLXVisionLib::VImage& image, const ZGeneralPixelMap* mask)
{
    return mask && !mask->inq_is_empty() && mask->inq_samples_per_pixel() == 1 && image.inq_no_layers() == 1 &&
           int(image.inq_no_cols()) == mask->inq_width() && int(image.inq_no_rows()) == mask->inq_height() &&
           (mask->inq_bytes_per_sample() == 1 || mask->inq_bytes_per_sample() == 2);
}

// The image's rows run opposite to the mask's, so mask row 0 of 100 comes from image row 99. A
// source byte of 200 with shift 1 and scale 128 gives 100 on 8 bits or 25600 on 16. Maps that do
// not match are left unchanged.
void copy_rows(const HLXVisionLib::VImage& image, ZGeneralPixelMap* mask, int shift8, int scale16)
{
    if (!copyable(image, mask))
        return;
    const int w = mask->inq_width(), h = mask->inq_height();
    for (int i = 0; i < h; ++i) {
        const unsigned char* src = image.inq_data_ptr(unsigned(h - 1 - i), 0u);
        if (mask->inq_bytes_per_sample() == 1) {
            unsigned char* dst = mask->inq_row(i);
            for (int x = 0; x < w; ++x)
                dst[x] = static_cast<unsigned char>(src[x] >> shift8);
        } else {
            std::uint16_t* dst = mask->inq_row_as<std::uint16_t>(i);
            for (int x = 0; x < w; ++x)
                dst[x] = std::uint16_t(src[x] * scale16);
        }
    }
}

}  // namespace

HLXVisionLib::VPoint2DVec SkinHairFinderBase::get_points49_from_markup(const MarkupData* markup, int image_height)
{
    HLXVisionLib::VPoint2DVec out(49);
    if (!markup)
        return out;
    // The result keeps 49 entries: a point without a name or markup keeps its default value, so
    // the indices do not shift.
    for (int i = 0; i < 49; ++i) {
        const char* name = find_point_name(i, 255);
        if (!name)
            continue;
        const MarkupPoint* p = markup->find_point(ZString(name));
        if (p)
            out.set(unsigned(i), HLXVisionLib::VPoint2D(p->position, image_height));
    }
    return out;
}

void SkinHairFinderBase::copy_and_scale_skin_mask(const HLXVisionLib::VImage& image, ZGeneralPixelMap* mask)
{
    copy_rows(image, mask, 1, 128);
}

void SkinHairFinderBase::copy_mask(const HLXVisionLib::VImage& image, ZGeneralPixelMap* mask)
{
    copy_rows(image, mask, 0, 256);
}

void SkinHairFinderBase::remove_non_skin_features(ZGeneralPixelMap* skin, Beautifier3* engine)
{
    if (!skin || skin->inq_is_empty() || !engine || !engine->inq_face_visible())
        return;
    ZbDataCache& cache = engine->inq_model_cache() ? *engine->inq_model_cache() : ZbDataCache::inq_global();
    const std::shared_ptr<ZbData> d = cache.load_zb(engine->inq_face_info());
    const B3ShapeModel& shape = engine->inq_shape_model();
    const ZVector& points = d->first_prior_points;
    const ZVector& target = shape.inq_shape_data();
    // The loops below index points by target's size, so points must be at least as long.
    if (!d->first_prior || points.inq_size() < target.inq_size() || target.inq_size() < 2)
        return;
    ZIntRect r;
    for (int k = 0; k < 9; ++k) {
        const int i = shape.inq_head_loop(k);
        if (i < 0 || 2 * i + 1 >= points.inq_size())
            continue;
        r.set_union(ZIntVector2(int(points[2 * i]), int(points[2 * i + 1])));
    }
    if (r.inq_is_null())
        return;
    // The head's box grows by a quarter of its height on each side. It is warped before being cut
    // to the prior, so the prior's borders do not shrink the area treated in the skin mask.
    r.add_border((r.y1 - r.y0) / 4);
    ZIntRect r2 = ZWarpGeometry::warp_rect(r, points, target, shape.inq_template_triangles(), 5);
    r2.set_intersection(skin->inq_irect());
    ZIntRect pr = r;
    pr.set_intersection(d->first_prior->inq_irect());
    if (r2.inq_is_empty() || pr.inq_is_empty())
        return;
    const ZGeneralPixelMap prior(d->first_prior.get(), pr);
    ZGeneralPixelMap part(skin, r2);
    ZGeneralPixelMap t(part.inq_width(), part.inq_height(), zpf_y8);
    // Pixels the warp does not write keep 255, which gives a limit of 127 * 255 / 220 = 147. That
    // is above the 127 that copy_and_scale_skin_mask can produce, so such a mask stays unchanged
    // there.
    for (int y = 0; y < t.inq_height(); ++y)
        std::fill(t.inq_row(y), t.inq_row(y) + t.inq_width(), 255);
    const int n = target.inq_size() / 2;
    ZIntVector source(2 * n), dest(2 * n);
    for (int i = 0; i < n; ++i) {
        // Points become relative to the cut maps, in 1/256 pixel: x = 110.5 with pr.x0 = 100 gives
        // 2688.
        source[2 * i] = int((points[2 * i] - pr.x0) * 256), source[2 * i + 1] = int((points[2 * i + 1] - pr.y0) * 256);
        dest[2 * i] = int((target[2 * i] - r2.x0) * 256), dest[2 * i + 1] = int((target[2 * i + 1] - r2.y0) * 256);
    }
    t.warp(&prior, source, dest, shape.inq_template_triangles(), ZGeneralPixelMap::zwinding_all);
    // Softens the limit's edges in proportion to the face: an area 500 rows high gives 10.
    B3PixelMapBlur(&t).blur_mask((r2.y1 - r2.y0) / 50, -1, true);
    const bool wide = part.inq_bytes_per_sample() == 2;
    for (int y = 0; y < part.inq_height(); ++y) {
        const unsigned char* lim = t.inq_row(y);
        if (wide) {
            std::uint16_t* row = part.inq_row_as<std::uint16_t>(y);
            // The division comes before the factor 257, so both depths use the same 8-bit steps: a
            // limit byte of 110 gives 63, or 63 * 257 = 16191 here.
            for (int x = 0; x < part.inq_width(); ++x)
                row[x] = std::uint16_t(std::min<int>(row[x], 127 * lim[x] / 220 * 257));
        } else {
            unsigned char* row = part.inq_row(y);
            for (int x = 0; x < part.inq_width(); ++x)
                row[x] = static_cast<unsigned char>(std::min<int>(row[x], 127 * lim[x] / 220));
        }
    }
}
