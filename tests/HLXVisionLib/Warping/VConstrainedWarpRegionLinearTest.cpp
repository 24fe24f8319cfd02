// Linear constraint regions: the type names, the factory, the five solves
// (equal-weight Rigid and Similarity fits against Eigen::umeyama, Affine
// against numpy's weighted least squares), degenerate input held in place,
// defaults unless edited, clones and merges, and the stream record against
// byte fixtures packed with Python's struct at the three versions, with the
// legacy file record, damaged records refused.
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"

#include "fuzz/fuzz_warp_region_stream.h"

#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <Eigen/Geometry>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace HLXVisionLib;

namespace {

VCharCompressedArray mask_of(const cv::Mat& m)
{
    // The image takes rows before columns, while image_rect takes width before height. No row
    // stride is passed, so the matrix must be continuous, as cv::Mat::zeros makes it.
    const VImage image(m.data, static_cast<unsigned int>(m.rows), static_cast<unsigned int>(m.cols), 1);
    return VCharCompressedArray(image, VRect::image_rect(m.cols, m.rows));
}

std::shared_ptr<VConstrainedWarpRegionLinear> linear(const std::shared_ptr<VConstrainedWarpRegionBase>& r)
{
    // The result is empty both for an empty input and for a region of another class, so one
    // ASSERT_TRUE on it covers both failures.
    return std::dynamic_pointer_cast<VConstrainedWarpRegionLinear>(r);
}

// Entry i of source, target and weights describes one control point; weights is a single row of n
// values.
struct Correspondence {
    VPoint2DVec source, target;
    VArray weights;
};

Correspondence moved_points(unsigned int seed, unsigned int n, bool equal_weights)
{
    // Equal arguments give the same points on a given library. The two weight modes part after the
    // first point, because drawing a weight advances the shared generator.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 100), noise(-2, 2), w(0.2, 3.0);
    Correspondence c;
    c.weights = VArray(1, n);
    const double angle = 0.3, scale = 1.2;
    for (unsigned int i = 0; i < n; ++i) {
        const VPoint2D p(u(rng), u(rng));
        c.source.push_back(p);
        // A turn of 0.3 rad, a scale of 1.2 and a shift of (7, -3), with up to 2 units of noise
        // per axis. The noise rules out an exact fit, so a solver that minimises a different error
        // gives visibly different numbers.
        c.target.push_back(VPoint2D(scale * (std::cos(angle) * p.x - std::sin(angle) * p.y) + 7 + noise(rng),
                                    scale * (std::sin(angle) * p.x + std::cos(angle) * p.y) - 3 + noise(rng)));
        c.weights.inq_data_ptr()[i] = equal_weights ? 1.0 : w(rng);
    }
    return c;
}

Eigen::Matrix3d umeyama(const Correspondence& c, bool scaling)
{
    // Eigen::umeyama expects one point per column and returns a 3 x 3 homogeneous matrix: scale
    // times rotation in the top left 2 x 2 block and the translation in the last column. The
    // weights are not passed on, so the reference holds just for equal weights.
    Eigen::MatrixXd src(2, c.source.inq_no_points()), dst(2, c.source.inq_no_points());
    for (unsigned int i = 0; i < c.source.inq_no_points(); ++i) {
        src.col(i) << c.source.inq(i).x, c.source.inq(i).y;
        dst.col(i) << c.target.inq(i).x, c.target.inq(i).y;
    }
    return Eigen::umeyama(src, dst, scaling);
}

std::string stream_of(const VConstrainedWarpRegionBase& r)
{
    return arraytest::stream_bytes([&](ZWStream& s) { r.write_to_stream(s); });
}

// A region record packed by Python's struct: big-endian ints, floats and
// bools, no lines, no brushed region, width 64, height 48, one line patch
// (at 0x2103) from (4, 5) to (30, 5), width 3, one gap (2, 6), type Affine.
// python3 -c 'import struct; print(struct.pack(">i", 0) + struct.pack(">i", 0) + struct.pack("?", False)
//   + struct.pack(">f", 0.75) + struct.pack(">ii", 64, 48) + struct.pack("??", False, True)
//   + struct.pack(">ff", 12.5, 0.25) + struct.pack(">i", 1) + struct.pack(">fffff", 4, 5, 30, 5, 3)
//   + struct.pack(">i", 1) + struct.pack(">ff", 2, 6) + struct.pack(">i", 4)).hex())'
std::string fixture(unsigned short version)
{
    // Byte offsets matter to the damage test: width is at 13, height at 17, the line patch count
    // at 31, the patch's start y at 39, its width at 51 and its gap count at 55. The whole 0x2103
    // record is 71 bytes long.
    std::string hex = "00000000"    // tag 0
                      "00000000"    // no constraint lines
                      "00"          // no brushed region
                      "3f400000"    // strength 0.75
                      "00000040"    // width 64
                      "00000030"    // height 48
                      "00"          // manual false
                      "01";         // mergable true
    // Each later version adds its fields after those of the one before, so the tests are >= and
    // the blocks must stay in this order. The records come to 27, 35 and 71 bytes.
    if (version >= 0x2102)
        hex += "41480000"           // control spacing 12.5
               "3e800000";          // stickiness 0.25
    if (version >= 0x2103)
        hex += "00000001"                                   // one line patch
               "40800000" "40a00000" "41f00000" "40a00000"  // (4, 5) to (30, 5)
               "40400000"                                   // width 3
               "00000001" "40000000" "40c00000";            // gap (2, 6)
    // The transformation type closes the record at all three versions, which lets a test damage it
    // by replacing the last four bytes.
    hex += "00000004";                                      // Affine
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace

TEST(VConstrainedWarpRegionLinear, TypeNamesAndFactory)
{
    const VStringVector names = VConstrainedWarpRegionBase::inq_all_constraint_transformation_types();
    ASSERT_EQ(names.inq_no_strings(), 7u);
    const char* expected[] = {"Fixed", "Translation", "Rigid", "Similarity", "Affine", "Vector", "VectorGlobal"};
    for (unsigned int i = 0; i < 7; ++i)
        EXPECT_EQ(names[i], VString(expected[i]));
    EXPECT_TRUE(VConstrainedWarpRegionBase::inq_vector_transformation_type("VectorGlobal"));
    // The border region reports this name as its type, but it is neither a vector type nor one of
    // the seven listed names.
    EXPECT_FALSE(VConstrainedWarpRegionBase::inq_vector_transformation_type("Borders"));

    // Just the first five names are built here, since those are the ones the linear class is
    // expected to carry.
    for (int t = 0; t < 5; ++t) {
        // The fractional sides show that the size is truncated, not rounded: 40.7 gives 40, where
        // rounding would give 41.
        auto r = linear(VConstrainedWarpRegionBase::create_constraint(VRect(40.7, 30.2), expected[t]));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->inq_transformation_type(), VString(expected[t]));
        EXPECT_EQ(r->inq_width(), 40);
        EXPECT_EQ(r->inq_height(), 30);
        EXPECT_EQ(r->inq_warp_constraint_type(), 0);
        EXPECT_TRUE(r->inq_is_linear());
    }
    visiontest::Messages messages;
    // An unknown name still yields a region, falling back to Rigid with a message. An unknown type
    // number in a stream record falls back to Fixed instead.
    auto r = linear(VConstrainedWarpRegionBase::create_constraint(VRect(10, 10), "Wobbly"));
    EXPECT_EQ(r->inq_linear_transformation_type(), CONSTRAINT_LINEAR_RIGID);
    EXPECT_TRUE(messages.has("VConstrainedWarpRegionLinear::set_linear_transformation_type: unknown transformation type"));

    cv::Mat m = cv::Mat::zeros(50, 60, CV_8UC1);
    cv::circle(m, cv::Point(20, 25), 8, 255, cv::FILLED);
    auto brushed = VConstrainedWarpRegionBase::create_constraint(mask_of(m), "Affine");
    EXPECT_EQ(brushed->inq_width(), 60);
    EXPECT_EQ(brushed->inq_height(), 50);
    EXPECT_TRUE(brushed->inq_has_brushmap());
    // cv::Point is (x, y) but the map is read as row, column, plane, so the centre (20, 25) is
    // looked up at (25, 20).
    EXPECT_EQ(brushed->inq_char_compressed_brush_constraint_map().inq(25, 20, 0), 255);
}

TEST(VConstrainedWarpRegionLinear, SolvesFixedAndTranslation)
{
    const Correspondence c = moved_points(1, 12, false);
    // The last point lies outside the image, so the transformation has to apply there too.
    const VPoint2DVec mesh(std::vector<VPoint2D>{VPoint2D(1, 2), VPoint2D(50, 60), VPoint2D(-5, 3)});
    VConstrainedWarpRegionLinear fixed(100, 100, CONSTRAINT_LINEAR_FIXED);
    const VPoint2DVec same = fixed.solve_constrained_mesh_vertices(c.source, c.target, c.weights, VArray(), mesh,
                                                                   VArray());
    // Exact equality is intended: a fixed region hands the mesh back untouched, although the
    // control points did move. The translation stays unset as well.
    for (unsigned int i = 0; i < 3; ++i)
        EXPECT_EQ(same.inq(i), mesh.inq(i));
    EXPECT_FALSE(fixed.inq_translation().inq_is_set());

    VConstrainedWarpRegionLinear translation(100, 100, CONSTRAINT_LINEAR_TRANSLATION);
    const VPoint2DVec moved = translation.solve_constrained_mesh_vertices(c.source, c.target, c.weights, VArray(),
                                                                          mesh, VArray());
    // The expected shift is the weighted mean of the targets minus that of the sources. Two points
    // that move by 2 and 6 with weights 1 and 3 give (2 + 18) / 4 = 5, where a plain mean would
    // give 4.
    double sw = 0, sx = 0, sy = 0, tx = 0, ty = 0;
    for (unsigned int i = 0; i < 12; ++i) {
        const double w = c.weights.inq_data_ptr()[i];
        sw += w;
        sx += w * c.source.inq(i).x;
        sy += w * c.source.inq(i).y;
        tx += w * c.target.inq(i).x;
        ty += w * c.target.inq(i).y;
    }
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_NEAR(moved.inq(i).x, mesh.inq(i).x + (tx - sx) / sw, 1e-9);
        EXPECT_NEAR(moved.inq(i).y, mesh.inq(i).y + (ty - sy) / sw, 1e-9);
    }
    const VArray M = translation.inq_M();
    // A translation solve still stores a matrix, and it must be the exact identity, so code that
    // applies M and then the shift works for this type too.
    EXPECT_EQ(std::vector<double>(M.inq_data_ptr(), M.inq_data_ptr() + 4), (std::vector<double>{1, 0, 0, 1}));
    EXPECT_NEAR(translation.inq_translation().x, (tx - sx) / sw, 1e-9);
}

