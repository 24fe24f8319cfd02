/*
 * Holds the state of one face and answers questions about it. Plain facts live in fields, while
 * the retouch values live in the nodes of the face's own control tree; the constructor builds that
 * tree and looks its nodes up once by id, and the getters and setters work through those pointers.
 * Masks arrive either as finished maps or as pending bytes, which update_masks turns into maps
 * once the photograph's size is known. Rotation turns finished masks, the markup points and both
 * irides together. Setters do not refresh the controls shown; update_sliders_shown has to follow
 * them.
 */
#include "Beautifier/FaceProject/KYProject.h"

#include "Beautifier/FaceEditor/ZCheckboxNode.h"
#include "Beautifier/FaceEditor/ZIntegerComboNode.h"
#include "Beautifier/FaceEditor/ZStringComboNode.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <cstring>

namespace {

// Control of each list-parameter type; 0 names none (type 14).
constexpr int list_control_ids[KYProject::no_list_types] = {6005, 6101, 6110, 6104, 6103, 6104, 6103, 6105,
                                                            6106, 6102, 6100, 6111, 6107, 6108, 0};

struct ModelRow
{
    FaceInfo::gender_t gender;
    FaceInfo::age_t age;
    FaceInfo::orientation_t orientation;
};

// A row's position is its model number, so rows cannot be reordered; model 9, for example, is an
// adult man in left profile. in_model_table repeats the table's last index, 15, and set_model
// repeats its profile rows, so the three change together.
constexpr ModelRow model_table[16] = {
    {FaceInfo::GENDER_UNSET, FaceInfo::AGE_UNSET, FaceInfo::ORIENT_FRONT},
    {FaceInfo::GENDER_FEMALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_FRONT},
    {FaceInfo::GENDER_FEMALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_LEFT},
    {FaceInfo::GENDER_FEMALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_RIGHT},
    {FaceInfo::GENDER_MALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_FRONT},
    {FaceInfo::GENDER_MALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_LEFT},
    {FaceInfo::GENDER_MALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_RIGHT},
    {FaceInfo::GENDER_FEMALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_PROFILE_LEFT},
    {FaceInfo::GENDER_FEMALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_PROFILE_RIGHT},
    {FaceInfo::GENDER_MALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_PROFILE_LEFT},
    {FaceInfo::GENDER_MALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_PROFILE_RIGHT},
    {FaceInfo::GENDER_UNSET, FaceInfo::AGE_CHILD, FaceInfo::ORIENT_FRONT},
    {FaceInfo::GENDER_UNSET, FaceInfo::AGE_CHILD, FaceInfo::ORIENT_LEFT},
    {FaceInfo::GENDER_UNSET, FaceInfo::AGE_CHILD, FaceInfo::ORIENT_RIGHT},
    {FaceInfo::GENDER_UNSET, FaceInfo::AGE_CHILD, FaceInfo::ORIENT_PROFILE_LEFT},
    {FaceInfo::GENDER_UNSET, FaceInfo::AGE_CHILD, FaceInfo::ORIENT_PROFILE_RIGHT},
};

bool in_model_table(model_t m)
{
    return m >= 0 && m <= 15;
}

// Maps by name because the numbers of the two enums differ. A value that is neither male nor
// female, which a cast from a stored number can produce, becomes GENDER_UNSET.
FaceInfo::gender_t face_info_gender(gender_t g)
{
    return g == gender_female ? FaceInfo::GENDER_FEMALE : g == gender_male ? FaceInfo::GENDER_MALE
                                                                         : FaceInfo::GENDER_UNSET;
}

// Null both when the tree has no such id and when the node has another type, so the users of the
// cached pointers test them first.
template <class T>
T* control(const BeautySliders& tree, int id)
{
    return dynamic_cast<T*>(tree.find_node_with_id(id));
}

ZUString string_of(const ZStringComboNode* node)
{
    return node ? ZUString(ZStringQt(node->inq_string())) : ZUString("");
}

// A name with an extension: its last "." is there and not its first
// character.
bool has_extension(const ZUString& name)
{
    return !name.is_null() && name.strrpos(L'.') > 0;
}

// A rejected name leaves the present choice in place and does not clear it.
void set_name(ZStringComboNode* node, const ZUString& name)
{
    if (node && has_extension(name))
        node->set_item(ZStringQt(name), 0);
}

}  // namespace

