/*
 * Exercises KYProject, the record of one face: its defaults, the values it keeps in its tree of
 * controls, and the masks, markup points and irides that belong to it. The tests call setters and
 * read the result back through the getters or straight from the control nodes, which shows where a
 * value is held. Bad indexes and names leave the old value in place, so several cases first store
 * something recognisable. Mask bytes wait in raw buffers until update_masks is given a size, and
 * rotate_image turns masks, points and irides together. One test takes its expected pixels from
 * numpy.
 */
#include "Beautifier/FaceProject/KYProject.h"

#include "Beautifier/FaceProject/KYProjectException.h"
#include "Beautifier/FaceEditor/ZIntegerComboNode.h"
#include "Beautifier/FaceEditor/ZStringComboNode.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Beautifier/Shape/ShapeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

namespace {

TEST(KYProject, NewFaceDefaults)
{
    KYProject p;
    EXPECT_EQ(p.inq_gender(), gender_unknown);
    EXPECT_FALSE(p.inq_gender_confirmed());
    EXPECT_EQ(p.inq_model(), 0);
    EXPECT_EQ(p.inq_yawID(), 9999);
    EXPECT_EQ(p.inq_yaw(), 0.0f);
    EXPECT_EQ(p.inq_AvYaw(), 0.0f);
    EXPECT_FALSE(p.inq_is_child());
    EXPECT_TRUE(p.inq_is_visible_face());
    EXPECT_EQ(p.inq_faceprofile(), faceprofile_none);
    EXPECT_TRUE(p.inq_eye_enabled(0));
    EXPECT_TRUE(p.inq_eye_enabled(1));
    EXPECT_FALSE(p.inq_markup_set() || p.inq_markup_checked() || p.inq_face_manually_located() ||
                 p.inq_mouth_is_shut() || p.inq_force_mouth_shut() || p.inq_detailed_markup_skipped() ||
                 p.inq_skin_mask_user_touched() || p.inq_is_processed());
    // Two masks are counted but three slots exist, so the loop goes one past the count. Slot 2
    // must also start with no mask, and with an empty buffer that can be dereferenced rather than
    // a null pointer.
    EXPECT_EQ(p.inq_n_selection_masks(), 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.inq_selection_mask(i), nullptr);
        EXPECT_EQ(p.inq_selection_mask_data(i)->inq_nbytes(), 0);
    }
    EXPECT_TRUE(p.inq_selected_presets().empty());
    EXPECT_EQ(p.inq_markup_shape().inq_size(), 0);
    EXPECT_FALSE(p.inq_iris(0).inq_valid());
    EXPECT_FALSE(p.inq_remove_redeye());
    EXPECT_FALSE(p.inq_fix_glasses());
    EXPECT_EQ(p.inq_hair_recolor(), -1) << "no recolour";
    EXPECT_TRUE(p.inq_catch_light_name() == ZUString(""));
    // An unknown name is an answer, not an error: settings give a null pointer and probabilities
    // an empty list, and callers have to test for those.
    EXPECT_EQ(p.get_settings("any"), nullptr);
    EXPECT_TRUE(p.inq_attribute_probabilities("any").empty());
    // The spot threshold's control resets to -1.
    auto* spots = dynamic_cast<ZIntegerComboNode*>(p.inq_controls()->find_node_with_id(6000));
    ASSERT_NE(spots, nullptr);
    EXPECT_EQ(spots->inq_default_item(), -1);
    // The 12 is stored first so that the reset has something to undo. The getter then reads -1
    // because the value sits in the control itself.
    p.set_detect_spots_threshold(12);
    EXPECT_EQ(p.inq_detect_spots_threshold(), 12);
    p.inq_controls()->reset_values();
    EXPECT_EQ(p.inq_detect_spots_threshold(), -1);
}

