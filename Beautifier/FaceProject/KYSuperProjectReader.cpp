/*
 * Turns a stream's objects into the contents of a KYSuperProject, one decode_object call per
 * object. Image blocks are read straight from the stream, the project's small objects from a copy
 * in memory, and other ids go to the face reader that is open at the time. A new-face object
 * replaces that reader, so the order in the stream decides which face an object belongs to. The
 * stored current face index arrives unchecked and is tested in close_face_reader, once the faces
 * are there.
 */
#include "Beautifier/FaceProject/KYSuperProjectReader.h"

#include "Beautifier/Background/KYBackground.h"
#include "Beautifier/Background/MultiTypeKeyVals.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/KYReader.h"
#include "Beautifier/FaceProject/KYReaderKeyVals.h"
#include "Beautifier/FaceProject/KYSuperProject.h"
#include "Beautifier/FaceProject/KYSuperProjectWriter.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZJpgDataReader.h"
#include "ZLibrary/Image/ZPixelMap.h"

#include <memory>

namespace {

// Results of the handlers. rc_skip is returned before anything of the object has been taken from
// the stream; rc_read means its bytes could not be had or made sense of.
enum : int { rc_ok = 0, rc_read = 1, rc_skip = 4, rc_malformed = 5 };

using W = KYSuperProjectWriter;

}  // namespace

// The project is held by plain pointer and not deleted here, so it must outlive the reader. Null
// is accepted: decode_object then skips the objects.
KYSuperProjectReader::KYSuperProjectReader(KYSuperProject* p, bool images) : project(p), read_images(images)
{
    // Only a warning: reading goes on. A stored face index counts from the first face of the
    // stream and is not shifted past faces already present.
    if (project && project->inq_no_faces() > 0)
        VWarn("KYSuperProjectReader::KYSuperProjectReader -- the project is not empty; faces read are added to it\n");
}

// Defined here, where KYReader is a complete type; the unique_ptr could not delete it from the
// header's forward declaration.
KYSuperProjectReader::~KYSuperProjectReader() = default;

int KYSuperProjectReader::s_read_without_images(const ZData& bytes, KYSuperProject* p)
{
    if (!p) {
        VWarn("KYSuperProjectReader::s_read_without_images -- no project given\n");
        return zbof_no_data;
    }
    ZRMemory in(bytes);
    KYSuperProjectReader reader(p, false);
    const int rc = reader.read_stream(&in);
    // Runs whatever rc is, so a read that broke off still completes its last face. After a whole
    // read it changes nothing: the face reader is gone and the index already in range.
    reader.close_face_reader();
    return rc;
}

ZData KYSuperProjectReader::inq_magic() const
{
    return KYSuperProjectWriter::s_magic();
}

// Gives the open face its end-of-stream step before the reader is deleted; a bare reset would drop
// that step. Without an open reader it does nothing, so repeated calls are harmless.
void KYSuperProjectReader::finish_face()
{
    if (!face_reader)
        return;
    face_reader->read_stream_complete();
    face_reader.reset();
}

void KYSuperProjectReader::read_stream_complete()
{
    close_face_reader();
}

void KYSuperProjectReader::close_face_reader()
{
    finish_face();
    if (!project)
        return;
    // With three faces, -1 to 2 are kept and 3 becomes -1. The writer stores the index ahead of
    // the faces, so it cannot be tested when it is read.
    const int i = project->inq_current_face_index();
    if (i < -1 || i >= project->inq_no_faces()) {
        VWarn("KYSuperProjectReader::close_face_reader -- the stored current face %d is not a face of the project; none is current\n", i);
        project->set_current_face_index(-1);
    }
}