TEST(VConstrainedWarpRegionLinear, EqualWeightFitsMatchUmeyama)
{
    const Correspondence c = moved_points(2, 20, true);
    const VPoint2DVec mesh(std::vector<VPoint2D>{VPoint2D(10, 20), VPoint2D(70, 5)});
    // The points were scaled by 1.2. Rigid has to leave that scale in the residual, while
    // Similarity takes it up into M.
    for (bool scaling : {false, true}) {
        SCOPED_TRACE(scaling);
        VConstrainedWarpRegionLinear r(100, 100, scaling ? CONSTRAINT_LINEAR_SIMILARITY : CONSTRAINT_LINEAR_RIGID);
        const VPoint2DVec moved = r.solve_constrained_mesh_vertices(c.source, c.target, c.weights, VArray(), mesh,
                                                                    VArray());
        const Eigen::Matrix3d T = umeyama(c, scaling);
        const VArray M = r.inq_M();
        // For Similarity this block holds the scale times the rotation, so the comparison expects
        // the region to keep the scale inside M and not apart from it.
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                EXPECT_NEAR(*M.inq_data_ptr(i, j), T(i, j), 1e-9);
        for (unsigned int k = 0; k < 2; ++k) {
            // The trailing 1 brings in the translation column of T, which the comparison of M
            // leaves unchecked.
            const Eigen::Vector3d p(mesh.inq(k).x, mesh.inq(k).y, 1.0);
            const Eigen::Vector3d q = T * p;
            EXPECT_NEAR(moved.inq(k).x, q(0), 1e-8);
            EXPECT_NEAR(moved.inq(k).y, q(1), 1e-8);
        }
    }
}

