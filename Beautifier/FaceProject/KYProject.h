// KYProject: one face of a photograph as a document: what the automatic
// markup found (gender, child, yaw, face model and profile), the state of
// the markup, the markup shape and the two irides, the face's own tree of
// retouch controls (which holds its retouch values), its masks, colour-match
// data, selected presets, processor settings and classifier probabilities.
//
// Choices made here:
// - update_sliders_shown hands the control tree the flags male, child,
//   processed and visible face, in that order, with the face profile.
// - set_force_mouth_shut(true) on a face whose markup is set also sets
//   mouth-is-shut (a forced mouth counts as a shut one from then on).
// - inq_n_selection_masks answers 2 although three slots (0, 1, 2) exist;
//   the stream readers rely on the 2.
// - The gender codes are the opposite of FaceInfo's; inq_face_info converts.
#pragma once

#include "Beautifier/B3ListParamType.h"
#include "Beautifier/Engine/Iris.h"
#include "Beautifier/FaceEditor/BeautySliders.h"
#include "Beautifier/FaceEditor/KYFaceTypes.h"
#include "Beautifier/ModelData/FaceInfo.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZIntVector.h"
#include "ZLibrary/Geometry/ZVector.h"
#include "ZLibrary/Geometry/ZVector2.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class ZCheckboxNode;
class ZGeneralPixelMap;
class ZIntegerComboNode;
class ZStringComboNode;

// Face model 0-15 (the table in KYProject.cpp); above 15 names none.
typedef int model_t;
// Yaw class of the face finder; 9999 means none.
typedef int yawModel_t;

class KYProject
{
public:
    static constexpr yawModel_t no_yaw_model = 9999;
    static constexpr int no_list_types = 15;

    KYProject();
    ~KYProject();
    KYProject(const KYProject&) = delete;
    KYProject& operator=(const KYProject&) = delete;

    // Identity and classification.
    void set_gender(gender_t gender, bool confirmed);
    void set_gender_confirmed() { gender_confirmed = true; }
    gender_t inq_gender() const { return gender; }
    bool inq_gender_confirmed() const { return gender_confirmed; }
    void set_is_child(bool on) { is_child = on; }
    bool inq_is_child() const { return is_child; }
    void set_yawID(yawModel_t id) { yaw_model = id; }
    yawModel_t inq_yawID() const { return yaw_model; }
    void set_yaw(float v) { yaw = v; }
    float inq_yaw() const { return yaw; }
    void set_AvYaw(float v) { av_yaw = v; }
    float inq_AvYaw() const { return av_yaw; }
    void set_faceprofile(faceprofile_t p) { faceprofile = p; }
    faceprofile_t inq_faceprofile() const { return faceprofile; }
    // Stores the model and sets the profile from it: 7, 9, 14 facing left;
    // 8, 10, 15 facing right; 1-6 and 11-13 none; 0 and values above 15
    // leave the profile as it is.
    void set_model(model_t m);
    model_t inq_model() const { return model; }
    FaceInfo inq_face_info() const;
    // The model table's row; the default FaceInfo outside 0-15.
    static FaceInfo get_face_info(model_t m);
    static FaceInfo get_face_info(gender_t gender, bool is_child, faceprofile_t profile);

    // Markup state.
    void set_markup_set(bool on) { markup_set = on; }
    bool inq_markup_set() const { return markup_set; }
    void set_markup_checked(bool on) { markup_checked = on; }
    bool inq_markup_checked() const { return markup_checked; }
    void set_face_manually_located(bool on) { face_manually_located = on; }
    bool inq_face_manually_located() const { return face_manually_located; }
    void set_mouth_is_shut(bool on) { mouth_is_shut = on; }
    bool inq_mouth_is_shut() const { return mouth_is_shut; }
    void set_force_mouth_shut(bool on);
    bool inq_force_mouth_shut() const { return force_mouth_shut; }
    void set_detailed_markup_skipped(bool on) { detailed_markup_skipped = on; }
    bool inq_detailed_markup_skipped() const { return detailed_markup_skipped; }
    void set_is_visible_face(bool on) { is_visible_face = on; }
    bool inq_is_visible_face() const { return is_visible_face; }
    void set_skin_mask_user_touched(bool on) { skin_mask_user_touched = on; }
    bool inq_skin_mask_user_touched() const { return skin_mask_user_touched; }
    void set_is_processed(bool on) { is_processed = on; }
    bool inq_is_processed() const { return is_processed; }
    void set_markup_shape(const ZVector& shape) { markup_shape = shape; }
    void set_markup_shape(bool flag, const ZVector& shape);
    const ZVector& inq_markup_shape() const { return markup_shape; }
    bool inq_shape_flag() const { return shape_flag; }
    void set_mask_height_extension(int v) { mask_height_extension = v; }
    int inq_mask_height_extension() const { return mask_height_extension; }
    // Eye 0 or 1; other indices are ignored (and read false).
    void set_eye_enabled(int eye, bool on);
    bool inq_eye_enabled(int eye) const { return eye == 0 || eye == 1 ? eye_enabled[eye] : false; }
    // index 0 or 1 (the caller's duty).
    void set_iris(const Iris& iris, int index) { irides[index] = iris; }
    void set_irides(const Iris* two);
    const Iris& inq_iris(int index) const { return irides[index]; }
    void set_attributes(const std::map<std::string, std::vector<double>>& probabilities);
    // A copy of the named vector; empty when the name is absent.
    std::vector<double> inq_attribute_probabilities(const std::string& name) const;

