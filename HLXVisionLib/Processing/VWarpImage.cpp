#include "HLXVisionLib/Processing/VWarpImage.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"

#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace HLXVisionLib {

namespace {

// The rasteriser draws nothing beyond this many pixels from the origin, so
// no warp makes a larger image.
const double max_side = 131071;

// trunc(v) held to 0 .. limit (not a number gives 0).
long long clamped_trunc(double v, long long limit)
{
    if (!(v > 0))
        return 0;
    if (v >= static_cast<double>(limit))
        return limit;
    return static_cast<long long>(v);
}

// trunc(v) as an int held to +-2^30 (not a number gives 0).
int saturated_trunc(double v)
{
    const double lim = 1073741824.0;
    if (!(v == v))
        return 0;
    if (v >= lim)
        return static_cast<int>(lim);
    if (v <= -lim)
        return -static_cast<int>(lim);
    return static_cast<int>(v);
}

// A bound within this many pixels of a whole pixel is on that pixel's edge.
constexpr double s_pixel_edge_tolerance = 1e-3;

// v moved onto the nearest pixel edge when it is within the tolerance of it.
double on_pixel_edge(double v)
{
    const double edge = std::round(v);
    return std::fabs(v - edge) <= s_pixel_edge_tolerance ? edge : v;
}

// The size of a warp result: rect's width and height truncated. Sizes that
// are not numbers or beyond what the rasteriser draws warn and give false.
bool result_size(const VRect& rect, const char* where, int* cols, int* rows)
{
    const double w = std::trunc(rect.width), h = std::trunc(rect.height);
    if (!(w >= 0) || !(h >= 0) || w > max_side || h > max_side) {
        VWarn("VWarpImage::%s -- the target rectangle is not a drawable size\n", where);
        return false;
    }
    *cols = static_cast<int>(w);
    *rows = static_cast<int>(h);
    return true;
}

// The target points moved so that rect's corner 1 is the origin.
std::vector<VPoint2D> shifted(const std::vector<VPoint2D>& points, const VRect& rect)
{
    const VPoint2D c1 = rect.inq_corner1();
    std::vector<VPoint2D> out = points;
    for (VPoint2D& p : out) {
        p.x -= c1.x;
        p.y -= c1.y;
    }
    return out;
}

// (x, h - y) of every point, flags kept.
std::vector<VPoint2D> flipped(std::vector<VPoint2D> points, double h)
{
    for (VPoint2D& p : points)
        p.y = h - p.y;
    return points;
}

ZIntVector fixed_point(const std::vector<VPoint2D>& points)
{
    return VPoint2D::to_z_int_vector(points);
}

void clear_map(ZGeneralPixelMap* map)
{
    if (map->inq_is_empty())
        return;
    for (int y = 0; y < map->height; ++y)
        std::memset(map->inq_row(y), 0, static_cast<size_t>(map->inq_row_bytes()));
}

// The triangles of the triangulation of points, as indices into points.
// The triangulation keeps the points it places in their order (the four
// corners first), drops the points it cannot place or that repeat a vertex,
// and may put a point on a side of the region a rounding error off; its
// vertices are matched back to the points in order, and a triangle over a
// vertex no point gave is left out.
ZIntVector point_list_triangles(const std::vector<VPoint2D>& points)
{
    if (points.size() < 4)
        return ZIntVector();
    VMesh mesh(points);
    const ZIntVector tris = mesh.inq_z_tris_int();
    const VPoint2DVec& vertices = mesh.inq_point_vec();
    std::vector<int> to(vertices.inq_no_points(), -1);
    bool same = vertices.inq_no_points() == points.size();
    size_t j = 0;
    for (unsigned int k = 0; k < vertices.inq_no_points(); ++k) {
        const VPoint2D& v = vertices[k];
        const double tolerance = 1e-6 + 1e-12 * (std::fabs(v.x) + std::fabs(v.y));
        while (j < points.size() && !v.inq_is_close(points[j], tolerance))
            ++j;
        if (j == points.size())
            break;
        to[k] = static_cast<int>(j);
        same = same && j == k;
        ++j;
    }
    if (same)
        return tris;
    std::vector<int> out;
    out.reserve(static_cast<size_t>(tris.inq_size()));
    for (int t = 0; t + 2 < tris.inq_size(); t += 3) {
        int m[3];
        bool ok = true;
        for (int c = 0; c < 3; ++c) {
            const int v = tris[t + c];
            ok = ok && v >= 0 && static_cast<size_t>(v) < to.size() && to[static_cast<size_t>(v)] >= 0;
            m[c] = ok ? to[static_cast<size_t>(v)] : 0;
        }
        if (ok)
            out.insert(out.end(), m, m + 3);
    }
    return ZIntVector(static_cast<int>(out.size()), out.data());
}

// Fresh memory of a photograph-sized map costs one page fault per 4 KB on
// its first touch, which for a 24-megapixel picture outweighs the warp; the
// kernel is asked to back such untouched buffers with huge pages instead.
void advise_huge_pages(void* p, size_t n)
{
#ifdef __linux__
    const uintptr_t page = 4096, huge = uintptr_t(1) << 21;
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    if (p && e > a + huge)
        madvise(reinterpret_cast<void*>(a), e - a, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

void advise_huge_pages(ZGeneralPixelMap* map)
{
    if (!map->inq_is_empty())
        advise_huge_pages(map->data, static_cast<size_t>(map->bytes_per_row) * static_cast<size_t>(map->height));
}

// The picture of a colour image (three layers red, green, blue) as the
// colour map to_z_general_pixel_map(false, true) makes of it (blue, green,
// red, alpha 255; rows bottom-up), row by row in parallel.
ZGeneralPixelMap colour_map(const VImage& image)
{
    const int cols = static_cast<int>(image.inq_no_cols()), rows = static_cast<int>(image.inq_no_rows());
    ZGeneralPixelMap map(cols, rows, zpf_bgra8);
    advise_huge_pages(&map);
    const size_t plane = static_cast<size_t>(cols) * rows;
    const unsigned char* d = image.inq_data_ptr();
    const int team = VParallelTeam(static_cast<long long>(plane) * 2);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int r = 0; r < rows; ++r) {
        unsigned char* dst = map.inq_row(rows - 1 - r);
        const unsigned char* red = d + static_cast<size_t>(r) * cols;
        const unsigned char* green = red + plane;
        const unsigned char* blue = green + plane;
        for (int c = 0; c < cols; ++c, dst += 4) {
            dst[0] = blue[c];
            dst[1] = green[c];
            dst[2] = red[c];
            dst[3] = 255;
        }
    }
    return map;
}

// The colour map back into a three-layer image, as
// from_z_general_pixel_map(map, true) reads it, in parallel rows.
VImage from_colour_map(const ZGeneralPixelMap& map)
{
    const int cols = map.width, rows = map.height;
    VImage out;
    out.create(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), 3);
    const size_t plane = static_cast<size_t>(cols) * rows;
    advise_huge_pages(out.inq_data_ptr(), 3 * plane);
    unsigned char* d = out.inq_data_ptr();
    const int team = VParallelTeam(static_cast<long long>(plane) * 2);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int r = 0; r < rows; ++r) {
        const unsigned char* src = map.inq_row(rows - 1 - r);
        unsigned char* red = d + static_cast<size_t>(r) * cols;
        unsigned char* green = red + plane;
        unsigned char* blue = green + plane;
        for (int c = 0; c < cols; ++c, src += 4) {
            blue[c] = src[0];
            green[c] = src[1];
            red[c] = src[2];
        }
    }
    return out;
}

