#include "BodySculpting/Project/ImageData.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageLoader.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VQuad.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZTmpPath.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWFile.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZColorConvertor.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZMipMap.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace BodySculpting {

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VQuad;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VWarpImage;

namespace {

// The largest side of a display image; a larger request is refused.
constexpr int k_max_display_side = 1 << 15;
// The thumbnail of a very long picture is held to this width.
constexpr int k_max_thumbnail_width = 32 * ImageData::s_thumbnail_size;
// The thumbnail background where the source leaves the picture.
const Z8_Pixel_tag k_thumbnail_background(45, 45, 45, 255);

// A pyramid over map with every level built.
std::unique_ptr<ZMipMap> full_mipmap(const ZGeneralPixelMap* map)
{
    std::unique_ptr<ZMipMap> mip(new ZMipMap(map, true, false));
    for (int level = 1; level < mip->inq_no_levels(); ++level)
        mip->create_level(level);
    return mip;
}

std::unique_ptr<ZGeneralPixelMap> copy_of(const ZGeneralPixelMap* map)
{
    return std::unique_ptr<ZGeneralPixelMap>(map ? new ZGeneralPixelMap(*map) : nullptr);
}

// The map of a picture for the pixel-map side: colour and opaque; null for
// an empty picture.
std::unique_ptr<ZGeneralPixelMap> colour_map_of(const VImage& image)
{
    if (image.inq_is_empty())
        return nullptr;
    std::unique_ptr<ZGeneralPixelMap> map(image.to_new_z_general_pixel_map(false, true));
    if (map->inq_width() <= 0 || map->inq_height() <= 0)
        return nullptr;
    if (map->inq_pixelformat() == zpf_y8 || map->inq_pixelformat() == zpf_y16)
        map->convert_y_to_rgba();
    return map;
}

bool finite_rect(const VRect& r)
{
    return std::isfinite(r.width) && std::isfinite(r.height) && std::isfinite(r.center.x) &&
           std::isfinite(r.center.y);
}

// Keeps a display image whose size is the wanted one, else makes it anew;
// an unusable size leaves none.
void fit_display_image(std::unique_ptr<ZGeneralPixelMap>* image, const VRect& view, double ratio,
                       zpixelformat_t format, const char* method)
{
    // A canvas that has no size yet (the window not laid out) shows
    // nothing: no image is made and that is no fault. A size that is not a
    // number, negative or beyond any screen is one.
    if (finite_rect(view) && view.width >= 0.0 && view.height >= 0.0 && (view.width == 0.0 || view.height == 0.0)) {
        image->reset();
        return;
    }
    VRect wanted = view * ratio;
    wanted.align_to_pixel_grid();
    if (!finite_rect(wanted) || wanted.width < 1 || wanted.height < 1 || wanted.width > k_max_display_side ||
        wanted.height > k_max_display_side) {
        VWarn(VString("ImageData::") + method + " -- unusable display size\n");
        image->reset();
        return;
    }
    const int w = static_cast<int>(wanted.width), h = static_cast<int>(wanted.height);
    if (*image && (*image)->inq_width() == w && (*image)->inq_height() == h)
        return;
    image->reset(new ZGeneralPixelMap(w, h, format));
}

// Moves the source square into [0, extent) along one axis when it reaches
// out of the picture there: while it is at least as long as the picture it
// shrinks by 0.9 so that the anchor (the face centre) keeps its place
// relative to the square in both directions, then it is shifted inside.
void fit_axis(VRect* source, bool horizontal, double extent, const VPoint2D& anchor)
{
    auto low = [&] { return horizontal ? source->center.x - source->width / 2 : source->center.y - source->height / 2; };
    auto length = [&] { return horizontal ? source->width : source->height; };
    if (!(low() < 0 || low() + length() > extent))
        return;
    for (int guard = 0; length() >= extent && guard < 1000; ++guard) {
        const double u = (anchor.x - (source->center.x - source->width / 2)) / source->width;
        const double v = (anchor.y - (source->center.y - source->height / 2)) / source->height;
        source->rescale_height_width(0.9);
        source->center.x = anchor.x - u * source->width + source->width / 2;
        source->center.y = anchor.y - v * source->height + source->height / 2;
    }
    double& centre = horizontal ? source->center.x : source->center.y;
    if (low() < 0)
        centre = length() / 2;
    else if (low() + length() > extent)
        centre = extent - length() / 2;
}

VString location_text(const ZFileLocation& location)
{
    return VString(QString(ZStringQt(location.inq_path())));
}

// The copy of the photograph is held while the image data keeps it, so that
// another running copy's clean-up of old temporary files leaves it, however
// long the document stays open. A hold that cannot be taken leaves the
// file usable, only unguarded.
void hold_original_data_file(ZTmpPath& file)
{
    if (!file.hold_file())
        VWarn(VString("ImageData -- the temporary copy ") + location_text(file.inq_location()) +
              " could not be held open\n");
}

// The 8-bit map of a 16-bit one: each sample's high byte (as
// convert_to_8bps gives it), row by row on every core without first copying
// the 16-bit pixels.
std::unique_ptr<ZGeneralPixelMap> eight_bit_of(const ZGeneralPixelMap& map)
{
    const zpixelformat_t to = ZGeneralPixelMap::convert_to_8bps_type(map.inq_pixelformat());
    const int h = map.inq_height();
    const int n = map.inq_width() * (to == zpf_y8 ? 1 : 4);
    auto out = std::make_unique<ZGeneralPixelMap>(map.inq_width(), h, to);
#pragma omp parallel for schedule(static)
    for (int y = 0; y < h; ++y) {
        const unsigned char* s = map.inq_row(y);
        unsigned char* d = out->inq_row(y);
        for (int i = 0; i < n; ++i) {
            std::uint16_t v;
            std::memcpy(&v, s + 2 * i, 2);
            d[i] = static_cast<unsigned char>(v >> 8);
        }
    }
    return out;
}

}  // namespace

