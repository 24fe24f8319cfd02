// The mixture positioner: copies and clones that keep their representation,
// the mixture's file and the files it refuses, the per-component hypotheses
// and the conditional samples, the head frame of "rotated_x_y", and the
// installed synthetic model completing held-out people from their heads.
#include "BodySculpting/Skeleton/SkeletonPositionerMoG.h"

#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonPositionerMVG.h"
#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/BodySculpting/Skeleton/SkeletonPositionerTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

enum : unsigned int {
    forehead, chin, chest, left_shoulder, left_elbow, left_wrist, right_shoulder, right_elbow, right_wrist, pelvis,
    left_hip, left_knee, left_ankle, right_hip, right_knee, right_ankle
};

std::vector<double> values(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

SyntheticPose pose_of(std::uint64_t seed, unsigned int index)
{
    SyntheticPoseGenerator g(seed);
    SyntheticPose p;
    for (unsigned int i = 0; i <= index; ++i)
        p = g.next();
    return p;
}

// Mixtures trained once for the whole suite: three components over "x_y"
// and two over "rotated_x_y".
class SkeletonPositionerMoGTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        bodytest::ScratchDataFolder data;
        ASSERT_TRUE(data.write_training_file(900, 21));
        // The fits start from k-means on the shared generator.
        VSRand(1);
        xy = new SkeletonPositionerMoG("x_y", 3);
        rotated = new SkeletonPositionerMoG("rotated_x_y", 2);
    }
    static void TearDownTestSuite()
    {
        delete xy;
        delete rotated;
        xy = rotated = nullptr;
    }
    void SetUp() override
    {
        ASSERT_EQ(xy->inq_model_no_dims(), 33u);
        ASSERT_EQ(rotated->inq_model_no_dims(), 35u);
    }

    static SkeletonPositionerMoG* xy;
    static SkeletonPositionerMoG* rotated;
};

SkeletonPositionerMoG* SkeletonPositionerMoGTest::xy = nullptr;
SkeletonPositionerMoG* SkeletonPositionerMoGTest::rotated = nullptr;

// The completed joints of a pose with the listed joints free.
VPoint2DVec completed(const SkeletonPositionerBase& p, const SyntheticPose& pose,
                      const std::vector<unsigned int>& free_joints, bool* ok)
{
    Skeleton s = bodytest::skeleton_with_free_joints(pose, free_joints);
    *ok = p.update_skeleton_points(s, VRect(pose.width, pose.height));
    return s.inq_vertex_position_vector();
}

}  // namespace

