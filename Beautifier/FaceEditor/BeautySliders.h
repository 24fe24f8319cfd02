// BeautySliders: a face's retouch controls as two trees of control nodes.
//
// Tree 1 (root id 0) holds the sections 100 shape (high-level slider 1961
// over 1257 and 1258; glasses check box 5000), 101 skin (1001, 1910;
// spot-threshold integer combo 6000; skin-texture string combo 6001), 102
// eyes (1259; red-eye check box 5001; catch-light and contact-lens string
// combos 6002, 6003), 103 teeth (1801), 104 hair (hair-recolour integer combo
// 6004), 106 lighting (1967, 1968; string combo 6005) and 110 background.
// Tree 2 (root id 1) holds section 105 makeup (1974; string combos 6100 to
// 6111). Sliders 1259 and 1967 run from -100 to 100, the others from 0 to
// 100, all from 0; the hair-recolour combo starts at -1 (no recolour), the
// background section disabled, every other section enabled.
//
// The control table (the engine parameters each slider drives, as index
// and scale). The engine's vector starts from its neutral vector, under
// which a render gives the photograph back (every entry 0 but the skin
// value pass's P[25], P[26], P[27] and P[32] at -1: no smoothing, no pull
// towards the smoothed skin); each slider naming an entry adds scale *
// effective value / 100 to it, so a slider at its end adds the scale, a
// centred slider -scale to scale, and a slider of a disabled section
// nothing:
//   1961 shape            P[0]-P[9] x 1 (the shape model's region weights
//                         of the predicted face)
//   1257 jaw              P[17] x 1 (the jaw example shape's delta)
//   1258 forehead         P[19] x 1 (brows and forehead up)
//   1259 widen eyes       P[11], P[12] x 2 (the two eye example shapes)
//   1801 smile            P[20] x 3 (the smile example shape), P[10] x 1
//                         (the mouth raised: the smile alone moves only
//                         the lines beside the corners, which the shape
//                         model keeps from widening the mouth)
//   1001 smooth skin      P[25], P[32] x 2 (the skin value pass's smoothing
//                         of lighter and darker pixels, -1 none to 1 full),
//                         P[26], P[27] x 2 (its pull towards the smoothed
//                         skin, -1 none to 1). The smoothing follows the
//                         skin mask across the eye-bag and crow's-feet
//                         areas as elsewhere; their own mask weights are not
//                         driven from here, as those masks act whatever the
//                         skin mask holds and would smooth where a caller
//                         has cleared it
//   1910 around eyes      P[57]-P[59], P[61]-P[63] x 2 (the eye value
//                         pass's sharpening along the lids and inside each
//                         eye), P[60], P[64] x 4 (its radius), P[65]-P[68],
//                         P[71], P[72] x 1 (its brow sharpening, pupil
//                         darkening and iris brightening), P[86], P[87] x 1
//                         (the skin value pass's brightening of the crow's
//                         feet: at x 3 it lifts them by about 23 levels into
//                         bright, yellowish patches beside the eyes, which
//                         x 2 still shows), P[93], P[94] and P[88], P[89] x 1 (the
//                         weights of the eye bags' and the crow's feet's own
//                         masks in that pass: the map's full 255 gives the
//                         pass the skin mask plus the map there, over the
//                         skin mask's full 127), P[37] x 1 (the pass's pull
//                         towards the face's skin value, which acts only
//                         where that sum passes 128: under and beside the
//                         eyes, where it lifts the dark skin, from the
//                         maps' first level up on full skin; 1 is its full
//                         pull, beyond which its weight would pass 65535)
//   1967 lighting contrast P[164] x 5 (centred: the face's tone mapping)
//   1968 modeling light   P[127] x 1 (the relighting strength)
//   1974 smokey eyes      P[243], P[247] x 1 (the makeup set's upper and
//                         lower eye shadow amounts, in its colour
//                         parameters from P[207]: black, layers 9 and 10),
//                         P[153], P[154] x 1 (the engine's eyelid shade)
// Control sections switch the engine's (s_engine_section): 100 -> 0,
// 101 -> 1, 102 -> 2, 103 -> 3, 104 -> 4, 105 -> 8, 106 -> 6.
//
// Hide state, from update_sliders_shown(male, child, processed, ...): bit 1
// male, bit 2 child, bit 4 not processed, bit 8 profile facing left, bit 16
// profile facing right. Makeup (105) is hidden for men and children, teeth
// (103) until the face is processed, shape (100) for profiles.
#pragma once

