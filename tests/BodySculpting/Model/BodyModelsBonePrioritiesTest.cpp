#include "BodySculpting/Model/BodyModelsBonePriorities.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using BodySculpting::BodyModel;
using BodySculpting::BodyModelProject;
using BodySculpting::BodyModels;
using BodySculpting::BodyModelsBonePriorities;
using HLXVisionLib::VArray;
using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VPriority;
using HLXVisionLib::VXmlDoc;
using HLXVisionLib::VXmlNode;

namespace {

std::vector<int> range(int from, int to)
{
    std::vector<int> v(static_cast<size_t>(to - from + 1));
    std::iota(v.begin(), v.end(), from);
    return v;
}

std::vector<int> cat(std::vector<std::vector<int>> parts)
{
    std::vector<int> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

VPriority order_of(const std::vector<int>& items)
{
    return VPriority(VArray(std::vector<double>(items.begin(), items.end())));
}

// The spines-at-the-back order of one person: 8, 0-7, 9-14.
const std::vector<int> one_person = cat({{8}, range(0, 7), range(9, 14)});

// A project without data files holding n standing persons side by side,
// original and warped.
std::unique_ptr<BodyModelProject> project_with(unsigned int n, bool warped = true)
{
    auto project = std::make_unique<BodyModelProject>(VImage());
    BodyModels persons;
    bodytest::fill_persons(&persons, n, false);
    project->set_body_models(persons);
    if (warped)
        project->initialise_warped_body_models(true);
    return project;
}

// The standing person of index i with its left elbow folded (the wrist
// brought back beside the shoulder).
std::unique_ptr<BodyModel> folded_left_arm(double dx)
{
    std::vector<VPoint2D> p = bodytest::standing_points();
    p[5] = VPoint2D(255, 215);
    for (VPoint2D& q : p)
        q.x += dx;
    return std::make_unique<BodyModel>(BodySculpting::SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p)),
                                       nullptr);
}

}  // namespace

TEST(BodyModelsBonePriorities, WithoutPersonsTheOrderStaysEmpty)
{
    auto project = project_with(0);
    BodyModelsBonePriorities* p = project->inq_bone_priorities();
    EXPECT_FALSE(p->inq_is_initialised());
    p->initialise_spines_to_back(true);
    EXPECT_FALSE(p->inq_is_initialised());
    EXPECT_EQ(p->inq().inq_no_items(), 0);
    EXPECT_FALSE(p->inq_is_initialised());
    // No project at all: the same, without a crash.
    BodyModelsBonePriorities orphan(nullptr);
    EXPECT_EQ(orphan.inq().inq_no_items(), 0);
    orphan.flip_x();
    orphan.set(order_of({1, 0}), true);
    EXPECT_EQ(orphan.inq_order().inq_order(), (std::vector<int>{1, 0}));
}

TEST(BodyModelsBonePriorities, SpinesGoToTheBackAndEveryPersonGetsItsShare)
{
    auto project = project_with(2);
    BodyModelsBonePriorities* p = project->inq_bone_priorities();
    // The first query initialises.
    EXPECT_EQ(p->inq().inq_order(), cat({{23, 8}, range(0, 7), range(9, 22), range(24, 29)}));
    EXPECT_TRUE(p->inq_is_initialised());
    for (unsigned int i = 0; i < 2; ++i) {
        EXPECT_EQ(p->inq(static_cast<int>(i)).inq_order(), one_person) << i;
        EXPECT_EQ(project->inq_body_model(i)->inq_bone_priorities().inq_order(), one_person) << i;
        EXPECT_EQ(project->inq_warped_body_model(i)->inq_bone_priorities().inq_order(), one_person) << i;
    }
    {
        visiontest::Messages m;
        EXPECT_EQ(p->inq(-1).inq_no_items(), 0);
        EXPECT_EQ(m.count(), 1u);
    }
    // Not forced: a held order stays; forced: it is rebuilt.
    p->set(order_of(range(0, 29)), true);
    p->initialise_spines_to_back(false);
    EXPECT_EQ(p->inq_order().inq_order(), range(0, 29));
    EXPECT_EQ(project->inq_body_model(1)->inq_bone_priorities().inq_order(), range(0, 14));
    p->initialise_spines_to_back(true);
    EXPECT_EQ(p->inq_order().inq_order(), cat({{23, 8}, range(0, 7), range(9, 22), range(24, 29)}));
    EXPECT_EQ(project->inq_body_model(1)->inq_bone_priorities().inq_order(), one_person);
}

