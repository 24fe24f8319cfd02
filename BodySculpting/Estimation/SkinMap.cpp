/*
 * Keeps two 8-bit layers of equal size, a skin probability and the user's brush strokes, and
 * blends them pixel by pixel into one skin value for display and averaging. Pixel maps are stored
 * bottom row first while images, masks and the face ellipse count rows from the top, so image row
 * y is map row h - 1 - y wherever the two meet. Each layer has a pyramid built over it, which must
 * be updated after its pixels change and deleted before its map. Setting a probability creates the
 * brushed layer, which the brush methods need. Saving takes a detached copy of the state first and
 * compresses that, and loading checks a whole record before it replaces anything.
 */
#include "BodySculpting/Estimation/SkinMap.h"

#include "HLXVisionLib/Base/VThreadPolicy.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZLibCompress.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZIntVector2.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <QImage>

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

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

// The caller owns the copy; a null map gives null.
ZGeneralPixelMap* copy_of(const ZGeneralPixelMap* map)
{
    return map ? new ZGeneralPixelMap(*map) : nullptr;
}

// Half-open pixel-map rectangle cut to a w x h map; false when nothing is
// left.
bool clip_to_map(const ZIntRect& rect, int w, int h, int* x0, int* y0, int* x1, int* y1)
{
    // The corners may come in either order, hence the minima and maxima below. A rectangle from x
    // = 5 to x = -3 on a map 4 wide gives columns 0 to 4. The four outputs are meant for use only
    // after a true result.
    if (rect.inq_is_null())
        return false;
    *x0 = std::max(0, std::min(rect.x0, rect.x1));
    *y0 = std::max(0, std::min(rect.y0, rect.y1));
    *x1 = std::min(w, std::max(rect.x0, rect.x1));
    *y1 = std::min(h, std::max(rect.y0, rect.y1));
    return *x0 < *x1 && *y0 < *y1;
}

// The image rows and columns of a mask's region of interest (truncated
// bounds, exclusive maxima) cut to a w x h map: columns c0 .. c1, image
// rows r0 .. r1, and the region's own first column and row.
struct MaskSpan {
    // The region's own start may be negative; it is kept so that a map column x can be turned into
    // the mask column x - roi_x.
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    int roi_x = 0, roi_y = 0;
};

bool mask_span(const VCharCompressedArray& mask, int w, int h, MaskSpan* span)
{
    const VRect& roi = mask.inq_roi_bounding_box();
    const VImage& crop = mask.inq_image_roi();
    const double min_x = roi.inq_min_x(), min_y = roi.inq_min_y();
    // Tested before the casts, because converting a double beyond the range of int is undefined;
    // the limit also leaves room to add the mask's size.
    if (!std::isfinite(min_x) || !std::isfinite(min_y) || std::fabs(min_x) > 1e9 || std::fabs(min_y) > 1e9)
        return false;
    span->roi_x = static_cast<int>(min_x);
    span->roi_y = static_cast<int>(min_y);
    const int cols = static_cast<int>(crop.inq_no_cols()), rows = static_cast<int>(crop.inq_no_rows());
    // A mask 10 columns wide that starts at -3 covers map columns 0 to 7 (exclusive), and its
    // first column in use is 0 - (-3) = 3.
    span->c0 = std::max(0, span->roi_x);
    span->r0 = std::max(0, span->roi_y);
    span->c1 = std::min(w, span->roi_x + cols);
    span->r1 = std::min(h, span->roi_y + rows);
    return span->c0 < span->c1 && span->r0 < span->r1;
}

const int kMaxSide = 65535;
// Keeps a layer's pixel count well within an int, which the compression calls take.
const long long kMaxPixels = 1LL << 28;
// zlib cannot inflate by more than about 1032 to 1.
const long long kMaxInflation = 1032;

// The rows of an 8-bit map, bottom row first, compressed at zlib level 9.
ZData compressed_rows(const ZGeneralPixelMap* map)
{
    const int w = map->inq_width(), h = map->inq_height();
    // Packed rows are compressed where they are.
    ZData raw;
    const unsigned char* bytes = map->inq_data();
    // Rows with padding between them are gathered first, since the stream must hold exactly w
    // bytes per row for read_layer to accept it.
    if (!map->inq_rows_contiguous()) {
        raw.resize(w * h);
        for (int r = 0; r < h; ++r)
            std::memcpy(raw.inq_data() + static_cast<size_t>(r) * w, map->inq_row(r), static_cast<size_t>(w));
        bytes = raw.inq_data();
    }
    ZData packed(ZLibCompress::inq_safe_compressed_buffer_size(w * h));
    const int produced =
        ZLibCompress::compress(bytes, w * h, packed.inq_data(), packed.inq_nbytes(), ZLibCompress::zlc_best);
    // A failed compression gives an empty block. Its length is written as 0, which read_layer
    // refuses as not positive.
    packed.truncate(produced < 0 ? 0 : produced);
    return packed;
}

