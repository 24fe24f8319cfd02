#include "Beautifier/FaceEditor/BeautySliders.h"

#include "Beautifier/Beautifier3.h"

#include "Beautifier/FaceEditor/ZCheckboxNode.h"
#include "Beautifier/FaceEditor/ZIntegerComboNode.h"
#include "Beautifier/FaceEditor/ZSectionNode.h"
#include "Beautifier/FaceEditor/ZStringComboNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/Beautifier/RealFaceEngineSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

namespace {

enum kind_t { section_kind, slider_kind, checkbox_kind, intcombo_kind, strcombo_kind };

struct NodeCase
{
    int id;
    kind_t kind;
    int tree;     // root the node lies under
    int section;  // enclosing section (a section's own id for a section)
    int min, max;
};

// The control trees as the face editor's screens lay them out.
std::vector<NodeCase> expected_nodes()
{
    std::vector<NodeCase> v = {
        {100, section_kind, 0, 100, 0, 0},      {1961, slider_kind, 0, 100, 0, 100},
        {1257, slider_kind, 0, 100, 0, 100},    {1258, slider_kind, 0, 100, 0, 100},
        {5000, checkbox_kind, 0, 100, 0, 0},    {101, section_kind, 0, 101, 0, 0},
        {1001, slider_kind, 0, 101, 0, 100},    {1910, slider_kind, 0, 101, 0, 100},
        {6000, intcombo_kind, 0, 101, 0, 0},    {6001, strcombo_kind, 0, 101, 0, 0},
        {102, section_kind, 0, 102, 0, 0},      {1259, slider_kind, 0, 102, -100, 100},
        {5001, checkbox_kind, 0, 102, 0, 0},    {6002, strcombo_kind, 0, 102, 0, 0},
        {6003, strcombo_kind, 0, 102, 0, 0},    {103, section_kind, 0, 103, 0, 0},
        {1801, slider_kind, 0, 103, 0, 100},    {104, section_kind, 0, 104, 0, 0},
        {6004, intcombo_kind, 0, 104, 0, 0},    {106, section_kind, 0, 106, 0, 0},
        {1967, slider_kind, 0, 106, -100, 100}, {1968, slider_kind, 0, 106, 0, 100},
        {6005, strcombo_kind, 0, 106, 0, 0},    {110, section_kind, 0, 110, 0, 0},
        {105, section_kind, 1, 105, 0, 0},      {1974, slider_kind, 1, 105, 0, 100},
    };
    for (int id = 6100; id <= 6111; ++id)
        v.push_back({id, strcombo_kind, 1, 105, 0, 0});
    return v;
}

bool is_kind(const ZBaseNode* n, kind_t k)
{
    switch (k) {
    case section_kind: return dynamic_cast<const ZSectionNode*>(n) != nullptr;
    case slider_kind: return dynamic_cast<const ZSliderNode*>(n) != nullptr;
    case checkbox_kind: return dynamic_cast<const ZCheckboxNode*>(n) != nullptr;
    case intcombo_kind: return dynamic_cast<const ZIntegerComboNode*>(n) != nullptr;
    case strcombo_kind: return dynamic_cast<const ZStringComboNode*>(n) != nullptr;
    }
    return false;
}

ZData pairs(const std::vector<std::pair<int, int>>& list, bool end_marker)
{
    ZData d;
    ZWMemory w(&d);
    for (const auto& [id, value] : list) {
        w.put(id);
        w.put(value);
    }
    if (end_marker)
        w.put(-1);
    return d;
}

std::vector<std::pair<int, int>> read_pairs(const ZData& d, bool* ended)
{
    ZRMemory r(d);
    std::vector<std::pair<int, int>> out;
    *ended = false;
    int id = 0, value = 0;
    while (r.get(&id)) {
        if (id < 0) {
            *ended = r.inq_nbytes_left() == 0;
            break;
        }
        if (!r.get(&value))
            break;
        out.emplace_back(id, value);
    }
    return out;
}

ZSliderNode* slider(const BeautySliders& t, int id)
{
    ZSliderNode* s = t.find_slider_with_id(id);
    EXPECT_NE(s, nullptr) << id;
    return s;
}

TEST(BeautySliders, TreesHoldTheControlsOfEachSection)
{
    BeautySliders empty;
    EXPECT_EQ(empty.find_node_with_id(1961), nullptr) << "built empty until init";

    BeautySliders t;
    t.init();
    int count = 0;
    for (const NodeCase& c : expected_nodes()) {
        const ZBaseNode* n = t.find_node_with_id(c.id);
        ASSERT_NE(n, nullptr) << c.id;
        EXPECT_TRUE(is_kind(n, c.kind)) << c.id;
        EXPECT_EQ(n->inq_section_id(), c.section) << c.id;
        EXPECT_EQ(t.inq_root(c.tree)->find_node_with_id(c.id), n) << c.id;
        if (const auto* s = dynamic_cast<const ZSliderNode*>(n)) {
            EXPECT_EQ(s->inq_min_value(), c.min) << c.id;
            EXPECT_EQ(s->inq_max_value(), c.max) << c.id;
            EXPECT_EQ(s->inq_default_value(), 0) << c.id;
            EXPECT_EQ(s->inq_value(), 0) << c.id;
        }
        ++count;
    }
    EXPECT_EQ(count, 38);
    // 1961 stands over 1257 and 1258.
    EXPECT_EQ(t.find_node_with_id(1257)->inq_parent()->inq_id(), 1961);
    EXPECT_EQ(t.find_node_with_id(1258)->inq_parent()->inq_id(), 1961);
    EXPECT_EQ(t.find_node_with_id(4242), nullptr);
    EXPECT_EQ(t.find_slider_with_id(5000), nullptr) << "a check box is no slider";
    EXPECT_FALSE(t.inq_background_is_enabled());
    t.set_background_is_enabled(true);
    EXPECT_TRUE(t.inq_background_is_enabled());
}

TEST(BeautySliders, HideStateFollowsTheFaceFlags)
{
    struct Case
    {
        bool male, child, processed;
        faceprofile_t profile;
        unsigned state;
        std::vector<int> hidden;  // among 1257, 1001, 1801, 1974, 6104
    };
    const std::vector<Case> cases = {
        {false, false, true, faceprofile_none, 0u, {}},
        {true, false, true, faceprofile_none, 1u, {1974, 6104}},
        {false, true, true, faceprofile_none, 2u, {1974, 6104}},
        {false, false, false, faceprofile_none, 4u, {1801}},
        {false, false, true, faceprofile_left, 8u, {1257}},
        {false, false, true, faceprofile_right, 16u, {1257}},
        {true, true, false, faceprofile_right, 23u, {1257, 1801, 1974, 6104}},
    };
    BeautySliders t;
    t.init();
    for (const Case& c : cases) {
        for (const bool visible : {false, true}) {
            t.update_sliders_shown(c.male, c.child, c.processed, visible, c.profile);
            EXPECT_EQ(t.inq_hide_state(), c.state) << "the fourth flag adds no bit";
            for (const int id : {1257, 1001, 1801, 1974, 6104}) {
                const bool hidden = std::find(c.hidden.begin(), c.hidden.end(), id) != c.hidden.end();
                EXPECT_EQ(t.inq_is_shown(t.find_node_with_id(id)), !hidden) << id << " state " << c.state;
            }
        }
    }
}

TEST(BeautySliders, LoadSlidersHonoursTheSkipOptions)
{
    const std::vector<std::pair<int, int>> list = {
        {1257, 40}, {1001, 7}, {1259, -250}, {1801, 12}, {1967, -30}, {1974, 55}, {5000, 1}, {777, 3}};
    struct Case
    {
        bool skip_106, skip_shape;
        bool seen;
        std::vector<std::pair<int, int>> after;
    };
    const std::vector<Case> cases = {
        // A value beyond a slider's range reads as it was stored.
        {false, false, false, {{1257, 40}, {1001, 7}, {1259, -250}, {1801, 12}, {1967, -30}, {1974, 55}}},
        {true, false, false, {{1257, 40}, {1001, 7}, {1259, -250}, {1801, 12}, {1967, 0}, {1974, 55}}},
        {false, true, true, {{1257, 0}, {1001, 7}, {1259, 0}, {1801, 0}, {1967, -30}, {1974, 55}}},
        {true, true, true, {{1257, 0}, {1001, 7}, {1259, 0}, {1801, 0}, {1967, 0}, {1974, 55}}},
    };
    const ZData data = pairs(list, true);
    for (const Case& c : cases) {
        BeautySliders t;
        t.init();
        bool seen = false;
        ZRMemory in(data);
        ASSERT_TRUE(t.load_sliders(in, c.skip_106, c.skip_shape, &seen));
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(in.inq_nbytes_left(), 0);
        for (const auto& [id, value] : c.after)
            EXPECT_EQ(slider(t, id)->inq_value(), value) << id << " skip106 " << c.skip_106 << " skipshape " << c.skip_shape;
        EXPECT_FALSE(dynamic_cast<ZCheckboxNode*>(t.find_node_with_id(5000))->inq_is_checked()) << "not a slider";
    }
    // Without shape sliders in the list the seen flag stays false.
    {
        BeautySliders t;
        t.init();
        bool seen = false;
        const ZData d = pairs({{1001, 9}}, true);
        ZRMemory in(d);
        ASSERT_TRUE(t.load_sliders(in, false, true, &seen));
        EXPECT_FALSE(seen);
        EXPECT_EQ(slider(t, 1001)->inq_value(), 9);
    }
}

TEST(BeautySliders, ListCutShortChangesNothing)
{
    const ZData whole = pairs({{1001, 7}, {1974, 55}, {1968, 9}}, true);
    for (int n = 0; n < whole.inq_nbytes(); ++n) {
        BeautySliders t;
        t.init();
        slider(t, 1001)->set_value(3);
        const ZData cut(whole.inq_data(), n);
        ZRMemory in(cut);
        bool seen = false;
        EXPECT_FALSE(t.load_sliders(in, false, false, &seen)) << n;
        EXPECT_EQ(slider(t, 1001)->inq_value(), 3) << n;
        EXPECT_EQ(slider(t, 1974)->inq_value(), 0) << n;
    }
}

TEST(BeautySliders, SaveWritesShownSlidersWithEffectiveValues)
{
    BeautySliders t;
    t.init();
    slider(t, 1257)->set_value(20);
    slider(t, 1001)->set_value(5);
    slider(t, 1259)->set_value(-15);
    slider(t, 1801)->set_value(8);
    slider(t, 1967)->set_value(-40);
    slider(t, 1974)->set_value(66);
    dynamic_cast<ZSectionNode*>(t.find_node_with_id(106))->set_is_enabled(false);
    t.update_sliders_shown(true, false, true, true, faceprofile_none);  // a man: no makeup

    ZData out;
    ZWMemory w(&out);
    t.save_sliders(w);
    bool ended = false;
    const auto got = read_pairs(out, &ended);
    EXPECT_TRUE(ended);
    const std::vector<std::pair<int, int>> want = {{1961, 0}, {1257, 20}, {1258, 0}, {1001, 5},  {1910, 0},
                                                   {1259, -15}, {1801, 8}, {1967, 0}, {1968, 0}};
    EXPECT_EQ(got, want);

    // The same list read into a fresh tree gives the same values.
    BeautySliders u;
    u.init();
    ZRMemory in(out);
    ASSERT_TRUE(u.load_sliders(in, false, false, nullptr));
    for (const auto& [id, value] : want)
        EXPECT_EQ(slider(u, id)->inq_value(), value) << id;
}

TEST(BeautySliders, AfterLoadHighLevelSlidersAndSectionsCatchUp)
{
    BeautySliders t;
    t.init();
    slider(t, 1257)->set_value(20);
    slider(t, 1258)->set_value(31);
    auto* skin = dynamic_cast<ZSectionNode*>(t.find_node_with_id(101));
    auto* teeth = dynamic_cast<ZSectionNode*>(t.find_node_with_id(103));
    skin->set_is_enabled(false);
    teeth->set_is_enabled(false);
    slider(t, 1910)->set_value(4);
    t.update_after_kyx_loaded();
    EXPECT_EQ(slider(t, 1961)->inq_value(), 26) << "(20 + 31) / 2 rounded";
    EXPECT_TRUE(skin->inq_is_enabled()) << "holds a slider away from its default";
    EXPECT_FALSE(teeth->inq_is_enabled()) << "every slider at its default";
    EXPECT_FALSE(t.inq_background_is_enabled());

    // Stored section states stand.
    skin->set_is_enabled(false);
    t.update_after_kyx_loaded(true);
    EXPECT_FALSE(skin->inq_is_enabled());
}

TEST(BeautySliders, ResetAndAssign)
{
    BeautySliders t;
    t.init();
    slider(t, 1968)->set_value(70);
    dynamic_cast<ZCheckboxNode*>(t.find_node_with_id(5001))->set_is_checked(true, 3);
    dynamic_cast<ZIntegerComboNode*>(t.find_node_with_id(6004))->set_item(2, 0);
    dynamic_cast<ZStringComboNode*>(t.find_node_with_id(6107))->set_item("lips.png", 0);
    dynamic_cast<ZSectionNode*>(t.find_node_with_id(102))->set_is_enabled(false);
    t.set_background_is_enabled(true);

    BeautySliders copy;
    copy.init();
    copy.assign_values(t);
    EXPECT_EQ(slider(copy, 1968)->inq_value(), 70);
    EXPECT_TRUE(dynamic_cast<ZCheckboxNode*>(copy.find_node_with_id(5001))->inq_is_checked());
    EXPECT_EQ(dynamic_cast<ZIntegerComboNode*>(copy.find_node_with_id(6004))->inq_item(), 2);
    EXPECT_EQ(dynamic_cast<ZStringComboNode*>(copy.find_node_with_id(6107))->inq_string(), QString("lips.png"));
    EXPECT_FALSE(dynamic_cast<ZSectionNode*>(copy.find_node_with_id(102))->inq_is_enabled());
    EXPECT_TRUE(copy.inq_background_is_enabled());

    t.reset_values();
    EXPECT_EQ(slider(t, 1968)->inq_value(), 0);
    EXPECT_FALSE(dynamic_cast<ZCheckboxNode*>(t.find_node_with_id(5001))->inq_is_checked());
    EXPECT_EQ(dynamic_cast<ZIntegerComboNode*>(t.find_node_with_id(6004))->inq_item(), -1) << "no recolour";
    EXPECT_TRUE(dynamic_cast<ZStringComboNode*>(t.find_node_with_id(6107))->inq_string().isEmpty());
    EXPECT_TRUE(dynamic_cast<ZSectionNode*>(t.find_node_with_id(102))->inq_is_enabled());
    EXPECT_FALSE(t.inq_background_is_enabled());
    EXPECT_EQ(slider(copy, 1968)->inq_value(), 70) << "the copy keeps its own values";
}

TEST(BeautySliders, AddNodeKeepsOneSliderPerId)
{
    BeautySliders t;
    t.init();
    t.add_node(ZSliderNode(1254, 10, 60, -50));
    ZSliderNode* s = slider(t, 1254);
    EXPECT_EQ(s->inq_min_value(), -50);
    EXPECT_EQ(s->inq_max_value(), 60);
    EXPECT_EQ(s->inq_value(), 10);
    t.add_node(ZSliderNode(1967, 5, -20, 20));
    EXPECT_EQ(slider(t, 1967)->inq_max_value(), 20);
    EXPECT_EQ(t.find_node_with_id(1967)->inq_section_id(), 106) << "stays in its section";
}

}  // namespace

