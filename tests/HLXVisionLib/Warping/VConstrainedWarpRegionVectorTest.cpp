// Vector regions and the non-linear metric calculator: the stretch quotient
// against numpy, its logarithm against Eigen's matrix logarithm, the capped
// weights, the global and per-vertex solves on translations and stretches,
// blending, the factory's conversions and both records; the share table of
// the mesh-point weights, its rows, wrap-around and the points it cannot
// normalise.
#include "HLXVisionLib/Warping/VConstrainedWarpRegionVector.h"

#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionMetricCalculatorNonLinear.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <unsupported/Eigen/MatrixFunctions>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace HLXVisionLib;

namespace {

VCharCompressedArray mask_of(const cv::Mat& m)
{
    const VImage image(m.data, static_cast<unsigned int>(m.rows), static_cast<unsigned int>(m.cols), 1);
    return VCharCompressedArray(image, VRect::image_rect(m.cols, m.rows));
}

VArray column(double a, double b)
{
    const double v[2] = {a, b};
    return VArray(v, 2u);
}

std::shared_ptr<VConstrainedWarpRegionVector> vector_of(const std::shared_ptr<VConstrainedWarpRegionBase>& r)
{
    return std::dynamic_pointer_cast<VConstrainedWarpRegionVector>(r);
}

}  // namespace

TEST(VConstrainedWarpRegionVector, FactoryTypesAndConversions)
{
    auto global = vector_of(VConstrainedWarpRegionBase::create_constraint(VRect(50, 40), "VectorGlobal"));
    ASSERT_TRUE(global);
    EXPECT_TRUE(global->inq_global_flag());
    EXPECT_EQ(global->inq_warp_constraint_type(), 1);
    EXPECT_FALSE(global->inq_is_linear());
    auto local = vector_of(VConstrainedWarpRegionBase::create_constraint(VRect(50, 40), "Vector"));
    ASSERT_TRUE(local);
    EXPECT_FALSE(local->inq_global_flag());
    EXPECT_EQ(local->inq_transformation_type(), VString("Vector"));
    {
        visiontest::Messages messages;
        local->set_vector_transformation_type("Sideways");
        EXPECT_FALSE(local->inq_global_flag());
        EXPECT_TRUE(messages.has(
            "VConstrainedWarpRegionVector::set_vector_transformation_type: unknown vector transformation type"));
    }

    auto linear = VConstrainedWarpRegionBase::create_constraint(VRect(50, 40), "Affine");
    linear->set_overall_constraint_strength(0.4);
    auto same = VConstrainedWarpRegionBase::change_transformation_type(linear, "Translation");
    EXPECT_EQ(same.get(), linear.get());
    EXPECT_EQ(same->inq_transformation_type(), VString("Translation"));
    auto converted = vector_of(VConstrainedWarpRegionBase::change_transformation_type(linear, "VectorGlobal"));
    ASSERT_TRUE(converted);
    EXPECT_TRUE(converted->inq_global_flag());
    EXPECT_EQ(converted->inq_overall_constraint_strength(), 0.4);
    EXPECT_TRUE(dynamic_cast<VConstrainedWarpRegionMetricCalculatorNonLinear*>(converted->inq_metric_calculator()));
    auto back = VConstrainedWarpRegionBase::change_transformation_type(converted, "Similarity");
    ASSERT_TRUE(std::dynamic_pointer_cast<VConstrainedWarpRegionLinear>(back));
    EXPECT_EQ(back->inq_transformation_type(), VString("Similarity"));
    EXPECT_EQ(back->inq_overall_constraint_strength(), 0.4);
    EXPECT_FALSE(dynamic_cast<VConstrainedWarpRegionMetricCalculatorNonLinear*>(back->inq_metric_calculator()));

    local->set_constrained_vector(column(1, 0));
    auto copy = vector_of(local->clone());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->inq_composite_patch(), local->inq_composite_patch());
    EXPECT_EQ(copy->inq_constrained_vector().inq_data_ptr()[0], 1.0);
    EXPECT_EQ(copy->inq_metric_calculator()->inq_region(), copy.get());
}

