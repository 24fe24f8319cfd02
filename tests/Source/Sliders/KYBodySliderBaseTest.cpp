// The slider tree: links and depths, the pre-order queries, offsets under
// masks, the value forwarding to the control and the factories.
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderCompound.h"
#include "Source/Sliders/KYBodySliderCurve.h"
#include "Source/Sliders/KYBodySliderRoot.h"
#include "Source/Sliders/KYBodySliderSkeleton.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Sliders/SliderTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;
using slidertest::column;
using slidertest::values_of;

namespace {

// The order of the input list is kept, so comparing the result with a literal list checks the
// traversal order as well as the set of nodes.
std::vector<std::string> names_of(const std::vector<KYBodySliderBase*>& nodes)
{
    std::vector<std::string> out;
    for (const KYBodySliderBase* n : nodes)
        out.push_back(n->name.to_std_string());
    return out;
}

// root
//   a (mask rows 0, 1)
//     a1 (mask row 1)
//       a11 (empty mask)
//     a2 (mask row 2)
//   b (mask row 3)
struct SmallTree {
    // The tree is linked from the top down, using the pointer that add_child returns for the next
    // level.
    SmallTree()
    {
        root = std::make_unique<KYBodySliderRoot>(VString("root"), &control);
        a = root->add_child(new KYBodySliderCurve(VString("a"), &control));
        a1 = a->add_child(new KYBodySliderCurve(VString("a1"), &control));
        a11 = a1->add_child(new KYBodySliderCurve(VString("a11"), &control));
        a2 = a->add_child(new KYBodySliderCurve(VString("a2"), &control));
        b = root->add_child(new KYBodySliderCurve(VString("b"), &control));
        // Masks have four rows, one per shape element. The root and a11 keep the empty mask they
        // were made with, and the tests of masked offsets depend on that difference.
        a->element_mask = column({1, 1, 0, 0});
        a1->element_mask = column({0, 1, 0, 0});
        a2->element_mask = column({0, 0, 1, 0});
        b->element_mask = column({0, 0, 0, 1});
        control.tree = root.get();
    }
    // Declared before root, so it is destroyed after it: the nodes hold a plain pointer to this
    // control.
    slidertest::RecordingControl control;
    std::unique_ptr<KYBodySliderBase> root;
    // Plain pointers into the tree under root, for direct access in the tests; this struct does
    // not delete them.
    KYBodySliderBase *a, *a1, *a11, *a2, *b;
};

}  // namespace

TEST(KYBodySliderBase, MadeByNameIsCentredAndLinkingSetsParentAndDepth)
{
    slidertest::RecordingControl control;
    KYBodySliderRoot root(VString("root"), &control);
    EXPECT_EQ(root.slider_value, 0.5);
    EXPECT_EQ(root.offset, 0.0);
    EXPECT_EQ(root.depth, 0);
    EXPECT_EQ(root.disabled_flag, 0.0);
    EXPECT_EQ(root.parent, nullptr);
    EXPECT_EQ(root.control, &control);
    EXPECT_TRUE(root.element_mask.inq_is_empty() && root.origin_vector.inq_is_empty() &&
                root.opacity_mask.inq_is_empty());
    // A null child is refused: the call returns null and the list of children stays empty.
    EXPECT_EQ(root.add_child(nullptr), nullptr);
    EXPECT_TRUE(root.inq_children().empty());
    KYBodySliderBase* c = root.add_child(new KYBodySliderCurve(VString("c"), &control));
    KYBodySliderBase* g = c->add_child(new KYBodySliderCurve(VString("g"), &control));
    EXPECT_EQ(c->depth, 1);
    EXPECT_EQ(g->depth, 2);
    EXPECT_EQ(c->parent, &root);
    EXPECT_EQ(g->parent, c);
    // A subtree linked later takes its depths from where it is linked.
    auto* late = new KYBodySliderCurve(VString("late"), &control);
    // While late is unlinked its depth is 0, so below starts at 1. Linking late under g (depth 2)
    // must renumber the whole subtree, giving 3 and 4, and not just the node passed in.
    KYBodySliderBase* below = late->add_child(new KYBodySliderCurve(VString("below"), &control));
    EXPECT_EQ(below->depth, 1);
    EXPECT_EQ(g->add_child(late), late);
    EXPECT_EQ(late->depth, 3);
    EXPECT_EQ(below->depth, 4);
}

