/*
 * Decodes the objects of a stored face, one at a time, into a KYProject and, for the photograph,
 * its rotation and its crop, into a KYSuperProject. decode_object filters by id, copies the
 * object's bytes into memory and lets dispatch pick the reader for that id; the readers mostly
 * check sizes first and then call the face's setters. Masks without a size of their own wait as
 * raw bytes until complete_ky_read learns the photograph's size. read_stream_complete comes after
 * the last object, because it refreshes the controls from everything read.
 */
#include "Beautifier/FaceProject/KYReader.h"

#include "Beautifier/FaceEditor/ZSectionNode.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/KYReaderKeyVals.h"
#include "Beautifier/FaceProject/KYSuperProject.h"
#include "Beautifier/FaceProject/KYWriter.h"
#include "Beautifier/FaceProject/PhotoImage.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZIntRect.h"
#include "ZLibrary/Geometry/ZShortVectorN.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageReader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// rc_skip means the object was not taken: decode_object returns it before reading a byte, so the
// object's whole body is still ahead in the stream.
enum : int { rc_ok = 0, rc_read = 1, rc_skip = 4, rc_malformed = 5 };

// Ids decoded in preset mode, besides the list ids.
bool is_preset_object(unsigned short id)
{
    switch (id) {
    case 0x1401:
    case 0x1500:
    case 0x1502:
    case 0x1504:
    case 0x1505:
    case 0x1507: return true;
    default: return inq_is_list_param_objid(id);
    }
}

// Common last step of the three iris forms; the two older ones have no third point and pass zero.
Iris make_iris(const ZVector2& centre, const ZVector2& a, const ZVector2& b, const ZVector2& third, double ratio)
{
    Iris iris;
    iris.set_centre(centre);
    iris.set_axes(a, b);
    iris.set_spare(third);
    iris.set_pupil_ratio(ratio);
    iris.update_iris_determinant();
    iris.set_valid(true);
    return iris;
}

// Coordinates are stored in quarters: 41 and 10 give 10.25 and 2.5. On failure *p keeps its value.
bool get_point(ZRStream& in, ZVector2* p)
{
    int x = 0, y = 0;
    if (!in.get(&x) || !in.get(&y))
        return false;
    *p = ZVector2(x / 4.0, y / 4.0);
    return true;
}

}  // namespace

bool KYReader::s_read_object_bytes(ZRStream& in, int length, ZData* out)
{
    if (length < 0)
        return false;
    // A negative count is taken as unknown, and the loop below then finds out whether the bytes
    // are there.
    const long long known = in.inq_known_nbytes_left();
    if (known >= 0 && known < length)
        return false;
    constexpr int piece = 1 << 16;
    ZData buffer;
    unsigned char chunk[piece];
    // Reading in pieces lets the buffer grow only as bytes really arrive, so a false length cannot
    // force one huge allocation. A length of 150000 is read as 65536, 65536 and 18928 bytes. out
    // is replaced only after the last piece, so a failure leaves it unchanged.
    for (int done = 0; done < length;) {
        const int n = std::min(piece, length - done);
        if (!in.get(chunk, n, false, nullptr) || !buffer.append(chunk, n))
            return false;
        done += n;
    }
    *out = std::move(buffer);
    return true;
}

KYReader::KYReader(KYProject* f)
{
    init(f, nullptr);
}

KYReader::KYReader(KYProject* f, KYSuperProject* p)
{
    init(f, p);
}

void KYReader::init(KYProject* f)
{
    init(f, nullptr);
}

// p may be null; the photograph, rotation and crop objects are then skipped.
void KYReader::init(KYProject* f, KYSuperProject* p)
{
    face = f;
    project = p;
    // This is the value for streams that do not say otherwise; the "SM" key in object 0x1505 can
    // still turn it off.
    if (face)
        face->set_skin_mask_user_touched(true);
}

ZData KYReader::inq_magic() const
{
    // The closing zero is part of the mark, hence the explicit length of 8.
    static const unsigned char magic[8] = {'!', '#', 'K', 'Y', ' ', ' ', '\n', 0};
    return ZData(magic, 8);
}