TEST(VConstrainedWarpRegionVector, ConstrainedVectorSetsStretchDirection)
{
    VConstrainedWarpRegionVector local(10, 10, false), global(10, 10, true);
    local.set_constrained_vector(column(1, 0));
    global.set_constrained_vector(column(1, 0));
    EXPECT_NEAR(local.inq_global_stretch_direction().inq_data_ptr()[0], 0.0, 1e-15);
    EXPECT_NEAR(local.inq_global_stretch_direction().inq_data_ptr()[1], 1.0, 1e-15);
    EXPECT_EQ(global.inq_global_stretch_direction().inq_data_ptr()[0], 1.0);
    EXPECT_EQ(global.inq_global_stretch_direction().inq_data_ptr()[1], 0.0);
}

TEST(VConstrainedWarpRegionVector, StretchQuotientMatchesNumpy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> u(0, 100), w(0.01, 0.3);
    VPoint2DVec source, target;
    VArray weights(1, 30), S(30, 2), T(30, 2);
    for (unsigned int i = 0; i < 30; ++i) {
        const VPoint2D p(u(rng), u(rng));
        source.push_back(p);
        target.push_back(VPoint2D(1.3 * p.x + 0.2 * p.y + u(rng) / 20, 0.9 * p.y + u(rng) / 20));
        weights.inq_data_ptr()[i] = w(rng);
        *S.inq_data_ptr(i, 0) = p.x;
        *S.inq_data_ptr(i, 1) = p.y;
        *T.inq_data_ptr(i, 0) = target.inq(i).x;
        *T.inq_data_ptr(i, 1) = target.inq(i).y;
    }
    const double angle = 0.4;
    const VArray dir = column(std::cos(angle), std::sin(angle));
    VConstrainedWarpRegionVector region(10, 10, true);
    const VPoint2D ms(40, 50), mt(55, 45);
    const double ours = region.calculate_stretch_factor(source, weights, target, ms, mt, dir);
    VArray extra(1, 2);
    extra.inq_data_ptr()[0] = angle;
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
S, T, W, E = A
u = np.array([np.cos(E[0, 0]), np.sin(E[0, 0])])
B = S - np.array([40, 50]); Av = T - np.array([55, 45])
c = np.minimum(W[0], 0.1)
out([np.sum(c * (Av @ u) * (B @ u)) / np.sum(c * (B @ u) ** 2)])
)",
                                                            {S, T, weights, extra});
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_NEAR(ours, ref.rows[0][0], 1e-12 * std::abs(ref.rows[0][0]));

    // Weights above 0.1 all count as 0.1.
    VArray heavy(1, 30), heavier(1, 30);
    for (unsigned int i = 0; i < 30; ++i) {
        heavy.inq_data_ptr()[i] = 0.5 + i;
        heavier.inq_data_ptr()[i] = 7.0;
    }
    const double capped = region.calculate_stretch_factor(source, heavy, target, ms, mt, dir);
    EXPECT_NEAR(capped, region.calculate_stretch_factor(source, heavier, target, ms, mt, dir), 1e-13 * capped);
    // Every source point at the mean: no spread along the direction.
    VPoint2DVec flat(std::vector<VPoint2D>(30, ms));
    EXPECT_EQ(region.calculate_stretch_factor(flat, weights, target, ms, mt, dir), 1.0);
    EXPECT_EQ(region.calculate_stretch_factor(source, VArray(1, 30), target, ms, mt, dir), 1.0);
}

TEST(VConstrainedWarpRegionVector, StretchLogMatchesEigen)
{
    VConstrainedWarpRegionVector region(10, 10, false);
    const double angle = -0.7;
    region.set_constrained_vector(column(std::cos(angle), std::sin(angle)));
    for (double s : {0.5, 1.0, 1.7, 3.2}) {
        VArray L;
        const VArray M = region.calculate_local_linear_transformation_matrix(s, &L);
        Eigen::Matrix2d m;
        m << *M.inq_data_ptr(0, 0), *M.inq_data_ptr(0, 1), *M.inq_data_ptr(1, 0), *M.inq_data_ptr(1, 1);
        const Eigen::Matrix2d ref = m.log();
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                EXPECT_NEAR(*L.inq_data_ptr(i, j), ref(i, j), 1e-12) << s;
        // A stretch by s along the vector, none across it.
        const double u[2] = {std::cos(angle), std::sin(angle)}, p[2] = {-std::sin(angle), std::cos(angle)};
        EXPECT_NEAR(m(0, 0) * u[0] + m(0, 1) * u[1], s * u[0], 1e-12);
        EXPECT_NEAR(m(1, 0) * p[0] + m(1, 1) * p[1], p[1], 1e-12);
    }
}

