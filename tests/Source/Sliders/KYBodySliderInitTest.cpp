// The named slider set: its 47 sliders, their kinds, parents and depths in
// the link table's pre-order, and the set restricted by a list of names.
#include "Source/Sliders/KYBodySliderInit.h"
#include "Source/Sliders/KYBodySliderBase.h"
#include "tests/Source/Sliders/SliderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

namespace {

// One row per slider. The parent is given by name and the depth counts from the root at 0, so a
// child of "left arm" is at depth 3: root, "master arms", "left arm", child.
struct Expected {
    const char* name;
    SliderKind kind;
    const char* parent;
    int depth;
};

// The pre-order of the link table, written out by hand.
const Expected expected_tree[] = {
    {"slim", SLIDER_KIND_CURVE, "root", 1},
    {"curvy", SLIDER_KIND_CURVE, "root", 1},
    {"lift", SLIDER_KIND_CURVE, "root", 1},
    {"built", SLIDER_KIND_COMPOUND, "root", 1},
    {"tall", SLIDER_KIND_CURVE, "root", 1},
    {"master torso", SLIDER_KIND_CURVE, "root", 1},
    {"chest", SLIDER_KIND_CURVE, "master torso", 2},
    {"waist", SLIDER_KIND_CURVE, "master torso", 2},
    {"hips", SLIDER_KIND_CURVE, "master torso", 2},
    {"tummy", SLIDER_KIND_CURVE, "master torso", 2},
    {"bottom", SLIDER_KIND_CURVE, "master torso", 2},
    {"widen shoulders", SLIDER_KIND_CURVE, "root", 1},
    {"stretch torso", SLIDER_KIND_CURVE, "root", 1},
    {"lift chest", SLIDER_KIND_CURVE, "root", 1},
    {"hip height", SLIDER_KIND_CURVE, "root", 1},
    {"tilt hips", SLIDER_KIND_CURVE, "root", 1},
    {"lift bottom", SLIDER_KIND_CURVE, "root", 1},
    {"lift tummy", SLIDER_KIND_CURVE, "root", 1},
    {"translate face", SLIDER_KIND_SKELETON, "root", 1},
    {"stretch neck", SLIDER_KIND_SKELETON, "root", 1},
    {"left elbow", SLIDER_KIND_CURVE, "root", 1},
    {"right elbow", SLIDER_KIND_CURVE, "root", 1},
    {"master arms", SLIDER_KIND_CURVE, "root", 1},
    {"left arm", SLIDER_KIND_CURVE, "master arms", 2},
    {"left upper arm", SLIDER_KIND_CURVE, "left arm", 3},
    {"lift left arm", SLIDER_KIND_CURVE, "left arm", 3},
    {"left lower arm", SLIDER_KIND_CURVE, "left arm", 3},
    {"left wrist", SLIDER_KIND_CURVE, "left arm", 3},
    {"right arm", SLIDER_KIND_CURVE, "master arms", 2},
    {"right upper arm", SLIDER_KIND_CURVE, "right arm", 3},
    {"lift right arm", SLIDER_KIND_CURVE, "right arm", 3},
    {"right lower arm", SLIDER_KIND_CURVE, "right arm", 3},
    {"right wrist", SLIDER_KIND_CURVE, "right arm", 3},
    {"master legs", SLIDER_KIND_CURVE, "root", 1},
    {"left leg", SLIDER_KIND_CURVE, "master legs", 2},
    {"left upper leg", SLIDER_KIND_CURVE, "left leg", 3},
    {"left thigh", SLIDER_KIND_CURVE, "left leg", 3},
    {"left knee", SLIDER_KIND_CURVE, "left leg", 3},
    {"left lower leg", SLIDER_KIND_CURVE, "left leg", 3},
    {"left ankle", SLIDER_KIND_CURVE, "left leg", 3},
    {"leg length", SLIDER_KIND_CURVE, "master legs", 2},
    {"right leg", SLIDER_KIND_CURVE, "master legs", 2},
    {"right upper leg", SLIDER_KIND_CURVE, "right leg", 3},
    {"right thigh", SLIDER_KIND_CURVE, "right leg", 3},
    {"right knee", SLIDER_KIND_CURVE, "right leg", 3},
    {"right lower leg", SLIDER_KIND_CURVE, "right leg", 3},
    {"right ankle", SLIDER_KIND_CURVE, "right leg", 3},
};

// Gives the tree's names in its own order, without the root, as standard strings that gtest can
// compare and print. A tree holding nothing but its root gives an empty list.
std::vector<std::string> names_of(const KYBodySliderBase& root)
{
    std::vector<std::string> out;
    const VStringVector names = root.inq_numerical_slider_names();
    for (unsigned int i = 0; i < names.inq_no_strings(); ++i)
        out.push_back(names[i].to_std_string());
    return out;
}

}  // namespace

