// PhotoImageCache: the decoded picture of a PhotoImage at a requested bit
// depth and colour profile, its alpha channel kept apart (the picture itself
// is opaque), its own profile and its metadata.
//
// Loading from a file converts RAW files and shrinks pictures first (through
// the photograph), decodes the current file, applies the EXIF orientation
// composed with the user's quarter turns, and converts depth and profile. A
// file that cannot be read gives no picture and one warning.
#pragma once

#include "ZLibrary/Geometry/ZVector2.h"

#include <memory>

class PhotoImage;
class ZExifData;
class ZFileLocation;
class ZGeneralPixelMap;
class ZICC;
class ZImageMetaData;

// 0: 8 bits per sample; 1: the original's depth; 2: 16 bits per sample.
enum bitdepth_t : int { bitdepth_8 = 0, bitdepth_original = 1, bitdepth_16 = 2 };

class PhotoImageCache
{
public:
    PhotoImageCache() = default;
    ~PhotoImageCache();
    PhotoImageCache(const PhotoImageCache&) = delete;
    PhotoImageCache& operator=(const PhotoImageCache&) = delete;

    void init(std::shared_ptr<PhotoImage> photo) { photograph = std::move(photo); }
    // Releases picture, alpha, both profiles and metadata; the photograph
    // stays.
    void unload();

    // From the photograph's pixel map when it has one, else from its file;
    // true when a picture is loaded afterwards.
    bool load(bitdepth_t depth, const std::shared_ptr<const ZICC>& profile);
    void set_image_from_pixmap(bitdepth_t depth);
    void set_image_from_file(bitdepth_t depth, const std::shared_ptr<const ZICC>& profile);
    bool check_loaded_image(bitdepth_t depth, const std::shared_ptr<const ZICC>& profile) const;
    // Decodes at full size; applies the file's own orientation when asked.
    // Throws the reader's ZException.
    void load_image(const ZFileLocation& location, bool apply_orientation);
    void update_exif(const std::shared_ptr<ZExifData>& exif);
    void update_image_alpha();
    // The photograph's forced size; unloads.
    void set_force_resize(int width, int height);
    void rotate_image(zrotate_t r);

    int inq_image_width() const;
    int inq_image_height() const;
    ZVector2 inq_image_size() const;
    bool inq_original_image_is_16bps() const;
    bool inq_original_image_is_raw() const;
    bool inq_original_image_has_icc() const;
    void convert_to_8bps();
    void convert_to_16bps();

    const std::shared_ptr<PhotoImage>& inq_photograph() const { return photograph; }
    const std::shared_ptr<ZGeneralPixelMap>& inq_image() const { return image; }
    const std::shared_ptr<ZGeneralPixelMap>& inq_alpha() const { return alpha; }
    const std::shared_ptr<const ZICC>& inq_image_icc() const { return image_icc; }
    const std::shared_ptr<const ZICC>& inq_converted_icc() const { return converted_icc; }
    const std::shared_ptr<ZImageMetaData>& inq_meta_data() const { return meta_data; }

private:
    std::shared_ptr<PhotoImage> photograph;
    std::shared_ptr<ZGeneralPixelMap> image;
    std::shared_ptr<ZGeneralPixelMap> alpha;
    std::shared_ptr<const ZICC> image_icc;
    std::shared_ptr<const ZICC> converted_icc;
    std::shared_ptr<ZImageMetaData> meta_data;
};