ImageData::ImageData(BodyModelProject* project)
    : project(project), vision_level(0), device_pixel_ratio(1.0)
{
}

ImageData::ImageData(const ImageData& other, BodyModelProject* project) : ImageData(project)
{
    *this = other;
    this->project = project;
}

ImageData& ImageData::operator=(const ImageData& other)
{
    if (this == &other)
        return *this;
    clear_all();
    original_image = copy_of(other.original_image.get());
    if (original_image)
        rebuild_original_mipmap();
    if (other.original_meta_data)
        original_meta_data.reset(new ZImageMetaData(*other.original_meta_data));
    retextured_image = copy_of(other.retextured_image.get());
    if (retextured_image)
        retextured_mipmap = full_mipmap(retextured_image.get());
    image_8bit = copy_of(other.image_8bit.get());
    if (image_8bit)
        mipmap_8bit = full_mipmap(image_8bit.get());
    original_file_name = other.original_file_name;
    original_data_file = other.original_data_file;
    return *this;
}

ImageData::~ImageData()
{
    clear_all();
}

void ImageData::release_original()
{
    original_mipmap.reset();
    original_image.reset();
    original_meta_data.reset();
    vision_level = 0;
}

void ImageData::release_8bit()
{
    mipmap_8bit.reset();
    image_8bit.reset();
}

void ImageData::clear_all()
{
    release_original();
    retextured_mipmap.reset();
    retextured_image.reset();
    release_8bit();
    warped_image.reset();
    unwarped_image.reset();
    navigator_image.reset();
    device_pixel_ratio = 1.0;
}

int ImageData::inq_vision_level_for(int width, int height)
{
    const int side = std::max(width, height);
    if (side <= 0)
        return 0;
    return std::max(0, HLXVisionLib::VRound(HLXVisionLib::VLog2(side) - HLXVisionLib::VLog2(s_vision_size)));
}

void ImageData::rebuild_original_mipmap()
{
    original_mipmap.reset();
    vision_level = 0;
    if (!original_image)
        return;
    original_mipmap = full_mipmap(original_image.get());
    vision_level = inq_vision_level_for(original_image->inq_width(), original_image->inq_height());
}

void ImageData::set_original_image(const VImage& image)
{
    release_original();
    // An 8-bit copy would now belong to another picture.
    release_8bit();
    original_image = colour_map_of(image);
    rebuild_original_mipmap();
    original_file_name = VString();
}