TEST_F(SkeletonPositionerMoGTest, CopiesAndClonesKeepTheRepresentation)
{
    EXPECT_EQ(xy->inq_model_name(), VString("MoG_3"));
    const SyntheticPose pose = pose_of(31, 4);
    const std::vector<unsigned int> free_joints = {left_elbow, left_wrist, right_hip, right_knee};
    bool ok = false;
    const VPoint2DVec expected = completed(*xy, pose, free_joints, &ok);
    ASSERT_TRUE(ok);

    const SkeletonPositionerMoG copy(*xy);
    SkeletonPositionerMoG assigned;
    assigned = *xy;
    const std::shared_ptr<SkeletonPositionerBase> cloned = xy->clone();
    for (const SkeletonPositionerBase* p : std::vector<const SkeletonPositionerBase*>{&copy, &assigned, cloned.get()}) {
        EXPECT_EQ(p->inq_representation().inq_type_name(), VString("x_y"));
        EXPECT_EQ(p->inq_model_name(), VString("MoG_3"));
        EXPECT_EQ(p->inq_image_cost(), nullptr);
        visiontest::Messages m;
        const VPoint2DVec got = completed(*p, pose, free_joints, &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(m.count(), 0u);
        for (unsigned int j = 0; j < 16; ++j) {
            EXPECT_EQ(got[j].x, expected[j].x) << j;
            EXPECT_EQ(got[j].y, expected[j].y) << j;
        }
    }

    // The single Gaussian's copies likewise.
    bodytest::ScratchDataFolder data;
    ASSERT_TRUE(data.write_training_file(300, 22));
    const SkeletonPositionerMVG mvg("x_y");
    const VPoint2DVec mvg_expected = completed(mvg, pose, free_joints, &ok);
    ASSERT_TRUE(ok);
    const std::shared_ptr<SkeletonPositionerBase> mvg_clone = mvg.clone();
    SkeletonPositionerMVG mvg_assigned;
    mvg_assigned = mvg;
    for (const SkeletonPositionerBase* p : std::vector<const SkeletonPositionerBase*>{mvg_clone.get(), &mvg_assigned}) {
        EXPECT_EQ(p->inq_representation().inq_type_name(), VString("x_y"));
        EXPECT_TRUE(completed(*p, pose, free_joints, &ok) == mvg_expected);
        EXPECT_TRUE(ok);
    }
    // The single Gaussian has no per-component hypotheses.
    const VArray column = mvg.inq_representation().convert_vertex_data_to_representation(pose.points, pose.width,
                                                                                          pose.height);
    EXPECT_TRUE(mvg.inq_skeleton_hypotheses(column, VArray(33, 1)).empty());
}

TEST_F(SkeletonPositionerMoGTest, SaveAndLoadKeepTheMixture)
{
    kytest::ScratchDir dir;
    const VString path(dir.file("positioner.bin").c_str());
    ASSERT_TRUE(xy->save(path));
    SkeletonPositionerMoG loaded;
    ASSERT_TRUE(loaded.set_representation_type("x_y"));
    ASSERT_TRUE(loaded.load(path));
    EXPECT_EQ(loaded.inq_no_components(), 3u);
    EXPECT_EQ(loaded.inq_model_name(), VString("MoG_3"));
    for (unsigned int k = 0; k < 3; ++k) {
        EXPECT_EQ(values(loaded.inq_mixture().inq_mean(k)), values(xy->inq_mixture().inq_mean(k)));
        EXPECT_EQ(values(loaded.inq_mixture().inq_gaussian(k).inq_covariance()),
                  values(xy->inq_mixture().inq_gaussian(k).inq_covariance()));
        EXPECT_EQ(loaded.inq_mixture().inq_weights().inq_prob(k), xy->inq_mixture().inq_weights().inq_prob(k));
    }
    const SyntheticPose pose = pose_of(32, 1);
    bool ok_a = false, ok_b = false;
    EXPECT_TRUE(completed(loaded, pose, {right_wrist, left_ankle}, &ok_a) ==
                completed(*xy, pose, {right_wrist, left_ankle}, &ok_b));
    EXPECT_TRUE(ok_a && ok_b);
    // Saving again gives the same bytes.
    ASSERT_TRUE(loaded.save(VString(dir.file("again.bin").c_str())));
    EXPECT_EQ(visiontest::file_bytes(dir.file("again.bin")), visiontest::file_bytes(dir.file("positioner.bin")));

    // A mixture of the other representation's length is refused and the
    // positioner keeps what it had.
    SkeletonPositionerMoG other(*rotated);
    {
        visiontest::Messages m;
        EXPECT_FALSE(other.load(path));
        EXPECT_EQ(m.count(), 1u);
    }
    EXPECT_EQ(other.inq_model_no_dims(), 35u);
    EXPECT_EQ(other.inq_no_components(), 2u);
    SkeletonPositionerMoG fresh;
    {
        visiontest::Messages m;
        EXPECT_FALSE(fresh.load(path));
    }
    EXPECT_EQ(fresh.inq_model_no_dims(), 0u);
    EXPECT_EQ(fresh.inq_model_name(), VString("MoG_-1"));

    // A cut file is refused the same way.
    const QByteArray bytes = visiontest::file_bytes(dir.file("positioner.bin"));
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("cut.bin"), bytes.left(bytes.size() / 3)));
    {
        visiontest::Messages m;
        EXPECT_FALSE(loaded.load(VString(dir.file("cut.bin").c_str())));
        EXPECT_GE(m.count(), 1u);
    }
    EXPECT_EQ(loaded.inq_no_components(), 3u);
    EXPECT_EQ(loaded.inq_model_no_dims(), 33u);

    // A folder that does not exist cannot be written.
    visiontest::Messages m;
    EXPECT_FALSE(xy->save(VString(dir.file("no/such/folder.bin").c_str())));
    EXPECT_EQ(m.count(), 1u);
}

