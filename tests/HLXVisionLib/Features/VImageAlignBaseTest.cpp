// Image alignment base: the factory's exact names, apply without a
// transform, the checks and overlap rule of the match measures on small
// fixtures, and both measures (plain and weighted) against numpy on the
// same warped arrays of a crop of OpenCV's messi5.jpg.
#include "HLXVisionLib/Features/VImageAlignBase.h"
#include "HLXVisionLib/Features/VImageAlignNonRigid.h"
#include "HLXVisionLib/Features/VImageAlignRigid.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// A single flat loop fills the whole array, since inq_no_elements counts the elements of all
// layers: filled(6, 6, 3, 10.0) sets 108 values.
VArray filled(unsigned int rows, unsigned int cols, unsigned int layers, double v)
{
    VArray a(rows, cols, layers);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = v;
    return a;
}

// A rigid alignment whose transform is the Euclidean motion (angle, tx, ty),
// fitted from exact pairs.
void fit_euclidean(VImageAlignRigid& align, double angle, double tx, double ty)
{
    const VTransform2DEuc motion(angle, tx, ty);
    std::vector<VPoint2D> src, dst;
    for (int k = 0; k < 6; ++k) {
        // The y values repeat 3, 7, 11 while x runs from 5 to 40, so the six points are distinct
        // and do not lie on one line.
        src.emplace_back(5.0 + 7.0 * k, 3.0 + 4.0 * (k % 3));
        dst.push_back(motion.apply(src.back()));
    }
    // A fatal gtest assertion needs a void function and leaves only that function. After a failed
    // fit the calling test still goes on with the alignment as it is, with the failure recorded.
    ASSERT_TRUE(align.compute(src, dst));
}

// A grey crop of messi5.jpg from numpy, rows x cols from (x0, y0).
VArray messi_crop(int x0, int y0, int cols, int rows)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    // An empty array stands for "no reference data"; the caller tests for it and skips instead of
    // failing.
    if (path.empty() || !arraytest::have_numpy())
        return VArray();
    // The numpy slice takes rows first, so the y range precedes the x range, although the
    // parameters of this function start with x0.
    const arraytest::NumpyResult r = arraytest::numpy_run(
        "import cv2\nG = cv2.imread('" + path + "', cv2.IMREAD_GRAYSCALE).astype(float)\nout(G["
        + std::to_string(y0) + ":" + std::to_string(y0 + rows) + ", " + std::to_string(x0) + ":"
        + std::to_string(x0 + cols) + "])\n");
    // The script's out call delivers the 2-D crop as one flat row, so a crop of 48 columns by 40
    // rows must arrive as a single row of 1920 values. Anything else, including a crop cut short
    // at the picture's border, gives the empty array.
    if (!r.ok || r.rows.size() != 1 || r.rows[0].size() != static_cast<size_t>(rows * cols))
        return VArray();
    return VArray(r.rows[0].data(), static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
}

}  // namespace

TEST(VImageAlignBase, FactoryMakesExactlyTheListedKinds)
{
    const std::vector<VString> types = VImageAlignBase::inq_object_types();
    // The count is fatal because the next two lines index the list. Their order is checked too, so
    // a new kind or a reordered list has to be matched here.
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0], "VImageAlignRigid");
    EXPECT_EQ(types[1], "VImageAlignNonRigid");
    // The full circle: each listed name must create an object that reports the same name back, so
    // list, factory and class cannot drift apart unnoticed.
    for (const VString& t : types) {
        const std::shared_ptr<VImageAlignBase> a = VImageAlignBase::new_instance(t);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->inq_sub_component_name(), t);
        EXPECT_EQ(a->inq_component_name(), "VImageAlignBase");
    }
    // Near misses of valid names: wrong case, a mere prefix, the empty string and a trailing
    // space. All must be refused, so the factory may neither fold case nor trim.
    for (const char* bad : {"vimagealignrigid", "VImageAlignrigid", "VImageAlign", "", "VImageAlignNonRigid "}) {
        // A collector of its own for each name, so that the message for one bad name cannot
        // satisfy the check for the next.
        Messages m;
        EXPECT_FALSE(VImageAlignBase::new_instance(bad)) << bad;
        EXPECT_TRUE(m.has("VImageAlign:: new instance -- proposed type is not valid\n")) << bad;
    }
}