// The map conversions of the warps: colour images by the parallel copies
// above, others by the arrays' own conversion.
ZGeneralPixelMap to_map(const VImage& image)
{
    if (image.inq_is_rgb() && image.inq_no_cols() > 0)
        return colour_map(image);
    return image.to_z_general_pixel_map(false, true);
}

VImage from_map(const ZGeneralPixelMap& map)
{
    if (map.pixelformat == zpf_bgra8 && !map.inq_is_empty())
        return from_colour_map(map);
    VImage out;
    out.from_z_general_pixel_map(map, true);
    return out;
}

// Band i of n over rows y0 .. y1 of a map (all columns x0 .. x1).
ZIntRect band(int x0, int x1, int y0, int y1, int i, int n)
{
    const long long rows = static_cast<long long>(y1) - y0;
    return ZIntRect(ZIntVector2(x0, static_cast<int>(y0 + rows * i / n)),
                    ZIntVector2(x1, static_cast<int>(y0 + rows * (i + 1) / n)));
}

// The triangles drawn into target, one clipping rectangle per iteration of
// one parallel loop.
void warp_in_bands(ZGeneralPixelMap* target, ZMipMap* source, const ZIntVector& sv, const ZIntVector& tv,
                   const ZIntVector& tris, const std::vector<ZIntRect>& clips)
{
    // Reading a level that is not built yet builds it, which the bands must
    // not do at once: every level a triangle may pick is built first.
    if (source->inq_build_levels())
        for (int level = 1; level < source->inq_no_levels(); ++level)
            if (!source->inq_level_valid(level))
                source->inq_pixmap(level);
    const int n = static_cast<int>(clips.size());
    // A bilinear sample of a colour pixel is about four units.
    const int team = VParallelTeam(4LL * target->width * target->height);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i)
        target->warp(source, sv, tv, tris, clips[static_cast<size_t>(i)]);
}

