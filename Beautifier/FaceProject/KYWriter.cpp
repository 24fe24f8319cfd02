/*
 * Turns one face's settings into a run of objects, each opened with begin_object, filled and
 * closed with end_object. write_objects fixes their order: sliders, extra parameters, eye names,
 * then the list parameters, which the controls save through this writer. section_to_write, set
 * beforehand, narrows what goes out. The id table at the top is searched in both directions.
 */
#include "Beautifier/FaceProject/KYWriter.h"

#include "Beautifier/FaceEditor/ZSliderNode.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/KYReaderKeyVals.h"
#include "ZLibrary/Core/ZWMemory.h"

namespace {

// In the order of the table: {id, type}.
constexpr unsigned short list_ids[B3ListParams::no_list_types][2] = {
    {0x1519, 0},  {0x3000, 1},  {0x3001, 2},  {0x3002, 3}, {0x3003, 4},  {0x3004, 5},  {0x3005, 6}, {0x3006, 7},
    {0x3007, 8},  {0x3008, 9},  {0x3009, 10}, {0x300D, 13}, {0x300E, 14}, {0x300A, 11}, {0x300B, 12}};

}  // namespace

unsigned short list_param_type_to_objid(B3ListParamType type)
{
    for (const auto& row : list_ids)
        if (row[1] == static_cast<int>(type))
            return row[0];
    return 0x1519;
}

B3ListParamType objid_to_list_param_type(unsigned short id)
{
    for (const auto& row : list_ids)
        if (row[0] == id)
            return static_cast<B3ListParamType>(row[1]);
    // 0 is also the true type of 0x1519, so a caller tells an unknown id apart with
    // inq_is_list_param_objid.
    return static_cast<B3ListParamType>(0);
}

bool inq_is_list_param_objid(unsigned short id)
{
    for (const auto& row : list_ids)
        if (row[0] == id)
            return true;
    return false;
}

KYWriter::KYWriter(const KYProject* f) : face(f) {}

int KYWriter::s_control_section_of_preset(int preset_section)
{
    switch (preset_section) {
    case 0:
    case 1: return 0;
    case 2: return 100;
    case 3: return 101;
    case 4: return 102;
    case 5: return 103;
    case 6: return 106;
    case 7: return 104;
    case 9: return 105;
    default: return -1;
    }
}

ZData KYWriter::inq_magic() const
{
    static const unsigned char magic[8] = {'!', '#', 'K', 'Y', ' ', ' ', '\n', 0};
    return ZData(magic, 8);
}

void KYWriter::write_objects()
{
    if (!face)
        return;
    write_face_sliders_obj();
    write_face_extra_params_obj();
    // The catch light and the contact lens count as eye settings, section 102.
    if (section_to_write == 102 || section_to_write == 0) {
        write_catch_light_obj();
        write_contact_lens_obj();
    }
    face->inq_controls()->save_list_params(this, face, section_to_write);
}

void KYWriter::write_face_sliders_obj()
{
    ZWMemory& out = begin_object(obj_face_sliders);
    const BeautySliders* tree = face->inq_controls();
    write_sliders(out, tree->inq_root(0), section_to_write);
    // The second tree belongs to section 105 as a whole, so it is written with section 0, which
    // skips the comparison of child ids.
    if (section_to_write == 105 || section_to_write == 0)
        write_sliders(out, tree->inq_root(1), 0);
    // The pairs carry no count: -1 in the place of an id ends them. A section that matches no
    // slider still gives an object, holding this -1 alone.
    out.put(-1);
    end_object(false, false);
}

void KYWriter::write_sliders(ZWStream& out, const ZBaseNode* root, int section)
{
    if (!root)
        return;
    for (int i = 0; i < root->inq_no_children(); ++i) {
        const ZBaseNode* child = root->inq_child(i);
        if (section == 0 || child->inq_id() == section)
            recursive_write_sliders(out, child);
    }
}

void KYWriter::recursive_write_sliders(ZWStream& out, const ZBaseNode* node)
{
    if (!node)
        return;
    // Nodes that are not sliders write nothing themselves, but their children are still visited.
    if (const auto* s = dynamic_cast<const ZSliderNode*>(node)) {
        out.put(s->inq_id());
        out.put(s->inq_effective_value());
    }
    for (int i = 0; i < node->inq_no_children(); ++i)
        recursive_write_sliders(out, node->inq_child(i));
}

void KYWriter::write_face_extra_params_obj()
{
    const int s = section_to_write;
    KYReaderKeyVals kv;
    if (s == 100 || s == 0)
        kv.add("GL", face->inq_fix_glasses() ? 1 : 0);
    if (s == 101 || s == 0) {
        // Kept as the low 16 bits: a threshold of -1 is stored as 65535.
        kv.add("SP", static_cast<unsigned short>(static_cast<short>(face->inq_detect_spots_threshold())));
        kv.add("MH", static_cast<unsigned short>(face->inq_mask_height_extension() & 0xffff));
    }
    if (s == 102 || s == 0)
        kv.add("RE", face->inq_remove_redeye() ? 1 : 0);
    // Sections such as 103 have no key here. The test stands before begin_object, so that no empty
    // object is opened.
    if (kv.inq_no_entries() == 0)
        return;
    kv.write(begin_object(obj_extra_parameters));
    end_object(false, false);
}

void KYWriter::write_catch_light_obj()
{
    const ZUString name = face->inq_catch_light_name();
    // An empty name is treated like a missing one: no object is written.
    if (name.is_null() || name.inq_nchars() == 0)
        return;
    begin_object(obj_catch_light).put(name);
    end_object(false, false);
}

void KYWriter::write_contact_lens_obj()
{
    const ZUString name = face->inq_contact_lens_name();
    if (name.is_null() || name.inq_nchars() == 0)
        return;
    begin_object(obj_contact_lens).put(name);
    end_object(false, false);
}