TEST(VImageAlignBase, ApplyWithoutTransformWarnsAndReturnsTheInput)
{
    VArray image(4, 5);
    for (unsigned int i = 0; i < 20; ++i)
        image.inq_data_ptr()[i] = i * 3.0;
    // The non-rigid kind is used because it starts without a transform; a new rigid alignment
    // already holds an identity and would not reach this branch.
    const VImageAlignNonRigid align;
    ASSERT_EQ(align.inq_transform(), nullptr);
    // One call for each form of apply. Without a transform the rectangle and the clip mode have no
    // effect: all three must return the 20 input values unchanged.
    const VArray outputs[] = {align.apply(image), align.apply(image, VRect(10.0, 10.0)),
                              align.apply(image, V_CLIP_NONE)};
    for (const VArray& out : outputs) {
        ASSERT_EQ(out.inq_no_elements(), 20u);
        for (unsigned int i = 0; i < 20; ++i)
            EXPECT_EQ(out.inq_data_ptr()[i], image.inq_data_ptr()[i]);
    }
    // The three calls above ran before this collector existed, so apply is called once more to
    // capture the warning.
    Messages m;
    align.apply(image);
    EXPECT_TRUE(m.has("ImageAlignBase::apply - transformation has not yet been computed, assuming identity\n"));
}

TEST(VImageAlignBase, TransformParametersWithoutTransform)
{
    VImageAlignNonRigid align;
    VXmlDoc doc, holder;
    // Writing without a transform still yields a node, whose name marks the absence, so a caller
    // can store it without a special case.
    holder.set_root(align.write_params_to_xml(doc, "x"));
    EXPECT_EQ(holder.inq_root().inq_name().to_std_string(), "Transform:empty");
    Messages m;
    // Reading fills a transform that already exists and does not create one, so it must fail here
    // whatever the node is called.
    EXPECT_FALSE(align.read_params_from_xml(VXmlNode(doc, "anything")));
    EXPECT_TRUE(m.has("VImageAlignBase::read_params_from_xml -- transform has not been created\n"));
}

