// Skeleton positioner: joint orders and masks, the bone-length clamps and
// the chest and pelvis, the training file, the single Gaussian's completion
// against numpy's conditional mean, models that cannot complete, copies that
// keep their representation, the mixture's file and the missing-file errors.
#include "BodySculpting/Skeleton/SkeletonPositionerBase.h"

#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "BodySculpting/Skeleton/SkeletonPositionerMVG.h"
#include "BodySculpting/Skeleton/SkeletonPositionerMoG.h"
#include "BodySculpting/Training/SyntheticPoseGenerator.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/BodySculpting/Skeleton/SkeletonPositionerTestSupport.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

// Joints by vertex data index.
enum : unsigned int {
    // The order fixes the row blocks that the tests index. In "x_y" joint j owns rows 2j and 2j +
    // 1, so left_wrist, which is 5, owns rows 10 and 11. In "orientation_distance" it owns three
    // rows from 3j, here 15 to 17. Reordering the names would silently point the checks at other
    // joints.
    forehead, chin, chest, left_shoulder, left_elbow, left_wrist, right_shoulder, right_elbow, right_wrist, pelvis,
    left_hip, left_knee, left_ankle, right_hip, right_knee, right_ankle
};

// Restarts a generator at the seed and returns its draw number index, counted from 0, so the same
// pair asks for the same pose whatever ran before. The callers use seeds other than the ones
// passed to write_training_file.
SyntheticPose held_out_pose(std::uint64_t seed, unsigned int index)
{
    SyntheticPoseGenerator g(seed);
    SyntheticPose p;
    // The bound is inclusive so that index 0 still draws one pose; index 3 draws four and keeps
    // the last.
    for (unsigned int i = 0; i <= index; ++i)
        p = g.next();
    return p;
}