KYProject::KYProject()
{
    // The tree is set up before the lookups because the cached pointers refer to its nodes;
    // nothing in this class deletes them.
    controls.init();
    redeye_control = control<ZCheckboxNode>(controls, 5001);
    glasses_control = control<ZCheckboxNode>(controls, 5000);
    spots_control = control<ZIntegerComboNode>(controls, 6000);
    hair_recolor_control = control<ZIntegerComboNode>(controls, 6004);
    skin_texture_control = control<ZStringComboNode>(controls, 6001);
    catch_light_control = control<ZStringComboNode>(controls, 6002);
    contact_lens_control = control<ZStringComboNode>(controls, 6003);
    for (int t = 0; t < no_list_types; ++t)
        list_controls[t] = list_control_ids[t] != 0 ? control<ZStringComboNode>(controls, list_control_ids[t]) : nullptr;
    // -1 is also what inq_detect_spots_threshold answers when the control is missing.
    if (spots_control)
        spots_control->set_default_item(-1);
}

// Defined here, where ZGeneralPixelMap is complete: the header only declares it, and the
// unique_ptr masks need the full type to delete their maps.
KYProject::~KYProject() = default;

void KYProject::set_gender(gender_t g, bool confirmed)
{
    gender = g;
    gender_confirmed = confirmed;
}

void KYProject::set_model(model_t m)
{
    model = m;
    // These numbers are the ORIENT_PROFILE rows of model_table: 14, for example, is the child in
    // left profile.
    if (m == 7 || m == 9 || m == 14)
        faceprofile = faceprofile_left;
    else if (m == 8 || m == 10 || m == 15)
        faceprofile = faceprofile_right;
    else if (m >= 1 && m <= 15)
        faceprofile = faceprofile_none;
}

// Only the orientation comes from the model; gender and age come from the face's own fields, which
// may disagree with the model's row. Model 12 with is_child false gives an adult facing left,
// although row 12 is a child.
FaceInfo KYProject::inq_face_info() const
{
    const FaceInfo::orientation_t o =
        in_model_table(model) ? model_table[model].orientation : FaceInfo::ORIENT_FRONT;
    return FaceInfo(face_info_gender(gender), is_child ? FaceInfo::AGE_CHILD : FaceInfo::AGE_ADULT, o);
}

FaceInfo KYProject::get_face_info(model_t m)
{
    if (!in_model_table(m))
        return FaceInfo();
    return FaceInfo(model_table[m].gender, model_table[m].age, model_table[m].orientation);
}

// Yields only front or a full profile; ORIENT_LEFT and ORIENT_RIGHT come only from a model number.
FaceInfo KYProject::get_face_info(gender_t g, bool child, faceprofile_t profile)
{
    const FaceInfo::orientation_t o = profile == faceprofile_left    ? FaceInfo::ORIENT_PROFILE_LEFT
                                      : profile == faceprofile_right ? FaceInfo::ORIENT_PROFILE_RIGHT
                                                                     : FaceInfo::ORIENT_FRONT;
    return FaceInfo(face_info_gender(g), child ? FaceInfo::AGE_CHILD : FaceInfo::AGE_ADULT, o);
}

void KYProject::set_force_mouth_shut(bool on)
{
    force_mouth_shut = on;
    // Tested at the moment of the call, so the markup has to be set first for the mouth to become
    // shut. Switching the force off later does not open the mouth again.
    if (on && markup_set)
        mouth_is_shut = true;
}

