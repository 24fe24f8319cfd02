// KYSuperProjectWriter: writes a multi-face project as an object stream with
// the magic "!#KYX \n": the thumbnail (JPEG) and the original photograph's
// file (both only with the include-image flag), the rotation, the current
// face, the face mode, the crop rectangle, the session presets block, the
// background model with its masks, unmixed images, settings and layers, the
// restore mask, and then every face as a run of face objects that starts
// with a new-face object (0x1010).
//
// Image blocks (i32 width, height, bytes per pixel, then the rows, row 0
// first) are sized in 64 bits: a map whose block would not fit in one
// object (a packed length holds at most 2^30 - 1 bytes) is left out with a
// warning rather than written with a wrapped length. Images are compressed
// by the container; so are the shape, point states, colour-match data and
// processor settings. The photograph's file is compressed unless it is a
// JPEG.
//
// The body project embeds this stream written without images: see
// s_write_without_images.
#pragma once

#include "Beautifier/B3ListParamType.h"
#include "ZLibrary/Core/ZBOFStreamWriter.h"

class KYBackground;
class KYProject;
class KYSuperProject;
class ZBaseNode;
class ZGeneralPixelMap;
class ZWStream;

class KYSuperProjectWriter : public ZBOFStreamWriter
{
public:
    enum : unsigned short {
        obj_thumbnail = 0x1001,
        obj_new_face = 0x1010,
        obj_orig_image = 0x1100,
        obj_image_rotate = 0x1102,
        obj_curr_face_index = 0x1103,
        obj_face_mode = 0x1104,
        obj_face_shape = 0x1200,
        obj_face_mask = 0x1301,
        obj_face_sliders = 0x1401,
        obj_catch_light = 0x1504,
        obj_extra_parameters = 0x1505,
        obj_irides = 0x1506,
        obj_contact_lens = 0x1507,
        obj_skin_texture = 0x1511,
        obj_color_match = 0x1518,
        obj_hair_recolor = 0x1520,
        obj_crop_bounds = 0x1600,
        obj_sections_enabled = 0x1A00,
        obj_point_set_states = 0x1B00,
        obj_bg_alpha_mask = 0x1C00,
        obj_bg_alpha_mask_without_global = 0x1C01,
        obj_bg_unmixed_background = 0x1C10,
        obj_bg_unmixed_foreground = 0x1C11,
        obj_bg_settings = 0x1C20,
        obj_bg_layers_0 = 0x1C21,
        obj_bg_layers_1 = 0x1C22,
        obj_bg_layers_2 = 0x1C23,
        obj_session_presets = 0x2100,
        obj_processor_settings = 0x2200,
        obj_restore_mask = 0x2300
    };

    // "!#KYX \n" and a zero byte.
    static ZData s_magic();
    // The largest image block one object holds.
    static constexpr long long s_max_image_block_bytes = 0x3FFFFFFF - 16;

    KYSuperProjectWriter(const KYSuperProject* project, bool include_images);

    // The whole stream of the project without thumbnail and photograph, as
    // the body project stores it; false (out emptied) without a project.
    static bool s_write_without_images(const KYSuperProject* project, ZData* out);

    ZData inq_magic() const override;
    void write_objects() override;

    void write_thumbnail_obj();
    void write_orig_image_obj();
    void write_image_rotate();
    void write_curr_face_index();
    void write_face_mode();
    void write_crop_bounds_obj();
    void write_session_presets_obj();
    // With a mask set: the mask, the unmixed images, the mask without the
    // global sliders and the settings record; then, mask or not, every
    // layer but the original-photograph ones, per section.
    void write_background_objs();
    void write_layers_obj(int section, unsigned short id);
    void write_background_settings_obj(const KYBackground* background);
    void write_restore_mask_obj();

    void write_new_face_obj(const KYProject* face);
    void write_face_shape_data_obj(const KYProject* face);
    void write_points_set_state_obj(const KYProject* face);
    void write_iris_shape_obj(const KYProject* face);
    void write_face_sliders_obj(const KYProject* face);
    void write_sections_enabled_obj(const KYProject* face);
    void write_face_extra_params_obj(const KYProject* face);
    void write_list_param_obj(B3ListParamType type, const KYProject* face);
    void write_face_mask_obj(const KYProject* face, int slot);
    void write_color_match_data_obj(const KYProject* face);
    void write_catch_light_obj(const KYProject* face);
    void write_contact_lens_obj(const KYProject* face);
    void write_skin_texture_obj(const KYProject* face);
    void write_hair_recolor_obj(const KYProject* face);
    void write_processor_settings(const KYProject* face);

    // One image-block object; nothing for a null map or one too large for
    // an object (with a warning).
    void write_image_obj(unsigned short id, const ZGeneralPixelMap* map);

    // The fractional bits the shape is stored with: 4 up to a largest
    // rounded magnitude of 2048 (and for an empty shape), 3, 2, 1 up to
    // 4096, 8192, 16384, else 0.
    static int s_shape_shift(const double* values, int n);
    // round(v) with halves down, held to the 32-bit range (0 for NaN).
    static int s_round_half_down(double v);
    // The bytes of an image block of the map (64-bit count), or -1 for a
    // map without pixels.
    static long long s_image_block_bytes(const ZGeneralPixelMap* map);

private:
    void write_face(const KYProject* face);
    // The block itself into an object being written.
    static void put_image_block(ZWStream& out, const ZGeneralPixelMap* map);
    static void put_sections(ZWStream& out, const ZBaseNode* node);
    void write_name_obj(unsigned short id, const wchar_t* name);

    const KYSuperProject* project;
    bool include_images;
};
