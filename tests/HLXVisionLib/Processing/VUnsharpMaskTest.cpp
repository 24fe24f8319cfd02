// Unsharp mask component: on a window of OpenCV's messi5.jpg the result
// equals the same steps in cv2 (Gaussian blur, (1 + a) x - a blur, the
// threshold mask) on 8 and 16 bits, on all channels and on the luma of
// YCrCb alone; the settings element, the factory and the refusals.
#include "HLXVisionLib/Processing/VUnsharpMask.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace HLXVisionLib;

namespace {

// Rows 100 .. 219 and columns 200 .. 359 of messi5.jpg (red, green, blue
// layers); empty without OpenCV's samples.
VArray messi_window()
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    VArray whole;
    // The empty path is tested first, so no load is tried without the sample. A picture that loads
    // with other than three layers also gives the empty array, and the caller needs to check only
    // for that.
    if (path.empty() || !whole.load_image(VString(path.c_str())) || whole.inq_no_layers() != 3)
        return VArray();
    VArray w(120, 160, 3);
    // Indices are row, column, layer. Window pixel (0, 0) is picture pixel (100, 200), and the
    // last one, (119, 159), is (219, 359).
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r < 120; ++r)
            for (unsigned int c = 0; c < 160; ++c)
                *w.inq_data_ptr(r, c, l) = *whole.inq_data_ptr(100 + r, 200 + c, l);
    return w;
}

}  // namespace

TEST(VUnsharpMask, EqualsTheSameStepsInOpenCVOnMessi)
{
    const VArray image = messi_window();
    KYTEST_REQUIRE(!(image.inq_is_empty() || !arraytest::have_numpy()), "no messi5.jpg or numpy");
    struct Case {
        const char* name;
        double sigma, threshold, amount;
        bool luma, wide;
    };
    // The threshold is in the units of the working depth. At 16 bits grey levels are multiplied by
    // 257, so 300 is about 1.17 levels and 5 only about 0.02, which leaves almost no pixel masked.
    const Case cases[] = {{"8 bits", 1.0, 5.0, 1.0, false, false},
                          {"8 bits strong", 2.5, 12.0, 1.7, false, false},
                          {"luma", 1.5, 4.0, 0.8, true, false},
                          {"16 bits", 1.0, 5.0, 1.0, false, true},
                          {"16 bits luma", 2.0, 300.0, 1.2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VUnsharpMask m;
        m.blur_sigma = c.sigma;
        m.threshold = c.threshold;
        m.amount = c.amount;
        m.only_y_channel = c.luma;
        m.use_16bit = c.wide;
        const VArray out = m.apply(image);
        // The shape is asserted before the loops below index the raw data with fixed sizes.
        ASSERT_EQ(out.inq_no_layers(), 3u);
        ASSERT_EQ(out.inq_no_rows(), 120u);
        // The order must match the unpacking of A[3] in the script. The flags travel as 1.0 or 0.0
        // because the array holds numbers only.
        const double settings[] = {c.sigma, c.threshold, c.amount, c.luma ? 1.0 : 0.0, c.wide ? 1.0 : 0.0};
        // The factor 257 maps 255 to 65535. Only differences strictly below the threshold keep the
        // input; one equal to it is sharpened. On luma the 16-bit result is truncated to whole
        // levels before the conversion back, so rounding there instead could shift a pixel by a
        // level.
        const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
import cv2
sigma, thr, a, luma, wide = A[3].ravel()
img = np.dstack([A[0], A[1], A[2]]).astype(np.uint8)
def sharpen(x):
    if wide:
        x = x.astype(np.uint16) * 257
    b = cv2.GaussianBlur(x, (0, 0), sigma, sigma)
    low = cv2.absdiff(x, b) < thr
    s = cv2.addWeighted(x, 1 + a, b, -a, 0)
    s[low] = x[low]
    return s.astype(np.float64) / (257 if wide else 1)
if luma:
    y = cv2.cvtColor(img, cv2.COLOR_RGB2YCrCb)
    ys = sharpen(y[:, :, 0])
    y[:, :, 0] = np.trunc(ys).astype(np.uint8)
    res = cv2.cvtColor(y, cv2.COLOR_YCrCb2RGB).astype(np.float64)
else:
    res = sharpen(img)
out(res[:, :, 0], res[:, :, 1], res[:, :, 2])
)",
                                                                {image.inq_layer(0), image.inq_layer(1),
                                                                 image.inq_layer(2), VArray(settings, 1, 5)});
        ASSERT_TRUE(ref.ok) << ref.error;
        double worst = 0;
        unsigned int changed = 0;
        for (unsigned int l = 0; l < 3; ++l)
            for (unsigned int i = 0; i < 120 * 160; ++i) {
                // Layers lie one after another, each row by row, so pixel i of layer l is at l *
                // 19200 + i, while the reference has one flat row per layer.
                const double got = out.inq_data_ptr()[l * 120 * 160 + i];
                worst = std::max(worst, std::fabs(got - ref.rows[l][i]));
                changed += got != image.inq_data_ptr()[l * 120 * 160 + i];
            }
        // One 16-bit step is 1/257, about 0.0039 of a level, so this bound lets through
        // floating-point noise but not a single step of difference.
        EXPECT_LT(worst, 1e-4);
        // The picture was really sharpened somewhere.
        EXPECT_GT(changed, 1000u);
    }
}