// Rows of one band of a mesh drawn into a pixel map.
const int draw_band_rows = 16;
// The rasteriser draws no point beyond this many pixels from the origin.
const int max_draw_position = 131071 * 256;

bool draw_position_ok(const int* p, int i)
{
    return p[2 * i] >= -max_draw_position && p[2 * i] <= max_draw_position &&
           p[2 * i + 1] >= -max_draw_position && p[2 * i + 1] <= max_draw_position;
}

// For each of n bands of draw_band_rows rows, the triangles of tris (index
// triples, in the list's order) whose destination rows may reach it: from a
// row above the topmost point to one below the lowest. A triangle with a
// point number beyond either list, or a point beyond the rasteriser's range,
// is in none, with one warning for each kind.
std::vector<ZIntVector> triangles_by_band(const ZIntVector& tris, const ZIntVector& sv, const ZIntVector& tv, int n)
{
    const int no_points = std::min(sv.inq_size(), tv.inq_size()) / 2;
    const int* sp = sv.inq_data();
    const int* dp = tv.inq_data();
    std::vector<std::vector<int>> lists(static_cast<size_t>(n));
    bool bad_index = false, bad_position = false;
    for (int k = 0; k + 2 < tris.inq_size(); k += 3) {
        const int i[3] = {tris[k], tris[k + 1], tris[k + 2]};
        bool ok = true;
        for (int j : i)
            ok = ok && j >= 0 && j < no_points;
        if (!ok) {
            bad_index = true;
            continue;
        }
        for (int j : i)
            ok = ok && draw_position_ok(sp, j) && draw_position_ok(dp, j);
        if (!ok) {
            bad_position = true;
            continue;
        }
        const int lowest = std::min({dp[2 * i[0] + 1], dp[2 * i[1] + 1], dp[2 * i[2] + 1]});
        const int highest = std::max({dp[2 * i[0] + 1], dp[2 * i[1] + 1], dp[2 * i[2] + 1]});
        const int top = (lowest >> 8) - 1, bottom = (highest >> 8) + 1;
        if (bottom < 0)
            continue;
        const int first = std::max(0, top / draw_band_rows), last = std::min(n - 1, bottom / draw_band_rows);
        for (int b = first; b <= last; ++b)
            lists[static_cast<size_t>(b)].insert(lists[static_cast<size_t>(b)].end(), i, i + 3);
    }
    if (bad_index)
        VWarn("VWarpImage::warp_image -- a triangle refers to a point that does not exist\n");
    if (bad_position)
        VWarn("VWarpImage::warp_image -- a point lies beyond 131071 pixels\n");
    std::vector<ZIntVector> out;
    out.reserve(lists.size());
    for (const std::vector<int>& l : lists)
        out.emplace_back(static_cast<int>(l.size()), l.data());
    return out;
}