// A zlib stream inflated in one call: true only when it gives exactly n bytes
// and its check value is right; bytes after the stream's end are ignored.
// libdeflate gives zlib's bytes, much faster on the layers' long runs.
bool inflate_exactly(const ZData& packed, unsigned char* out, size_t n)
{
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d)
        return false;
    // With a null last argument libdeflate reports success only when the output is filled exactly;
    // a shorter result is an error.
    const libdeflate_result rc =
        libdeflate_zlib_decompress(d, packed.inq_data(), static_cast<size_t>(packed.inq_nbytes()), out, n, nullptr);
    libdeflate_free_decompressor(d);
    return rc == LIBDEFLATE_SUCCESS;
}

// One compressed layer of a record: its length, then that many bytes that
// must inflate to exactly w x h. Null, with why set, when they do not.
std::unique_ptr<ZGeneralPixelMap> read_layer(ZRStream& stream, int w, int h, const char* what, VString* why)
{
    // Every length is tested before memory is taken for it, so a damaged record cannot ask for a
    // huge buffer. The order counts: the later tests rely on a positive length.
    int length = 0;
    if (!stream.get(&length)) {
        *why = VString::format("the record ends before the %s layer's length", what);
        return nullptr;
    }
    const long long pixels = static_cast<long long>(w) * h;
    if (length <= 0) {
        *why = VString::format("the %s layer's compressed length %d is not positive", what, length);
        return nullptr;
    }
    // A layer of 1000 x 1000 bytes needs at least 969 compressed bytes, since 968 * 1032 is below
    // a million. The constant is a long long, so the product cannot overflow an int.
    if (pixels > kMaxInflation * length) {
        *why = VString::format("%lld bytes cannot come from the %s layer's %d compressed bytes", pixels, what,
                               length);
        return nullptr;
    }
    // Negative when the stream cannot tell how much is left; then only the size bound of the
    // compressor, with 1024 bytes to spare, limits the length.
    const long long left = stream.inq_known_nbytes_left();
    if ((left >= 0 && length > left) || length > ZLibCompress::inq_safe_compressed_buffer_size(static_cast<int>(pixels)) + 1024) {
        *why = VString::format("the %s layer's compressed length %d is beyond the record", what, length);
        return nullptr;
    }
    ZData packed(length);
    if (!stream.get(&packed)) {
        *why = VString::format("the record ends inside the %s layer", what);
        return nullptr;
    }
    // Straight into the map's rows: no inflated copy of the whole layer.
    auto map = std::make_unique<ZGeneralPixelMap>(w, h, zpf_y8);
    bool ok = false;
    if (map->inq_rows_contiguous()) {
        ok = inflate_exactly(packed, map->inq_row(0), static_cast<size_t>(pixels));
    } else {
        // The inflater writes one unbroken run of bytes, so a map with padded rows needs this
        // buffer and a copy row by row.
        std::vector<unsigned char> rows(static_cast<size_t>(pixels));
        ok = inflate_exactly(packed, rows.data(), rows.size());
        for (int r = 0; ok && r < h; ++r)
            std::memcpy(map->inq_row(r), rows.data() + static_cast<size_t>(r) * w, static_cast<size_t>(w));
    }
    if (!ok) {
        *why = VString::format("the %s layer does not inflate to %d x %d bytes", what, w, h);
        return nullptr;
    }
    return map;
}

}  // namespace

SkinMap::SkinMap() = default;

// An image that set_skin_probability refuses leaves the object without layers, after a warning.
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
    // Without this test, assigning a map to itself would delete the layers it is about to copy.
    if (this != &other) {
        // copy_from overwrites the pointers without deleting what they held, so the old layers
        // must go first.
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
    // Set to null because the object may live on: copy_from and set_skin_probability test or
    // delete these pointers later.
    probability_mip_map = nullptr;
    probability_map = nullptr;
    brushed_mip_map = nullptr;
    brushed_map = nullptr;
}

