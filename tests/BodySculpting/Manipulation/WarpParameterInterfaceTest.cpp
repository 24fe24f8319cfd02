// The warp parameters: the proportion-to-factor mappings against the
// formulas in numpy as a table, their inverses, the contour statistics of a
// photograph, the defaults they set, and the cases without contours.
#include "BodySculpting/Manipulation/WarpParameterInterface.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "tests/BodySculpting/Manipulation/WarpTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using namespace BodySculpting;

namespace {

// Builds the project that the tests below hang an ImageWarper on. Without a person it holds no
// body, which gives the case with no contours to measure.
std::unique_ptr<BodyModelProject> grey_project(bool with_person)
{
    // cv::Mat takes rows before columns, so the picture is 420 wide and 720 high.
    auto project = std::make_unique<BodyModelProject>(VImage(cv::Mat(720, 420, CV_8UC3, cv::Scalar(200, 200, 200)), true));
    if (with_person) {
        auto person = bodytest::standing_model();
        for (BodyCurve* c : person->inq_curves())
            c->reset_visibility_partition();
        // EXPECT and not ASSERT, because an ASSERT macro returns without a value and so cannot
        // stand in a function that returns one. After a failure here the project is still
        // returned.
        EXPECT_TRUE(project->add_new_body(person.get()));
        project->initialise_warped_body_models(false);
    }
    return project;
}

}  // namespace

TEST(WarpParameterInterfaceTest, MappingsFollowTheFormulasInNumpyAndInvertEachOther)
{
    // The default spacings and stickiness factors are static in the region classes and so shared
    // by the whole test process. The guard is declared first and therefore destroyed last, after
    // the warper and the project.
    const warptest::WarpDefaultsGuard defaults;
    KYTEST_REQUIRE(!(visiontest::python_with_numpy().isEmpty()), "no python with numpy");
    auto project = grey_project(true);
    // The warper gets a raw pointer, so the project must be declared before it and outlive it.
    ImageWarper warper(project.get());
    WarpParameterInterface& w = *warper.inq_warp_parameter_interface();
    struct Row {
        double L, D;
    };
    // D works through exp(-D / (3 L)): at D = 0 the term is 1, at L = 4 and D = 10 it is about
    // 0.43, and at D = 1e4 it underflows to 0, leaving the L part alone.
    const std::vector<Row> rows = {{4, 0}, {4, 10}, {4, 1e4}, {17.5, 3.25}, {0.3, 120}};
    const std::vector<double> props = {0, 0.1, 0.5, 0.77, 1};
    std::ostringstream script;
    // 17 significant digits carry a double through text unchanged, so Python computes from exactly
    // the L, D and p used here.
    script.precision(17);
    script << "import numpy as np\n";
    // Prints one line per pair of row and proportion, the plain factor first and the border factor
    // second. The checking loop must nest the same way, as it walks the result with the single
    // index i.
    for (const Row& r : rows)
        for (double p : props)
            script << "L, D, p = " << r.L << ", " << r.D << ", " << p << "\n"
                   << "print((np.exp(5 * (1 - p)) - 0.95) * L / (np.exp(2.5) - 0.95), "
                   << "(np.exp(4 * (1 - p)) - 0.95) * (L / (np.exp(2) - 0.95) + 80 * np.exp(-D / (3 * L))))\n";
    const std::vector<std::vector<double>> expected = warptest::python_rows(script.str());
    ASSERT_EQ(expected.size(), rows.size() * props.size());
    size_t i = 0;
    for (const Row& r : rows) {
        // L and D are set directly, so the mappings are tested apart from any measuring of
        // contours.
        w.set_contour_statistics(r.L, r.D);
        for (double p : props) {
            SCOPED_TRACE("L " + std::to_string(r.L) + " D " + std::to_string(r.D) + " p " + std::to_string(p));
            const double f = w.transform_constraint_prop_to_factor(p);
            const double b = w.transform_border_constraint_prop_to_factor(p);
            // The tolerance is relative above 1 and absolute below it. For L = 17.5 and p = 0 the
            // factor is about 229.7, which allows an error of about 2.3e-10.
            EXPECT_NEAR(f, expected[i][0], 1e-12 * std::max(1.0, std::abs(expected[i][0])));
            EXPECT_NEAR(b, expected[i][1], 1e-12 * std::max(1.0, std::abs(expected[i][1])));
            // The inverses get the factors just computed, not numpy's, and must run while the same
            // L and D are set, since both mappings depend on them.
            EXPECT_NEAR(w.transform_constraint_factor_to_prop(f), p, 1e-12);
            EXPECT_NEAR(w.transform_border_constraint_factor_to_prop(b), p, 1e-12);
            ++i;
        }
    }
    // The check values: L = 4 gives 4 at p = 0.5 and 0.05 L / 11.23... at p = 1;
    // D = 0 puts the border factor at L + 80 (e^2 - 0.95), a far body near L.
    w.set_contour_statistics(4, 0);
    EXPECT_NEAR(w.transform_constraint_prop_to_factor(0.5), 4.0, 1e-12);
    // At p = 1 the exponential is 1 and 1 - 0.95 leaves 0.05, so the factor ends small but above
    // zero, here about 0.018.
    EXPECT_NEAR(w.transform_constraint_prop_to_factor(1.0), 0.05 * 4 / 11.232493960703474, 1e-15);
    EXPECT_NEAR(w.transform_border_constraint_prop_to_factor(0.5), 4 + 80 * 6.43905609893065, 1e-9);
    w.set_contour_statistics(4, 1e4);
    EXPECT_NEAR(w.transform_border_constraint_prop_to_factor(0.5), 4.0, 1e-9);
}