// The control table: each slider at a value adds exactly scale * value /
// 100 to its engine parameters over the engine's neutral vector (the one
// the engine's render tests keep the photograph under), every other entry
// neutral.
TEST(BeautySliders, ControlTableFillsTheEngineVector)
{
    struct Entry
    {
        int index;
        double scale;
    };
    struct Case
    {
        int id;
        int value;
        std::vector<Entry> params;
    };
    std::vector<Entry> shape;
    for (int i = 0; i <= 9; ++i)
        shape.push_back({i, 1.0});
    // The eye value pass's amounts, the crow's-feet brightening, and the
    // eye bags' and crow's feet's mask weights with the skin value pull.
    const std::vector<Entry> around_eyes = {
        {57, 2.0}, {58, 2.0}, {59, 2.0}, {60, 4.0}, {61, 2.0}, {62, 2.0}, {63, 2.0}, {64, 4.0}, {65, 1.0}, {66, 1.0},
        {67, 1.0}, {68, 1.0}, {71, 1.0}, {72, 1.0}, {86, 1.0}, {87, 1.0}, {37, 1.0}, {88, 1.0}, {89, 1.0}, {93, 1.0},
        {94, 1.0}};
    const Case cases[] = {
        {1961, 100, shape},
        {1961, 40, shape},
        {1257, 100, {{17, 1.0}}},
        {1258, 70, {{19, 1.0}}},
        {1259, 100, {{11, 2.0}, {12, 2.0}}},
        {1259, -100, {{11, 2.0}, {12, 2.0}}},
        {1801, 100, {{20, 3.0}, {10, 1.0}}},
        {1001, 100, {{25, 2.0}, {26, 2.0}, {27, 2.0}, {32, 2.0}}},
        {1001, 30, {{25, 2.0}, {26, 2.0}, {27, 2.0}, {32, 2.0}}},
        {1910, 100, around_eyes},
        {1910, 40, around_eyes},
        {1967, -50, {{164, 5.0}}},
        {1967, 100, {{164, 5.0}}},
        {1968, 100, {{127, 1.0}}},
        {1974, 100, {{153, 1.0}, {154, 1.0}, {243, 1.0}, {247, 1.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SCOPED_TRACE(c.value);
        BeautySliders tree;
        tree.init();
        ASSERT_NE(tree.find_slider_with_id(c.id), nullptr);
        tree.find_slider_with_id(c.id)->set_value(c.value);
        std::vector<double> p(BeautySliders::no_engine_params, -1.0);
        tree.fill_engine_params(p.data());
        const std::array<double, Beautifier3::no_params> neutral = realface::neutral_params();
        std::vector<double> expected(neutral.begin(), neutral.end());
        for (const Entry& e : c.params)
            expected[size_t(e.index)] += e.scale * c.value / 100.0;
        for (int i = 0; i < BeautySliders::no_engine_params; ++i)
            EXPECT_DOUBLE_EQ(p[size_t(i)], expected[size_t(i)]) << "P[" << i << "]";
    }
    // At their defaults the vector is the neutral one; a slider of a
    // disabled section gives nothing; two sliders add their parts.
    BeautySliders tree;
    tree.init();
    std::vector<double> p(BeautySliders::no_engine_params, 7.0);
    tree.fill_engine_params(p.data());
    const std::array<double, Beautifier3::no_params> neutral = realface::neutral_params();
    ASSERT_EQ(size_t(BeautySliders::no_engine_params), neutral.size());
    for (int i = 0; i < BeautySliders::no_engine_params; ++i)
        EXPECT_EQ(p[size_t(i)], neutral[size_t(i)]) << i;
    std::vector<double> q(BeautySliders::no_engine_params, 7.0);
    BeautySliders::s_neutral_engine_params(q.data());
    EXPECT_EQ(p, q);
    tree.find_slider_with_id(1001)->set_value(100);
    tree.find_slider_with_id(1968)->set_value(50);
    dynamic_cast<ZSectionNode*>(tree.find_node_with_id(101))->set_is_enabled(false);
    tree.fill_engine_params(p.data());
    EXPECT_EQ(p[25], -1.0);
    EXPECT_EQ(p[127], 0.5);
    dynamic_cast<ZSectionNode*>(tree.find_node_with_id(101))->set_is_enabled(true);
    tree.fill_engine_params(p.data());
    EXPECT_EQ(p[25], 1.0);
    EXPECT_EQ(p[26], 1.0);
    EXPECT_EQ(p[127], 0.5);
    tree.fill_engine_params(nullptr);
}

TEST(BeautySliders, ControlSectionsSwitchTheEnginesSections)
{
    const std::pair<int, int> table[] = {{100, 0}, {101, 1}, {102, 2}, {103, 3}, {104, 4},
                                         {105, 8}, {106, 6}, {110, -1}, {0, -1},  {107, -1}};
    for (const auto& [control, engine] : table)
        EXPECT_EQ(BeautySliders::s_engine_section(control), engine) << control;
}