// The mesh drawn into target over the pixels of area, the rest of target
// filled as warp_image fills it. Bands of draw_band_rows rows are handed
// out as threads come free, so a thread the system holds up does not hold
// up the view; each fills its rows and draws, in the list's order, the
// triangles that reach it, clipped to it. The rasteriser's pixels do not
// depend on the clip, so the view is the same whatever the team.
void draw_in_bands(ZGeneralPixelMap* target, ZMipMap* source, const ZIntVector& sv, const ZIntVector& tv,
                   const ZIntVector& tris, const ZIntRect& area)
{
    if (source->inq_build_levels())
        for (int level = 1; level < source->inq_no_levels(); ++level)
            if (!source->inq_level_valid(level))
                source->inq_pixmap(level);
    const int n = (target->height + draw_band_rows - 1) / draw_band_rows;
    const std::vector<ZIntVector> reaching = triangles_by_band(tris, sv, tv, n);
    const int team = VParallelTeam(4LL * target->width * target->height);
#pragma omp parallel for schedule(dynamic) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i) {
        const int y0 = i * draw_band_rows, y1 = std::min(target->height, y0 + draw_band_rows);
        const ZIntRect rows(ZIntVector2(0, y0), ZIntVector2(target->width, y1));
        if (target->pixelformat == zpf_bgra8 || target->pixelformat == zpf_bgra16)
            target->fill_rect(Z8_Pixel_tag(45, 45, 45, 255), rows);
        else if (target->pixelformat == zpf_y8)
            target->fill_rect(static_cast<unsigned char>(0), rows);
        const ZIntRect clip(ZIntVector2(area.x0, std::max(area.y0, y0)), ZIntVector2(area.x1, std::min(area.y1, y1)));
        if (clip.x1 > clip.x0 && clip.y1 > clip.y0 && reaching[static_cast<size_t>(i)].inq_size() > 0)
            target->warp(source, sv, tv, reaching[static_cast<size_t>(i)], clip);
    }
}

// With clear, each band's rows are set to 0 before its triangles are drawn.
// The full-resolution warp cuts the picture into several bands per thread,
// handed out as threads come free, so that a thread the system holds up
// does not hold up the whole picture; every pixel is drawn by one band
// whatever the split.
void warp_in_bands(ZGeneralPixelMap* target, const ZGeneralPixelMap* source, const ZIntVector& sv,
                   const ZIntVector& tv, const ZIntVector& tris, bool clear)
{
    const int n = std::max(1, std::min(8 * VInqMaxThreads(), target->height / 16));
    const int team = VParallelTeam(4LL * target->width * target->height);
#pragma omp parallel for schedule(dynamic) num_threads(team) if (team > 1)
    for (int i = 0; i < n; ++i) {
        const ZIntRect b = band(0, target->width, 0, target->height, i, n);
        if (clear)
            for (int y = b.y0; y < b.y1; ++y)
                std::memset(target->inq_row(y), 0, static_cast<size_t>(target->inq_row_bytes()));
        target->warp(source, sv, tv, tris, b);
    }
}