// A model number with a profile of its own overwrites the face's profile, and any other number
// leaves it alone. The cases start from the right profile (2), so a 0 or 1 proves a write, while
// the 2 expected for 0, 16, 99 and -1 proves that nothing was written.
TEST(KYProject, ModelSetsTheProfile)
{
    // {model, profile after set_model from a face with profile 2 (right)}
    const int cases[][2] = {{1, 0}, {2, 0},  {3, 0},  {4, 0},  {5, 0},  {6, 0},  {7, 1},  {8, 2}, {9, 1},
                            {10, 2}, {11, 0}, {12, 0}, {13, 0}, {14, 1}, {15, 2}, {0, 2}, {16, 2}, {99, 2}, {-1, 2}};
    for (const auto& c : cases) {
        KYProject p;
        p.set_faceprofile(faceprofile_right);
        p.set_model(c[0]);
        EXPECT_EQ(p.inq_model(), c[0]);
        EXPECT_EQ(p.inq_faceprofile(), c[1]) << "model " << c[0];
    }
    // In the table above a right-profile model ends at the value it started from. A new face
    // starts with no profile, so here model 8 has to write the 2 itself.
    KYProject p;
    p.set_model(8);
    EXPECT_EQ(p.inq_faceprofile(), faceprofile_right);
    p.set_model(0);
    EXPECT_EQ(p.inq_faceprofile(), faceprofile_right) << "model 0 keeps the profile";
    p.set_model(4);
    EXPECT_EQ(p.inq_faceprofile(), faceprofile_none);
}

// Face information comes from two sources that must not be mixed up: a fixed table looked up by
// model number, and the face's own gender, child flag and profile. The row index of the table is
// the model number, so row 7, {1, 1, 0}, is a female adult in left profile.
TEST(KYProject, FaceInfoOfModelsAndFaces)
{
    // The model table: gender (1 female, 2 male), age (1 adult, 2 child),
    // orientation (0 profile left .. 4 profile right).
    const int table[16][3] = {{0, 0, 2}, {1, 1, 2}, {1, 1, 1}, {1, 1, 3}, {2, 1, 2}, {2, 1, 1},
                              {2, 1, 3}, {1, 1, 0}, {1, 1, 4}, {2, 1, 0}, {2, 1, 4}, {0, 2, 2},
                              {0, 2, 1}, {0, 2, 3}, {0, 2, 0}, {0, 2, 4}};
    for (int m = 0; m < 16; ++m) {
        const FaceInfo f = KYProject::get_face_info(m);
        EXPECT_EQ(f.inq_gender(), table[m][0]) << m;
        EXPECT_EQ(f.inq_age(), table[m][1]) << m;
        EXPECT_EQ(f.inq_orientation(), table[m][2]) << m;
    }
    // Numbers outside 0 to 15, negative ones included, give the same answer as row 0: nothing
    // known about gender or age, and a front view.
    for (const int m : {16, 99, -3}) {
        const FaceInfo f = KYProject::get_face_info(m);
        EXPECT_EQ(f.inq_gender(), 0);
        EXPECT_EQ(f.inq_age(), 0);
        EXPECT_EQ(f.inq_orientation(), 2);
    }

    // The face's gender codes are FaceInfo's reversed.
    KYProject child;
    child.set_gender(gender_male, false);
    child.set_is_child(true);
    // Model 99 has no table row and keeps the profile at none. The table would answer 0, 0, 2 for
    // it, so the male child found below can only come from the face's own fields.
    child.set_model(99);
    FaceInfo f = child.inq_face_info();
    EXPECT_EQ(f.inq_gender(), FaceInfo::GENDER_MALE);
    EXPECT_EQ(static_cast<int>(f.inq_gender()), 2) << "male is 1 here, 2 in FaceInfo";
    EXPECT_EQ(f.inq_age(), FaceInfo::AGE_CHILD);
    EXPECT_EQ(f.inq_orientation(), FaceInfo::ORIENT_FRONT);

    KYProject woman;
    woman.set_gender(gender_female, true);
    EXPECT_TRUE(woman.inq_gender_confirmed());
    // Row 9 of the table is a man in left profile. The face stays female, because set_model passes
    // on the profile and not the gender, so only the orientation below follows the model.
    woman.set_model(9);
    f = woman.inq_face_info();
    EXPECT_EQ(static_cast<int>(f.inq_gender()), 1);
    EXPECT_EQ(f.inq_age(), FaceInfo::AGE_ADULT);
    EXPECT_EQ(f.inq_orientation(), FaceInfo::ORIENT_PROFILE_LEFT) << "from the model";

    // The static overload takes gender, child flag and profile directly, and needs no face or
    // model. An unknown gender stays unset instead of falling to either side.
    f = KYProject::get_face_info(gender_female, false, faceprofile_right);
    EXPECT_EQ(static_cast<int>(f.inq_gender()), 1);
    EXPECT_EQ(f.inq_orientation(), FaceInfo::ORIENT_PROFILE_RIGHT);
    f = KYProject::get_face_info(gender_unknown, true, faceprofile_left);
    EXPECT_EQ(f.inq_gender(), FaceInfo::GENDER_UNSET);
    EXPECT_EQ(f.inq_age(), FaceInfo::AGE_CHILD);
    EXPECT_EQ(f.inq_orientation(), FaceInfo::ORIENT_PROFILE_LEFT);
    EXPECT_EQ(KYProject::get_face_info(gender_male, false, faceprofile_none).inq_orientation(),
              FaceInfo::ORIENT_FRONT);
}

