/*
 * Holds the photograph decoded for use: an opaque image, its alpha as a separate map, the profiles
 * and the metadata. load takes the photograph's pixel map if it has one, else runs the file route:
 * convert, resize, decode, stand upright, then adapt depth and colours. Decoding writes the file's
 * bit depth back to the photograph, and later depth decisions read it there. A ZException on the
 * file route empties the cache, which load reports as false.
 */
#include "Beautifier/FaceProject/PhotoImageCache.h"

#include "Beautifier/FaceProject/PhotoImage.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZExifDataReader.h"
#include "ZLibrary/Image/ZExifICC.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZImageReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// out(x, y) = in(sx, sy) in top-down coordinates, with
// sx = ax x + bx y + cx and sy = ay x + by y + cy.
template <class Pixel>
void remap(const ZGeneralPixelMap& in, ZGeneralPixelMap& out, int ax, int bx, int cx, int ay, int by, int cy)
{
    const int ow = out.inq_width(), oh = out.inq_height(), ih = in.inq_height();
    // Signed, because the walk through the source can run backwards.
    const std::ptrdiff_t in_row = in.inq_bytes_per_row();
    // One step of x moves the source by ax pixels and ay rows down the
    // picture (row 0 is the bottom one).
    const std::ptrdiff_t step = ax * static_cast<std::ptrdiff_t>(sizeof(Pixel)) - ay * in_row;
    // When width and height swap, a step along an output row jumps a whole source row. Tiles limit
    // the source rows in play to 64 at a time.
    constexpr int tile = 64;
    for (int ty = 0; ty < oh; ty += tile)
        for (int tx = 0; tx < ow; tx += tile) {
            const int yend = std::min(oh, ty + tile), xend = std::min(ow, tx + tile);
            for (int y = ty; y < yend; ++y) {
                // Rows are stored bottom first, so top-down row y is row oh - 1 - y; the source
                // row below is flipped the same way.
                Pixel* dst = reinterpret_cast<Pixel*>(out.inq_row(oh - 1 - y));
                // The full formula is evaluated once per tile row; from there src moves by the
                // constant step.
                const int sx = ax * tx + bx * y + cx, sy = ay * tx + by * y + cy;
                const unsigned char* src = in.inq_row(ih - 1 - sy) + static_cast<std::ptrdiff_t>(sx) * sizeof(Pixel);
                // The end is tested before src advances, so the pointer does not step on past the
                // last pixel needed, which may lie at the edge of the source.
                for (int x = tx;;) {
                    std::memcpy(&dst[x], src, sizeof(Pixel));
                    if (++x == xend)
                        break;
                    src += step;
                }
            }
        }
}

// Stands a picture stored with the EXIF orientation upright, as
// ZGeneralPixelMap::fix_orientation does, in cache-sized tiles.
void stand_upright(std::shared_ptr<ZGeneralPixelMap>& map, unsigned short o)
{
    // Orientation 1 needs no work, and a null map is accepted because a picture may have no alpha.
    if (!map || o < 2 || o > 8)
        return;
    const int w = map->inq_width(), h = map->inq_height(), bpp = map->inq_bytes_per_pixel();
    // Pixel sizes without a matching integer type, such as 3 or 6 bytes, take the map's own slower
    // or faster path instead of remap.
    if (w <= 0 || h <= 0 || (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8)) {
        map->fix_orientation(o);
        return;
    }
    // Orientations 5 to 8 swap the sides: 4000 x 3000 becomes 3000 x 4000.
    const bool turn = o >= 5;
    auto out = std::make_shared<ZGeneralPixelMap>(turn ? h : w, turn ? w : h, map->inq_pixelformat());
    // Coefficients of (sx, sy) for each orientation.
    int c[6] = {1, 0, 0, 0, 1, 0};
    // For orientation 6 and a stored 4 x 3 picture, sx = y and sy = 2 - x: output (0, 0) comes
    // from the stored bottom left (0, 2), and output (2, 0) from the stored top left (0, 0).
    switch (o) {
    case 2: { const int v[6] = {-1, 0, w - 1, 0, 1, 0}; std::copy(v, v + 6, c); break; }
    case 3: { const int v[6] = {-1, 0, w - 1, 0, -1, h - 1}; std::copy(v, v + 6, c); break; }
    case 4: { const int v[6] = {1, 0, 0, 0, -1, h - 1}; std::copy(v, v + 6, c); break; }
    case 5: { const int v[6] = {0, 1, 0, 1, 0, 0}; std::copy(v, v + 6, c); break; }
    case 6: { const int v[6] = {0, 1, 0, -1, 0, h - 1}; std::copy(v, v + 6, c); break; }
    case 7: { const int v[6] = {0, -1, w - 1, -1, 0, h - 1}; std::copy(v, v + 6, c); break; }
    case 8: { const int v[6] = {0, -1, w - 1, 1, 0, 0}; std::copy(v, v + 6, c); break; }
    default: break;
    }
    switch (bpp) {
    case 1: remap<std::uint8_t>(*map, *out, c[0], c[1], c[2], c[3], c[4], c[5]); break;
    case 2: remap<std::uint16_t>(*map, *out, c[0], c[1], c[2], c[3], c[4], c[5]); break;
    case 4: remap<std::uint32_t>(*map, *out, c[0], c[1], c[2], c[3], c[4], c[5]); break;
    default: remap<std::uint64_t>(*map, *out, c[0], c[1], c[2], c[3], c[4], c[5]); break;
    }
    // The new map was built from size and pixel format alone, so the flags are carried over by
    // hand.
    out->set_flags(map->inq_flags());
    map = std::move(out);
}

}  // namespace