// The paste shared by the image and array targets: copies the layers
// layer_of gives from the warped image into result.
template <class Target>
VImage paste(const Target& target, VImage result, const VQuad& place, const VImage& inserted, bool array_target)
{
    if (target.inq_no_elements() == 0 || inserted.inq_no_elements() == 0)
        return result;
    const VRect r(inserted);
    const VQuad own(r.inq_corner1(), r.inq_corner3(), r.inq_corner4(), r.inq_corner2());
    const VTransform2DProj p(own, place);
    const VTransform2DProj q = p.inq_inverse();
    const VImage warped = p.apply_to_image(inserted, VRect(target));
    if (warped.inq_no_rows() < result.inq_no_rows() || warped.inq_no_cols() < result.inq_no_cols())
        return result;
    unsigned int layers;
    if (array_target)
        layers = warped.inq_no_layers() == 3 ? std::min(3u, result.inq_no_layers()) : std::min(1u, result.inq_no_layers());
    else if (warped.inq_no_layers() == result.inq_no_layers())
        layers = result.inq_no_layers();
    else
        return result;
    const long long cols = result.inq_no_cols(), rows = result.inq_no_rows();
    const long long i0 = clamped_trunc(place.inq_leftmost(), cols), i1 = clamped_trunc(place.inq_rightmost(), cols);
    const long long j0 = clamped_trunc(place.inq_topmost(), rows), j1 = clamped_trunc(place.inq_bottommost(), rows);
    for (long long j = j0; j < j1; ++j)
        for (long long i = i0; i < i1; ++i) {
            const VPoint2D back = q.apply(VPoint2D(static_cast<double>(i), static_cast<double>(j)));
            if (!back.inq_is_set() || !r.inq_contains_point(back))
                continue;
            for (unsigned int l = 0; l < layers; ++l)
                result.set(static_cast<unsigned int>(j), static_cast<unsigned int>(i), l,
                           warped.inq(static_cast<unsigned int>(j), static_cast<unsigned int>(i), l));
        }
    return result;
}

VQuad quad_of(const VRect& r)
{
    return VQuad(r.inq_corner1(), r.inq_corner3(), r.inq_corner4(), r.inq_corner2());
}

}  // namespace

// --- Pasting ------------------------------------------------------------------------

VImage VWarpImage::insert_quad_into_image(const VImage& target, const VQuad& place, const VImage& inserted)
{
    if (target.inq_no_layers() != inserted.inq_no_layers()) {
        VWarn("VWarpImage::insert_quad_into_image -- the images have different numbers of channels\n");
        return target;
    }
    return paste(target, target, place, inserted, false);
}

VImage VWarpImage::insert_rect_into_image(const VImage& target, const VRect& place, const VImage& inserted)
{
    return insert_quad_into_image(target, quad_of(place), inserted);
}

VImage VWarpImage::insert_quad_into_image(const VArray& target, const VQuad& place, const VImage& inserted)
{
    return paste(target, VImage(target), place, inserted, true);
}

VImage VWarpImage::insert_rect_into_image(const VArray& target, const VRect& place, const VImage& inserted)
{
    return insert_quad_into_image(target, quad_of(place), inserted);
}

// --- Warps into new images ----------------------------------------------------------

VImage VWarpImage::non_linear_warp(const VImage& source, const VPoint2DVec& source_points,
                                   const VPoint2DVec& target_points, VRect rect)
{
    return non_linear_warp(source, *source_points.inq_p_points(), *target_points.inq_p_points(), rect);
}

VImage VWarpImage::non_linear_warp(const VImage& source, const std::vector<VPoint2D>& source_points,
                                   const std::vector<VPoint2D>& target_points, VRect rect)
{
    int cols = 0, rows = 0;
    if (!result_size(rect, "non_linear_warp", &cols, &rows))
        return VImage();
    const std::vector<VPoint2D> targets = shifted(target_points, rect);
    const VImage result(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), source.inq_no_layers());
    if (result.inq_no_elements() == 0 || source.inq_no_elements() == 0)
        return result;
    const ZGeneralPixelMap source_map = to_map(source);
    ZGeneralPixelMap result_map = to_map(result);
    const ZIntVector sv = fixed_point(flipped(source_points, source.inq_no_rows()));
    const ZIntVector tv = fixed_point(flipped(targets, rows));
    result_map.warp(&source_map, sv, tv, point_list_triangles(source_points), ZGeneralPixelMap::zwinding_all);
    return from_map(result_map);
}