// The three name setters share one rule: a name is taken when a full stop follows at least one
// other character. Anything else is dropped silently and the earlier name stays, so an empty
// string cannot be used to clear a name.
TEST(KYProject, NamesNeedAnExtension)
{
    struct Case
    {
        const wchar_t* name;
        bool taken;
    };
    // ".png" has nothing before its full stop and is refused. "a." is taken, since nothing is
    // required after the stop, and "x.y.tif" shows that more than one stop is allowed.
    const Case cases[] = {{L"", false}, {L"catchlight", false}, {L".png", false}, {L"a.png", true},
                          {L"x.y.tif", true}, {L"a.", true}};
    for (const Case& c : cases) {
        KYProject p;
        p.set_catch_light_name(ZUString(L"old.jpg"));
        p.set_skin_texture_name(ZUString(L"old.jpg"));
        p.set_contact_lens_name(ZUString(L"old.jpg"));
        p.set_catch_light_name(ZUString(c.name));
        p.set_skin_texture_name(ZUString(c.name));
        p.set_contact_lens_name(ZUString(c.name));
        const ZUString want = c.taken ? ZUString(c.name) : ZUString(L"old.jpg");
        EXPECT_TRUE(p.inq_catch_light_name() == want) << static_cast<int>(c.taken);
        EXPECT_TRUE(p.inq_skin_texture_name() == want);
        EXPECT_TRUE(p.inq_contact_lens_name() == want);
    }
    KYProject p;
    p.set_catch_light_name(ZUString());
    EXPECT_TRUE(p.inq_catch_light_name() == ZUString("")) << "a null name is no name";
}

// These properties have no copy outside the control tree. Resetting the tree therefore changes
// what the face's getters return, and code that resets or replaces control values changes the face
// as well.
TEST(KYProject, ValuesLiveInTheControls)
{
    KYProject p;
    p.set_remove_redeye(true);
    p.set_fix_glasses(true);
    p.set_hair_recolor(3);
    p.set_detect_spots_threshold(40);
    EXPECT_TRUE(p.inq_remove_redeye());
    EXPECT_TRUE(p.inq_fix_glasses());
    EXPECT_EQ(p.inq_hair_recolor(), 3);
    EXPECT_EQ(p.inq_detect_spots_threshold(), 40);
    p.inq_controls()->reset_values();
    EXPECT_FALSE(p.inq_remove_redeye());
    EXPECT_FALSE(p.inq_fix_glasses());
    EXPECT_EQ(p.inq_hair_recolor(), -1);

    p.set_background_is_enabled(true);
    EXPECT_TRUE(p.inq_controls()->inq_background_is_enabled());

    // Controls hidden for the face: men and children get no makeup, an
    // unprocessed face no teeth, a profile no shape.
    const ZBaseNode* makeup = p.inq_controls()->find_node_with_id(1974);
    const ZBaseNode* teeth = p.inq_controls()->find_node_with_id(1801);
    const ZBaseNode* shape = p.inq_controls()->find_node_with_id(1257);
    p.set_gender(gender_female, false);
    p.set_is_processed(true);
    // Visibility is worked out by this call from the gender, child flag, processed flag and
    // profile held at that moment. The test calls it after each group of setters and before it
    // looks at any control.
    p.update_sliders_shown();
    EXPECT_TRUE(p.inq_controls()->inq_is_shown(makeup) && p.inq_controls()->inq_is_shown(teeth) &&
                p.inq_controls()->inq_is_shown(shape));
    p.set_gender(gender_male, false);
    p.update_sliders_shown();
    EXPECT_FALSE(p.inq_controls()->inq_is_shown(makeup));
    // The gender goes back to female so that the child flag alone has to hide the makeup. Model 7
    // supplies the left profile that hides the shape controls.
    p.set_gender(gender_female, false);
    p.set_is_child(true);
    p.set_is_processed(false);
    p.set_model(7);
    p.update_sliders_shown();
    EXPECT_FALSE(p.inq_controls()->inq_is_shown(makeup));
    EXPECT_FALSE(p.inq_controls()->inq_is_shown(teeth));
    EXPECT_FALSE(p.inq_controls()->inq_is_shown(shape));
    // The reasons for hiding are separate bits that add up: 2 | 4 | 8 is 14, and the equality also
    // rules out any further bit.
    EXPECT_EQ(p.inq_controls()->inq_hide_state(), 2u | 4u | 8u);
}