void KYProject::set_markup_shape(bool flag, const ZVector& shape)
{
    shape_flag = flag;
    markup_shape = shape;
}

void KYProject::set_eye_enabled(int eye, bool on)
{
    if (eye == 0 || eye == 1)
        eye_enabled[eye] = on;
}

// two must point at two irides or be null; null keeps the present pair.
void KYProject::set_irides(const Iris* two)
{
    if (!two)
        return;
    irides[0] = two[0];
    irides[1] = two[1];
}

void KYProject::set_attributes(const std::map<std::string, std::vector<double>>& probabilities)
{
    if (&probabilities != &attributes)
        attributes = probabilities;
}

std::vector<double> KYProject::inq_attribute_probabilities(const std::string& name) const
{
    const auto it = attributes.find(name);
    return it == attributes.end() ? std::vector<double>() : it->second;
}

bool KYProject::inq_remove_redeye() const
{
    return redeye_control && redeye_control->inq_is_checked();
}

bool KYProject::inq_fix_glasses() const
{
    return glasses_control && glasses_control->inq_is_checked();
}

void KYProject::set_remove_redeye(bool on)
{
    if (redeye_control)
        redeye_control->set_is_checked(on, 0);
}

void KYProject::set_fix_glasses(bool on)
{
    if (glasses_control)
        glasses_control->set_is_checked(on, 0);
}

int KYProject::inq_detect_spots_threshold() const
{
    return spots_control ? spots_control->inq_item() : -1;
}

int KYProject::inq_hair_recolor() const
{
    return hair_recolor_control ? hair_recolor_control->inq_item() : -1;
}

void KYProject::set_detect_spots_threshold(int v)
{
    if (spots_control)
        spots_control->set_item(v, 0);
}

void KYProject::set_hair_recolor(int v)
{
    if (hair_recolor_control)
        hair_recolor_control->set_item(v, 0);
}

ZUString KYProject::inq_skin_texture_name() const
{
    return string_of(skin_texture_control);
}

ZUString KYProject::inq_catch_light_name() const
{
    return string_of(catch_light_control);
}

ZUString KYProject::inq_contact_lens_name() const
{
    return string_of(contact_lens_control);
}

void KYProject::set_skin_texture_name(const ZUString& name)
{
    set_name(skin_texture_control, name);
}

void KYProject::set_catch_light_name(const ZUString& name)
{
    set_name(catch_light_control, name);
}

void KYProject::set_contact_lens_name(const ZUString& name)
{
    set_name(contact_lens_control, name);
}

int KYProject::s_inq_list_control_id(int type)
{
    return B3ListParams::s_inq_valid(type) ? list_control_ids[type] : 0;
}

ZUString KYProject::inq_list_value(B3ListParamType type) const
{
    return B3ListParams::s_inq_valid(type) ? string_of(list_controls[type]) : ZUString("");
}

void KYProject::set_list_value(B3ListParamType type, const ZUString& value)
{
    // Unlike the three name setters this takes a string without an extension, even an empty one.
    if (B3ListParams::s_inq_valid(type) && list_controls[type])
        list_controls[type]->set_item(ZStringQt(value), 0);
}

void KYProject::update_sliders_shown()
{
    // Passes the values as they are now, so a later change of any of them needs another call. An
    // unknown gender counts as not male.
    controls.update_sliders_shown(gender == gender_male, is_child, is_processed, is_visible_face, faceprofile);
}

void KYProject::set_selection_mask(int index, ZGeneralPixelMap* map)
{
    if (index < 0 || index > 2)
        return;
    // The old map is deleted here, so map must not be the one the slot already holds. Null empties
    // the slot.
    masks[index].reset(map);
}

void KYProject::clear_selection_mask(int index)
{
    if (index >= 0 && index <= 2)
        masks[index].reset();
}

