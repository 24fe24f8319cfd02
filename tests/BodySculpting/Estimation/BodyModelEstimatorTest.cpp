// The body model estimator: the network image and its transform (turns,
// windows, margins, the window resampled alone against the whole picture
// resized, turned and cut through the vision image's own operations), the
// refused face rectangles, and whole fits through a scripted network that
// draws a person of known joints where the transform puts them.
#include "BodySculpting/Estimation/BodyModelEstimator.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Estimation/CurveEstimator.h"
#include "BodySculpting/Estimation/HeatMapComputer.h"
#include "BodySculpting/Estimation/KeypointHeatmapComputer.h"
#include "BodySculpting/Estimation/PersonPoseEstimator.h"
#include "BodySculpting/Estimation/PoseHeatmapRenderer.h"
#include "BodySculpting/Estimation/PoseNetworkCrop.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "tests/BodySculpting/Estimation/BodyFitTestSupport.h"
#include "tests/BodySculpting/Estimation/PosePicturesSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

using namespace BodySculpting;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using HLXVisionLib::VTransform2DSim;

namespace {

// A smooth random picture (sums of a few waves), rows x cols x 3.
VImage textured(unsigned rows, unsigned cols, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0, 1);
    double a[3][4];
    for (auto& l : a)
        for (double& v : l)
            v = u(gen);
    VImage im(rows, cols, 3);
    for (unsigned l = 0; l < 3; ++l)
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < cols; ++c) {
                const double v = 127 + 60 * std::sin(0.05 * c * (1 + a[l][0]) + 6 * a[l][1]) +
                                 60 * std::cos(0.043 * r * (1 + a[l][2]) + 6 * a[l][3]);
                *im.inq_data_ptr((l * rows + r) * cols + c) = static_cast<unsigned char>(std::lround(v));
            }
    return im;
}

// A face rectangle whose up direction is the clock hour c, centred at p.
VRect face_at(const VPoint2D& p, double height, double c)
{
    return VRect(p, height, height, c * M_PI / 6);
}

struct Fixture {
    explicit Fixture(std::vector<PersonPose> photo_people = {}, double scale = 1.0)
    {
        auto net = std::make_unique<bodyfit::ScriptedNetwork>();
        network = net.get();
        // People given in photograph pixels, drawn where the transform of the
        // last preparation puts them.
        net->drawers[HeatMapComputer::k_parts_output] = [this, photo_people](unsigned rows, unsigned cols) {
            std::vector<PersonPose> in_network = photo_people;
            const VTransform2DSim back = estimator->inq_network_to_image().inq_inverse();
            for (PersonPose& p : in_network)
                for (VPoint2D& j : p.joints) {
                    const VPoint2D q = back * j;
                    j = VPoint2D(q.x, q.y, true);
                }
            return PoseHeatmapRenderer::s_render_parts(in_network, cols, rows);
        };
        net->drawers[HeatMapComputer::k_mask_output] = [](unsigned rows, unsigned cols) {
            return VArray(rows, cols, 1);
        };
        computer = std::make_shared<HeatMapComputer>(std::move(net));
        estimator = std::make_unique<BodyModelEstimator>(VString(kytest::data_dir().c_str()), computer, true, 8, 48.0);
        (void)scale;
    }
    bodyfit::BuiltDataFolder data;
    bodyfit::ScriptedNetwork* network = nullptr;
    std::shared_ptr<HeatMapComputer> computer;
    std::unique_ptr<BodyModelEstimator> estimator;
};

double turn_of(const VTransform2DSim& t)
{
    return std::remainder(t.angle, 2 * M_PI);
}

}  // namespace

TEST(BodyModelEstimator, KeypointNetworksAskNoCurvesPolygonsOrPriorities)
{
    Fixture fx;
    EXPECT_FALSE(fx.estimator->inq_estimate_curves_flag());
    EXPECT_FALSE(fx.estimator->inq_compute_polygons_flag());
    EXPECT_FALSE(fx.estimator->inq_estimate_occlusions_flag());
    fx.estimator->run_on_blank_image();
    ASSERT_EQ(fx.network->runs.size(), 1u);
    EXPECT_EQ(fx.network->runs[0], std::vector<std::string>{HeatMapComputer::k_parts_output});
    EXPECT_EQ(fx.network->run_rows[0], 192u);
    EXPECT_EQ(fx.network->warm_ups, 1);
    // Without the network file or the keypoint networks nothing can be built.
    kytest::ScratchDir empty;
    EXPECT_FALSE(BodyModelEstimator::inq_available(VString(empty.path().c_str()), VString("pe.zsd")));
}