TEST(VUnsharpMask, SettingsFactoryAndRefusals)
{
    VUnsharpMask m;
    m.blur_sigma = 2.0;
    m.threshold = 3.0;
    m.amount = 0.5;
    m.only_y_channel = true;
    VXmlDoc doc;
    doc.set_root(m.write_component_config_to_xml(doc));
    // The reader returns the base type, so the cast below succeeds only if the factory built this
    // very component from the element.
    const std::shared_ptr<VPipelineComponentBase> c =
        VPipelineComponentBase::read_component_from_xml(doc.inq_root(), false);
    auto back = std::dynamic_pointer_cast<VUnsharpMask>(c);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->blur_sigma, 2.0);
    EXPECT_EQ(back->threshold, 3.0);
    EXPECT_EQ(back->amount, 0.5);
    EXPECT_TRUE(back->only_y_channel);
    // Properties that are absent leave the settings alone.
    VXmlDoc partial;
    VXmlNode node(partial, "VUnsharpMask");
    node.add_property("amount", 4.0);
    partial.set_root(node);
    ASSERT_TRUE(back->read_config_from_xml(partial.inq_root()));
    EXPECT_EQ(back->amount, 4.0);
    EXPECT_EQ(back->blur_sigma, 2.0);

    // A flat grey ramp of one layer: only the edges of the ramp change;
    // the static form equals the component.
    VArray ramp(20, 30);
    // Columns 0 to 14 hold 40 and 15 to 29 hold 200. With sigma 1 the blur is about 88 at column
    // 14 and 152 at column 15, so doubling the pixel and subtracting the blur undershoots 40 and
    // gives about 248. Column 0 is too far from the step to change.
    for (unsigned int r = 0; r < 20; ++r)
        for (unsigned int col = 0; col < 30; ++col)
            *ramp.inq_data_ptr(r, col) = col < 15 ? 40 : 200;
    const VArray a = VUnsharpMask::sharpen(ramp, 1.0, 5.0, 1.0, true);
    ASSERT_EQ(a.inq_no_rows(), 20u);
    EXPECT_EQ(*a.inq_data_ptr(5, 0), 40.0);
    EXPECT_LT(*a.inq_data_ptr(5, 14), 40.0);
    EXPECT_GT(*a.inq_data_ptr(5, 15), 200.0);

    // Created before the refused calls so that it can count their messages.
    visiontest::Messages msgs;
    EXPECT_TRUE(m.apply(VArray()).inq_is_empty());
    EXPECT_TRUE(m.apply(VArray(4, 4, 2)).inq_is_empty());
    // Zeroed only now, so the two calls above ran with a sigma of 2 and were refused for their
    // images, one empty and one of two layers.
    m.blur_sigma = 0;
    EXPECT_TRUE(m.apply(ramp).inq_is_empty());
    EXPECT_GE(msgs.count(), 3u);
}