// The caller owns the returned map. Null with *skipped true means a bad block but a stream
// standing at the object's end, so the read can go on; null with *skipped false means that
// position is lost.
ZGeneralPixelMap* KYSuperProjectReader::read_image_obj(ZRStream& in, int length, bool* skipped)
{
    // A stated length beyond what the stream still holds allocates nothing;
    // from a stream that cannot tell, the object's bytes are gathered first
    // (as they arrive), and the block is read from them.
    const long long known = in.inq_known_nbytes_left();
    if (known >= 0 && known < length) {
        if (skipped)
            *skipped = false;
        return nullptr;
    }
    if (known < 0) {
        ZData bytes;
        if (!KYReader::s_read_object_bytes(in, length, &bytes)) {
            if (skipped)
                *skipped = false;
            return nullptr;
        }
        // The nested call relies on a memory stream knowing how many bytes it has left; a negative
        // answer there would recurse again.
        ZRMemory object(bytes);
        return read_image_obj(object, length, skipped);
    }
    int remaining = length;
    std::unique_ptr<ZGeneralPixelMap> map(KYReader::read_image_uncompressed(in, remaining));
    // What the block did not take is skipped, so the next object starts
    // where it should (a block refused at its head left its rows unread).
    const bool ok = remaining <= 0 || in.skip_nbytes(remaining);
    if (skipped)
        *skipped = ok;
    // When the skip failed, the map is not released and the unique_ptr deletes it.
    return ok ? map.release() : nullptr;
}

// Two switches: the first decides how an object's bytes are obtained, the second hands the copied
// ones to their handlers. An id for a copied object must stand in both; missing from the first, it
// would go to the face reader instead.
int KYSuperProjectReader::decode_object(ZRStream& in, unsigned short id, int length)
{
    if (length < 0)
        return rc_malformed;
    // The handlers below use project without testing it and depend on this return.
    if (!project)
        return rc_skip;
    switch (id) {
    case W::obj_restore_mask: return read_restore_mask_obj(in, length);
    case W::obj_bg_alpha_mask:
    case W::obj_bg_alpha_mask_without_global:
    case W::obj_bg_unmixed_background:
    case W::obj_bg_unmixed_foreground: return read_background_image_obj(in, id, length);
    case W::obj_thumbnail:
    case W::obj_orig_image:
        // Tested before the copy is made, so an unwanted photograph costs no memory.
        if (!read_images)
            return rc_skip;
        break;
    case W::obj_new_face:
    case W::obj_image_rotate:
    case W::obj_curr_face_index:
    case W::obj_face_mode:
    case W::obj_crop_bounds:
    case W::obj_session_presets:
    case W::obj_bg_settings:
    case W::obj_bg_layers_0:
    case W::obj_bg_layers_1:
    case W::obj_bg_layers_2:
        break;
    default:
        // Face objects go to the face announced last, which reads them from the stream itself.
        return face_reader ? face_reader->decode_object(in, id, length) : rc_skip;
    }
    // From here on the stream is past the object, however little of the copy a handler uses.
    ZData bytes;
    if (!KYReader::s_read_object_bytes(in, length, &bytes))
        return rc_read;
    ZRMemory object(bytes);
    switch (id) {
    case W::obj_thumbnail: return read_thumbnail_obj(object, length);
    case W::obj_orig_image: return KYReader::read_orig_image_data_obj(object, length, project);
    case W::obj_new_face: return read_new_face_obj(object, length);
    case W::obj_image_rotate: return KYReader::read_rotate_image_obj(object, project);
    case W::obj_curr_face_index: return read_curr_face_index_obj(object, length);
    case W::obj_face_mode: return read_face_mode_obj(object, length);
    case W::obj_crop_bounds: return KYReader::read_crop_data_obj(object, project);
    case W::obj_session_presets: return read_session_presets_obj(object, length);
    case W::obj_bg_settings: return read_background_settings_obj(object, length);
    case W::obj_bg_layers_0:
    case W::obj_bg_layers_1:
    case W::obj_bg_layers_2: return read_layer_obj(object, id, length);
    default: return rc_skip;
    }
}

