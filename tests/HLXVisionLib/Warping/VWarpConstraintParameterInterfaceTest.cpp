// The parameter interface: the proportion conversions and their inverses,
// single-region and all-region setters with the reports each sends, the
// averages and their fall-backs, the border region and the border class
// defaults, and conversions replaced by a derived interface.
#include "HLXVisionLib/Warping/VWarpConstraintParameterInterface.h"

#include "HLXVisionLib/Warping/VConstrainedWarpRegionBorders.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerSolver.h"
#include "tests/HLXVisionLib/Warping/RecordingConstraintInterface.h"
#include "tests/HLXVisionLib/Warping/WarpConstraintTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using namespace warptest;

namespace {

using Calls = std::vector<std::string>;

// The border mesh grid(7, 5, 10.0) used below runs from 0 to 60 across and 0 to 40 down, so it
// spans exactly this image. Changing the size means changing that grid as well.
const int kW = 60, kH = 40;

// Gives a kH x kW mask, rows first as OpenCV wants, with 255 inside the box and 0 elsewhere.
cv::Mat box_mat(cv::Rect box)
{
    cv::Mat m = cv::Mat::zeros(kH, kW, CV_8UC1);
    cv::rectangle(m, box, 255, cv::FILLED);
    return m;
}

// Keeps the class defaults the tests change.
class VWarpConstraintParameterInterfaceTest : public ::testing::Test
{
protected:
    // The defaults belong to the classes and not to an object, so a value set by one test would
    // reach the regions created in the next. They are read here before the test body can touch
    // them.
    void SetUp() override
    {
        region_stickiness = VConstrainedWarpRegionBase::inq_default_stickiness_factor();
        region_spacing = VConstrainedWarpRegionBase::inq_default_control_spacing();
        border_stickiness = VConstrainedWarpRegionBorders::inq_default_stickiness_factor();
        border_spacing = VConstrainedWarpRegionBorders::inq_default_control_spacing();
    }
    // GoogleTest runs this after a failed assertion too, so a test that stops early still leaves
    // the defaults as it found them.
    void TearDown() override
    {
        VConstrainedWarpRegionBase::set_default_stickiness_factor(region_stickiness);
        VConstrainedWarpRegionBase::set_default_control_spacing(region_spacing);
        VConstrainedWarpRegionBorders::set_default_stickiness_factor(border_stickiness);
        VConstrainedWarpRegionBorders::set_default_control_spacing(border_spacing);
    }

    // Two brushed regions with the border region between them (index 1).
    void fill(RecordingConstraintInterface& ui)
    {
        // The order of these three calls fixes the indices the tests rely on: 0 and 2 are the
        // brushed regions, 1 is the border. A loop over ordinary regions therefore has to step
        // over an index in the middle, not just stop before the last one.
        ui.add_constraint(mask_of(box_mat(cv::Rect(5, 5, 15, 12))));
        ui.add_border_constraint(grid(7, 5, 10.0));
        ui.add_constraint(mask_of(box_mat(cv::Rect(35, 20, 18, 14))));
        // Empties the recording, so a test sees only the reports its own calls cause.
        ui.take();
    }

    double region_stickiness = 0, region_spacing = 0, border_stickiness = 0, border_spacing = 0;
};

// Doubles the control-spacing conversion and breaks the border pair that
// nothing may call.
class DoublingParameters : public VWarpConstraintParameterInterface
{
public:
    using VWarpConstraintParameterInterface::VWarpConstraintParameterInterface;
    // With this pair a proportion of 1.5 is stored as a spacing of 3.0 and reads back as 1.5. An
    // operation that skipped either conversion would be off by a factor of two.
    double transform_constraint_prop_to_factor(double p) const override { return 2.0 * p; }
    double transform_constraint_factor_to_prop(double f) const override { return f / 2.0; }
    // A spacing of -99 fits none of the expected values, so a call to either border conversion
    // shows up in the numbers.
    double transform_border_constraint_prop_to_factor(double) const override { return -99.0; }
    double transform_border_constraint_factor_to_prop(double) const override { return -99.0; }
};

}  // namespace

