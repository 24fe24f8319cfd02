/*
 * Stores a KYSuperProject as a run of objects, each filled through the stream that begin_object
 * returns and closed by end_object. Project-wide objects come first, then the faces in index
 * order, each led by its new-face object, because the reader gives face objects to the face
 * announced last. Many values that are unset or at their default are left out, and the reader then
 * keeps what its project already has. Sizes are worked out before an object is begun, so an image
 * or settings block that is too large is dropped with a warning and the rest is still written.
 */
#include "Beautifier/FaceProject/KYSuperProjectWriter.h"

#include "Beautifier/Background/KYBackground.h"
#include "Beautifier/Background/MultiTypeKeyVals.h"
#include "Beautifier/FaceEditor/ZSectionNode.h"
#include "Beautifier/FaceProject/KYExts.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/KYReaderKeyVals.h"
#include "Beautifier/FaceProject/KYSuperProject.h"
#include "Beautifier/FaceProject/KYWriter.h"
#include "Beautifier/FaceProject/PhotoImage.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZJpgDataWriter.h"
#include "ZLibrary/Image/ZPixelMap.h"

#include <climits>
#include <cmath>
#include <string>

namespace {

// An 8-bit string of the extension's characters (extensions are ASCII; any
// other character becomes '?', which the reader refuses).
ZString ascii_of(const ZUString& s)
{
    std::string out;
    for (int i = 0; i < s.inq_nchars(); ++i) {
        const wchar_t c = s.inq_char_at(i);
        // One character out for each one in, so the length is kept. The test for c > 0 also turns
        // a zero into '?', which would otherwise end the string early, and covers negative values
        // where wchar_t is signed.
        out.push_back(c > 0 && c < 128 ? static_cast<char>(c) : '?');
    }
    return ZString(out.c_str());
}

}  // namespace

// The reader's inq_magic returns these same bytes, so a change here changes what both sides
// accept. The closing zero is part of the eight, which is why the length is given.
ZData KYSuperProjectWriter::s_magic()
{
    static const unsigned char magic[8] = {'!', '#', 'K', 'Y', 'X', ' ', '\n', 0};
    return ZData(magic, 8);
}

// The project is neither copied nor owned and must stay alive until the stream is written.
KYSuperProjectWriter::KYSuperProjectWriter(const KYSuperProject* p, bool images) : project(p), include_images(images) {}

// Returns false for a null argument only. True does not promise that everything is in the stream:
// objects that were left out are reported by warnings alone.
bool KYSuperProjectWriter::s_write_without_images(const KYSuperProject* p, ZData* out)
{
    if (!out)
        return false;
    // Emptied before the project is tested, so a refused call leaves no old bytes behind.
    out->empty_data();
    if (!p) {
        VWarn("KYSuperProjectWriter::s_write_without_images -- no project given\n");
        return false;
    }
    ZWMemory mem(out);
    KYSuperProjectWriter writer(p, false);
    writer.write_stream(&mem);
    return true;
}

ZData KYSuperProjectWriter::inq_magic() const
{
    return s_magic();
}