// A person added after the order was made takes the place the initial
// order gives a last person (the order made afresh for both), without a
// warning, and gets its share; a person from a face likewise.
TEST(BodyModelsBonePriorities, APersonAddedLaterTakesItsPlaceInTheOrder)
{
    auto project = project_with(0);
    const auto first = bodytest::standing_model_at(0, 1.0, false);
    const auto second = bodytest::standing_model_at(300, 1.0, false);
    ASSERT_TRUE(project->add_new_body(first.get()));
    EXPECT_EQ(project->inq_bone_priorities()->inq_order().inq_order(), one_person);
    // The front-most bone of the first person moved back: a held order, not
    // the initial one, which the new person joins.
    VPriority moved = project->inq_bone_priorities()->inq_order();
    moved.send_to_back(14);
    project->inq_bone_priorities()->set(moved, true);
    const std::vector<int> held = project->inq_bone_priorities()->inq_order().inq_order();
    {
        visiontest::Messages m;
        ASSERT_TRUE(project->add_new_body(second.get()));
        EXPECT_EQ(m.count(), 0u) << (m.count() ? m.texts()[0] : "");
    }
    std::vector<int> expected = cat({{23}, held, range(15, 22), range(24, 29)});
    EXPECT_EQ(project->inq_bone_priorities()->inq_order().inq_order(), expected);
    EXPECT_EQ(project->inq_body_model(1)->inq_bone_priorities().inq_order(), one_person);
    // From scratch the two persons' order is the same as adding to the
    // initial one.
    auto fresh = project_with(2, false);
    fresh->inq_bone_priorities()->initialise_spines_to_back(true);
    auto grown = project_with(0);
    ASSERT_TRUE(grown->add_new_body(first.get()));
    ASSERT_TRUE(grown->add_new_body(second.get()));
    EXPECT_EQ(grown->inq_bone_priorities()->inq_order().inq_order(),
              fresh->inq_bone_priorities()->inq_order().inq_order());

    // A person from a face joins an order made before, and does not make
    // one that was not.
    HLXFaceLib::VFaceResult face;
    face.rect = HLXVisionLib::VRect(VPoint2D(900, 100), 40, 40, 0.0);
    {
        visiontest::Messages m;
        ASSERT_TRUE(grown->add_new_body(face));
        EXPECT_EQ(m.count(), 0u);
    }
    EXPECT_EQ(grown->inq_bone_priorities()->inq_order().inq_no_items(), 45);
    EXPECT_EQ(grown->inq_body_model(2)->inq_bone_priorities().inq_order(), one_person);
    auto unordered = project_with(1, false);
    ASSERT_TRUE(unordered->add_new_body(face));
    EXPECT_FALSE(unordered->inq_bone_priorities()->inq_is_initialised());
}

TEST(BodyModelsBonePriorities, AcuteUpperArmJoinsItsLowerArm)
{
    // Bone 4 of the second person (item 19) is folded; bone 6 is item 21.
    struct Case {
        const char* name;
        std::vector<int> order;
        std::vector<int> expected;
    };
    const std::vector<int> first = range(0, 14);
    const Case cases[] = {
        // From behind: 19 at place 19 goes to 21's place (21); 20 and 21
        // move back a place.
        {"from behind", cat({first, range(15, 29)}), cat({first, {15, 16, 17, 18, 20, 21, 19}, range(22, 29)})},
        // From in front: 19 goes back to 21's place; 21 and 20 move forward.
        {"from in front", cat({first, {15, 16, 17, 18, 21, 20, 22, 19}, range(23, 29)}),
         cat({first, {15, 16, 17, 18, 19, 21, 20, 22}, range(23, 29)})},
    };
    for (const Case& c : cases) {
        auto project = project_with(0, false);
        BodyModels persons;
        persons.push_back(bodytest::standing_model_at(0, 1.0, false).release());
        persons.push_back(folded_left_arm(300).release());
        project->set_body_models(persons);
        project->initialise_warped_body_models(true);
        ASSERT_TRUE(project->inq_body_model(1)->inq_skeleton()->inq_edges()[4]->inq_acute_parent());
        ASSERT_FALSE(project->inq_body_model(0)->inq_skeleton()->inq_edges()[4]->inq_acute_parent());
        BodyModelsBonePriorities* p = project->inq_bone_priorities();
        p->set(order_of(c.order), true);
        EXPECT_EQ(p->inq_order().inq_order(), c.expected) << c.name;
        const int upper = p->inq_order().inq_priority(19), lower = p->inq_order().inq_priority(21);
        EXPECT_EQ(std::abs(upper - lower), 1) << c.name;
        // Each person's share follows, in both lists.
        const std::vector<int> share = p->inq_order().inq_subset(15, 29).inq_order();
        EXPECT_EQ(project->inq_body_model(1)->inq_bone_priorities().inq_order(), share) << c.name;
        EXPECT_EQ(project->inq_warped_body_model(1)->inq_bone_priorities().inq_order(), share) << c.name;
        EXPECT_EQ(project->inq_body_model(0)->inq_bone_priorities().inq_order(), first) << c.name;
    }
}