// A list value is a string kept in the combo control that belongs to its type. Types 3 and 5 use
// control 6104, and types 4 and 6 use 6103, so writing one of a pair also changes the other.
TEST(KYProject, ListValuesGoThroughTheirControls)
{
    // Type -> control id of the makeup and lighting trees.
    const int ids[15] = {6005, 6101, 6110, 6104, 6103, 6104, 6103, 6105, 6106, 6102, 6100, 6111, 6107, 6108, 0};
    for (int t = 0; t < 15; ++t) {
        // Each type gets a new face, because a value left in a shared control by an earlier type
        // could hide a setter that did nothing.
        KYProject p;
        const ZUString value = ZUString(L"value") << t;
        p.set_list_value(static_cast<B3ListParamType>(t), value);
        // An id of 0 marks a type without a control. Its value is dropped on setting and reads
        // back empty.
        if (ids[t] == 0) {
            EXPECT_TRUE(p.inq_list_value(static_cast<B3ListParamType>(t)) == ZUString("")) << t;
            continue;
        }
        EXPECT_TRUE(p.inq_list_value(static_cast<B3ListParamType>(t)) == value) << t;
        // Reading the node directly shows that the string went into this very control. A wrong but
        // consistent mapping in setter and getter would pass the check above and be caught here.
        const auto* node = dynamic_cast<const ZStringComboNode*>(p.inq_controls()->find_node_with_id(ids[t]));
        ASSERT_NE(node, nullptr) << t;
        EXPECT_EQ(node->inq_string(), QString::fromWCharArray(static_cast<const wchar_t*>(value))) << t;
    }
    KYProject p;
    p.set_list_value(static_cast<B3ListParamType>(3), ZUString(L"upper.png"));
    EXPECT_TRUE(p.inq_list_value(static_cast<B3ListParamType>(5)) == ZUString(L"upper.png")) << "3 and 5 share";
    p.set_list_value(static_cast<B3ListParamType>(6), ZUString(L"lower.png"));
    EXPECT_TRUE(p.inq_list_value(static_cast<B3ListParamType>(4)) == ZUString(L"lower.png")) << "4 and 6 share";
    // Types outside the table behave like the one without a control, on both sides of the range.
    p.set_list_value(static_cast<B3ListParamType>(99), ZUString(L"x.png"));
    EXPECT_TRUE(p.inq_list_value(static_cast<B3ListParamType>(99)) == ZUString(""));
    EXPECT_TRUE(p.inq_list_value(static_cast<B3ListParamType>(-1)) == ZUString(""));
}

// Forcing acts at the moment of the call and only on a face with markup. A force set before the
// markup leaves no trace once it is released; the call made after set_markup_set(true) is what
// shuts the mouth.
TEST(KYProject, ForcedMouthIsShutOnceMarkedUp)
{
    KYProject p;
    p.set_force_mouth_shut(true);
    EXPECT_TRUE(p.inq_force_mouth_shut());
    EXPECT_FALSE(p.inq_mouth_is_shut()) << "no markup yet";
    p.set_markup_set(true);
    p.set_force_mouth_shut(false);
    EXPECT_FALSE(p.inq_mouth_is_shut());
    p.set_force_mouth_shut(true);
    EXPECT_TRUE(p.inq_mouth_is_shut());
    p.set_force_mouth_shut(false);
    EXPECT_TRUE(p.inq_mouth_is_shut()) << "releasing the force leaves the mouth as it was";
}

