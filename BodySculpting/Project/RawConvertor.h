// RawConvertor: turns a camera RAW file into a TIFF the image readers
// open, through the converter program installed beside the application
// (ZRawImageConvertor). The TIFF goes to a fresh temporary file owned by
// the convertor and deleted with it, so the caller reads it before the
// convertor dies. The converter turns the picture upright itself.
//
//   RawConvertor raw(location);
//   if (raw.convert())
//       read(raw.inq_converted_path());
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"

#include <memory>

class ZTmpPath;

namespace BodySculpting {

class RawConvertor
{
public:
    explicit RawConvertor(const ZFileLocation& raw_file);
    ~RawConvertor();
    RawConvertor(const RawConvertor&) = delete;
    RawConvertor& operator=(const RawConvertor&) = delete;

    // Whether the converter program is there and may be run.
    static bool inq_raw_supported();

    // Converts the RAW file into the temporary TIFF; true when the
    // converter succeeded and left a file there. A failure warns (with the
    // converter's reason) and removes any partial file.
    bool convert();
    // The converted TIFF; empty before a successful convert().
    ZFileLocation inq_converted_path() const;

    const ZFileLocation& inq_raw_file() const { return raw_file; }

private:
    ZFileLocation raw_file;
    std::unique_ptr<ZTmpPath> converted;
};

}  // namespace BodySculpting