// Every map the source holds is copied, also the brushed layer of a map
// that has no probability yet: a copy never drops the user's strokes.
void SkinMap::copy_from(const SkinMap& other)
{
    // Expects an object that holds no layers. Pyramids are built anew over the copied maps,
    // because a pyramid belongs to the map it was made from.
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

// Turns a one-layer image upside down into a new map that the caller owns: with 4 rows, image row
// 0 goes to map row 3.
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
    // Both tests come before anything is deleted, so a refused image leaves the present layers as
    // they are.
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
    // Strokes survive a new probability of the same size. At another size they no longer fit, and
    // since the two layers are read with the same indices, a fresh brushed layer takes their
    // place.
    if (brushed_map && (brushed_map->inq_width() != w || brushed_map->inq_height() != h)) {
        delete brushed_mip_map;
        delete brushed_map;
        brushed_mip_map = nullptr;
        brushed_map = nullptr;
    }
    if (!brushed_map) {
        brushed_map = new ZGeneralPixelMap(w, h, zpf_y8);
        // Filled before the pyramid is built, so that all its levels start from the default value.
        brushed_map->fill(inq_default_brushed_value());
        brushed_mip_map = new_full_mip_map(brushed_map);
    }
    // Must precede the call below, which does nothing while the flag is off. That call cuts the
    // stored ellipse out of the new probability as well.
    initialised_flag = true;
    set_face_ellipse();
    return true;
}

// The ellipse is remembered even when there is no probability yet; set_skin_probability applies it
// later. Pixels zeroed for an earlier ellipse stay zero until the probability values are replaced.
void SkinMap::set_extended_face_ellipse(const VEllipse& ellipse)
{
    face_ellipse = ellipse;
    set_face_ellipse();
}

// Although const, it writes into the probability map and its pyramid through the pointers.
void SkinMap::set_face_ellipse() const
{
    // A zero axis stands for no ellipse. The flag alone is not enough, because read_from_xml can
    // set it while there is no map.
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
    // Clipped as doubles, so that the casts below stay in range even for a very large ellipse.
    const double x_lo = std::max(0.0, std::floor(box.inq_min_x()));
    const double x_hi = std::min(static_cast<double>(w - 1), std::ceil(box.inq_max_x()));
    const double y_lo = std::max(0.0, std::floor(box.inq_min_y()));
    const double y_hi = std::min(static_cast<double>(h - 1), std::ceil(box.inq_max_y()));
    // The ellipse lies wholly outside the map and there is nothing to clear.
    if (x_lo > x_hi || y_lo > y_hi)
        return;
    const int x0 = static_cast<int>(x_lo), x1 = static_cast<int>(x_hi);
    const int y0 = static_cast<int>(y_lo), y1 = static_cast<int>(y_hi);
    const VTransform2DAff to_ellipse = face_ellipse.inq_coord_transform();
    for (int y = y0; y <= y1; ++y) {
        unsigned char* row = probability_map->inq_row(h - 1 - y);
        for (int x = x0; x <= x1; ++x) {
            // The transform brings the ellipse's edge to radius 0.5, hence the limit 0.25 on the
            // squared distance. A pixel at (0.3, 0.3) gives 0.18 and is cleared; one at (0.4, 0.4)
            // gives 0.32 and is kept.
            const VPoint2D q = to_ellipse.apply(VPoint2D(x, y));
            if (q.x * q.x + q.y * q.y < 0.25)
                row[x] = 0;
        }
    }
    // Map rows h - 1 - y1 .. h - 1 - y0, half-open.
    probability_mip_map->update(ZIntRect(ZIntVector2(x0, h - 1 - y1), ZIntVector2(x1 + 1, h - y0)));
}

void SkinMap::set_ky_skin_probability(const ZGeneralPixelMap* map)
{
    // The loop reads both maps with the same row and column numbers, so a map of another size is
    // refused and the probability stays as it is.
    if (!probability_map || !map || map->inq_is_empty() || map->inq_width() != probability_map->inq_width() ||
        map->inq_height() != probability_map->inq_height()) {
        VWarn("Images have different sizes");
        return;
    }
    const int w = probability_map->inq_width(), h = probability_map->inq_height();
    // Input maps may have several bytes per pixel; the first byte of each is read.
    const int step = map->inq_bytes_per_pixel();
    // Both are pixel maps with the same row order, so no row is turned over here.
    for (int r = 0; r < h; ++r) {
        const unsigned char* in = map->inq_row(r);
        unsigned char* out = probability_map->inq_row(r);
        for (int x = 0; x < w; ++x)
            out[x] = static_cast<unsigned char>(2 * in[static_cast<size_t>(x) * step]);
    }
    // Every pixel was rewritten, so the whole pyramid is refreshed.
    probability_mip_map->update(probability_map->inq_irect());
}