int ImageData::set_original_image(const VString& path)
{
    release_original();
    release_8bit();
    ImageLoader loader(path);
    if (!loader.load_image())
        return loader.inq_status();
    original_image.reset(loader.take_image());
    original_meta_data.reset(loader.take_meta_data());
    if (original_image->inq_pixelformat() == zpf_y8 || original_image->inq_pixelformat() == zpf_y16)
        original_image->convert_y_to_rgba();
    rebuild_original_mipmap();
    original_file_name = path;
    if (original_image->inq_pixelformat() != zpf_bgra8) {
        if (original_image->inq_pixelformat() == zpf_bgra16) {
            image_8bit = eight_bit_of(*original_image);
        } else {
            image_8bit.reset(new ZGeneralPixelMap(*original_image));
            image_8bit->convert_to_8bps();
        }
        mipmap_8bit = full_mipmap(image_8bit.get());
    }
    return loader.inq_status();
}

bool ImageData::inq_is_valid_extension(const VString& extension)
{
    const QString text = extension.to_q_string();
    if (text.size() > 8)
        return false;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')))
            return false;
    }
    return true;
}

bool ImageData::set_original_image_data(const ZData& bytes, const VString& extension, int* status)
{
    if (!inq_is_valid_extension(extension)) {
        VWarn(VString("ImageData::set_original_image_data -- the stored file extension \"") + extension +
              "\" is not 1 to 8 letters and digits\n");
        return false;
    }
    // The new file is written completely before it replaces the held one,
    // so a failure leaves the current original file in place.
    std::shared_ptr<ZTmpPath> file(new ZTmpPath(ZUString("KYB-"), extension.to_z_u_string()));
    file->set_delete_on_destroy(true);
    bool written = false;
    try {
        ZWFile out;
        written = out.create_open(file->inq_location()) && out.put(bytes) && out.close(true);
    } catch (...) {
        file->delete_file();
        file->set_delete_on_destroy(false);
        throw;
    }
    if (!written) {
        VWarn(VString("ImageData::set_original_image_data -- could not write ") + location_text(file->inq_location()) +
              "\n");
        return false;
    }
    hold_original_data_file(*file);
    original_data_file = file;
    const int loaded = set_original_image(location_text(file->inq_location()));
    if (status)
        *status = loaded;
    // The name stays the temporary file's even when it did not load, so that
    // a save writes the bytes that were read.
    original_file_name = location_text(file->inq_location());
    return true;
}

bool ImageData::keep_original_file_apart()
{
    if (original_data_file && original_file_name == location_text(original_data_file->inq_location()))
        return true;
    const VString extension(QFileInfo(original_file_name.to_q_string()).suffix());
    if (original_file_name.inq_is_empty() || !inq_is_valid_extension(extension)) {
        VWarn(VString("ImageData::keep_original_file_apart -- no file, or its extension \"") + extension +
              "\" is not 1 to 8 letters and digits\n");
        return false;
    }
    const ZData bytes = inq_original_image_data();
    if (bytes.inq_nbytes() <= 0) {
        VWarn(VString("ImageData::keep_original_file_apart -- nothing could be read from ") + original_file_name +
              "\n");
        return false;
    }
    // The new file goes when its last holder does, or now, when it cannot
    // be written whole.
    std::shared_ptr<ZTmpPath> file;
    bool written = false;
    try {
        file.reset(new ZTmpPath(ZUString("KYB-"), extension.to_z_u_string()));
        file->set_delete_on_destroy(true);
        ZWFile out;
        written = out.create_open(file->inq_location()) && out.put(bytes) && out.close(true);
    } catch (const ZException& e) {
        VWarn(VString("ImageData::keep_original_file_apart -- the copy of ") + original_file_name +
              " could not be written: " + VString(e.get_description()) + "\n");
        return false;
    }
    if (!written) {
        VWarn(VString("ImageData::keep_original_file_apart -- the copy of ") + original_file_name +
              " could not be written\n");
        return false;
    }
    hold_original_data_file(*file);
    original_data_file = file;
    original_file_name = location_text(file->inq_location());
    return true;
}

