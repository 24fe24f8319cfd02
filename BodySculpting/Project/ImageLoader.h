// ImageLoader: reads a photograph for a body project and reports how that
// went as a status code. The reader decides the file type by extension;
// any other file is taken for a camera RAW file and goes through the RAW
// converter first. The picture is made opaque and, unless it came from the
// converter (already upright), turned upright by its EXIF orientation.
//
//   ImageLoader loader(path);
//   if (loader.load_image())
//       take(loader.take_image(), loader.take_meta_data());
//   else
//       report(loader.inq_status());
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <memory>

class ZFileLocation;
class ZGeneralPixelMap;
class ZImageMetaData;

namespace BodySculpting {

class ImageLoader
{
public:
    // Status codes; 1 is the project's "nothing loaded yet".
    enum status_t : int {
        status_loaded = 0,
        status_not_loaded = 1,
        status_no_file = 2,        // empty name, or no such file
        status_read_failed = 3,    // the image reader failed on the file
        status_raw_failed = 4,     // the RAW conversion failed
        status_unsupported = 5,    // not an image type, and no RAW converter
        status_too_small = 6       // narrower or lower than s_min_size
    };
    // The smallest width and height accepted.
    static constexpr int s_min_size = 300;

    explicit ImageLoader(const HLXVisionLib::VString& path);
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    // The whole load; true when the status is 0.
    bool load_image();
    // Reads one file of a supported type into the loader: the image (made
    // opaque) and a copy of the reader's metadata; sets the status to 0, 2,
    // 3 or 6 and returns whether it is 0. The EXIF steps are load_image's.
    bool load_image(const ZFileLocation& location);

    int inq_status() const { return status; }
    const HLXVisionLib::VString& inq_file_name() const { return file_name; }
    const ZGeneralPixelMap* inq_image() const { return image.get(); }
    const ZImageMetaData* inq_meta_data() const { return meta_data.get(); }
    // Hand the loaded objects over; the loader no longer holds them.
    ZGeneralPixelMap* take_image() { return image.release(); }
    ZImageMetaData* take_meta_data() { return meta_data.release(); }

private:
    HLXVisionLib::VString file_name;
    std::unique_ptr<ZGeneralPixelMap> image;
    std::unique_ptr<ZImageMetaData> meta_data;
    int status;
};

}  // namespace BodySculpting
