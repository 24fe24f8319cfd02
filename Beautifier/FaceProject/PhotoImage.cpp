/*
 * Manages the files behind a photograph: the source, which is a working copy or the original, and
 * an optional TIFF derived from it. RAW conversion has to come before resizing, because the resize
 * reads a RAW picture through its conversion; inq_current_image_location then names the file to
 * decode. New temporary files are listed before they are written, so the destructor finds them
 * even after an exception. The user's rotation is only stored here and is not applied to pixels.
 */
#include "Beautifier/FaceProject/PhotoImage.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZRFile.h"
#include "ZLibrary/Core/ZTmpPath.h"
#include "ZLibrary/Core/ZWFile.h"
#include "ZLibrary/Image/ZExifDataReader.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZImageReader.h"
#include "ZLibrary/Image/ZRawImageConvertor.h"
#include "ZLibrary/Image/ZTiffImageWriter.h"

#include <algorithm>
#include <cmath>

namespace {

// One name shared by all photographs. As a static inside a function it is built on first use,
// whatever the order in which files are initialised.
ZString& software_version()
{
    static ZString name;
    return name;
}

// "." and 1 to 10 ASCII letters or digits.
bool is_safe_extension(const ZUString& ext)
{
    const int n = ext.is_null() ? 0 : ext.inq_nchars();
    // The bounds count the full stop: "." alone has length 1 and fails, ".tiff" has length 5 and
    // passes.
    if (n < 2 || n > 11 || ext.inq_char_at(0) != L'.')
        return false;
    for (int i = 1; i < n; ++i) {
        const wchar_t c = ext.inq_char_at(i);
        if (!((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9')))
            return false;
    }
    return true;
}

// The name "probe" only carries the extension to the image readers; no such file is created.
bool is_supported_extension(const ZUString& ext)
{
    ZFileLocation probe(ZUString(L"probe") + ext, false);
    return ZImageReader::is_type_supported(probe);
}

// The folder of the application's compiled-in resources.
bool in_resources(const ZFileLocation& location)
{
    const ZUString folder = location.inq_folder_path();
    const ZUString prefix(L":/Resources/");
    const int n = prefix.inq_nchars();
    return !folder.is_null() && folder.inq_nchars() >= n && folder.substr(0, n) == prefix;
}

}  // namespace

unsigned short rotate_orientation(unsigned short orientation, zrotate_t r)
{
    const unsigned o = orientation == 0 ? 1u : orientation;
    // Values above 8 are no EXIF orientation and come back unchanged.
    if (o > 8)
        return orientation;
    // In o - 1, bit 2 tells whether the orientation swaps width and height, so a quarter turn
    // flips it with ^ 4 and a half turn leaves it. With r = 1 the upright cycle is 1, 6, 3, 8, 1
    // and the mirrored one 2, 7, 4, 5, 2; r = 3 runs them backwards. For o = 6, r = 1: (2 | 4) ^ 4
    // = 2, plus 1 gives 3.
    switch (r) {
    case 1: return static_cast<unsigned short>((((o & 3u) | ((o - 1u) & 4u)) ^ 4u) + 1u);
    case 2: return static_cast<unsigned short>(((o - 1u) ^ 2u) + 1u);
    case 3: return static_cast<unsigned short>(((((o + 2u) & 3u) | ((o - 1u) & 4u)) ^ 4u) + 1u);
    default: return static_cast<unsigned short>(o);
    }
}

PhotoImage::PhotoImage(const ZFileLocation& location) : original_location(location) {}

PhotoImage::PhotoImage(std::shared_ptr<ZGeneralPixelMap> map) : pixmap(std::move(map)) {}

PhotoImage::~PhotoImage()
{
    for (const ZFileLocation& t : temporaries)
        ZFile::delete_file(t);
}

void PhotoImage::init()
{
    // The locations stay filled. With the flags down, inq_source_location falls back to the
    // original, while drop_converted can still delete an earlier converted file by its location.
    rotate = 0;
    force_width = force_height = 0;
    maximum_dimension = maximum_npixels = 0;
    has_working_copy = false;
    converted = false;
    is_raw = false;
    original_bitdepth = 0;
}

ZFileLocation PhotoImage::new_temporary(const ZUString& extension)
{
    ZTmpPath path(ZUString(L"KY-"), extension);
    return path.inq_location();
}

void PhotoImage::init_from_data(const ZData& bytes, const ZUString& extension)
{
    if (!is_safe_extension(extension)) {
        VWarn("PhotoImage::init_from_data -- the stored extension is not a full stop and 1 to 10 letters or "
              "digits; nothing written\n");
        throw ZFileException(ZFileLocation(), ZFileException::tmp_file_failed);
    }
    working_copy_location = new_temporary(extension);
    temporaries.push_back(working_copy_location);
    has_working_copy = true;
    try {
        ZWFile out;
        out.create_open(working_copy_location);
        out.put(bytes);
        out.close(true);
    } catch (const ZException&) {
        ZFile::delete_file(working_copy_location);
        throw;
    }
    // An extension the image readers do not know is taken to be camera RAW.
    if (!is_supported_extension(extension))
        convert_raw(working_copy_location);
}

void PhotoImage::convert_raw(const ZFileLocation& raw)
{
    // Must come first: converted_location is about to be overwritten, and the earlier file would
    // stay on disk until the destructor runs.
    drop_converted();
    converted_location = new_temporary(ZUString(L".tiff"));
    temporaries.push_back(converted_location);
    converted = true;
    is_raw = true;
    ZRawImageConvertor convertor;
    convertor.convert_raw_to_tiff(raw, converted_location);
}

void PhotoImage::convert_raw_if_needed()
{
    // Also true after a resize, so a repeated load does not convert again.
    if (converted)
        return;
    const ZFileLocation& source = inq_source_location();
    if (source.inq_is_empty() || ZImageReader::is_type_supported(source))
        return;
    convert_raw(source);
}

void PhotoImage::drop_converted()
{
    if (!converted_location.inq_is_empty())
        ZFile::delete_file(converted_location);
    converted_location = ZFileLocation();
    converted = false;
}

const ZFileLocation& PhotoImage::inq_source_location() const
{
    return has_working_copy ? working_copy_location : original_location;
}

const ZFileLocation& PhotoImage::inq_current_image_location() const
{
    return converted ? converted_location : inq_source_location();
}

void PhotoImage::resize_if_needed()
{
    // Both sides must be set; a zero in either turns the forced size off.
    const bool forced = force_width != 0 && force_height != 0;
    if (!forced && maximum_dimension == 0 && maximum_npixels == 0)
        return;
    const ZFileLocation source = inq_source_location();
    if (source.inq_is_empty() || in_resources(source))
        return;
    // A RAW source describes nothing itself: its conversion does.
    const ZFileLocation read_from = is_raw && converted ? converted_location : source;
    try {
        ZImageReader reader(read_from);
        const std::shared_ptr<ZImageAttrs>& attrs = reader.get_image_attrs();
        if (!attrs || attrs->inq_width() <= 0 || attrs->inq_height() <= 0)
            return;
        double w = attrs->inq_width(), h = attrs->inq_height();
        // s is the divisor for both sides; 0 means that no scaling is needed.
        double s = 0.0;
        if (forced) {
            // Only the longer side is compared with its forced length. A 3000 x 4000 portrait
            // forced to 1500 x 2000 gets s = 4000 / 2000 = 2.
            if (w < h) {
                if (h > force_height)
                    s = h / force_height;
            } else if (w > force_width) {
                s = w / force_width;
            }
        }
        std::unique_ptr<ZGeneralPixelMap> decoded;
        if (maximum_dimension != 0) {
            const double d = maximum_dimension;
            if (w > d || h > d) {
                // The cap keeps a large unsigned limit within the range of int.
                const int di = static_cast<int>(std::min<unsigned>(maximum_dimension, 1u << 30));
                decoded.reset(reader.read_image_general(di, di));
                if (!decoded)
                    return;
                // The reader may have returned a reduced picture, so the scale is worked out from
                // the decoded size.
                w = decoded->inq_width();
                h = decoded->inq_height();
                // Replaces the forced scale (kept as it is).
                if (w > d)
                    s = w / d;
                if (h > d)
                    s = std::max(s, h / d);
            }
        }
        // The product is a double and cannot overflow as an int would. 8000 x 6000 against a limit
        // of 12 million gives sqrt(4) = 2, hence 4000 x 3000. The larger of the two divisors wins,
        // so both limits hold.
        if (maximum_npixels != 0 && w * h > maximum_npixels)
            s = std::max(s, std::sqrt(w * h / maximum_npixels));
        std::unique_ptr<ZGeneralPixelMap> result;
        if (s > 0.0) {
            // Halves round down.
            // s >= 1 here, so the target is no larger than the picture.
            const int tw = std::max(1, static_cast<int>(std::ceil(w / s - 0.5)));
            // A height of 2001 with s = 2 gives ceil(1000.5 - 0.5) = 1000. The lower bound of 1
            // keeps a very thin picture from losing its last row.
            const int th = std::max(1, static_cast<int>(std::ceil(h / s - 0.5)));
            // Keeps 2 * tw and 2 * th below within int.
            if (tw > (1 << 29) || th > (1 << 29))
                return;
            // Passes twice the target size to the reader; the stretch then makes the exact
            // reduction to tw by th.
            if (!decoded)
                decoded.reset(reader.read_image_general(2 * tw, 2 * th));
            if (!decoded)
                return;
            result = std::make_unique<ZGeneralPixelMap>(tw, th, decoded->inq_pixelformat());
            result->stretch_copy_rect(decoded.get(), decoded->inq_irect(), result->inq_irect());
        } else if (decoded) {
            // The reader's own reduction already met the limits, so its map is used without a
            // second scaling.
            result = std::move(decoded);
        } else {
            return;
        }
        std::shared_ptr<ZImageMetaData> meta = reader.get_meta_data();
        if (!is_raw) {
            std::shared_ptr<ZExifData> exif = ZExifDataReader::read_exif_data(source);
            if (exif && exif->inq_any_tags()) {
                if (!meta)
                    meta = std::make_shared<ZImageMetaData>();
                const unsigned short o = exif->get_orientation();
                if (o != 0) {
                    // The pixels are turned and the tag is reset together; with the old tag left
                    // in place, a viewer would turn the picture a second time.
                    result->fix_orientation(o);
                    exif->set_orientation(1);
                }
                meta->set_exif_data(exif);
            }
        }
        // Has to wait until pixels and metadata are read: for a RAW source the reader works on the
        // very file deleted here.
        drop_converted();
        converted_location = new_temporary(ZUString(L".tiff"));
        temporaries.push_back(converted_location);
        converted = true;
        ZTiffImageWriter writer(false);
        writer.set_meta_data(meta);
        writer.write_image(converted_location, result.get());
    } catch (const ZException&) {
        VWarn("PhotoImage::resize_if_needed -- the picture could not be read or written; left as it is\n");
    }
}

void PhotoImage::rotate_image(zrotate_t r)
{
    // Keeps the sum in 0 to 3 for negative turns too: 3 + 2 gives 1, and 0 - 1 gives 3.
    if (r != 0)
        rotate = ((rotate + r) % 4 + 4) % 4;
}

void PhotoImage::set_force_size(unsigned width, unsigned height)
{
    force_width = width;
    force_height = height;
}

void PhotoImage::set_original_image_bitdepth(int bytes_per_sample)
{
    original_bitdepth = bytes_per_sample == 2 ? 2 : 1;
}

bool PhotoImage::inq_original_image_not_available(ZFileLocation* out) const
{
    const ZFileLocation& source = inq_source_location();
    // An empty location, as with a photograph made from a pixel map, does not count as a missing
    // file.
    if (source.inq_is_empty() || ZFile::inq_exists(source))
        return false;
    if (out)
        *out = source;
    return true;
}

void PhotoImage::get_original_image_data(ZData* bytes, ZUString* extension) const
{
    const ZFileLocation& source = inq_source_location();
    if (bytes) {
        // Reads the source and not the converted TIFF, so the caller gets the original file's
        // bytes even after a conversion or resize.
        ZRFile in(source);
        in.get_to_eos(bytes);
        in.close();
    }
    if (extension) {
        const ZUString ext = source.inq_extension();
        *extension = ext.is_null() ? ZUString("") : ext;
    }
}

void PhotoImage::init_exif_software_version(const ZString& name)
{
    software_version() = name;
}

const ZString& PhotoImage::inq_exif_software_version()
{
    return software_version();
}