TEST(BodyModelEstimator, QuarterTurnsByClockDirection)
{
    Fixture fx;
    const VImage picture = textured(300, 400, 1);
    struct Case {
        double clock;
        double turn;  // |angle| of network_to_image
        int sign;     // sign of the angle, 0 for none
    } cases[] = {{0, 0, 0},     {1.5, 0, 0},       {1.6, M_PI / 2, 1}, {3, M_PI / 2, 1}, {4.5, M_PI / 2, 1},
                 {4.6, M_PI, 0}, {7.5, M_PI, 0},   {7.6, M_PI / 2, -1}, {9, M_PI / 2, -1}, {10.5, M_PI / 2, -1},
                 {10.6, 0, 0},  {11.9, 0, 0}};
    double ccw_sign = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        fx.estimator->preprocess(picture, face_at(VPoint2D(200, 150), 48, c.clock), 1.0);
        const double a = turn_of(fx.estimator->inq_network_to_image());
        EXPECT_NEAR(std::fabs(a), c.turn, 1e-9);
        if (c.sign == 1)
            ccw_sign = a;
        if (c.sign == -1) {
            EXPECT_LT(a * ccw_sign, 0);
        }
        // The face stands upright in the network image.
        const VRect f = fx.estimator->inq_face_rect();
        const VPoint2D up = f.inq_corner1() - f.inq_corner2();
        EXPECT_LT(up.y, -std::fabs(up.x) + 1e-6);
    }
}