TEST(VImageAlignBase, MeasuresRefuseInputsThatDoNotFit)
{
    // The rigid alignment has its identity from the start, so its refusals come from the images or
    // weights alone. The non-rigid one has no transform and supplies the remaining cases.
    VImageAlignRigid rigid;
    const VImageAlignNonRigid fresh;
    // The two images differ by 2 everywhere, so a comparison that wrongly went ahead would give a
    // mean square of 4 and not the failure value.
    const VArray a = filled(6, 6, 1, 10.0), b = filled(6, 6, 1, 12.0);
    const VArray three = filled(6, 6, 3, 10.0), wide = filled(6, 7, 1, 12.0);
    // The weight map has to match the destination in size: 5 x 6 against 6 x 6 must be refused.
    const VArray weight = filled(6, 6, 1, 1.0), bad_weight = filled(5, 6, 1, 1.0);
    struct Case {
        const char* what;
        double value;
        const char* message;
    };
    // The calls run while this table is being built, so each value is fixed before the loop below
    // looks at it.
    const Case cases[] = {
        {"layers, simple", rigid.compute_mean_sq_diff_simple(three, b), "ImageAlignBase::computer_mean_sq_diff - source and destination images do not have the same number of layers\n"},
        {"layers, warped", rigid.compute_mean_sq_diff(three, b), "ImageAlignBase::computer_mean_sq_diff - source and destination images do not have the same number of layers\n"},
        {"layers, correlation", rigid.compute_cross_corr(three, b), "ImageAlignBase::compute_cross_corr - source and destination images do not have the same number of layers\n"},
        {"weight, simple", rigid.compute_mean_sq_diff_simple(a, b, bad_weight), "ImageAlignBase::compute_mean_sq_diff - weight map does not match destination image\n"},
        {"weight, warped", rigid.compute_mean_sq_diff(a, b, bad_weight), "ImageAlignBase::compute_mean_sq_diff - weight map does not match destination image\n"},
        {"weight, correlation", rigid.compute_cross_corr(a, b, bad_weight), "ImageAlignBase::compute_cross_corr - weight map does not match destinatinon image\n"},
        {"size, simple", rigid.compute_mean_sq_diff_simple(a, wide), "ImageAlignBase::compute_mean_sq_diff_simple - source and destination images do not have the same size\n"},
        {"size, simple weighted", rigid.compute_mean_sq_diff_simple(wide, a, weight), "ImageAlignBase::compute_mean_sq_diff_simple - source and destination images do not have the same size\n"},
        {"no transform, simple", fresh.compute_mean_sq_diff_simple(a, b), "ImageAlignBase::compute mean_sq_diff - transformation has not yet been computed\n"},
        {"no transform, warped", fresh.compute_mean_sq_diff(a, b, weight), "ImageAlignBase::compute mean_sq_diff - transformation has not yet been computed\n"},
        {"no transform, correlation", fresh.compute_cross_corr(a, b), "ImageAlignBase::compute_cross_corr - transformation has not yet been computed\n"},
    };
    // 1e30 is compared exactly, being a marker and not a measurement. It stands for refused input,
    // while too little overlap is reported as 1e300 in the tests below.
    for (const Case& c : cases)
        EXPECT_EQ(c.value, 1e30) << c.what;
    // Each refusal names its cause.
    Messages m;
    rigid.compute_mean_sq_diff_simple(three, b);
    rigid.compute_cross_corr(three, b);
    rigid.compute_mean_sq_diff(a, b, bad_weight);
    rigid.compute_cross_corr(a, b, bad_weight);
    rigid.compute_mean_sq_diff_simple(a, wide);
    fresh.compute_mean_sq_diff(a, b);
    fresh.compute_cross_corr(a, b);
    // The table entries skipped here, 1, 3, 7 and 9, expect the same texts as 0, 4, 6 and 8, so
    // the seven indices cover every distinct message.
    for (int i : {0, 2, 4, 5, 6, 8, 10})
        EXPECT_TRUE(m.has(cases[i].message)) << cases[i].what;
}

