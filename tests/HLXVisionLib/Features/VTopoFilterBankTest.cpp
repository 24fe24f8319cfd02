// Filter-bank map: layers 0-12 against cv2.GaussianBlur (odd kernel from
// 2.5 sigma, replicated border) and cv2.Laplacian (aperture 1, reflect-101)
// of cv2's Lab of an astronaut.png crop, the derivative rows against
// cv2.Sobel (replicated border); queries before compute and outside.
#include "HLXVisionLib/Features/VTopoFilterBank.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <string>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Rows x cols of astronaut.png's colours from (x0, y0), layers R, G, B.
VArray astronaut_rgb(int x0, int y0, int cols, int rows)
{
    // An empty array stands for "no picture" here, both when the sample has no path and when it
    // cannot be decoded; the caller tests for it before using the crop.
    const std::string path = visiontest::skimage_sample("astronaut.png");
    if (path.empty())
        return VArray();
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty())
        return VArray();
    VArray a(static_cast<unsigned int>(rows), static_cast<unsigned int>(cols), 3);
    // cv::imread delivers B, G, R, so index 2 - l puts red in layer 0 and blue in layer 2. The
    // crop must lie inside the picture, because cv::Mat::at checks its indices in debug builds
    // only.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            for (int l = 0; l < 3; ++l)
                *a.inq_data_ptr(r, c, l) = bgr.at<cv::Vec3b>(y0 + r, x0 + c)[2 - l];
    return a;
}

size_t count_containing(const Messages& m, const std::string& part)
{
    // Counts messages, not occurrences: a text that holds the part twice still adds one.
    size_t n = 0;
    for (const std::string& t : m.texts())
        n += t.find(part) != std::string::npos;
    return n;
}

}  // namespace

TEST(VTopoFilterBank, ResponsesEqualOpenCvFiltersOfOpenCvLab)
{
    // 34 columns by 27 rows; the unequal sides make a swap of x and y show up in the comparisons
    // below.
    const VArray rgb = astronaut_rgb(200, 90, 34, 27);
    KYTEST_REQUIRE(!(rgb.inq_is_empty() || !arraytest::have_numpy()), "no scikit-image data or numpy");
    VTopoFilterBank map;
    Messages m;
    ASSERT_TRUE(map.compute(rgb));
    EXPECT_EQ(count_containing(m, "VPreProcGradient::inq_gradient_x_y"), 0u);
    const VArray& full = map.inq_descriptor_full();
    // 17 rows: three sigmas times three Lab channels give 9, then come 4 Laplacians and 4
    // derivatives.
    ASSERT_EQ(full.inq_no_rows(), 17u);
    ASSERT_EQ(full.inq_no_cols(), 34u * 27u);
    // The kernel rule gives sizes 3, 5, 11 and 21 for sigmas 1, 2, 4 and 8: for 4, int(10.0) is
    // even and grows to 11. Rows 0, 3 and 6 are the blurred L channel, so the Laplacians and
    // derivatives build on those. The cast to uint8 selects OpenCV's 8-bit Lab scaling; the cast
    // to float after it keeps the filters from rounding to whole numbers.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
import cv2
rgb = np.stack([A[0], A[1], A[2]], axis=2).astype(np.uint8)
lab = cv2.cvtColor(rgb, cv2.COLOR_RGB2LAB).astype(float)
def blur(x, s):
    k = int(2.5 * s)
    k += 1 - k % 2
    return cv2.GaussianBlur(x, (k, k), s, borderType=cv2.BORDER_REPLICATE)
lap = lambda x: cv2.Laplacian(x, cv2.CV_64F, ksize=1)
rows = [blur(lab[:, :, c], s) for s in (1, 2, 4) for c in range(3)]
rows += [lap(rows[0]), lap(rows[3]), lap(rows[6]), lap(blur(lab[:, :, 0], 8))]
sobel = lambda x, dx, dy: cv2.Sobel(x, cv2.CV_64F, dx, dy, ksize=3, borderType=cv2.BORDER_REPLICATE)
rows += [sobel(rows[3], 1, 0), sobel(rows[3], 0, 1), sobel(rows[6], 1, 0), sobel(rows[6], 0, 1)]
for r in rows:
    out(r)
)",
                                                            {rgb.inq_layer(0), rgb.inq_layer(1), rgb.inq_layer(2)});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 17u);
    // The tolerance is relative above 1 and absolute below it: a value of 200 may differ by 2e-7,
    // a value of 0.01 by 1e-9.
    for (unsigned int l = 0; l < 17; ++l)
        for (unsigned int j = 0; j < full.inq_no_cols(); ++j)
            ASSERT_NEAR(*full.inq_data_ptr(l, j), ref.rows[l][j], 1e-9 * std::max(1.0, std::fabs(ref.rows[l][j])))
                << "row " << l << " column " << j;
    // A pixel's descriptor is its column.
    for (const auto& p : {std::pair<int, int>{0, 0}, {33, 26}, {5, 17}}) {
        // Column x + y * 34: (33, 26) gives 917, the last of the 918 columns, and (5, 17) gives
        // 583.
        const VArray d = map.inq_descriptor(p.first, p.second);
        ASSERT_EQ(d.inq_no_rows(), 17u);
        for (unsigned int l = 0; l < 17; ++l)
            EXPECT_EQ(d.inq_data_ptr()[l], *full.inq_data_ptr(l, p.first + p.second * 34));
    }
}