TEST(WarpParameterInterfaceTest, WithoutContoursTheDefaultsStayAndTheInversesAnswerOneHalf)
{
    const warptest::WarpDefaultsGuard defaults;
    auto project = grey_project(false);
    ImageWarper warper(project.get());
    WarpParameterInterface& w = *warper.inq_warp_parameter_interface();
    // Recognisable values set before the estimate, so that any overwriting shows. The two spacings
    // differ, which also shows that base and border regions keep separate defaults.
    VConstrainedWarpRegionBase::set_default_control_spacing(12.5);
    VConstrainedWarpRegionBorders::set_default_control_spacing(33.0);
    VConstrainedWarpRegionBase::set_default_stickiness_factor(0.25);
    w.estimate_constraint_parameter_values();
    EXPECT_EQ(VConstrainedWarpRegionBase::inq_default_control_spacing(), 12.5);
    EXPECT_EQ(VConstrainedWarpRegionBorders::inq_default_control_spacing(), 33.0);
    EXPECT_EQ(VConstrainedWarpRegionBase::inq_default_stickiness_factor(), 0.25);
    EXPECT_FALSE(w.inq_contour_statistics_calculated());
    struct Case {
        double L;
    };
    // None of these is a usable length. Undoing the mapping would divide by L, so the inverses
    // must give the middle proportion and the forward mappings 0; the round trip does not hold
    // here.
    for (const Case& c : std::vector<Case>{{0.0}, {std::nan("")}, {INFINITY}, {-3.0}}) {
        w.set_contour_statistics(c.L, 5.0);
        SCOPED_TRACE(c.L);
        EXPECT_EQ(w.transform_constraint_factor_to_prop(4.0), 0.5);
        EXPECT_EQ(w.transform_border_constraint_factor_to_prop(4.0), 0.5);
        EXPECT_EQ(w.transform_constraint_prop_to_factor(0.5), 0.0);
        EXPECT_EQ(w.transform_border_constraint_prop_to_factor(0.5), 0.0);
    }
}

TEST(WarpParameterInterfaceTest, StatisticsOfThePhotographSetTheDefaults)
{
    const warptest::WarpDefaultsGuard defaults;
    auto project = grey_project(true);
    ImageWarper warper(project.get());
    WarpParameterInterface& w = *warper.inq_warp_parameter_interface();
    w.estimate_constraint_parameter_values();
    ASSERT_TRUE(w.inq_contour_statistics_calculated());
    // L and D from the contours themselves.
    const VContourVec contours = project->inq_body_models()->inq_body_contours_for_warp(project->inq_body_models());
    double length = 0;
    unsigned int segments = 0;
    double per_contour = 0;
    for (unsigned int c = 0; c < contours.inq_size(); ++c) {
        const VPoint2DVec& p = contours[c].inq_points();
        double l = 0;
        unsigned int n = 0;
        for (unsigned int k = 1; k < p.inq_no_points(); ++k, ++n)
            l += p[k].inq_dist(p[k - 1]);
        // The loop above leaves out the edge from the last point back to the first. A closed
        // square of side 2 has 3 segments there and gets its fourth here: l = 8, n = 4, mean 2. A
        // single point has no such edge.
        if (contours[c].closed && p.inq_no_points() > 1) {
            l += p[0].inq_dist(p[p.inq_no_points() - 1]);
            ++n;
        }
        // A mean of means: each contour weighs the same however many segments it has. One segment
        // of 4 and four of 2 give (4 + 2) / 2 = 3, not 12 / 5 = 2.4. A contour without segments
        // adds 0 but still counts in the divisor.
        per_contour += n ? l / n : 0;
        length += l;
        segments += n;
    }
    EXPECT_NEAR(w.inq_average_segment_length(), per_contour / contours.inq_size(), 1e-9);
    EXPECT_GT(w.inq_min_border_distance(), 0.0);
    const double L = w.inq_average_segment_length();
    // The spacing defaults are the two mappings at p = 0.5. There the plain factor reduces to L,
    // and the border factor to L plus the distance term, where 6.439... is e^2 - 0.95.
    EXPECT_NEAR(VConstrainedWarpRegionBase::inq_default_control_spacing(), L, 1e-9);
    EXPECT_NEAR(VConstrainedWarpRegionBase::inq_default_stickiness_factor(), std::exp(-7.5), 1e-15);
    EXPECT_NEAR(VConstrainedWarpRegionBorders::inq_default_stickiness_factor(), std::exp(-7.5), 1e-15);
    EXPECT_NEAR(VConstrainedWarpRegionBorders::inq_default_control_spacing(),
                L + 80 * 6.43905609893065 * std::exp(-w.inq_min_border_distance() / (3 * L)), 1e-9);
    // The totals only show that the contours had real segments, so the comparisons above were not
    // made on empty data.
    EXPECT_GT(segments, 0u);
    EXPECT_GT(length, 0.0);
}