int KYReader::decode_object(ZRStream& in, unsigned short id, int length)
{
    if (length < 0)
        return rc_malformed;
    if (!face)
        return rc_skip;
    // These bodies are consumed here and reported as rc_ok, unlike unknown ids outside preset
    // mode, which are left to the caller as rc_skip.
    if (preset_mode && !is_preset_object(id))
        return in.skip_nbytes(length) ? rc_ok : rc_read;
    // An id accepted here needs a case in dispatch too; otherwise its body would be consumed and
    // then reported as skipped.
    switch (id) {
    case 0x1000: case 0x1200: case 0x1300: case 0x1301: case 0x1401: case 0x1500: case 0x1501:
    case 0x1502: case 0x1503: case 0x1504: case 0x1505: case 0x1506: case 0x1507: case 0x1510:
    case 0x1511: case 0x1512: case 0x1518: case 0x1520: case 0x1700: case 0x1900: case 0x1A00:
    case 0x1B00: case 0x2000: case 0x2200:
        break;
    case 0x1100: case 0x1102: case 0x1600:
        if (!project)
            return rc_skip;
        break;
    default:
        if (!inq_is_list_param_objid(id))
            return rc_skip;
    }
    // Working on a copy confines each reader to its own object: one that asks for too much meets
    // the end of the copy, and one that reads too little still leaves the outer stream at the next
    // object.
    ZData bytes;
    if (!s_read_object_bytes(in, length, &bytes))
        return rc_read;
    ZRMemory object(bytes);
    return dispatch(object, id, length);
}

int KYReader::dispatch(ZRStream& in, unsigned short id, int length)
{
    // List parameters are recognised by a test on the id and share one reader, so they are handled
    // before the switch.
    if (inq_is_list_param_objid(id))
        return read_list_obj(objid_to_list_param_type(id), in, length);
    switch (id) {
    case 0x1000: return read_version_obj(in, length);
    // The type of project selects the overload that creates the PhotoImage.
    case 0x1100: return read_orig_image_data_obj(in, length, project);
    case 0x1102: return read_rotate_image_obj(in, project);
    case 0x1600: return read_crop_data_obj(in, project);
    case 0x1200: return read_shape_data_obj(in, length);
    case 0x1300: return read_selection_data_obj(in, length);
    case 0x1301: return read_face_mask_data_obj(in, length);
    case 0x1401: return read_face_sliders_obj(in, length);
    case 0x1500: return read_extra_parameters_obj(in, length);
    case 0x1501: return read_irides_obj(in, length);
    case 0x1502: return read_catch_lights_obj(in, length);
    case 0x1503: return read_irides2_obj(in, length);
    case 0x1504: return read_catch_lights2_obj(in, length);
    case 0x1505: return read_kyx_extra_parameters_obj(in, length);
    case 0x1506: return read_irides3_obj(in, length);
    case 0x1507: return read_contact_lens_obj(in, length);
    case 0x1510: return read_skin_texture_obj(in, length);
    case 0x1511: return read_skin_texture2_obj(in, length);
    case 0x1512: return read_spot_removal_obj(in, length);
    case 0x1518: return read_color_match_data_obj(in, length);
    case 0x1520: return read_hair_recolor_obj(in, length);
    case 0x1700: return read_markup_state_obj(in, length);
    case 0x1900: return read_child_mode_flag_obj(in, length);
    case 0x1A00: return read_sections_enabled_obj(in, length);
    case 0x1B00: return read_points_set_state_obj(in, length);
    case 0x2000: return read_skin_enhancement_mode_flag_obj(in, length);
    case 0x2200: return read_processor_settings_obj(in, length);
    default: return rc_skip;
    }
}

void KYReader::read_stream_complete()
{
    if (!face)
        return;
    // sections_read tells the tree whether the stream had a section-enabled object. The visibility
    // update follows because it depends on gender, child mode and profile, which are final only
    // now.
    face->inq_controls()->update_after_kyx_loaded(sections_read);
    face->update_sliders_shown();
}