TEST(BodyModelsBonePriorities, AcuteLowerArmJoinsItsUpperArm)
{
    auto project = project_with(0, false);
    BodyModels persons;
    persons.push_back(folded_left_arm(0).release());
    project->set_body_models(persons);
    ASSERT_TRUE(project->inq_body_model(0)->inq_skeleton()->inq_edges()[6]->inq_acute_child());
    BodyModelsBonePriorities* p = project->inq_bone_priorities();
    // Bone 6 at place 0 goes to bone 4's place (5); 0-4 move back a place.
    const std::vector<int> given = cat({{6}, range(0, 5), range(7, 14)});
    p->set(order_of(given), false);
    EXPECT_EQ(p->inq_order().inq_order(), cat({range(0, 4), {6, 5}, range(7, 14)}));
    // The other direction moves bone 4 back to bone 6's place instead.
    p->set(order_of(given), true);
    EXPECT_EQ(p->inq_order().inq_order(), cat({{4, 6}, range(0, 3), {5}, range(7, 14)}));
}

TEST(BodyModelsBonePriorities, MirroringExchangesLeftAndRightInPlace)
{
    auto project = project_with(2);
    BodyModelsBonePriorities* p = project->inq_bone_priorities();
    const std::vector<int> before = p->inq().inq_order();
    const std::vector<int> own = project->inq_body_model(1)->inq_bone_priorities().inq_order();
    p->flip_x();
    const std::vector<int> after = p->inq_order().inq_order();
    ASSERT_EQ(after.size(), before.size());
    const int mirror[] = {0, 1, 3, 2, 5, 4, 7, 6, 8, 10, 9, 12, 11, 14, 13};
    for (size_t k = 0; k < before.size(); ++k)
        EXPECT_EQ(after[k], (before[k] / 15) * 15 + mirror[before[k] % 15]) << k;
    // Items 17 and 18 of the second person exchange places.
    EXPECT_EQ(p->inq_order().inq_priority(17), VPriority(order_of(before)).inq_priority(18));
    EXPECT_EQ(p->inq_order().inq_priority(28), VPriority(order_of(before)).inq_priority(29));
    // The persons' own orders stay.
    EXPECT_EQ(project->inq_body_model(1)->inq_bone_priorities().inq_order(), own);
    p->flip_x();
    EXPECT_EQ(p->inq_order().inq_order(), before);
}

TEST(BodyModelsBonePriorities, StoredFormsReadBack)
{
    auto project = project_with(2);
    BodyModelsBonePriorities* p = project->inq_bone_priorities();
    std::vector<int> stored = range(0, 29);
    std::reverse(stored.begin(), stored.end());
    p->set(order_of(stored), true);
    ASSERT_EQ(p->inq_order().inq_order(), stored);

    // Stream: big-endian count then items; reading does not touch the
    // persons' own orders, and the next query does not initialise again.
    ZData data;
    {
        ZWMemory out(&data);
        p->write_to_stream(out);
    }
    ASSERT_EQ(data.inq_nbytes(), 4 + 30 * 4);
    EXPECT_EQ(data.inq_data()[3], 30);
    EXPECT_EQ(data.inq_data()[7], 29);
    auto other = project_with(2);
    BodyModelsBonePriorities* q = other->inq_bone_priorities();
    {
        ZRMemory in(data);
        EXPECT_TRUE(q->read_from_stream(in));
    }
    EXPECT_EQ(q->inq_order().inq_order(), stored);
    EXPECT_EQ(other->inq_body_model(0)->inq_bone_priorities().inq_no_items(), 0);
    EXPECT_EQ(q->inq(0).inq_order(), p->inq(0).inq_order());
    EXPECT_EQ(q->inq_order().inq_order(), stored);

    // Vision file: read ends with the persons' shares.
    kytest::ScratchDir dir;
    const HLXVisionLib::VString path(dir.file("order.bin").c_str());
    {
        VFile f(path, VFile::WRITE);
        EXPECT_TRUE(p->write(&f));
    }
    auto third = project_with(2);
    {
        VFile f(path, VFile::READ);
        EXPECT_TRUE(third->inq_bone_priorities()->read(&f));
    }
    EXPECT_EQ(third->inq_bone_priorities()->inq_order().inq_order(), stored);
    EXPECT_EQ(third->inq_warped_body_model(1)->inq_bone_priorities().inq_order(), p->inq(1).inq_order());

    // XML: "priorities" with "indices"; a missing property leaves the order.
    VXmlDoc doc;
    doc.set_root(p->write_to_xml(doc));
    const VXmlNode node = doc.inq_root();
    EXPECT_EQ(std::string(node.inq_name().to_std_string()), "priorities");
    EXPECT_TRUE(node.inq_field_exists("indices") || node.inq_child_exists("indices"));
    auto fourth = project_with(2);
    EXPECT_TRUE(fourth->inq_bone_priorities()->read_from_xml(node));
    EXPECT_EQ(fourth->inq_bone_priorities()->inq_order().inq_order(), stored);
    VXmlNode bare(doc, "priorities");
    EXPECT_TRUE(fourth->inq_bone_priorities()->read_from_xml(bare));
    EXPECT_EQ(fourth->inq_bone_priorities()->inq_order().inq_order(), stored);
}