// A bad thumbnail returns rc_ok, so that a missing preview does not stop the project from being
// read; rc_read is left for bytes that cannot be had.
int KYSuperProjectReader::read_thumbnail_obj(ZRStream& in, int length)
{
    ZData jpeg;
    if (!KYReader::s_read_object_bytes(in, length, &jpeg))
        return rc_read;
    ZJpgDataReader decoder(jpeg);
    // JPEG needs well over 1/32 bit a pixel (a flat picture about 1/5): a
    // header stating more pixels than 256 a byte is damaged, and decoding
    // it would allocate far beyond what arrived.
    const long long pixels = static_cast<long long>(decoder.inq_width()) * decoder.inq_height();
    // 1000 bytes allow 256000 pixels: 640 x 400 just passes, 640 x 401 is refused. The product is
    // formed in 64 bits, so large stated sizes cannot wrap round to a small one.
    if (pixels > 256LL * jpeg.inq_nbytes()) {
        VWarn("KYSuperProjectReader::read_thumbnail_obj -- the thumbnail states more pixels than its bytes can hold; the project has none\n");
        return rc_ok;
    }
    // A width of 0 gives 0 pixels and passes the test above, so it is caught here.
    std::unique_ptr<ZPixelMap> decoded(decoder.inq_width() > 0 ? decoder.decompress() : nullptr);
    if (!decoded) {
        VWarn("KYSuperProjectReader::read_thumbnail_obj -- the thumbnail does not decode; the project has none\n");
        return rc_ok;
    }
    project->set_thumbnail_image(new ZGeneralPixelMap(*decoded));
    return rc_ok;
}

// The previous face is finished first, then the new one is added and its reader opened before the
// record is read. A damaged record therefore still leaves a face in the project, and an open
// reader for it.
int KYSuperProjectReader::read_new_face_obj(ZRStream& in, int length)
{
    finish_face();
    auto* face = new KYProject;
    project->add_face(face);
    face_reader = std::make_unique<KYReader>(face, project);
    KYReaderKeyVals kv;
    const int rc = kv.read(in, length);
    if (rc != 0)
        return rc;
    // A record that ends inside an entry is cut short.
    if (length % 4 != 0)
        return rc_read;
    // Except for gender, a key that is missing leaves the face's own default in place.
    unsigned short v = 0;
    if (kv.find_keyval("MO", &v))
        face->set_model(v);
    if (kv.find_keyval("CH", &v))
        face->set_is_child(v != 0);
    if (kv.find_keyval("VI", &v))
        face->set_is_visible_face(v != 0);
    if (kv.find_keyval("SK", &v))
        face->set_detailed_markup_skipped(v != 0);
    // One stored flag sets two: a processed face also counts as having its markup checked.
    if (kv.find_keyval("PR", &v)) {
        face->set_is_processed(v != 0);
        face->set_markup_checked(v != 0);
    }
    // Gender is set in every case; without the keys it becomes value 0, confirmed.
    unsigned short gender = 0, confirmed = 1;
    kv.find_keyval("GE", &gender);
    kv.find_keyval("GC", &confirmed);
    face->set_gender(static_cast<gender_t>(gender), confirmed != 0);
    // Bit 0 is eye 0 and bit 1 is eye 1, so 2 means the first is off and the second on. The writer
    // leaves the key out when both are on.
    if (kv.find_keyval("EY", &v)) {
        face->set_eye_enabled(0, (v & 1) != 0);
        face->set_eye_enabled(1, (v & 2) != 0);
    }
    return rc_ok;
}

int KYSuperProjectReader::read_curr_face_index_obj(ZRStream& in, int)
{
    int i = -1;
    // An object too short for an int leaves the index as it was and is not an error.
    if (in.get(&i))
        project->set_current_face_index(i);
    return rc_ok;
}

int KYSuperProjectReader::read_face_mode_obj(ZRStream& in, int)
{
    ZString mode;
    if (!in.get(&mode, false))
        return rc_read;
    project->set_face_mode(mode);
    return rc_ok;
}

int KYSuperProjectReader::read_session_presets_obj(ZRStream& in, int length)
{
    auto data = std::make_shared<ZData>();
    if (!KYReader::s_read_object_bytes(in, length, data.get()))
        return rc_read;
    project->set_session_presets_data(data);
    return rc_ok;
}

int KYSuperProjectReader::read_restore_mask_obj(ZRStream& in, int length)
{
    bool skipped = false;
    std::shared_ptr<ZGeneralPixelMap> mask(read_image_obj(in, length, &skipped));
    // Only a lost stream position ends the read here; a bad mask alone does not.
    if (!skipped)
        return rc_read;
    if (!mask) {
        VWarn("KYSuperProjectReader::read_restore_mask_obj -- the restore mask does not decode; left as it was\n");
        return rc_ok;
    }
    project->set_restore_mask(mask);
    return rc_ok;
}