TEST(BodyModelEstimator, WindowsAndMargins)
{
    Fixture fx;
    struct Case {
        const char* what;
        unsigned rows, cols;
        VPoint2D face_centre;
        bool crop;
        unsigned net_rows, net_cols, valid_rows;
    } cases[] = {
        {"crop 601 rows high: capped at 640", 601, 700, VPoint2D(350, 100), true, 640, 640, 601},
        {"crop 300 rows high: 304 + 48", 300, 700, VPoint2D(350, 100), true, 352, 640, 300},
        {"645 wide without crop", 300, 645, VPoint2D(300, 100), false, 352, 640, 300},
        {"face near the top-left corner", 400, 500, VPoint2D(40, 30), true, 448, 360, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VImage picture = textured(c.rows, c.cols, 2);
        const VRect face = face_at(c.face_centre, 48, 0);
        fx.estimator->transform_image(face, picture, 1.0, c.crop);
        const VImage& net = fx.estimator->inq_network_image();
        EXPECT_EQ(net.inq_no_rows(), c.net_rows);
        EXPECT_EQ(net.inq_no_cols(), c.net_cols);
        EXPECT_EQ(fx.estimator->inq_valid_rect().height, double(c.valid_rows));
        // Rows beyond the picture are black.
        for (unsigned r = c.valid_rows; r < net.inq_no_rows(); r += 7)
            EXPECT_EQ(net.inq(r, 5, 0), 0) << r;
        // The transform never shifts by a negative offset: the network
        // origin lies inside the picture.
        const VPoint2D origin = fx.estimator->inq_network_to_image() * VPoint2D(0, 0);
        EXPECT_GE(origin.x, 0);
        EXPECT_GE(origin.y, 0);
    }
    // The whole-picture variant: 48 black rows below the rounded-up height.
    fx.estimator->transform_image(textured(101, 70, 3));
    EXPECT_EQ(fx.estimator->inq_network_image().inq_no_rows(), 104u + 48u);
    EXPECT_EQ(fx.estimator->inq_network_image().inq_no_cols(), 64u);
    EXPECT_EQ(fx.estimator->inq_valid_rect().height, 101.0);
}

// The window alone, resampled, equals the whole picture resized, turned and
// cut within one grey level; marks come back through the transform within
// one pixel times s for all four turns.
TEST(BodyModelEstimator, WindowResamplingAndMarks)
{
    Fixture fx;
    const VImage picture = textured(330, 410, 4);
    const double scale = 3.0;
    for (double clock : {0.0, 3.0, 6.0, 9.0}) {
        SCOPED_TRACE(clock);
        const VRect face = face_at(VPoint2D(210, 140), 80, clock);  // s = 80 / 48
        fx.estimator->transform_image(face, picture, scale, true);
        const VImage& net = fx.estimator->inq_network_image();
        const double s = 80.0 / 48;

        VImage whole = picture.inq_resize(1 / s);
        const int degrees = clock == 3 ? 270 : clock == 6 ? 180 : clock == 9 ? 90 : 0;
        if (degrees)
            whole.rotate_fast(degrees);
        // The network origin in the turned picture.
        const VPoint2D o = fx.estimator->inq_network_to_image().inq_inverse() * VPoint2D(0, 0);
        (void)o;
        const VTransform2DSim to_image = fx.estimator->inq_network_to_image();
        // Network pixel (0, 0) sits at a whole pixel of the turned picture:
        // find it by its photograph position.
        int worst = 0, compared = 0;
        const double valid_h = fx.estimator->inq_valid_rect().height;
        for (unsigned r = 0; r < unsigned(valid_h); r += 3)
            for (unsigned c = 0; c < net.inq_no_cols(); c += 3) {
                // The turned picture's pixel of network pixel (c, r): the
                // photograph point mapped back through the resize and turn.
                const VPoint2D photo = to_image * VPoint2D(c + 0.5, r + 0.5);
                const VPoint2D pic = photo / scale;  // picture coordinates
                if (pic.x < 2 || pic.y < 2 || pic.x > picture.inq_no_cols() - 2 || pic.y > picture.inq_no_rows() - 2)
                    continue;
                // In the resized picture, then turned by the same quarter turn.
                const VPoint2D rs = pic / s;
                const double Wr = std::ceil(picture.inq_no_cols() / s), Hr = std::ceil(picture.inq_no_rows() / s);
                VPoint2D t = rs;
                if (degrees == 270)
                    t = VPoint2D(rs.y, Wr - rs.x);
                else if (degrees == 180)
                    t = VPoint2D(Wr - rs.x, Hr - rs.y);
                else if (degrees == 90)
                    t = VPoint2D(Hr - rs.y, rs.x);
                const int wr = int(std::floor(t.y)), wc = int(std::floor(t.x));
                if (wr < 0 || wc < 0 || wr >= int(whole.inq_no_rows()) || wc >= int(whole.inq_no_cols()))
                    continue;
                for (unsigned l = 0; l < 3; ++l)
                    worst = std::max(worst, std::abs(int(net.inq(r, c, l)) - int(whole.inq(unsigned(wr), unsigned(wc), l))));
                ++compared;
            }
        EXPECT_GT(compared, 1000);
        EXPECT_LE(worst, 1);

        // A dark mark on a bright picture comes back within one pixel times s.
        VImage marked = VImage::color_image(330, 410, 250, 250, 250);
        const VPoint2D mark(250, 180);
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                for (unsigned l = 0; l < 3; ++l)
                    *marked.inq_data_ptr((l * 330 + unsigned(mark.y + dy)) * 410 + unsigned(mark.x + dx)) = 0;
        fx.estimator->transform_image(face, marked, scale, true);
        const VImage& mnet = fx.estimator->inq_network_image();
        double sx = 0, sy = 0, sw = 0;
        for (unsigned r = 0; r < unsigned(fx.estimator->inq_valid_rect().height); ++r)
            for (unsigned c = 0; c < mnet.inq_no_cols(); ++c) {
                const double w = 250.0 - mnet.inq(r, c, 0);
                if (w > 20) {
                    sx += w * (c + 0.5);
                    sy += w * (r + 0.5);
                    sw += w;
                }
            }
        ASSERT_GT(sw, 0);
        const VPoint2D back = fx.estimator->inq_network_to_image() * VPoint2D(sx / sw, sy / sw);
        EXPECT_LT(back.inq_dist((mark + VPoint2D(0.5, 0.5)) * scale), s * scale);
    }
}

TEST(BodyModelEstimator, RefusedFaceRectangles)
{
    Fixture fx;
    const VImage picture = textured(200, 200, 5);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        VRect face;
        double scale;
    } cases[] = {
        {"zero height", VRect(VPoint2D(100, 100), 40, 0, 0), 1},
        {"empty", VRect(), 1},
        {"under a pixel high", VRect(VPoint2D(100, 100), 40, 0.5, 0), 1},
        {"not finite", VRect(VPoint2D(nan, 100), 40, 40, 0), 1},
        {"angle not finite", VRect(VPoint2D(100, 100), 40, 40, nan), 1},
        {"scale zero", VRect(VPoint2D(100, 100), 40, 40, 0), 0},
        {"scale negative", VRect(VPoint2D(100, 100), 40, 40, 0), -2},
        {"scale not a number", VRect(VPoint2D(100, 100), 40, 40, 0), nan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(fx.estimator->preprocess(picture, c.face, c.scale), std::invalid_argument);
        EXPECT_THROW(fx.estimator->find_body(picture, c.face, false, c.scale, false), std::invalid_argument);
        EXPECT_THROW(fx.estimator->find_body_no_crop(picture, c.face, false, c.scale), std::invalid_argument);
    }
    // The 640 window around a face far off the picture misses it (without
    // cropping the whole picture is the window).
    const VRect far_off(VPoint2D(5000, 100), 40, 40, 0);
    EXPECT_THROW(fx.estimator->preprocess(picture, far_off, 1), std::invalid_argument);
    EXPECT_THROW(fx.estimator->find_body(picture, far_off, false, 1, false), std::invalid_argument);
    EXPECT_TRUE(fx.network->runs.empty());
    // A face a few pixels high in a large picture: only the window is made.
    const VImage large(2000, 3000, 3);
    fx.estimator->preprocess(large, VRect(VPoint2D(1500, 900), 2, 2, 0), 1.0);
    EXPECT_LE(fx.estimator->inq_network_image().inq_no_cols(), 640u);
    EXPECT_LE(fx.estimator->inq_network_image().inq_no_rows(), 640u);
}

// A person lying on the picture (face turned to clock 3) is fitted upright
// and the model lies on the unturned photograph; two fits give one model.
TEST(BodyModelEstimator, FitOnATurnedFaceLiesOnThePhotograph)
{
    // Upright joints, then turned a quarter turn clockwise about the forehead
    // so that the head points right.
    PersonPose person = bodyfit::standing_person(VPoint2D(0, 0, true), 60.0);
    const VPoint2D forehead(500, 250);
    for (VPoint2D& j : person.joints)
        j = VPoint2D(forehead.x - j.y, forehead.y + j.x, true);
    const double scale = 2.0;
    std::vector<PersonPose> photo_people{person};
    for (PersonPose& p : photo_people)
        for (VPoint2D& j : p.joints)
            j = VPoint2D(j.x * scale, j.y * scale, true);
    Fixture fx(photo_people);
    const VImage picture = textured(500, 600, 6);
    VRect face;
    face.set_by_top_bottom_centers(person.joints[0], person.joints[1], 60.0);
    fx.estimator->preprocess(picture, face, scale);
    EXPECT_NEAR(std::fabs(turn_of(fx.estimator->inq_network_to_image())), M_PI / 2, 1e-9);
    const std::shared_ptr<BodyModel> model = fx.estimator->find_body(false, false);
    const double s = 60.0 / 48;
    for (int j = 0; j < 16; ++j) {
        if (j == 2 || j == 9)
            continue;  // taken at the peak's cell corner
        const VPoint2D got = model->inq_skeleton()->inq_vertex_position(j);
        EXPECT_LT(got.inq_dist(photo_people[0].joints[size_t(j)]), 0.25 * 8 * s * scale) << j;
    }
    EXPECT_GT(model->inq_no_curve_sets(), 0u);
    // The initial curves are laid out on the photograph's person: finite,
    // beside their bones.
    for (BodyCurveSet* set : model->inq_curve_sets())
        for (unsigned c = 0; c < set->inq_no_curves(); ++c) {
            const VPoint2D p = set->inq_curve(c)->inq_curve_posn_in_image(0.5);
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_LT(p.inq_dist(set->inq_curve(c)->inq_bone_posn_in_image(0.5)), 2 * 60 * scale);
            EXPECT_GT(p.inq_dist(set->inq_curve(c)->inq_bone_posn_in_image(0.5)), 0.0);
        }
    EXPECT_EQ(model->inq_bone_priorities().inq_no_items(), 15);
    // A second fit writes into the same object.
    const std::shared_ptr<BodyModel> again = fx.estimator->find_body(true, false);
    EXPECT_EQ(again.get(), model.get());
}

TEST(BodyModelEstimator, PartMapsOfTheWrongShape)
{
    Fixture fx;
    fx.network->drawers[HeatMapComputer::k_parts_output] = [](unsigned rows, unsigned cols) {
        return VArray((rows + 7) / 8, (cols + 7) / 8 + 1, 41);
    };
    const VImage picture = textured(300, 300, 7);
    fx.estimator->preprocess(picture, face_at(VPoint2D(150, 100), 48, 0), 1.0);
    const Skeleton before = *fx.estimator->inq_body_model()->inq_skeleton();
    try {
        fx.estimator->find_body(false, false);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(HeatMapComputer::k_parts_output), std::string::npos);
    }
    EXPECT_EQ(fx.estimator->inq_body_model()->inq_skeleton()->inq_no_vertices(), before.inq_no_vertices());
    fx.network->drawers[HeatMapComputer::k_parts_output] = [](unsigned rows, unsigned cols) {
        return VArray((rows + 7) / 8, (cols + 7) / 8, 30);
    };
    EXPECT_THROW(fx.estimator->find_body(false, false), std::runtime_error);
}