void KYReader::complete_ky_read()
{
    if (!face || !project) {
        VWarn("KYReader::complete_ky_read -- the reader has no face or no project\n");
        return;
    }
    // The size used when the photograph is absent or unreadable. With 1 x 1 only pending data of
    // one or two bytes can match, so update_masks drops longer masks.
    int width = 1, height = 1;
    bool sixteen = false;
    if (PhotoImage* photo = project->inq_original_image().get()) {
        try {
            // Converted before the location is asked for, so that the reader opens the file that
            // is current after the conversion.
            photo->convert_raw_if_needed();
            ZImageReader reader(photo->inq_current_image_location());
            const auto& attrs = reader.get_image_attrs();
            if (attrs && attrs->inq_width() > 0 && attrs->inq_height() > 0) {
                width = attrs->inq_width();
                height = attrs->inq_height();
                sixteen = attrs->inq_bits_per_sample() > 8;
            }
        } catch (const ZException&) {
            VWarn("KYReader::complete_ky_read -- the photograph cannot be read; masks sized 1 x 1\n");
        }
    }
    // Runs after a failed read too: the pending buffers are emptied and the face still counts as
    // processed and checked.
    face->update_masks(width, height, sixteen);
    face->set_is_processed(true);
    face->set_markup_checked(true);
}

// The name and the first number are read only to reach the two values behind them. A stored gender
// counts as confirmed. A model above 15 is kept but leaves the face profile unchanged.
int KYReader::read_version_obj(ZRStream& in, int)
{
    ZString name;
    unsigned short ignored = 0, model = 0, gender = 0;
    if (!in.get(&name, false) || !in.get(&ignored) || !in.get(&model) || !in.get(&gender))
        return rc_read;
    face->set_gender(static_cast<gender_t>(gender), true);
    face->set_model(model);
    return rc_ok;
}

int KYReader::read_orig_image_data_obj(ZRStream& in, int length, PhotoImage* photo)
{
    unsigned char zero = 0;
    ZString ext8;
    if (!in.get(&zero) || !in.get(&ext8, false))
        return rc_malformed;
    // The image is whatever follows the zero byte and the extension: in an object of 1000 bytes
    // whose extension takes 5, it has 994.
    const int n = length - 1 - ext8.inq_store_size();
    if (n <= 0)
        return rc_malformed;
    ZData bytes;
    if (!KYReader::s_read_object_bytes(in, n, &bytes))
        return rc_read;
    ZUString ext(static_cast<const char*>(ext8));
    // "jpg" and ".jpg" both end up as ".jpg".
    if (ext.inq_nchars() == 0 || ext.inq_char_at(0) != L'.')
        ext = ZUString(L".") + ext;
    if (!photo)
        return rc_ok;
    try {
        photo->init_from_data(bytes, ext);
    } catch (const ZException&) {
        VWarn("KYReader::read_orig_image_data_obj -- the stored photograph could not be written back\n");
        return rc_malformed;
    }
    return rc_ok;
}

// The project receives the photograph only once it has been read completely, so a failure keeps
// the earlier one.
int KYReader::read_orig_image_data_obj(ZRStream& in, int length, KYSuperProject* p)
{
    if (!p)
        return rc_skip;
    auto photo = std::make_shared<PhotoImage>(p->inq_project_path());
    const int rc = read_orig_image_data_obj(in, length, photo.get());
    if (rc == rc_ok)
        p->set_original_image(photo);
    return rc;
}

int KYReader::read_rotate_image_obj(ZRStream& in, KYSuperProject* p)
{
    int r = 0;
    if (!in.get(&r))
        return rc_read;
    if (r < 0 || r > 3)
        return rc_malformed;
    // The photograph object has to come before this one, or the turn is read and dropped. The crop
    // is reset because its old bounds belong to the unturned picture; a crop object therefore
    // takes effect only if it follows the rotation.
    if (p && p->inq_original_image()) {
        p->inq_original_image()->rotate_image(r);
        p->set_cropped_bounds_to_full_image();
    }
    return rc_ok;
}