TEST(VConstrainedWarpRegionLinear, WeightedAffineMatchesNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const Correspondence c = moved_points(3, 15, false);
    // One row per point. The weights go into a column because the Python code multiplies by them
    // with broadcasting, and a 15 x 1 column scales whole rows of the 15 x 3 matrix.
    VArray S(15, 2), T(15, 2), W(15, 1);
    for (unsigned int i = 0; i < 15; ++i) {
        *S.inq_data_ptr(i, 0) = c.source.inq(i).x;
        *S.inq_data_ptr(i, 1) = c.source.inq(i).y;
        *T.inq_data_ptr(i, 0) = c.target.inq(i).x;
        *T.inq_data_ptr(i, 1) = c.target.inq(i).y;
        W.inq_data_ptr()[i] = c.weights.inq_data_ptr()[i];
    }
    // lstsq minimises plain squared residuals, so each row is scaled by the root of its weight:
    // weight 4 scales a row by 2 and its squared error by 4. The solution is 3 x 2, and its
    // transpose lists the x row (two matrix entries, then the shift) before the y row.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
S, T, W = A
X = np.hstack([S, np.ones((S.shape[0], 1))]) * np.sqrt(W)
sol, *_ = np.linalg.lstsq(X, T * np.sqrt(W), rcond=None)
out(sol.T)
)",
                                                            {S, T, W});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows[0].size(), 6u);
    VConstrainedWarpRegionLinear r(100, 100, CONSTRAINT_LINEAR_AFFINE);
    // An empty mesh is enough here: the solve still computes the fit and leaves M and the
    // translation in the region, where they are read below.
    r.solve_constrained_mesh_vertices(c.source, c.target, c.weights, VArray(), VPoint2DVec(), VArray());
    const VArray M = r.inq_M();
    EXPECT_NEAR(*M.inq_data_ptr(0, 0), ref.rows[0][0], 1e-8);
    EXPECT_NEAR(*M.inq_data_ptr(0, 1), ref.rows[0][1], 1e-8);
    // Entries 2 and 5 of the reference are the shifts. They get a looser tolerance than the matrix
    // entries.
    EXPECT_NEAR(r.inq_translation().x, ref.rows[0][2], 1e-7);
    EXPECT_NEAR(*M.inq_data_ptr(1, 0), ref.rows[0][3], 1e-8);
    EXPECT_NEAR(*M.inq_data_ptr(1, 1), ref.rows[0][4], 1e-8);
    EXPECT_NEAR(r.inq_translation().y, ref.rows[0][5], 1e-7);
}

TEST(VConstrainedWarpRegionLinear, DegenerateInputHoldsInPlace)
{
    const VPoint2DVec mesh(std::vector<VPoint2D>{VPoint2D(3, 4), VPoint2D(8, 1)});
    const Correspondence c = moved_points(4, 6, true);
    // The test relies on a new VArray holding zeros. The total weight is then zero, and a weighted
    // mean would have nothing to divide by.
    const VArray zeros(1, 6);
    for (CONSTRAINT_LINEAR_TRANSFORMATION_TYPE t : {CONSTRAINT_LINEAR_TRANSLATION, CONSTRAINT_LINEAR_RIGID,
                                                    CONSTRAINT_LINEAR_SIMILARITY, CONSTRAINT_LINEAR_AFFINE}) {
        SCOPED_TRACE(static_cast<int>(t));
        VConstrainedWarpRegionLinear r(10, 10, t);
        // One region solves twice in a row, first with zero weights and then with no control
        // points at all. Elements of a braced list are evaluated in order, and the list lives as
        // long as the loop.
        for (const VPoint2DVec& moved :
             {r.solve_constrained_mesh_vertices(c.source, c.target, zeros, VArray(), mesh, VArray()),
              r.solve_constrained_mesh_vertices(VPoint2DVec(), VPoint2DVec(), VArray(), VArray(), mesh, VArray())}) {
            ASSERT_EQ(moved.inq_no_points(), 2u);
            for (unsigned int i = 0; i < 2; ++i) {
                // Equality is exact, so a solve that moves the mesh by even a rounding error
                // fails.
                EXPECT_EQ(moved.inq(i).x, mesh.inq(i).x);
                EXPECT_EQ(moved.inq(i).y, mesh.inq(i).y);
            }
        }
    }
    // Collinear points give the affine fit nothing to stand on.
    VPoint2DVec line_src, line_dst;
    // The sources all lie on y = 2x and move by (1, 0). Many affine maps fit that equally well
    // because nothing fixes the direction across the line, so the normal equations are singular
    // and the result is checked just for being finite.
    for (int i = 0; i < 5; ++i) {
        line_src.push_back(VPoint2D(i, 2 * i));
        line_dst.push_back(VPoint2D(i + 1, 2 * i));
    }
    VConstrainedWarpRegionLinear affine(10, 10, CONSTRAINT_LINEAR_AFFINE);
    const VPoint2DVec moved = affine.solve_constrained_mesh_vertices(line_src, line_dst, VArray::ones_array(1, 5, 1),
                                                                     VArray(), mesh, VArray());
    for (unsigned int i = 0; i < 2; ++i)
        EXPECT_TRUE(std::isfinite(moved.inq(i).x) && std::isfinite(moved.inq(i).y));
}