void KYProject::update_masks(int width, int height, bool sixteen_bits)
{
    // -1 stands for an unusable size: the byte counts compared below are positive, so they equal
    // neither -1 nor -2 and no map is made.
    const long long npixels = width > 0 && height > 0 ? static_cast<long long>(width) * height : -1;
    for (int slot = 0; slot < 3; ++slot) {
        ZData& data = mask_data[slot];
        const long long n = data.inq_nbytes();
        if (n <= 0)
            continue;
        std::unique_ptr<ZGeneralPixelMap> map;
        // The length alone tells the depth. For 100 x 50, 5000 bytes are 8-bit data, 10000 are
        // 16-bit data, and 7000 fit neither.
        const bool eight = n == npixels, sixteen = n == 2 * npixels;
        if (eight || sixteen) {
            const zpixelformat_t stored = eight ? zpf_y8 : zpf_y16;
            map = std::make_unique<ZGeneralPixelMap>(width, height, sixteen_bits ? zpf_y16 : zpf_y8);
            ZGeneralPixelMap view;
            // view describes the stored bytes at their own depth and row length, and the copy
            // brings them to the depth wanted. It has to happen before data is cleared below.
            view.wrap(width, height, data.inq_data(), eight ? width : 2 * width, stored, false);
            map->copy(&view);
        }
        // A length that fits neither depth leaves map null, which removes the slot's earlier mask
        // as well.
        masks[slot] = std::move(map);
        data.clear();
    }
}

bool KYProject::set_selected_presets(const std::vector<int>& presets)
{
    if (presets == selected_presets)
        return false;
    selected_presets = presets;
    return true;
}

void KYProject::set_selected_presets(int index, int value)
{
    if (index < 0)
        return;
    // With the list {4}, index 3 and value 7 give {4, -1, -1, 7}. Unlike the other overload, this
    // one does not report whether anything changed.
    if (static_cast<size_t>(index) >= selected_presets.size())
        selected_presets.resize(static_cast<size_t>(index) + 1, -1);
    selected_presets[static_cast<size_t>(index)] = value;
}

// The block is shared, not copied, so a change made through the pointer shows in the stored
// settings. Null means an absent name or a null block stored under it.
std::shared_ptr<ZData> KYProject::get_settings(const std::string& name) const
{
    const auto it = settings.find(name);
    return it == settings.end() ? nullptr : it->second;
}

void KYProject::set_settings(const std::string& name, std::shared_ptr<ZData> block)
{
    settings[name] = std::move(block);
}

// width and height are the size before the turn for the points and both irides alike. Mask bytes
// still pending are not turned, so update_masks has to run first.
void KYProject::rotate_image(zrotate_t r, int width, int height)
{
    rotate_masks(r);
    rotate_points(r, width, height);
    irides[0].rotate(r, width, height);
    irides[1].rotate(r, width, height);
}

void KYProject::rotate_masks(zrotate_t r)
{
    for (auto& m : masks)
        if (m)
            m->rotate(r);
}

void KYProject::rotate_points(zrotate_t r, int width, int height)
{
    const int n = markup_shape.inq_size();
    if (n < 2)
        return;
    const double w = width, h = height;
    // Values are x, y pairs; an odd last value is left untouched.
    for (int i = 0; i + 1 < n; i += 2) {
        // Both are read before either is written, since the turned x can depend on the old y. In a
        // 100 x 50 picture (10, 20) becomes (20, 90) for r = 1, (90, 30) for 2 and (30, 10) for 3.
        const double x = markup_shape[i], y = markup_shape[i + 1];
        switch (r) {
        case 1:
            markup_shape[i] = y;
            markup_shape[i + 1] = w - x;
            break;
        case 2:
            markup_shape[i] = w - x;
            markup_shape[i + 1] = h - y;
            break;
        case 3:
            markup_shape[i] = h - y;
            markup_shape[i + 1] = x;
            break;
        default:
            break;
        }
    }
}