TEST(VConstrainedWarpRegionVector, SolvesTranslationsAndStretches)
{
    cv::Mat m = cv::Mat::zeros(80, 100, CV_8UC1);
    cv::rectangle(m, cv::Rect(20, 20, 40, 30), 255, cv::FILLED);
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(10, 90), w(0.5, 2.0);
    VPoint2DVec source, shifted, stretched;
    VArray weights(1, 25);
    for (unsigned int i = 0; i < 25; ++i) {
        const VPoint2D p(u(rng), u(rng));
        source.push_back(p);
        shifted.push_back(VPoint2D(p.x + 4, p.y - 3));
        stretched.push_back(VPoint2D(50 + 1.5 * (p.x - 50), p.y));
        weights.inq_data_ptr()[i] = w(rng) * 0.01;
    }
    const VPoint2DVec mesh(std::vector<VPoint2D>{VPoint2D(25, 25), VPoint2D(40, 30), VPoint2D(55, 45)});
    VArray vertex_weights(3, 25);
    for (unsigned int i = 0; i < 75; ++i)
        vertex_weights.inq_data_ptr()[i] = 0.05;

    for (const char* type : {"VectorGlobal", "Vector"}) {
        SCOPED_TRACE(type);
        auto region = vector_of(VConstrainedWarpRegionBase::create_constraint(mask_of(m), type));
        region->set_constrained_vector(column(1, 0));
        // Blending before any solve gives the identity in log form.
        VArray L, t;
        {
            visiontest::Messages quiet;
            region->calculate_constrained_transformation_at_mesh_index(0, &L, &t);
        }
        EXPECT_EQ(arraytest::values(L), std::vector<double>(4, 0.0));
        const VPoint2DVec moved = region->solve_constrained_mesh_vertices(source, shifted, mesh, vertex_weights,
                                                                          weights);
        ASSERT_EQ(moved.inq_no_points(), 3u);
        if (region->inq_global_flag()) {
            EXPECT_NEAR(region->inq_stretch_factor(), 1.0, 1e-12);
        }
        for (unsigned int i = 0; i < 3; ++i) {
            EXPECT_NEAR(moved.inq(i).x, mesh.inq(i).x + 4, 1e-9);
            EXPECT_NEAR(moved.inq(i).y, mesh.inq(i).y - 3, 1e-9);
        }
    }
    // A stretch along x by 1.5 about x = 50, held by the global fit.
    auto region = vector_of(VConstrainedWarpRegionBase::create_constraint(mask_of(m), "VectorGlobal"));
    region->set_constrained_vector(column(1, 0));
    const VPoint2DVec moved = region->solve_constrained_mesh_vertices(source, stretched, mesh, vertex_weights, weights);
    EXPECT_NEAR(region->inq_stretch_factor(), 1.5, 1e-12);
    for (unsigned int i = 0; i < 3; ++i) {
        EXPECT_NEAR(moved.inq(i).x, 50 + 1.5 * (mesh.inq(i).x - 50), 1e-9);
        EXPECT_NEAR(moved.inq(i).y, mesh.inq(i).y, 1e-9);
    }
    VArray L, t;
    region->calculate_constrained_transformation_at_mesh_index(7, &L, &t);
    EXPECT_NEAR(*L.inq_data_ptr(0, 0), std::log(1.5), 1e-12);
    EXPECT_NEAR(t.inq_data_ptr()[0], 50 - 75, 1e-9);
}