int KYReader::read_crop_data_obj(ZRStream& in, KYSuperProject* p)
{
    ZIntRect r;
    if (!r.load(in))
        return rc_read;
    // The null rectangle is stored without its flag, as four zeros; no
    // crop has an empty area.
    if (r.inq_is_empty())
        r = ZIntRect();
    if (p)
        p->set_cropped_image_bounds(r);
    return rc_ok;
}

int KYReader::read_shape_data_obj(ZRStream& in, int length)
{
    char shift = 0;
    unsigned char flag = 0;
    if (!in.get(&shift) || !in.get(&flag))
        return rc_read;
    int left = length - 2;
    // All three vectors must be well formed, though only the first becomes the markup shape.
    ZShortVectorN vectors[3];
    for (ZShortVectorN& v : vectors) {
        // The count must fit in the object before the vector is made.
        unsigned char head[4];
        // Peeking leaves the count in the stream, where v.load needs to find it.
        if (left < 4 || in.peek_bytes(head, 4) != 4)
            return rc_malformed;
        // The count is big-endian. The cast to int makes 0xFFFFFFFF a -1, which the next test
        // rejects.
        const long long count = static_cast<int>((static_cast<unsigned>(head[0]) << 24) | (head[1] << 16) |
                                                 (head[2] << 8) | head[3]);
        // Each vector takes 4 bytes for its count and 2 for each value: with 20 bytes left, 8
        // values fit and 9 do not. The 64-bit count keeps the product from wrapping.
        if (count < 0 || 4 + 2 * count > left)
            return rc_malformed;
        if (!v.load(in))
            return rc_malformed;
        left -= static_cast<int>(4 + 2 * count);
    }
    // Reached only after all three vectors passed, so a malformed object leaves the old shape and
    // markup state.
    face->set_markup_shape(flag != 0, ZVector(vectors[0], shift));
    face->set_markup_set(true);
    return rc_ok;
}

int KYReader::read_points_set_state_obj(ZRStream& in, int length)
{
    int n = 0;
    if (!in.get(&n))
        return rc_read;
    // Each packed value takes a byte at least.
    if (n < 0 || n > length - 4)
        return rc_malformed;
    ZIntVector states(n);
    for (int i = 0; i < n; ++i) {
        unsigned v = 0;
        if (!in.get_packedint(&v))
            return rc_malformed;
        states[i] = static_cast<int>(v);
    }
    face->set_point_set_states(states);
    return rc_ok;
}

// This form has no width or height, so the bytes wait in the face until update_masks. Only slots 0
// and 1 are accepted; a higher slot, or an object without data, is passed over as rc_ok.
int KYReader::read_selection_data_obj(ZRStream& in, int length)
{
    unsigned char slot = 0;
    if (!in.get(&slot))
        return rc_read;
    if (slot >= face->inq_n_selection_masks() || length - 1 <= 0)
        return rc_ok;
    ZData* data = face->inq_selection_mask_data(slot);
    data->clear();
    if (!in.get_to_eos(data))
        return rc_read;
    return rc_ok;
}

// This form carries its own size and depth, so the mask is ready at once and slot 2 is allowed
// too. An image that cannot be decoded is not an error: the slot keeps its mask.
int KYReader::read_face_mask_data_obj(ZRStream& in, int length)
{
    unsigned char slot = 0;
    if (!in.get(&slot))
        return rc_read;
    int remaining = length - 1;
    std::unique_ptr<ZGeneralPixelMap> map(read_image_uncompressed(in, remaining));
    // The slot is tested before release because set_selection_mask does not take ownership for
    // other indices, and the map would leak.
    if (map && slot <= 2)
        face->set_selection_mask(slot, map.release());
    return rc_ok;
}

int KYReader::read_face_sliders_obj(ZRStream& in, int)
{
    bool seen = false;
    if (!face->inq_controls()->load_sliders(in, skip_section_106, skip_shape_sections, &seen))
        return rc_malformed;
    // Only ever raised here, so a later slider object without shape sections does not undo an
    // earlier one.
    if (seen)
        shape_sections_seen = true;
    return rc_ok;
}

