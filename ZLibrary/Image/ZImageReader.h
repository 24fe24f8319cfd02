// ZImageReader: what callers hold to read an image file. It recognises the
// file type by its first bytes, or by its extension when they tell nothing,
// and owns the matching format reader.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageAttrs.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZImageReaderBase.h"

#include <memory>

class ZPixelMap;
class ZGeneralPixelMap;

class ZImageReader
{
public:
    // File types.
    enum image_type_t { type_none = 0, type_jpeg = 1, type_tiff = 2, type_png = 3 };

    // Decides the type and creates the format reader; nothing else of the
    // file is read yet. Throws ZImageRWError unsupported_image_type when no
    // type is found (or no reader for it is built in).
    explicit ZImageReader(const ZFileLocation& location);
    ~ZImageReader();
    ZImageReader(const ZImageReader&) = delete;
    ZImageReader& operator=(const ZImageReader&) = delete;

    // The type from the first four bytes: 0 none (also for a missing,
    // unreadable or short file), 1 JPEG, 2 TIFF, 3 PNG.
    static int inq_type_from_magic(const ZFileLocation& location);
    // The type from the lower-cased extension, 0 when it is none of ours.
    static int inq_type_from_extension(const ZFileLocation& location);
    // True for the extensions .jpg .jpeg .jpe .tif .tiff .png (any case);
    // the file is not opened.
    static bool is_type_supported(const ZFileLocation& location);

    const ZFileLocation& inq_file_location() const;
    // The format reader's records, read on first use; a read failure throws
    // ZImageRWError.
    const std::shared_ptr<ZImageAttrs>& get_image_attrs() const;
    const std::shared_ptr<ZImageMetaData>& get_meta_data() const;
    // The metadata's profile; empty without metadata or profile.
    std::shared_ptr<const ZICC> get_icc() const;

    // New maps the caller owns; width and height are a size hint (0, 0: the
    // full image). Failures throw ZImageRWError.
    ZPixelMap* read_image(int width, int height);
    ZGeneralPixelMap* read_image_general(int width, int height);
    // Null instead of any ZException.
    ZGeneralPixelMap* read_image_general_no_exceptions(int width, int height);

    ZImageReaderBase* inq_reader() const { return reader; }

private:
    ZImageReaderBase* reader;
};
