// The mirror map: partners from left/right names, the involution check,
// the mirror error (zero for point sets reflected about any line, the size
// of a moved point) and the symmetrised shape; on the harvested faces' mean
// (each face also mirrored) under the face points' own left-right
// permutation: the network's labels leave it a little asymmetric, the
// symmetrised mean is its own mirror image within 1 % of the eye distance
// and moves no point by more than that asymmetry.
#include "tools/face_model_data/FaceMirrorMap.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VQuietWarnings.h"
#include "tests/tools/face_model_data/FaceModelDataTestSupport.h"
#include "tools/face_model_data/FaceShapeProcrustes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using FaceModelData::FaceMirrorMap;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

TEST(FaceMirrorMap, NamesSwapLeftAndRightWords)
{
    struct Case {
        const char* name;
        const char* mirrored;
    };
    const std::vector<Case> cases = {
        {"left eye outer corner", "right eye outer corner"},
        {"Right brow", "Left brow"},
        {"LEFT_CHEEK", "LEFT_CHEEK"},  // underscore joins words
        {"LEFT cheek", "RIGHT cheek"},
        {"upper lip left-corner", "upper lip right-corner"},
        {"leftover", "leftover"},
        {"bright spot", "bright spot"},
        {"left to right", "right to left"},
        {"nose tip", "nose tip"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaceMirrorMap::s_mirrored_name(c.name), c.mirrored) << c.name;
}

TEST(FaceMirrorMap, MapFromNames)
{
    const std::vector<std::string> names = {"nose tip", "left eye", "chin", "right eye", "Right brow", "Left brow"};
    const std::vector<int> map = FaceMirrorMap::s_from_names(names);
    EXPECT_EQ(map, (std::vector<int>{0, 3, 2, 1, 5, 4}));
    EXPECT_TRUE(FaceMirrorMap::s_inq_involution(map, 6));

    struct Bad {
        const char* what;
        std::vector<std::string> names;
    };
    const std::vector<Bad> bad = {
        {"no partner", {"left eye", "nose"}},
        {"repeated name", {"nose", "nose"}},
        {"empty name", {"nose", ""}},
    };
    for (const Bad& b : bad) {
        HLXVisionLib::VQuietWarnings quiet;
        EXPECT_TRUE(FaceMirrorMap::s_from_names(b.names).empty()) << b.what;
        EXPECT_EQ(quiet.inq_count(), 1u) << b.what;
    }
}

TEST(FaceMirrorMap, InvolutionCheck)
{
    struct Case {
        std::vector<int> map;
        int n;
        bool involution;
    };
    const std::vector<Case> cases = {
        {{1, 0, 2}, 3, true},   {{0, 1, 2}, 3, true}, {{1, 2, 0}, 3, false}, {{1, 0}, 3, false},
        {{1, 0, 3}, 3, false},  {{-1, 0, 2}, 3, false}, {{}, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FaceMirrorMap::s_inq_involution(c.map, c.n), c.involution);
}

TEST(FaceMirrorMap, ReflectedSetsHaveNoError)
{
    // Random halves reflected about a random line, points on the line kept.
    std::mt19937 rng(16);
    std::uniform_real_distribution<double> u(-100.0, 100.0), ang(-M_PI, M_PI);
    for (int trial = 0; trial < 20; ++trial) {
        const double t = ang(rng), ox = u(rng), oy = u(rng);
        const double dx = std::cos(t), dy = std::sin(t);
        VPoint2DVec shape;
        std::vector<int> map;
        for (int k = 0; k < 6; ++k) {
            const VPoint2D p(u(rng), u(rng));
            // Reflection of p about the line through (ox, oy) along (dx, dy).
            const double px = p.x - ox, py = p.y - oy, along = px * dx + py * dy;
            const VPoint2D q(ox + 2 * along * dx - px, oy + 2 * along * dy - py);
            const int i = static_cast<int>(shape.inq_no_points());
            shape.push_back(p);
            shape.push_back(q);
            map.push_back(i + 1);
            map.push_back(i);
        }
        const double along = u(rng);
        map.push_back(static_cast<int>(shape.inq_no_points()));
        shape.push_back(VPoint2D(ox + along * dx, oy + along * dy));
        EXPECT_LT(FaceMirrorMap::s_mirror_error(shape, map), 1e-9);
        // Already symmetric: symmetrising keeps every point.
        const VPoint2DVec sym = FaceMirrorMap::s_symmetrised(shape, map);
        ASSERT_EQ(sym.inq_no_points(), shape.inq_no_points());
        for (unsigned int i = 0; i < shape.inq_no_points(); ++i)
            EXPECT_LT(std::hypot(sym[i].x - shape[i].x, sym[i].y - shape[i].y), 1e-9);
        // One point moved by 3: the error is between half of that and all.
        shape[0].x += 3.0;
        const double e = FaceMirrorMap::s_mirror_error(shape, map);
        EXPECT_GT(e, 1.0);
        EXPECT_LE(e, 3.0 + 1e-9);
    }
}

TEST(FaceMirrorMap, HarvestedMeanIsItsOwnMirrorImage)
{
    const std::vector<VPoint2DVec> faces = facemodeltest::harvested_faces();
    ASSERT_GE(faces.size(), 100u);
    FaceModelData::FaceShapeProcrustes gpa;
    ASSERT_TRUE(gpa.align(faces, FaceModelData::FaceShapeProcrustes::Frame()));
    // The face points' left-right permutation: point i of the flipped set
    // takes its partner's x, negated with w = 0.
    VPoint2DVec index;
    for (int i = 0; i < 49; ++i)
        index.push_back(VPoint2D(i, 0));
    const VPoint2DVec flipped = HLXVisionLib::VFaceFeatures::flip_stasm_external_points_x(index, 0.0);
    ASSERT_EQ(flipped.inq_no_points(), 49u);
    std::vector<int> map;
    for (int i = 0; i < 49; ++i)
        map.push_back(static_cast<int>(std::lround(-flipped[i].x)));
    ASSERT_TRUE(FaceMirrorMap::s_inq_involution(map, 49));

    const VPoint2DVec& mean = gpa.inq_mean();
    auto centre = [&](bool left) {
        const HLXVisionLib::VArrayInt idx = HLXVisionLib::VFaceFeatures::inq_eye_indices(left, false);
        VPoint2D c(0, 0);
        for (unsigned int k = 0; k < idx.inq_no_rows(); ++k) {
            c.x += mean[idx.inq(k)].x / idx.inq_no_rows();
            c.y += mean[idx.inq(k)].y / idx.inq_no_rows();
        }
        return c;
    };
    const VPoint2D a = centre(true), b = centre(false);
    const double eyes = std::hypot(a.x - b.x, a.y - b.y);
    ASSERT_GT(eyes, 10.0);
    const double error = FaceMirrorMap::s_mirror_error(mean, map);
    ASSERT_GE(error, 0.0);
    RecordProperty("mean_mirror_error_over_eye_distance", std::to_string(error / eyes));
    // A single face is less symmetric than the mean of all.
    EXPECT_GT(FaceMirrorMap::s_mirror_error(gpa.inq_aligned()[0], map), error);

    const VPoint2DVec sym = FaceMirrorMap::s_symmetrised(mean, map);
    ASSERT_EQ(sym.inq_no_points(), 49u);
    const double sym_error = FaceMirrorMap::s_mirror_error(sym, map);
    EXPECT_GE(sym_error, 0.0);
    EXPECT_LT(sym_error, 0.01 * eyes);
    EXPECT_LT(sym_error, 1e-9 * eyes);
    for (unsigned int i = 0; i < 49; ++i)
        EXPECT_LE(std::hypot(sym[i].x - mean[i].x, sym[i].y - mean[i].y), 0.5 * error + 1e-9) << "point " << i;
}

TEST(FaceMirrorMap, MirrorErrorRefusesBadInput)
{
    const VPoint2DVec three(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(1, 0), VPoint2D(0, 1)});
    const VPoint2DVec unset(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(1, 0, false), VPoint2D(0, 1)});
    const VPoint2DVec with_nan(
        std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(std::numeric_limits<double>::quiet_NaN(), 0), VPoint2D(0, 1)});
    struct Case {
        const char* what;
        VPoint2DVec shape;
        std::vector<int> map;
    };
    const std::vector<Case> cases = {
        {"no points", VPoint2DVec(), {}},
        {"short map", three, {0, 1}},
        {"not an involution", three, {1, 2, 0}},
        {"index out of range", three, {0, 1, 3}},
        {"unset point", unset, {0, 1, 2}},
        {"non-finite point", with_nan, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        HLXVisionLib::VQuietWarnings quiet;
        EXPECT_EQ(FaceMirrorMap::s_mirror_error(c.shape, c.map), -1.0) << c.what;
        EXPECT_EQ(FaceMirrorMap::s_symmetrised(c.shape, c.map).inq_no_points(), 0u) << c.what;
        EXPECT_EQ(quiet.inq_count(), 2u) << c.what;
    }
}
