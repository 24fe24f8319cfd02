// B3PixelOps: the iris search and the eye statistics.
#include "Beautifier/Engine/Iris.h"
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "Beautifier/PixelOps/CalcWhitenDataPixelOperation.h"
#include "Beautifier/PixelOps/EyeWhitenData.h"
#include "Beautifier/PixelOps/FindIrisOperation.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

namespace {

// An eye counts as absent when either run is missing or the first index is -1. The tests go from
// the outside in, so no null pointer is followed.
bool has_contour(const int* const* const* contours, int eye)
{
    return contours && contours[eye] && contours[eye][0] && contours[eye][1] && contours[eye][0][0] != -1;
}

// The eye operations' depth: 8-bit BGRA or 16-bit BGRA; others are refused.
bool eye_map_ok(const ZGeneralPixelMap* map, const char* name)
{
    if (!map || map->inq_is_empty())
        return false;
    const zpixelformat_t f = map->inq_pixelformat();
    if (f != zpf_bgra8 && f != zpf_bgra16) {
        VWarn("B3PixelOps::%s -- the map is not 8-bit or 16-bit BGRA\n", name);
        return false;
    }
    return true;
}

// Searches the chosen eyes in turn with one operation built from the seed; eye -1 means both. For
// each eye set_up must succeed before apply_region walks the whole map, and decide then delivers
// the result. An eye that is skipped keeps its Iris unchanged.
template <class T>
void find_iris_typed(ZGeneralPixelMap* map, const ZVector& points, const int* const* const* contours, Iris* irises,
                     double size, int eye, bool profile, int seed)
{
    FindIrisOperation<T> op(seed);
    for (int e = 0; e < 2; ++e) {
        if ((eye != -1 && eye != e) || !has_contour(contours, e))
            continue;
        if (!op.set_up(points, contours[e], size))
            continue;
        op.apply_region(map, 0, 0, map->inq_width(), map->inq_height(), 0.0, 0.0, points, contours[e], 5, 0, 0);
        op.decide(&irises[e], profile);
    }
}

template <class T>
void calc_eye_data_typed(const ZGeneralPixelMap* map, const ZVector& points, const int* const* const* contours,
                         const ZIntRect& area, const ZIntRect& placement, const Iris* irises, EyeWhitenData* data)
{
    const int x0 = area.x0 - placement.x0, y0 = area.y0 - placement.y0;
    const int x1 = area.x1 - placement.x0, y1 = area.y1 - placement.y0;
    for (int e = 0; e < 2; ++e) {
        // A non-zero white_count marks data already gathered, so that eye is neither measured nor
        // finished a second time.
        if (data[e].white_count != 0)
            continue;
        if (has_contour(contours, e) && !area.inq_is_null()) {
            CalcWhitenDataPixelOperation<T> op(&irises[e], &data[e]);
            // The analysis driver reads the map only.
            op.apply_region(const_cast<ZGeneralPixelMap*>(map), x0, y0, x1, y1, 0.0, 0.0, points, contours[e], 5, 0,
                            64);
        }
        // Runs even when the eye has no contour or the area is null, so data without new
        // measurements is finished too.
        CalcWhitenDataPixelOperation<T>::s_finish(&data[e]);
    }
}

// Keeps the int subtractions in calc_eye_data_typed from overflowing. With area.x0 at 2000000000
// and placement.x0 at -2000000000 the difference is 4000000000, more than a 32-bit int holds; here
// it is computed in 64 bits and refused. Mixed x and y pairs are tested as well, which is stricter
// than the subtractions need.
bool rect_fits(const ZIntRect& area, const ZIntRect& placement)
{
    const long long limit = 1LL << 30;
    for (long long v : {(long long)area.x0, (long long)area.y0, (long long)area.x1, (long long)area.y1})
        for (long long p : {(long long)placement.x0, (long long)placement.y0})
            if (v - p > limit || v - p < -limit)
                return false;
    return true;
}

}  // namespace

// Selects the sample type from the map's depth. A null irises or an eye outside -1 to 1 returns
// without a warning.
void B3PixelOps::find_iris(ZGeneralPixelMap* map, const ZVector& points, const int* const* const* contours,
                           Iris* irises, double size, int eye, bool profile, int seed)
{
    if (!irises || eye < -1 || eye > 1 || !eye_map_ok(map, "find_iris"))
        return;
    if (map->inq_pixelformat() == zpf_bgra8)
        find_iris_typed<unsigned char>(map, points, contours, irises, size, eye, profile, seed);
    else
        find_iris_typed<unsigned short>(map, points, contours, irises, size, eye, profile, seed);
}

// irises and data must each hold two entries, one per eye, even if only one eye has a contour.
void B3PixelOps::calc_eye_data(const ZGeneralPixelMap* map, const ZVector& points,
                               const int* const* const* contours, const ZIntRect& area, const ZIntRect& placement,
                               const Iris* irises, EyeWhitenData* data)
{
    if (!irises || !data || !eye_map_ok(map, "calc_eye_data"))
        return;
    if (!rect_fits(area, placement)) {
        VWarn("B3PixelOps::calc_eye_data -- the area lies too far from the placement\n");
        return;
    }
    if (map->inq_pixelformat() == zpf_bgra8)
        calc_eye_data_typed<unsigned char>(map, points, contours, area, placement, irises, data);
    else
        calc_eye_data_typed<unsigned short>(map, points, contours, area, placement, irises, data);
}
