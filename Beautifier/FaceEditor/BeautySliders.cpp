/*
 * Builds the tree of beauty controls and carries their values to the engine, to streams and to
 * other trees. init creates sections with their sliders, checkboxes and combos under two roots,
 * and later work finds a control by its id or walks both roots. fill_engine_params turns slider
 * values into the engine's parameter array through the index and scale pairs given in init.
 * update_sliders_shown sets the hide state for the face, and update_after_kyx_loaded settles
 * derived values and section switches after a load.
 */
#include "Beautifier/FaceEditor/BeautySliders.h"

#include "Beautifier/FaceEditor/ZCheckboxNode.h"
#include "Beautifier/FaceEditor/ZIntegerComboNode.h"
#include "Beautifier/FaceEditor/ZSectionNode.h"
#include "Beautifier/FaceEditor/ZStringComboNode.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/KYWriter.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace {

// Bits shared by a section's hide mask and hide_state, so they must be distinct powers of two.
constexpr unsigned hide_male = 1, hide_child = 2, hide_unprocessed = 4, hide_profile_left = 8,
                   hide_profile_right = 16;

// The tree owns the new node; the returned pointer is only for adding children.
ZBaseNode* section(ZBaseNode* root, int id, unsigned hide_mask, bool enabled = true)
{
    ZBaseNode* s = root->add_child(std::make_unique<ZSectionNode>(id, enabled));
    s->set_hide_mask(hide_mask);
    return s;
}

using EngineParams = std::vector<ZSliderNode::EngineParam>;

// Each slider made here has default 0 and maximum 100, so a full slider adds exactly its scale to
// each of its parameters.
ZBaseNode* slider(ZBaseNode* parent, int id, int min_value, EngineParams params)
{
    auto node = std::make_unique<ZSliderNode>(id, 0, min_value, 100);
    node->set_engine_params(std::move(params));
    return parent->add_child(std::move(node));
}

// The same scale for each index.
EngineParams scaled(std::initializer_list<int> indices, double scale)
{
    EngineParams out;
    for (int i : indices)
        out.push_back({i, scale});
    return out;
}

EngineParams joined(EngineParams a, const EngineParams& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Visits a node before its children; a null node ends the branch.
void for_each_node(ZBaseNode* n, const std::function<void(ZBaseNode*)>& f)
{
    if (!n)
        return;
    f(n);
    for (int i = 0; i < n->inq_no_children(); ++i)
        for_each_node(n->inq_child(i), f);
}

// Writes id and value pairs without an end mark, so that save_sliders can join the lists of both
// roots.
void write_shown_sliders(const BeautySliders& tree, ZWStream& out, ZBaseNode* root)
{
    for_each_node(root, [&](ZBaseNode* n) {
        const auto* s = dynamic_cast<const ZSliderNode*>(n);
        if (s && tree.inq_is_shown(s)) {
            out.put(s->inq_id());
            out.put(s->inq_effective_value());
        }
    });
}

// Post order, so that a high-level slider over high-level sliders sees
// theirs updated first.
void update_high_level(ZBaseNode* n)
{
    for (int i = 0; i < n->inq_no_children(); ++i)
        update_high_level(n->inq_child(i));
    auto* s = dynamic_cast<ZSliderNode*>(n);
    if (!s)
        return;
    // A slider with slider children takes their rounded mean: 1257 at 30 and 1258 at 41 give 35.5,
    // so 1961 becomes 36. Only direct children count, a slider without any keeps its value, and
    // the timestamp is kept.
    long long sum = 0;
    int count = 0;
    for (int i = 0; i < n->inq_no_children(); ++i)
        if (const auto* c = dynamic_cast<const ZSliderNode*>(n->inq_child(i))) {
            sum += c->inq_value();
            ++count;
        }
    if (count > 0)
        s->set_value(static_cast<int>(std::lround(static_cast<double>(sum) / count)), s->inq_timestamp());
}

}  // namespace

// Empty roots exist from the start, so lookups and walks need no null test before init.
BeautySliders::BeautySliders() : root1(std::make_unique<ZBaseNode>(0)), root2(std::make_unique<ZBaseNode>(1)) {}

