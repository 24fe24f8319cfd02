/*
 * Builds a tile of signed skin texture once, in the constructor, and then adds it to pixel maps as
 * a repeating pattern scaled by local brightness. The public adds check their arguments and pass a
 * rectangle, an optional mask and a shift to one private add, which picks the sample type for the
 * shared pixel loop. When the tile cannot be built it stays empty, and that emptiness is the only
 * failure state the adds look at.
 */
#include "BodySculpting/Manipulation/SkinFineDetail.h"

#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <string>

using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace BodySculpting {

namespace {

// The remainder of a by b in 0 .. b - 1 (b > 0), for positions left of or
// above the origin too.
inline int wrap(long long a, int b)
{
    // C++ gives the remainder the sign of a, so -3 % 10 is -3 and becomes 7.
    const long long m = a % b;
    return static_cast<int>(m < 0 ? m + b : m);
}

// Left undefined on purpose of the specialisations below: a sample type without its own limits
// does not compile.
template <typename Sample>
struct Range;
template <>
struct Range<unsigned char>
{
    static constexpr double top = 255.0, v_lo = 0.1, v_hi = 1.0;
};
template <>
struct Range<unsigned short>
{
    // 2.56, not 25.6: the 16-bit floor reaches ten times lower than the
    // 8-bit one.
    static constexpr double top = 65535.0, v_lo = 2.56, v_hi = 256.0;
};

template <typename Sample>
inline Sample shifted(Sample s, double amount)
{
    // Clamped before the cast, since converting an out-of-range double to an integer type is
    // undefined. The cast drops the fraction, so 100 + 2.7 gives 102.
    const double v = std::min(Range<Sample>::top, std::max(0.0, static_cast<double>(s) + amount));
    return static_cast<Sample>(v);
}

// rect lies inside pixels; mask, when given, has rect's size and mask pixel
// (i, j) belongs to pixel (rect.x0 + i, rect.y0 + j); texture position of a
// pixel = its own position + shift.
template <typename Sample>
void add_typed(const VArray& tile, ZGeneralPixelMap* pixels, const ZIntRect& rect, const ZGeneralPixelMap* mask,
               const ZIntVector2& shift)
{
    const int W = static_cast<int>(tile.inq_no_cols()), H = static_cast<int>(tile.inq_no_rows());
    const int w = rect.inq_width(), h = rect.inq_height();
    // The layers are read through flat pointers with index row * W + column, so the tile's rows
    // must lie one after another without gaps.
    const double* red = tile.inq_data_ptr(0u, 0u, 0u);
    const double* green = tile.inq_data_ptr(0u, 0u, 1u);
    const double* blue = tile.inq_data_ptr(0u, 0u, 2u);
#pragma omp parallel for schedule(static)
    // Each thread writes only its own rows of the map and reads the tile, so no locking is needed.
    for (int j = 0; j < h; ++j) {
        const int y = rect.y0 + j;
        Sample* row = reinterpret_cast<Sample*>(pixels->inq_row(y)) + static_cast<size_t>(rect.x0) * 4;
        const unsigned char* m = mask ? mask->inq_row(j) : nullptr;
        // Widened to long long before adding, so a large shift cannot overflow int.
        const size_t t = static_cast<size_t>(wrap(static_cast<long long>(y) + shift.y, H)) * W;
        // Only the row's first column needs the remainder; the loop then steps and wraps by
        // itself. With W = 100 and a start at -3, u runs 97, 98, 99, 0.
        int u = wrap(static_cast<long long>(rect.x0) + shift.x, W);
        for (int i = 0; i < w; ++i, row += 4, u = u + 1 == W ? 0 : u + 1) {
            if (m && m[i] != 255)
                continue;
            // Computed from all three samples before any is changed, so they share one factor. In
            // 8 bits, samples of 100 each give 300 / 600 = 0.5, and a tile value of 8 adds 4.
            const double v = std::min(Range<Sample>::v_hi,
                                      std::max(Range<Sample>::v_lo,
                                               (static_cast<double>(row[0]) + row[1] + row[2]) / 600.0));
            row[0] = shifted(row[0], v * blue[t + u]);
            row[1] = shifted(row[1], v * green[t + u]);
            row[2] = shifted(row[2], v * red[t + u]);
        }
    }
}

}  // namespace

// detail_tile is allocated empty before build_tile runs, because build_tile can return early and
// the other methods dereference the pointer without a test.
SkinFineDetail::SkinFineDetail(double cm_to_pixels, int size)
    : cm_to_pixels(cm_to_pixels), size(size), detail_tile(new VArray())
{
    ZFileLocation location = ZDataPath::inq_app_folder_path();
    location.set_filename(ZUString(s_patch_file_name));
    build_tile(VString(location.inq_path()));
}

SkinFineDetail::SkinFineDetail(double cm_to_pixels, int size, const VString& folder)
    : cm_to_pixels(cm_to_pixels), size(size), detail_tile(new VArray())
{
    std::string base = folder.to_std_string();
    // Trailing slashes go so that just one joins the name: "a/b//" becomes "a/b". The size test
    // keeps a lone "/" from being emptied.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    build_tile(VString(base + "/" + s_patch_file_name));
}

SkinFineDetail::~SkinFineDetail() = default;

// Loads the patch, scales it, and stores the patch minus its blur. The tile is assigned only in
// the last statement, so every early return leaves it empty.
void SkinFineDetail::build_tile(const VString& path)
{
    if (!(std::isfinite(cm_to_pixels) && cm_to_pixels > 0.0)) {
        VWarn("SkinFineDetail -- the centimetre scale is not a positive number; no skin detail\n");
        return;
    }
    // Tested apart from loading so that the warning can tell a missing file from an unreadable
    // one.
    if (!QFileInfo(QString::fromStdString(path.to_std_string())).isFile()) {
        VWarn("SkinFineDetail -- the skin patch %s is missing; no skin detail\n", path.to_std_string().c_str());
        return;
    }
    VImage patch;
    if (!patch.load(path) || patch.inq_is_empty()) {
        VWarn("SkinFineDetail -- the skin patch %s cannot be read; no skin detail\n", path.to_std_string().c_str());
        return;
    }
    // A grey patch is copied into three equal layers, so the code below can count on red, green
    // and blue.
    if (patch.inq_no_layers() == 1) {
        VImage colour(patch.inq_no_rows(), patch.inq_no_cols(), 3);
        const size_t n = static_cast<size_t>(patch.inq_no_rows()) * patch.inq_no_cols();
        for (unsigned int l = 0; l < 3; ++l)
            std::copy(patch.inq_data_ptr(), patch.inq_data_ptr() + n, colour.inq_data_ptr() + l * n);
        patch = colour;
    } else if (patch.inq_no_layers() != 3) {
        VWarn("SkinFineDetail -- the skin patch should have one or three layers; no skin detail\n");
        return;
    }
    // One centimetre of skin as many pixels as in the photograph. A tile of
    // at most 4 pixels is of no use, and one beyond a few patches' size is
    // not a scale a photograph has.
    const double f = cm_to_pixels / s_patch_pixels_per_cm;
    const double most = 64.0 * 1024.0;
    // Checked before the resize, so an excessive scale is refused without first allocating the
    // picture.
    if (f * patch.inq_no_cols() > most || f * patch.inq_no_rows() > most) {
        VWarn("SkinFineDetail -- the centimetre scale %g is too large; no skin detail\n", cm_to_pixels);
        return;
    }
    const VImage image = patch.inq_resize(f);
    const unsigned int W = image.inq_no_cols(), H = image.inq_no_rows();
    // The sizes are unsigned, so W - 2 or H - 2 below would wrap to a huge number for a picture
    // under 2 pixels.
    if (W <= 2 || H <= 2)
        return;
    const double radius = static_cast<double>(size) * cm_to_pixels;
    const VImage blurred = PhotometricManipulator::smart_blur_filter(image, radius, false);
    VArray tile(H - 2, W - 2, 3);
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r + 2 < H; ++r)
            for (unsigned int c = 0; c + 2 < W; ++c)
                *tile.inq_data_ptr(r, c, l) = static_cast<double>(*image.inq_data_ptr(r, c, l)) -
                                              static_cast<double>(*blurred.inq_data_ptr(r, c, l));
    *detail_tile = std::move(tile);
}