#include "Beautifier/FaceEditor/KYFaceTypes.h"
#include "Beautifier/FaceEditor/ZBaseNode.h"
#include "Beautifier/FaceEditor/ZSliderNode.h"

class KYProject;
class KYWriter;
class ZRStream;
class ZWStream;

class BeautySliders
{
public:
    // Two empty trees.
    BeautySliders();
    BeautySliders(const BeautySliders&) = delete;
    BeautySliders& operator=(const BeautySliders&) = delete;

    // Builds the two trees as above (replacing what was there).
    void init();

    static constexpr int no_engine_params = 360;
    // The engine section of a control section; -1 for one that has none.
    static int s_engine_section(int control_section);
    // The engine's neutral vector (no_engine_params values, see above).
    static void s_neutral_engine_params(double* params);
    // The engine's parameter vector (no_engine_params values): the neutral
    // vector plus the sliders of both trees through the control table.
    void fill_engine_params(double* params) const;

    ZBaseNode* inq_root(int tree) const { return tree == 0 ? root1.get() : tree == 1 ? root2.get() : nullptr; }

    // The node with the identifier in the first tree, else in the second;
    // null when neither has one.
    ZBaseNode* find_node_with_id(int id) const;
    // The same, when that node is a slider.
    ZSliderNode* find_slider_with_id(int id) const;
    // Gives the slider with the node's identifier the node's default and
    // range, or adds such a slider to the first tree when there is none.
    void add_node(const ZSliderNode& node);

    // Every control back to its default, the sections to their default
    // enabled state.
    void reset_values();
    // Takes every control value and section state of other where a node of
    // the same identifier and kind exists here.
    void assign_values(const BeautySliders& other);

    // Hide state (see above); the fourth flag adds no bit.
    void update_sliders_shown(bool male, bool child, bool processed, bool visible_face, faceprofile_t profile);
    unsigned inq_hide_state() const { return hide_state; }
    bool inq_is_shown(const ZBaseNode* node) const { return node && !node->inq_is_hidden(hide_state); }

    void set_background_is_enabled(bool on);
    bool inq_background_is_enabled() const;

    // Pairs {i32 id, i32 value} up to a negative id. A slider of section
    // 100, 102 or 103 keeps its value under skip_shape_sections (and *seen
    // becomes true), one of section 106 under skip_section_106; every other
    // slider named takes the value. Ids of other nodes are passed over. A
    // list that does not end (failed read) changes nothing and answers false.
    bool load_sliders(ZRStream& in, bool skip_section_106, bool skip_shape_sections, bool* seen);
    // Every shown slider of the first tree, then of the second, depth first:
    // i32 id, i32 effective value; then i32 -1.
    void save_sliders(ZWStream& out) const;

    // For each list-parameter type 0-14 with a control that is shown, whose
    // section is the given one (any for 0) and whose value on the face is
    // not empty: one object of the type's id holding the value as a wide
    // string. Types sharing a control write it under each id.
    void save_list_params(KYWriter* writer, const KYProject* face, int section) const;

    // After a face was read: each high-level slider takes the rounded mean
    // of the sliders below it, and, unless the stream stored the sections'
    // states, a disabled section holding a slider away from its default is
    // enabled (older files stored no states).
    void update_after_kyx_loaded(bool sections_stored = false);

private:
    std::unique_ptr<ZBaseNode> root1;
    std::unique_ptr<ZBaseNode> root2;
    unsigned hide_state = 0;
};