namespace {

// Applies op(brushed byte, mask byte) over the mask's region on the map.
template <typename Op>
bool brush_with(ZGeneralPixelMap* map, const VCharCompressedArray& mask, Op op, ZIntRect* changed)
{
    // Returns false, with changed not written, when the mask misses the map; the callers then
    // leave the pyramid alone. Otherwise changed is the touched area in map rows, half-open: for h
    // = 100 and image rows 10 to 20 it covers map rows 80 to 90.
    const int w = map->inq_width(), h = map->inq_height();
    MaskSpan span;
    if (!mask_span(mask, w, h, &span))
        return false;
    const VImage& crop = mask.inq_image_roi();
#pragma omp parallel for schedule(static)
    // Each image row writes a different map row, so the threads never share a byte.
    for (int y = span.r0; y < span.r1; ++y) {
        const unsigned char* in = crop.inq_data_ptr(static_cast<unsigned int>(y - span.roi_y),
                                                    static_cast<unsigned int>(span.c0 - span.roi_x));
        unsigned char* out = map->inq_row(h - 1 - y);
        for (int x = span.c0; x < span.c1; ++x)
            out[x] = op(out[x], in[x - span.c0]);
    }
    *changed = ZIntRect(ZIntVector2(span.c0, h - span.r1), ZIntVector2(span.c1, h - span.r0));
    return true;
}

}  // namespace

void SkinMap::add_brush(const VCharCompressedArray& mask)
{
    if (!brushed_map) {
        VWarn("SkinMap::add_brush -- there is no brushed layer\n");
        return;
    }
    ZIntRect changed;
    // The larger byte wins, so painting the same mask twice changes nothing more and overlapping
    // soft strokes do not add up.
    if (brush_with(brushed_map, mask, [](unsigned char b, unsigned char m) { return std::max(b, m); }, &changed))
        brushed_mip_map->update(changed);
}

void SkinMap::remove_brush(const VCharCompressedArray& mask)
{
    if (!brushed_map) {
        VWarn("SkinMap::remove_brush -- there is no brushed layer\n");
        return;
    }
    ZIntRect changed;
    // The mask sets a ceiling: 255 brings the pixel down to 0, 191 to at most 64, and 0 leaves it
    // alone. In inq_skin_value a brushed byte of 0 gives no skin whatever the probability.
    if (brush_with(brushed_map, mask,
                   [](unsigned char b, unsigned char m) { return std::min(b, static_cast<unsigned char>(255 - m)); },
                   &changed))
        brushed_mip_map->update(changed);
}

// Replaces the bytes in the mask's region, zeros included. It can therefore put back an area taken
// earlier with inq_cut_out_rect, which neither add_brush nor remove_brush could do.
void SkinMap::set_sub_image(const VCharCompressedArray& mask)
{
    if (!brushed_map) {
        VWarn("SkinMap::set_sub_image -- there is no brushed layer\n");
        return;
    }
    ZIntRect changed;
    if (brush_with(brushed_map, mask, [](unsigned char, unsigned char m) { return m; }, &changed))
        brushed_mip_map->update(changed);
}

// The result is a top-row-first copy of the brushed layer with its place on the map, in the form
// the brush methods take.
VCharCompressedArray SkinMap::inq_cut_out_rect(VRect rect) const
{
    if (!brushed_map) {
        VWarn("SkinMap::inq_cut_out_rect -- there is no brushed layer\n");
        return VCharCompressedArray();
    }
    const int w = brushed_map->inq_width(), h = brushed_map->inq_height();
    const VRect whole = VRect::image_rect(w, h);
    const VRect region = VCharCompressedArray::aligned_intersection(rect, whole);
    const double min_x = region.inq_min_x(), min_y = region.inq_min_y();
    const double max_x = region.inq_max_x(), max_y = region.inq_max_y();
    // Negated so that bounds that are not numbers also count as empty. The result then has no
    // region but still carries the map's full rectangle, unlike the result without a layer.
    if (!(max_x > min_x) || !(max_y > min_y))
        return VCharCompressedArray(whole);
    // Rounded outwards so that partly covered pixels are included: 2.3 to 5.1 takes columns 2 to
    // 5, with c1 = 6 exclusive.
    const int c0 = std::max(0, static_cast<int>(min_x)), r0 = std::max(0, static_cast<int>(min_y));
    const int c1 = std::min(w, static_cast<int>(std::ceil(max_x))), r1 = std::min(h, static_cast<int>(std::ceil(max_y)));
    if (c0 >= c1 || r0 >= r1)
        return VCharCompressedArray(whole);
    VImage crop(static_cast<unsigned int>(r1 - r0), static_cast<unsigned int>(c1 - c0));
    for (int y = r0; y < r1; ++y)
        std::memcpy(crop.inq_data_ptr(static_cast<unsigned int>(y - r0), 0u), brushed_map->inq_row(h - 1 - y) + c0,
                    static_cast<size_t>(c1 - c0));
    // Centre and size are chosen so that the region starts exactly at c0 and r0: columns 2 to 6
    // give centre 4 and width 4. mask_span gets the same start back.
    const VRect roi(VPoint2D(0.5 * (c0 + c1), 0.5 * (r0 + r1)), c1 - c0, r1 - r0, 0.0);
    return VCharCompressedArray(crop, roi, whole);
}