TEST_F(VWarpConstraintParameterInterfaceTest, ConversionsAndTheirInverses)
{
    RecordingConstraintInterface ui(kW, kH);
    const VWarpConstraintParameterInterface& p = *ui.inq_parameter_interface();
    // The factor is exp(-15 (1 - p)): proportion 1 gives exactly 1, and proportion 0 gives
    // exp(-15), about 3.06e-7, which is small but not zero.
    EXPECT_EQ(p.transform_constraint_stickiness_prop_to_factor(1.0), 1.0);
    EXPECT_DOUBLE_EQ(p.transform_constraint_stickiness_prop_to_factor(0.0), std::exp(-15.0));
    EXPECT_NEAR(p.transform_constraint_stickiness_prop_to_factor(0.0), 3.059e-7, 1e-10);
    // The inverse is log(f) / 15 + 1. For 0.001 that is -6.908 / 15 + 1 = 0.5395; the border pair
    // divides by 30 and gives 0.7697 for the same factor.
    EXPECT_DOUBLE_EQ(p.transform_constraint_stickiness_factor_to_prop(0.001), std::log(0.001) / 15.0 + 1.0);
    EXPECT_NEAR(p.transform_constraint_stickiness_factor_to_prop(0.001), 0.5395, 1e-4);
    EXPECT_DOUBLE_EQ(p.transform_border_constraint_stickiness_prop_to_factor(0.0), std::exp(-30.0));
    EXPECT_NEAR(p.transform_border_constraint_stickiness_prop_to_factor(0.0), 9.358e-14, 1e-16);
    EXPECT_NEAR(p.transform_border_constraint_stickiness_factor_to_prop(0.001), 0.7697, 1e-4);
    // The border spacing pair answers 1 whatever it is given, so it is no inverse pair, while the
    // ordinary spacing pair is the identity.
    for (double x : {-2.0, 0.0, 0.25, 1.0, 7.5}) {
        EXPECT_EQ(p.transform_border_constraint_prop_to_factor(x), 1.0);
        EXPECT_EQ(p.transform_border_constraint_factor_to_prop(x), 1.0);
        EXPECT_EQ(p.transform_constraint_prop_to_factor(x), x);
        EXPECT_EQ(p.transform_constraint_factor_to_prop(x), x);
    }
    // Not clamped, and each pair inverts the other.
    for (double x : {-0.5, 0.0, 0.3, 0.54, 1.0, 1.3}) {
        EXPECT_NEAR(p.transform_constraint_stickiness_factor_to_prop(p.transform_constraint_stickiness_prop_to_factor(x)),
                    x, 1e-14);
        EXPECT_NEAR(p.transform_border_constraint_stickiness_factor_to_prop(
                        p.transform_border_constraint_stickiness_prop_to_factor(x)),
                    x, 1e-14);
    }
    // A proportion above 1 gives a factor above 1, here exp(4.5), about 90.
    EXPECT_DOUBLE_EQ(p.transform_constraint_stickiness_prop_to_factor(1.3), std::exp(-15.0 * (1.0 - 1.3)));
}

