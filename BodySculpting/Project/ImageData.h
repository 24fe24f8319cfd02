// ImageData: every raster of a body project. The photograph as loaded (the
// original image) with its metadata and the bytes of its file, the
// retextured image of the skin tools, an 8-bit copy for the vision code
// when the original has deeper samples, a fully built mip-map of each, the
// level of the original's mip-map the estimators run on (the image for
// vision, longer side about 566 to 1131 pixels), and the render targets of
// the three canvases. It also makes the project thumbnails.
//
//   ImageData data(project);
//   if (data.set_original_image(path) == ImageLoader::status_loaded)
//       estimate(data.inq_image_for_vision(), data.inq_scale_factor_vision_to_original());
//
// A photograph read from a project file is kept in a temporary file (its
// name starts with "KYB-"), shared by copies of the image data and deleted
// with the last of them, so that saving again writes the very same bytes.
// Used from the GUI thread.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>

class ZData;
class ZGeneralPixelMap;
class ZImageMetaData;
class ZMipMap;
class ZTmpPath;

namespace HLXVisionLib {
class VQuad;
}

namespace BodySculpting {

class BodyModelProject;
class Skeleton;

class ImageData
{
public:
    // The longer side of the image for vision aims at this many pixels.
    static constexpr double s_vision_size = 800.0;
    // Thumbnails are this many pixels high (and wide when square).
    static constexpr int s_thumbnail_size = 256;

    explicit ImageData(BodyModelProject* project);
    // A copy (see operator=) owned by project.
    ImageData(const ImageData& other, BodyModelProject* project);
    // Copies the original, its metadata, the retextured and 8-bit images
    // (each with a new mip-map), the file name and the shared original
    // file; the display images are not copied, the pixel ratio is 1. The
    // project pointer stays.
    ImageData& operator=(const ImageData& other);
    ~ImageData();

    BodyModelProject* inq_project() const { return project; }
    void set_project(BodyModelProject* p) { project = p; }

    // Releases every image, mip-map and the metadata; vision level 0, pixel
    // ratio 1. The file name and the original file are kept.
    void clear_all();

    // --- The original image -------------------------------------------------
    // The picture becomes the original (colour, opaque) without metadata or
    // file name; an empty picture leaves no original. The 8-bit copy of an
    // earlier original is dropped: the new original is 8-bit itself.
    void set_original_image(const HLXVisionLib::VImage& image);
    // Loads the file (ImageLoader) and returns its status code. The old
    // original, its mip-map, metadata and 8-bit copy go first in any case.
    // On success the file name becomes path, grey pictures become colour,
    // and a picture of deeper samples gets an 8-bit copy.
    int set_original_image(const HLXVisionLib::VString& path);
    // The bytes of an original file stored in a project: written to a new
    // temporary file ("KYB-" name ending in "." and the extension) that
    // replaces the held one, then loaded as set_original_image(path). The
    // extension must be empty or 1 to 8 ASCII letters and digits, else it
    // warns, touches nothing and returns false. True otherwise, with the
    // load's status code in *status. A failure of the file layer deletes
    // the new file and passes the exception on, the image data unchanged;
    // a write that fails without one warns and returns false likewise.
    bool set_original_image_data(const ZData& bytes, const HLXVisionLib::VString& extension, int* status);
    // Whether an extension may be stored with the original file's bytes.
    static bool inq_is_valid_extension(const HLXVisionLib::VString& extension);
    // Before the file the original was read from is replaced (an export
    // over the photograph): its bytes go to a new temporary file ("KYB-"
    // name, the same extension) that the file name then names, so that a
    // later project save stores the photograph as it was read. The pictures
    // are not touched. Nothing to do (true) when the original's file is a
    // temporary file of its own already. False, with a warning and nothing
    // changed, when the file cannot be read or the copy cannot be written.
    bool keep_original_file_apart();
    // The bytes of the file named by the file name; empty when there is no
    // name or no readable file.
    ZData inq_original_image_data() const;
    const HLXVisionLib::VString& inq_original_file_name() const { return original_file_name; }

    // Rebuild a mip-map after its image was changed in place (the
    // original's also recomputes the vision level).
    void update_original_image_mipmap();
    void update_retextured_image_mipmap();

    // --- The retextured image -----------------------------------------------
    void set_retextured_image(const HLXVisionLib::VImage& image);
    // A copy of map; the caller keeps it. Null warns and changes nothing.
    void set_retextured_image(const ZGeneralPixelMap* map);

    // --- Access ---------------------------------------------------------------
    // Copies; empty images when absent.
    HLXVisionLib::VImage inq_original_image() const;
    HLXVisionLib::VImage inq_retextured_image() const;
    ZGeneralPixelMap* inq_p_original_image_z() const { return original_image.get(); }
    ZGeneralPixelMap* inq_p_retextured_image() const { return retextured_image.get(); }
    ZMipMap* inq_p_original_mipmap() const { return original_mipmap.get(); }
    ZMipMap* inq_p_retextured_mipmap() const { return retextured_mipmap.get(); }
    ZImageMetaData* inq_original_meta_data() const { return original_meta_data.get(); }
    // The original (or its mip-map) when it is 8-bit colour, else the 8-bit
    // copy (or its mip-map).
    ZGeneralPixelMap* inq_p_8bits_image() const;
    ZMipMap* inq_p_8bit_mipmap() const;