// Works in pixel-map rows, bottom first, without turning anything over. The caller owns the
// result, which is smaller than the rectangle when that reaches beyond the map, and null when they
// do not meet.
ZGeneralPixelMap* SkinMap::inq_brushed_skin_map(const ZIntRect& rect) const
{
    int x0, y0, x1, y1;
    if (!brushed_map || !clip_to_map(rect, brushed_map->inq_width(), brushed_map->inq_height(), &x0, &y0, &x1, &y1)) {
        VWarn("SkinMap::inq_brushed_skin_map -- the rectangle holds no pixel of a brushed layer\n");
        return nullptr;
    }
    auto* out = new ZGeneralPixelMap(x1 - x0, y1 - y0, zpf_y8);
    for (int r = y0; r < y1; ++r)
        std::memcpy(out->inq_row(r - y0), brushed_map->inq_row(r) + x0, static_cast<size_t>(x1 - x0));
    return out;
}

void SkinMap::set_brushed_skin_map(const ZGeneralPixelMap* map, const ZIntRect& rect) const
{
    if (!brushed_map || !map || map->inq_is_empty() || map->inq_bytes_per_pixel() != 1 || rect.inq_is_null()) {
        VWarn("SkinMap::set_brushed_skin_map -- needs a brushed layer, an 8-bit map and a rectangle\n");
        return;
    }
    // The rectangle's lower corner says where the map goes; the map's own size says how many
    // pixels are written.
    const int ox = std::min(rect.x0, rect.x1), oy = std::min(rect.y0, rect.y1);
    int x0, y0, x1, y1;
    const ZIntRect placed(ZIntVector2(ox, oy), map->inq_width(), map->inq_height());
    // Parts beyond the layer are dropped. A map 20 wide placed at -5 fills columns 0 to 15
    // (exclusive), read from its own column 5 on.
    if (!clip_to_map(placed, brushed_map->inq_width(), brushed_map->inq_height(), &x0, &y0, &x1, &y1))
        return;
    for (int r = y0; r < y1; ++r)
        std::memcpy(brushed_map->inq_row(r) + x0, map->inq_row(r - oy) + (x0 - ox), static_cast<size_t>(x1 - x0));
    int u0, v0, u1, v1;
    // The pyramid is refreshed over the box around both the given rectangle and the pixels
    // written, since either may be the larger.
    if (clip_to_map(rect, brushed_map->inq_width(), brushed_map->inq_height(), &u0, &v0, &u1, &v1))
        brushed_mip_map->update(ZIntRect(ZIntVector2(std::min(u0, x0), std::min(v0, y0)),
                                         ZIntVector2(std::max(u1, x1), std::max(v1, y1))));
}

ZIntRect SkinMap::find_brushed_rect() const
{
    if (!brushed_map)
        return ZIntRect();
    const int w = brushed_map->inq_width(), h = brushed_map->inq_height();
    const unsigned char d = inq_default_brushed_value();
    // Start values that any hit replaces; max_x still at -1 after the scan means that no pixel
    // differs from the default.
    int min_x = w, min_y = h, max_x = -1, max_y = -1;
    for (int r = 0; r < h; ++r) {
        const unsigned char* row = brushed_map->inq_row(r);
        for (int x = 0; x < w; ++x)
            if (row[x] != d) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                min_y = std::min(min_y, r);
                max_y = std::max(max_y, r);
            }
    }
    if (max_x < 0)
        return ZIntRect();
    // The maxima are inclusive and the rectangle is half-open, hence the + 1: a single changed
    // pixel at (5, 7) gives (5, 7) to (6, 8).
    return ZIntRect(ZIntVector2(min_x, min_y), ZIntVector2(max_x + 1, max_y + 1));
}

// A soft step 10 wide on each side of the threshold. For a threshold of 128, 117 gives 0, 118
// gives 0, 128 gives 127, 133 gives 190, 138 gives 254 and 139 gives 255.
int SkinMap::inq_thresholded_probability(unsigned char probability) const
{
    const int p = probability, t = threshold;
    if (p < t - 10)
        return 0;
    if (p > t + 10)
        return 255;
    // Near the ends the ramp would run past the byte range. At threshold 5 a probability of 0
    // would come out as 64, so pixels cleared for the face ellipse would show as partly skin.
    if (t <= 10 && p == 0)
        return 0;
    // The same at the top: at threshold 250 a probability of 255 would come out as 190.
    if (t >= 245 && p == 255)
        return 255;
    return 127 - (127 * (t - p)) / 10;
}