void BeautySliders::init()
{
    // The old trees are destroyed here, so node pointers obtained before this call must not be
    // used afterwards.
    root1 = std::make_unique<ZBaseNode>(0);
    root2 = std::make_unique<ZBaseNode>(1);
    hide_state = 0;

    ZBaseNode* shape = section(root1.get(), 100, hide_profile_left | hide_profile_right);
    // This slider is the parent of the next two, which makes it a high-level slider that
    // update_high_level recomputes from them.
    ZBaseNode* high = slider(shape, 1961, 0, scaled({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1.0));
    slider(high, 1257, 0, scaled({17}, 1.0));
    slider(high, 1258, 0, scaled({19}, 1.0));
    shape->add_child(std::make_unique<ZCheckboxNode>(5000));

    ZBaseNode* skin = section(root1.get(), 101, 0);
    // These four parameters rest at -1, so scale 2 spans -1 to 1: slider 0 gives -1, 50 gives 0
    // and 100 gives 1.
    slider(skin, 1001, 0, joined(scaled({25, 32}, 2.0), scaled({26, 27}, 2.0)));
    slider(skin, 1910, 0,
           joined(joined(joined(scaled({57, 58, 59, 61, 62, 63}, 2.0), scaled({60, 64}, 4.0)),
                         joined(scaled({65, 66, 67, 68, 71, 72}, 1.0), scaled({86, 87}, 1.0))),
                  scaled({37, 88, 89, 93, 94}, 1.0)));
    skin->add_child(std::make_unique<ZIntegerComboNode>(6000));
    skin->add_child(std::make_unique<ZStringComboNode>(6001));

    ZBaseNode* eyes = section(root1.get(), 102, 0);
    // The minimum of -100 makes this slider two-sided: both parameters run from -2 to 2.
    slider(eyes, 1259, -100, scaled({11, 12}, 2.0));
    eyes->add_child(std::make_unique<ZCheckboxNode>(5001));
    eyes->add_child(std::make_unique<ZStringComboNode>(6002));
    eyes->add_child(std::make_unique<ZStringComboNode>(6003));

    ZBaseNode* teeth = section(root1.get(), 103, hide_unprocessed);
    slider(teeth, 1801, 0, joined(scaled({20}, 3.0), scaled({10}, 1.0)));

    ZBaseNode* hair = section(root1.get(), 104, 0);
    hair->add_child(std::make_unique<ZIntegerComboNode>(6004, -1));

    ZBaseNode* lighting = section(root1.get(), 106, 0);
    slider(lighting, 1967, -100, scaled({164}, 5.0));
    slider(lighting, 1968, 0, scaled({127}, 1.0));
    lighting->add_child(std::make_unique<ZStringComboNode>(6005));

    // Holds no controls and starts disabled; only its switch matters, which
    // set_background_is_enabled finds by this id.
    section(root1.get(), 110, 0, false);

    ZBaseNode* makeup = section(root2.get(), 105, hide_male | hide_child);
    slider(makeup, 1974, 0, joined(scaled({153, 154}, 1.0), scaled({243, 247}, 1.0)));
    for (int id = 6100; id <= 6111; ++id)
        makeup->add_child(std::make_unique<ZStringComboNode>(id));
}

// Section numbers do not map in order: 105 gives 8 but 106 gives 6. A section without an engine
// counterpart, such as 110, gives -1.
int BeautySliders::s_engine_section(int control_section)
{
    switch (control_section) {
    case 100: return 0;
    case 101: return 1;
    case 102: return 2;
    case 103: return 3;
    case 104: return 4;
    case 105: return 8;
    case 106: return 6;
    default: return -1;
    }
}

// The array must have room for no_engine_params doubles.
void BeautySliders::s_neutral_engine_params(double* params)
{
    if (!params)
        return;
    std::fill(params, params + no_engine_params, 0.0);
    for (int i : {25, 26, 27, 32})
        params[i] = -1.0;
}

void BeautySliders::fill_engine_params(double* params) const
{
    if (!params)
        return;
    // The neutral values must be in place first, because the sliders add to them. Slider 1801 at
    // 40 adds 1.2 to parameter 20 and 0.4 to parameter 10.
    s_neutral_engine_params(params);
    for (ZBaseNode* root : {root1.get(), root2.get()})
        for_each_node(root, [&](ZBaseNode* n) {
            const auto* s = dynamic_cast<const ZSliderNode*>(n);
            if (!s)
                return;
            const double v = s->inq_effective_value() / 100.0;
            // Contributions are summed, so several sliders may feed one parameter; an index
            // outside the array is ignored.
            for (const ZSliderNode::EngineParam& p : s->inq_engine_params())
                if (p.index >= 0 && p.index < no_engine_params)
                    params[p.index] += p.scale * v;
        });
}

// The first root wins if both hold the id.
ZBaseNode* BeautySliders::find_node_with_id(int id) const
{
    if (ZBaseNode* n = root1->find_node_with_id(id))
        return n;
    return root2->find_node_with_id(id);
}

// Null also when the id belongs to a control of another kind.
ZSliderNode* BeautySliders::find_slider_with_id(int id) const
{
    return dynamic_cast<ZSliderNode*>(find_node_with_id(id));
}

// An id already in the tree keeps its node and its place and only gets new limits. A new slider
// goes directly under the first root, outside any section, and gets no engine parameters from the
// given node.
void BeautySliders::add_node(const ZSliderNode& node)
{
    if (ZSliderNode* old = find_slider_with_id(node.inq_id()))
        old->set_limits(node.inq_default_value(), node.inq_min_value(), node.inq_max_value());
    else
        root1->add_child(std::make_unique<ZSliderNode>(node.inq_id(), node.inq_default_value(),
                                                       node.inq_min_value(), node.inq_max_value()));
}

void BeautySliders::reset_values()
{
    root1->reset();
    root2->reset();
}

// Nodes are matched by id, and a value is copied only when both sides are of the same kind; a
// control the other tree lacks keeps its value. The hide state is not copied.
void BeautySliders::assign_values(const BeautySliders& other)
{
    if (&other == this)
        return;
    for (ZBaseNode* root : {root1.get(), root2.get()})
        for_each_node(root, [&](ZBaseNode* n) {
            const ZBaseNode* o = other.find_node_with_id(n->inq_id());
            if (!o)
                return;
            if (auto* s = dynamic_cast<ZSliderNode*>(n)) {
                if (const auto* os = dynamic_cast<const ZSliderNode*>(o))
                    s->set_value(os->inq_value(), os->inq_timestamp());
            } else if (auto* c = dynamic_cast<ZCheckboxNode*>(n)) {
                if (const auto* oc = dynamic_cast<const ZCheckboxNode*>(o))
                    c->set_is_checked(oc->inq_is_checked(), oc->inq_timestamp());
            } else if (auto* ic = dynamic_cast<ZIntegerComboNode*>(n)) {
                if (const auto* oi = dynamic_cast<const ZIntegerComboNode*>(o))
                    ic->set_item(oi->inq_item(), oi->inq_timestamp());
            } else if (auto* sc = dynamic_cast<ZStringComboNode*>(n)) {
                if (const auto* os2 = dynamic_cast<const ZStringComboNode*>(o))
                    sc->set_item(os2->inq_string(), os2->inq_timestamp());
            } else if (auto* sec = dynamic_cast<ZSectionNode*>(n)) {
                if (const auto* osec = dynamic_cast<const ZSectionNode*>(o))
                    sec->set_is_enabled(osec->inq_is_enabled());
            }
        });
}

void BeautySliders::update_sliders_shown(bool male, bool child, bool processed, bool, faceprofile_t profile)
{
    // Built afresh on each call, so nothing remains from the previous face: a male, unprocessed
    // frontal face gives 1 + 4 = 5.
    hide_state = (male ? hide_male : 0u) | (child ? hide_child : 0u) | (processed ? 0u : hide_unprocessed) |
                 (profile == faceprofile_left ? hide_profile_left : 0u) |
                 (profile == faceprofile_right ? hide_profile_right : 0u);
}

// Does nothing before init, when section 110 does not exist yet.
void BeautySliders::set_background_is_enabled(bool on)
{
    if (auto* s = dynamic_cast<ZSectionNode*>(root1->find_node_with_id(110)))
        s->set_is_enabled(on);
}

bool BeautySliders::inq_background_is_enabled() const
{
    const auto* s = dynamic_cast<const ZSectionNode*>(root1->find_node_with_id(110));
    return s && s->inq_is_enabled();
}

// The list is id and value pairs ended by a negative id. False means that the stream ended or
// failed before that mark.
bool BeautySliders::load_sliders(ZRStream& in, bool skip_section_106, bool skip_shape_sections, bool* seen)
{
    // Read the whole list before changing anything, so that a list cut
    // short leaves the controls as they were.
    std::vector<std::pair<ZSliderNode*, int>> changes;
    bool shape_seen = false;
    for (;;) {
        int id = 0, value = 0;
        if (!in.get(&id))
            return false;
        if (id < 0)
            break;
        // Read before the id is looked up, so that the value of an unknown slider is consumed and
        // the next read starts at an id.
        if (!in.get(&value))
            return false;
        ZSliderNode* s = find_slider_with_id(id);
        if (!s)
            continue;
        const int sec = s->inq_section_id();
        // Skipped sliders are noted even though their values are dropped, so the caller can learn
        // that the list held some.
        if (skip_shape_sections && (sec == 100 || sec == 102 || sec == 103)) {
            shape_seen = true;
            continue;
        }
        if (skip_section_106 && sec == 106)
            continue;
        changes.emplace_back(s, value);
    }
    // The pointers are still good because the loop above does not alter the tree. Values are
    // applied in list order.
    for (const auto& [s, value] : changes)
        s->set_value(value, 0);
    // Only ever set to true, and only after a complete read, so the caller must clear it first.
    if (shape_seen && seen)
        *seen = true;
    return true;
}

void BeautySliders::save_sliders(ZWStream& out) const
{
    write_shown_sliders(*this, out, root1.get());
    write_shown_sliders(*this, out, root2.get());
    // The negative id that ends the loop in load_sliders. Sliders not shown are absent from the
    // list, so loading it leaves them as they are.
    out.put(-1);
}

// A section of 0 stands for all sections. The tree only decides which lists are written; the
// values come from the face.
void BeautySliders::save_list_params(KYWriter* writer, const KYProject* face, int section) const
{
    if (!writer || !face)
        return;
    for (int t = 0; t < B3ListParams::no_list_types; ++t) {
        const int id = KYProject::s_inq_list_control_id(t);
        // A list type whose control id is 0 has no control and is passed over.
        const ZBaseNode* node = id != 0 ? find_node_with_id(id) : nullptr;
        if (!node || !inq_is_shown(node) || (section != 0 && node->inq_section_id() != section))
            continue;
        const auto type = static_cast<B3ListParamType>(t);
        const ZUString value = face->inq_list_value(type);
        // Empty choices are not written, so a reader finds no object for them.
        if (value.is_null() || value.inq_nchars() == 0)
            continue;
        writer->begin_object(list_param_type_to_objid(type)).put(value);
        writer->end_object(false, false);
    }
}

void BeautySliders::update_after_kyx_loaded(bool sections_stored)
{
    // Runs before the test below, which compares the recomputed high-level values with their
    // defaults.
    update_high_level(root1.get());
    update_high_level(root2.get());
    // Stored section switches are kept; otherwise they are inferred from the sliders, and a
    // section is only ever turned on here.
    if (sections_stored)
        return;
    for (ZBaseNode* root : {root1.get(), root2.get()})
        for_each_node(root, [](ZBaseNode* n) {
            const auto* s = dynamic_cast<const ZSliderNode*>(n);
            if (!s || s->inq_value() == s->inq_default_value())
                return;
            // Climbs to the root, since a slider may sit below another slider: 1257 reaches
            // section 100 through 1961.
            for (ZBaseNode* p = n->inq_parent(); p; p = p->inq_parent())
                if (auto* sec = dynamic_cast<ZSectionNode*>(p))
                    sec->set_is_enabled(true);
        });
}