// The blank picture has no person, so the keypoint networks' run reaches
// MoveNet alone; the start-up run still leaves all three graphs warmed.
TEST(BodyModelEstimator, BlankImageRunWarmsAllThreeKeypointGraphs)
{
    REQUIRE_POSE_NETWORKS();
    bodyfit::BuiltDataFolder data;
    auto network = std::make_unique<KeypointHeatmapComputer>(VString(kytest::data_dir()));
    const KeypointHeatmapComputer* keypoints = network.get();
    BodyModelEstimator estimator(VString(kytest::data_dir()), std::make_shared<HeatMapComputer>(std::move(network)),
                                 true, 8, 48.0);
    const PersonPoseEstimator& people = keypoints->inq_estimator();
    EXPECT_FALSE(people.inq_multipose().inq_warmed_up());
    EXPECT_FALSE(people.inq_blazepose().inq_warmed_up());
    EXPECT_FALSE(people.inq_efficientpose().inq_warmed_up());
    estimator.run_on_blank_image();
    EXPECT_TRUE(keypoints->inq_people().empty());
    EXPECT_TRUE(people.inq_multipose().inq_warmed_up());
    EXPECT_TRUE(people.inq_blazepose().inq_warmed_up());
    EXPECT_TRUE(people.inq_efficientpose().inq_warmed_up());
}