PhotoImageCache::~PhotoImageCache()
{
    unload();
    photograph.reset();
}

void PhotoImageCache::unload()
{
    // Only the decoded state goes; the photograph stays, so load can be called again.
    image.reset();
    alpha.reset();
    image_icc.reset();
    converted_icc.reset();
    meta_data.reset();
}

bool PhotoImageCache::load(bitdepth_t depth, const std::shared_ptr<const ZICC>& profile)
{
    if (!photograph) {
        VWarn("PhotoImageCache::load -- there is no photograph\n");
        return false;
    }
    if (photograph->inq_pixmap())
        set_image_from_pixmap(depth);
    else
        set_image_from_file(depth, profile);
    return image != nullptr;
}

void PhotoImageCache::set_image_from_pixmap(bitdepth_t depth)
{
    if (!photograph || !photograph->inq_pixmap())
        return;
    // The cache and the photograph now share one map, so a depth conversion below is seen through
    // both.
    image = photograph->inq_pixmap();
    if (depth == bitdepth_16 && image->inq_bytes_per_sample() != 2)
        convert_to_16bps();
    else if (depth == bitdepth_8 && image->inq_bytes_per_sample() != 1)
        convert_to_8bps();
}

bool PhotoImageCache::check_loaded_image(bitdepth_t depth, const std::shared_ptr<const ZICC>& profile) const
{
    if (!image)
        return false;
    // Matches when no profile is wanted and none was applied, or when both exist and agree.
    const bool profiles_match =
        (!profile && !converted_icc) || (profile && converted_icc && ZICC::inq_match(profile, converted_icc));
    if (!profiles_match)
        return false;
    const int bps = image->inq_bytes_per_sample();
    switch (depth) {
    case bitdepth_16: return bps == 2;
    case bitdepth_8: return bps == 1;
    case bitdepth_original: {
        // The recorded depth is 0 until a file has been decoded, and 0 matches nothing.
        const int original = photograph ? photograph->inq_original_image_bitdepth() : 0;
        return (original == 1 || original == 2) && bps == original;
    }
    default: return false;
    }
}

void PhotoImageCache::load_image(const ZFileLocation& location, bool apply_orientation)
{
    ZImageReader reader(location);
    std::shared_ptr<ZGeneralPixelMap> map(reader.read_image_general(0, 0));
    // Thrown so that a failed decode ends in the same handler as the other read errors.
    if (!map)
        throw ZException("PhotoImageCache", 1);
    const std::shared_ptr<ZImageAttrs>& attrs = reader.get_image_attrs();
    // set_image_from_file passes false here, since it joins the EXIF orientation with the user's
    // rotation into one turn.
    if (apply_orientation && attrs && attrs->inq_orientation() > 0)
        stand_upright(map, static_cast<unsigned short>(attrs->inq_orientation()));
    image = map;
    // A file without an alpha sample decodes opaque: no scan for one.
    const int samples = attrs ? attrs->inq_samples_per_pixel() : 0;
    if (samples == 1 || samples == 3) {
        alpha.reset();
    } else {
        update_image_alpha();
    }
    image->convert_y_to_rgba();
    // Recorded before any depth conversion: set_image_from_file compares the requested depth with
    // this value.
    if (photograph)
        photograph->set_original_image_bitdepth(image->inq_bytes_per_sample());
    meta_data = reader.get_meta_data();
    image_icc = meta_data ? meta_data->inq_icc() : nullptr;
}

void PhotoImageCache::update_exif(const std::shared_ptr<ZExifData>& exif)
{
    if (!exif)
        return;
    if (PhotoImage::inq_exif_software_version().inq_nchars() > 0)
        exif->set_software(PhotoImage::inq_exif_software_version());
    // A profile from the file's metadata takes precedence; the EXIF data is only asked when there
    // is none.
    if (!image_icc) {
        auto icc = std::make_shared<ZICC>();
        if (ZExifICC::get_icc(exif.get(), icc.get()))
            image_icc = icc;
    }
    if (meta_data && !meta_data->inq_icc() && image_icc)
        meta_data->set_icc(image_icc);
}

