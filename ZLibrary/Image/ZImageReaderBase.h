// ZImageReaderBase: the base of the format readers (JPEG, PNG, TIFF).
//
// A format reader is built on a file location (constructor taking
// const ZFileLocation&) and holds no open file between calls: each reading
// operation opens the file, reads and closes it. The header is parsed by
// read_image_attrs_and_meta_data, which stores its findings with
// set_image_attrs and set_meta_data; the pixel reads parse it again and
// store fresh records.
//
// Pixel layout of every reader: rows bottom-up (the first row in memory is
// the picture's bottom row), four-sample pixels blue, green, red, alpha,
// 16-bit samples in the machine's little-endian order.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZImageAttrs.h"
#include "ZLibrary/Image/ZImageMetaData.h"

#include <memory>

class ZPixelMap;
class ZGeneralPixelMap;

class ZImageReaderBase
{
public:
    explicit ZImageReaderBase(const ZFileLocation& location);
    virtual ~ZImageReaderBase();
    ZImageReaderBase(const ZImageReaderBase&) = delete;
    ZImageReaderBase& operator=(const ZImageReaderBase&) = delete;

    // Parses the header: attributes and metadata (set_image_attrs,
    // set_meta_data). Failures throw ZImageRWError.
    virtual void read_image_attrs_and_meta_data() = 0;
    // A new 8-bit map the caller owns. width and height are a size hint:
    // 0, 0 asks for the full image.
    virtual ZPixelMap* read_image_data(int width, int height) = 0;
    // A new general map the caller owns. By default an owned copy of what
    // read_image_data gives (zpf_bgra8 or zpf_y8).
    virtual ZGeneralPixelMap* read_image_data_general(int width, int height);

    const ZFileLocation& inq_file_location() const { return location; }
    ZUString inq_path() const;

    // read_image_data / read_image_data_general.
    ZPixelMap* read_image(int width, int height);
    ZGeneralPixelMap* read_image_general(int width, int height);

    // Read on first use (read_image_attrs_and_meta_data), then stored.
    const std::shared_ptr<ZImageAttrs>& get_image_attrs();
    const std::shared_ptr<ZImageMetaData>& get_meta_data();

    void set_image_attrs(const std::shared_ptr<ZImageAttrs>& attrs);
    void set_meta_data(const std::shared_ptr<ZImageMetaData>& meta);

protected:
    ZFileLocation location;
    std::shared_ptr<ZImageAttrs> image_attrs;
    std::shared_ptr<ZImageMetaData> meta_data;
};