int KYReader::read_color_match_data_obj(ZRStream& in, int length)
{
    int n = 0;
    if (!in.get(&n))
        return rc_read;
    // Dividing the space instead of multiplying n avoids overflow: a length of 22 leaves 18 bytes,
    // room for 4 values.
    if (n < 0 || n > (length - 4) / 4)
        return rc_malformed;
    ZIntVector data(n);
    for (int i = 0; i < n; ++i)
        if (!in.get(&data[i]))
            return rc_read;
    face->set_color_match_data(data);
    return rc_ok;
}

int KYReader::read_sections_enabled_obj(ZRStream& in, int length)
{
    // Set even for an empty object; its presence is what read_stream_complete passes on.
    sections_read = true;
    // Each record is a 4-byte id and a flag byte. A length of 12 holds two records, and the last 2
    // bytes are ignored.
    for (int left = length; left >= 5; left -= 5) {
        int id = 0;
        unsigned char enabled = 0;
        if (!in.get(&id) || !in.get(&enabled))
            return rc_read;
        // An id that is unknown or names another kind of node is passed over.
        if (auto* s = dynamic_cast<ZSectionNode*>(face->inq_controls()->find_node_with_id(id)))
            s->set_is_enabled(enabled != 0);
    }
    return rc_ok;
}

int KYReader::read_spot_removal_obj(ZRStream& in, int)
{
    // Signed, so that a stored 0xFFFF arrives as -1.
    short threshold = 0;
    if (!in.get(&threshold))
        return rc_read;
    face->set_detect_spots_threshold(threshold);
    return rc_ok;
}

int KYReader::read_extra_parameters_obj(ZRStream& in, int)
{
    unsigned char redeye = 0;
    short threshold = 0;
    unsigned short height = 0;
    if (!in.get(&redeye) || !in.get(&threshold) || !in.get(&height))
        return rc_read;
    face->set_remove_redeye(redeye != 0);
    face->set_detect_spots_threshold(threshold);
    face->set_mask_height_extension(height);
    return rc_ok;
}

// Keyed form of the extra parameters: a key that is absent leaves its value as it was, whereas
// read_extra_parameters_obj sets all of its three.
int KYReader::read_kyx_extra_parameters_obj(ZRStream& in, int length)
{
    KYReaderKeyVals kv;
    if (kv.read(in, length) != 0)
        return rc_read;
    unsigned short v = 0;
    // Values come as unsigned 16-bit numbers; the cast to short turns 65535 back into -1.
    if (kv.find_keyval("SP", &v))
        face->set_detect_spots_threshold(static_cast<short>(v));
    if (kv.find_keyval("RE", &v))
        face->set_remove_redeye(v != 0);
    if (kv.find_keyval("MH", &v))
        face->set_mask_height_extension(v);
    if (kv.find_keyval("GL", &v))
        face->set_fix_glasses(v != 0);
    if (kv.find_keyval("SM", &v))
        face->set_skin_mask_user_touched(v != 0);
    return rc_ok;
}

// Oldest form, circles only. Stored 400, 200, 40, 10 give centre (100, 50), axes (10, 0) and (0,
// 10), and pupil ratio 10 / 40 = 0.25. The face gets the pair only when both irides were read.
int KYReader::read_irides_obj(ZRStream& in, int)
{
    Iris two[2];
    for (Iris& iris : two) {
        int x = 0, y = 0, r = 0, p = 0;
        if (!in.get(&x) || !in.get(&y) || !in.get(&r) || !in.get(&p))
            return rc_read;
        // The quarters cancel out, so the ratio uses the stored numbers; a zero radius gives ratio
        // 0 instead of a division by zero.
        const double ratio = r != 0 ? static_cast<double>(static_cast<float>(p) / static_cast<float>(r)) : 0.0;
        iris = make_iris(ZVector2(x / 4.0, y / 4.0), ZVector2(r / 4.0, 0), ZVector2(0, r / 4.0), ZVector2(0, 0),
                         ratio);
    }
    face->set_irides(two);
    return rc_ok;
}