VArray VWarpImage::non_linear_warp(const VArray& source, const VPoint2DVec& source_points,
                                   const VPoint2DVec& target_points, VRect rect)
{
    return VArray(non_linear_warp(VImage(source), source_points, target_points, rect));
}

VArrayInt VWarpImage::non_linear_warp(const VArrayInt& labels, const VPoint2DVec& source_points,
                                      const VPoint2DVec& target_points, VRect rect)
{
    if (labels.inq_no_layers() > 1) {
        VWarn("VWarpImage::non_linear_warp -- input image should have only one layer\n");
        return VArrayInt();
    }
    if (!std::isfinite(rect.height) || std::fabs(rect.height) > max_side) {
        VWarn("VWarpImage::non_linear_warp -- the target rectangle is not a drawable size\n");
        return VArrayInt();
    }
    const std::vector<VPoint2D> targets = shifted(*target_points.inq_p_points(), rect);
    const ZGeneralPixelMap source_map = labels.to_z_general_pixel_map_16bit(false, true);
    ZGeneralPixelMap result_map(static_cast<int>(labels.inq_no_cols()), static_cast<int>(labels.inq_no_rows()),
                                zpf_y16);
    clear_map(&result_map);
    result_map.flags = 0;
    const ZIntVector sv = fixed_point(flipped(*source_points.inq_p_points(), labels.inq_no_rows()));
    const ZIntVector tv = fixed_point(flipped(targets, rect.height));
    result_map.warp(&source_map, sv, tv, point_list_triangles(*source_points.inq_p_points()),
                    ZGeneralPixelMap::zwinding_all);
    VArrayInt out;
    out.from_z_general_pixel_map(result_map, true);
    return out;
}

VImage VWarpImage::non_linear_warp(const VImage& source, const VMesh& mesh, const VPoint2DVec& target_points,
                                   VRect rect)
{
    int cols = 0, rows = 0;
    if (!result_size(rect, "non_linear_warp", &cols, &rows))
        return VImage();
    const std::vector<VPoint2D> targets = shifted(*target_points.inq_p_points(), rect);
    const std::vector<VPoint2D>& sources = *mesh.inq_point_vec().inq_p_points();
    const ZIntVector tris = mesh.inq_z_tris_int_internal();
    if (source.inq_no_layers() == 1) {
        VImage result(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), 1);
        if (result.inq_no_elements() == 0 || source.inq_no_elements() == 0)
            return result;
        // Both images as maps over their own rows: the picture is upside
        // down in both alike, so no vertex is flipped.
        ZGeneralPixelMap source_map, result_map;
        source_map.wrap(static_cast<int>(source.inq_no_cols()), static_cast<int>(source.inq_no_rows()),
                        source.inq_data_ptr(), static_cast<int>(source.inq_no_cols()), zpf_y8, false);
        result_map.wrap(cols, rows, result.inq_data_ptr(), cols, zpf_y8, false);
        warp_in_bands(&result_map, &source_map, fixed_point(sources), fixed_point(targets), tris, false);
        return result;
    }
    if (source.inq_no_elements() == 0 || cols == 0 || rows == 0)
        return VImage(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), source.inq_no_layers());
    const ZGeneralPixelMap source_map = to_map(source);
    ZGeneralPixelMap result_map(cols, rows, source_map.pixelformat);
    advise_huge_pages(&result_map);
    warp_in_bands(&result_map, &source_map, fixed_point(flipped(sources, source.inq_no_rows())),
                  fixed_point(flipped(targets, rows)), tris, true);
    return from_map(result_map);
}

// --- Drawing into pixel maps ----------------------------------------------------------

