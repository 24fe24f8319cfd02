// PhotoImage: the original photograph of a multi-face project: a file on
// disk, the bytes of an original file kept in a project (written back to a
// temporary working copy), or a pixel map handed over in memory. It converts
// camera RAW files to TIFF, shrinks pictures beyond the limits set on it,
// keeps the user's quarter turns and gives back the original file's bytes.
//
// Temporary files carry the prefix "KY-" and go with the photograph: every
// one it makes is listed and deleted with it, also after init() cleared the
// flags that name them.
//
// The converted slot holds either a RAW file's TIFF conversion or a resized
// TIFF (a resized RAW conversion replaces the conversion); whether the
// source is a camera RAW file is a flag of its own, so that a resized JPEG
// never counts as RAW.
//
// Sizes of a RAW source are read from its conversion, so that the limits
// apply to RAW files too; the conversion is upright already, so a RAW
// file's EXIF orientation is not applied to it again. A resized picture is
// written upright with the EXIF orientation 1. A stored extension must be "." followed by 1 to 10
// ASCII letters or digits: it becomes a file name's suffix and chooses
// RAW conversion.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <memory>
#include <vector>

class ZData;
class ZGeneralPixelMap;

// An EXIF orientation (1-8; 0 counts as 1) composed with r quarter turns:
// the orientation whose application makes the turned picture upright. Other
// r give the orientation itself.
unsigned short rotate_orientation(unsigned short orientation, zrotate_t r);

class PhotoImage
{
public:
    explicit PhotoImage(const ZFileLocation& location);
    explicit PhotoImage(std::shared_ptr<ZGeneralPixelMap> map);
    // Deletes the working copy and the converted file (failures ignored).
    ~PhotoImage();
    PhotoImage(const PhotoImage&) = delete;
    PhotoImage& operator=(const PhotoImage&) = delete;

    // Rotation, forced size, limits, flags and bit depth back to their
    // initial values.
    void init();
    // Writes the bytes to a new "KY-" working copy with the extension; a
    // RAW extension (one the image readers do not know) is converted into a
    // "KY-" TIFF at once. Throws ZFileException, before writing anything,
    // for an extension that is not "." and 1-10 ASCII letters or digits; a
    // write failure deletes the working copy and throws on; a failed
    // conversion throws the convertor's exception.
    void init_from_data(const ZData& bytes, const ZUString& extension);
    void convert_raw_if_needed();
    // Shrinks the picture into a "KY-" TIFF when a limit or a forced size
    // applies.
    void resize_if_needed();

    void rotate_image(zrotate_t r);
    void set_rotate(zrotate_t r) { rotate = r; }
    zrotate_t inq_rotate() const { return rotate; }
    void set_force_size(unsigned width, unsigned height);
    void set_maximum_dimension(unsigned d) { maximum_dimension = d; }
    void set_maximum_npixels(unsigned n) { maximum_npixels = n; }
    // 2 for 2, else 1.
    void set_original_image_bitdepth(int bytes_per_sample);
    int inq_original_image_bitdepth() const { return original_bitdepth; }

    const ZFileLocation& inq_original_location() const { return original_location; }
    const std::shared_ptr<ZGeneralPixelMap>& inq_pixmap() const { return pixmap; }
    bool inq_has_working_copy() const { return has_working_copy; }
    const ZFileLocation& inq_working_copy_location() const { return working_copy_location; }
    bool inq_converted() const { return converted; }
    const ZFileLocation& inq_converted_location() const { return converted_location; }
    // The source is a camera RAW file (converted).
    bool inq_is_raw() const { return is_raw; }
    // The working copy when there is one, else the original location.
    const ZFileLocation& inq_source_location() const;
    // The file a decoder reads: the converted file when there is one, else
    // the source.
    const ZFileLocation& inq_current_image_location() const;

    // True, with the source's location, when it is set but no file is
    // there.
    bool inq_original_image_not_available(ZFileLocation* out) const;
    // The whole source file and its extension (with its "."); throws the
    // file's ZFileException when it cannot be read.
    void get_original_image_data(ZData* bytes, ZUString* extension) const;

    static void init_exif_software_version(const ZString& name);
    static const ZString& inq_exif_software_version();

private:
    // A new "KY-" temporary location with the extension.
    static ZFileLocation new_temporary(const ZUString& extension);
    void convert_raw(const ZFileLocation& raw);
    void drop_converted();

    std::vector<ZFileLocation> temporaries;
    ZFileLocation original_location;
    std::shared_ptr<ZGeneralPixelMap> pixmap;
    bool has_working_copy = false;
    ZFileLocation working_copy_location;
    bool converted = false;
    ZFileLocation converted_location;
    bool is_raw = false;
    zrotate_t rotate = 0;
    unsigned force_width = 0;
    unsigned force_height = 0;
    unsigned maximum_dimension = 0;
    unsigned maximum_npixels = 0;
    int original_bitdepth = 0;
};