TEST_F(SkeletonPositionerMoGTest, HypothesesAndConditionalSamples)
{
    const SyntheticPose pose = pose_of(33, 2);
    Skeleton s = bodytest::skeleton_with_free_joints(pose, {left_wrist, left_elbow});
    const VArray column = xy->inq_representation().convert_skeleton_to_representation(s, pose.width, pose.height);
    const VArray missing = xy->inq_missing_mask(s);
    const std::vector<VArray> h = xy->inq_skeleton_hypotheses(column, missing);
    ASSERT_EQ(h.size(), 3u);
    for (unsigned int k = 0; k < 3; ++k) {
        EXPECT_EQ(values(h[k]), values(xy->inq_mixture().inq_gaussian(k).predict_missing(column, missing)));
        for (unsigned int r = 0; r < 33; ++r) {
            if (missing.inq_data_ptr()[r] == 0.0) {
                EXPECT_EQ(h[k].inq_data_ptr()[r], column.inq_data_ptr()[r]);
            }
        }
    }
    // The completion is one of the component modes' neighbourhood: its
    // missing rows differ from the column's.
    const VArray done = xy->update_skeleton_data(column, missing);
    ASSERT_EQ(done.inq_no_elements(), 33u);
    EXPECT_NE(done.inq_data_ptr()[2 * left_wrist], column.inq_data_ptr()[2 * left_wrist]);
    EXPECT_EQ(done.inq_data_ptr()[0], column.inq_data_ptr()[0]);
    // Nothing missing: the column alone.
    const std::vector<VArray> none = xy->inq_skeleton_hypotheses(column, VArray(33, 1));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(values(none[0]), values(column));

    // Samples of the wrist given everything but the arm.
    const VArray known = VArray::ones_array(33, 1) - missing;
    VArray target(33, 1);
    target.inq_data_ptr()[2 * left_wrist] = target.inq_data_ptr()[2 * left_wrist + 1] = 1.0;
    VSRand(5);
    VArray log_probs;
    const VArray samples = xy->inq_skeleton_vertex_hypothesies(column, known, target, 400, &log_probs);
    ASSERT_EQ(samples.inq_no_rows(), 2u);
    ASSERT_EQ(samples.inq_no_cols(), 400u);
    ASSERT_EQ(log_probs.inq_no_cols(), 400u);
    EXPECT_TRUE(log_probs.inq_is_finite());
    // The wrist's true place scores better than a place a whole image
    // away, and the samples gather around the true place.
    const double at_truth = xy->inq_skeleton_vertex_confidence(column, known, target);
    VArray far = column;
    far.inq_data_ptr()[2 * left_wrist] += 1.0;
    EXPECT_GT(at_truth, xy->inq_skeleton_vertex_confidence(far, known, target) + 10.0);
    double mx = 0.0, my = 0.0;
    for (unsigned int c = 0; c < 400; ++c)
        mx += *samples.inq_data_ptr(0, c) / 400.0, my += *samples.inq_data_ptr(1, c) / 400.0;
    EXPECT_LT(std::hypot(mx - column.inq_data_ptr()[2 * left_wrist], my - column.inq_data_ptr()[2 * left_wrist + 1]),
              0.1);

    // Columns and masks of another length, and targets among the known
    // rows, warn.
    visiontest::Messages m;
    EXPECT_TRUE(xy->inq_skeleton_vertex_hypothesies(VArray(35, 1), known, target, 3, nullptr).inq_is_empty());
    EXPECT_EQ(xy->inq_skeleton_vertex_confidence(column, VArray(33, 2), target), -1e30);
    EXPECT_EQ(xy->inq_skeleton_vertex_confidence(column, VArray::ones_array(33, 1), target), -1e30);
    EXPECT_TRUE(xy->inq_skeleton_vertex_hypothesies(column, known, known, 3, nullptr).inq_is_empty());
    EXPECT_EQ(m.count(), 4u);
}

