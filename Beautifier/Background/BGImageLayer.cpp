/*
 * Loads a picture from a file, keeps it as a mip map and draws it, placed and turned, into a
 * destination map. make_image and composite both get the picture from load_for_drawing, which
 * checks the request and turns a reader's exception into a warning around load_image. Loading also
 * sets image_size, which the placement transform depends on, so a drawing method must load first
 * and build the transform afterwards.
 */
#include "Beautifier/Background/BGImageLayer.h"

#include <cmath>

#include "Beautifier/Background/MultiTypeKeyVals.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageReader.h"
#include "ZLibrary/Geometry/ZQuad.h"
#include "ZLibrary/Image/ZMipMap.h"

// The copy shares cached_image, but its draw_buffer starts empty, so a clone never paints into the
// map its source is using.
std::shared_ptr<BGLayer> BGImageLayer::clone() const { return std::make_shared<BGImageLayer>(*this); }

void BGImageLayer::drop_cache() const
{
    cached_image.reset();
    cached_icc.reset();
    cached_opaque = false;
    draw_buffer.map.reset();
}

// load_image compares only profile and depth with the cached picture, so without the drop a new
// path would still show the old one.
void BGImageLayer::set_image_path(const ZUString& path)
{
    drop_cache();
    image_path = path;
    mark_changed();
}

// Centre, height and rotation enter only the transform, so their setters leave the loaded picture
// alone.
void BGImageLayer::set_image_center(const ZVector2& c)
{
    image_center = c;
    mark_changed();
}

void BGImageLayer::set_image_height(double h)
{
    image_height = h;
    mark_changed();
}

void BGImageLayer::set_image_rotation(double r)
{
    image_rotation = r;
    mark_changed();
}

double BGImageLayer::inq_image_aspect_ratio() const
{
    return image_size.height > 0 ? double(image_size.width) / double(image_size.height) : 1.0;
}

std::shared_ptr<ZMipMap> BGImageLayer::load_image(std::shared_ptr<const ZICC> icc, int bytes_per_sample) const
{
    // A different profile or depth needs a fresh read, since the cached pixels were already
    // converted for the earlier request.
    if (cached_image &&
        (!ZICC::inq_match(cached_icc, icc) || cached_image->inq_pixmap(0)->inq_bytes_per_sample() != bytes_per_sample))
        drop_cache();
    if (cached_image)
        return cached_image;
    if (image_path.inq_nchars() == 0)
        return nullptr;
    ZImageReader reader(ZFileLocation(image_path, false));
    std::shared_ptr<ZGeneralPixelMap> image(reader.read_image_general(0, 0));
    // Nothing is cached on failure, so the next call tries the file again.
    if (!image || image->inq_is_empty())
        return nullptr;
    image_size = image->inq_size();
    // Samples are widened before the profile conversion and narrowed only after it, so the
    // conversion works at the greater of the two depths.
    if (bytes_per_sample == 2 && image->inq_bytes_per_sample() == 1)
        image->convert_to_16bps();
    ZColorConvertor::transform(*image, reader.get_icc(), icc);
    if (bytes_per_sample == 1 && image->inq_bytes_per_sample() == 2)
        image->convert_to_8bps();
    image->convert_y_to_rgba();
    cached_opaque = image->is_opaque();
    cached_image = std::make_shared<ZMipMap>(std::shared_ptr<const ZGeneralPixelMap>(image), true, false);
    cached_icc = icc;
    return cached_image;
}

// The rightmost step acts first. For a 200 x 100 picture of height 50 centred on (10, 20) without
// rotation, the corner (200, 100) goes to (100, 50), is scaled by 0.5 to (50, 25) and lands on
// (60, 45).
ZTransform2 BGImageLayer::inq_image_to_canvas_transform() const
{
    ZTransform2 t, r, s, c;
    t.translate(image_center);
    r.rotate(image_rotation);
    s.scale(image_size.height > 0 ? image_height / image_size.height : 1.0);
    c.translate(ZVector2(-image_size.width / 2.0, -image_size.height / 2.0));
    return t * r * s * c;
}

// Without a loaded size the picture counts as a square of image_height. A 200 x 100 picture of
// height 50 is 100 wide; turned by a quarter, its bounds are 50 wide and 100 high.
ZRect BGImageLayer::inq_canvas_bounds() const
{
    const double h = image_height;
    const double w = image_size.width >= 1 && image_size.height >= 1
                         ? image_height * image_size.width / image_size.height
                         : image_height;
    ZVector2 corners[4] = {ZVector2(-w / 2, -h / 2), ZVector2(-w / 2, h / 2), ZVector2(w / 2, h / 2),
                           ZVector2(w / 2, -h / 2)};
    const double cs = std::cos(image_rotation), sn = std::sin(image_rotation);
    for (ZVector2& p : corners) {
        if (image_rotation != 0.0)
            p = ZVector2(cs * p.x - sn * p.y, sn * p.x + cs * p.y);
        p += image_center;
    }
    return ZRect(4, corners);
}

// cached_opaque is false until a load succeeds, so a layer not yet drawn is reported as not
// opaque.
bool BGImageLayer::find_if_opaque(const ZRect& rect)
{
    return cached_opaque && is_opacity_opaque() &&
           inq_image_covers_bounds(image_size, inq_image_to_canvas_transform(), rect);
}