bool SkinFineDetail::inq_has_detail() const
{
    return detail_tile->inq_no_cols() > 4 && detail_tile->inq_no_rows() > 4 && detail_tile->inq_no_layers() == 3;
}

// Expects a non-null map, a rect already inside it and, if given, a mask of the rect's size; the
// public overloads see to this.
void SkinFineDetail::add(ZGeneralPixelMap* pixels, const ZIntRect& rect, const ZGeneralPixelMap* mask,
                         const ZIntVector2& shift) const
{
    if (!inq_has_detail() || rect.inq_is_empty())
        return;
    if (pixels->inq_pixelformat() == zpf_bgra16)
        add_typed<unsigned short>(*detail_tile, pixels, rect, mask, shift);
    else if (pixels->inq_pixelformat() == zpf_bgra8)
        add_typed<unsigned char>(*detail_tile, pixels, rect, mask, shift);
}

void SkinFineDetail::add_skin_detail(ZGeneralPixelMap* pixels) const
{
    if (pixels && !pixels->inq_is_empty())
        add(pixels, pixels->inq_irect(), nullptr, ZIntVector2(0, 0));
}

// The shift stays zero, so the texture is anchored to the map and not to the rect: neighbouring
// rects join without a seam. Where rects of separate calls overlap, the detail is added twice.
void SkinFineDetail::add_skin_detail(ZGeneralPixelMap* pixels, const ZIntRect& rect) const
{
    if (!pixels || pixels->inq_is_empty() || rect.inq_is_null())
        return;
    add(pixels, rect.get_intersection(pixels->inq_irect()), nullptr, ZIntVector2(0, 0));
}

// The offset becomes the texture shift: with offset (30, 10), patch pixel (0, 0) takes the tile
// value that pixel (30, 10) of the whole image would. Null arguments or another mask format return
// silently, while a size mismatch warns.
void SkinFineDetail::add_skin_detail(ZGeneralPixelMap* pixels, ZGeneralPixelMap* mask,
                                     const ZIntVector2& offset) const
{
    if (!pixels || !mask || pixels->inq_is_empty() || mask->inq_pixelformat() != zpf_y8)
        return;
    // The pixel loop reads the mask at the map's own coordinates, so a smaller mask would be read
    // past its end.
    if (mask->inq_width() != pixels->inq_width() || mask->inq_height() != pixels->inq_height()) {
        VWarn("SkinFineDetail::add_skin_detail -- the mask's size differs from the patch's; nothing is added\n");
        return;
    }
    add(pixels, pixels->inq_irect(), mask, offset);
}

}  // namespace BodySculpting