void VWarpImage::warp_image(ZMipMap* source, ZGeneralPixelMap* target, const VRect& content, const VMesh& mesh,
                            const VPoint2DVec& target_points)
{
    if (!source || !target || target->inq_is_empty())
        return;
    const VRect target_rect(*target);
    const std::vector<VPoint2D> sv = flipped(*mesh.inq_point_vec().inq_p_points(), source->inq_height());
    const VPoint2DVec placed = transform_to_target_image(target_points, target_rect, content);
    const std::vector<VPoint2D> tv = flipped(*placed.inq_p_points(), target->height);
    const ZIntVector tris = mesh.inq_z_tris_int_internal();
    const VRect source_rect(static_cast<double>(source->inq_width()), static_cast<double>(source->inq_height()));
    VRect area = inq_image_content_rect_within_target_image(source_rect, target_rect, content, false)
                     .inq_intersection(target_rect);
    // The pixels the content covers: the union of the per-thread bands.
    const std::vector<ZIntRect> clips = calculate_clipping_rects(area, target_rect);
    const ZIntRect drawn = clips.empty() ? ZIntRect(ZIntVector2(0, 0), ZIntVector2(0, 0))
                                         : ZIntRect(ZIntVector2(clips.front().x0, clips.front().y0),
                                                    ZIntVector2(clips.back().x1, clips.back().y1));
    draw_in_bands(target, source, fixed_point(sv), fixed_point(tv), tris, drawn);
}

void VWarpImage::warp_image(ZGeneralPixelMap* source, ZGeneralPixelMap* target, const VRect& content,
                            const VMesh& mesh, const VPoint2DVec& target_points)
{
    if (!source)
        return;
    ZMipMap pyramid(source, false, false);
    warp_image(&pyramid, target, content, mesh, target_points);
}

void VWarpImage::render_image(ZMipMap* source, ZGeneralPixelMap* target, const VRect& content,
                              const Z8_Pixel_tag& fill)
{
    if (!source || !target || target->inq_is_empty())
        return;
    const VRect source_rect(source->inq_irect(), source->inq_height());
    VMesh source_mesh(source_rect);
    const VRect target_rect(*target);
    VRect placed = inq_image_content_rect_within_target_image(source_rect, target_rect, content, false);
    VMesh target_mesh(placed);
    if (target->pixelformat == zpf_bgra8 || target->pixelformat == zpf_bgra16)
        target->fill(fill);
    else if (target->pixelformat == zpf_y8)
        target->fill(fill.red);
    const std::vector<VPoint2D> sv = flipped(source_mesh.inq_points(true), source->inq_height());
    const std::vector<VPoint2D> tv = flipped(target_mesh.inq_points(true), target->height);
    // Corner k of one rectangle goes with corner k of the other.
    if (sv.size() != 4 || tv.size() != 4)
        return;
    const ZIntVector tris = source_mesh.inq_z_tris_int();
    const std::vector<ZIntRect> clips = calculate_clipping_rects(placed, target_rect);
    warp_in_bands(target, source, fixed_point(sv), fixed_point(tv), tris, clips);
}

void VWarpImage::render_image(ZMipMap* source, ZGeneralPixelMap* target, const VQuad& quad)
{
    if (!source || !target || target->inq_is_empty())
        return;
    // The vertices of the quad's mesh and of the target's rectangle mesh:
    // the corners in the order given.
    const VRect t(*target);
    const std::vector<VPoint2D> sv =
        flipped({quad.inq_corner1(), quad.inq_corner2(), quad.inq_corner3(), quad.inq_corner4()},
                source->inq_height());
    const std::vector<VPoint2D> tv =
        flipped({t.inq_corner1(), t.inq_corner3(), t.inq_corner4(), t.inq_corner2()}, target->height);
    const ZIntVector tris{0, 1, 2, 0, 2, 3};
    const int n = VInqMaxThreads();
    std::vector<ZIntRect> bands;
    for (int i = 0; i < n; ++i)
        bands.push_back(band(0, target->width, 0, target->height, i, n));
    warp_in_bands(target, source, fixed_point(sv), fixed_point(tv), tris, bands);
}

