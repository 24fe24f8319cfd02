// B3PixelOps: the mouth operations.
#include "Beautifier/PixelOps/B3PixelOps.h"
#include "Beautifier/PixelOps/FindWhitePointPixelOperation.h"
#include "Beautifier/PixelOps/WhitenPixelOperation.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZGeneralPixelMapLineSmooth.h"

#include <algorithm>
#include <cmath>

namespace {

using HLXVisionLib::math_detail::clamp_to_int;
using HLXVisionLib::math_detail::saturating_trunc;

// contour[0] and contour[1] are two runs of point indices; a first index of -1 marks a contour
// that is absent.
bool contour_ok(const int* const* contour)
{
    return contour && contour[0] && contour[1] && contour[0][0] != -1;
}

bool mouth_map_ok(const ZGeneralPixelMap* map, const char* name)
{
    if (!map || map->inq_is_empty())
        return false;
    if (map->inq_pixelformat() != zpf_bgra8 && map->inq_pixelformat() != zpf_bgra16) {
        VWarn("B3PixelOps::%s -- the map is not 8-bit or 16-bit BGRA\n", name);
        return false;
    }
    return true;
}

// Converts the area to map coordinates: x0 = 120 with the placement at 100 becomes 20. A null area
// comes back as a default rectangle without being shifted. Differences are taken in 64 bits and
// clamped, so distant rectangles cannot overflow.
ZIntRect region_of(const ZIntRect& area, const ZIntRect& placement)
{
    ZIntRect r;
    if (area.inq_is_null())
        return r;
    r = area;
    r.x0 = clamp_to_int((long long)area.x0 - placement.x0);
    r.y0 = clamp_to_int((long long)area.y0 - placement.y0);
    r.x1 = clamp_to_int((long long)area.x1 - placement.x0);
    r.y1 = clamp_to_int((long long)area.y1 - placement.y0);
    return r;
}

// The corner distance of run 0 (points 0 and 6), truncated; 0 for indices
// outside the points (the walk reports them).
int corner_length(const ZVector& points, const int* const* contour)
{
    // points is a flat list of x, y pairs: point i sits at 2 * i and 2 * i + 1, and half the size
    // is the number of points.
    const int n = points.inq_size() / 2, i0 = contour[0][0], i6 = contour[0][6];
    if (i0 < 0 || i6 < 0 || i0 >= n || i6 >= n)
        return 0;
    const double dx = points[2 * i6] - points[2 * i0], dy = points[2 * i6 + 1] - points[2 * i0 + 1];
    return saturating_trunc(std::sqrt(dx * dx + dy * dy));
}

template <class T>
void find_white(ZGeneralPixelMap* map, const ZVector& points, const int* const* contour, const ZIntRect& rg, int n,
                int* record)
{
    FindWhitePointPixelOperation<T> op;
    op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, 0, 0, points, contour, n, op.s_record(record), 0);
}

// Strength goes into the operation's constructor, while colour strength and tolerance travel
// through apply_region. All three are doubles, so a mixed-up order would still compile.
template <class T>
void whiten(ZGeneralPixelMap* map, const ZVector& points, const int* const* contour, const ZIntRect& rg,
            double colour_strength, double strength, double tolerance, const int* white, const int (*table)[3])
{
    WhitenPixelOperation<T> op(strength, corner_length(points, contour), table);
    op.apply_region(map, rg.x0, rg.y0, rg.x1, rg.y1, colour_strength, tolerance, points, contour, 7,
                    op.s_record(white), 0);
}

}  // namespace

// For both lips, clears record[3], runs the search where a contour exists and then adjusts entries
// 0 to 2. Without a contour the values already in the record are adjusted, so the caller must set
// them first.
void B3PixelOps::find_lip_white_point(ZGeneralPixelMap* map, const ZVector& points,
                                      const int* const* const* lip_contours, const ZIntRect& area,
                                      const ZIntRect& placement, int (*white_points)[4])
{
    if (!mouth_map_ok(map, "find_lip_white_point") || !white_points)
        return;
    const ZIntRect rg = region_of(area, placement);
    const bool wide = map->inq_pixelformat() == zpf_bgra16;
    for (int k = 0; k < 2; ++k) {
        int* record = white_points[k];
        record[3] = 0;
        if (lip_contours && contour_ok(lip_contours[k])) {
            if (wide)
                find_white<unsigned short>(map, points, lip_contours[k], rg, 5, record);
            else
                find_white<unsigned char>(map, points, lip_contours[k], rg, 5, record);
        }
        // 6168 is 24 * 257, the same lift at 16-bit scale. At 8 bits 200 becomes 0.9 * 200 + 24 =
        // 204, 240 stays 240, and 255 drops to 253, so dark values rise and the very brightest are
        // eased down.
        const double lift = wide ? 6168.0 : 24.0;
        const int max = wide ? 65535 : 255;
        for (int c = 0; c < 3; ++c)
            record[c] = std::max(0, std::min(max, saturating_trunc(0.9 * record[c] + lift)));
        // Entry 2 is raised to the largest of the three: 210, 206, 200 becomes 210, 206, 210.
        record[2] = std::max(record[2], std::max(record[0], record[1]));
    }
}