TEST_F(SkeletonPositionerMoGTest, HeadFrameRoundTripAndDegenerateHead)
{
    // Pinned joints come back as the "rotated_x_y" round trip returns them.
    const SyntheticPose pose = pose_of(34, 5);
    bool ok = false;
    const VPoint2DVec got = completed(*rotated, pose, {right_elbow, right_wrist}, &ok);
    ASSERT_TRUE(ok);
    const SkeletonRepresentationBase& rep = rotated->inq_representation();
    const VPoint2DVec trip = rep.convert_representation_to_vertex_data(
        rep.convert_vertex_data_to_representation(pose.points, pose.width, pose.height), pose.width, pose.height);
    for (unsigned int j : {forehead, chin, left_shoulder, left_wrist, right_shoulder, left_hip, right_ankle}) {
        EXPECT_NEAR(got[j].x, trip[j].x, 1e-6) << j;
        EXPECT_NEAR(got[j].y, trip[j].y, 1e-6) << j;
    }
    EXPECT_GT(got[right_wrist].inq_dist(pose.points[right_wrist]), 0.0);

    // A forehead on the chin has no head frame: no completion.
    Skeleton s = bodytest::skeleton_with_free_joints(pose, {left_knee});
    s.set_vertex_position_pinned(chin, pose.points[forehead]);
    const VPoint2DVec before = s.inq_vertex_position_vector();
    visiontest::Messages m;
    EXPECT_FALSE(rotated->update_skeleton_points(s, VRect(pose.width, pose.height)));
    EXPECT_EQ(m.count(), 1u);
    EXPECT_TRUE(s.inq_vertex_position_vector() == before);
}

// The installed model (written by the build's skeleton_data program) puts
// the joints of new people, from their heads alone, at most half as far
// from the truth as the training people's mean pose placed in the image.
TEST(SkeletonPositionerInstalledModel, CompletesHeldOutPeopleFromTheirHeads)
{
    const std::string folder = bodytest::built_data_folder();
    const std::string model = folder + "/skeleton_positioner.bin", training = folder + "/skeletons.bin";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(model))) << model;
    SkeletonPositionerMoG p;
    ASSERT_TRUE(p.load(VString(model.c_str())));
    EXPECT_EQ(p.inq_model_name(), VString("MoG_8"));

    // The training people's mean pose in the normalised image frame.
    const std::unique_ptr<SkeletonRepresentationBase> xy = SkeletonRepresentationBase::new_instance("x_y");
    const VArray columns = SkeletonPositionerBase::load_training_data(VString(training.c_str()), *xy);
    ASSERT_GT(columns.inq_no_cols(), 1000u);
    VArray mean(33, 1);
    for (unsigned int r = 0; r < 33; ++r) {
        for (unsigned int c = 0; c < columns.inq_no_cols(); ++c)
            mean.inq_data_ptr()[r] += *columns.inq_data_ptr(r, c);
        mean.inq_data_ptr()[r] /= columns.inq_no_cols();
    }

    SyntheticPoseGenerator held_out(4242);
    double ours = 0.0, baseline = 0.0;
    unsigned int n = 0, profiles = 0;
    for (unsigned int i = 0; i < 60; ++i) {
        const SyntheticPose pose = held_out.next();
        profiles += pose.profile;
        Skeleton s = SkeletonInitialiser::create_skeleton(pose.points[forehead], pose.points[chin]);
        ASSERT_TRUE(p.update_skeleton_points(s, VRect(pose.width, pose.height)));
        const VPoint2DVec got = s.inq_vertex_position_vector();
        const VPoint2DVec mean_pose = xy->convert_representation_to_vertex_data(mean, pose.width, pose.height);
        for (unsigned int j = 2; j < 16; ++j) {
            ours += got[j].inq_dist(pose.points[j]);
            baseline += mean_pose[j].inq_dist(pose.points[j]);
            ++n;
        }
        EXPECT_NEAR(got[forehead].inq_dist(pose.points[forehead]), 0.0, 1.0);
    }
    ours /= n, baseline /= n;
    RecordProperty("mean_joint_error", std::to_string(ours));
    RecordProperty("mean_pose_error", std::to_string(baseline));
    EXPECT_GT(profiles, 0u);
    EXPECT_LE(ours, 0.5 * baseline) << "completion " << ours << " px, mean pose " << baseline << " px";
}