TEST_F(VWarpConstraintParameterInterfaceTest, SingleRegionsReportAtOnceAndBadIndicesReadZero)
{
    RecordingConstraintInterface ui(kW, kH);
    fill(ui);
    VWarpConstraintParameterInterface& p = *ui.inq_parameter_interface();
    ui.inq_parameter_interface()->set_constraint_inertia_prop(2, 0.6);
    // 0.6 is stored as exp(-6), about 0.00248; the region holds the factor, and the proportion is
    // worked out again when it is read.
    EXPECT_DOUBLE_EQ(ui.inq_constraint(2)->inq_stickiness_factor(), std::exp(-15.0 * (1.0 - 0.6)));
    EXPECT_EQ(ui.take(), (Calls{"changed"}));
    EXPECT_NEAR(p.inq_constraint_inertia_prop(2), 0.6, 1e-14);
    p.set_constraint_control_spacing_prop(0, 0.35);
    EXPECT_EQ(ui.inq_constraint(0)->inq_control_spacing(), 0.35);
    EXPECT_EQ(p.inq_constraint_control_spacing_prop(0), 0.35);
    EXPECT_EQ(p.inq_constraint_control_spacing(0), 0.35);
    EXPECT_EQ(ui.take(), (Calls{"changed"}));
    // The factor setter stores its value without a conversion, unlike the proportion setter above.
    p.set_constraint_inertia_factor(0, 0.02);
    EXPECT_EQ(p.inq_constraint_inertia_factor(0), 0.02);
    // Drops the report of the last setter, so the check after the loop covers the bad indices
    // alone.
    ui.take();

    visiontest::Messages messages;
    // With three regions the valid indices are 0 to 2, so these are one below, the first past the
    // end, and one far out.
    for (int bad : {-1, 3, 100}) {
        p.set_constraint_inertia_factor(bad, 0.5);
        p.set_constraint_control_spacing(bad, 0.5);
        p.set_constraint_inertia_prop(bad, 0.5);
        p.set_constraint_control_spacing_prop(bad, 0.5);
        EXPECT_EQ(p.inq_constraint_inertia_factor(bad), 0.0);
        EXPECT_EQ(p.inq_constraint_control_spacing(bad), 0.0);
        // A bad index reads as factor 0, and the conversion still runs on it: log(0) is minus
        // infinity, and dividing by 15 and adding 1 leaves it there. Callers that show the
        // proportion must expect this value. The spacing conversion is the identity, so its 0
        // stays 0.
        EXPECT_EQ(p.inq_constraint_inertia_prop(bad), -std::numeric_limits<double>::infinity());
        EXPECT_EQ(p.inq_constraint_control_spacing_prop(bad), 0.0);
    }
    // A bad index is ignored silently: no debug message, no report, and the values of region 0 set
    // above are still there.
    EXPECT_EQ(messages.count(), 0u);
    EXPECT_TRUE(ui.take().empty());
    EXPECT_EQ(p.inq_constraint_inertia_factor(0), 0.02);
    EXPECT_EQ(p.inq_constraint_control_spacing(0), 0.35);
}

TEST_F(VWarpConstraintParameterInterfaceTest, AllRegionSettersSkipTheBorderAndReportOnce)
{
    RecordingConstraintInterface ui(kW, kH);
    fill(ui);
    VWarpConstraintParameterInterface& p = *ui.inq_parameter_interface();
    // The border's values are taken before any setter runs, since they are what the all-region
    // setters must leave alone.
    const double border_spacing = ui.inq_constraint(1)->inq_control_spacing();
    const double border_sticky = ui.inq_constraint(1)->inq_stickiness_factor();
    VWarpConstraintManagerSolver& solver = ui.manager->inq_solver();
    const VPoint2DVec cps = grid(3, 3, 20.0, 5.0, 5.0);
    // Asking for both matrices fills both solver caches. Which of them is gone after a setter then
    // tells which kind of region the manager was told about.
    solver.inq_control_point_to_linear_region_distance_matrix(cps);
    solver.inq_control_point_to_nonlinear_region_weight_matrix(cps);

    p.set_all_constraints_control_spacing_prop(0.4);
    EXPECT_EQ(ui.take(), (Calls{"changed"}));
    EXPECT_EQ(ui.inq_constraint(0)->inq_control_spacing(), 0.4);
    EXPECT_EQ(ui.inq_constraint(2)->inq_control_spacing(), 0.4);
    EXPECT_EQ(ui.inq_constraint(1)->inq_control_spacing(), border_spacing);
    // Each region was reported to the manager by its kind: both linear.
    EXPECT_FALSE(solver.inq_cached_cp_to_linear_region_distances());
    EXPECT_TRUE(solver.inq_cached_cp_to_nonlinear_region_weights());

    p.set_all_constraints_inertia_prop(0.8);
    EXPECT_EQ(ui.take(), (Calls{"changed"}));
    EXPECT_DOUBLE_EQ(ui.inq_constraint(0)->inq_stickiness_factor(), std::exp(-15.0 * (1.0 - 0.8)));
    EXPECT_DOUBLE_EQ(ui.inq_constraint(2)->inq_stickiness_factor(), std::exp(-15.0 * (1.0 - 0.8)));
    EXPECT_EQ(ui.inq_constraint(1)->inq_stickiness_factor(), border_sticky);
    EXPECT_NEAR(p.inq_all_constraints_inertia_prop(), 0.8, 1e-14);
    EXPECT_NEAR(p.inq_all_constraint_control_spacing_prop(), 0.4, 1e-15);

    // The average weighs every ordinary region alike.
    p.set_constraint_inertia_prop(0, 0.2);
    p.set_constraint_control_spacing(2, 3.0);
    // The mean is taken over proportions, not factors: (0.2 + 0.8) / 2 = 0.5. Averaging the
    // factors exp(-12) and exp(-3) first and converting the result would give about 0.75.
    EXPECT_NEAR(p.inq_all_constraints_inertia_prop(), 0.5, 1e-14);
    // (0.4 + 3.0) / 2 = 1.7; the border's spacing is not part of the sum.
    EXPECT_NEAR(p.inq_all_constraint_control_spacing_prop(), 1.7, 1e-14);
}

