// The body models collection: ownership through copies, assignment and the
// deletions, the gathering queries and lookups over persons, the bulges
// setters, and the stream, curve-statistics, binary and XML forms with the
// records a reader refuses leaving the collection as it was.
#include "BodySculpting/Model/BodyModels.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveEstimator.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Model/Bulges.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "tests/BodySculpting/Curves/BodyCurveSetTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/BodySculpting/Model/BulgesTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace bodytest;

namespace {

// Only compared, never followed.
BodyModelProject* const project_a = reinterpret_cast<BodyModelProject*>(0x1000);
// The two addresses differ so that a test can tell a project that was kept from one that was taken
// over.
BodyModelProject* const project_b = reinterpret_cast<BodyModelProject*>(0x2000);

// ZData counts in int, so the size is narrowed here; a buffer passed in must hold fewer than 2^31
// bytes.
ZData data_of(const std::vector<unsigned char>& b)
{
    return ZData(b.data(), static_cast<int>(b.size()));
}

// Ties the reader's return value to the state of the stream: a refusal has to leave the stream bad
// and a success has to leave it good. Callers test the returned flag, and this second check comes
// with it.
bool read_stream(const std::vector<unsigned char>& b, BodyModels* m)
{
    // A named local, declared before the reader, so that the bytes outlive the ZRMemory that is
    // built on them.
    const ZData data = data_of(b);
    ZRMemory in(data);
    const bool ok = m->read_from_stream(in);
    EXPECT_EQ(ok, in.is_good());
    return ok;
}

// Forges a collection stream: a count of the caller's choice in front of raw person records. The
// count goes through ZWMemory, so it gets the byte order and size the library itself writes, and
// it need not agree with the records behind it.
std::vector<unsigned char> count_then(int count, const std::vector<unsigned char>& rest)
{
    ZData data;
    {
        // The writer lives in a block of its own, so its destructor has run before the bytes are
        // taken out of data.
        ZWMemory out(&data);
        out.put(count);
    }
    std::vector<unsigned char> b(data.inq_data(), data.inq_data() + data.inq_nbytes());
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// One person's record without a count in front. Passed to count_then with a count of 1 it makes a
// whole collection stream.
std::vector<unsigned char> person_bytes(const BodyModel& p)
{
    ZData data;
    {
        ZWMemory out(&data);
        p.write_to_stream(out);
    }
    return std::vector<unsigned char>(data.inq_data(), data.inq_data() + data.inq_nbytes());
}

// A fingerprint of a person. fill_persons moves its persons along x only, 300 pixels apart, so the
// x values tell them apart where the y values would be the same.
std::vector<double> joint_xs(const BodyModel* p)
{
    std::vector<double> x;
    for (const SkeletonVertex* v : p->inq_skeleton()->inq_vertices())
        x.push_back(v->position.x);
    return x;
}

// Each set of each person under a prior of its own, so that no two
// collections' sets look alike by accident.
void shape_sets(BodyModels* m, double shift)
{
    // Runs on over all sets of all persons instead of starting again for each person. With two
    // persons of five sets the mean is raised by shift for the first set and by shift + 0.27 for
    // the last.
    int k = 0;
    for (BodyCurveSet* set : m->inq_curve_sets()) {
        std::vector<int> segments;
        // The segment counts come from the set's own curves, so that the prior gets the number of
        // dimensions that the positioner of this set works with.
        for (BodyCurve* c : set->inq_curves())
            segments.push_back(c->params.no_splines);
        VProbModelMVarGauss g = smooth_prior(segments);
        g.set_mean(g.inq_mean() + (shift + 0.03 * k++));
        // The order matters: the new Gaussian is set first, then stored as the original that the
        // statistics test compares, and last the curves are laid out from it. Laying out first
        // would leave curves that belong to the former prior.
        set->inq_curve_positioner()->set_gaussian(g);
        set->inq_curve_positioner()->copy_gaussian_to_original();
        set->inq_curve_positioner()->update_curve_set();
    }
}

}  // namespace

// Two collections count as equal here when their stream bytes are equal, because the pointers of a
// deep copy have to differ. Projects are compared separately: the bytes agree even between
// collections of different projects.
TEST(BodyModels, CopiesAreDeepAndAssignmentKeepsItselfAndEmptyTargets)
{
    BodyModels a(project_a);
    fill_persons(&a, 3);
    const std::vector<unsigned char> bytes = stream_bytes(a);

    BodyModels b(a);
    EXPECT_EQ(b.inq_project(), project_a);
    // An ASSERT, since the loops below index three persons and would otherwise follow null
    // pointers.
    ASSERT_EQ(b.inq_no_body_models(), 3u);
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_NE(b[i], a[i]);
    EXPECT_EQ(stream_bytes(b), bytes);
    // The copy's curves point at the copy's own bones.
    for (unsigned int i = 0; i < 3; ++i)
        for (const BodyCurve* c : b[i]->inq_curves())
            EXPECT_EQ(c->inq_bone(), b[i]->inq_skeleton()->inq_edge(c->params.bone_name));

    // The second argument wins over the source's project, unlike in the plain copy above.
    BodyModels c(a, project_b);
    EXPECT_EQ(c.inq_project(), project_b);
    EXPECT_EQ(stream_bytes(c), bytes);

    // Changing the copy leaves the source alone.
    b[0]->inq_skeleton()->inq_vertex(0u)->position.x += 10.0;
    // The bytes were taken before the copy's joint was moved by 10 pixels, so a skeleton shared
    // between the two collections would show up as a difference.
    EXPECT_EQ(stream_bytes(a), bytes);

    // Assignment replaces persons and takes the source's project.
    BodyModels d(project_b);
    // The target starts with one person and another project, so the assignment has to drop a
    // person as well as add three.
    fill_persons(&d, 1);
    d = a;
    EXPECT_EQ(d.inq_project(), project_a);
    EXPECT_EQ(stream_bytes(d), bytes);

    // Itself, and empty to empty, change nothing, not even the project.
    const BodyModel* first = a[0];
    // The address of the first person has to survive as well as its contents: an assignment that
    // emptied its target first would destroy its own source.
    a = *&a;
    EXPECT_EQ(a[0], first);
    EXPECT_EQ(stream_bytes(a), bytes);
    // Both are empty but differ in project, which makes the skipped assignment visible. Compare d
    // = a above, where the target did take the project of the source.
    BodyModels e1(project_a), e2(project_b);
    e1 = e2;
    EXPECT_EQ(e1.inq_project(), project_a);

    // A copy of an empty collection is empty with the source's project.
    BodyModels e3(e2);
    EXPECT_EQ(e3.inq_no_body_models(), 0u);
    EXPECT_EQ(e3.inq_project(), project_b);

    // The copy without skin maps.
    ASSERT_TRUE(a[1]->inq_skin_map() != nullptr);
    // The clone comes back as a raw pointer that the caller has to delete, hence the unique_ptr.
    std::unique_ptr<BodyModels> lean(a.clone_to_new_without_skin_map());
    EXPECT_EQ(lean->inq_project(), project_a);
    ASSERT_EQ(lean->inq_no_body_models(), 3u);
    EXPECT_FALSE((*lean)[1]->inq_has_skin_map());
    // Equal bytes although person 1 has lost its skin map: the map is no part of the stream form,
    // so a stream comparison cannot notice that it is missing.
    EXPECT_EQ(stream_bytes(*lean), bytes);

    // Clearing removes the persons but leaves the collection attached to its project.
    a.clear();
    EXPECT_EQ(a.inq_no_body_models(), 0u);
    EXPECT_EQ(a.inq_project(), project_a);
}

TEST(BodyModels, AccessAndDeletion)
{
    BodyModels m;
    fill_persons(&m, 3);
    // Taken by value before the deletions, because the indices shift and the deleted persons can
    // no longer be read.
    const std::vector<double> x0 = joint_xs(m[0]), x2 = joint_xs(m[2]);
    {
        // Messages gathers the warnings given during its lifetime. Two lookups out of range, one
        // through the operator and one through the const query, have to give one warning each.
        visiontest::Messages msg;
        EXPECT_EQ(m[3], nullptr);
        const BodyModels& cm = m;
        EXPECT_EQ(cm.inq_body_model(7), nullptr);
        EXPECT_EQ(msg.count(), 2u);
        EXPECT_TRUE(msg.has("BodyModels::inq -- index out of range\n"));
    }
    // An index equal to the count, or below zero, changes nothing.
    m.delete_body_model(3);
    m.delete_body_model(-1);
    EXPECT_EQ(m.inq_no_body_models(), 3u);
    // Deleting the middle person keeps the order of the others.
    m.delete_body_model(1);
    ASSERT_EQ(m.inq_no_body_models(), 2u);
    EXPECT_EQ(joint_xs(m[0]), x0);
    // The person that was at index 2 has moved down to index 1.
    EXPECT_EQ(joint_xs(m[1]), x2);
    m.delete_last_model();
    ASSERT_EQ(m.inq_no_body_models(), 1u);
    EXPECT_EQ(joint_xs(m[0]), x0);
    // One person is left for two calls, so the second call meets an empty collection and has to do
    // nothing.
    m.delete_last_model();
    m.delete_last_model();
    EXPECT_EQ(m.inq_no_body_models(), 0u);

    // A person is held once: a second push of the same pointer is refused.
    BodyModel* p = standing_model().release();
    // From here on the collection owns p. Were the pointer held twice, the person would be deleted
    // twice when the collection goes.
    m.push_back(p);
    {
        visiontest::Messages msg;
        m.push_back(p);
        m.push_back(nullptr);
        // The repeated pointer and the null pointer are refused with one warning each.
        EXPECT_EQ(msg.count(), 2u);
    }
    EXPECT_EQ(m.inq_no_body_models(), 1u);
}

// The gathered vectors are the persons' own vectors joined in person order, so an item's place is
// person * items per person + its own index. The checks pick places in the middle, where a wrong
// order or a wrong stride would show.
TEST(BodyModels, GatheringQueriesFollowPersonOrder)
{
    BodyModels m;
    fill_persons(&m, 3);
    const std::vector<Skeleton*> sk = m.inq_skeletons();
    ASSERT_EQ(sk.size(), 3u);
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(sk[i], m[i]->inq_skeleton());

    const std::vector<SkeletonEdge*> bones = m.inq_skeleton_bones();
    const std::vector<SkeletonVertex*> joints = m.inq_skeleton_vertices();
    const size_t nb = sk[0]->inq_edges().size(), nj = sk[0]->inq_vertices().size();
    ASSERT_EQ(bones.size(), 3 * nb);
    ASSERT_EQ(joints.size(), 3 * nj);
    // Place nb + 4 is bone 4 of person 1; with 15 bones to a person that is 19. In the same way 2
    // * nj is joint 0 of person 2.
    EXPECT_EQ(bones[nb + 4], sk[1]->inq_edge(4u));
    EXPECT_EQ(joints[2 * nj], sk[2]->inq_vertex(0u));

    const VPoint2DVec faces = m.inq_face_points();
    // Two face points to a person: person 1 has places 2 and 3.
    ASSERT_EQ(faces.inq_no_points(), 6u);
    for (unsigned int i = 0; i < 3; ++i) {
        const VPoint2DVec own = m[i]->inq_face_points();
        EXPECT_EQ(faces[2 * i], own[0]);
        EXPECT_EQ(faces[2 * i + 1], own[1]);
    }

    // The factor stretches width and height about the centre, which stays where it was.
    const std::vector<VRect> boxes = m.inq_face_boxes(1.5);
    ASSERT_EQ(boxes.size(), 3u);
    for (unsigned int i = 0; i < 3; ++i) {
        const VRect& r = m[i]->inq_face()->inq_face_rect();
        EXPECT_NEAR(boxes[i].width, 1.5 * r.width, 1e-9);
        EXPECT_NEAR(boxes[i].height, 1.5 * r.height, 1e-9);
        EXPECT_NEAR(boxes[i].center.x, r.center.x, 1e-9);
        EXPECT_NEAR(boxes[i].center.y, r.center.y, 1e-9);
    }

    const std::vector<BodyCurveSet*> sets = m.inq_curve_sets();
    // Three persons with five sets each. Place 7 is 1 * 5 + 2, that is set 2 of person 1.
    ASSERT_EQ(sets.size(), 15u);
    EXPECT_EQ(sets[7], m[1]->inq_curve_set(2u));
    // With an index the query takes that one set from each person. Valid indices are 0 to 4; 5 and
    // -1 give an empty vector and not an error value.
    const std::vector<BodyCurveSet*> spines = m.inq_curve_sets(2);
    ASSERT_EQ(spines.size(), 3u);
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(spines[i], m[i]->inq_curve_set(2u));
    EXPECT_TRUE(m.inq_curve_sets(5).empty());
    EXPECT_TRUE(m.inq_curve_sets(-1).empty());

    const std::vector<BodyCurve*> curves = m.inq_curves();
    const size_t per = m[0]->inq_curves().size();
    ASSERT_EQ(curves.size(), 3 * per);
    EXPECT_EQ(curves[per], m[1]->inq_curves()[0]);
    EXPECT_EQ(m.inq_curves_contours().inq_size(), 3 * per);

    // Bulges are made where absent; the copies and proportions follow them.
    EXPECT_FALSE(m[0]->inq_has_bulges());
    // This query changes the persons: it creates Bulges objects where there were none. The check
    // that person 0 has no bulges therefore has to stand before it.
    const std::vector<Bulges*> bulges = m.inq_bulges();
    ASSERT_EQ(bulges.size(), 3u);
    EXPECT_TRUE(m[0]->inq_has_bulges());
    EXPECT_EQ(bulges[2], m[2]->inq_bulges());
}

// The lookups go by the address of a curve or set and not by its contents, so an equal-looking set
// of another person is a different set.
TEST(BodyModels, LookupsMapCurvesAndSetsToPersons)
{
    BodyModels m;
    fill_persons(&m, 3);
    BodyCurveSet* third_of_person_2 = m[2]->inq_curve_set(2u);
    EXPECT_EQ(m.inq_body_model_index(third_of_person_2), 2);
    EXPECT_EQ(m.inq_curve_set_index(third_of_person_2), 2);
    // Person 2's set 2 gives the answer 2 from both lookups and could hide a mix-up. For set 4 of
    // person 1 the person index would be 1, so 4 can only be the set index.
    EXPECT_EQ(m.inq_curve_set_index(m[1]->inq_curve_set(4u)), 4);

    // A set of another collection is found in none of these persons, even
    // when it looks the same.
    auto stranger = standing_model();
    {
        visiontest::Messages msg;
        EXPECT_EQ(m.inq_body_model_index(stranger->inq_curve_set(0u)), -1);
        EXPECT_EQ(m.inq_curve_set_index(stranger->inq_curve_set(0u)), -1);
        EXPECT_EQ(m.inq_curve_set(stranger->inq_curves()[0]), nullptr);
        // The three failed lookups warn once each; the first two return -1 and the last one null.
        EXPECT_EQ(msg.count(), 3u);
        EXPECT_TRUE(msg.has("BodyModels::inq_body_model_index -- curve set not found\n"));
        EXPECT_TRUE(msg.has("BodyModels::inq_curve_set() -- cannot find curve set\n"));
    }
    BodyCurve* c = m[1]->inq_curve_set(3u)->inq_curves()[1];
    EXPECT_EQ(m.inq_curve_set(c), m[1]->inq_curve_set(3u));

    // Global bone indices: the curve's bone among person p's bones 0-14.
    const std::vector<BodyCurve*> curves = m.inq_curves();
    // Counts the hits of the branch below, so that the check for 19 cannot be passed over in
    // silence if no curve lies on that bone.
    int found = 0;
    for (size_t k = 0; k < curves.size(); ++k) {
        if (curves[k]->inq_bone() == m[1]->inq_skeleton()->inq_edge(4u)) {
            // Bone 4 of person 1: 1 * 15 + 4 = 19.
            EXPECT_EQ(m.inq_bone_index(static_cast<int>(k)), 19);
            ++found;
        }
        const int g = m.inq_bone_index(static_cast<int>(k));
        ASSERT_GE(g, 0);
        // Takes the global index apart again, 19 into person 19 / 15 = 1 and bone 19 % 15 = 4, and
        // requires the very bone the curve points at.
        EXPECT_EQ(m[static_cast<unsigned int>(g / 15)]->inq_skeleton()->inq_edge(static_cast<unsigned int>(g % 15)),
                  curves[k]->inq_bone());
    }
    EXPECT_GT(found, 0);
    {
        visiontest::Messages msg;
        // The curve count itself is the first index past the end; -1 is the first one below the
        // range.
        EXPECT_EQ(m.inq_bone_index(static_cast<int>(curves.size())), -1);
        EXPECT_EQ(m.inq_bone_index(-1), -1);
        EXPECT_TRUE(msg.has("BodyModels::inq_curve_priority -- index out of range\n"));
    }
    // A curve pointed at a bone of no skeleton of the collection.
    curves[0]->set_bone(stranger->inq_skeleton()->inq_edge(0u));
    // The curve index is valid here; the lookup fails because the bone is not found. This comes
    // last, as curve 0 now points outside its own collection.
    EXPECT_EQ(m.inq_bone_index(0), -1);
}

// An empty collection counts as initialised, since no person in it lacks curve sets, and its
// longest bone and its number of constraints are zero.
TEST(BodyModels, WholeCollectionQueries)
{
    BodyModels m;
    EXPECT_TRUE(m.inq_curves_initialised());
    EXPECT_EQ(m.inq_longest_bone_length(), 0.0);
    EXPECT_EQ(m.inq_no_constraints(), 0u);

    m.push_back(standing_model_at(0.0).release());
    // Scaled by 2, so the longest bone belongs to the second person. A query that looked at the
    // first person alone would return half the length.
    m.push_back(standing_model_at(400.0, 2.0).release());
    double longest = 0.0;
    for (const SkeletonEdge* e : m[1]->inq_skeleton()->inq_edges())
        longest = std::max(longest, e->inq_length());
    EXPECT_GT(longest, 0.0);
    EXPECT_DOUBLE_EQ(m.inq_longest_bone_length(), longest);

    m[0]->inq_curves()[2]->constrained_points.push_back(VPoint2D(1, 2));
    m[1]->inq_curves()[0]->constrained_points.push_back(VPoint2D(3, 4));
    m[1]->inq_curves()[0]->constrained_points.push_back(VPoint2D(5, 6));
    // One point on person 0 and two on a curve of person 1 add up to 3.
    EXPECT_EQ(m.inq_no_constraints(), 3u);

    // One person without curve sets; init_curve_sets gives it the table's
    // and leaves the other's as they are.
    m.push_back(new BodyModel(standing_skeleton(), nullptr));
    // One person without sets is enough to make the whole collection uninitialised.
    EXPECT_FALSE(m.inq_curves_initialised());
    BodyCurveSet* kept = m[0]->inq_curve_set(0u);
    m.init_curve_sets();
    EXPECT_TRUE(m.inq_curves_initialised());
    EXPECT_EQ(m[0]->inq_curve_set(0u), kept);
    EXPECT_EQ(m[2]->inq_no_curve_sets(), 5u);
    // Remembered by address: the second call has to find the sets present and not build new ones
    // that look the same.
    BodyCurveSet* made = m[2]->inq_curve_set(1u);
    m.init_curve_sets();
    EXPECT_EQ(m[2]->inq_curve_set(1u), made);

    // With an estimator only the new person's sets are fitted: one without a
    // picture refuses each of them once (with a warning) and changes none.
    m.push_back(new BodyModel(standing_skeleton(), nullptr));
    BodyCurveEstimator no_picture;
    {
        visiontest::Messages msg;
        m.init_curve_sets(&no_picture);
        // One warning at least for each of the five sets of the new person.
        EXPECT_GE(msg.count(), 5u);
    }
    // The sets exist although no fit succeeded. That is why the next call is silent: no person is
    // without sets any more, so the estimator has nothing to do.
    EXPECT_EQ(m[3]->inq_no_curve_sets(), 5u);
    EXPECT_EQ(m[2]->inq_curve_set(1u), made);
    {
        visiontest::Messages msg;
        m.init_curve_sets(&no_picture);
        EXPECT_EQ(msg.count(), 0u);
    }

    // Without a project there are no statistics to compute.
    {
        visiontest::Messages msg;
        m.compute_curve_stats();
        EXPECT_TRUE(msg.has("BodyModels::compute_curve_stats -- project not specified"));
    }
}

// Bulges go to persons by position in the vector, so the vector needs as many entries as there are
// persons. A mismatch has to be found before anything is assigned.
TEST(BodyModels, BulgesAreSetPersonByPerson)
{
    BodyModels m;
    fill_persons(&m, 2);
    const Bulges two = two_bulges();
    {
        visiontest::Messages msg;
        EXPECT_FALSE(m.set_bulges(std::vector<Bulges>{two}));
        EXPECT_TRUE(msg.has("BodyModels::set_bulges -- size of vectors don't match"));
    }
    // Person 0 would hold the two bulges by now if the setter had begun to assign before it
    // compared the sizes.
    EXPECT_EQ(m[0]->inq_bulges()->inq_size(), 0u);
    // An empty entry for person 0 and a filled one for person 1, so that entries given to the
    // wrong person would show.
    EXPECT_TRUE(m.set_bulges(std::vector<Bulges>{Bulges(), two}));
    EXPECT_EQ(m[0]->inq_bulges()->inq_size(), 0u);
    EXPECT_TRUE(*m[1]->inq_bulges() == two);
    const std::vector<Bulges> copies = m.inq_bulges_copy();
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_TRUE(copies[1] == two);

    // Indexed by person first and bulge second, with one array of proportions for each bulge.
    std::vector<std::vector<VArray>> props = m.inq_bulges_warp_proportions();
    ASSERT_EQ(props.size(), 2u);
    ASSERT_EQ(props[1].size(), two.inq_size());
    // Halved before they are set again; writing back unchanged values would pass even if the
    // setter did nothing.
    for (VArray& a : props[1])
        a = a * 0.5;
    EXPECT_TRUE(m.set_bulges_warp_proportions(props));
    const std::vector<std::vector<VArray>> back = m.inq_bulges_warp_proportions();
    for (size_t k = 0; k < props[1].size(); ++k)
        EXPECT_TRUE(back[1][k] == props[1][k]);
    // No entries for two persons: a size mismatch like the one above, and refused too.
    EXPECT_FALSE(m.set_bulges_warp_proportions({}));
}

TEST(BodyModels, StreamRoundTripAndCounts)
{
    BodyModels a(project_a);
    fill_persons(&a, 2);
    shape_sets(&a, 0.1);
    const std::vector<unsigned char> bytes = stream_bytes(a);

    BodyModels b(project_b);
    ASSERT_TRUE(read_stream(bytes, &b));
    ASSERT_EQ(b.inq_no_body_models(), 2u);
    EXPECT_EQ(stream_bytes(b), bytes);
    for (unsigned int i = 0; i < 2; ++i) {
        // The persons take the project of the collection that reads them, not that of the one that
        // wrote them.
        EXPECT_EQ(b[i]->inq_project(), project_b);
        for (const BodyCurve* c : b[i]->inq_curves())
            EXPECT_EQ(c->inq_bone(), b[i]->inq_skeleton()->inq_edge(c->params.bone_name));
    }

    // A count of zero or below reads nobody and empties the collection.
    for (int n : {0, -1, -2147483647}) {
        BodyModels c;
        // Starts with one person, so that the count of zero below shows that reading removed it.
        fill_persons(&c, 1);
        EXPECT_TRUE(read_stream(count_then(n, {}), &c)) << n;
        EXPECT_EQ(c.inq_no_body_models(), 0u) << n;
    }
}

// Reading is all or nothing. The target has to hold the same object after each refusal, which an
// equal person built anew would not satisfy, so the address is compared as well as the bytes.
TEST(BodyModels, StreamReaderRefusesBadRecordsAndKeepsPersons)
{
    BodyModels a;
    fill_persons(&a, 2);
    const std::vector<unsigned char> good = stream_bytes(a);
    const std::vector<unsigned char> one = person_bytes(*a[0]);

    BodyModels target;
    target.push_back(standing_model_at(50.0).release());
    const std::vector<unsigned char> before = stream_bytes(target);
    const BodyModel* held = target[0];

    // Counts beyond the bytes, cut records, a person of a strange skeleton.
    std::vector<std::vector<unsigned char>> bad = {
        count_then(2147483647, one),
        count_then(3, std::vector<unsigned char>(good.begin() + 4, good.end())),
        std::vector<unsigned char>(good.begin(), good.begin() + 2),
    };
    // The cuts fall in different places. 4 leaves the bare count; one.size() ends four bytes short
    // of the first person, because the count takes up four bytes; good.size() - 3 breaks the
    // second person after the first could be read whole, so a reader that stored persons as it
    // went would be caught.
    for (size_t cut : {size_t(4), size_t(40), one.size(), good.size() - 3})
        bad.push_back(std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(cut)));
    BodyModel plain(nullptr);
    // The count of 1 agrees with the single record, so the refusal has to come from the person and
    // not from the number of bytes.
    bad.push_back(count_then(1, person_bytes(plain)));
    for (size_t k = 0; k < bad.size(); ++k) {
        EXPECT_FALSE(read_stream(bad[k], &target)) << k;
        ASSERT_EQ(target.inq_no_body_models(), 1u) << k;
        EXPECT_EQ(target[0], held) << k;
        EXPECT_EQ(stream_bytes(target), before) << k;
    }
    // The same target that refused the bad streams still reads a good one and then drops the
    // person it had held.
    EXPECT_TRUE(read_stream(good, &target));
    EXPECT_EQ(stream_bytes(target), good);
}

