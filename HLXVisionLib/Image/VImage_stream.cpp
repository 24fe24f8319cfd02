// VImage: the record on the core library's big-endian streams and the
// in-memory JPEG form.
#include "HLXVisionLib/Image/VImage.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"
#include "ZLibrary/Image/ZJpgDataReader.h"
#include "ZLibrary/Image/ZJpgDataWriter.h"
#include "ZLibrary/Image/ZPixelMap.h"

#include <cstring>
#include <memory>

namespace HLXVisionLib {

// The record is color_type, columns, rows, layers and then the count elements straight from data.
// read_from_stream takes the fields in the same order, so the two must change together. An empty
// image is written as its four header fields alone.
void VImage::write_to_stream(ZWStream& stream) const
{
    stream.put(static_cast<unsigned int>(color_type));
    stream.put(static_cast<int>(inq_no_cols()));
    stream.put(static_cast<int>(inq_no_rows()));
    stream.put(static_cast<int>(inq_no_layers()));
    if (count > 0)
        stream.put(data, count);
}

// This image is cleared before the first field is read, so a false result leaves it empty and not
// with its old picture.
bool VImage::read_from_stream(ZRStream& stream)
{
    clear();
    unsigned int type = 0;
    int cols = 0, rows = 0, layers = 0;
    if (!stream.get(&type) || !stream.get(&cols) || !stream.get(&rows) || !stream.get(&layers))
        return false;
    if (cols < 0 || rows < 0 || layers < 0) {
        VWarn("VImage::read_from_stream -- negative dimensions\n");
        return false;
    }
    long long n = 0;
    // A negative value means the stream cannot tell how much is left; the size test below is then
    // skipped and a short stream shows up only when the elements are read.
    const long long left = stream.inq_known_nbytes_left();
    if (!element_count(static_cast<unsigned long long>(cols), static_cast<unsigned long long>(rows),
                       static_cast<unsigned long long>(layers), &n) ||
        (left >= 0 && n > left)) {
        VWarn("VImage::read_from_stream -- the stored size is larger than the data\n");
        return false;
    }
    // create() takes rows first, while the record stores columns first.
    create(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), static_cast<unsigned int>(layers));
    if (count > 0 && !stream.get(data, count, false, nullptr)) {
        // A picture that was only partly filled is not kept.
        clear();
        return false;
    }
    color_type = type;
    return true;
}

VImage VImage::to_jpg_data(int quality) const
{
    if (inq_is_empty())
        return VImage();
    const ZPixelMap map = to_z_pixel_map(false, true);
    ZJpgDataWriter writer(quality);
    std::unique_ptr<ZData> bytes(writer.compress(&map));
    if (!bytes || bytes->inq_nbytes() <= 0) {
        VWarn("VImage::to_jpg_data -- the picture could not be encoded\n");
        return VImage();
    }
    // The encoded bytes become the elements of an n x 1 x 1 image, so from_jpg_data needs only the
    // element count to get them back.
    return VImage(bytes->inq_data(), static_cast<unsigned int>(bytes->inq_nbytes()), 1, 1);
}

bool VImage::from_jpg_data(const VImage& jpg)
{
    std::unique_ptr<ZPixelMap> map;
    if (!jpg.inq_is_empty()) {
        const ZData bytes(jpg.inq_data_ptr(), static_cast<int>(jpg.inq_no_elements()));
        ZJpgDataReader reader(bytes);
        map.reset(reader.decompress());
    }
    // Empty input and a failed decode both end here, before this image has been touched, so it
    // keeps its old picture.
    if (!map) {
        VWarn("VImage::from_jpg_data -- the data are not a JPEG picture\n");
        return false;
    }
    from_z_pixel_map(*map, true);
    return true;
}

}  // namespace HLXVisionLib