TEST(VConstrainedWarpRegionVector, BlendsOutlineTransformsByShares)
{
    cv::Mat m = cv::Mat::zeros(80, 100, CV_8UC1);
    cv::rectangle(m, cv::Rect(20, 20, 40, 30), 255, cv::FILLED);
    auto region = vector_of(VConstrainedWarpRegionBase::create_constraint(mask_of(m), "Vector"));
    region->set_constrained_vector(column(1, 0));
    const std::vector<VLineSegment2DVec>& lines = region->inq_traced_contour_lines();
    ASSERT_EQ(lines.size(), 1u);
    const unsigned int T = lines[0].inq_size();
    // The outline's own points are among the mesh vertices, as the solver
    // hands them over.
    VPoint2DVec mesh;
    for (const VLineSegment2D& s : lines[0])
        mesh.push_back(s.inq_point_at_prop_along(0.0));
    mesh.push_back(VPoint2D(90, 70));
    VPoint2DVec source, target;
    for (int i = 0; i < 12; ++i) {
        source.push_back(VPoint2D(10 + 7 * i, 5 + 6 * i));
        target.push_back(VPoint2D(12 + 7.7 * i, 5 + 6 * i));
    }
    VArray weights = VArray::ones_array(1, 12, 1) * 0.05;
    VArray vertex_weights = VArray::ones_array(mesh.inq_no_points(), 12, 1) * 0.05;
    const VArray shares = region->calculate_distance_to_mesh_points(mesh, 1.0, 1e9, true);
    const VPoint2DVec moved = region->solve_constrained_mesh_vertices(source, target, mesh, vertex_weights, weights);
    ASSERT_EQ(region->inq_outline_transforms().size(), T);
    for (const auto& entry : region->inq_outline_transforms())
        EXPECT_EQ(entry.first.inq_no_elements(), 4u);
    const auto* calc = dynamic_cast<VConstrainedWarpRegionMetricCalculatorNonLinear*>(region->inq_metric_calculator());
    ASSERT_TRUE(calc);
    const VArray& W = *calc->inq_mesh_to_constraint_point_weight();
    ASSERT_EQ(W.inq_no_cols(), T);
    const unsigned int last = mesh.inq_no_points() - 1;
    VArray L, t, expected_L(2, 2), expected_t(2, 1);
    region->calculate_constrained_transformation_at_mesh_index(static_cast<int>(last), &L, &t);
    for (unsigned int b = 0; b < T; ++b) {
        expected_L.add(region->inq_outline_transforms()[b].first, *W.inq_data_ptr(last, b));
        expected_t.add(region->inq_outline_transforms()[b].second, *W.inq_data_ptr(last, b));
    }
    for (unsigned int k = 0; k < 4; ++k)
        EXPECT_NEAR(L.inq_data_ptr()[k], expected_L.inq_data_ptr()[k], 1e-12);
    EXPECT_NEAR(t.inq_data_ptr()[1], expected_t.inq_data_ptr()[1], 1e-12);
    visiontest::Messages messages;
    region->calculate_constrained_transformation_at_mesh_index(static_cast<int>(last + 1), &L, &t);
    EXPECT_EQ(arraytest::values(L), std::vector<double>(4, 0.0));
    EXPECT_TRUE(messages.has("VConstrainedWarpRegionNonLinear::calculate_constrained_transformation_at_mesh_index - "
                             "index exceeds max row"));
    for (unsigned int i = 0; i < moved.inq_no_points(); ++i)
        EXPECT_TRUE(std::isfinite(moved.inq(i).x) && std::isfinite(moved.inq(i).y));
}