TEST(VConstrainedWarpRegionLinear, DefaultsUnlessEdited)
{
    // Both defaults are static and shared by the process. They are restored at the end because
    // other tests count on them: the 0x2101 record, for one, is expected to read back with 10 and
    // 0.001.
    const double spacing = VConstrainedWarpRegionBase::inq_default_control_spacing();
    const double stickiness = VConstrainedWarpRegionBase::inq_default_stickiness_factor();
    EXPECT_EQ(spacing, 10.0);
    EXPECT_EQ(stickiness, 0.001);
    VConstrainedWarpRegionLinear a(10, 10, CONSTRAINT_LINEAR_RIGID), b(10, 10, CONSTRAINT_LINEAR_RIGID),
        c(10, 10, CONSTRAINT_LINEAR_RIGID);
    // Zero does not count as an edit: b takes the new defaults just like a, which was never
    // touched.
    b.set_control_spacing(0.0);
    b.set_stickiness_factor(0.0);
    // These values sit close to the old defaults, 10.5 against 10 and 0.002 against 0.001, and
    // must still be recognised as edits and kept.
    c.set_control_spacing(10.5);
    c.set_stickiness_factor(0.002);
    VConstrainedWarpRegionBase::set_default_control_spacing(7.0);
    VConstrainedWarpRegionBase::set_default_stickiness_factor(0.004);
    for (VConstrainedWarpRegionLinear* r : {&a, &b, &c})
        r->set_default_parameters_unless_edited();
    EXPECT_EQ(a.inq_control_spacing(), 7.0);
    EXPECT_EQ(a.inq_stickiness_factor(), 0.004);
    EXPECT_EQ(b.inq_control_spacing(), 7.0);
    EXPECT_EQ(b.inq_stickiness_factor(), 0.004);
    EXPECT_EQ(c.inq_control_spacing(), 10.5);
    EXPECT_EQ(c.inq_stickiness_factor(), 0.002);
    // A region built after the change starts from the new default without a call to
    // set_default_parameters_unless_edited().
    VConstrainedWarpRegionLinear fresh(10, 10, CONSTRAINT_LINEAR_RIGID);
    EXPECT_EQ(fresh.inq_control_spacing(), 7.0);
    VConstrainedWarpRegionBase::set_default_control_spacing(spacing);
    VConstrainedWarpRegionBase::set_default_stickiness_factor(stickiness);
}

TEST(VConstrainedWarpRegionLinear, CloneAndMerge)
{
    cv::Mat m1 = cv::Mat::zeros(60, 80, CV_8UC1), m2 = cv::Mat::zeros(60, 80, CV_8UC1);
    // The discs have a radius of 6 and centres about 45 pixels apart, so they never overlap and
    // each pixel checked after the merge can be traced to one source.
    cv::circle(m1, cv::Point(20, 20), 6, 255, cv::FILLED);
    cv::circle(m2, cv::Point(60, 40), 6, 255, cv::FILLED);
    auto a = VConstrainedWarpRegionBase::create_constraint(mask_of(m1), "Similarity");
    auto b = VConstrainedWarpRegionBase::create_constraint(mask_of(m2), "Affine");
    // The patch is allocated here and handed over as a raw pointer; the test never deletes it.
    b->inq_composite_patch()->add_line_patch(new ConstraintLinePatch(VPoint2D(5, 50), VPoint2D(30, 50), 3, {}));
    a->set_overall_constraint_strength(0.5);
    // Tracing first fills the calculator's outline before the clone is taken, so a copy that still
    // pointed at a's calculator or region would show up in the checks below.
    a->inq_metric_calculator()->inq_traced_contour_lines();

    auto copy = linear(a->clone());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->inq_composite_patch(), a->inq_composite_patch());
    EXPECT_NE(copy->inq_metric_calculator(), a->inq_metric_calculator());
    EXPECT_EQ(copy->inq_metric_calculator()->inq_region(), copy.get());
    EXPECT_EQ(copy->inq_transformation_type(), VString("Similarity"));
    EXPECT_EQ(copy->inq_overall_constraint_strength(), 0.5);
    EXPECT_EQ(copy->inq_char_compressed_brush_constraint_map(), a->inq_char_compressed_brush_constraint_map());
    EXPECT_EQ(copy->inq_traced_contour_lines().size(), 1u);

    // An empty list merges to an empty pointer, not to an empty region.
    EXPECT_FALSE(VConstrainedWarpRegionBase::merge_constraints({}));
    auto single = linear(VConstrainedWarpRegionBase::merge_constraints({a}));
    EXPECT_EQ(single->inq_char_compressed_brush_constraint_map(), a->inq_char_compressed_brush_constraint_map());
    auto merged = linear(VConstrainedWarpRegionBase::merge_constraints({a, b}));
    ASSERT_TRUE(merged);
    // The first region in the list decides: the type is a's Similarity and not b's Affine, and the
    // strength is the 0.5 set on a.
    EXPECT_EQ(merged->inq_transformation_type(), VString("Similarity"));
    EXPECT_EQ(merged->inq_overall_constraint_strength(), 0.5);
    const VCharCompressedArray& mm = merged->inq_char_compressed_brush_constraint_map();
    // Read as row and column, these are the centre of a's disc, the centre of b's disc, and a
    // point on b's line patch, which runs along y = 50 from x = 5 to 30.
    EXPECT_EQ(mm.inq(20, 20, 0), 255);
    EXPECT_EQ(mm.inq(40, 60, 0), 255);
    EXPECT_EQ(mm.inq(50, 15, 0), 255);
    EXPECT_EQ(merged->inq_composite_patch()->inq_line_patch_count(), 1);
    // The line patch is copied into the merged region, not moved: b still has its own, and a's map
    // below still lacks b's disc.
    EXPECT_EQ(b->inq_composite_patch()->inq_line_patch_count(), 1);
    EXPECT_EQ(a->inq_char_compressed_brush_constraint_map().inq(40, 60, 0), 0);
}