// The two overloads differ: one writes a single entry at an index and grows the list as needed,
// the other replaces the whole list and returns whether that changed anything.
TEST(KYProject, SelectedPresets)
{
    KYProject p;
    // Index 3 of an empty list needs four entries, so 0 to 2 are filled with -1.
    p.set_selected_presets(3, 7);
    EXPECT_EQ(p.inq_selected_presets(), (std::vector<int>{-1, -1, -1, 7}));
    KYProject q;
    EXPECT_TRUE(q.set_selected_presets(std::vector<int>{4, 5, 6}));
    // With three entries, index 3 is the next free place and the value is appended without filler.
    // Index 1 below overwrites in place.
    q.set_selected_presets(3, 7);
    EXPECT_EQ(q.inq_selected_presets(), (std::vector<int>{4, 5, 6, 7}));
    q.set_selected_presets(1, 9);
    EXPECT_EQ(q.inq_selected_presets(), (std::vector<int>{4, 9, 6, 7}));
    EXPECT_FALSE(q.set_selected_presets(std::vector<int>{4, 9, 6, 7})) << "equal list";
    EXPECT_TRUE(q.set_selected_presets(std::vector<int>{4, 9, 6}));
    EXPECT_EQ(q.inq_selected_presets().size(), 3u);
    q.set_selected_presets(-1, 2);
    EXPECT_EQ(q.inq_selected_presets().size(), 3u) << "a negative index is ignored";
}

TEST(KYProject, SettingsAttributesEyesAndIrides)
{
    KYProject p;
    auto block = std::make_shared<ZData>("abc");
    p.set_settings("skin", block);
    EXPECT_EQ(p.get_settings("skin"), block) << "shared, not copied";
    p.set_settings("skin", nullptr);
    EXPECT_EQ(p.get_settings("skin"), nullptr);

    std::map<std::string, std::vector<double>> a = {{"smile", {0.25, 0.75}}};
    p.set_attributes(a);
    EXPECT_EQ(p.inq_attribute_probabilities("smile"), (std::vector<double>{0.25, 0.75}));
    EXPECT_TRUE(p.inq_attribute_probabilities("glasses").empty());

    // Eyes are numbered 0 and 1. The calls with 2 and -1 must neither write outside the pair nor
    // disturb eye 0.
    p.set_eye_enabled(1, false);
    p.set_eye_enabled(2, false);
    p.set_eye_enabled(-1, false);
    EXPECT_TRUE(p.inq_eye_enabled(0));
    EXPECT_FALSE(p.inq_eye_enabled(1));

    // set_irides takes a pointer to the first of two irides, so a shorter array would be read past
    // its end. set_iris below replaces one and leaves the other.
    Iris two[2];
    two[0].set(ZVector2(10, 20), 4, 0.4, false);
    two[1].set(ZVector2(30, 20), 5, 0.5, false);
    p.set_irides(two);
    EXPECT_EQ(p.inq_iris(1).inq_centre().x, 30.0);
    Iris other;
    other.set(ZVector2(1, 2), 3, 1, false);
    p.set_iris(other, 0);
    EXPECT_EQ(p.inq_iris(0).inq_centre().y, 2.0);
    EXPECT_EQ(p.inq_iris(1).inq_centre().x, 30.0);

    const KYProjectException e(ZFileLocation("/tmp/face.kyr", false), ZUString(L"cannot read"));
    EXPECT_TRUE(e.inq_message() == ZUString(L"cannot read"));
    EXPECT_TRUE(e.inq_location().inq_filename() == ZUString(L"face.kyr"));
}

// Slots 0 to 2 accept a mask. The maps made with new are handed over and never deleted here, so
// the slot owns what it is given; m must not be used once slot 2 has received another map.
TEST(KYProject, SelectionMaskSlots)
{
    KYProject p;
    auto* m = new ZGeneralPixelMap(4, 3, zpf_y8);
    p.set_selection_mask(2, m);
    EXPECT_EQ(p.inq_selection_mask(2), m) << "three slots although two are counted";
    p.set_selection_mask(2, new ZGeneralPixelMap(2, 2, zpf_y8));
    EXPECT_EQ(p.inq_selection_mask(2)->inq_width(), 2);
    // This map lives on the stack and is offered only to slots 3 and -1. They have to refuse it
    // without taking ownership, because deleting it would be undefined behaviour.
    ZGeneralPixelMap kept(1, 1, zpf_y8);
    p.set_selection_mask(3, &kept);
    p.set_selection_mask(-1, &kept);
    p.clear_selection_mask(2);
    p.clear_selection_mask(7);
    EXPECT_EQ(p.inq_selection_mask(2), nullptr);
}