// Here both axes are stored as vectors, so an iris can be a tilted ellipse. The ratio is in
// hundredths: 35 means 0.35.
int KYReader::read_irides2_obj(ZRStream& in, int)
{
    Iris two[2];
    for (Iris& iris : two) {
        ZVector2 c, a, b;
        int ratio = 0;
        if (!get_point(in, &c) || !get_point(in, &a) || !get_point(in, &b) || !in.get(&ratio))
            return rc_read;
        iris = make_iris(c, a, b, ZVector2(0, 0), ratio / 100.0);
    }
    face->set_irides(two);
    return rc_ok;
}

int KYReader::read_irides3_obj(ZRStream& in, int)
{
    Iris two[2];
    for (Iris& iris : two) {
        ZVector2 c, third, a, b;
        int ratio = 0;
        // The third point is stored directly after the centre, ahead of the axes, though make_iris
        // takes it after them.
        if (!get_point(in, &c) || !get_point(in, &third) || !get_point(in, &a) || !get_point(in, &b) ||
            !in.get(&ratio))
            return rc_read;
        iris = make_iris(c, a, b, third, ratio / 100.0);
    }
    face->set_irides(two);
    return rc_ok;
}

// Old form of a name: a count, then 4 bytes for each character. Reading stops at a zero character,
// and what follows it in the object is ignored.
int KYReader::read_wide_chars(ZRStream& in, int length, ZUString* out)
{
    int n = 0;
    if (!in.get(&n))
        return rc_read;
    if (n < 0 || n > (length - 4) / 4)
        return rc_malformed;
    std::wstring text;
    for (int i = 0; i < n; ++i) {
        unsigned char b[4];
        if (!in.get(b, 4, false, nullptr))
            return rc_read;
        // Characters are little-endian, unlike the counts in the shape object: 41 00 00 00 in
        // hexadecimal is "A".
        const unsigned code = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<unsigned>(b[3]) << 24);
        if (code == 0)
            break;
        // The current form stores 16-bit units: a name it cannot hold is
        // no name (the setters ignore an empty one).
        if (code > 0xFFFF) {
            *out = ZUString("");
            return rc_ok;
        }
        text.push_back(static_cast<wchar_t>(code));
    }
    *out = ZUString(text.c_str());
    return rc_ok;
}

// Reads either form of a name and passes it to the given setter, which ignores a name without an
// extension. After a failed read the setter is not called.
int KYReader::read_name_obj(ZRStream& in, int length, bool old_form, void (KYProject::*set)(const ZUString&))
{
    ZUString name;
    const int rc = old_form ? read_wide_chars(in, length, &name) : in.get(&name, false) ? rc_ok : rc_read;
    if (rc == rc_ok)
        (face->*set)(name);
    return rc;
}

// Catch lights and skin texture each have an old and a current object with the same setter, so if
// a stream holds both, the later valid name wins.
int KYReader::read_catch_lights_obj(ZRStream& in, int length)
{
    return read_name_obj(in, length, true, &KYProject::set_catch_light_name);
}

int KYReader::read_catch_lights2_obj(ZRStream& in, int length)
{
    return read_name_obj(in, length, false, &KYProject::set_catch_light_name);
}

int KYReader::read_contact_lens_obj(ZRStream& in, int length)
{
    return read_name_obj(in, length, false, &KYProject::set_contact_lens_name);
}

int KYReader::read_skin_texture_obj(ZRStream& in, int length)
{
    return read_name_obj(in, length, true, &KYProject::set_skin_texture_name);
}

int KYReader::read_skin_texture2_obj(ZRStream& in, int length)
{
    return read_name_obj(in, length, false, &KYProject::set_skin_texture_name);
}

int KYReader::read_list_obj(B3ListParamType type, ZRStream& in, int)
{
    ZUString value;
    if (!in.get(&value, false))
        return rc_read;
    face->set_list_value(type, value);
    return rc_ok;
}

int KYReader::read_hair_recolor_obj(ZRStream& in, int)
{
    int v = 0;
    if (!in.get(&v))
        return rc_read;
    face->set_hair_recolor(v);
    return rc_ok;
}

