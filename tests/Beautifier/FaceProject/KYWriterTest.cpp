/*
 * Checks the single-face writer in two ways: its bytes against streams built independently in
 * Python, and its values after a trip through KYReader. Both start from one face filled with known
 * values and written once for each section filter, where 0 lets every section through. The C++
 * tables and the Python text hold the same values twice, so a change to one needs the same change
 * in the other. Smaller tests cover the list parameter ids, the mapping from preset sections to
 * control sections, and what disabled or hidden controls write.
 */
#include "Beautifier/FaceProject/KYWriter.h"

#include "Beautifier/FaceEditor/ZSectionNode.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/KYReader.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/Beautifier/FaceProject/FaceStreamFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// The order must match the loop in the Python text below, because streams are paired by index.
const int sections[] = {0, 100, 101, 102, 103, 104, 105, 106};

// Sliders missing here, 1258 among them, keep the value 0, and the Python text writes 0 for them
// too.
const std::map<int, int> slider_values = {{1961, 12}, {1257, 40}, {1001, 7}, {1259, -20},
                                          {1801, 9},  {1967, -30}, {1974, 55}};

// Type -> value of the list parameters set on the face.
const std::map<int, const wchar_t*> list_values = {
    {0, L"style.png"}, {1, L"lip.png"}, {3, L"upper.png"}, {10, L"Oval"}, {13, L"Flat"}};

// Gives every kind of stored value something other than its default, so that a value lost in
// writing or reading can be told from one never set. The slider ids must exist in the face's
// control trees, as the lookups are used unchecked.
void fill(KYProject* face)
{
    for (const auto& [id, v] : slider_values)
        face->inq_controls()->find_slider_with_id(id)->set_value(v);
    face->set_fix_glasses(true);
    face->set_detect_spots_threshold(-12);
    face->set_mask_height_extension(3);
    face->set_remove_redeye(true);
    face->set_catch_light_name(ZUString(L"cl.png"));
    face->set_contact_lens_name(ZUString(L"lens.tif"));
    // Setting type 3 gives type 5 the same value as well; that is why the expectations below know
    // a type 5 that is not set here.
    for (const auto& [t, v] : list_values)
        face->set_list_value(static_cast<B3ListParamType>(t), ZUString(v));
}

// Uses a new writer and a new buffer for each call, so no section filter carries over to the next
// stream.
ZData write(const KYProject& face, int section)
{
    KYWriter w(&face);
    w.set_section_to_write(section);
    ZData out;
    ZWMemory m(&out);
    w.write_stream(&m);
    return out;
}

TEST(KYWriter, ListIdTable)
{
    // The ids follow 0x3000 + t - 1 only for types 1 to 12. Type 0 has an id of its own, and
    // 0x300C is passed over, which moves types 13 and 14 up by one: 13 is 0x300D, not 0x300C.
    const unsigned short ids[15] = {0x1519, 0x3000, 0x3001, 0x3002, 0x3003, 0x3004, 0x3005, 0x3006,
                                    0x3007, 0x3008, 0x3009, 0x300A, 0x300B, 0x300D, 0x300E};
    for (int t = 0; t < 15; ++t) {
        EXPECT_EQ(list_param_type_to_objid(static_cast<B3ListParamType>(t)), ids[t]) << t;
        EXPECT_EQ(objid_to_list_param_type(ids[t]), t) << t;
        EXPECT_TRUE(inq_is_list_param_objid(ids[t]));
    }
    // Types outside the table, negative ones included, fall back to the id of type 0.
    EXPECT_EQ(list_param_type_to_objid(static_cast<B3ListParamType>(99)), 0x1519);
    EXPECT_EQ(list_param_type_to_objid(static_cast<B3ListParamType>(-1)), 0x1519);
    // An unknown id also gives type 0, which is a real type. Only inq_is_list_param_objid tells
    // the two apart, so it has to be asked first.
    EXPECT_EQ(objid_to_list_param_type(0x300C), 0);
    EXPECT_FALSE(inq_is_list_param_objid(0x300C));
    EXPECT_EQ(objid_to_list_param_type(0x1401), 0);
}