// Stricter than the restore mask: with a background present, a map that does not decode gives
// rc_read even if its bytes were skipped. Without a background the object is passed over, provided
// the stream got past it.
int KYSuperProjectReader::read_background_image_obj(ZRStream& in, unsigned short id, int length)
{
    bool skipped = false;
    std::shared_ptr<ZGeneralPixelMap> map(read_image_obj(in, length, &skipped));
    KYBackground* bg = project->inq_background().get();
    if (!map || !bg) {
        if (skipped && !bg)
            return rc_ok;
        VWarn("KYSuperProjectReader::read_background_image_obj -- a background image does not decode\n");
        return rc_read;
    }
    switch (id) {
    case W::obj_bg_alpha_mask: bg->set_alpha_mask(map); break;
    case W::obj_bg_alpha_mask_without_global: bg->set_alpha_mask_without_global_sliders(map); break;
    case W::obj_bg_unmixed_background:
        bg->set_unmixed_background_image(map);
        bg->set_unmixed_images_partial(true);
        break;
    // Stands for obj_bg_unmixed_foreground, the last of the four ids decode_object sends here.
    default:
        bg->set_unmixed_foreground_image(map);
        bg->set_unmixed_images_partial(true);
        break;
    }
    return rc_ok;
}

int KYSuperProjectReader::read_background_settings_obj(ZRStream& in, int length)
{
    MultiTypeKeyVals record;
    // Read before the background is looked at, so a damaged record is reported even when there is
    // nothing to apply it to.
    const int rc = record.read(in, length);
    KYBackground* bg = project->inq_background().get();
    if (rc != 0 || !bg)
        return rc;
    for (int i = 0; i < KYBackground::no_global_sliders; ++i) {
        const auto g = static_cast<KYBackground::background_global_slider_t>(i);
        double v = 0;
        // Rounded to nearest, halves down.
        if (record.find_keyval(KYBackground::get_slider_key(g), &v))
            bg->set_global_slider_value(g, W::s_round_half_down(v));
    }
    for (int i = 0; i < KYBackground::no_sliders; ++i) {
        const auto slider = static_cast<KYBackground::slider_t>(i);
        double v = 0;
        if (record.find_keyval(KYBackground::get_slider_key(slider), &v))
            bg->set_slider_value(slider, v);
    }
    // Unlike the sliders, these two are set even when their keys are missing: enabled, and not
    // transparent.
    bool enabled = true, transparent = false;
    record.find_keyval(KYBackground::get_bg_enabled_key(), &enabled);
    record.find_keyval(KYBackground::get_bg_transparent_key(), &transparent);
    bg->set_is_enabled(enabled);
    bg->set_make_background_transparent(transparent);
    // A layer held in the settings record itself goes into the background section, and the replace
    // factor, if stored, becomes its opacity.
    if (std::shared_ptr<BGLayer> layer = BGLayer::read_v17_bglayer(record, bg)) {
        bg->insert_layer(layer, KYBackground::section_background, -1);
        double factor = 0;
        if (record.find_keyval(KYBackground::get_replace_factor_key(), &factor))
            layer->set_opacity(factor);
    }
    return rc_ok;
}

int KYSuperProjectReader::read_layer_obj(ZRStream& in, unsigned short id, int length)
{
    KYBackground* bg = project->inq_background().get();
    if (!bg)
        return rc_ok;
    std::shared_ptr<BGLayer> layer = BGLayer::read(in, length, bg);
    if (!layer) {
        VWarn("KYSuperProjectReader::read_layer_obj -- a background layer record gives no layer; passed over\n");
        return rc_ok;
    }
    // Needs the three layer ids to be consecutive and in the order of the sections:
    // obj_bg_layers_1 gives section 1, the foreground.
    bg->insert_layer(layer, static_cast<KYBackground::layer_section_t>(id - W::obj_bg_layers_0), -1);
    return rc_ok;
}
