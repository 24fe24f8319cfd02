// KYReader: reads a face stream (magic "!#KY  \n") into a face: the current
// objects and those of older face files. In preset mode only the retouch
// settings are taken (sliders, extra parameters, catch light, contact lens,
// list parameters); markup, masks, irides and images are skipped.
//
// Every object is read from its own bytes: the reader takes the object's
// length from the stream (never more than the stream still holds, and
// without allocating more than arrived) and decodes from that copy, so an
// object reader never runs into the next object and whatever it leaves is
// skipped. Counts and sizes inside an object are bounded by the bytes left
// in it; a count beyond them makes the object malformed (5).
//
// Objects that need the multi-face project (0x1100 original image, 0x1102
// rotation, 0x1600 crop rectangle) are decoded into the project the reader
// was given; a reader without one answers 4 for them (not this reader's).
// read_orig_image_data_obj with a photograph decodes the original image
// object's content for it. A stored rotation outside 0-3 is malformed (5).
// A crop rectangle without area, which is how the null rectangle (the whole
// photograph) is stored, reads back as the null rectangle.
//
// Constructing a reader sets the face's skin-mask-user-touched flag: files
// without the "SM" key count as touched.
#pragma once

#include "Beautifier/B3ListParamType.h"
#include "ZLibrary/Core/ZBOFStreamReader.h"

class KYProject;
class KYSuperProject;
class PhotoImage;
class ZGeneralPixelMap;
class ZUString;

class KYReader : public ZBOFStreamReader
{
public:
    explicit KYReader(KYProject* face);
    KYReader(KYProject* face, KYSuperProject* project);
    void init(KYProject* face);
    void init(KYProject* face, KYSuperProject* project);

    void set_preset_mode(bool on) { preset_mode = on; }
    bool inq_preset_mode() const { return preset_mode; }
    // Sliders of section 106 keep their values.
    void set_skip_section_106(bool on) { skip_section_106 = on; }
    // Sliders of sections 100, 102 and 103 keep their values; the seen flag
    // tells whether the stream held any.
    void set_skip_shape_sections(bool on) { skip_shape_sections = on; }
    bool inq_shape_sections_seen() const { return shape_sections_seen; }

    ZData inq_magic() const override;
    int decode_object(ZRStream& in, unsigned short id, int length) override;
    // The face's controls brought up to date, then the shown controls.
    void read_stream_complete() override;
    // After a lone face file was read with its project: a camera RAW
    // photograph converted, the pending masks made at the size and depth of
    // the photograph's current file (1 x 1, 8 bits when it cannot be read),
    // and the face marked processed and its markup checked. Without a
    // project or face it warns and does nothing.
    void complete_ky_read();

    int read_version_obj(ZRStream& in, int length);
    static int read_orig_image_data_obj(ZRStream& in, int length, PhotoImage* photo);
    // A new photograph (made with the project's path) from the object's
    // file bytes, which replaces the project's on success.
    static int read_orig_image_data_obj(ZRStream& in, int length, KYSuperProject* project);
    // i32 quarter turns 0-3 (else 5): with a photograph, it is turned and
    // the crop becomes the whole photograph.
    static int read_rotate_image_obj(ZRStream& in, KYSuperProject* project);
    static int read_crop_data_obj(ZRStream& in, KYSuperProject* project);
    int read_shape_data_obj(ZRStream& in, int length);
    int read_points_set_state_obj(ZRStream& in, int length);
    int read_selection_data_obj(ZRStream& in, int length);
    int read_face_mask_data_obj(ZRStream& in, int length);
    int read_face_sliders_obj(ZRStream& in, int length);
    int read_color_match_data_obj(ZRStream& in, int length);
    int read_sections_enabled_obj(ZRStream& in, int length);
    int read_spot_removal_obj(ZRStream& in, int length);
    int read_extra_parameters_obj(ZRStream& in, int length);
    int read_kyx_extra_parameters_obj(ZRStream& in, int length);
    int read_irides_obj(ZRStream& in, int length);
    int read_irides2_obj(ZRStream& in, int length);
    int read_irides3_obj(ZRStream& in, int length);
    int read_catch_lights_obj(ZRStream& in, int length);
    int read_catch_lights2_obj(ZRStream& in, int length);
    int read_contact_lens_obj(ZRStream& in, int length);
    int read_skin_texture_obj(ZRStream& in, int length);
    int read_skin_texture2_obj(ZRStream& in, int length);
    int read_list_obj(B3ListParamType type, ZRStream& in, int length);
    int read_hair_recolor_obj(ZRStream& in, int length);
    int read_markup_state_obj(ZRStream& in, int length);
    int read_child_mode_flag_obj(ZRStream& in, int length);
    int read_skin_enhancement_mode_flag_obj(ZRStream& in, int length);
    int read_processor_settings_obj(ZRStream& in, int length);

    // An image block: i32 width, height, bytes per pixel b, then the rows
    // (row 0 first). b: 1 grey 8, 2 grey 16, 3 and 4 BGRA8, 6 and 8 BGRA16
    // (3 and 6 widened with full alpha). Null, for another b, a side that is
    // not positive or rows that do not fit in remaining (counted in 64
    // bits). Subtracts what it reads from remaining; the caller owns the
    // map.
    static ZGeneralPixelMap* read_image_uncompressed(ZRStream& in, int& remaining);
    // An object's length bytes, read in pieces so that a stated length the
    // stream does not hold allocates no more than what arrived; false for a
    // negative length or a stream that ends first.
    static bool s_read_object_bytes(ZRStream& in, int length, ZData* out);

private:
    int dispatch(ZRStream& in, unsigned short id, int length);
    // Reads n 32-bit little-endian characters after an i32 count (a 0 ends
    // the name; one above 0xFFFF, which the current 16-bit form cannot
    // hold, leaves no name); 5 when the count does not fit in the object.
    static int read_wide_chars(ZRStream& in, int length, ZUString* out);
    // A name, in the older form (counted 32-bit characters) or as a wide
    // string, handed to the face's setter.
    int read_name_obj(ZRStream& in, int length, bool old_form, void (KYProject::*set)(const ZUString&));

    KYProject* face = nullptr;
    KYSuperProject* project = nullptr;
    bool preset_mode = false;
    bool skip_section_106 = false;
    bool skip_shape_sections = false;
    bool shape_sections_seen = false;
    // A sections-enabled object was decoded: its states stand.
    bool sections_read = false;
};