    // Values kept in the controls.
    BeautySliders* inq_controls() { return &controls; }
    const BeautySliders* inq_controls() const { return &controls; }
    bool inq_remove_redeye() const;
    bool inq_fix_glasses() const;
    void set_remove_redeye(bool on);
    void set_fix_glasses(bool on);
    int inq_detect_spots_threshold() const;
    int inq_hair_recolor() const;
    void set_detect_spots_threshold(int v);
    // Negative: no recolour.
    void set_hair_recolor(int v);
    ZUString inq_skin_texture_name() const;
    ZUString inq_catch_light_name() const;
    ZUString inq_contact_lens_name() const;
    // Ignored unless the name has an extension: a last "." that is neither
    // missing nor the first character.
    void set_skin_texture_name(const ZUString& name);
    void set_catch_light_name(const ZUString& name);
    void set_contact_lens_name(const ZUString& name);
    // The current string of the type's control; empty for a type without
    // one (14) and outside 0-14. Types 3 and 5 share control 6104, 4 and 6
    // share 6103.
    ZUString inq_list_value(B3ListParamType type) const;
    // The id of the type's control; 0 for none (14) and outside 0-14.
    static int s_inq_list_control_id(int type);
    // Nothing for a type without a control (and outside 0-14).
    void set_list_value(B3ListParamType type, const ZUString& value);
    void set_background_is_enabled(bool on) { controls.set_background_is_enabled(on); }
    // Hides the controls that do not apply to this face (see above).
    void update_sliders_shown();

    // Masks.
    int inq_n_selection_masks() const { return 2; }
    // index 0-2 (the caller's duty).
    ZGeneralPixelMap* inq_selection_mask(int index) { return masks[index].get(); }
    const ZGeneralPixelMap* inq_selection_mask(int index) const { return masks[index].get(); }
    // Slots 0-2 take ownership (the old map is deleted); other indices do
    // nothing and the caller keeps the map.
    void set_selection_mask(int index, ZGeneralPixelMap* map);
    void clear_selection_mask(int index);
    // The slot's pending bytes (a stream reader fills them); index 0-2.
    ZData* inq_selection_mask_data(int index) { return &mask_data[index]; }
    // Pending bytes become masks of width x height: 8-bit data for
    // width x height bytes, 16-bit data for twice that, in the rows' own
    // order; 16-bit masks when the flag is set, else 8-bit. Any other length
    // leaves the slot without a mask. The buffers end empty; slots without
    // pending bytes keep their masks.
    void update_masks(int width, int height, bool sixteen_bits);

    // Other data.
    void set_color_match_data(const ZIntVector& data) { color_match_data = data; }
    const ZIntVector& inq_color_match_data() const { return color_match_data; }
    void set_point_set_states(const ZIntVector& states) { point_set_states = states; }
    const ZIntVector& inq_point_set_states() const { return point_set_states; }
    const std::vector<int>& inq_selected_presets() const { return selected_presets; }
    // False, nothing changed, when equal to the current list.
    bool set_selected_presets(const std::vector<int>& presets);
    // Grows the list with -1 as needed; a negative index is ignored.
    void set_selected_presets(int index, int value);
    std::shared_ptr<ZData> get_settings(const std::string& name) const;
    void set_settings(const std::string& name, std::shared_ptr<ZData> block);
    const std::map<std::string, std::shared_ptr<ZData>>& inq_all_settings() const { return settings; }

    // Rotation: W, H are the photograph's size before the turn.
    void rotate_image(zrotate_t r, int width, int height);
    void rotate_masks(zrotate_t r);
    // r = 1: (y, W - x); 2: (W - x, H - y); 3: (H - y, x); else unchanged.
    void rotate_points(zrotate_t r, int width, int height);

private:
    model_t model = 0;
    gender_t gender = gender_unknown;
    bool gender_confirmed = false;
    yawModel_t yaw_model = no_yaw_model;
    float yaw = 0.0f;
    float av_yaw = 0.0f;
    bool is_child = false;
    bool is_visible_face = true;
    faceprofile_t faceprofile = faceprofile_none;
    bool markup_set = false;
    bool markup_checked = false;
    bool face_manually_located = false;
    bool mouth_is_shut = false;
    bool force_mouth_shut = false;
    bool detailed_markup_skipped = false;
    bool skin_mask_user_touched = false;
    bool eye_enabled[2] = {true, true};
    BeautySliders controls;
    ZVector markup_shape;
    bool shape_flag = false;
    int mask_height_extension = 0;
    Iris irides[2];
    ZStringComboNode* list_controls[no_list_types] = {};
    ZCheckboxNode* redeye_control = nullptr;
    ZCheckboxNode* glasses_control = nullptr;
    ZIntegerComboNode* spots_control = nullptr;
    ZIntegerComboNode* hair_recolor_control = nullptr;
    ZStringComboNode* skin_texture_control = nullptr;
    ZStringComboNode* catch_light_control = nullptr;
    ZStringComboNode* contact_lens_control = nullptr;
    std::unique_ptr<ZGeneralPixelMap> masks[3];
    ZData mask_data[3];
    ZIntVector color_match_data;
    ZIntVector point_set_states;
    bool is_processed = false;
    std::vector<int> selected_presets;
    std::map<std::string, std::shared_ptr<ZData>> settings;
    std::map<std::string, std::vector<double>> attributes;
};