void VWarpImage::render_image(ZMipMap* source, ZGeneralPixelMap* target, const VRect& source_rect,
                              const VRect& target_rect)
{
    if (!source || !target || target->inq_is_empty())
        return;
    VMesh source_mesh(source_rect), target_mesh(target_rect);
    const std::vector<VPoint2D> sv = flipped(source_mesh.inq_points(true), source->inq_height());
    const std::vector<VPoint2D> tv = flipped(target_mesh.inq_points(true), target->height);
    if (sv.size() != 4 || tv.size() != 4)
        return;
    const ZIntVector tris = source_mesh.inq_z_tris_int();
    const ZIntRect area = target_rect.inq_dilate(2).to_z_int_rect(target->height);
    const int n = VInqMaxThreads();
    std::vector<ZIntRect> bands;
    for (int i = 0; i < n; ++i)
        bands.push_back(band(area.x0, area.x1, area.y0, area.y1, i, n));
    warp_in_bands(target, source, fixed_point(sv), fixed_point(tv), tris, bands);
}

// --- Placement --------------------------------------------------------------------

VPoint2DVec VWarpImage::transform_to_target_image(const VPoint2DVec& points, const VRect& target,
                                                  const VRect& content)
{
    const double cw = content.width, ch = content.height, tw = target.width, th = target.height;
    if (!(cw > 0) || !(ch > 0) || !std::isfinite(cw) || !std::isfinite(ch) || !std::isfinite(tw) ||
        !std::isfinite(th)) {
        VWarn("VWarpImage::transform_to_target_image -- the content rectangle has no area\n");
        return VPoint2DVec();
    }
    std::vector<VPoint2D> p = *points.inq_p_points();
    p.push_back(VPoint2D(0, 0));
    const double x0 = content.inq_min_x(), y0 = content.inq_min_y();
    const double s = std::min(tw / cw, th / ch);
    const double ox = tw / 2 - s * cw / 2, oy = th / 2 - s * ch / 2;
    for (VPoint2D& q : p) {
        q.x = (q.x - x0) * s + ox;
        q.y = (q.y - y0) * s + oy;
    }
    const VPoint2D o = p.back();
    p.pop_back();
    const double dx = o.x - std::trunc(o.x), dy = o.y - std::trunc(o.y);
    for (VPoint2D& q : p) {
        q.x -= dx;
        q.y -= dy;
    }
    return VPoint2DVec(std::move(p));
}

VRect VWarpImage::inq_image_content_rect_within_target_image(const VRect& image, const VRect& target,
                                                            const VRect& content, bool round)
{
    VPoint2DVec m = transform_to_target_image(VPoint2DVec(image.inq_corner1(), image.inq_corner4()), target, content);
    if (m.inq_no_points() != 2)
        return VRect();
    if (round)
        m[1] = VPoint2D(VRound(m[1].x), VRound(m[1].y));
    return VRect(m, true);
}

std::vector<ZIntRect> VWarpImage::calculate_clipping_rects(VRect& area, const VRect& target)
{
    const int n = VInqMaxThreads();
    std::vector<ZIntRect> out;
    if (n <= 0)
        return out;
    out.reserve(static_cast<size_t>(n));
    area = area.inq_intersection(target);
    const int x0 = saturated_trunc(area.inq_min_x()), x1 = saturated_trunc(area.inq_max_x()) + 1;
    // The bottom edge and the height are truncated: one a hair under a
    // pixel edge (a view whose scale came out 1e-7 off) would lose the
    // picture's last row, so a value that close to a whole pixel is taken
    // as that pixel edge.
    const int top = saturated_trunc(target.height) - saturated_trunc(on_pixel_edge(area.inq_max_y()));
    const int rows = saturated_trunc(on_pixel_edge(area.height)) + 1;
    for (int t = 0; t < n; ++t)
        out.push_back(band(x0, x1, top, top + rows, t, n));
    return out;
}

}  // namespace HLXVisionLib