TEST(VConstrainedWarpRegionLinear, StreamRecordsAtThreeVersions)
{
    const VPoint2DVec no_mesh;
    for (unsigned short version : {0x2101, 0x2102, 0x2103}) {
        SCOPED_TRACE(version);
        arraytest::ByteStream in(fixture(version));
        auto r = linear(VConstrainedWarpRegionBase::create_constraint_from_stream(*in, no_mesh, version));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->inq_width(), 64);
        EXPECT_EQ(r->inq_height(), 48);
        EXPECT_EQ(r->inq_overall_constraint_strength(), 0.75);
        EXPECT_FALSE(r->inq_manual_constraint_flag());
        EXPECT_TRUE(r->inq_mergable_flag());
        EXPECT_EQ(r->inq_linear_transformation_type(), CONSTRAINT_LINEAR_AFFINE);
        // A field that the version does not store takes the current default, so 0x2101 gives 10
        // and 0.001 while the later versions give the stored values.
        EXPECT_EQ(r->inq_control_spacing(), version >= 0x2102 ? 12.5 : 10.0);
        EXPECT_EQ(r->inq_stickiness_factor(), version >= 0x2102 ? 0.25 : 0.001);
        const int lines = r->inq_composite_patch()->inq_line_patch_count();
        EXPECT_EQ(lines, version >= 0x2103 ? 1 : 0);
        if (lines == 1) {
            const ConstraintLinePatch* line = r->inq_composite_patch()->inq_line_patch(0);
            EXPECT_EQ(line->inq_end(), VPoint2D(30, 5));
            EXPECT_EQ(line->inq_gap(0), std::make_pair(2.0, 6.0));
            // The line starts at x = 4 and its gap spans 2 to 6 along it, that is x = 6 to 10.
            // Column 8 lies in the gap and stays 0, while column 10, at the gap's far end, is
            // already painted.
            EXPECT_EQ(r->inq_char_compressed_brush_constraint_map().inq(5, 10, 0), 255);
            EXPECT_EQ(r->inq_char_compressed_brush_constraint_map().inq(5, 8, 0), 0);
            // The writer gives back the 0x2103 bytes.
            EXPECT_EQ(stream_of(*r), fixture(0x2103));
        }
    }

    // A full round trip with lines and a brushed region.
    cv::Mat m = cv::Mat::zeros(30, 40, CV_8UC1);
    cv::circle(m, cv::Point(15, 12), 5, 255, cv::FILLED);
    auto region = VConstrainedWarpRegionBase::create_constraint(mask_of(m), "Translation");
    region->set_constraint_lines(VLineSegment2DVec(VLineSegment2D(VPoint2D(1, 2), VPoint2D(20, 25))));
    // Coordinates, width and gap ends such as 2.5 and 12.5 are exact in a float, so the patch can
    // be compared for equality after the round trip.
    region->inq_composite_patch()->add_line_patch(new ConstraintLinePatch(VPoint2D(2, 20), VPoint2D(35, 22), 2.5,
                                                                          {{3, 4}, {10, 12.5}}));
    const std::string bytes = stream_of(*region);
    arraytest::ByteStream in(bytes);
    auto back = linear(VConstrainedWarpRegionBase::create_constraint_from_stream(*in, no_mesh, 0x2103));
    ASSERT_TRUE(back);
    // Comparing the bytes written again covers the whole record, including fields that no check
    // below names.
    EXPECT_EQ(stream_of(*back), bytes);
    EXPECT_EQ(back->inq_constraint_lines(), region->inq_constraint_lines());
    EXPECT_EQ(back->inq_char_compressed_brush_constraint_map(), region->inq_char_compressed_brush_constraint_map());
    EXPECT_TRUE(*back->inq_composite_patch()->inq_line_patch(0) == *region->inq_composite_patch()->inq_line_patch(0));
}