int KYReader::read_markup_state_obj(ZRStream& in, int)
{
    int v = 0;
    if (!in.get(&v))
        return rc_read;
    // Only the lowest bit counts: 3 sets the flag, 2 clears it.
    face->set_detailed_markup_skipped((v & 1) != 0);
    return rc_ok;
}

int KYReader::read_child_mode_flag_obj(ZRStream& in, int)
{
    unsigned short v = 0;
    if (!in.get(&v))
        return rc_read;
    face->set_is_child(v != 0);
    return rc_ok;
}

int KYReader::read_skin_enhancement_mode_flag_obj(ZRStream& in, int)
{
    unsigned short v = 0;
    if (!in.get(&v))
        return rc_read;
    // The sense is inverted: a stored zero means a visible face.
    face->set_is_visible_face(v == 0);
    return rc_ok;
}

int KYReader::read_processor_settings_obj(ZRStream& in, int length)
{
    // The name ends within the object (the object's copy ends the read).
    ZString name;
    if (!in.get(&name, false))
        return rc_malformed;
    // Everything after the name is the block. With nothing left the face still gets an empty,
    // non-null block, which get_settings can tell from an absent name. A repeated name replaces
    // the earlier block.
    const int n = length - name.inq_store_size();
    if (n < 0)
        return rc_malformed;
    auto block = std::make_shared<ZData>();
    if (n > 0 && !KYReader::s_read_object_bytes(in, n, block.get()))
        return rc_read;
    face->set_settings(std::string(static_cast<const char*>(name)), block);
    return rc_ok;
}

// Reads a 12-byte header of width, height and bytes per pixel, then the rows without padding. The
// caller owns the returned map; null means an unusable header or too few bytes. remaining goes
// down by what was consumed, even when a later row fails.
ZGeneralPixelMap* KYReader::read_image_uncompressed(ZRStream& in, int& remaining)
{
    int w = 0, h = 0, b = 0;
    if (remaining < 12 || !in.get(&w) || !in.get(&h) || !in.get(&b))
        return nullptr;
    remaining -= 12;
    zpixelformat_t format;
    // stored is the pixel size in the stream, bpp the size in the map. They differ only for 3 and
    // 6 bytes, which gain a fourth sample.
    int stored = b, bpp = b;
    switch (b) {
    case 1: format = zpf_y8; break;
    case 2: format = zpf_y16; break;
    case 3: format = zpf_bgra8; bpp = 4; break;
    case 4: format = zpf_bgra8; break;
    case 6: format = zpf_bgra16; bpp = 8; break;
    case 8: format = zpf_bgra16; break;
    default: return nullptr;
    }
    if (w <= 0 || h <= 0)
        return nullptr;
    // Counted in 64 bits, row by row, so that no product wraps.
    const long long row_bytes = static_cast<long long>(w) * stored;
    // With 10 pixels of 3 bytes a row takes 30, so 100 remaining bytes allow at most 3 rows. Past
    // this test row_bytes fits an int, which the casts below rely on.
    if (row_bytes > remaining || h > remaining / row_bytes)
        return nullptr;
    auto map = std::make_unique<ZGeneralPixelMap>(w, h, format);
    for (int y = 0; y < h; ++y) {
        unsigned char* row = map->inq_row(y);
        if (!in.get(row, static_cast<int>(row_bytes), false, nullptr))
            return nullptr;
        remaining -= static_cast<int>(row_bytes);
        if (stored != bpp) {
            // Widened in place from the last pixel to the first.
            const int sample = stored / 3;
            // Going forward would destroy pixels not yet moved: with 3 bytes widened to 4, pixel 1
            // lands on bytes 4 to 7, while pixel 2 still starts at byte 6. memmove is needed
            // because a pixel can overlap its own new place.
            for (int x = w - 1; x >= 0; --x) {
                std::memmove(row + x * bpp, row + x * stored, static_cast<size_t>(stored));
                // Fills the added alpha sample, one byte or two, with its highest value, which
                // makes the pixel opaque.
                std::memset(row + x * bpp + stored, 0xff, static_cast<size_t>(sample));
            }
        }
    }
    return map.release();
}