std::shared_ptr<ZMipMap> BGImageLayer::load_for_drawing(int w, int h, int bytes_per_sample,
                                                        const std::shared_ptr<const ZICC>& icc) const
{
    // An empty path is an ordinary state and returns without a warning, before the size is
    // checked.
    if (image_path.inq_nchars() == 0)
        return nullptr;
    if (w < 1 || h < 1 || (bytes_per_sample != 1 && bytes_per_sample != 2)) {
        VWarn("BGImageLayer::make_image -- a map of %d x %d pixels and %d bytes per sample cannot be made; "
              "no image\n",
              w, h, bytes_per_sample);
        return nullptr;
    }
    std::shared_ptr<ZMipMap> mip;
    // Only ZException is caught here; any other exception passes on to the caller.
    try {
        mip = load_image(icc, bytes_per_sample);
    } catch (const ZException&) {
        VWarn("BGImageLayer::make_image -- the picture could not be read; nothing drawn\n");
        return nullptr;
    }
    if (!mip || mip->inq_width() <= 0 || mip->inq_height() <= 0)
        return nullptr;
    return mip;
}

std::shared_ptr<ZGeneralPixelMap> BGImageLayer::make_image(int w, int h, int bytes_per_sample,
                                                           std::shared_ptr<const ZICC> icc,
                                                           const ZRect& rect) const
{
    const std::shared_ptr<ZMipMap> mip = load_for_drawing(w, h, bytes_per_sample, icc);
    if (!mip)
        return nullptr;
    auto map = std::make_shared<ZGeneralPixelMap>(w, h, ZGeneralPixelMap::rgba_pixelformat(bytes_per_sample));
    map->clear();
    map->copy(mip.get(), get_canvas_to_dest_image_transform(rect, w, h) * inq_image_to_canvas_transform());
    return map;
}

void BGImageLayer::composite(ZGeneralPixelMap* dest, std::shared_ptr<const ZICC> icc, const ZRect& rect) const
{
    if (dest == nullptr || dest->inq_is_empty())
        return;
    const int w = dest->inq_width(), h = dest->inq_height();
    const std::shared_ptr<ZMipMap> mip = load_for_drawing(w, h, dest->inq_bytes_per_sample(), icc);
    if (!mip)
        return;
    // make_image's map is transparent outside the picture: only the part of
    // dest that the picture reaches (a pixel wider) is drawn and composited.
    const ZTransform2 to_dest = get_canvas_to_dest_image_transform(rect, w, h) * inq_image_to_canvas_transform();
    const ZRect reach = (to_dest * ZRect(ZVector2(0.0, 0.0), mip->inq_width(), mip->inq_height())).inq_bounds();
    // Written as a negated test so that NaN also returns. The limit keeps the rounded box within
    // int.
    if (!(std::fabs(reach.x0) < 1e9 && std::fabs(reach.x1) < 1e9 && std::fabs(reach.y0) < 1e9 &&
          std::fabs(reach.y1) < 1e9))
        return;
    // The border is added before the clipping, so the box cannot leave dest. In a map 100 wide, a
    // reach of -5.2 to 20.6 rounds out to -6 to 21, grows to -7 to 22 and is cut to 0 to 22.
    ZIntRect box = ZIntRect::roundout(reach);
    box.add_border(1);
    box.set_intersection(dest->inq_irect());
    if (box.inq_is_empty())
        return;
    const zpixelformat_t format = ZGeneralPixelMap::rgba_pixelformat(dest->inq_bytes_per_sample());
    // A reference, so that a newly made map is stored in draw_buffer for the next call.
    std::shared_ptr<ZGeneralPixelMap>& map = draw_buffer.map;
    if (map && map->inq_width() == box.inq_width() && map->inq_height() == box.inq_height() &&
        map->inq_pixelformat() == format && map->inq_owns_data())
        map->set_flags(1);
    else
        map = std::make_shared<ZGeneralPixelMap>(box.inq_width(), box.inq_height(), format);
    // A reused map still holds the last drawing, and the whole box is composited, so old pixels
    // would show around the picture.
    map->clear();
    // Moves the box's corner to the map's origin; composite_offset adds the same offset back.
    ZTransform2 shift;
    shift.translate(ZVector2(-box.x0, -box.y0));
    map->copy(mip.get(), shift * to_dest);
    dest->composite_offset(map.get(), ZIntVector2(box.x0, box.y0), opacity);
}

// Without "RP" the layer is left untouched. The path goes through set_image_path so that the
// loaded picture is dropped with it.
bool BGImageLayer::read_attributes(const MultiTypeKeyVals& record)
{
    ZUString path;
    if (!record.find_keyval("RP", &path))
        return false;
    set_image_path(path);
    return record.find_keyval("RH", &image_height) && record.find_keyval("RC", &image_center) &&
           record.find_keyval("RR", &image_rotation);
}

void BGImageLayer::write_attributes(MultiTypeKeyVals& record) const
{
    record.add("RP", image_path);
    record.add("RH", image_height);
    record.add("RC", image_center);
    record.add("RR", image_rotation);
}