// The statistics stream carries the Gaussians of the curve sets and no persons, so the reader
// needs a collection whose persons and sets already match those of the writer.
TEST(BodyModels, CurveStatisticsStreamAndCopy)
{
    BodyModels a;
    fill_persons(&a, 2);
    shape_sets(&a, 0.2);
    ZData data;
    {
        ZWMemory out(&data);
        a.write_curve_stats_to_stream(out);
    }
    // Persons of table sets without statistics take the stored originals.
    BodyModels b;
    // Built with laid_out false, so that what the positioners hold afterwards comes from the
    // stream.
    fill_persons(&b, 2, false);
    {
        ZRMemory in(data);
        ASSERT_TRUE(b.read_curve_stats_from_stream(in));
        EXPECT_TRUE(in.is_good());
    }
    const std::vector<BodyCurveSet*> sa = a.inq_curve_sets(), sb = b.inq_curve_sets();
    ASSERT_EQ(sb.size(), 10u);
    for (size_t k = 0; k < sa.size(); ++k) {
        const VProbModelMVarGauss ga = sa[k]->inq_curve_positioner()->inq_original_gaussian();
        const VProbModelMVarGauss ob = sb[k]->inq_curve_positioner()->inq_original_gaussian();
        // The dimensions have to agree before the means can be subtracted, hence the ASSERT in
        // front.
        ASSERT_EQ(ob.inq_no_dims(), ga.inq_no_dims()) << k;
        EXPECT_LT((ga.inq_mean() - ob.inq_mean()).inq_fabs().inq_max_val(), 1e-6) << k;  // stored as floats
    }

    // A stream with one Gaussian too few, or read into persons of another
    // layout, changes no positioner.
    BodyModels c;
    // Three persons have 15 sets, while the stream was written from two persons with 10.
    fill_persons(&c, 3);
    // Copies of the means from before the attempt, in the order of the sets.
    std::vector<VArray> means;
    for (BodyCurveSet* s : c.inq_curve_sets())
        means.push_back(s->inq_curve_positioner()->inq_gaussian().inq_mean());
    {
        ZRMemory in(data);
        EXPECT_FALSE(c.read_curve_stats_from_stream(in));
        EXPECT_FALSE(in.is_good());
    }
    {
        // Compared exactly, as nothing may have moved. The first ten sets matter most: the stream
        // does hold Gaussians for them, so a reader that applied each one on arrival would have
        // altered them.
        const std::vector<BodyCurveSet*> sc = c.inq_curve_sets();
        for (size_t k = 0; k < sc.size(); ++k)
            EXPECT_TRUE(sc[k]->inq_curve_positioner()->inq_gaussian().inq_mean() == means[k]) << k;
    }

    // copy_curve_stats takes the current priors set by set.
    BodyModels d;
    fill_persons(&d, 2);
    EXPECT_TRUE(d.copy_curve_stats(&a));
    const std::vector<BodyCurveSet*> sd = d.inq_curve_sets();
    // Exact equality, unlike the 1e-6 above, because this copy does not pass through floats.
    for (size_t k = 0; k < sa.size(); ++k)
        EXPECT_TRUE(sd[k]->inq_curve_positioner()->inq_gaussian().inq_mean() ==
                    sa[k]->inq_curve_positioner()->inq_gaussian().inq_mean())
            << k;
    {
        visiontest::Messages msg;
        // Three persons against two, then a null source; each call is refused with one warning.
        EXPECT_FALSE(c.copy_curve_stats(&a));
        EXPECT_FALSE(c.copy_curve_stats(nullptr));
        EXPECT_EQ(msg.count(), 2u);
    }
}