// The record stores a line patch's gaps as floats. A gap of doubles may be
// narrower than a float, end at a length no float holds, or touch the next
// gap only once both are floats: the writer stores the gaps as the reader
// will take them, so the first record already reads back to its own bytes.
// The stored floats are numpy.float32 of the doubles, given in hex.
TEST(VConstrainedWarpRegionLinear, LinePatchGapsKeepTheirBytesThroughTheStream)
{
    using Gaps = std::vector<std::pair<double, double>>;
    // Gap ends are distances along the line from its start. The field stored holds what should
    // remain once the ends are rounded to floats, emptied gaps dropped and touching ones merged.
    struct Case {
        const char* what;
        VPoint2D start, end;
        Gaps gaps;
        Gaps stored;
    };
    const double sqrt2_float = 0x1.6a09e6p+0;  // below sqrt(2)
    const double sqrt5_float = 0x1.1e377ap+1;  // above sqrt(5)
    // Near 2 neighbouring floats lie about 2.4e-7 apart, so 2.00000001 becomes 2: a gap from 2 to
    // there vanishes, and one that starts there joins a gap ending at 2. An end such as 5 or 9
    // beyond the line is first cut to the line's length.
    const Case cases[] = {
        {"a gap from the float below sqrt(2) to the length is empty in floats", VPoint2D(0, 0), VPoint2D(1, 1),
         {{sqrt2_float, 5.0}}, {}},
        {"a gap narrower than a float", VPoint2D(0, 0), VPoint2D(10, 0), {{2.0, 2.00000001}}, {}},
        {"gaps touching only in floats merge", VPoint2D(0, 0), VPoint2D(10, 0), {{1, 2}, {2.00000001, 3}}, {{1, 3}}},
        {"a chain of three merges into one", VPoint2D(0, 0), VPoint2D(10, 0),
         {{1, 2}, {2.00000001, 2.5}, {2.50000001, 3}}, {{1, 3}}},
        {"a gap past the float end is dropped, the one before it kept", VPoint2D(0, 0), VPoint2D(10.00000001, 0),
         {{4, 5}, {10.000000005, 10.00000001}}, {{4, 5}}},
        {"a line empty in floats keeps no gap", VPoint2D(5, 5), VPoint2D(5.0000001, 5), {{0, 1e-7}}, {}},
        {"a gap to the end of a sqrt(5) line (float above the length)", VPoint2D(0, 0), VPoint2D(1, 2), {{1, 9}},
         {{1, sqrt5_float}}},
        {"a gap to the end of a sqrt(2) line (float below the length)", VPoint2D(0, 0), VPoint2D(1, 1), {{0.5, 9}},
         {{0.5, sqrt2_float}}},
        {"ordinary gaps go to their nearest floats", VPoint2D(0, 0), VPoint2D(10, 0), {{1.1, 3.3}, {4.4, 6}},
         {{0x1.19999ap+0, 0x1.a66666p+1}, {0x1.19999ap+2, 6}}},
    };
    const VPoint2DVec no_mesh;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto region = VConstrainedWarpRegionBase::create_constraint(VRect(40, 30), "Rigid");
        // The pointer stays in use after the patch is handed over, so region has to outlive the
        // checks on line.
        auto* line = new ConstraintLinePatch(c.start, c.end, 2.0, c.gaps);
        region->inq_composite_patch()->add_line_patch(line);

        const std::vector<std::pair<float, float>> stored = line->inq_float_gaps();
        ASSERT_EQ(stored.size(), c.stored.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            // Each float converts to double without loss, so exact equality is right here.
            EXPECT_EQ(static_cast<double>(stored[i].first), c.stored[i].first);
            EXPECT_EQ(static_cast<double>(stored[i].second), c.stored[i].second);
        }

        const std::string once = stream_of(*region);
        arraytest::ByteStream in(once);
        auto back = linear(VConstrainedWarpRegionBase::create_constraint_from_stream(*in, no_mesh, 0x2103));
        ASSERT_TRUE(back);
        ASSERT_EQ(back->inq_composite_patch()->inq_line_patch_count(), 1);
        const ConstraintLinePatch* read = back->inq_composite_patch()->inq_line_patch(0);
        // An ASSERT, because the loop below indexes the patch's gaps by the expected count.
        ASSERT_EQ(read->inq_gap_count(), static_cast<int>(c.stored.size()));
        // What was read is the stored floats, the last end clamped to the
        // length of the read line.
        for (size_t i = 0; i < c.stored.size(); ++i) {
            EXPECT_EQ(read->inq_gap(static_cast<int>(i)).first, c.stored[i].first);
            // For the sqrt(5) line the stored float lies above the length, so the reader cuts it
            // back to the length. For sqrt(2) the float lies below and is kept as it is.
            EXPECT_EQ(read->inq_gap(static_cast<int>(i)).second, std::min(c.stored[i].second, read->inq_length()));
        }
        // The second record must equal the first: one pass through the writer has to settle the
        // gaps, with no further drift on later saves.
        EXPECT_EQ(stream_of(*back), once);
    }
}

