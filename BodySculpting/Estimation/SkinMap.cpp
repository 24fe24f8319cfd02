#include "BodySculpting/Estimation/SkinMap.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// A pyramid over the map with every level built.
ZMipMap* new_full_mip_map(const ZGeneralPixelMap* map)
{
    auto* mip = new ZMipMap(map, true, false);
    mip->ensure_all_levels();
    return mip;
}

ZGeneralPixelMap* copy_of(const ZGeneralPixelMap* map)
{
    return map ? new ZGeneralPixelMap(*map) : nullptr;
}

}  // namespace

SkinMap::SkinMap() = default;

SkinMap::SkinMap(const VImage& probability)
{
    set_skin_probability(probability);
}

SkinMap::SkinMap(const SkinMap& other)
{
    copy_from(other);
}

SkinMap& SkinMap::operator=(const SkinMap& other)
{
    if (this != &other) {
        release();
        copy_from(other);
    }
    return *this;
}

SkinMap::~SkinMap()
{
    release();
}

void SkinMap::release()
{
    // Each pyramid before the map it is built over.
    delete probability_mip_map;
    delete probability_map;
    delete brushed_mip_map;
    delete brushed_map;
    probability_mip_map = nullptr;
    probability_map = nullptr;
    brushed_mip_map = nullptr;
    brushed_map = nullptr;
}

// Every map the source holds is copied, also the brushed layer of a map
// that has no probability yet: a copy never drops the user's strokes.
void SkinMap::copy_from(const SkinMap& other)
{
    initialised_flag = other.initialised_flag;
    threshold = other.threshold;
    face_ellipse = other.face_ellipse;
    probability_map = copy_of(other.probability_map);
    if (probability_map)
        probability_mip_map = new_full_mip_map(probability_map);
    brushed_map = copy_of(other.brushed_map);
    if (brushed_map)
        brushed_mip_map = new_full_mip_map(brushed_map);
}

ZGeneralPixelMap* SkinMap::new_map_from(const VImage& probability)
{
    const int w = static_cast<int>(probability.inq_no_cols());
    const int h = static_cast<int>(probability.inq_no_rows());
    auto* map = new ZGeneralPixelMap(w, h, zpf_y8);
    for (int r = 0; r < h; ++r)
        std::memcpy(map->inq_row(h - 1 - r), probability.inq_data_ptr(static_cast<unsigned int>(r), 0u),
                    static_cast<size_t>(w));
    return map;
}

bool SkinMap::set_skin_probability(const VImage& probability)
{
    if (probability.inq_no_cols() == 0 || probability.inq_no_rows() == 0) {
        VWarn("SkinMap::set_skin_probability -- the probability image is empty\n");
        return false;
    }
    if (probability.inq_no_layers() != 1) {
        VWarn("SkinMap::set_skin_probability -- the probability image has %u layers, not one\n",
              probability.inq_no_layers());
        return false;
    }
    delete probability_mip_map;
    delete probability_map;
    probability_map = new_map_from(probability);
    probability_mip_map = new_full_mip_map(probability_map);
    const int w = probability_map->inq_width(), h = probability_map->inq_height();
    if (brushed_map && (brushed_map->inq_width() != w || brushed_map->inq_height() != h)) {
        delete brushed_mip_map;
        delete brushed_map;
        brushed_mip_map = nullptr;
        brushed_map = nullptr;
    }
    if (!brushed_map) {
        brushed_map = new ZGeneralPixelMap(w, h, zpf_y8);
        brushed_map->fill(inq_default_brushed_value());
        brushed_mip_map = new_full_mip_map(brushed_map);
    }
    initialised_flag = true;
    set_face_ellipse();
    return true;
}

void SkinMap::set_extended_face_ellipse(const VEllipse& ellipse)
{
    face_ellipse = ellipse;
    set_face_ellipse();
}

void SkinMap::set_face_ellipse() const
{
    if (!initialised_flag || !probability_map || face_ellipse.axis_a == 0.0 || face_ellipse.axis_b == 0.0)
        return;
    if (!std::isfinite(face_ellipse.axis_a) || !std::isfinite(face_ellipse.axis_b) ||
        !std::isfinite(face_ellipse.angle) || !std::isfinite(face_ellipse.centre.x) ||
        !std::isfinite(face_ellipse.centre.y)) {
        VWarn("SkinMap::set_face_ellipse -- the face ellipse is not finite\n");
        return;
    }
    const int w = probability_map->inq_width(), h = probability_map->inq_height();
    // The image pixels of the ellipse's axis-aligned box, rounded outwards
    // and clipped to the map.
    const VRect box = face_ellipse.inq_bounding_box().inq_external_aligned_rect();
    const double x_lo = std::max(0.0, std::floor(box.inq_min_x()));
    const double x_hi = std::min(static_cast<double>(w - 1), std::ceil(box.inq_max_x()));
    const double y_lo = std::max(0.0, std::floor(box.inq_min_y()));
    const double y_hi = std::min(static_cast<double>(h - 1), std::ceil(box.inq_max_y()));
    if (x_lo > x_hi || y_lo > y_hi)
        return;
    const int x0 = static_cast<int>(x_lo), x1 = static_cast<int>(x_hi);
    const int y0 = static_cast<int>(y_lo), y1 = static_cast<int>(y_hi);
    const VTransform2DAff to_ellipse = face_ellipse.inq_coord_transform();
    for (int y = y0; y <= y1; ++y) {
        unsigned char* row = probability_map->inq_row(h - 1 - y);
        for (int x = x0; x <= x1; ++x) {
            const VPoint2D q = to_ellipse.apply(VPoint2D(x, y));
            if (q.x * q.x + q.y * q.y < 0.25)
                row[x] = 0;
        }
    }
    // Map rows h - 1 - y1 .. h - 1 - y0, half-open.
    probability_mip_map->update(ZIntRect(ZIntVector2(x0, h - 1 - y1), ZIntVector2(x1 + 1, h - y0)));
}

}  // namespace BodySculpting