// A brushed byte of 64 is neutral and leaves the thresholded probability. Lower bytes cap it (16
// allows at most 64, 0 forces 0), higher ones raise it (96 gives at least 128), and from 128 on
// the pixel is skin outright.
unsigned char SkinMap::inq_skin_value(unsigned char probability, unsigned char brushed) const
{
    const int f = inq_thresholded_probability(probability);
    const int v = brushed;
    int s;
    if (v < 64)
        s = std::min(4 * v, f);
    else if (v == 64)
        s = f;
    else if (v < 128)
        s = std::max(4 * (v - 64), f);
    else
        s = 255;
    return static_cast<unsigned char>(std::max(0, std::min(255, s)));
}

double SkinMap::inq_average_skin_value(const ZIntRect& rect, unsigned int step) const
{
    int x0, y0, x1, y1;
    // A step of 0 would never leave the loops below. Clipping to the probability map is enough for
    // both layers because they are kept the same size.
    if (step == 0 || !probability_map || !brushed_map ||
        !clip_to_map(rect, probability_map->inq_width(), probability_map->inq_height(), &x0, &y0, &x1, &y1)) {
        VWarn("SkinMap::inq_average_skin_value -- no grid point to average\n");
        return 0.0;
    }
    // The grid starts at the rectangle's own corner, also when that lies
    // outside the map.
    const int gx = std::min(rect.x0, rect.x1), gy = std::min(rect.y0, rect.y1);
    const long long s = step;
    // The first grid point at or after lo, found by rounding the number of steps up: origin -5,
    // step 4 and lo 0 give -5 + 2 * 4 = 3.
    auto first = [s](int origin, int lo) {
        if (lo <= origin)
            return static_cast<long long>(origin);
        return origin + ((static_cast<long long>(lo) - origin + s - 1) / s) * s;
    };
    double sum = 0.0;
    long long count = 0;
    // Counted in long long so that adding a very large step near the end cannot overflow.
    for (long long y = first(gy, y0); y < y1; y += s) {
        const unsigned char* p = probability_map->inq_row(static_cast<int>(y));
        const unsigned char* b = brushed_map->inq_row(static_cast<int>(y));
        for (long long x = first(gx, x0); x < x1; x += s) {
            sum += inq_skin_value(p[x], b[x]);
            ++count;
        }
    }
    // The grid can miss the map although the rectangle meets it: columns -5 to 2 with step 4 hold
    // the points -5 and -1, and the next one, 3, is past the end.
    if (count == 0) {
        VWarn("SkinMap::inq_average_skin_value -- no grid point to average\n");
        return 0.0;
    }
    return sum / static_cast<double>(count);
}

// Takes a rectangle in image coordinates and refreshes the caller's pyramid there. The probability
// map supplies the size for turning the rows over, so it must exist even when another pyramid is
// passed.
void SkinMap::update_mip_map(ZMipMap* map, const VRect& rect) const
{
    if (!map || !probability_mip_map || !probability_map) {
        VWarn("SkinMap::update_mip_map -- there is no map to update\n");
        return;
    }
    const int h = probability_map->inq_height(), w = probability_map->inq_width();
    const double lo_x = rect.inq_min_x(), hi_x = rect.inq_max_x(), lo_y = rect.inq_min_y(), hi_y = rect.inq_max_y();
    if (!std::isfinite(lo_x) || !std::isfinite(hi_x) || !std::isfinite(lo_y) || !std::isfinite(hi_y))
        return;
    // Rounded outwards and clipped as doubles before the casts.
    const double cx0 = std::max(0.0, std::floor(lo_x)), cx1 = std::min(static_cast<double>(w), std::ceil(hi_x));
    // Image rows 10 to 20 of a map 100 high become map rows 80 to 90; the upper and lower bounds
    // change places.
    const double cy0 = std::max(0.0, std::floor(h - hi_y)), cy1 = std::min(static_cast<double>(h), std::ceil(h - lo_y));
    if (!(cx0 < cx1) || !(cy0 < cy1))
        return;
    map->update(ZIntRect(ZIntVector2(static_cast<int>(cx0), static_cast<int>(cy0)),
                         ZIntVector2(static_cast<int>(cx1), static_cast<int>(cy1))));
}

void SkinMap::update_skin_map_for_display(QImage* image) const
{
    if (probability_map)
        update_skin_map_for_display(image, probability_map->inq_irect());
}