TEST(VConstrainedWarpRegionMetricCalculatorNonLinear, ShareTableRows)
{
    cv::Mat m = cv::Mat::zeros(100, 120, CV_8UC1);
    cv::rectangle(m, cv::Rect(30, 30, 40, 30), 255, cv::FILLED);
    const std::vector<VLineSegment2DVec> first =
        VConstrainedWarpRegionBase::create_constraint(mask_of(m), "Vector")->inq_traced_contour_lines();
    ASSERT_EQ(first.size(), 1u);
    const unsigned int T = first[0].inq_size();
    ASSERT_GE(T, 4u);
    // Beside the region, in the middle of the last segment, and at the
    // start of segment 1; the pixels under the last two brushed a little
    // weaker, so that they lie on the outline without being held. The
    // outline does not change: it follows the non-zero pixels.
    const VPoint2D last_mid = first[0][T - 1].inq_midpoint();
    const VPoint2D start1 = first[0][1].inq_point_at_prop_along(0.0);
    ASSERT_EQ(last_mid.x, std::trunc(last_mid.x));
    m.at<unsigned char>(static_cast<int>(last_mid.y), static_cast<int>(last_mid.x)) = 254;
    m.at<unsigned char>(static_cast<int>(start1.y), static_cast<int>(start1.x)) = 254;
    auto region = VConstrainedWarpRegionBase::create_constraint(mask_of(m), "Vector");
    region->set_control_spacing(100.0);
    ASSERT_EQ(region->inq_traced_contour_lines(), first);
    const VPoint2DVec points(std::vector<VPoint2D>{VPoint2D(110, 90), last_mid, start1});
    auto* calc = dynamic_cast<VConstrainedWarpRegionMetricCalculatorNonLinear*>(region->inq_metric_calculator());
    ASSERT_TRUE(calc);
    const double max_w = 0.5;
    const VArray w = calc->calculate_distance_mesh_points(points, 100.0, 1.0, max_w, true);
    const VArray& W = *calc->inq_mesh_to_constraint_point_weight();
    ASSERT_EQ(W.inq_no_rows(), 3u);
    ASSERT_EQ(W.inq_no_cols(), T);
    double sum = 0.0;
    for (unsigned int b = 0; b < T; ++b)
        sum += *W.inq_data_ptr(0, b);
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_GT(w.inq_data_ptr()[0], 0.0);
    EXPECT_LT(w.inq_data_ptr()[0], max_w);
    // On the outline: the maximum weight, the row shared among the segments
    // through the point, (1 - t, t) each; the last segment wraps to column 0.
    EXPECT_EQ(w.inq_data_ptr()[1], max_w);
    EXPECT_NEAR(*W.inq_data_ptr(1, T - 1), 0.5, 1e-9);
    EXPECT_NEAR(*W.inq_data_ptr(1, 0), 0.5, 1e-9);
    EXPECT_EQ(w.inq_data_ptr()[2], max_w);
    EXPECT_NEAR(*W.inq_data_ptr(2, 1), 1.0, 1e-9);
    for (unsigned int r = 0; r < 3; ++r)
        for (unsigned int b = 0; b < T; ++b)
            ASSERT_TRUE(std::isfinite(*W.inq_data_ptr(r, b)));

    // Without an outline: zero weights or unreachable distances, n x 0.
    auto empty = VConstrainedWarpRegionBase::create_constraint(VRect(50, 50), "Vector");
    const VArray d = empty->calculate_distance_to_mesh_points(points, 1.0, max_w, false);
    EXPECT_EQ(d.inq_data_ptr()[0], 1000000.0);
}

TEST(VConstrainedWarpRegionVector, StreamAndLegacyRecords)
{
    cv::Mat m = cv::Mat::zeros(40, 50, CV_8UC1);
    cv::circle(m, cv::Point(20, 20), 7, 255, cv::FILLED);
    auto region = vector_of(VConstrainedWarpRegionBase::create_constraint(mask_of(m), "Vector"));
    region->set_constrained_vector(column(0.6, 0.8));
    const std::string bytes = arraytest::stream_bytes([&](ZWStream& s) { region->write_to_stream(s); });
    arraytest::ByteStream in(bytes);
    auto back = vector_of(VConstrainedWarpRegionBase::create_constraint_from_stream(*in, VPoint2DVec(), 0x2103));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->inq_global_flag());
    // The stream keeps single precision.
    for (unsigned int k = 0; k < 2; ++k) {
        EXPECT_EQ(back->inq_constrained_vector().inq_data_ptr()[k],
                  static_cast<double>(static_cast<float>(region->inq_constrained_vector().inq_data_ptr()[k])));
        EXPECT_EQ(back->inq_global_stretch_direction().inq_data_ptr()[k],
                  static_cast<double>(static_cast<float>(region->inq_global_stretch_direction().inq_data_ptr()[k])));
    }
    EXPECT_EQ(back->inq_char_compressed_brush_constraint_map(), region->inq_char_compressed_brush_constraint_map());
    EXPECT_EQ(arraytest::stream_bytes([&](ZWStream& s) { back->write_to_stream(s); }), bytes);
    {
        visiontest::Messages quiet;
        arraytest::ByteStream cut(bytes.substr(0, bytes.size() - 3));
        EXPECT_FALSE(VConstrainedWarpRegionBase::create_constraint_from_stream(*cut, VPoint2DVec(), 0x2103));
    }

    kytest::ScratchDir dir;
    const VString path(dir.file("vector.bin").c_str());
    {
        VFile f(path, VFile::WRITE);
        EXPECT_TRUE(region->write(&f));
    }
    VFile f(path, VFile::READ);
    auto legacy = vector_of(VConstrainedWarpRegionBase::read_constraint(&f));
    ASSERT_TRUE(legacy);
    EXPECT_EQ(arraytest::values(legacy->inq_constrained_vector()), arraytest::values(region->inq_constrained_vector()));
    EXPECT_FALSE(legacy->inq_global_flag());
    EXPECT_EQ(legacy->inq_char_compressed_brush_constraint_map(), region->inq_char_compressed_brush_constraint_map());
}