TEST(BodyModels, BinaryFileRoundTripAndMaximumCount)
{
    kytest::ScratchDir dir;
    const VString path(dir.file("models.bin").c_str());
    BodyModels a;
    fill_persons(&a, 2);
    shape_sets(&a, 0.3);
    {
        // The block closes the file before it is opened again for reading.
        VFile f(path, VFile::WRITE);
        ASSERT_TRUE(a.write_binary(f));
    }
    BodyModels b;
    {
        VFile f(path, VFile::READ);
        // The last argument is the largest number of persons to read; a million is far above the
        // two that are stored.
        ASSERT_TRUE(b.read_binary(f, true, 1000000));
    }
    ASSERT_EQ(b.inq_no_body_models(), 2u);
    for (unsigned int i = 0; i < 2; ++i) {
        EXPECT_EQ(joint_xs(b[i]), joint_xs(a[i]));
        const std::vector<BodyCurve*> ca = a[i]->inq_curves(), cb = b[i]->inq_curves();
        ASSERT_EQ(ca.size(), cb.size());
        for (size_t k = 0; k < ca.size(); ++k) {
            const std::vector<VPoint2D> ka = ca[k]->spline.inq_points(), kb = cb[k]->spline.inq_points();
            ASSERT_EQ(ka.size(), kb.size());
            for (size_t j = 0; j < ka.size(); ++j)
                EXPECT_NEAR(ka[j].x, kb[j].x, 1e-9);
        }
    }

    // A stored count of 7 with a maximum of 2 reads two persons.
    BodyModels seven;
    fill_persons(&seven, 7);
    const VString path7(dir.file("seven.bin").c_str());
    {
        VFile f(path7, VFile::WRITE);
        ASSERT_TRUE(seven.write_binary(f));
    }
    BodyModels two;
    {
        VFile f(path7, VFile::READ);
        ASSERT_TRUE(two.read_binary(f, true, 2));
    }
    // The maximum cuts the reading short without making it fail, and it is the first persons of
    // the file that are kept.
    ASSERT_EQ(two.inq_no_body_models(), 2u);
    EXPECT_EQ(joint_xs(two[1]), joint_xs(seven[1]));

    // A cut file, or one claiming more persons than it holds, changes nothing.
    QFile whole(QString::fromStdString(dir.file("models.bin")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QByteArray bytes = whole.readAll();
    const std::vector<unsigned char> before = stream_bytes(two);
    QByteArray more = bytes;
    more[3] = 3;  // the count is written as VFile writes an int
    // Together the two variants cover both byte orders. Where one turns the count 2 into 3, the
    // other gives 3 * 2^24 + 2 = 50331650; either way the file promises more persons than the two
    // it has.
    QByteArray more_le = bytes;
    more_le[0] = 3;
    int k = 0;
    // Two bytes end inside the count, and half the file ends somewhere among the persons.
    for (const QByteArray& b2 : {bytes.left(2), bytes.left(bytes.size() / 2), more, more_le}) {
        const std::string name = dir.file("bad" + std::to_string(k++) + ".bin");
        ASSERT_TRUE(visiontest::put_file_bytes(name, b2));
        VFile f(VString(name.c_str()), VFile::READ);
        // k has already been advanced for the next file name, so the number printed on failure is
        // one more than the one in the name: bad0.bin reports 1.
        EXPECT_FALSE(two.read_binary(f, true, 1000000)) << k;
        EXPECT_EQ(stream_bytes(two), before) << k;
    }
}

TEST(BodyModels, XmlRoundTripAndSiblingChains)
{
    BodyModels a;
    fill_persons(&a, 3);
    shape_sets(&a, 0.4);
    VXmlDoc doc;
    doc.set_root(a.write_to_xml(doc));
    const VXmlNode root = doc.inq_root();
    ASSERT_EQ(root.inq_name(), VString("body_models"));
    int stored = 0;
    EXPECT_TRUE(root.inq_prop_val("no_body_models", &stored));
    EXPECT_EQ(stored, 3);
    int children = 0;
    // Walks the sibling chain, which the reader also follows, and requires that no other kind of
    // element stands between the persons.
    for (VXmlNode c = root.inq_first_child(); !c.is_empty(); c = c.inq_next_sibling(), ++children)
        EXPECT_EQ(c.inq_name(), VString("body_model"));
    EXPECT_EQ(children, 3);

    kytest::ScratchDir dir;
    const VString path(dir.file("models.xml").c_str());
    ASSERT_TRUE(doc.save(path));
    VXmlDoc reread(path);
    BodyModels b(reread.inq_root(), project_a, false);
    EXPECT_EQ(b.inq_project(), project_a);
    ASSERT_EQ(b.inq_no_body_models(), 3u);
    // Compared exactly, so the text form has to carry the coordinates without any loss from
    // rounding.
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(joint_xs(b[i]), joint_xs(a[i]));

    // Given the second person's element, the persons are it and its
    // following siblings.
    BodyModels tail;
    // Starting at the second of three elements gives persons 1 and 2; the element before the
    // starting point is not read.
    ASSERT_TRUE(tail.read_from_xml(reread.inq_root().inq_first_child().inq_next_sibling(), false));
    ASSERT_EQ(tail.inq_no_body_models(), 2u);
    EXPECT_EQ(joint_xs(tail[0]), joint_xs(a[1]));

    // A person that cannot be read keeps the collection as it was.
    VXmlDoc broken;
    VXmlNode top(broken, "body_models");
    // The readable person comes first and the empty element second, so the failure happens after
    // one person has been read. That person must not reach the collection.
    top.add_child(a[0]->write_to_xml(broken));
    top.add_child(VXmlNode(broken, "body_model"));
    broken.set_root(top);
    const std::vector<unsigned char> before = stream_bytes(tail);
    EXPECT_FALSE(tail.read_from_xml(broken.inq_root(), false));
    EXPECT_EQ(stream_bytes(tail), before);
}

TEST(BodyModels, PolygonsAndWarpContoursGatherEachPersons)
{
    BodyModels m;
    fill_persons(&m, 2);
    // Has to be done before the polygons are gathered. Bone 6 of person 1 is global bone 15 + 6 =
    // 21.
    m[1]->inq_skeleton()->inq_edge(6u)->valid = false;
    const VContourVec bones = m.inq_bone_polygons();
    // Two persons with 15 bones each. A bone without a polygon still takes its place as an empty
    // contour, which is what lets k / 15 and k % 15 name the person and the bone.
    ASSERT_EQ(bones.inq_size(), 30u);
    int empty = 0;
    for (unsigned int k = 0; k < 30; ++k) {
        const VContour own = m[k / 15]->inq_bone_polygon(k % 15, false, false);
        ASSERT_EQ(bones[k].inq_no_points(), own.inq_no_points()) << k;
        for (unsigned int j = 0; j < own.inq_no_points(); ++j)
            EXPECT_EQ(bones[k].inq_point(j), own.inq_point(j)) << k;
        empty += own.inq_no_points() == 0 ? 1 : 0;
    }
    // The invalid bone of person 1 has no polygon; person 0's does.
    EXPECT_EQ(bones[21].inq_no_points(), 0u);
    EXPECT_GT(bones[6].inq_no_points(), 0u);
    // Keeps the comparison above from passing on nothing but empty contours.
    EXPECT_LT(empty, 30);

    const std::vector<VContourVec> bodies = m.inq_body_polygons();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1].inq_size(), m[1]->inq_body_polygons().inq_size());

    // Each person's warp contours by its own hips, then its extra contours.
    const VContourVec warp = m.inq_body_contours_for_warp(&m);
    unsigned int expected = 0;
    for (unsigned int i = 0; i < 2; ++i)
        expected += m[i]->inq_body_contours_for_warp(m[i]->inq_skeleton()).inq_size() +
                    m[i]->inq_additional_contours_for_warp(m[i]).inq_size();
    EXPECT_EQ(warp.inq_size(), expected);
    std::vector<VContour> concatenated;
    // Fixes the order: person 0's body contours and then its extra ones, followed by the same two
    // groups of person 1, and not the body contours of both persons first.
    for (unsigned int i = 0; i < 2; ++i)
        for (const VContourVec& part : {m[i]->inq_body_contours_for_warp(m[i]->inq_skeleton()),
                                        m[i]->inq_additional_contours_for_warp(m[i])})
            for (unsigned int k = 0; k < part.inq_size(); ++k)
                concatenated.push_back(part[k]);
    ASSERT_EQ(concatenated.size(), warp.inq_size());
    // Without this the loop below would pass on two empty lists.
    ASSERT_GT(warp.inq_size(), 0u);
    for (unsigned int k = 0; k < warp.inq_size(); ++k) {
        ASSERT_EQ(warp[k].inq_no_points(), concatenated[k].inq_no_points()) << k;
        for (unsigned int j = 0; j < warp[k].inq_no_points(); ++j)
            EXPECT_EQ(warp[k].inq_point(j), concatenated[k].inq_point(j)) << k;
    }

    BodyModels one;
    fill_persons(&one, 1);
    {
        visiontest::Messages msg;
        EXPECT_EQ(m.inq_body_contours_for_warp(nullptr).inq_size(), 0u);
        EXPECT_EQ(m.inq_body_contours_for_warp(&one).inq_size(), 0u);
        // A null collection and one with a different number of persons each give one warning and
        // an empty result.
        EXPECT_EQ(msg.count(), 2u);
    }
}