TEST_F(VWarpConstraintParameterInterfaceTest, AveragesWithoutOrdinaryRegionsAnswerTheClassDefaults)
{
    RecordingConstraintInterface ui(kW, kH);
    VWarpConstraintParameterInterface& p = *ui.inq_parameter_interface();
    // A border region alone does not count as an ordinary one, so the averages have nothing to
    // divide by and fall back.
    ui.add_border_constraint(grid(7, 5, 10.0));
    EXPECT_DOUBLE_EQ(p.inq_all_constraints_inertia_prop(), std::log(0.001) / 15.0 + 1.0);
    EXPECT_EQ(p.inq_all_constraint_control_spacing_prop(), 10.0);
    // The fall-back is read at each call and still goes through the conversion: the new default
    // 0.05 gives -2.996 / 15 + 1, about 0.80.
    VConstrainedWarpRegionBase::set_default_stickiness_factor(0.05);
    VConstrainedWarpRegionBase::set_default_control_spacing(4.0);
    EXPECT_DOUBLE_EQ(p.inq_all_constraints_inertia_prop(), std::log(0.05) / 15.0 + 1.0);
    EXPECT_EQ(p.inq_all_constraint_control_spacing_prop(), 4.0);
    // A setter over no ordinary region still reports once.
    ui.take();
    p.set_all_constraints_inertia_prop(0.3);
    EXPECT_EQ(ui.take(), (Calls{"changed"}));
}

TEST_F(VWarpConstraintParameterInterfaceTest, BorderSettingsGoToTheRegionOrTheClassDefault)
{
    RecordingConstraintInterface ui(kW, kH);
    VWarpConstraintParameterInterface& p = *ui.inq_parameter_interface();
    ui.add_constraint(mask_of(box_mat(cv::Rect(5, 5, 15, 12))));
    ui.take();
    // No border region: the class default, which the next border region takes.
    p.set_borders_inertia_prop(0.5);
    EXPECT_TRUE(ui.take().empty());
    // The border scale has 30 in the exponent, so proportion 0.5 gives exp(-30 * 0.5) = exp(-15).
    EXPECT_DOUBLE_EQ(VConstrainedWarpRegionBorders::inq_default_stickiness_factor(), std::exp(-15.0));
    EXPECT_DOUBLE_EQ(p.inq_borders_inertia_factor(), std::exp(-15.0));
    EXPECT_NEAR(p.inq_borders_inertia_prop(), 0.5, 1e-14);
    p.set_borders_control_spacing_prop(2.5);
    EXPECT_EQ(VConstrainedWarpRegionBorders::inq_default_control_spacing(), 2.5);
    EXPECT_EQ(p.inq_borders_control_spacing_prop(), 2.5);
    // Created after the defaults changed, so the new region must start with them.
    ui.add_border_constraint(grid(7, 5, 10.0));
    const auto border = ui.inq_constraint(1);
    EXPECT_DOUBLE_EQ(border->inq_stickiness_factor(), std::exp(-15.0));
    EXPECT_EQ(border->inq_control_spacing(), 2.5);
    ui.take();

    // With a border region: the region, reported at once.
    VWarpConstraintManagerSolver& solver = ui.manager->inq_solver();
    const VPoint2DVec cps = grid(3, 3, 20.0, 5.0, 5.0);
    // Fills the nonlinear weights first; the setter below must drop them, because the border
    // region is of the nonlinear kind.
    solver.inq_control_point_to_nonlinear_region_weight_matrix(cps);
    p.set_borders_inertia_factor(0.2);
    EXPECT_EQ(ui.take(), (Calls{"changed"}));
    EXPECT_FALSE(solver.inq_cached_cp_to_nonlinear_region_weights());
    EXPECT_EQ(border->inq_stickiness_factor(), 0.2);
    EXPECT_EQ(p.inq_borders_inertia_factor(), 0.2);
    // Once a border region exists the setter changes that region only, and the class default keeps
    // the earlier value.
    EXPECT_DOUBLE_EQ(VConstrainedWarpRegionBorders::inq_default_stickiness_factor(), std::exp(-15.0));
    p.set_borders_control_spacing(6.0);
    EXPECT_EQ(ui.take(), (Calls{"changed"}));
    EXPECT_EQ(border->inq_control_spacing(), 6.0);
    EXPECT_EQ(p.inq_borders_control_spacing(), 6.0);
    EXPECT_EQ(VConstrainedWarpRegionBorders::inq_default_control_spacing(), 2.5);
    // The ordinary region kept its own values.
    EXPECT_EQ(ui.inq_constraint(0)->inq_stickiness_factor(), VConstrainedWarpRegionBase::inq_default_stickiness_factor());
}