// The writer's bytes for every section filter against the same stream
// built in Python from the control trees' layout.
TEST(KYWriter, StreamsEqualPythonStructBytes)
{
    // Numbers are big-endian, and the slider list ends with an id of -1. For section 102 this
    // gives slider 1259 with -20, the end marker, an RE key, then the two file names. For 103
    // there are no keys, and the key object is left out altogether instead of being written empty.
    // Type 14 has no entry in ctrl_section; it is never looked up because it is not in lists,
    // which is tested first.
    const std::string body =
        "tree1 = [(100, [1961, 1257, 1258]), (101, [1001, 1910]), (102, [1259]), (103, [1801]), (104, []),\n"
        "         (106, [1967, 1968]), (110, [])]\n"
        "tree2 = [(105, [1974])]\n"
        "vals = {1961: 12, 1257: 40, 1001: 7, 1259: -20, 1801: 9, 1967: -30, 1974: 55}\n"
        "lists = {0: 'style.png', 1: 'lip.png', 3: 'upper.png', 5: 'upper.png', 10: 'Oval', 13: 'Flat'}\n"
        "ids = [0x1519] + [0x3000 + t - 1 for t in range(1, 11)] + [0x300A, 0x300B, 0x300D, 0x300E]\n"
        "ctrl_section = {0: 106}\n"
        "for t in range(1, 14): ctrl_section[t] = 105\n"
        "for s in [0, 100, 101, 102, 103, 104, 105, 106]:\n"
        "    sl = b''\n"
        "    for sec, ids1 in tree1:\n"
        "        if s in (0, sec):\n"
        "            for i in ids1: sl += struct.pack('>ii', i, vals.get(i, 0))\n"
        "    if s in (0, 105):\n"
        "        for sec, ids2 in tree2:\n"
        "            for i in ids2: sl += struct.pack('>ii', i, vals.get(i, 0))\n"
        "    objs = [obj(0x1401, sl + struct.pack('>i', -1))]\n"
        "    kv = b''\n"
        "    if s in (0, 100): kv += b'GL' + struct.pack('>H', 1)\n"
        "    if s in (0, 101): kv += b'SP' + struct.pack('>h', -12) + b'MH' + struct.pack('>H', 3)\n"
        "    if s in (0, 102): kv += b'RE' + struct.pack('>H', 1)\n"
        "    if kv: objs.append(obj(0x1505, kv))\n"
        "    if s in (0, 102): objs += [obj(0x1504, wstr('cl.png')), obj(0x1507, wstr('lens.tif'))]\n"
        "    for t in range(15):\n"
        "        if t in lists and (s == 0 or ctrl_section[t] == s): objs.append(obj(ids[t], wstr(lists[t])))\n"
        "    emit(stream(objs))\n";
    std::string err;
    const std::vector<ZData> golden = facestream::python_streams(body, &err);
    SHAPETEST_REQUIRE(!golden.empty(), err);
    // One stream for each filter; the loop below indexes golden up to 7.
    ASSERT_EQ(golden.size(), 8u);

    KYProject face;
    fill(&face);
    for (size_t k = 0; k < 8; ++k) {
        const ZData got = write(face, sections[k]);
        ASSERT_EQ(got.inq_nbytes(), golden[k].inq_nbytes()) << "section " << sections[k];
        EXPECT_EQ(std::memcmp(got.inq_data(), golden[k].inq_data(), static_cast<size_t>(got.inq_nbytes())), 0)
            << "section " << sections[k];
    }
}

// A result of 0 means no filter, as for the session and GLOBAL, while -1 matches no control
// section. Numbers outside the table give -1 too, so an unknown preset writes no controls rather
// than all of them.
TEST(KYWriter, PresetSectionsChooseControlSections)
{
    // Preset sections as the index files number them: session, GLOBAL,
    // SHAPE, SKIN, EYE, TEETH, LIGHTING, HAIR, PICTURE, MAKEUP.
    const int want[10] = {0, 0, 100, 101, 102, 103, 106, 104, -1, 105};
    for (int p = 0; p < 10; ++p)
        EXPECT_EQ(KYWriter::s_control_section_of_preset(p), want[p]) << p;
    EXPECT_EQ(KYWriter::s_control_section_of_preset(10), -1);
    EXPECT_EQ(KYWriter::s_control_section_of_preset(-3), -1);

    // A picture preset carries no face controls: only the sliders' end.
    KYProject face;
    fill(&face);
    const ZData d = write(face, KYWriter::s_control_section_of_preset(8));
    KYProject back;
    KYReader r(&back);
    ZRMemory in(d);
    ASSERT_EQ(r.read_stream(&in), 0);
    // The 7 bytes are the slider object with nothing but its 4-byte end marker of -1.
    EXPECT_EQ(d.inq_nbytes(), 10 + 7 + 3) << "head, the sliders' end marker, the end object";
    // The face had 7 here, so the 0 shows that the slider was not in the stream.
    EXPECT_EQ(back.inq_controls()->find_slider_with_id(1001)->inq_value(), 0);
}