// The mask of the whole image: the network sees the image cut to whole cells
// and extended by the bottom margin, and the mask comes back at the image's
// size, zero in the columns the cut left out.
TEST(BodyModelEstimator, MaskOfTheWholeImage)
{
    Fixture fx;
    // A mask that tells each network pixel apart.
    fx.network->drawers[HeatMapComputer::k_mask_output] = [](unsigned rows, unsigned cols) {
        VArray a(rows, cols, 1);
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < cols; ++c)
                *a.inq_data_ptr(r, c, 0) = 1000.0 * r + c + 1;
        return a;
    };
    const VImage picture = textured(61, 83, 3);
    const VRect face(VPoint2D(40, 20, true), 12, 14, 0);
    const VArray mask = fx.estimator->find_mask(picture, face);
    ASSERT_EQ(fx.network->runs.size(), 1u);
    EXPECT_EQ(fx.network->runs[0], std::vector<std::string>{HeatMapComputer::k_mask_output});
    // 83 columns cut to 80; 61 rows extended to 64 and the 48-row margin.
    EXPECT_EQ(fx.network->run_cols[0], 80u);
    EXPECT_EQ(fx.network->run_rows[0], 64u + 48u);
    ASSERT_EQ(mask.inq_no_rows(), 61u);
    ASSERT_EQ(mask.inq_no_cols(), 83u);
    ASSERT_EQ(mask.inq_no_layers(), 1u);
    int wrong = 0;
    for (unsigned r = 0; r < 61; ++r)
        for (unsigned c = 0; c < 83; ++c)
            wrong += *mask.inq_data_ptr(r, c, 0) != (c < 80 ? 1000.0 * r + c + 1 : 0.0);
    EXPECT_EQ(wrong, 0);
    // The face rectangle is taken as given; an empty one leaves it.
    EXPECT_EQ(fx.estimator->inq_face_rect().center.x, 40.0);
    EXPECT_EQ(fx.estimator->inq_face_rect().height, 14.0);
    fx.estimator->find_mask(picture, VRect());
    EXPECT_EQ(fx.estimator->inq_face_rect().height, 14.0);
    // A mask of cells rather than pixels is cut and padded to the image.
    fx.network->drawers[HeatMapComputer::k_mask_output] = [](unsigned rows, unsigned cols) {
        VArray a(rows / 8, cols / 8, 1);
        a += 7.0;
        return a;
    };
    const VArray cells = fx.estimator->find_mask(picture, face);
    ASSERT_EQ(cells.inq_no_rows(), 61u);
    ASSERT_EQ(cells.inq_no_cols(), 83u);
    EXPECT_EQ(*cells.inq_data_ptr(13, 9, 0), 7.0);
    EXPECT_EQ(*cells.inq_data_ptr(14, 9, 0), 0.0);
    EXPECT_EQ(*cells.inq_data_ptr(13, 10, 0), 0.0);
    // An image narrower than a cell cannot be prepared.
    EXPECT_THROW(fx.estimator->find_mask(textured(20, 7, 1), face), std::invalid_argument);
}

