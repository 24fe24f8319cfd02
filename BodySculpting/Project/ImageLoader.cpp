/*
 * Takes a path to a picture held in memory with its metadata and records the outcome in status.
 * load_image() chooses the route: a type the reader supports is read as it is, anything else is
 * converted to a TIFF first, and both routes go through load_image(location). Profile and
 * orientation from the EXIF data are added by load_image() alone, so a direct caller of the
 * overload gets the picture unturned.
 */
#include "BodySculpting/Project/ImageLoader.h"

#include "BodySculpting/Project/RawConvertor.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFile.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZExifDataReader.h"
#include "ZLibrary/Image/ZExifICC.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZICC.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZImageReader.h"

#include <QString>

#include <exception>
#include <new>

namespace BodySculpting {

using HLXVisionLib::VString;

namespace {

VString path_text(const ZFileLocation& location)
{
    return VString(QString(ZStringQt(location.inq_path())));
}

}  // namespace

ImageLoader::ImageLoader(const VString& path) : file_name(path), status(status_not_loaded) {}

ImageLoader::~ImageLoader() = default;

bool ImageLoader::load_image()
{
    // Starts as a success that the branches below overwrite on failure. The old results go as
    // well, so a failed second load leaves no earlier picture behind.
    status = status_loaded;
    image.reset();
    meta_data.reset();
    if (file_name.inq_is_empty()) {
        status = status_no_file;
        return false;
    }
    const ZFileLocation location = file_name.to_z_file_location();
    // A missing file is code 2 whatever its extension, rather than a RAW
    // conversion that fails for want of input.
    if (!ZFile::inq_is_file(location)) {
        status = status_no_file;
        return false;
    }

    bool from_raw = false;
    // Declared here so that the converted file outlives the read.
    std::unique_ptr<RawConvertor> raw;
    if (ZImageReader::is_type_supported(location)) {
        // The result is not tested here: both routes leave their outcome in status, which is
        // checked once below.
        load_image(location);
    } else if (!RawConvertor::inq_raw_supported()) {
        status = status_unsupported;
    } else {
        raw.reset(new RawConvertor(location));
        if (!raw->convert()) {
            status = status_raw_failed;
        } else {
            from_raw = true;
            load_image(raw->inq_converted_path());
        }
    }
    if (status != status_loaded)
        return false;

    // The EXIF data of the file that was opened: the RAW file itself when
    // it was converted.
    unsigned short orientation = 0;
    const std::shared_ptr<ZExifData> exif = ZExifDataReader::read_exif_data(location);
    if (exif && exif->inq_any_tags()) {
        orientation = exif->get_orientation();
        // The reader may have given no metadata; the EXIF data and profile are then dropped, while
        // the orientation read above still counts.
        if (meta_data) {
            meta_data->set_exif_data(exif);
            // A profile the reader found itself wins; the EXIF one only fills the gap.
            if (!meta_data->inq_icc()) {
                ZICC icc;
                if (ZExifICC::get_icc(exif.get(), &icc))
                    meta_data->set_icc(std::make_shared<const ZICC>(icc));
            }
        }
    }
    // The converter delivers its picture upright already.
    if (!from_raw)
        image->fix_orientation(orientation);
    return true;
}

bool ImageLoader::load_image(const ZFileLocation& location)
{
    if (!ZFile::inq_is_file(location)) {
        status = status_no_file;
        return false;
    }
    image.reset();
    meta_data.reset();
    try {
        ZImageReader reader(location);
        image.reset(reader.read_image_general(0, 0));
        if (!image) {
            VWarn(VString("ImageLoader::load_image -- no picture in ") + path_text(location) + "\n");
            status = status_read_failed;
            return false;
        }
        // Full alpha whatever the file held: setting it costs less than
        // looking for a pixel that lacks it.
        image->set_opaque();
        // The loader needs a copy of its own, because load_image() adds to it and take_meta_data()
        // gives it away.
        if (const std::shared_ptr<ZImageMetaData>& md = reader.get_meta_data())
            meta_data.reset(new ZImageMetaData(*md));
    } catch (const ZException& e) {
        // The exception can come after the picture was stored, so it is dropped here to keep a
        // failed status from going with an image.
        image.reset();
        VWarn(VString("ImageLoader::load_image -- could not read ") + path_text(location) + ": " +
              VString(e.get_description()) + "\n");
        status = status_read_failed;
        return false;
    } catch (const std::bad_alloc&) {
        image.reset();
        VWarn(VString("ImageLoader::load_image -- not enough memory for ") + path_text(location) + "\n");
        status = status_read_failed;
        return false;
    }
    status = status_loaded;
    // Both sides face the same limit, so testing before the picture is turned makes no difference:
    // 300 x 300 passes, 299 x 2000 is code 6 either way up.
    if (image->inq_width() < s_min_size || image->inq_height() < s_min_size) {
        image.reset();
        meta_data.reset();
        status = status_too_small;
        return false;
    }
    return true;
}

}  // namespace BodySculpting