    // The original's rectangle (empty without an original) and sizes.
    HLXVisionLib::VRect inq_original_image_rect() const;
    int inq_original_image_width() const;
    int inq_original_image_height() const;
    int inq_original_image_max_dim() const;
    bool inq_original_image_exists() const { return original_image != nullptr; }
    bool inq_resized_image_exists() const { return original_mipmap != nullptr; }

    // --- The image for vision ---------------------------------------------------
    // Level inq_vision_level() of the original's mip-map; empty without one.
    HLXVisionLib::VImage inq_image_for_vision() const;
    HLXVisionLib::VRect inq_image_for_vision_rect() const;
    int inq_image_for_vision_width() const;
    int inq_image_for_vision_height() const;
    int inq_image_for_vision_max_dim() const;
    int inq_vision_level() const { return vision_level; }
    // 2 to the vision level: vision coordinates times this are original
    // coordinates.
    int inq_scale_factor_vision_to_original() const;
    // max(0, round(log2(max(width, height)) - log2(800))).
    static int inq_vision_level_for(int width, int height);

    // --- Display ------------------------------------------------------------------
    // Stores the ratio; the warped and unwarped display images are kept when
    // they already have the size of view x ratio on the pixel grid, else
    // replaced by maps of that size in the original's format.
    void resize_displayed_images(const HLXVisionLib::VRect& view, double pixel_ratio);
    // The same for the navigator image, sized by the stored ratio (the
    // argument is not used).
    void resize_navigator_image(const HLXVisionLib::VRect& view, double pixel_ratio);
    // The coarsest mip-map level that still gives one image pixel per
    // display pixel when view (original coordinates) fills the unwarped
    // display image; 0 without one.
    int choose_mip_level(const HLXVisionLib::VRect& view) const;
    // Where the original lands in the unwarped display image for view,
    // clipped to it (round: the far corner rounded).
    HLXVisionLib::VRect inq_drawn_image_rect(const HLXVisionLib::VRect& view, bool round) const;
    double inq_device_pixel_ratio() const { return device_pixel_ratio; }
    ZGeneralPixelMap* inq_p_warped_image() const { return warped_image.get(); }
    ZGeneralPixelMap* inq_p_unwarped_image() const { return unwarped_image.get(); }
    ZGeneralPixelMap* inq_p_navigator_image() const { return navigator_image.get(); }

    // The region of the original under quad, straightened into an image of
    // size's width x height (corner 1 at the top left), black where the quad
    // leaves the original; empty without an original or with a size below
    // one pixel.
    HLXVisionLib::VImage inq_cropped_region(const HLXVisionLib::VQuad& quad, const HLXVisionLib::VRect& size) const;

    // --- Thumbnails -----------------------------------------------------------------
    // A new map the caller owns, in the original's format, converted to sRGB
    // when the original has a colour profile; null without an original.
    // Not square: the whole picture 256 high. Square: 256 x 256 of the
    // central square, or, when the project has a first person and
    // whole_image is false, of the square around that person moved into the
    // picture.
    ZGeneralPixelMap* new_thumbnail(bool square, bool whole_image) const;
    // The source rectangle of a thumbnail in original coordinates, around
    // first_person (a skeleton, or null for none).
    HLXVisionLib::VRect inq_thumbnail_source_rect(bool square, bool whole_image, const Skeleton* first_person) const;
    // The skeleton of the project's first original model; null without a
    // project or a person.
    const Skeleton* inq_first_person() const;

    // Mirrors the original (which becomes 8-bit and loses its metadata and
    // file name) and the retextured image left to right.
    void flip_x();

private:
    void rebuild_original_mipmap();
    void release_original();
    void release_8bit();

    BodyModelProject* project;
    std::unique_ptr<ZGeneralPixelMap> retextured_image;
    std::unique_ptr<ZMipMap> retextured_mipmap;
    std::unique_ptr<ZGeneralPixelMap> original_image;
    std::unique_ptr<ZImageMetaData> original_meta_data;
    std::unique_ptr<ZMipMap> original_mipmap;
    std::unique_ptr<ZGeneralPixelMap> image_8bit;
    std::unique_ptr<ZMipMap> mipmap_8bit;
    int vision_level;
    std::unique_ptr<ZGeneralPixelMap> warped_image;
    std::unique_ptr<ZGeneralPixelMap> unwarped_image;
    std::unique_ptr<ZGeneralPixelMap> navigator_image;
    double device_pixel_ratio;
    HLXVisionLib::VString original_file_name;
    std::shared_ptr<ZTmpPath> original_data_file;
};

}  // namespace BodySculpting