namespace {

// The knots of every curve of the model, set by set.
std::vector<VPoint2D> curve_knots(const BodyModel& model)
{
    std::vector<VPoint2D> out;
    for (BodyCurveSet* set : model.inq_curve_sets())
        for (unsigned c = 0; c < set->inq_no_curves(); ++c) {
            const HLXVisionLib::VContour k = set->inq_curve(c)->inq_contour();
            for (unsigned i = 0; i < k.inq_no_points(); ++i)
                out.push_back(k.inq_point(i));
        }
    return out;
}

}  // namespace

// Without curve maps there is nothing to refit: the person stays as it is.
TEST(BodyModelEstimator, NoCurveRefitWithoutCurveMaps)
{
    const PersonPose person = bodyfit::standing_person(VPoint2D(150, 40, true), 48.0);
    Fixture fx({person});
    const VImage picture = textured(420, 300, 8);
    fx.estimator->preprocess(picture, bodyfit::face_rect_of(person), 1.0);
    const std::shared_ptr<BodyModel> model = fx.estimator->find_body(false, false);
    BodyModel target(*model);
    target.inq_skeleton()->set_vertex_position(5, person.joints[5] + VPoint2D(20, -30));
    target.update_curve_sets();
    const std::vector<VPoint2D> before = curve_knots(target);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(fx.estimator->update_curve_estimation(&target).get(), model.get());
    const std::vector<VPoint2D> after = curve_knots(target);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].inq_dist(before[i]), 0.0) << i;
    // Nor does the fitted model take the moved joint.
    EXPECT_GT(model->inq_skeleton()->inq_vertex_position(5).inq_dist(target.inq_skeleton()->inq_vertex_position(5)),
              30.0);
}