TEST(KYBodySliderBase, QueriesRunInPreOrderAndFindTheFirstMatch)
{
    SmallTree t;
    // The node asked is left out of its own descendants, whereas inq_slider further down does find
    // the node it is called on.
    EXPECT_EQ(names_of(t.root->inq_descendants()), (std::vector<std::string>{"a", "a1", "a11", "a2", "b"}));
    EXPECT_EQ(names_of(t.a->inq_descendants()), (std::vector<std::string>{"a1", "a11", "a2"}));
    EXPECT_TRUE(t.a11->inq_descendants().empty());
    const VStringVector names = t.root->inq_numerical_slider_names();
    ASSERT_EQ(names.inq_no_strings(), 5u);
    EXPECT_EQ(names[0], VString("a"));
    EXPECT_EQ(names[4], VString("b"));
    t.a2->slider_value = 0.25;
    // The values follow the order of the names, root excluded: a2 is fourth in pre-order, so its
    // 0.25 stands at index 3.
    EXPECT_EQ(t.root->inq_slider_values(), (std::vector<double>{0.5, 0.5, 0.5, 0.25, 0.5}));
    EXPECT_EQ(t.root->inq_slider(VString("root")), t.root.get());
    EXPECT_EQ(t.root->inq_slider(VString("a11")), t.a11);
    EXPECT_EQ(t.root->inq_slider(VString("none")), nullptr);
    // The search covers the node and what lies below it, so b does not find its sibling a.
    EXPECT_EQ(t.b->inq_slider(VString("a")), nullptr);
    // Two of one name: the first in pre-order (a1's child before b).
    t.b->name = VString("a11");
    EXPECT_EQ(t.root->inq_slider(VString("a11")), t.a11);
    // With a11 renamed, b is the remaining match. The lookup therefore goes by the names as they
    // are now, not as they were when the nodes were linked.
    t.a11->name = VString("x");
    EXPECT_EQ(t.root->inq_slider(VString("a11")), t.b);
}

TEST(KYBodySliderBase, OffsetVectorListsThisNodeThenItsDescendants)
{
    SmallTree t;
    // The vector has one entry for the node plus one per descendant, so a leaf gives 1 x 1.
    const VArray leaf = t.a11->inq_offset_vector();
    EXPECT_EQ(leaf.inq_no_rows(), 1u);
    EXPECT_EQ(leaf.inq_no_cols(), 1u);
    const double set[6] = {10, 11, 12, 13, 14, 15};
    // An empty mask argument means no restriction: the root and a11 are set too, although their
    // own masks are empty.
    t.root->set_offset_vector(VArray(set, 1, 6), VArray());
    EXPECT_EQ(t.root->offset, 10);
    EXPECT_EQ(t.a->offset, 11);
    EXPECT_EQ(t.a1->offset, 12);
    EXPECT_EQ(t.a11->offset, 13);
    EXPECT_EQ(t.a2->offset, 14);
    EXPECT_EQ(t.b->offset, 15);
    const VArray back = t.root->inq_offset_vector();
    EXPECT_EQ(back.inq_no_rows(), 1u);
    EXPECT_EQ(values_of(back), (std::vector<double>{10, 11, 12, 13, 14, 15}));
    // A column vector of the right count is taken too.
    t.a->set_offset_vector(column({1, 2, 3, 4}), VArray());
    // The call on a takes four values, for a, a1, a11 and a2; the root's 10 and b's 15 lie outside
    // that subtree and stay.
    EXPECT_EQ(values_of(t.root->inq_offset_vector()), (std::vector<double>{10, 1, 2, 3, 4, 15}));
}