// The depth of a raw buffer is told from its length alone. For 100 x 50, 5000 bytes are 8-bit
// samples and 10000 are 16-bit ones; any other length fits neither. The last argument selects the
// depth of the resulting masks, false for 8 bits and true for 16.
TEST(KYProject, UpdateMasksDecodesByLength)
{
    KYProject p;
    p.inq_selection_mask_data(0)->resize(5000);
    p.inq_selection_mask_data(1)->resize(10000);
    p.inq_selection_mask_data(2)->resize(7);
    std::memset(p.inq_selection_mask_data(0)->inq_data(), 9, 5000);
    std::memset(p.inq_selection_mask_data(1)->inq_data(), 0, 10000);
    p.update_masks(100, 50, false);
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(p.inq_selection_mask(i), nullptr) << i;
        EXPECT_EQ(p.inq_selection_mask(i)->inq_width(), 100);
        EXPECT_EQ(p.inq_selection_mask(i)->inq_height(), 50);
        EXPECT_EQ(p.inq_selection_mask(i)->inq_pixelformat(), zpf_y8) << i;
    }
    // The very last sample of the mask is checked, so the copy has to reach the end of the final
    // row.
    EXPECT_EQ(p.inq_selection_mask(0)->inq_row(49)[99], 9);
    EXPECT_EQ(p.inq_selection_mask(2), nullptr) << "7 bytes fit neither depth";
    // Buffers are emptied whether or not they could be decoded, so a second update does not meet
    // the same bytes again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.inq_selection_mask_data(i)->inq_nbytes(), 0) << i;
    // Empty buffers keep their masks; a bad size drops the mask.
    p.update_masks(100, 50, true);
    EXPECT_NE(p.inq_selection_mask(0), nullptr);
    p.inq_selection_mask_data(0)->resize(3);
    p.update_masks(100, 50, true);
    EXPECT_EQ(p.inq_selection_mask(0), nullptr);
    // Slot 1 still holds its mask from the first update, since its buffer was empty in the later
    // ones. The null below therefore shows the mask being dropped.
    p.inq_selection_mask_data(1)->resize(10);
    p.update_masks(0, 0, false);
    EXPECT_EQ(p.inq_selection_mask(1), nullptr) << "no size, no mask";
}

// 8- and 16-bit data in both modes beside numpy's widening (x 257) and
// narrowing (high byte) of the same little-endian samples.
TEST(KYProject, UpdateMasksConvertsLikeNumpy)
{
    // Width and height differ, so swapped axes would show, and the fixed seed gives the same
    // samples on every run.
    const int w = 7, h = 5;
    std::mt19937 rng(11);
    std::vector<unsigned char> b8(w * h), b16(2 * w * h);
    for (auto& v : b8)
        v = static_cast<unsigned char>(rng());
    for (auto& v : b16)
        v = static_cast<unsigned char>(rng());
    // Samples are written as decimal numbers. Without the int cast an unsigned char would be
    // streamed as a raw character.
    std::ostringstream in;
    for (auto v : b8)
        in << int(v) << ' ';
    in << '\n';
    for (auto v : b16)
        in << int(v) << ' ';
    // The first output line holds 35 widened values and the second 35 narrowed ones. 200 becomes
    // 200 * 257 = 51400, or 0xC8C8, and 255 becomes 65535. The cast to uint32 comes before the
    // product, which would not fit in 8 bits.
    const std::string script =
        "import sys, numpy as np\n"
        "a = np.array(sys.stdin.readline().split(), dtype=np.uint8)\n"
        "b = np.array(sys.stdin.readline().split(), dtype=np.uint8).view('<u2')\n"
        "print(' '.join(str(v) for v in (a.astype(np.uint32) * 257)))\n"
        "print(' '.join(str(v) for v in (b >> 8)))\n";
    std::string err;
    const std::vector<double> ref = shapetest::run_python(script, in.str(), &err);
    SHAPETEST_REQUIRE(!ref.empty(), err);
    ASSERT_EQ(ref.size(), static_cast<size_t>(2 * w * h));

    KYProject p;
    *p.inq_selection_mask_data(0) = ZData(b8.data(), w * h);
    *p.inq_selection_mask_data(1) = ZData(b16.data(), 2 * w * h);
    p.update_masks(w, h, true);
    const ZGeneralPixelMap* wide = p.inq_selection_mask(0);
    const ZGeneralPixelMap* same16 = p.inq_selection_mask(1);
    ASSERT_TRUE(wide && same16);
    ASSERT_EQ(wide->inq_pixelformat(), zpf_y16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The 8-bit input is compared by value after widening. The 16-bit input is compared
            // byte by byte, as it must pass through unaltered.
            EXPECT_EQ(wide->inq_row_as<unsigned short>(y)[x], ref[static_cast<size_t>(y * w + x)]) << x << "," << y;
            EXPECT_EQ(std::memcmp(same16->inq_row(y) + 2 * x, &b16[static_cast<size_t>(2 * (y * w + x))], 2), 0);
        }

    // A second face is needed because update_masks has emptied the first one's buffers.
    KYProject q;
    *q.inq_selection_mask_data(0) = ZData(b8.data(), w * h);
    *q.inq_selection_mask_data(1) = ZData(b16.data(), 2 * w * h);
    q.update_masks(w, h, false);
    const ZGeneralPixelMap* same8 = q.inq_selection_mask(0);
    const ZGeneralPixelMap* narrow = q.inq_selection_mask(1);
    ASSERT_TRUE(same8 && narrow);
    ASSERT_EQ(narrow->inq_pixelformat(), zpf_y8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(same8->inq_row(y)[x], b8[static_cast<size_t>(y * w + x)]);
            // The narrowed values start at w * h = 35 in the reference, so x = 2, y = 1 is found
            // at 35 + 7 + 2 = 44.
            EXPECT_EQ(narrow->inq_row(y)[x], ref[static_cast<size_t>(w * h + y * w + x)]) << x << "," << y;
        }
}