TEST_F(VWarpConstraintParameterInterfaceTest, ADerivedInterfaceChangesEveryOperationThroughItsConversions)
{
    RecordingConstraintInterface ui(kW, kH);
    fill(ui);
    // Replacing the interface after the regions exist leaves them as they are; only later calls go
    // through the new conversions.
    ui.set_parameter_interface(std::make_shared<DoublingParameters>(&ui));
    VWarpConstraintParameterInterface& p = *ui.inq_parameter_interface();
    EXPECT_EQ(p.inq_editing_interface(), &ui);
    p.set_constraint_control_spacing_prop(0, 1.5);
    EXPECT_EQ(ui.inq_constraint(0)->inq_control_spacing(), 3.0);
    EXPECT_EQ(p.inq_constraint_control_spacing_prop(0), 1.5);
    p.set_all_constraints_control_spacing_prop(2.0);
    EXPECT_EQ(ui.inq_constraint(2)->inq_control_spacing(), 4.0);
    // Each ordinary region holds 4.0, read back as 2.0, so the mean is 2.0 as well.
    EXPECT_EQ(p.inq_all_constraint_control_spacing_prop(), 2.0);
    // The border spacing uses the ordinary pair, never the border pair.
    p.set_borders_control_spacing_prop(0.75);
    // 0.75 doubled is 1.5.
    EXPECT_EQ(ui.inq_constraint(1)->inq_control_spacing(), 1.5);
    EXPECT_EQ(p.inq_borders_control_spacing_prop(), 0.75);
}

TEST_F(VWarpConstraintParameterInterfaceTest, AnInterfaceOutlivingItsEditorAnswersNeutrally)
{
    // Declared outside the block, so this pointer keeps the interface alive after the editor is
    // destroyed at the closing brace.
    std::shared_ptr<VWarpConstraintParameterInterface> kept;
    {
        RecordingConstraintInterface ui(kW, kH);
        fill(ui);
        kept = std::make_shared<VWarpConstraintParameterInterface>(&ui);
        ui.set_parameter_interface(kept);
    }
    // The link back to the editor must be null by now; a stale pointer would make each call below
    // read a destroyed object.
    EXPECT_EQ(kept->inq_editing_interface(), nullptr);
    // Without an editor the setters do nothing, the single-region reader answers 0 as for a bad
    // index, and the average and border readers fall back to the class defaults.
    kept->set_all_constraints_inertia_prop(0.5);
    kept->set_constraint_inertia_factor(0, 0.5);
    EXPECT_EQ(kept->inq_constraint_inertia_factor(0), 0.0);
    EXPECT_DOUBLE_EQ(kept->inq_all_constraints_inertia_prop(),
                     std::log(VConstrainedWarpRegionBase::inq_default_stickiness_factor()) / 15.0 + 1.0);
    EXPECT_EQ(kept->inq_borders_inertia_factor(), VConstrainedWarpRegionBorders::inq_default_stickiness_factor());
}