// Walks the tree and the table with one index, so a slider in the wrong place fails just as a
// missing one does.
TEST(KYBodySliderInit, WholeSetHasTheFortySevenSlidersInLinkOrder)
{
    // Declared before the tree, whose nodes point to it, so that it is destroyed after them.
    slidertest::RecordingControl control;
    KYBodySliderInit init(&control);
    EXPECT_EQ(init.control, &control);
    EXPECT_EQ(init.root, nullptr);
    // The caller takes ownership of the tree. The builder keeps a plain pointer to the same root,
    // which is null until this call.
    std::unique_ptr<KYBodySliderBase> root(init.create_sliders());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(init.root, root.get());
    EXPECT_EQ(root->name, VString("root"));
    EXPECT_EQ(root->inq_kind(), SLIDER_KIND_ROOT);
    EXPECT_EQ(root->depth, 0);
    EXPECT_EQ(root->control, &control);
    const std::vector<KYBodySliderBase*> nodes = root->inq_descendants();
    // Fatal, because the loop indexes the 47-row table by node; a longer tree would read past its
    // end.
    ASSERT_EQ(nodes.size(), 47u);
    // Indexed directly by the SliderKind value, so it has to be long enough for the largest kind.
    int kinds[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Expected& e = expected_tree[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(nodes[i]->name, VString(e.name));
        EXPECT_EQ(nodes[i]->inq_kind(), e.kind);
        // Fatal, because the parent is dereferenced on the next line.
        ASSERT_NE(nodes[i]->parent, nullptr);
        EXPECT_EQ(nodes[i]->parent->name, VString(e.parent));
        EXPECT_EQ(nodes[i]->depth, e.depth);
        EXPECT_EQ(nodes[i]->control, &control);
        // Sliders start at the centre of their range.
        EXPECT_EQ(nodes[i]->slider_value, 0.5);
        ++kinds[nodes[i]->inq_kind()];
    }
    // The three counts add up to the whole set: 44 + 2 + 1 = 47.
    EXPECT_EQ(kinds[SLIDER_KIND_CURVE], 44);
    EXPECT_EQ(kinds[SLIDER_KIND_SKELETON], 2);
    EXPECT_EQ(kinds[SLIDER_KIND_COMPOUND], 1);
    EXPECT_EQ(root->inq_children().size(), 19u);
    // One entry per node, the root included: 47 + 1 = 48.
    EXPECT_EQ(root->inq_offset_vector().inq_no_elements(), 48u);
    // Building tells the control nothing.
    EXPECT_TRUE(control.calls.empty());
}

TEST(KYBodySliderInit, NamesRestrictTheSetAndOrphansAreDropped)
{
    // One builder serves all the cases below; each call makes a separate tree, held by its own
    // pointer. It also works with no control.
    KYBodySliderInit init(nullptr);
    std::unique_ptr<KYBodySliderBase> slim(init.create_sliders(VStringVector(VString("slim"))));
    EXPECT_EQ(names_of(*slim), std::vector<std::string>{"slim"});
    EXPECT_EQ(slim->inq_children().size(), 1u);
    struct Case {
        std::vector<const char*> allowed;
        std::vector<std::string> tree;
    };
    // The tree keeps the link table's order, not the list's: "built" is named last in the first
    // case but comes out first. In the second, "chest" lacks "master torso" and "left arm" lacks
    // "master arms", so both go, and "left wrist" goes with its listed parent, leaving "tall". In
    // the third, "left wrist" is dropped although its grandparent "master arms" is there, because
    // "left arm" is not.
    const Case cases[] = {
        // A parent and some of its children.
        {{"master torso", "waist", "bottom", "built"}, {"built", "master torso", "waist", "bottom"}},
        // Children without their parent are dropped, grandchildren too.
        {{"chest", "left arm", "left wrist", "tall"}, {"tall"}},
        {{"master arms", "left wrist", "right arm", "right wrist"}, {"master arms", "right arm", "right wrist"}},
        // Names that are no slider make nothing.
        {{"nothing", "root"}, {}},
    };
    for (const Case& c : cases) {
        VStringVector allowed;
        for (const char* n : c.allowed)
            allowed.push_back(VString(n));
        // A root is made even when no name matches, so the last case compares an empty list of
        // names and not a null tree.
        std::unique_ptr<KYBodySliderBase> root(init.create_sliders(allowed));
        EXPECT_EQ(names_of(*root), c.tree);
    }
}