TEST(VTopoFilterBank, QueriesBeforeComputeOrOutsideAndOtherPictures)
{
    VTopoFilterBank map;
    // The length is fixed and can be asked for before any picture was computed.
    EXPECT_EQ(map.inq_descriptor_length(), 17);
    {
        Messages m;
        EXPECT_TRUE(map.inq_descriptor(0, 0).inq_is_empty());
        EXPECT_TRUE(m.has("VTopoFilterBank::inq_descriptor -- must compute descriptor first \n"));
        EXPECT_TRUE(map.inq_descriptor_full().inq_is_empty());
        EXPECT_TRUE(m.has("VTopoFilterBank::inq_descriptor_full -- must compute descriptor first \n"));
    }
    // Six rows and five columns, so x runs to 4 and y to 5. The query (5, 0) below would pass if
    // the two limits were swapped.
    VArray rgb(6, 5, 3);
    for (unsigned int i = 0; i < rgb.inq_no_elements(); ++i)
        rgb.inq_data_ptr()[i] = (i * 37) % 256;
    ASSERT_TRUE(map.compute(rgb));
    for (const auto& p : {std::pair<int, int>{-1, 0}, {5, 0}, {0, 6}, {0, -3}}) {
        Messages m;
        EXPECT_TRUE(map.inq_descriptor(p.first, p.second).inq_is_empty());
        EXPECT_EQ(count_containing(m, "VTopoFilterBank::inq_descriptor"), 1u);
    }
    // A grey picture is refused and nothing stays to read.
    Messages m;
    // The map still holds the result of the colour picture at this point. (1, 1) was valid there,
    // so an empty answer shows that the refused call dropped the old result.
    EXPECT_FALSE(map.compute(VArray(6, 5)));
    EXPECT_TRUE(map.inq_descriptor(1, 1).inq_is_empty());
    EXPECT_TRUE(m.has("VTopoFilterBank::inq_descriptor -- must compute descriptor first \n"));

    VXmlDoc doc;
    ASSERT_TRUE(doc.set_root(map.write_config_to_xml(doc)));
    EXPECT_EQ(doc.inq_root().inq_name(), "VTopoDenseSift");
    // The element carries no properties, so reading it back has nothing to restore and still
    // reports success.
    EXPECT_TRUE(doc.inq_root().inq_property_names().empty());
    EXPECT_TRUE(map.read_config_from_xml(doc.inq_root()));
}