TEST(WarpParameterInterfaceTest, BorderSwitchWeightsAndLengthScale)
{
    const warptest::WarpDefaultsGuard defaults;
    auto project = grey_project(true);
    ImageWarper warper(project.get());
    warper.initialise(false);
    warper.apply_curve_transformation();
    WarpParameterInterface& w = *warper.inq_warp_parameter_interface();
    ImageWarpConstraintManagerInterface* c = warper.inq_warp_constraint_manager_interface();
    // Later counts are relative to this one, so the test does not depend on how many regions the
    // person brings.
    const int regions = c->inq_no_constraints();
    w.set_border_constraint_on(true);
    EXPECT_TRUE(warper.inq_curves_dirty());
    // Switching on twice must still leave one border region: the count below is regions + 1, not +
    // 2.
    w.set_border_constraint_on(true);
    EXPECT_EQ(c->inq_no_constraints(), regions + 1);
    EXPECT_TRUE(w.inq_border_constraint_on());
    w.set_border_constraint_on(false);
    EXPECT_EQ(c->inq_no_constraints(), regions);
    EXPECT_FALSE(w.inq_border_constraint_on());

    w.set_mls_weight_function_parameter(1.75);
    EXPECT_EQ(w.inq_mls_weight_function_parameter(), 1.75);
    EXPECT_EQ(c->inq_mls_weight_function_parameter(), 1.75);
    w.set_mls_max_weight(40.0);
    EXPECT_EQ(w.inq_mls_max_weight(), 40.0);
    // The raw length scale reads back as set, while the scaled one stays 1 and the weight function
    // parameter keeps the 1.75 set above.
    for (double s : {0.5, 3.0, 100.0}) {
        w.set_mls_length_scale_parameter(s);
        EXPECT_EQ(w.inq_mls_length_scale_parameter(), s);
        EXPECT_EQ(w.inq_scaled_mls_length_scale_parameter(), 1.0);
        EXPECT_EQ(c->inq_mls_weight_function_parameter(), 1.75);
    }
    // The engine's parameter interface is this one.
    EXPECT_EQ(c->inq_parameter_interface(), &w);
}

TEST(WarpParameterInterfaceTest, AnInterfaceOutlivingItsWarperAnswersNeutrally)
{
    const warptest::WarpDefaultsGuard defaults;
    auto project = grey_project(true);
    // Declared outside the block, so this shared pointer keeps the interface alive after the
    // warper is destroyed at the closing brace.
    std::shared_ptr<WarpParameterInterface> kept;
    {
        ImageWarper warper(project.get());
        warper.initialise(false);
        kept = warper.inq_warp_parameter_interface();
    }
    // With the warper gone, both links must read as null and not as dangling pointers.
    EXPECT_EQ(kept->inq_warp_constraint_manager_interface(), nullptr);
    EXPECT_EQ(kept->inq_editing_interface(), nullptr);
    // The setters must now be harmless calls without effect: the switch stays off and the maximum
    // weight reads 0, not 3.
    kept->set_border_constraint_on(true);
    kept->set_mls_length_scale_parameter(2.0);
    kept->set_mls_max_weight(3.0);
    EXPECT_FALSE(kept->inq_border_constraint_on());
    EXPECT_EQ(kept->inq_mls_max_weight(), 0.0);
}