TEST(BodyModelsBonePriorities, BadStoredOrdersAreRefused)
{
    auto project = project_with(1);
    BodyModelsBonePriorities* p = project->inq_bone_priorities();
    const std::vector<int> held = p->inq().inq_order();
    struct Case {
        const char* name;
        std::vector<int> items;
        int cut;  // bytes dropped from the end
    };
    const Case cases[] = {
        {"repeated item", {0, 1, 1}, 0},
        {"negative item", {0, -3, 2}, 0},
        {"cut short", {0, 1, 2}, 2},
    };
    for (const Case& c : cases) {
        ZData data;
        {
            ZWMemory out(&data);
            out.put(static_cast<int>(c.items.size()));
            for (int i : c.items)
                out.put(i);
        }
        ZData cut(data.inq_data(), data.inq_nbytes() - c.cut);
        visiontest::Messages m;
        ZRMemory in(cut);
        EXPECT_FALSE(p->read_from_stream(in)) << c.name;
        EXPECT_FALSE(in.is_good()) << c.name;
        EXPECT_GE(m.count(), 1u) << c.name;
        EXPECT_EQ(p->inq_order().inq_order(), held) << c.name;
    }
    // A count far beyond the bytes: refused before anything is allocated.
    ZData huge;
    {
        ZWMemory out(&huge);
        out.put(0x7fffffff);
        out.put(1);
    }
    {
        visiontest::Messages m;
        ZRMemory in(huge);
        EXPECT_FALSE(p->read_from_stream(in));
    }
    EXPECT_EQ(p->inq_order().inq_order(), held);

    // The same in the vision file and XML forms.
    kytest::ScratchDir dir;
    const HLXVisionLib::VString path(dir.file("bad.bin").c_str());
    {
        VFile f(path, VFile::WRITE);
        f.write(std::vector<int>{3, 3});
    }
    {
        visiontest::Messages m;
        VFile f(path, VFile::READ);
        EXPECT_FALSE(p->read(&f));
        EXPECT_EQ(m.count(), 1u);
    }
    VXmlDoc doc;
    doc.set_root(order_of({0, 0}).write_to_xml(doc));
    {
        visiontest::Messages m;
        EXPECT_FALSE(p->read_from_xml(doc.inq_root()));
    }
    EXPECT_EQ(p->inq_order().inq_order(), held);
}

TEST(BodyModelsBonePriorities, AShareWithoutEveryBoneIsEmpty)
{
    auto project = project_with(2);
    BodyModelsBonePriorities* p = project->inq_bone_priorities();
    // The first person lacks bone 14 (its place taken by an item beyond the
    // persons); the second person's share is whole.
    std::vector<int> order = cat({range(0, 13), {40}, range(15, 29)});
    visiontest::Messages m;
    p->set(order_of(order), true);
    EXPECT_EQ(p->inq_order().inq_order(), order);
    EXPECT_EQ(project->inq_body_model(0)->inq_bone_priorities().inq_no_items(), 0);
    EXPECT_EQ(project->inq_warped_body_model(0)->inq_bone_priorities().inq_no_items(), 0);
    EXPECT_EQ(project->inq_body_model(1)->inq_bone_priorities().inq_order(), range(0, 14));
    EXPECT_EQ(p->inq(0).inq_no_items(), 0);
    EXPECT_TRUE(m.has("BodyModelsBonePriorities::inq -- the order does not hold every bone of person 0 once\n"));
    // Repeated items given through set: the same.
    p->set(order_of(cat({range(0, 13), {13}, range(15, 29)})), true);
    EXPECT_EQ(project->inq_body_model(0)->inq_bone_priorities().inq_no_items(), 0);
}