ZData ImageData::inq_original_image_data() const
{
    ZData data;
    if (original_file_name.inq_is_empty())
        return data;
    const ZFileLocation location = original_file_name.to_z_file_location();
    if (!ZFile::inq_is_file(location))
        return data;
    try {
        if (!ZRFile::read_file(location, &data))
            data = ZData();
    } catch (const ZException& e) {
        VWarn(VString("ImageData::inq_original_image_data -- could not read ") + original_file_name + ": " +
              VString(e.get_description()) + "\n");
        data = ZData();
    } catch (const std::bad_alloc&) {
        VWarn(VString("ImageData::inq_original_image_data -- not enough memory for ") + original_file_name + "\n");
        data = ZData();
    }
    return data;
}

void ImageData::update_original_image_mipmap()
{
    rebuild_original_mipmap();
}

void ImageData::update_retextured_image_mipmap()
{
    retextured_mipmap.reset();
    if (retextured_image)
        retextured_mipmap = full_mipmap(retextured_image.get());
}

void ImageData::set_retextured_image(const VImage& image)
{
    retextured_mipmap.reset();
    retextured_image = colour_map_of(image);
    update_retextured_image_mipmap();
}

void ImageData::set_retextured_image(const ZGeneralPixelMap* map)
{
    if (!map) {
        VWarn("ImageData::set_retextured_image -- no image given\n");
        return;
    }
    retextured_mipmap.reset();
    retextured_image = copy_of(map);
    update_retextured_image_mipmap();
}

VImage ImageData::inq_original_image() const
{
    return original_image ? VImage(*original_image) : VImage();
}

VImage ImageData::inq_retextured_image() const
{
    return retextured_image ? VImage(*retextured_image) : VImage();
}

ZGeneralPixelMap* ImageData::inq_p_8bits_image() const
{
    if (original_image && original_image->inq_pixelformat() == zpf_bgra8)
        return original_image.get();
    return image_8bit.get();
}

ZMipMap* ImageData::inq_p_8bit_mipmap() const
{
    if (original_image && original_image->inq_pixelformat() == zpf_bgra8)
        return original_mipmap.get();
    return mipmap_8bit.get();
}

VRect ImageData::inq_original_image_rect() const
{
    return original_image ? VRect(original_image->inq_width(), original_image->inq_height()) : VRect();
}

int ImageData::inq_original_image_width() const
{
    return original_image ? original_image->inq_width() : 0;
}

int ImageData::inq_original_image_height() const
{
    return original_image ? original_image->inq_height() : 0;
}

int ImageData::inq_original_image_max_dim() const
{
    return std::max(inq_original_image_width(), inq_original_image_height());
}

VImage ImageData::inq_image_for_vision() const
{
    if (!original_mipmap)
        return VImage();
    return VImage(*original_mipmap->inq_pixmap(vision_level));
}

VRect ImageData::inq_image_for_vision_rect() const
{
    if (!original_mipmap)
        return VRect();
    const ZGeneralPixelMap* level = original_mipmap->inq_pixmap(vision_level);
    return VRect(level->inq_width(), level->inq_height());
}

int ImageData::inq_image_for_vision_width() const
{
    return static_cast<int>(inq_image_for_vision_rect().width);
}

int ImageData::inq_image_for_vision_height() const
{
    return static_cast<int>(inq_image_for_vision_rect().height);
}

int ImageData::inq_image_for_vision_max_dim() const
{
    return std::max(inq_image_for_vision_width(), inq_image_for_vision_height());
}

int ImageData::inq_scale_factor_vision_to_original() const
{
    return 1 << vision_level;
}

void ImageData::resize_displayed_images(const VRect& view, double pixel_ratio)
{
    device_pixel_ratio = pixel_ratio;
    const zpixelformat_t format = original_image ? original_image->inq_pixelformat() : zpf_bgra8;
    fit_display_image(&warped_image, view, device_pixel_ratio, format, "resize_displayed_images");
    fit_display_image(&unwarped_image, view, device_pixel_ratio, format, "resize_displayed_images");
}

void ImageData::resize_navigator_image(const VRect& view, double)
{
    const zpixelformat_t format = original_image ? original_image->inq_pixelformat() : zpf_bgra8;
    fit_display_image(&navigator_image, view, device_pixel_ratio, format, "resize_navigator_image");
}

VRect ImageData::inq_drawn_image_rect(const VRect& view, bool round) const
{
    if (!unwarped_image || !original_image || view.width <= 0 || view.height <= 0 || !finite_rect(view))
        return VRect();
    const VRect target(*unwarped_image);
    return VWarpImage::inq_image_content_rect_within_target_image(inq_original_image_rect(), target, view, round)
        .inq_intersection(target);
}