// Keeps the operation's record as found, without the lift that find_lip_white_point applies.
// Refused input leaves white_point untouched.
void B3PixelOps::find_teeth(ZGeneralPixelMap* map, const ZVector& points, const int* const* contour,
                            const ZIntRect& area, const ZIntRect& placement, int* white_point)
{
    if (!mouth_map_ok(map, "find_teeth") || !white_point || !contour_ok(contour))
        return;
    const ZIntRect rg = region_of(area, placement);
    if (map->inq_pixelformat() == zpf_bgra16)
        find_white<unsigned short>(map, points, contour, rg, 7, white_point);
    else
        find_white<unsigned char>(map, points, contour, rg, 7, white_point);
}

void B3PixelOps::lip_gloss(ZGeneralPixelMap* map, const ZVector& points, const int* const* const* lip_contours,
                           const ZIntRect& area, const ZIntRect& placement, const double* strengths,
                           const int (*white_points)[4])
{
    if (!mouth_map_ok(map, "lip_gloss") || !strengths || !white_points || !lip_contours)
        return;
    const ZIntRect rg = region_of(area, placement);
    for (int k = 0; k < 2; ++k) {
        // Entry k of the contours, strengths and white points belongs together, so a missing
        // contour skips that lip and the other is still processed.
        if (!contour_ok(lip_contours[k]))
            continue;
        if (map->inq_pixelformat() == zpf_bgra16)
            whiten<unsigned short>(map, points, lip_contours[k], rg, 0.0, strengths[k], 0.05, white_points[k],
                                   WhitenPixelOperation<unsigned short>::s_lip_gloss_table);
        else
            whiten<unsigned char>(map, points, lip_contours[k], rg, 0.0, strengths[k], 0.05, white_points[k],
                                  WhitenPixelOperation<unsigned char>::s_lip_gloss_table);
    }
}

// Colour strength and tolerance are scaled down before use: 1.0 for each reaches the operation as
// 0.8 and 0.5, while strength passes unchanged.
void B3PixelOps::whiten_teeth(ZGeneralPixelMap* map, const ZVector& points, const int* const* contour,
                              const ZIntRect& area, const ZIntRect& placement, double colour_strength,
                              double strength, double tolerance, const int* white_point)
{
    if (!mouth_map_ok(map, "whiten_teeth") || !white_point || !contour_ok(contour))
        return;
    const ZIntRect rg = region_of(area, placement);
    if (map->inq_pixelformat() == zpf_bgra16)
        whiten<unsigned short>(map, points, contour, rg, 0.8 * colour_strength, strength, 0.5 * tolerance,
                               white_point, WhitenPixelOperation<unsigned short>::s_teeth_table);
    else
        whiten<unsigned char>(map, points, contour, rg, 0.8 * colour_strength, strength, 0.5 * tolerance,
                              white_point, WhitenPixelOperation<unsigned char>::s_teeth_table);
}

// Smooths along both contour runs again and again, shifting the lines by one row and shrinking the
// radius after each pass. The unnamed int parameter has no effect, and a NaN amount is refused
// along with zero and negative ones.
void B3PixelOps::smooth_mouth(ZGeneralPixelMap* map, const ZVector& points, const int* const* contour, double amount,
                              int, const ZIntRect& area, const ZIntRect& placement)
{
    if (!map || map->inq_is_empty() || !(amount > 0.0) || !contour_ok(contour))
        return;
    const int n_points = points.inq_size() / 2;
    const int height = map->inq_height(), width = map->inq_width();
    // Beyond the map's size more passes or a wider start smooth nothing new.
    const int k = std::min(height, saturating_trunc(std::ceil(3.0 * amount - 0.5)));
    ZIntVector2 runs[2][7];
    for (int r = 0; r < 2; ++r)
        for (int j = 0; j < 7; ++j) {
            // All fourteen points are checked before smoothing starts, so a refusal leaves the map
            // as it was. The negated comparisons also reject NaN, and the 1e9 limit keeps the
            // conversion to int in range.
            const int i = contour[r][j];
            if (i < 0 || i >= n_points || !(std::fabs(points[2 * i]) < 1e9) || !(std::fabs(points[2 * i + 1]) < 1e9)) {
                VWarn("B3PixelOps::smooth_mouth -- point index %d is not a map position\n", i);
                return;
            }
            // Run 0 starts k rows lower and run 1 k rows higher. Each pass moves them one row
            // back, so the pass with i = k lies on the contour itself and later ones go beyond it.
            // An amount of 1 gives k = ceil(2.5) = 3, if the map is at least that high.
            runs[r][j] = ZIntVector2(int(points[2 * i]), int(points[2 * i + 1]) + (r == 0 ? k : -k));
        }
    const double gap = std::fabs(double(runs[0][3].y) - double(runs[1][3].y));
    // With amount 1 and the middle points at y = 100 in run 0 and 140 in run 1, the shifted gap is
    // 137 - 103 = 34, giving 4.25 + 3 = 7.25. The loop then runs 8 times while the radius falls
    // from 3.625 to 0.125. The map's width plus height caps the count.
    const double passes = std::min(gap * amount * 0.125 + k, double(width) + double(height));
    if (!(passes > 0.0))
        return;
    ZIntRect clip = region_of(area, placement);
    for (int i = 0; i < passes; ++i) {
        const double radius = (passes - i) * 0.5;
        for (int r = 0; r < 2; ++r)
            for (int j = 0; j < 6; ++j)
                ZGeneralPixelMapLineSmooth::smooth_line(runs[r][j], runs[r][j + 1], *map, radius, clip);
        for (int j = 0; j < 7; ++j) {
            runs[0][j].y -= 1;
            runs[1][j].y += 1;
        }
    }
}