// After the joints of a person were moved, the curves are refitted on the
// curve maps of the last run: maps whose ridges lie 1.5 cells outside the
// curves of the moved person, laid out by the curve estimator in photograph
// pixels and drawn through the transform of the run. The target's curves
// end on those ridges, in photograph pixels.
TEST(BodyModelEstimator, CurvesRefittedAfterTheJointsMoved)
{
    bodyfit::BuiltDataFolder data;
    const PersonPose drawn = bodyfit::standing_person(VPoint2D(240, 60, true), 48.0);
    // The moved person: arms further out, the legs a little apart.
    PersonPose moved = drawn;
    const VPoint2D shifts[16] = {{0, 0},  {0, 0},  {0, 0},   {0, 0}, {14, 4}, {30, 0}, {0, 0}, {-14, 4},
                                 {-30, 0}, {0, 0}, {0, 0}, {8, 0}, {14, 0},   {0, 0}, {-8, 0}, {-14, 0}};
    for (int j = 0; j < 16; ++j)
        moved.joints[size_t(j)] = moved.joints[size_t(j)] + shifts[j];

    // The reference curves of the moved person and the ridges beside them.
    auto reference = std::make_shared<BodyModel>();
    {
        HLXVisionLib::VPoint2DVec joints;
        for (const VPoint2D& j : moved.joints)
            joints.push_back(j);
        reference->set_skeleton(SkeletonInitialiser::make_skeleton_from_points(joints));
        reference->inq_face()->set_female(false);
        CurveEstimator layout(VString(kytest::data_dir().c_str()), 8, 0.0);
        layout.initialise_curves(reference);
        reference->update_curve_sets();
    }
    std::vector<std::vector<VPoint2D>> ridges;
    for (BodyCurveSet* set : reference->inq_curve_sets())
        for (unsigned c = 0; c < set->inq_no_curves(); ++c) {
            BodyCurve* curve = set->inq_curve(c);
            std::vector<VPoint2D> pts;
            for (double t = 0; t <= curve->inq_no_splines(); t += 0.05) {
                const VPoint2D on = curve->inq_curve_posn_in_image(t), bone = curve->inq_bone_posn_in_image(t);
                pts.push_back(bone + (on - bone) * (1.0 + 12.0 / std::max(1e-9, on.inq_dist(bone))));
            }
            ridges.push_back(pts);
        }
    ASSERT_GT(ridges.size(), 0u);

    Fixture fx({drawn});
    fx.network->drawers[HeatMapComputer::k_curves_output] = [&fx, &ridges](unsigned rows, unsigned cols) {
        const unsigned R = (rows + 7) / 8, C = (cols + 7) / 8;
        VArray maps(R, C, unsigned(ridges.size()));
        const VTransform2DSim back = fx.estimator->inq_network_to_image().inq_inverse();
        for (unsigned k = 0; k < ridges.size(); ++k) {
            std::vector<VPoint2D> cells;
            for (const VPoint2D& p : ridges[k])
                cells.push_back((back * p) / 8.0);
            for (unsigned r = 0; r < R; ++r)
                for (unsigned c = 0; c < C; ++c) {
                    // The maps are read at the model point plus half a cell.
                    const VPoint2D at(c - 0.5, r - 0.5);
                    double d = 1e9;
                    for (const VPoint2D& q : cells)
                        d = std::min(d, at.inq_dist(q));
                    *maps.inq_data_ptr(r, c, k) = std::max(-3.0, 3 - d * d);
                }
        }
        return maps;
    };
    // The estimator reads which outputs the network has when it is made.
    fx.estimator = std::make_unique<BodyModelEstimator>(VString(kytest::data_dir().c_str()), fx.computer, true, 8,
                                                        48.0);
    ASSERT_TRUE(fx.estimator->inq_estimate_curves_flag());
    const VImage picture = textured(600, 480, 9);
    fx.estimator->preprocess(picture, bodyfit::face_rect_of(drawn), 1.0);
    const std::shared_ptr<BodyModel> model = fx.estimator->find_body(false, false);
    ASSERT_EQ(CurveEstimator::inq_no_curves(*model), unsigned(ridges.size()));

    BodyModel target(*model);
    for (int j = 0; j < 16; ++j)
        target.inq_skeleton()->set_vertex_position(j, moved.joints[size_t(j)]);
    target.update_curve_sets();
    const size_t runs = fx.network->runs.size();
    EXPECT_EQ(fx.estimator->update_curve_estimation(&target).get(), model.get());
    EXPECT_EQ(fx.network->runs.size(), runs);  // the maps of the last run
    for (int j = 0; j < 16; ++j)
        EXPECT_LT(model->inq_skeleton()->inq_vertex_position(j).inq_dist(moved.joints[size_t(j)]), 1e-9) << j;

    unsigned k = 0;
    int checked = 0;
    double total = 0;
    for (BodyCurveSet* set : target.inq_curve_sets())
        for (unsigned c = 0; c < set->inq_no_curves(); ++c, ++k) {
            BodyCurve* curve = set->inq_curve(c);
            for (int t = 0; t <= curve->inq_no_splines(); t += 5) {
                const VPoint2D p = curve->inq_curve_posn_in_image(t);
                double d = 1e9;
                for (const VPoint2D& q : ridges[k])
                    d = std::min(d, p.inq_dist(q));
                // As in the curve fit itself, the curve model blends the
                // points with its prior: within 1.4 cells of the ridge.
                EXPECT_LT(d, 1.4 * 8) << "curve " << k << " at " << t;
                total += d;
                ++checked;
            }
        }
    EXPECT_GT(checked, 10);
    EXPECT_LT(total / checked, 1.25 * 8);

    // No person to refit: a warning, nothing else.
    EXPECT_EQ(fx.estimator->update_curve_estimation(nullptr).get(), model.get());
}