int ImageData::choose_mip_level(const VRect& view) const
{
    const VRect content = inq_drawn_image_rect(view, false);
    if (!(content.width > 0 && content.height > 0))
        return 0;
    const double by_width = std::floor(HLXVisionLib::VLog2(view.width) - HLXVisionLib::VLog2(content.width));
    const double by_height = std::floor(HLXVisionLib::VLog2(view.height) - HLXVisionLib::VLog2(content.height));
    const double level = std::min(by_width, by_height);
    if (!(level > 0))
        return 0;
    const int last = original_mipmap ? original_mipmap->inq_no_levels() - 1 : 0;
    return level >= last ? last : static_cast<int>(level);
}

VImage ImageData::inq_cropped_region(const VQuad& quad, const VRect& size) const
{
    if (!original_mipmap || !finite_rect(size) || size.width < 1 || size.height < 1 ||
        size.width > k_max_display_side || size.height > k_max_display_side)
        return VImage();
    ZGeneralPixelMap target(static_cast<int>(size.width), static_cast<int>(size.height),
                            original_image->inq_pixelformat());
    // The quad may reach beyond the picture (a limb the picture cuts off):
    // there the region is black, not what the new map's memory held.
    target.set_all_samples_to(0.0);
    VWarpImage::render_image(original_mipmap.get(), &target, quad);
    return VImage(target);
}

VRect ImageData::inq_thumbnail_source_rect(bool square, bool whole_image, const Skeleton* first_person) const
{
    if (!original_image)
        return VRect();
    const double w = original_image->inq_width(), h = original_image->inq_height();
    const VRect picture = inq_original_image_rect();
    if (!square)
        return picture;
    VRect centred = picture;
    centred.width = centred.height = std::min(w, h);
    if (!first_person || whole_image)
        return centred;

    const VRect bounds = first_person->inq_bounds(false).inq_rescale_height_width(1.1).inq_intersection(picture);
    VRect source = bounds.inq_square_max();
    if (!finite_rect(source) || source.width <= 0 || source.height <= 0)
        return centred;
    // The face keeps its place within the square while it shrinks.
    VPoint2D anchor = source.center;
    const VRect face = first_person->inq_face_rect();
    if (finite_rect(face) && face.width > 0 && face.height > 0)
        anchor = face.center;
    fit_axis(&source, true, w, anchor);
    fit_axis(&source, false, h, anchor);
    return source;
}

const Skeleton* ImageData::inq_first_person() const
{
    if (project == nullptr || project->inq_no_body_models() == 0)
        return nullptr;
    return project->inq_body_model(0)->inq_skeleton();
}

ZGeneralPixelMap* ImageData::new_thumbnail(bool square, bool whole_image) const
{
    if (!original_image || !original_mipmap) {
        VWarn("ImageData::new_thumbnail -- there is no original image\n");
        return nullptr;
    }
    const int w = original_image->inq_width(), h = original_image->inq_height();
    int width = s_thumbnail_size;
    if (!square) {
        const long long wide = static_cast<long long>(w) * s_thumbnail_size / h;
        width = static_cast<int>(std::max(1LL, std::min<long long>(wide, k_max_thumbnail_width)));
    }
    const VRect source = inq_thumbnail_source_rect(square, whole_image, inq_first_person());
    std::unique_ptr<ZGeneralPixelMap> thumbnail(
        new ZGeneralPixelMap(width, s_thumbnail_size, original_image->inq_pixelformat()));
    VWarpImage::render_image(original_mipmap.get(), thumbnail.get(), source, k_thumbnail_background);
    if (original_meta_data && original_meta_data->inq_icc())
        ZColorConvertor::transform_to_srgb(*thumbnail, original_meta_data->inq_icc());
    return thumbnail.release();
}

void ImageData::flip_x()
{
    if (original_image) {
        VImage flipped = inq_original_image();
        flipped.flip_x();
        set_original_image(flipped);
    }
    if (retextured_image) {
        VImage flipped = inq_retextured_image();
        flipped.flip_x();
        set_retextured_image(flipped);
    }
}

}  // namespace BodySculpting