void SkinMap::update_skin_map_for_display(QImage* image, const ZIntRect& rect) const
{
    // A null image or one in another format is left alone without a warning. The loop writes one
    // byte per pixel, which is what Indexed8 holds; the skin value is the palette index.
    if (!image || image->format() != QImage::Format_Indexed8)
        return;
    if (!probability_map || !brushed_map) {
        VWarn("SkinMap::update_skin_map_for_display -- the skin map has no layers\n");
        return;
    }
    const int w = probability_map->inq_width(), h = probability_map->inq_height();
    // The image must match the full map even when a small rectangle is to be redrawn, because rows
    // and columns are used unscaled.
    if (image->width() != w || image->height() != h) {
        VWarn("SkinMap::update_skin_map_for_display -- the image is %d x %d, the skin map %d x %d\n",
              image->width(), image->height(), w, h);
        return;
    }
    int x0, y0, x1, y1;
    if (!clip_to_map(rect, w, h, &x0, &y0, &x1, &y1))
        return;
#pragma omp parallel for schedule(static)
    for (int r = y0; r < y1; ++r) {
        const unsigned char* p = probability_map->inq_row(r);
        const unsigned char* b = brushed_map->inq_row(r);
        unsigned char* out = image->scanLine(h - 1 - r);
        for (int x = x0; x < x1; ++x)
            out[x] = inq_skin_value(p[x], b[x]);
    }
}

// The same values as the display update gives, as a new image with the top row first; empty when
// either layer is missing.
VImage SkinMap::inq_skin_map_for_display() const
{
    if (!probability_map || !brushed_map)
        return VImage();
    const int w = probability_map->inq_width(), h = probability_map->inq_height();
    VImage out(static_cast<unsigned int>(h), static_cast<unsigned int>(w));
    for (int y = 0; y < h; ++y) {
        const unsigned char* p = probability_map->inq_row(h - 1 - y);
        const unsigned char* b = brushed_map->inq_row(h - 1 - y);
        unsigned char* o = out.inq_data_ptr(static_cast<unsigned int>(y), 0u);
        for (int x = 0; x < w; ++x)
            o[x] = inq_skin_value(p[x], b[x]);
    }
    return out;
}

VXmlNode SkinMap::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "skin_map");
    node.add_property("initialised_flag", initialised_flag);
    // The property is unsigned, so a negative threshold is written as 0 and does not wrap to a
    // huge number that read_from_xml would refuse. The layers themselves are saved by
    // write_to_stream.
    node.add_property("threshold", static_cast<unsigned int>(std::max(0, threshold)));
    return node;
}

// Both properties are read and tested before either member is set, so a failed read changes
// nothing.
bool SkinMap::read_from_xml(const VXmlNode& node)
{
    bool flag = false;
    unsigned int t = 0;
    if (!node.inq_prop_val("initialised_flag", &flag) || !node.inq_prop_val("threshold", &t)) {
        VWarn("SkinMap::read_from_xml -- \"initialised_flag\" or \"threshold\" is missing\n");
        return false;
    }
    if (t > 255) {
        VWarn("SkinMap::read_from_xml -- the threshold %u is beyond 255\n", t);
        return false;
    }
    initialised_flag = flag;
    threshold = static_cast<int>(t);
    return true;
}

void SkinMap::write_to_stream(ZWStream& stream) const
{
    write_stream_record(stream, inq_stream_record());
}

namespace {

// A copy of a layer made row by row on the threads, so that the new layer's
// pages are first touched there too: the autosave takes its copies on the
// interface thread.
std::unique_ptr<ZGeneralPixelMap> copy_on_threads(const ZGeneralPixelMap& m)
{
    // Keeps the source's pixel format, so that a row has the same number of bytes in both maps.
    auto out = std::make_unique<ZGeneralPixelMap>(m.inq_width(), m.inq_height(), m.inq_pixelformat());
    const int h = m.inq_height();
    const size_t row = static_cast<size_t>(m.inq_row_bytes());
    const int team = HLXVisionLib::VParallelTeam(static_cast<long long>(h) * static_cast<long long>(row) / 2);
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (int r = 0; r < h; ++r)
        std::memcpy(out->inq_row(r), m.inq_row(r), row);
    return out;
}

}  // namespace

// The record owns copies of the layers, so it can be compressed later, while the user goes on
// painting, without seeing those changes.
SkinMap::StreamRecord SkinMap::inq_stream_record() const
{
    StreamRecord record;
    record.threshold = threshold;
    record.face_ellipse = face_ellipse;
    // Without strokes the record holds just the threshold and ellipse, and a probability is left
    // out too.
    if (!brushed_map || brushed_map->inq_is_empty())
        return record;
    record.brushed = copy_on_threads(*brushed_map);
    // The stream stores one width and height for both layers, so a probability of another size
    // cannot go in.
    if (probability_map && probability_map->inq_width() == brushed_map->inq_width() &&
        probability_map->inq_height() == brushed_map->inq_height())
        record.probability = copy_on_threads(*probability_map);
    return record;
}