// A disabled section writes its sliders' defaults; a hidden list control
// writes nothing.
TEST(KYWriter, EffectiveValuesAndShownLists)
{
    KYProject face;
    fill(&face);
    // Section 101 holds slider 1001, which was set to 7. The face keeps its setting; the stream is
    // expected to carry the effective value 0.
    dynamic_cast<ZSectionNode*>(face.inq_controls()->find_node_with_id(101))->set_is_enabled(false);
    face.set_gender(gender_male, false);
    face.update_sliders_shown();  // makeup hidden for a man
    KYProject back;
    KYReader r(&back);
    const ZData d = write(face, 0);
    ZRMemory in(d);
    ASSERT_EQ(r.read_stream(&in), 0);
    EXPECT_EQ(back.inq_controls()->find_slider_with_id(1001)->inq_value(), 0) << "section off: default";
    EXPECT_EQ(back.inq_controls()->find_slider_with_id(1974)->inq_value(), 55) << "sliders are written hidden too";
    // Type 1 belongs to the hidden makeup section 105, type 0 to section 106, which stays shown.
    // Slider 1974 is in 105 as well, so hiding stops the list values but not the sliders.
    EXPECT_TRUE(back.inq_list_value(static_cast<B3ListParamType>(1)) == ZUString("")) << "hidden control";
    EXPECT_TRUE(back.inq_list_value(static_cast<B3ListParamType>(0)) == ZUString(L"style.png"));
}

// Every section filter, in both modes, reads back to the face's values in
// that section and the defaults elsewhere; markup, masks and irides stay.
TEST(KYWriter, EverySectionReadsBack)
{
    KYProject face;
    fill(&face);
    for (const int s : sections)
        for (const bool preset : {false, true}) {
            SCOPED_TRACE("section " + std::to_string(s) + (preset ? " preset" : ""));
            KYProject back;
            KYReader r(&back);
            // The expectations below do not depend on the mode: for these streams, preset and
            // normal reading must agree.
            r.set_preset_mode(preset);
            const ZData d = write(face, s);
            ZRMemory in(d);
            ASSERT_EQ(r.read_stream(&in), 0);
            for (const auto& [id, v] : slider_values) {
                const ZSliderNode* node = back.inq_controls()->find_slider_with_id(id);
                // The section comes from the node itself, so the test needs no second table of
                // which slider sits where.
                const int sec = node->inq_section_id();
                int want = s == 0 || sec == s ? v : 0;
                // The stream carries 12 for slider 1961, but the reader recomputes it from 1257 =
                // 40 and 1258 = 0: (40 + 0 + 1) / 2 = 20. All three sit in section 100, so under
                // any other filter it stays 0.
                if (id == 1961 && want != 0)
                    want = (40 + 0 + 1) / 2;  // the high-level slider follows 1257 and 1258 after a read
                EXPECT_EQ(node->inq_value(), want) << id;
            }
            EXPECT_EQ(back.inq_fix_glasses(), s == 0 || s == 100);
            EXPECT_EQ(back.inq_detect_spots_threshold(), s == 0 || s == 101 ? -12 : 0);
            EXPECT_EQ(back.inq_mask_height_extension(), s == 0 || s == 101 ? 3 : 0);
            EXPECT_EQ(back.inq_remove_redeye(), s == 0 || s == 102);
            const bool names = s == 0 || s == 102;
            EXPECT_TRUE(back.inq_catch_light_name() == (names ? ZUString(L"cl.png") : ZUString("")));
            EXPECT_TRUE(back.inq_contact_lens_name() == (names ? ZUString(L"lens.tif") : ZUString("")));
            for (int t = 0; t < 15; ++t) {
                // Type 5 takes its expectation from the entry of type 3.
                const auto it = list_values.find(t == 5 ? 3 : t);
                const int sec = t == 0 ? 106 : 105;
                const bool written = it != list_values.end() && (s == 0 || s == sec) && t != 14;
                EXPECT_TRUE(back.inq_list_value(static_cast<B3ListParamType>(t)) ==
                            (written ? ZUString(it->second) : ZUString("")))
                    << "type " << t;
            }
            EXPECT_FALSE(back.inq_markup_set());
            EXPECT_EQ(back.inq_selection_mask(0), nullptr);
            EXPECT_FALSE(back.inq_iris(0).inq_valid());
            // A missing key does not mean false here: the flag reads as set, unlike the other
            // flags, which fall back to off.
            EXPECT_TRUE(back.inq_skin_mask_user_touched()) << "no SM key: touched";
        }
}

}  // namespace