int KYSuperProjectWriter::s_round_half_down(double v)
{
    if (std::isnan(v))
        return 0;
    const double r = std::ceil(v - 0.5);
    // The limits, infinities included, are handled before the cast, since converting a double
    // outside the range of int is undefined.
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

// Picks a shift from 4 down to 0 by the largest rounded magnitude. Each limit doubles as the shift
// drops by one, so magnitude times two to the shift stays at or below 32768 while the shift is
// above 0: 3000 gets 3, and 3000 x 8 = 24000, where x 16 would be 48000. With n = 0 values is not
// touched, so it may be null, and the result is 4.
int KYSuperProjectWriter::s_shape_shift(const double* values, int n)
{
    double m = 0;
    for (int i = 0; i < n; ++i) {
        const double r = std::fabs(std::ceil(values[i] - 0.5));
        // A comparison with NaN is false, so NaN is tested by itself; it counts as infinitely
        // large and leads to shift 0.
        if (r > m || std::isnan(r))
            m = std::isnan(r) ? HUGE_VAL : r;
    }
    // Rounding comes first, so 2048.5 still counts as 2048 and gets 4, while 2048.6 becomes 2049
    // and gets 3.
    if (m <= 2048)
        return 4;
    if (m <= 4096)
        return 3;
    if (m <= 8192)
        return 2;
    if (m <= 16384)
        return 1;
    return 0;
}

// Size of what put_image_block writes, or -1 when there is no image to write. The 12 is its three
// leading ints: 100 x 50 at 4 bytes a pixel gives 12 + 20000 = 20012. The first factor is widened
// so that the product is formed in 64 bits.
long long KYSuperProjectWriter::s_image_block_bytes(const ZGeneralPixelMap* map)
{
    if (!map || map->inq_width() <= 0 || map->inq_height() <= 0 || !map->inq_data())
        return -1;
    return 12 + static_cast<long long>(map->inq_width()) * map->inq_bytes_per_pixel() * map->inq_height();
}

void KYSuperProjectWriter::write_objects()
{
    if (!project)
        return;
    if (include_images) {
        write_thumbnail_obj();
        write_orig_image_obj();
    }
    write_image_rotate();
    write_curr_face_index();
    write_face_mode();
    write_crop_bounds_obj();
    write_session_presets_obj();
    write_background_objs();
    write_restore_mask_obj();
    // The reader appends faces as they come, so this order is what keeps the stored current face
    // index pointing at the same face.
    for (int i = 0; i < project->inq_no_faces(); ++i)
        write_face(project->inq_face(i));
}

// The new-face object has to come first: face objects before it would go to the previous face, or
// be skipped when there is none.
void KYSuperProjectWriter::write_face(const KYProject* face)
{
    write_new_face_obj(face);
    write_face_shape_data_obj(face);
    write_points_set_state_obj(face);
    write_iris_shape_obj(face);
    // An unprocessed face ends here with its markup only. The functions below use inq_controls
    // without a null test, so a processed face must have controls.
    if (!face->inq_is_processed())
        return;
    write_face_sliders_obj(face);
    write_sections_enabled_obj(face);
    write_face_extra_params_obj(face);
    for (int t = 0; t < KYProject::no_list_types; ++t)
        write_list_param_obj(static_cast<B3ListParamType>(t), face);
    for (int slot = 0; slot < 3; ++slot)
        write_face_mask_obj(face, slot);
    write_color_match_data_obj(face);
    write_catch_light_obj(face);
    write_contact_lens_obj(face);
    write_skin_texture_obj(face);
    write_hair_recolor_obj(face);
    write_processor_settings(face);
}

void KYSuperProjectWriter::write_thumbnail_obj()
{
    const ZGeneralPixelMap* thumb = project->inq_thumbnail_image();
    if (!thumb || thumb->inq_width() <= 0 || thumb->inq_height() <= 0)
        return;
    // Brought to one fixed pixel format first, so the map built from these rows has a known layout
    // whatever the thumbnail was stored as.
    ZGeneralPixelMap bgra(*thumb, zpf_bgra8);
    ZPixelMap map(ZPixelMapAttrs(bgra.inq_width(), bgra.inq_height(), true), bgra.inq_data(), bgra.inq_bytes_per_row());
    ZData jpeg;
    // Compressed before begin_object is called, so a failure leaves no half-written object in the
    // stream.
    if (!ZJpgDataWriter(90).compress(&map, &jpeg) || jpeg.inq_nbytes() == 0) {
        VWarn("KYSuperProjectWriter::write_thumbnail_obj -- the thumbnail could not be compressed; left out\n");
        return;
    }
    begin_object(obj_thumbnail).put(jpeg);
    end_object(false, false);
}

void KYSuperProjectWriter::write_orig_image_obj()
{
    const PhotoImage* photo = project->inq_original_image().get();
    if (!photo)
        return;
    ZData bytes;
    ZUString ext;
    // An unreadable photograph costs this one object; the exception does not reach write_objects,
    // and the rest of the project is still written.
    try {
        photo->get_original_image_data(&bytes, &ext);
    } catch (const ZException&) {
        VWarn("KYSuperProjectWriter::write_orig_image_obj -- the photograph's file cannot be read; left out\n");
        return;
    }
    // The object holds 0, the extension and the bytes within one packed
    // length.
    const ZString ext8 = ascii_of(ext);
    // Counts the zero byte, the extension with its end byte and the file: 5000000 bytes with a
    // three-letter extension make 5000005. Summed in 64 bits, so a size near the int limit cannot
    // wrap round and pass.
    if (bytes.inq_nbytes() <= 0 ||
        static_cast<long long>(bytes.inq_nbytes()) + 1 + ext8.strlen() + 1 > s_max_image_block_bytes) {
        VWarn("KYSuperProjectWriter::write_orig_image_obj -- the photograph's file is empty or too large for the stream; left out\n");
        return;
    }
    ZWMemory& out = begin_object(obj_orig_image);
    out.put(static_cast<unsigned char>(0));
    out.put(ext8);
    out.put(bytes);
    end_object(!KYExts::inq_is_known_extension(ext, KYExts::inq_jpeg_exts()), false);
}

void KYSuperProjectWriter::write_image_rotate()
{
    const int r = project->inq_image_rotate();
    // No rotation is stored as no object, and the reader then leaves the rotation of its project
    // alone.
    if (r == 0)
        return;
    begin_object(obj_image_rotate).put(r);
    end_object(false, false);
}

void KYSuperProjectWriter::write_curr_face_index()
{
    const int i = project->inq_current_face_index();
    // Negative means that no face is current; index 0 is a real face and is stored.
    if (i < 0)
        return;
    begin_object(obj_curr_face_index).put(i);
    end_object(false, false);
}

void KYSuperProjectWriter::write_face_mode()
{
    const ZString& mode = project->inq_face_mode();
    // An empty mode and "PHOTO" are both left out, so after reading they can no longer be told
    // apart.
    if (mode.strlen() == 0 || mode == ZString("PHOTO"))
        return;
    begin_object(obj_face_mode).put(mode);
    end_object(false, false);
}

void KYSuperProjectWriter::write_crop_bounds_obj()
{
    // Stored without a test, whatever the bounds are.
    project->inq_cropped_image_bounds().store(begin_object(obj_crop_bounds));
    end_object(false, false);
}

void KYSuperProjectWriter::write_session_presets_obj()
{
    const auto& data = project->inq_session_presets_data();
    // No data and empty data differ: the first writes nothing, the second an object without bytes.
    if (!data)
        return;
    ZWMemory& out = begin_object(obj_session_presets);
    if (data->inq_nbytes() > 0)
        out.put(*data);
    end_object(false, false);
}

void KYSuperProjectWriter::write_background_objs()
{
    const KYBackground* bg = project->inq_background().get();
    if (!bg)
        return;
    // Maps and settings depend on the mask being set, the layers below do not. A background with
    // layers but no mask therefore loses its slider values and its enabled and transparent flags
    // in the stream.
    if (bg->inq_mask_set()) {
        write_image_obj(obj_bg_alpha_mask, bg->inq_alpha_mask().get());
        write_image_obj(obj_bg_unmixed_background, bg->inq_unmixed_background_image().get());
        // The maps go through write_image_obj, which passes over a null one, so any of the four
        // may be missing.
        write_image_obj(obj_bg_unmixed_foreground, bg->inq_unmixed_foreground_image().get());
        write_image_obj(obj_bg_alpha_mask_without_global, bg->inq_alpha_mask_without_global_sliders().get());
        write_background_settings_obj(bg);
    }
    write_layers_obj(KYBackground::section_background, obj_bg_layers_0);
    write_layers_obj(KYBackground::section_foreground, obj_bg_layers_1);
    write_layers_obj(KYBackground::section_overlays, obj_bg_layers_2);
}

// Writes one object per layer, in list order; the reader appends them, which restores that order
// within the section.
void KYSuperProjectWriter::write_layers_obj(int section, unsigned short id)
{
    const KYBackground* bg = project->inq_background().get();
    if (!bg || section < 0 || section >= KYBackground::k_no_sections)
        return;
    for (const auto& layer : bg->inq_layers(static_cast<KYBackground::layer_section_t>(section))) {
        // Layers of the original image are not stored, so a section may come back with fewer
        // layers than it had.
        if (!layer || layer->inq_type() == BGLayer::type_original_image)
            continue;
        layer->write(begin_object(id));
        end_object(true, false);
    }
}

void KYSuperProjectWriter::write_background_settings_obj(const KYBackground* bg)
{
    MultiTypeKeyVals record;
    for (int i = 0; i < KYBackground::no_global_sliders; ++i) {
        const auto g = static_cast<KYBackground::background_global_slider_t>(i);
        // Global sliders are ints kept as doubles, and rounding in the reader returns the same
        // number: 7.0 gives ceil(6.5) = 7.
        record.add(KYBackground::get_slider_key(g), static_cast<double>(bg->inq_global_slider_value(g)));
    }
    record.add(KYBackground::get_bg_enabled_key(), bg->inq_is_enabled());
    // Only sliders present in the map are stored, and one without a key is dropped; the reader
    // leaves the others as they are.
    for (const auto& entry : bg->inq_sliders())
        if (const char* key = KYBackground::get_slider_key(entry.first))
            record.add(key, entry.second);
    record.add(KYBackground::get_bg_transparent_key(), bg->inq_make_background_transparent());
    record.write(begin_object(obj_bg_settings));
    end_object(true, false);
}

void KYSuperProjectWriter::write_restore_mask_obj()
{
    const ZGeneralPixelMap* mask = project->inq_restore_mask().get();
    // A black mask is treated like no mask, so after reading the project has none set.
    if (!mask || mask->inq_is_black())
        return;
    write_image_obj(obj_restore_mask, mask);
}

// The map must not be null; callers make sure of it through s_image_block_bytes. Three ints, then
// the pixels.
void KYSuperProjectWriter::put_image_block(ZWStream& out, const ZGeneralPixelMap* map)
{
    out.put(map->inq_width());
    out.put(map->inq_height());
    out.put(map->inq_bytes_per_pixel());
    const int row_bytes = map->inq_row_bytes();
    // Row by row, so padding between rows stays out: rows of 3 bytes that lie 4 apart take 3 each.
    // The size worked out by s_image_block_bytes holds only if row_bytes is width times bytes per
    // pixel.
    for (int y = 0; y < map->inq_height(); ++y)
        out.put(map->inq_row(y), row_bytes);
}

void KYSuperProjectWriter::write_image_obj(unsigned short id, const ZGeneralPixelMap* map)
{
    const long long n = s_image_block_bytes(map);
    // Also catches a null map, which is why callers pass their pointers untested.
    if (n < 0)
        return;
    if (n > s_max_image_block_bytes) {
        VWarn("KYSuperProjectWriter::write_image_obj -- an image of %d x %d is too large for one object; left out\n",
              map->inq_width(), map->inq_height());
        return;
    }
    put_image_block(begin_object(id), map);
    end_object(true, false);
}

// The keys must match those looked up in KYSuperProjectReader::read_new_face_obj, where an unknown
// key has no effect and a missing one leaves a default.
void KYSuperProjectWriter::write_new_face_obj(const KYProject* face)
{
    KYReaderKeyVals kv;
    kv.add("MO", static_cast<unsigned short>(face->inq_model()));
    kv.add("GE", static_cast<unsigned short>(face->inq_gender()));
    kv.add("GC", face->inq_gender_confirmed() ? 1 : 0);
    kv.add("CH", face->inq_is_child() ? 1 : 0);
    kv.add("VI", face->inq_is_visible_face() ? 1 : 0);
    kv.add("SK", face->inq_detailed_markup_skipped() ? 1 : 0);
    kv.add("PR", face->inq_is_processed() ? 1 : 0);
    const bool e0 = face->inq_eye_enabled(0), e1 = face->inq_eye_enabled(1);
    // Written only when an eye is off: eye 0 off and eye 1 on gives 2, both off gives 0. Without
    // the key the reader touches neither eye.
    if (!(e0 && e1))
        kv.add("EY", static_cast<unsigned short>((e0 ? 1 : 0) | (e1 ? 2 : 0)));
    kv.write(begin_object(obj_new_face));
    end_object(false, false);
}

void KYSuperProjectWriter::write_face_shape_data_obj(const KYProject* face)
{
    const ZVector& shape = face->inq_markup_shape();
    const int n = shape.inq_size();
    // An empty shape has no element 0 to take the address of, so null is passed with n = 0.
    const int shift = s_shape_shift(n > 0 ? &shape[0] : nullptr, n);
    ZWMemory& out = begin_object(obj_face_shape);
    // The shift goes ahead of the numbers it scales, so that it is known before they are read.
    out.put(static_cast<char>(shift));
    out.put(static_cast<unsigned char>(face->inq_shape_flag() ? 1 : 0));
    ZShortVectorN(shape, shift).store(out);
    // Two empty vectors follow the shape; the object holds three in all.
    ZShortVectorN().store(out);
    ZShortVectorN().store(out);
    end_object(true, false);
}

void KYSuperProjectWriter::write_points_set_state_obj(const KYProject* face)
{
    const ZIntVector& states = face->inq_point_set_states();
    ZWMemory& out = begin_object(obj_point_set_states);
    out.put(states.inq_size());
    for (int i = 0; i < states.inq_size(); ++i)
        out.put_packedint(static_cast<unsigned>(states[i]));
    end_object(true, false);
}

// Fixed layout without a count: two irides of nine ints each, four points and the pupil ratio.
void KYSuperProjectWriter::write_iris_shape_obj(const KYProject* face)
{
    ZWMemory& out = begin_object(obj_irides);
    const auto put_point = [&out](const ZVector2& p) {
        // Coordinates are kept in quarters: 10.3 becomes 41.2, is stored as 41 and stands for
        // 10.25, so the error is at most an eighth.
        out.put(s_round_half_down(4 * p.x));
        out.put(s_round_half_down(4 * p.y));
    };
    for (int i = 0; i < 2; ++i) {
        const Iris& iris = face->inq_iris(i);
        put_point(iris.inq_centre());
        put_point(iris.inq_spare());
        put_point(iris.inq_axis_a());
        put_point(iris.inq_axis_b());
        // The ratio is kept in hundredths: 0.35 is stored as 35.
        out.put(s_round_half_down(100 * iris.inq_pupil_ratio()));
    }
    end_object(false, false);
}

void KYSuperProjectWriter::write_face_sliders_obj(const KYProject* face)
{
    face->inq_controls()->save_sliders(begin_object(obj_face_sliders));
    end_object(false, false);
}

// Walks the tree depth first and writes an id and a flag byte for each section it meets. It stops
// at a section, so sections nested inside another are not written. There is no count; the entries
// run to the end of the object.
void KYSuperProjectWriter::put_sections(ZWStream& out, const ZBaseNode* node)
{
    if (!node)
        return;
    if (const auto* s = dynamic_cast<const ZSectionNode*>(node)) {
        out.put(s->inq_id());
        out.put(static_cast<unsigned char>(s->inq_is_enabled() ? 1 : 0));
        return;
    }
    for (int i = 0; i < node->inq_no_children(); ++i)
        put_sections(out, node->inq_child(i));
}

void KYSuperProjectWriter::write_sections_enabled_obj(const KYProject* face)
{
    // The object is begun before the tree is walked, so a tree without sections still gives an
    // empty object.
    put_sections(begin_object(obj_sections_enabled), face->inq_controls()->inq_root(0));
    end_object(false, false);
}

void KYSuperProjectWriter::write_face_extra_params_obj(const KYProject* face)
{
    KYReaderKeyVals kv;
    // A negative threshold keeps its 16-bit pattern: -5 is stored as 65531 and has to be read back
    // as signed.
    kv.add("SP", static_cast<unsigned short>(static_cast<short>(face->inq_detect_spots_threshold())));
    kv.add("RE", face->inq_remove_redeye() ? 1 : 0);
    // Just the low 16 bits are kept, so -1 is stored as 65535.
    kv.add("MH", static_cast<unsigned short>(face->inq_mask_height_extension() & 0xffff));
    kv.add("GL", face->inq_fix_glasses() ? 1 : 0);
    kv.add("SM", face->inq_skin_mask_user_touched() ? 1 : 0);
    kv.write(begin_object(obj_extra_parameters));
    end_object(false, false);
}

void KYSuperProjectWriter::write_list_param_obj(B3ListParamType type, const KYProject* face)
{
    const ZUString value = face->inq_list_value(type);
    // Written for each list type, even without a value: a null string is replaced by an empty one,
    // so the object is there but names nothing.
    begin_object(list_param_type_to_objid(type)).put(value.is_null() ? ZUString("") : value);
    end_object(false, false);
}

void KYSuperProjectWriter::write_face_mask_obj(const KYProject* face, int slot)
{
    const ZGeneralPixelMap* mask = face->inq_selection_mask(slot);
    // Masks of other pixel sizes are passed over without a warning, as a missing mask is.
    if (!mask || (mask->inq_bytes_per_pixel() != 1 && mask->inq_bytes_per_pixel() != 2))
        return;
    const long long n = s_image_block_bytes(mask);
    if (n < 0)
        return;
    // One more than the image block, for the slot byte in front: a 200 x 100 mask at 1 byte a
    // pixel takes 12 + 20000 + 1 = 20013.
    if (n + 1 > s_max_image_block_bytes) {
        VWarn("KYSuperProjectWriter::write_face_mask_obj -- a mask of %d x %d is too large for one object; left out\n",
              mask->inq_width(), mask->inq_height());
        return;
    }
    ZWMemory& out = begin_object(obj_face_mask);
    out.put(static_cast<unsigned char>(slot));
    put_image_block(out, mask);
    end_object(true, false);
}

void KYSuperProjectWriter::write_color_match_data_obj(const KYProject* face)
{
    const ZIntVector& data = face->inq_color_match_data();
    if (data.inq_size() == 0)
        return;
    ZWMemory& out = begin_object(obj_color_match);
    // The count leads the values; a face without match data gets no object rather than a count of
    // 0.
    out.put(data.inq_size());
    for (int i = 0; i < data.inq_size(); ++i)
        out.put(data[i]);
    end_object(true, false);
}

// Shared by the catch light, contact lens and skin texture, which differ only in id. A null or
// empty name writes nothing, so having none is shown by the object's absence.
void KYSuperProjectWriter::write_name_obj(unsigned short id, const wchar_t* name)
{
    if (!name || name[0] == 0)
        return;
    begin_object(id).put(ZUString(name));
    end_object(false, false);
}

void KYSuperProjectWriter::write_catch_light_obj(const KYProject* face)
{
    write_name_obj(obj_catch_light, face->inq_catch_light_name());
}

void KYSuperProjectWriter::write_contact_lens_obj(const KYProject* face)
{
    write_name_obj(obj_contact_lens, face->inq_contact_lens_name());
}

void KYSuperProjectWriter::write_skin_texture_obj(const KYProject* face)
{
    write_name_obj(obj_skin_texture, face->inq_skin_texture_name());
}

void KYSuperProjectWriter::write_hair_recolor_obj(const KYProject* face)
{
    const int v = face->inq_hair_recolor();
    // 0 is a valid value and is stored; only a negative one means there is none.
    if (v < 0)
        return;
    begin_object(obj_hair_recolor).put(v);
    end_object(false, false);
}

// One object per entry: the name with its end byte, then the block's bytes up to the object's end,
// with no length of their own. A five-letter name and 100 bytes make 5 + 1 + 100 = 106.
void KYSuperProjectWriter::write_processor_settings(const KYProject* face)
{
    for (const auto& entry : face->inq_all_settings()) {
        const std::shared_ptr<ZData>& block = entry.second;
        const long long n = static_cast<long long>(entry.first.size()) + 1 + (block ? block->inq_nbytes() : 0);
        if (n > s_max_image_block_bytes) {
            VWarn("KYSuperProjectWriter::write_processor_settings -- a settings block is too large for one object; left out\n");
            // Moves on to the next entry, so one oversized block does not cost the face its other
            // settings.
            continue;
        }
        ZWMemory& out = begin_object(obj_processor_settings);
        out.put(ZString(entry.first.c_str()));
        // A null or empty block still leaves an object with the name alone, so the entry itself is
        // not lost.
        if (block && block->inq_nbytes() > 0)
            out.put(*block);
        end_object(true, false);
    }
}