TEST(KYBodySliderBase, OffsetsUnderAMaskReachOnlyTheNodesItMeets)
{
    SmallTree t;
    const double set[6] = {10, 11, 12, 13, 14, 15};
    // Row 1: a and a1 meet it; the root and a11 have empty masks and are
    // never set through a mask.
    t.root->set_offset_vector(VArray(set, 1, 6), column({0, 1, 0, 0}));
    // Skipped nodes still use up their place in the vector: a1 gets 12, the entry at its own
    // pre-order position, not the next unused one.
    EXPECT_EQ(values_of(t.root->inq_offset_vector()), (std::vector<double>{0, 11, 12, 0, 0, 0}));
    // A mask of another size meets nothing.
    t.root->set_offset_vector(VArray(set, 1, 6), column({1, 1, 1}));
    EXPECT_EQ(values_of(t.root->inq_offset_vector()), (std::vector<double>{0, 11, 12, 0, 0, 0}));
    // Fills every node again, so that the zeros after the masked reset can come from the reset
    // alone.
    t.root->set_offset_vector(VArray(set, 1, 6), VArray());
    // Reset with row 2: a2 meets it, the root and a11 (empty masks) are
    // reset by every mask.
    t.root->reset_offset_vector(column({0, 0, 1, 0}));
    // The root, a11 and a2 drop from 10, 13 and 14 to 0, while a, a1 and b keep their values. An
    // empty node mask thus works in opposite ways for setting and resetting.
    EXPECT_EQ(values_of(t.root->inq_offset_vector()), (std::vector<double>{0, 11, 12, 0, 0, 15}));
    t.root->reset_offset_vector(VArray());
    EXPECT_EQ(values_of(t.root->inq_offset_vector()), (std::vector<double>(6, 0.0)));
}

TEST(KYBodySliderBase, WronglySizedOffsetsWarnAndChangeNothing)
{
    SmallTree t;
    const double set[6] = {10, 11, 12, 13, 14, 15};
    t.root->set_offset_vector(VArray(set, 1, 6), VArray());
    const VArray before = t.root->inq_offset_vector();
    const double m[6] = {1, 2, 3, 4, 5, 6};
    // Five entries are one too few; the 2 x 3 array has the right count of six but is not a row or
    // column, so the count alone does not suffice; the last is empty.
    for (const VArray& wrong : {VArray(set, 1, 5), VArray(m, 2, 3), VArray()}) {
        visiontest::Messages messages;
        t.root->set_offset_vector(wrong, VArray());
        EXPECT_TRUE(messages.has("KYBodySliderBase::set_offset_vector -- input vector not the correct size\n"));
        EXPECT_EQ(t.root->inq_offset_vector(), before);
    }
}

TEST(KYBodySliderBase, SetSliderValueTellsTheControlBeforeTheChange)
{
    SmallTree t;
    // Writing the field directly bypasses the control, which is why two calls are expected below
    // and not three.
    t.a->slider_value = 0.2;
    t.a->set_slider_value(0.7);
    t.b->disabled_flag = 1.0;
    t.b->set_slider_value(0.1);
    ASSERT_EQ(t.control.calls.size(), 2u);
    EXPECT_EQ(t.control.calls[0].name, "a");
    EXPECT_EQ(t.control.calls[0].value, 0.7);
    EXPECT_FALSE(t.control.calls[0].disabled);
    // The control still sees the old 0.2 on the node during the call, and gets the new 0.7 as an
    // argument.
    EXPECT_EQ(t.control.calls[0].value_at_call, 0.2);
    EXPECT_EQ(t.a->slider_value, 0.7);
    EXPECT_EQ(t.control.calls[1].name, "b");
    EXPECT_TRUE(t.control.calls[1].disabled);
    // The disabled flag is passed on to the control but does not block the change of value.
    EXPECT_EQ(t.b->slider_value, 0.1);
    // Without a control the value just changes.
    t.a1->control = nullptr;
    t.a1->set_slider_value(0.9);
    EXPECT_EQ(t.a1->slider_value, 0.9);
    EXPECT_EQ(t.control.calls.size(), 2u);
}