// Points turn within a photograph of the given size before the turn. For (10, 20) in 100 x 50, one
// turn gives (y, w - x) = (20, 90), two give (w - x, h - y) = (90, 30) and three give (h - y, x) =
// (30, 10). The number is not reduced modulo 4, so 5 does nothing.
TEST(KYProject, TurningPointsAndMasks)
{
    struct Case
    {
        int r;
        double x, y;
    };
    const Case cases[] = {{1, 20, 90}, {2, 90, 30}, {3, 30, 10}, {0, 10, 20}, {5, 10, 20}};
    for (const Case& c : cases) {
        KYProject p;
        p.set_markup_shape(ZVector{10, 20, 7});
        p.rotate_points(c.r, 100, 50);
        EXPECT_EQ(p.inq_markup_shape()[0], c.x) << c.r;
        EXPECT_EQ(p.inq_markup_shape()[1], c.y) << c.r;
        EXPECT_EQ(p.inq_markup_shape()[2], 7.0) << "an odd last element stays";
    }
    KYProject p;
    // A lone coordinate has no partner to turn with, so it stays as it is.
    p.set_markup_shape(true, ZVector{5});
    EXPECT_TRUE(p.inq_shape_flag());
    p.rotate_points(1, 100, 50);
    EXPECT_EQ(p.inq_markup_shape()[0], 5.0);

    auto* m = new ZGeneralPixelMap(4, 2, zpf_y8);
    m->clear();
    m->inq_row(0)[3] = 200;
    p.set_selection_mask(1, m);
    p.set_markup_shape(ZVector{10, 20});
    Iris two[2];
    two[0].set(ZVector2(10, 20), 4, 0.4, false);
    two[1].set(ZVector2(30, 40), 4, 0.4, false);
    p.set_irides(two);
    // The size passed here is the photograph's and serves the points and irides. The mask turns by
    // its own size, from 4 x 2 to 2 x 4. The second iris goes from (30, 40) to (40, 100 - 30) =
    // (40, 70).
    p.rotate_image(1, 100, 50);
    EXPECT_EQ(p.inq_selection_mask(1)->inq_width(), 2);
    EXPECT_EQ(p.inq_selection_mask(1)->inq_height(), 4);
    EXPECT_EQ(p.inq_markup_shape()[0], 20.0);
    EXPECT_EQ(p.inq_markup_shape()[1], 90.0);
    EXPECT_EQ(p.inq_iris(0).inq_centre().x, 20.0) << "irides turn like points";
    EXPECT_EQ(p.inq_iris(0).inq_centre().y, 90.0);
    EXPECT_EQ(p.inq_iris(1).inq_centre().x, 40.0);
    EXPECT_EQ(p.inq_iris(1).inq_centre().y, 70.0);
}

}  // namespace