// The person a face belongs to: the nearest face centre within one face
// height, else the smallest box holding the face's centre.
TEST(BodyModelEstimator, ChoosesThePersonOfTheFace)
{
    const auto person = [](double fx, double fy, double face, VPoint2D box_min, VPoint2D box_max) {
        PersonPose p;
        if (face > 0) {
            p.joints[PersonPose::forehead] = VPoint2D(fx, fy - face / 2);
            p.joints[PersonPose::chin] = VPoint2D(fx, fy + face / 2);
            p.confidence[PersonPose::forehead] = p.confidence[PersonPose::chin] = 0.9;
        }
        p.box_min = box_min;
        p.box_max = box_max;
        return p;
    };
    const std::vector<PersonPose> people = {person(100, 100, 40, VPoint2D(0, 50), VPoint2D(300, 600)),
                                            person(160, 100, 40, VPoint2D(120, 60), VPoint2D(220, 500)),
                                            person(0, 0, 0, VPoint2D(400, 0), VPoint2D(500, 400)),
                                            person(0, 0, 0, VPoint2D(380, 0), VPoint2D(600, 400))};
    const auto face_at = [](double x, double y) { return VRect(VPoint2D(x, y, true), 40, 40, 0); };
    struct Case
    {
        double x, y;
        int want;
    };
    const Case cases[] = {{104, 96, 0}, {150, 110, 1}, {131, 100, 1}, {129, 100, 0},
                          // No face within 40 pixels: the smallest box.
                          {450, 100, 2}, {550, 100, 3}, {250, 560, 0},
                          // Nobody.
                          {900, 900, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(BodyModelEstimator::s_choose_person(people, face_at(c.x, c.y)), c.want) << c.x << ", " << c.y;
    EXPECT_EQ(BodyModelEstimator::s_choose_person({}, face_at(100, 100)), -1);

    // A person whose nose the detector saw more than a face height from the
    // face is another person's head: never chosen, by its face or its box.
    // A nose it did not see (score at the keypoint threshold) changes
    // nothing.
    std::vector<PersonPose> noses = people;
    noses[0].nose = VPoint2D(100, 250);  // another head, low in person 0's box
    noses[0].nose_score = MoveNetMultiPose::keypoint_threshold + 0.01;
    noses[2].nose = VPoint2D(450, 141);
    noses[2].nose_score = 0.6;
    noses[3].nose = VPoint2D(900, 900);
    noses[3].nose_score = MoveNetMultiPose::keypoint_threshold;
    const Case vetoed[] = {{104, 96, -1}, {129, 100, 1}, {150, 110, 1},
                           // At the seen nose, far from the face box: the box holds it.
                           {100, 245, 0},
                           // 41 pixels from the seen nose: person 2 is not this face's; 40: it is.
                           {450, 100, 3}, {450, 101, 2}, {550, 100, 3}};
    for (const Case& c : vetoed)
        EXPECT_EQ(BodyModelEstimator::s_choose_person(noses, face_at(c.x, c.y)), c.want) << c.x << ", " << c.y;
}

// The square searched for a face's own person: 8 face heights a side, its
// centre 3 face heights down the face's own down direction, turned with
// the face. Checked through the crop's own map: the face's centre lands
// 3/8 of the side above the middle of the network's input, on its
// vertical centre line, whatever the face's turn.
TEST(BodyModelEstimator, SearchSquareHoldsTheFaceAndTheBodyBelowIt)
{
    const int size = 256;
    for (double degrees : {0.0, 30.0, 90.0, -90.0, 180.0, -135.0}) {
        SCOPED_TRACE(degrees);
        const double a = degrees * M_PI / 180;
        const VRect face(VPoint2D(300, 200, true), 50, 60, a);
        const PoseNetworkCrop square = BodyModelEstimator::s_search_square(face);
        ASSERT_TRUE(square.inq_is_valid());
        EXPECT_NEAR(square.inq_side(), 8 * 60.0, 1e-9);
        // The face's centre, and a point one face height below it on the
        // face's own axis (the face's bottom edge centre, pushed on by half a
        // height), in the network's input.
        const VPoint2D centre = square.to_network_point(face.center, size);
        const VPoint2D bottom = (face.inq_corner2() + face.inq_corner4()) * 0.5;
        const VPoint2D below = face.center + (bottom - face.center) * 2.0;
        const VPoint2D lower = square.to_network_point(below, size);
        EXPECT_NEAR(centre.x, size / 2.0, 1e-6);
        EXPECT_NEAR(centre.y, size / 2.0 - 3.0 / 8.0 * size, 1e-6);
        EXPECT_NEAR(lower.x, size / 2.0, 1e-6);
        EXPECT_NEAR(lower.y, size / 2.0 - 2.0 / 8.0 * size, 1e-6);
    }
    // A face of no height gives no square.
    EXPECT_FALSE(BodyModelEstimator::s_search_square(VRect(VPoint2D(10, 10, true), 0, 0, 0)).inq_is_valid());
}