TEST(VImageAlignBase, OverlapRuleOfTheSimpleMeasure)
{
    VImageAlignRigid align;
    // An all-zero source compares nothing.
    {
        Messages m;
        EXPECT_EQ(align.compute_mean_sq_diff_simple(filled(5, 5, 1, 0.0), filled(5, 5, 1, 9.0)), 1e300);
        EXPECT_TRUE(m.has("VImageAlignBase:: compute mean sq diff - images overlap by less than 1/3\n"));
    }
    // 3 x 3, one layer: 9 / 3 = 3 samples needed.
    VArray src(3, 3), dst(3, 3);
    // The destination runs from 10 to 18 and holds no zero, so at first the source alone decides
    // which pixels are compared.
    for (unsigned int i = 0; i < 9; ++i)
        dst.inq_data_ptr()[i] = 10.0 + i;
    src.inq_data_ptr()[0] = 13.0;
    src.inq_data_ptr()[4] = 10.0;
    // Only elements 0 and 4 of the source are non-zero: two samples, one short of the three
    // needed.
    EXPECT_EQ(align.compute_mean_sq_diff_simple(src, dst), 1e300);
    // The third sample meets the limit exactly, which must be enough.
    src.inq_data_ptr()[8] = 20.0;
    // (13 - 10)^2, (10 - 14)^2, (20 - 18)^2.
    EXPECT_DOUBLE_EQ(align.compute_mean_sq_diff_simple(src, dst), (9.0 + 16.0 + 4.0) / 3.0);
    VArray w(3, 3);
    // The weights 1, 2 and 5 multiply the squares 9, 16 and 4, giving 61, and the divisor is their
    // sum 8, not the number of samples: 7.625.
    w.inq_data_ptr()[0] = 1.0;
    w.inq_data_ptr()[4] = 2.0;
    w.inq_data_ptr()[8] = 5.0;
    EXPECT_DOUBLE_EQ(align.compute_mean_sq_diff_simple(src, dst, w), (9.0 + 32.0 + 20.0) / 8.0);
    // A zero destination pixel is not compared either.
    dst.inq_data_ptr()[8] = 0.0;
    EXPECT_EQ(align.compute_mean_sq_diff_simple(src, dst), 1e300);
    // Weights that sum to 0 leave no mean: a failure, not NaN.
    EXPECT_EQ(align.compute_mean_sq_diff_simple(src, dst, filled(3, 3, 1, 0.0)), 1e300);
    // Element 8 counts again, so the overlap rule is met and the zero weight sum alone decides:
    // 1e30. Just above, with two samples, the overlap failure 1e300 came first.
    dst.inq_data_ptr()[8] = 18.0;
    EXPECT_EQ(align.compute_mean_sq_diff_simple(src, dst, filled(3, 3, 1, 0.0)), 1e30);
}

TEST(VImageAlignBase, CorrelationOfConstantOrShiftedImages)
{
    VImageAlignRigid align;
    VArray ramp(8, 8, 2);
    // Each layer has 64 elements, so i / 64 is the layer and i % 8 the column: values 0 to 14 in
    // the first layer and 5 to 19 in the second.
    for (unsigned int i = 0; i < ramp.inq_no_elements(); ++i)
        ramp.inq_data_ptr()[i] = (i % 8) * 2.0 + (i / 64) * 5.0;
    VArray scaled(ramp);
    for (unsigned int i = 0; i < scaled.inq_no_elements(); ++i)
        scaled.inq_data_ptr()[i] = 3.0 * scaled.inq_data_ptr()[i] + 1.0;
    // The identity: a linear change of values correlates perfectly.
    EXPECT_NEAR(align.compute_cross_corr(ramp, scaled), 1.0, 1e-12);
    // The measure is a mean of squares, so a limit of 1e-20 allows a root mean square error of
    // 1e-10.
    EXPECT_NEAR(align.compute_mean_sq_diff(ramp, ramp), 0.0, 1e-20);
    // No variance: 0, not NaN.
    EXPECT_EQ(align.compute_cross_corr(filled(8, 8, 1, 4.0), filled(8, 8, 1, 9.0)), 0.0);
    // Moved off the destination entirely: too little overlap.
    fit_euclidean(align, 0.0, 100.0, 0.0);
    Messages m;
    EXPECT_EQ(align.compute_cross_corr(ramp, scaled), 1e300);
    EXPECT_EQ(align.compute_mean_sq_diff(ramp, scaled), 1e300);
    EXPECT_TRUE(m.has("VImageAlignBase:: compute_cross_corr - images overlap by less than 1/3\n"));
}