void PhotoImageCache::update_image_alpha()
{
    alpha.reset();
    if (!image)
        return;
    if (!image->is_opaque()) {
        // The alpha must be cloned before set_opaque, which would wipe it out.
        alpha.reset(image->clone_alpha());
        image->set_opaque();
    }
}

void PhotoImageCache::set_image_from_file(bitdepth_t depth, const std::shared_ptr<const ZICC>& profile)
{
    if (check_loaded_image(depth, profile))
        return;
    unload();
    if (!photograph)
        return;
    try {
        // A RAW file has to be converted first, because the resize reads its size and pixels from
        // the conversion.
        photograph->convert_raw_if_needed();
        photograph->resize_if_needed();
        load_image(photograph->inq_current_image_location(), false);
        unsigned short o = 1;
        std::shared_ptr<ZExifData> exif;
        // Has its own handler, so that unreadable EXIF data costs only the metadata and not the
        // picture.
        try {
            exif = ZExifDataReader::read_exif_data(photograph->inq_source_location());
        } catch (const ZException&) {
            exif.reset();
        }
        if (exif && exif->inq_any_tags()) {
            if (!meta_data)
                meta_data = std::make_shared<ZImageMetaData>();
            meta_data->set_exif_data(exif);
            // A converted or resized file is upright already, so o stays 1 and only the user's
            // rotation is applied.
            if (!photograph->inq_converted())
                o = exif->get_orientation();
            update_exif(exif);
        }
        // Joins both turns so the pixels are moved once: orientation 6 with one quarter turn
        // becomes 3, a half turn.
        const unsigned short turn = rotate_orientation(o, photograph->inq_rotate());
        stand_upright(image, turn);
        // The alpha needs the same turn, or it would no longer lie over the image.
        stand_upright(alpha, turn);
        // Widening comes before the colour transform and narrowing after it, so the transform
        // works on the finer samples and loses less to rounding.
        if (depth == bitdepth_16 && photograph->inq_original_image_bitdepth() != 2)
            convert_to_16bps();
        if (profile) {
            ZColorConvertor::transform(*image, image_icc, profile);
            // Remembered so that check_loaded_image can recognise a repeated request for this
            // profile.
            converted_icc = profile;
        }
        if (depth == bitdepth_8 && photograph->inq_original_image_bitdepth() != 1)
            convert_to_8bps();
    } catch (const ZException&) {
        VWarn("PhotoImageCache::set_image_from_file -- the photograph could not be read or converted\n");
        // Drops whatever was set before the failure, so no half-prepared image remains.
        unload();
    }
}

void PhotoImageCache::set_force_resize(int width, int height)
{
    // Negative sizes become 0, which switches the forced size off.
    if (photograph)
        photograph->set_force_size(width > 0 ? static_cast<unsigned>(width) : 0u,
                                   height > 0 ? static_cast<unsigned>(height) : 0u);
    // check_loaded_image does not compare sizes, so the image must be dropped for the next load to
    // apply the new one.
    unload();
}

void PhotoImageCache::rotate_image(zrotate_t r)
{
    if (r == 0)
        return;
    // Turns only the loaded pixels. The photograph's stored rotation is unchanged, and a later
    // decode from the file starts from that one.
    if (image)
        image->rotate(r);
    if (alpha)
        alpha->rotate(r);
}

int PhotoImageCache::inq_image_width() const
{
    return image ? image->inq_width() : 0;
}

int PhotoImageCache::inq_image_height() const
{
    return image ? image->inq_height() : 0;
}

ZVector2 PhotoImageCache::inq_image_size() const
{
    return ZVector2(inq_image_width(), inq_image_height());
}

bool PhotoImageCache::inq_original_image_is_16bps() const
{
    // Answers for the decoded file, even when the loaded image has since been converted to another
    // depth.
    return photograph && photograph->inq_original_image_bitdepth() == 2;
}

bool PhotoImageCache::inq_original_image_is_raw() const
{
    return photograph && photograph->inq_is_raw();
}

bool PhotoImageCache::inq_original_image_has_icc() const
{
    // image_icc is filled by loading, from the metadata or the EXIF data, so this is false before
    // a load.
    return photograph && image_icc != nullptr;
}

void PhotoImageCache::convert_to_8bps()
{
    // Image and alpha are converted together so that their depths stay equal.
    if (image)
        image->convert_to_8bps();
    if (alpha)
        alpha->convert_to_8bps();
}

void PhotoImageCache::convert_to_16bps()
{
    if (image)
        image->convert_to_16bps();
    if (alpha)
        alpha->convert_to_16bps();
}