// Copies the elements in storage order into a vector, which lets EXPECT_EQ compare whole arrays
// and print them when they differ. The shape is lost, so tests that care about rows and columns
// check them separately.
std::vector<double> values(const VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

std::string join(const VArray& a)
{
    std::ostringstream out;
    // 17 significant digits are enough for a double to survive the trip through text unchanged, so
    // the Python reference works on the same numbers as the C++ model.
    out.precision(17);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        out << (i ? " " : "") << a.inq_data_ptr()[i];
    return out.str();
}

// Largest magnitude in the list, 0 for an empty one. The completion test uses it both for the
// error and for the scale that the error is measured against.
double max_abs(const std::vector<double>& v)
{
    double m = 0.0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

// Linear interpolation that returns a at t = 0 and b at t = 1.
VPoint2D between(const VPoint2D& a, const VPoint2D& b, double t)
{
    return VPoint2D(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
}

VPoint2D midpoint(const VPoint2D& a, const VPoint2D& b)
{
    return between(a, b, 0.5);
}

// The chest and pelvis at 10 % and 90 % from the shoulder midpoint to the
// hip midpoint of the points.
void expect_chest_and_pelvis_placed(const VPoint2DVec& p, double tolerance)
{
    // With a shoulder midpoint of (100, 100) and a hip midpoint of (100, 300), the chest is
    // expected at (100, 120) and the pelvis at (100, 280). Both are worked out from the points
    // passed in, so the check holds only after the limbs have reached their final places.
    const VPoint2D s = midpoint(p[left_shoulder], p[right_shoulder]), h = midpoint(p[left_hip], p[right_hip]);
    EXPECT_NEAR(p[chest].x, between(s, h, 0.1).x, tolerance);
    EXPECT_NEAR(p[chest].y, between(s, h, 0.1).y, tolerance);
    EXPECT_NEAR(p[pelvis].x, between(s, h, 0.9).x, tolerance);
    EXPECT_NEAR(p[pelvis].y, between(s, h, 0.9).y, tolerance);
}

}  // namespace

// --- Joint orders and masks ------------------------------------------------------------

TEST(SkeletonPositioner, ConstructionAndNames)
{
    const SkeletonPositionerMoG mog;
    EXPECT_EQ(mog.inq_representation().inq_type_name(), VString("rotated_x_y"));
    EXPECT_EQ(mog.inq_add_order_mode(), 0u);
    EXPECT_EQ(mog.inq_image_cost(), nullptr);
    // The largest unsigned value stands for a component count that was not given, and the model
    // name below shows it as -1. A default-constructed positioner has no model yet, hence 0
    // dimensions.
    EXPECT_EQ(mog.inq_no_components(), std::numeric_limits<unsigned int>::max());
    EXPECT_EQ(mog.inq_model_no_dims(), 0u);
    EXPECT_EQ(mog.inq_model_name(), VString("MoG_-1"));
    EXPECT_EQ(mog.inq_modelled_length(), 35u);
    const SkeletonPositionerMVG mvg;
    EXPECT_EQ(mvg.inq_model_name(), VString("MVG"));
    EXPECT_EQ(mvg.inq_representation().inq_type_name(), VString("rotated_x_y"));

    // An unknown kind keeps the representation.
    SkeletonPositionerMVG p;
    // Starts counting messages just before the call that must fail, so the count of 1 belongs to
    // that call alone.
    visiontest::Messages m;
    EXPECT_FALSE(p.set_representation_type("xy"));
    EXPECT_EQ(m.count(), 1u);
    EXPECT_EQ(p.inq_representation().inq_type_name(), VString("rotated_x_y"));
    // The kind is accepted in upper case too. The modelled length follows the kind at once: 16
    // joints x 3 rows + 2 global rows = 50 here, and 16 x 2 + 1 = 33 for "x_y".
    EXPECT_TRUE(p.set_representation_type("ORIENTATION_DISTANCE"));
    EXPECT_EQ(p.inq_modelled_length(), 50u);
    EXPECT_TRUE(p.set_representation_type("x_y"));
    EXPECT_EQ(p.inq_modelled_length(), 33u);
}

TEST(SkeletonPositioner, JointAddOrdersAndCounts)
{
    SkeletonPositionerMVG p;
    // Mode 0 finishes one limb before it starts the next. Mode 1 takes both shoulders and both
    // hips before any elbow or knee, and mode 2 takes the wrists and ankles right after the face.
    // The chest and pelvis close all three orders.
    const std::vector<unsigned int> mode0 = {forehead,    chin,        right_shoulder, right_elbow, right_wrist,
                                             left_shoulder, left_elbow, left_wrist,     right_hip,   right_knee,
                                             right_ankle, left_hip,    left_knee,      left_ankle,  chest,
                                             pelvis};
    const std::vector<unsigned int> mode1 = {forehead,   chin,        right_shoulder, left_shoulder, right_hip,
                                             left_hip,   right_elbow, left_elbow,     right_wrist,   left_wrist,
                                             right_knee, right_ankle, left_knee,      left_ankle,    chest,
                                             pelvis};
    const std::vector<unsigned int> mode2 = {forehead,       chin,        right_wrist,   left_wrist,
                                             right_ankle,    left_ankle,  right_shoulder, right_elbow,
                                             left_shoulder,  left_elbow,  right_hip,     right_knee,
                                             left_hip,       left_knee,   chest,         pelvis};
    const std::vector<std::vector<unsigned int>> orders = {mode0, mode1, mode2};
    // Fixed, pinnable and the 2 unpinnable vertices must add up to the 16 joints in each mode: 2 +
    // 12 + 2 for mode 0 and 6 + 8 + 2 for modes 1 and 2.
    const unsigned int fixed[3] = {2, 6, 6}, pinnable[3] = {12, 8, 8};
    for (unsigned int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        p.set_add_order_mode(mode);
        EXPECT_EQ(p.inq_vertex_add_order().size(), 16u);
        EXPECT_EQ(p.inq_train_indices_in_add_order(), orders[mode]);
        EXPECT_EQ(p.inq_no_fixed_vertices(), fixed[mode]);
        EXPECT_EQ(p.inq_no_pinnable_vertices(), pinnable[mode]);
        EXPECT_EQ(SkeletonPositionerBase::inq_no_unpinnable_vertices(), 2u);
    }
    // A mode past the last known one leaves no add order, and the fixed count is then 2 as in mode
    // 0.
    p.set_add_order_mode(3);
    EXPECT_TRUE(p.inq_vertex_add_order().empty());
    EXPECT_EQ(p.inq_no_fixed_vertices(), 2u);
    // Indices come back in the order of the names asked for. An unknown name such as "nose" gives
    // 16, one past the last joint, so a caller has to check the value before using it as an index.
    EXPECT_EQ(SkeletonPositionerBase::inq_data_indices({"pelvis", "nose", "forehead"}),
              (std::vector<unsigned int>{9, 16, 0}));
}

TEST(SkeletonPositioner, MissingMasks)
{
    Skeleton s = bodytest::standing_skeleton();
    // The skeleton's mask follows the pinned flags: an unpinned joint counts as missing even
    // though it still has a position.
    s.set_vertex_pinned_flag(left_wrist, false);
    s.set_vertex_pinned_flag(right_ankle, false);
    SkeletonPositionerMVG p;
    p.set_representation_type("x_y");
    VArray expected(33, 1);
    // These are rows 10, 11, 30 and 31. Row 32, the global one, stays 0 because the mask marks
    // joints only.
    for (unsigned int r : {2 * left_wrist, 2 * left_wrist + 1, 2 * right_ankle, 2 * right_ankle + 1})
        expected.inq_data_ptr()[r] = 1.0;
    EXPECT_EQ(values(p.inq_missing_mask(s)), values(expected));
    p.set_representation_type("orientation_distance");
    const VArray od = p.inq_missing_mask(s);
    ASSERT_EQ(od.inq_no_elements(), 50u);
    // Two missing joints with three rows each make 6. Row 48 is the first row after the 16 joint
    // blocks, so it is global and must stay 0.
    EXPECT_EQ(od.inq_sum_all(), 6.0);
    EXPECT_EQ(od.inq_data_ptr()[3 * left_wrist + 2], 1.0);
    EXPECT_EQ(od.inq_data_ptr()[48], 0.0);

    // Per body, the blocks of the unset points; globals 0.
    const std::unique_ptr<SkeletonRepresentationBase> xy = SkeletonRepresentationBase::new_instance("x_y");
    VPoint2DVec a(bodytest::standing_points()), b(bodytest::standing_points());
    // For plain point lists it is the set flag that decides, not a pinned flag. Joint 3 of the
    // first body marks rows 6 and 7 of column 0; joints 0 and 15 of the second mark rows 0, 1, 30
    // and 31 of column 1. The total of 6 shows that nothing else is marked.
    a[3].set_flag = false;
    b[0].set_flag = false;
    b[15].set_flag = false;
    const VArray m = SkeletonPositionerBase::calculate_missing_data({a, b}, *xy);
    ASSERT_EQ(m.inq_no_rows(), 33u);
    ASSERT_EQ(m.inq_no_cols(), 2u);
    EXPECT_EQ(*m.inq_data_ptr(6, 0) + *m.inq_data_ptr(7, 0), 2.0);
    EXPECT_EQ(*m.inq_data_ptr(0, 1) + *m.inq_data_ptr(1, 1) + *m.inq_data_ptr(30, 1) + *m.inq_data_ptr(31, 1), 4.0);
    EXPECT_EQ(m.inq_sum_all(), 6.0);
    EXPECT_TRUE(SkeletonPositionerBase::calculate_missing_data({}, *xy).inq_is_empty());
    visiontest::Messages msgs;
    // One body with the wrong number of points empties the whole result rather than just its own
    // column, and warns once.
    EXPECT_TRUE(SkeletonPositionerBase::calculate_missing_data({a, VPoint2DVec(3)}, *xy).inq_is_empty());
    EXPECT_EQ(msgs.count(), 1u);
}

// --- Constraints ----------------------------------------------------------------------

TEST(SkeletonPositioner, ClampsUnpinnedBonesToFaceLengths)
{
    const Skeleton standing = bodytest::standing_skeleton();
    const VPoint2DVec base = standing.inq_vertex_position_vector();
    // The distance from forehead to chin is the unit of the limits: at 60 px a bone may be 0.05 x
    // 60 = 3 px to 8 x 60 = 480 px long.
    const double face = base[forehead].inq_dist(base[chin]);  // 60 px
    const VPoint2D elbow = base[left_elbow];
    const double angle = 0.3;
    struct Case {
        double predicted, expected;
        bool pinned;
    };
    // A bone predicted at 9 face lengths, 540 px, is cut to 480 px, and one at 0.01, 0.6 px, is
    // stretched to 3 px. A length of 3 is within the limits and stays. The last two cases repeat
    // the extremes with the wrist pinned, where the clamp must not act.
    for (const Case c : {Case{9.0, 8.0, false}, Case{0.01, 0.05, false}, Case{3.0, 3.0, false},
                         Case{9.0, 9.0, true}, Case{0.01, 0.01, true}}) {
        SCOPED_TRACE(c.predicted);
        Skeleton s = standing;
        // The flag is set on the skeleton while the position goes into the separate list p. The
        // constraint reads the flags from the one and rewrites the other in place.
        s.set_vertex_pinned_flag(left_wrist, c.pinned);
        VPoint2DVec p = base;
        p[left_wrist] = VPoint2D(elbow.x + c.predicted * face * std::cos(angle),
                                 elbow.y + c.predicted * face * std::sin(angle));
        SkeletonPositionerBase::constrain_skeleton_position(p, s, 400, 700);
        EXPECT_NEAR(p[left_wrist].inq_dist(elbow), c.expected * face, 1e-9);
        // The clamp changes the length only. The joint has to stay on the ray from its parent
        // through the predicted point, at the same 0.3 radians.
        EXPECT_NEAR(std::atan2(p[left_wrist].y - elbow.y, p[left_wrist].x - elbow.x), angle, 1e-12);
        EXPECT_TRUE(p[left_wrist].set_flag);
        // The other limb joints stay.
        for (unsigned int j : {left_shoulder, left_elbow, right_wrist, left_ankle})
            EXPECT_EQ(p[j].x, base[j].x);
    }

    // A clamped parent carries its child: the elbow is pulled in first, and
    // the wrist, 7 face lengths from where the elbow was, is 9 from where it
    // went and is pulled in as well.
    Skeleton s = standing;
    s.set_vertex_pinned_flag(left_elbow, false);
    s.set_vertex_pinned_flag(left_wrist, false);
    VPoint2DVec p = base;
    const VPoint2D shoulder = base[left_shoulder];
    p[left_elbow] = VPoint2D(shoulder.x + 10.0 * face, shoulder.y);
    p[left_wrist] = VPoint2D(shoulder.x + 17.0 * face, shoulder.y);
    SkeletonPositionerBase::constrain_skeleton_position(p, s, 0, 0);
    // The elbow moves from 10 to 8 face lengths, which leaves the wrist at 17 exactly 9 away, so
    // it ends at 8 + 8 = 16. Had the wrist been measured against the old elbow, its 7 would have
    // passed and it would have stayed at 17. Parents must therefore be handled before their
    // children.
    EXPECT_NEAR(p[left_elbow].x, shoulder.x + 8.0 * face, 1e-9);
    EXPECT_NEAR(p[left_wrist].x, shoulder.x + 16.0 * face, 1e-9);
    EXPECT_NEAR(p[left_wrist].y, shoulder.y, 1e-9);
    expect_chest_and_pelvis_placed(p, 1e-9);

    // Chest and pelvis are placed even when pinned.
    VPoint2DVec moved = base;
    // Moving one hip shifts the hip midpoint and with it the expected pelvis. The last check of
    // this block makes sure that the pelvis really moved, so the placement cannot pass merely
    // because the old points already fitted.
    moved[left_hip] = VPoint2D(300, 420);
    SkeletonPositionerBase::constrain_skeleton_position(moved, standing, 0, 0);
    expect_chest_and_pelvis_placed(moved, 1e-9);
    EXPECT_NE(moved[pelvis].x, base[pelvis].x);

    // Other lists and skeletons warn and change nothing.
    visiontest::Messages m;
    // One point short of the 16 joints. This call and the one with the empty skeleton give one
    // warning each, which makes the count of 2.
    VPoint2DVec short_list(15);
    SkeletonPositionerBase::constrain_skeleton_position(short_list, standing, 0, 0);
    VPoint2DVec kept = base;
    SkeletonPositionerBase::constrain_skeleton_position(kept, Skeleton(), 0, 0);
    EXPECT_EQ(m.count(), 2u);
    EXPECT_TRUE(kept == base);
}

TEST(SkeletonPositioner, BellyButtonQuarterWayFromThePelvis)
{
    Skeleton s = bodytest::standing_skeleton();
    s.set_vertex_position(chest, VPoint2D(100, 100));
    s.set_vertex_position(pelvis, VPoint2D(100, 300));
    const SkeletonPositionerMVG p;
    VPoint2D b;
    EXPECT_TRUE(p.update_belly_button_point(s, VRect(640, 480), b));
    EXPECT_EQ(b.x, 100.0);
    // A quarter of the way from the pelvis at y = 300 to the chest at y = 100 is 300 - 0.25 x 200
    // = 250.
    EXPECT_EQ(b.y, 250.0);
    EXPECT_TRUE(b.set_flag);
    // A point that is already set is kept as it is, and the call still reports success. Only an
    // unset point is computed.
    VPoint2D set(7, 9);
    EXPECT_TRUE(p.update_belly_button_point(s, VRect(640, 480), set));
    EXPECT_EQ(set.x, 7.0);
    EXPECT_EQ(set.y, 9.0);
    visiontest::Messages m;
    VPoint2D none;
    // Without a chest and pelvis to measure from, the call warns, returns false and leaves the
    // point unset.
    EXPECT_FALSE(p.update_belly_button_point(Skeleton(), VRect(640, 480), none));
    EXPECT_FALSE(none.set_flag);
    EXPECT_EQ(m.count(), 1u);
}

// --- Training file --------------------------------------------------------------------

TEST(SkeletonPositioner, TrainingFileColumns)
{
    bodytest::ScratchDataFolder data;
    SyntheticPoseGenerator g(5);
    std::vector<SyntheticPose> poses = g.generate(20);
    // The forehead on the chin gives no "orientation_distance" column.
    poses[7].points[forehead] = poses[7].points[chin];
    const VString path(data.file("skeletons.bin").c_str());
    ASSERT_TRUE(SkeletonPositionerBase::write_training_data(path, SyntheticPoseGenerator::inq_bodies(poses),
                                                            SyntheticPoseGenerator::inq_image_sizes(poses)));
    const std::unique_ptr<SkeletonRepresentationBase> od =
        SkeletonRepresentationBase::new_instance("orientation_distance");
    const VArray columns = SkeletonPositionerBase::load_training_data(path, *od);
    EXPECT_EQ(columns.inq_no_rows(), 50u);
    // Of 20 bodies the one with a face of zero length is dropped. The loss comes from the
    // representation, not from the file: "x_y" reads the same file below and gives all 20 columns.
    EXPECT_EQ(columns.inq_no_cols(), 19u);
    // The columns are the modelled parts of the bodies' columns, in order.
    const VArray first = od->convert_vertex_data_to_representation(poses[0].points, poses[0].width, poses[0].height);
    for (unsigned int r = 0; r < 50; ++r)
        EXPECT_EQ(*columns.inq_data_ptr(r, 0), first.inq_data_ptr()[r]);
    const VArray eighth = od->convert_vertex_data_to_representation(poses[8].points, poses[8].width, poses[8].height);
    // Body 8 sits in column 7 because body 7 gave no column and the later ones close up. A column
    // index is thus not a body index once something has been dropped.
    EXPECT_EQ(*columns.inq_data_ptr(10, 7), eighth.inq_data_ptr()[10]);
    SkeletonPositionerMVG xy;
    xy.set_representation_type("x_y");
    EXPECT_EQ(xy.load_training_data(path).inq_no_cols(), 20u);
    EXPECT_EQ(xy.load_training_data(path).inq_no_rows(), 33u);

    // Lists that do not pair up are not written.
    visiontest::Messages m;
    // 20 bodies against 3 image sizes: the writer needs one size for each body, and it refuses
    // with a warning.
    EXPECT_FALSE(SkeletonPositionerBase::write_training_data(VString(data.file("other.bin").c_str()),
                                                             SyntheticPoseGenerator::inq_bodies(poses), VPoint2DVec(3)));
    EXPECT_EQ(m.count(), 1u);
}

TEST(SkeletonPositioner, DamagedTrainingFilesGiveNoColumns)
{
    bodytest::ScratchDataFolder data;
    ASSERT_TRUE(data.write_training_file(10, 3));
    // The damaged variants are made from the bytes of a file that the writer itself produced, so
    // each differs from a readable one only in the damage under test.
    const QByteArray good = visiontest::file_bytes(data.file("skeletons.bin"));
    const std::unique_ptr<SkeletonRepresentationBase> xy = SkeletonRepresentationBase::new_instance("x_y");
    const std::string bad = data.file("bad.bin");
    struct Case {
        const char* what;
        QByteArray bytes;
        unsigned int columns;
    };
    QByteArray huge_count = good;
    // Read as a little-endian 32-bit number, the first four bytes become 2147483647, far more
    // bodies than the file holds. Such a count has to end in an empty result.
    huge_count[0] = char(0xff), huge_count[1] = char(0xff), huge_count[2] = char(0xff), huge_count[3] = char(0x7f);
    // Sizes of zero pixels (the last body's width) and a body of two joints.
    QByteArray zero_width = good;
    // Eight zero bytes are the double 0.0. The structure of the file stays intact, so the reader
    // can skip this one body and keep the others.
    for (int i = 0; i < 8; ++i)
        zero_width[zero_width.size() - 20 + i] = 0;
    BodySculpting::SyntheticPoseGenerator g(3);
    std::vector<SyntheticPose> poses = g.generate(10);
    poses[2].points = VPoint2DVec(VPoint2D(1, 2), VPoint2D(3, 4));
    ASSERT_TRUE(SkeletonPositionerBase::write_training_data(VString(bad.c_str()),
                                                            SyntheticPoseGenerator::inq_bodies(poses),
                                                            SyntheticPoseGenerator::inq_image_sizes(poses)));
    // Read back before the loop starts, because the loop overwrites the same path with the bytes
    // of each case.
    const QByteArray short_body = visiontest::file_bytes(bad);
    // Damage to the structure of the file, or no content at all, gives 0 columns. One unusable
    // body in a well-formed file costs only its own column, 10 - 1 = 9.
    for (const Case& c : {Case{"cut in the bodies", good.left(good.size() / 2), 0},
                          Case{"cut in the sizes", good.left(good.size() - 5), 0},
                          Case{"huge body count", huge_count, 0}, Case{"empty", QByteArray(), 0},
                          Case{"zero width", zero_width, 9}, Case{"two joints", short_body, 9}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(visiontest::put_file_bytes(bad, c.bytes));
        visiontest::Messages m;
        const VArray columns = SkeletonPositionerBase::load_training_data(VString(bad.c_str()), *xy);
        EXPECT_EQ(columns.inq_no_cols(), c.columns);
        // Only a lower bound, so a reader may report one damaged file with more than one message.
        EXPECT_GE(m.count(), 1u);
    }
}

TEST(SkeletonPositioner, MissingFilesRaiseTheFileError)
{
    // An unset data folder names files relative to the working folder,
    // never at the file-system root.
    {
        // The application folder is global state, so it is saved here and put back before the
        // block ends. The checks in between are EXPECT rather than ASSERT, since a failing ASSERT
        // would leave the test before the old folder is restored.
        const ZFileLocation saved = ZDataPath::inq_app_folder_path();
        ZDataPath::set_app_folder_path(ZFileLocation());
        EXPECT_EQ(VString(SkeletonPositionerBase::inq_training_file_location().inq_path()), VString("skeletons.bin"));
        EXPECT_EQ(VString(SkeletonPositionerMoG::inq_model_file_location().inq_path()),
                  VString("skeleton_positioner.bin"));
        ZDataPath::set_app_folder_path(saved);
    }
    bodytest::ScratchDataFolder data;
    // The scratch folder has become the application folder by now, so the default training path
    // lies inside it. No training file has been written there yet, which is what the constructors
    // below run into.
    const std::string expected = "Failed to open file: " + data.path() + "/skeletons.bin";
    EXPECT_EQ(VString(SkeletonPositionerBase::inq_training_file_location().inq_path()).to_std_string(),
              data.path() + "/skeletons.bin");
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        try {
            // A constructor that is given a representation trains at once from the default
            // training file, so a missing file surfaces here as an exception. The default
            // constructors used elsewhere in these tests read no file.
            if (kind == 0)
                SkeletonPositionerMVG("x_y");
            else
                SkeletonPositionerMoG("rotated_x_y", 8);
            ADD_FAILURE() << "no exception";
        } catch (const VException& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
    SkeletonPositionerMoG p;
    const std::string missing = data.file("skeleton_positioner.bin");
    try {
        // An explicit path is reported just as it was passed in.
        p.load(VString(missing.c_str()));
        ADD_FAILURE() << "no exception";
    } catch (const VException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open file: " + missing);
    }
    // A file without usable bodies trains nothing.
    ASSERT_TRUE(SkeletonPositionerBase::write_training_data(VString(data.file("skeletons.bin").c_str()), {},
                                                            VPoint2DVec()));
    visiontest::Messages m;
    // The file exists this time but holds no bodies. That is no file error: construction succeeds
    // with a warning, and the model is left with 0 dimensions.
    SkeletonPositionerMVG empty("x_y");
    EXPECT_EQ(empty.inq_model_no_dims(), 0u);
    EXPECT_EQ(m.count(), 1u);
}

// --- Completion by the single Gaussian ---------------------------------------------------

namespace {

// numpy's conditional mean mu_m + S_mk S_kk^-1 (x_k - mu_k) of the missing
// rows, and scipy's log density of the target rows under the conditional
// marginal.
const char* const numpy_conditional = R"(
import sys
import numpy as np
from scipy.stats import multivariate_normal
rows = [np.array([float(v) for v in line.split()]) for line in sys.stdin.read().strip().split("\n")]
mu, S, x, miss, target = rows[0], rows[1], rows[2], rows[3] != 0, rows[4] != 0
D = mu.size
S = S.reshape(D, D)
k, m = ~miss, miss
G = S[np.ix_(m, k)] @ np.linalg.inv(S[np.ix_(k, k)])
out = x.copy()
out[m] = mu[m] + G @ (x[k] - mu[k])
C = S[np.ix_(m, m)] - G @ S[np.ix_(k, m)]
t = target[m]
lp = multivariate_normal(out[m][t], C[np.ix_(t, t)]).logpdf(x[m][t])
print(" ".join(repr(v) for v in out))
print(repr(lp))
)";

}  // namespace

TEST(SkeletonPositioner, SingleGaussianCompletionMatchesNumpy)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy and scipy");
    bodytest::ScratchDataFolder data;
    ASSERT_TRUE(data.write_training_file(1500, 11));
    // Training happens in this constructor, so the file has to be in the scratch folder first. The
    // dimension check makes sure that a model was fitted before its mean and covariance go to
    // Python.
    const SkeletonPositionerMVG p("x_y");
    ASSERT_EQ(p.inq_model_no_dims(), 33u);
    const VProbModelMVarGauss& g = p.inq_gaussian();

    for (unsigned int index : {0u, 3u, 8u}) {
        SCOPED_TRACE(index);
        const SyntheticPose pose = held_out_pose(77, index);
        // Each pair is a joint and its child, so the wrist and the ankle have to be predicted
        // without a known parent.
        const std::vector<unsigned int> free_joints = {left_elbow, left_wrist, right_knee, right_ankle};
        Skeleton s = bodytest::skeleton_with_free_joints(pose, free_joints);
        const VArray column = p.inq_representation().convert_skeleton_to_representation(s, pose.width, pose.height);
        const VArray missing = p.inq_missing_mask(s);
        VArray target(33, 1);
        // Only the wrist's two rows, 10 and 11, are scored. They are a subset of the missing rows,
        // which the script relies on when it picks the target out of the missing part.
        target.inq_data_ptr()[2 * left_wrist] = target.inq_data_ptr()[2 * left_wrist + 1] = 1.0;
        // Five lines in the order the script unpacks them: mean, covariance, column, missing mask,
        // target mask. The covariance travels as one flat line and is reshaped there; as it is
        // symmetric, row or column order makes no difference.
        const std::string input = join(g.inq_mean()) + "\n" + join(g.inq_full_covariance()) + "\n" + join(column) +
                                  "\n" + join(missing) + "\n" + join(target) + "\n";
        const visiontest::ProcessResult r =
            visiontest::run_process(python, {"-c", numpy_conditional}, QByteArray::fromStdString(input));
        ASSERT_EQ(r.code, 0) << r.err;
        std::istringstream in(r.out);
        std::vector<double> ref(33);
        // The script prints the 33 completed values on one line and the log density on the next.
        // Stream extraction skips the line break, so the density is simply the 34th number.
        for (double& v : ref)
            ASSERT_TRUE(in >> v) << r.out;
        double ref_log_prob = 0.0;
        ASSERT_TRUE(in >> ref_log_prob) << r.out;

        // The result is a full column: known rows as they came in, missing rows replaced by the
        // conditional mean. That is why all 33 rows can be compared with the reference.
        const std::vector<double> ours = values(p.update_skeleton_data(column, missing));
        ASSERT_EQ(ours.size(), 33u);
        std::vector<double> diff(33);
        for (unsigned int i = 0; i < 33; ++i)
            diff[i] = ours[i] - ref[i];
        EXPECT_LE(max_abs(diff), 1e-9 * max_abs(ref));

        // The wrist's conditional variance is a small difference of large
        // terms (the joints are strongly correlated), so its log density
        // agrees to about 1e-8 only.
        VArray known = VArray::ones_array(33, 1) - missing;
        // The confidence is the log density of the wrist's values in the column, given the known
        // rows. The tolerance grows with the magnitude: for a log density of -40 it is 4e-6, and
        // below magnitude 1 it stays at 1e-7.
        EXPECT_NEAR(p.inq_skeleton_vertex_confidence(column, known, target), ref_log_prob,
                    1e-7 * std::max(1.0, std::fabs(ref_log_prob)));

        // The skeleton: pinned joints stay, the free ones are numpy's
        // prediction in image pixels, the chest and pelvis are re-placed.
        const VPoint2DVec before = s.inq_vertex_position_vector();
        // Updates the skeleton in place, so the positions to compare with are copied beforehand.
        ASSERT_TRUE(p.update_skeleton_points(s, VRect(pose.width, pose.height)));
        const VPoint2DVec after = s.inq_vertex_position_vector();
        const double m = std::max(pose.width, pose.height);
        const double face = after[forehead].inq_dist(after[chin]);
        for (unsigned int j = 0; j < 16; ++j) {
            SCOPED_TRACE(j);
            if (j == chest || j == pelvis)
                continue;
            bool is_free = false;
            for (unsigned int f : free_joints)
                is_free = is_free || f == j;
            if (!is_free) {
                EXPECT_NEAR(after[j].x, before[j].x, 1e-9 * m);
                EXPECT_NEAR(after[j].y, before[j].y, 1e-9 * m);
                continue;
            }
            const unsigned int parent = s.inq_vertex(j)->inq_parent_indices()[0];
            const double bone = after[j].inq_dist(after[parent]);
            // The comparison with numpy holds only where no limit was hit, because a clamped joint
            // sits at the limit instead of at the prediction. Stopping here keeps a clamped pose
            // from looking like a wrong conditional mean.
            ASSERT_TRUE(bone > 0.05 * face && bone < 8.0 * face) << "clamped";
            // Undoes the scaling of "x_y", in which both axes are divided by the longer image side
            // and the image centre is 0.5. In a 640 x 480 image, 0.75 gives x = 0.25 x 640 + 320 =
            // 480, and 0.5 gives y = 240.
            EXPECT_NEAR(after[j].x, (ref[2 * j] - 0.5) * m + pose.width / 2.0, 1e-9 * m);
            EXPECT_NEAR(after[j].y, (ref[2 * j + 1] - 0.5) * m + pose.height / 2.0, 1e-9 * m);
            EXPECT_TRUE(s.inq_vertex(j)->position.set_flag);
            // A predicted joint gains a position but stays unpinned, so the next missing mask
            // marks it again and it can be predicted afresh.
            EXPECT_FALSE(s.inq_vertex(j)->pinned_flag);
        }
        expect_chest_and_pelvis_placed(after, 1e-9 * m);
    }
}

TEST(SkeletonPositioner, NothingMissingChangesNothing)
{
    bodytest::ScratchDataFolder data;
    ASSERT_TRUE(data.write_training_file(400, 12));
    const SkeletonPositionerMVG p("x_y");
    const SyntheticPose pose = held_out_pose(78, 0);
    Skeleton s = bodytest::skeleton_with_free_joints(pose, {});
    // Chest and pelvis off the 10 % / 90 % points: they stay.
    s.set_vertex_position_pinned(chest, VPoint2D(pose.points[chest].x + 5, pose.points[chest].y - 3));
    const VPoint2DVec before = s.inq_vertex_position_vector();
    visiontest::Messages m;
    // With no joint to predict, the call succeeds without touching the skeleton. The comparison
    // below is exact for that reason: a trip through the representation and back could change the
    // last digits.
    EXPECT_TRUE(p.update_skeleton_points(s, VRect(pose.width, pose.height)));
    EXPECT_EQ(m.count(), 0u);
    const VPoint2DVec after = s.inq_vertex_position_vector();
    for (unsigned int j = 0; j < 16; ++j) {
        EXPECT_EQ(after[j].x, before[j].x) << j;
        EXPECT_EQ(after[j].y, before[j].y) << j;
    }
    const VArray column = p.inq_representation().convert_skeleton_to_representation(s, pose.width, pose.height);
    // A mask of zeros marks nothing as missing, so the column comes back unchanged.
    EXPECT_EQ(values(p.update_skeleton_data(column, VArray(33, 1))), values(column));

    // Without the early stop the chest and pelvis are placed all the same.
    const std::vector<VPoint2DVec> h = p.get_multiple_skeleton_hypothesies(s, pose.width, pose.height);
    // The single Gaussian offers exactly one hypothesis.
    ASSERT_EQ(h.size(), 1u);
    expect_chest_and_pelvis_placed(h[0], 1e-9);
    // The hypotheses call also writes to the skeleton it is given, so s now has the re-placed
    // chest and pelvis as well.
    expect_chest_and_pelvis_placed(s.inq_vertex_position_vector(), 1e-9);
    EXPECT_EQ(h[0][left_wrist].x, before[left_wrist].x);
}

TEST(SkeletonPositioner, OneFreeJointKeepsThePinnedOnes)
{
    bodytest::ScratchDataFolder data;
    ASSERT_TRUE(data.write_training_file(600, 13));
    const SkeletonPositionerMVG p("x_y");
    const SyntheticPose pose = held_out_pose(79, 2);
    Skeleton s = bodytest::skeleton_with_free_joints(pose, {right_elbow});
    // The free joint gets a misleading position at the image corner and is marked unset. If that
    // position leaked into the prediction, the elbow would be drawn towards (0, 0).
    s.set_vertex_position(right_elbow, VPoint2D(0, 0, false));
    const VPoint2DVec before = s.inq_vertex_position_vector();
    ASSERT_TRUE(p.update_skeleton_points(s, VRect(pose.width, pose.height)));
    const VPoint2DVec after = s.inq_vertex_position_vector();
    for (unsigned int j = 0; j < 16; ++j) {
        if (j == right_elbow || j == chest || j == pelvis)
            continue;
        EXPECT_NEAR(after[j].x, before[j].x, 1e-9 * pose.width) << j;
        EXPECT_NEAR(after[j].y, before[j].y, 1e-9 * pose.height) << j;
    }
    EXPECT_TRUE(after[right_elbow].set_flag);
    // Predicted between the shoulder and the wrist, not where the unset
    // joint was.
    const double upper = pose.points[right_shoulder].inq_dist(pose.points[right_elbow]);
    // A loose bound, since a prediction need not match the drawn pose: with an upper arm of 80 px
    // the elbow may be up to 120 px off.
    EXPECT_LT(after[right_elbow].inq_dist(pose.points[right_elbow]), 1.5 * upper);
    expect_chest_and_pelvis_placed(after, 1e-9 * pose.height);
}

// --- Models that cannot complete ----------------------------------------------------------

TEST(SkeletonPositioner, ModelsThatCannotCompleteLeaveTheSkeleton)
{
    bodytest::ScratchDataFolder data;
    ASSERT_TRUE(data.write_training_file(400, 14));
    SkeletonPositionerMVG switched("x_y");
    ASSERT_EQ(switched.inq_model_no_dims(), 33u);
    // Switching the representation does not refit the model. It still has 33 dimensions while
    // "rotated_x_y" columns have 35 rows, so the two no longer match.
    ASSERT_TRUE(switched.set_representation_type("rotated_x_y"));
    const SkeletonPositionerMoG unloaded;
    const SkeletonPositionerMVG untrained;
    const SyntheticPose pose = held_out_pose(80, 1);
    for (const SkeletonPositionerBase* p :
         std::vector<const SkeletonPositionerBase*>{&unloaded, &untrained, &switched}) {
        SCOPED_TRACE(p->inq_model_name().to_std_string());
        Skeleton s = bodytest::skeleton_with_free_joints(pose, {left_knee, left_ankle});
        const VPoint2DVec before = s.inq_vertex_position_vector();
        visiontest::Messages m;
        EXPECT_FALSE(p->update_skeleton_points(s, VRect(pose.width, pose.height)));
        // Counted before the hypotheses call below, so that the messages of that call do not enter
        // the total.
        EXPECT_EQ(m.count(), 1u);
        EXPECT_TRUE(s.inq_vertex_position_vector() == before);
        EXPECT_TRUE(p->get_multiple_skeleton_hypothesies(s, pose.width, pose.height).empty());
    }

    // Skeletons that are not the standard one and images of no pixels give
    // no completion either.
    const SkeletonPositionerMVG xy("x_y");
    Skeleton small = SkeletonInitialiser::create_skeleton(VPoint2D(10, 10), VPoint2D(10, 40));
    // One additional vertex is enough to make the skeleton differ from the 16-joint one that the
    // representations expect.
    ASSERT_TRUE(small.add_vertex("extra", true));
    const VPoint2DVec small_before = small.inq_vertex_position_vector();
    Skeleton s = bodytest::skeleton_with_free_joints(pose, {left_wrist});
    visiontest::Messages m;
    EXPECT_FALSE(xy.update_skeleton_points(small, VRect(640, 480)));
    EXPECT_FALSE(xy.update_skeleton_points(s, VRect(0, 480)));
    // A width that is not a number fails every ordered comparison, so a plain test for width <= 0
    // would let it through. It must be turned down like a width of 0.
    EXPECT_FALSE(xy.update_skeleton_points(s, VRect(VPoint2D(0, 0), std::nan(""), 480, 0)));
    EXPECT_TRUE(xy.get_multiple_skeleton_hypothesies(s, 640, 0).empty());
    // One warning for each of the four refused calls: the additional vertex, the zero width, the
    // width that is not a number and the zero height.
    EXPECT_EQ(m.count(), 4u);
    EXPECT_TRUE(s.inq_vertex_position_vector() == pose.points);
    EXPECT_TRUE(small.inq_vertex_position_vector() == small_before);
}