TEST(VImageAlignBase, WarpedMeasuresEqualNumpyOnTheSameArrays)
{
    // The second crop starts 3 columns and 2 rows later in the same picture, so source pixel (x,
    // y) shows what destination pixel (x - 3, y - 2) shows. The last motion below is exactly this
    // shift; the other two also rotate.
    const VArray src = messi_crop(200, 40, 48, 40);
    const VArray dst = messi_crop(203, 42, 48, 40);
    KYTEST_REQUIRE(!(src.inq_is_empty() || dst.inq_is_empty()), "no OpenCV sample data or numpy");
    VArray weight(40, 48);
    // The weights are all at least 0.5 and vary along both axes, so swapped coordinates or a
    // weight taken at the wrong pixel change the result. At x = 10, y = 5: 0.5 + 0.1 + 0.02 * 8 =
    // 0.76.
    for (unsigned int y = 0; y < 40; ++y)
        for (unsigned int x = 0; x < 48; ++x)
            weight.inq_data_ptr()[y * 48 + x] = 0.5 + 0.01 * x + 0.02 * ((x * 7 + y * 3) % 11);
    struct Motion {
        double angle, tx, ty;
    };
    for (const Motion& mo : {Motion{0.05, -3.2, -1.7}, Motion{-0.12, 4.0, 2.5}, Motion{0.0, -3.0, -2.0}}) {
        VImageAlignRigid align;
        fit_euclidean(align, mo.angle, mo.tx, mo.ty);
        // Warping into the destination's rectangle puts the result in the destination's frame and
        // size, so the script can index warped image, destination and weights with the same pixel.
        const VArray warped = align.apply(src, VRect(dst));
        ASSERT_EQ(warped.inq_no_cols(), 48u);
        ASSERT_EQ(warped.inq_no_rows(), 40u);
        char motion[160];
        // 17 significant digits carry a double through text without loss, so the script works with
        // the very same motion.
        std::snprintf(motion, sizeof motion, "a, tx, ty = %.17g, %.17g, %.17g\n", mo.angle, mo.tx, mo.ty);
        // The reference visits source pixels, maps each by the motion and rounds to the nearest
        // destination pixel. With the first motion (10, 10) goes to about (6.29, 8.79), so to (6,
        // 9). Pixels landing outside are dropped, and two that land on the same pixel both count.
        // The values compared are then the warped image and the destination there, weighted by the
        // destination's weight.
        const arraytest::NumpyResult r = arraytest::numpy_run(std::string(motion) + R"(
S, D, Wp, W = A
H, C = D.shape
ys, xs = np.mgrid[0:S.shape[0], 0:S.shape[1]]
X = np.floor(np.cos(a) * xs - np.sin(a) * ys + tx + 0.5).astype(int).ravel()
Y = np.floor(np.sin(a) * xs + np.cos(a) * ys + ty + 0.5).astype(int).ravel()
k = (X >= 0) & (X <= C - 1) & (Y >= 0) & (Y <= H - 1)
X, Y = X[k], Y[k]
u, v, w = Wp[Y, X], D[Y, X], W[Y, X]
msd = ((u - v) ** 2).mean()
wmsd = (w * (u - v) ** 2).sum() / w.sum()
def ncc(w):
    mu, mv = (w * u).sum() / w.sum(), (w * v).sum() / w.sum()
    da, db = u - mu, v - mv
    return (w * da * db).sum() / (np.sqrt((w * db * db).sum()) * np.sqrt((w * da * da).sum()))
out([msd, wmsd, ncc(np.ones_like(w)), ncc(w), k.sum()])
)",
                                                              {src, dst, warped, weight});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.rows.size(), 1u);
        const std::vector<double>& ref = r.rows[0];
        // The fifth number is the count of compared pixels. It must exceed 640, a third of the
        // 1920, or the measures would rightly return the overlap failure and there would be
        // nothing to compare.
        ASSERT_GT(ref[4], 40.0 * 48.0 / 3.0);
        // The squared differences scale with the grey values, so their tolerance is relative to
        // the reference; the correlations below lie between -1 and 1 and take an absolute one.
        EXPECT_NEAR(align.compute_mean_sq_diff(src, dst), ref[0], 1e-12 * ref[0]);
        EXPECT_NEAR(align.compute_mean_sq_diff(src, dst, weight), ref[1], 1e-12 * ref[1]);
        EXPECT_NEAR(align.compute_cross_corr(src, dst), ref[2], 1e-12);
        EXPECT_NEAR(align.compute_cross_corr(src, dst, weight), ref[3], 1e-12);
    }
}
