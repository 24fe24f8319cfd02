// KYWriter: writes one face's retouch settings as a face stream (magic
// "!#KY  \n"), the form of preset files (".kyr"): the face sliders, the
// extra parameters, the catch-light and contact-lens names and the list
// parameters, optionally limited to one control section (100-106; 0 writes
// all). Objects are written uncompressed.
//
// Also the table between list-parameter types and their object ids, which
// the reader shares.
#pragma once

#include "Beautifier/B3ListParamType.h"
#include "ZLibrary/Core/ZBOFStreamWriter.h"

class KYProject;
class ZBaseNode;
class ZWStream;

// 0x1519 for type 0, 0x3000 + type - 1 for 1-10, 0x300A, 0x300B for 11,
// 12, 0x300D, 0x300E for 13, 14; 0x1519 for any other value.
unsigned short list_param_type_to_objid(B3ListParamType type);
// The type of an id of that table; 0 for any other id (0x300C included).
B3ListParamType objid_to_list_param_type(unsigned short id);
// True for the ids of that table.
bool inq_is_list_param_objid(unsigned short id);

class KYWriter : public ZBOFStreamWriter
{
public:
    enum : unsigned short {
        obj_face_sliders = 0x1401,
        obj_extra_parameters = 0x1505,
        obj_catch_light = 0x1504,
        obj_contact_lens = 0x1507
    };

    explicit KYWriter(const KYProject* face);

    // The control section a preset of the presets' section value (0 session,
    // 1 GLOBAL, 2 SHAPE, 3 SKIN, 4 EYE, 5 TEETH, 6 LIGHTING, 7 HAIR,
    // 8 PICTURE, 9 MAKEUP) writes: 0 (all) for GLOBAL and session presets,
    // 100 shape, 101 skin, 102 eyes, 103 teeth, 104 hair, 105 makeup, 106
    // lighting; -1, which no control lies in, for PICTURE and any other
    // value (a picture preset holds no face controls).
    static int s_control_section_of_preset(int preset_section);
    void set_section_to_write(int section) { section_to_write = section; }
    int inq_section_to_write() const { return section_to_write; }

    ZData inq_magic() const override;
    void write_objects() override;

    void write_face_sliders_obj();
    void write_face_extra_params_obj();
    void write_catch_light_obj();
    void write_contact_lens_obj();
    // Sliders under the children of root whose id is section (all for 0).
    static void write_sliders(ZWStream& out, const ZBaseNode* root, int section);
    // A slider's id and effective value, then its children's, depth first.
    static void recursive_write_sliders(ZWStream& out, const ZBaseNode* node);

private:
    const KYProject* face;
    int section_to_write = 0;
};