// A record packed by Python's struct whose line patch runs from (0, 0) to
// (1, 1) with the gap (float(sqrt(2)), 5): read, the gap ends at the length
// sqrt(2), a sliver narrower than a float, which the reader still keeps and
// the writer leaves out. The record written reads back to its own bytes.
// python3 -c 'import struct, math; print((struct.pack(">i", 0) + struct.pack(">i", 0) + struct.pack("?", False)
//   + struct.pack(">f", 0.75) + struct.pack(">ii", 64, 48) + struct.pack("??", False, True)
//   + struct.pack(">ff", 12.5, 0.25) + struct.pack(">i", 1) + struct.pack(">fffff", 0, 0, 1, 1, 2)
//   + struct.pack(">i", 1) + struct.pack(">ff", math.sqrt(2), 5) + struct.pack(">i", 4)).hex())'
TEST(VConstrainedWarpRegionLinear, SliverGapFromAStoredRecordIsWrittenAsTheReaderTakesIt)
{
    // Laid out like the 0x2103 fixture, but it stops after the patch width, so that the two
    // records below can differ in the gap count and gap alone.
    const std::string head = "00000000" "00000000" "00" "3f400000" "00000040" "00000030" "00" "01"
                             "41480000" "3e800000" "00000001"
                             "00000000" "00000000" "3f800000" "3f800000" "40000000";
    const auto bytes = [](const std::string& hex) {
        std::string b;
        for (size_t i = 0; i < hex.size(); i += 2)
            b.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        return b;
    };
    // One gap from the float nearest sqrt(2) to 5, then the Affine type.
    const std::string record = bytes(head + "00000001" "3fb504f3" "40a00000" "00000004");
    // With a gap count of zero, the type follows at once.
    const std::string without_gap = bytes(head + "00000000" "00000004");

    arraytest::ByteStream in(record);
    auto region = linear(VConstrainedWarpRegionBase::create_constraint_from_stream(*in, VPoint2DVec(), 0x2103));
    ASSERT_TRUE(region);
    const ConstraintLinePatch* line = region->inq_composite_patch()->inq_line_patch(0);
    ASSERT_EQ(line->inq_gap_count(), 1);
    // The end 5 is cut to the length sqrt(2), which leaves a gap about 2.4e-8 wide, while
    // neighbouring floats there lie about 1.2e-7 apart.
    EXPECT_EQ(line->inq_gap(0), std::make_pair(0x1.6a09e6p+0, std::sqrt(2.0)));

    const std::string once = stream_of(*region);
    // Back in floats, the end sqrt(2) rounds to the very float where the gap starts. The gap is
    // empty, so the count is written as zero.
    EXPECT_EQ(once, without_gap);
    arraytest::ByteStream again(once);
    auto back = linear(VConstrainedWarpRegionBase::create_constraint_from_stream(*again, VPoint2DVec(), 0x2103));
    ASSERT_TRUE(back);
    EXPECT_EQ(stream_of(*back), once);
}

TEST(VConstrainedWarpRegionLinear, DamagedStreamRecordsGiveNothing)
{
    const VPoint2DVec no_mesh;
    visiontest::Messages messages;
    {
        std::string bytes = fixture(0x2103);
        // Integers are big-endian, so byte 3 is the low byte of the tag and the tag becomes 3. Tag
        // 0 is the linear region, and 3 must be refused.
        bytes[3] = 3;
        arraytest::ByteStream in(bytes);
        EXPECT_FALSE(VConstrainedWarpRegionBase::create_constraint_from_stream(*in, no_mesh, 0x2103));
    }
    const std::string good = fixture(0x2103);
    // Each shorter prefix is tried, from no bytes at all to one byte short, so the end of input is
    // met inside each field, the closing type included.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        arraytest::ByteStream in(good.substr(0, cut));
        EXPECT_FALSE(VConstrainedWarpRegionBase::create_constraint_from_stream(*in, no_mesh, 0x2103)) << cut;
    }
    struct Patch {
        size_t offset;
        std::string bytes;
        const char* what;
    };
    // The length 4 is passed explicitly because several of these strings contain zero bytes, at
    // which a plain C string would end. The offsets follow the 0x2103 fixture and have to move
    // with it.
    const std::vector<Patch> patches = {
        {13, std::string("\x7f\xff\xff\xff", 4), "huge width"},
        {17, std::string("\xff\xff\xff\xfe", 4), "negative height"},
        {31, std::string("\x7f\x00\x00\x00", 4), "huge line patch count"},
        {55, std::string("\x40\x00\x00\x00", 4), "gap count beyond the bytes"},
        {39, std::string("\x7f\xc0\x00\x00", 4), "a NaN end point"},
        {51, std::string("\x7f\x00\x00\x00", 4), "a band wider than any image"},
    };
    for (const Patch& p : patches) {
        std::string bytes = good;
        // Each patch replaces four bytes by four, so the fields after it stay in place and the
        // damaged field alone causes the refusal.
        bytes.replace(p.offset, p.bytes.size(), p.bytes);
        arraytest::ByteStream in(bytes);
        EXPECT_FALSE(VConstrainedWarpRegionBase::create_constraint_from_stream(*in, no_mesh, 0x2103)) << p.what;
    }
    // The mesh bounds the image: a 64 x 48 image needs a mesh reaching 63, 47.
    const VPoint2DVec small_mesh(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(40, 47)});
    // The small mesh is refused for its x extent alone, 40 against the needed 63, since its y
    // already reaches 47. An empty mesh sets no bound, which is why the same record reads with
    // no_mesh elsewhere.
    const VPoint2DVec mesh(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(63, 47)});
    arraytest::ByteStream a(good), b(good);
    EXPECT_FALSE(VConstrainedWarpRegionBase::create_constraint_from_stream(*a, small_mesh, 0x2103));
    EXPECT_TRUE(VConstrainedWarpRegionBase::create_constraint_from_stream(*b, mesh, 0x2103));
    // The refusals must be reported through the message channel as well as returned as empty
    // pointers.
    EXPECT_GT(messages.count(), 0u);

    // A damaged transformation type holds the region fixed.
    std::string bad_type = good;
    // Here too the length is given because of the zero bytes. Type 9 does not reject the record:
    // the region is kept but moves nothing, as Fixed returns the mesh unchanged.
    bad_type.replace(bad_type.size() - 4, 4, std::string("\x00\x00\x00\x09", 4));
    arraytest::ByteStream c(bad_type);
    auto r = linear(VConstrainedWarpRegionBase::create_constraint_from_stream(*c, no_mesh, 0x2103));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->inq_linear_transformation_type(), CONSTRAINT_LINEAR_FIXED);
}