// The order of these writes is the record's layout and has to match read_from_stream: threshold,
// width, height, brushed length and bytes, five ellipse floats, probability length and bytes.
void SkinMap::write_stream_record(ZWStream& stream, const StreamRecord& record)
{
    stream.put(record.threshold);
    if (!record.brushed) {
        // A size of 0 x 0 tells the reader that the record ends here; the ellipse is not written
        // in that case.
        stream.put(0);
        stream.put(0);
        return;
    }
    const int w = record.brushed->inq_width(), h = record.brushed->inq_height();
    stream.put(w);
    stream.put(h);
    const ZData brushed = compressed_rows(record.brushed.get());
    stream.put(brushed.inq_nbytes());
    stream.put(brushed);
    stream.put(static_cast<float>(record.face_ellipse.centre.x));
    stream.put(static_cast<float>(record.face_ellipse.centre.y));
    stream.put(static_cast<float>(record.face_ellipse.axis_a));
    stream.put(static_cast<float>(record.face_ellipse.axis_b));
    stream.put(static_cast<float>(record.face_ellipse.angle));
    std::unique_ptr<ZGeneralPixelMap> zeros;
    const ZGeneralPixelMap* probability = record.probability.get();
    // The layout has no mark for a missing probability, so a layer of zeros is written in its
    // place and is read back as such.
    if (!probability) {
        zeros = std::make_unique<ZGeneralPixelMap>(w, h, zpf_y8);
        zeros->fill(static_cast<unsigned char>(0));
        probability = zeros.get();
    }
    const ZData packed = compressed_rows(probability);
    stream.put(packed.inq_nbytes());
    stream.put(packed);
}

// Version 1 holds the brushed layer, version 2 adds the ellipse and version 3 the probability.
// Everything is read into locals first, so a false result leaves the object unchanged, although
// the stream has moved on.
bool SkinMap::read_from_stream(ZRStream& stream, int version)
{
    auto fail = [](const VString& why) {
        VWarn(VString("SkinMap::read_from_stream -- ") + why + "\n");
        return false;
    };
    if (version < 1 || version > 3)
        return fail(VString::format("version %d is not 1, 2 or 3", version));
    int t = 0, w = 0, h = 0;
    if (!stream.get(&t) || !stream.get(&w) || !stream.get(&h))
        return fail("the record ends before its threshold and size");
    if (t < 0 || t > 255)
        return fail(VString::format("the threshold %d is not in 0 to 255", t));
    // A record without layers: the threshold is taken over and the present layers and ellipse
    // stay.
    if (w <= 0 || h <= 0) {
        threshold = t;
        return true;
    }
    // The product is formed in long long, since two sides of 65535 would overflow an int.
    if (w > kMaxSide || h > kMaxSide || static_cast<long long>(w) * h > kMaxPixels)
        return fail(VString::format("a brushed layer of %d x %d is too large", w, h));
    VString why;
    std::unique_ptr<ZGeneralPixelMap> brushed = read_layer(stream, w, h, "brushed", &why);
    if (!brushed)
        return fail(why);
    // A version 1 record has no ellipse, so the present one is kept.
    VEllipse ellipse = face_ellipse;
    if (version >= 2) {
        float v[5];
        for (float& f : v)
            if (!stream.get(&f))
                return fail("the record ends inside the face ellipse");
        for (float f : v)
            if (!std::isfinite(f))
                return fail("the face ellipse is not finite");
        ellipse = VEllipse(VPoint2D(v[0], v[1]), v[2], v[3], v[4]);
    }
    std::unique_ptr<ZGeneralPixelMap> probability;
    if (version >= 3) {
        probability = read_layer(stream, w, h, "probability", &why);
        if (!probability)
            return fail(why);
    }

    // From here on nothing can be refused. Each old pyramid is deleted before its map, and the new
    // one is built once the new map is in place.
    threshold = t;
    delete brushed_mip_map;
    delete brushed_map;
    brushed_map = brushed.release();
    brushed_mip_map = new_full_mip_map(brushed_map);
    face_ellipse = ellipse;
    if (probability) {
        delete probability_mip_map;
        delete probability_map;
        probability_map = probability.release();
        probability_mip_map = new_full_mip_map(probability_map);
        // The flag follows the probability: on when one was read, off when one is dropped below.
        initialised_flag = true;
    } else if (probability_map && (probability_map->inq_width() != w || probability_map->inq_height() != h)) {
        // An older record brings no probability. The present one stays if it fits the new brushed
        // layer; otherwise it is dropped, because other methods read both layers with the same
        // indices and rely on equal sizes.
        delete probability_mip_map;
        delete probability_map;
        probability_mip_map = nullptr;
        probability_map = nullptr;
        initialised_flag = false;
    }
    return true;
}

}  // namespace BodySculpting