TEST(KYBodySliderBase, FactoriesMakeOnlyListedNamesWithTheControl)
{
    slidertest::RecordingControl control;
    const VStringVector none;
    const VStringVector slim_only(VString("slim"));
    const VStringVector two(VString("tall"), VString("slim"));
    // An empty list of names admits the name here, while a non-empty list must contain it. The
    // caller owns the slider returned.
    std::unique_ptr<KYBodySliderBase> c(create_curve_slider(VString("slim"), none, &control));
    std::unique_ptr<KYBodySliderBase> s(create_skeleton_slider(VString("slim"), two, &control));
    std::unique_ptr<KYBodySliderBase> m(create_compound_slider(VString("slim"), slim_only, &control));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(c->inq_kind(), SLIDER_KIND_CURVE);
    EXPECT_EQ(s->inq_kind(), SLIDER_KIND_SKELETON);
    EXPECT_EQ(m->inq_kind(), SLIDER_KIND_COMPOUND);
    for (const KYBodySliderBase* n : {c.get(), s.get(), m.get()}) {
        EXPECT_EQ(n->name, VString("slim"));
        EXPECT_EQ(n->control, &control);
        EXPECT_EQ(n->slider_value, 0.5);
        EXPECT_EQ(n->depth, 0);
    }
    // A name missing from a non-empty list gives null, so there is nothing to free.
    EXPECT_EQ(create_curve_slider(VString("curvy"), slim_only, &control), nullptr);
    EXPECT_EQ(create_skeleton_slider(VString("curvy"), two, &control), nullptr);
    EXPECT_EQ(create_compound_slider(VString("built"), slim_only, &control), nullptr);
}

TEST(KYBodySliderBase, RootLeavesTheShapeAndUpdatesEachChild)
{
    SmallTree t;
    auto* a = static_cast<KYBodySliderCurve*>(t.a);
    auto* b = static_cast<KYBodySliderCurve*>(t.b);
    // The arguments are origin, target, mask and the range in unit vectors; a whole step for a is
    // (1, 1, 0, 0), and for b it is 2 in the last row.
    a->set(column({0, 0, 0, 0}), column({1, 1, 0, 0}), a->element_mask, -1, 1);
    b->set(column({0, 0, 0, 0}), column({0, 0, 0, 2}), b->element_mask, -1, 1);
    // For a, (0.5 + 0.5) / (1 + 1) = 0.5 steps; for b, 1 / 2 = 0.5. Both give (0.5 + 1) / 2 =
    // 0.75. The 7 lies in a row neither slider moves, so it must not affect them.
    const VArray shape = column({0.5, 0.5, 7, 1});
    // The root ignores the slider value it is given and hands the shape back as it came.
    EXPECT_EQ(t.root->update_shape_vector_from_slider(shape, 0.9), shape);
    EXPECT_EQ(t.root->inq_shape_vector_at(shape, 0.1), shape);
    t.root->update_slider_from_shape_vector(shape);
    // a at 0.5 unit vectors, b at 0.5: widget (n + 1) / 2 with gamma 1.
    EXPECT_DOUBLE_EQ(a->slider_value, 0.75);
    EXPECT_DOUBLE_EQ(b->slider_value, 0.75);
    // The update passes through the root to its children without changing the root's own value.
    EXPECT_EQ(t.root->slider_value, 0.5);
    EXPECT_EQ(t.root->inq_direction_vector(), VArray());
    EXPECT_EQ(t.root->slider_value_to_unit_vectors(0.3), 0.0);
}