TEST(VConstrainedWarpRegionLinear, LegacyFileRecord)
{
    kytest::ScratchDir dir;
    const VString path(dir.file("regions.bin").c_str());
    cv::Mat m = cv::Mat::zeros(30, 40, CV_8UC1);
    cv::rectangle(m, cv::Rect(5, 6, 10, 8), 255, cv::FILLED);
    auto region = VConstrainedWarpRegionBase::create_constraint(mask_of(m), "Similarity");
    region->set_constraint_lines(VLineSegment2DVec(VLineSegment2D(VPoint2D(1, 2), VPoint2D(20, 25))));
    region->set_overall_constraint_strength(0.3);
    {
        // The braces end the writing VFile before the same path is opened for reading below.
        VFile f(path, VFile::WRITE);
        EXPECT_TRUE(region->write(&f));
        // A string that is no region record is put between two good ones, so the second read meets
        // foreign data with a valid record right behind it.
        EXPECT_TRUE(f.write(VString("SOMETHING")));
        EXPECT_TRUE(region->write(&f));
    }
    {
        VFile f(path, VFile::READ);
        auto back = linear(VConstrainedWarpRegionBase::read_constraint(&f));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->inq_transformation_type(), VString("Similarity"));
        EXPECT_EQ(back->inq_width(), 40);
        // Exact equality on 0.3 shows that this format does not pass the strength through a float,
        // as the stream record does; a float would come back as about 0.30000001.
        EXPECT_EQ(back->inq_overall_constraint_strength(), 0.3);
        EXPECT_EQ(back->inq_constraint_lines(), region->inq_constraint_lines());
        EXPECT_EQ(back->inq_char_compressed_brush_constraint_map(), region->inq_char_compressed_brush_constraint_map());
        // A failed read must put the position back where it was, so that the caller can read the
        // foreign data itself. It must not skip ahead to the good record behind it.
        const long at = f.inq_pos();
        EXPECT_FALSE(VConstrainedWarpRegionBase::read_constraint(&f));
        EXPECT_EQ(f.inq_pos(), at);
    }
    // A record cut short gives an empty pointer.
    const QByteArray all = visiontest::file_bytes(path.to_std_string());
    const std::string cut_path = dir.file("cut.bin");
    // Keeping the first third leaves a record that begins properly and ends early, unlike the
    // foreign string above, which is wrong from its start.
    ASSERT_TRUE(visiontest::put_file_bytes(cut_path, all.left(all.size() / 3)));
    VFile f(VString(cut_path.c_str()), VFile::READ);
    visiontest::Messages messages;
    EXPECT_FALSE(VConstrainedWarpRegionBase::read_constraint(&f));
}

// The seeds of the region-stream fuzz harness and its findings.
TEST(VConstrainedWarpRegionCorpusTest, SeedsAndFindingsReadWithoutHarm)
{
    // The files are looked up from the source directory, so the test does not depend on the
    // directory it is run from.
    const std::string root = kytest::source_dir();
    std::vector<std::string> files = kytest::files_in(root + "/fuzz/corpus/fuzz_warp_region_stream");
    EXPECT_FALSE(files.empty());
    // Taken before the findings are appended: indices below it are seeds, and the count at the end
    // covers just those.
    const size_t seed_count = files.size();
    for (const std::string& f : kytest::files_in(root + "/fuzz/findings/fuzz_warp_region_stream"))
        files.push_back(f);
    kytest::ScratchDir dir;
    visiontest::Messages quiet;
    int read = 0;
    for (size_t k = 0; k < files.size(); ++k) {
        const std::string& f = files[k];
        const QByteArray bytes = visiontest::file_bytes(f);
        // The harness result is not looked at; for the findings, getting through the call without
        // a crash is the whole test. The same scratch path is passed for each input.
        fuzz_warp_region_stream_one(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                    static_cast<size_t>(bytes.size()), dir.file("legacy.bin"));
        // The findings may read or not; only the seeds are counted.
        if (k < seed_count && bytes.size() > 1) {
            // The first byte of an input chooses the version and the record starts after it, hence
            // the size check above.
            ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()) + 1, bytes.size() - 1);
            ZRMemory stream(data);
            const unsigned short versions[3] = {0x2101, 0x2102, 0x2103};
            // The low four bits modulo 3 pick the version: a first byte of 0x04 gives 4 % 3 = 1,
            // which is 0x2102. The comparison adds 1 for each record that reads.
            read += VConstrainedWarpRegionBase::create_constraint_from_stream(
                        stream, VPoint2DVec(), versions[(static_cast<unsigned char>(bytes[0]) & 0x0f) % 3])
                    != nullptr;
        }
    }
    // The seven good seeds read (one with line patch edits after its
    // record); the damaged ones do not.
    EXPECT_EQ(read, 7);
}
