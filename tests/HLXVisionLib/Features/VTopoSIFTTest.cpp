// Dense SIFT map: descriptors against a numpy recomputation from cv2.Sobel
// on astronaut.png crops, the blocks kept at the corners, the zero vector of
// a flat picture, parameters and their refusals, the configuration element.
#include "HLXVisionLib/Features/VTopoSIFT.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Features/AstronautCrops.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

const char* kOutside = "VTopoSIFT::inq_descriptor -- (x,y) outside image range\n";

// numpy: bins and magnitudes of the inner pixels from cv2.Sobel, and the
// descriptor by the block rule.
const char* kReference = R"(
import cv2
G = A[0]
H, W = G.shape
def grad(n):
    gx = cv2.Sobel(G, cv2.CV_64F, 1, 0, ksize=3)
    gy = cv2.Sobel(G, cv2.CV_64F, 0, 1, ksize=3)
    a = (np.arctan2(gy + 1e-10, gx + 1e-10) + np.pi) * n / (2 * np.pi)
    b = np.where(a >= 0, np.floor(a + 0.5), np.ceil(a - 0.5)).astype(int)
    b[b == n] = 0
    m = np.sqrt(gx * gx + gy * gy)
    inner = np.zeros((H, W), bool)
    inner[1:H - 1, 1:W - 1] = True
    return np.where(inner, b, 0), np.where(inner, m, 0.0)
def desc(x, y, p=4, s=4, n=8, norm=True):
    B, M = grad(n)
    h = (s // 2) * p
    d = np.zeros(s * s * n)
    for f in range(s):
        c0 = x - h + f * p
        if c0 < 0 or c0 >= W: continue
        for o in range(s):
            r0 = y - h + o * p
            if r0 < 0 or r0 >= H: continue
            blk = d[(o * s + f) * n:(o * s + f + 1) * n]
            np.add.at(blk, B[r0:r0 + p, c0:c0 + p].ravel(), M[r0:r0 + p, c0:c0 + p].ravel())
    if norm:
        d = d / np.linalg.norm(d)
        d = np.minimum(d, 0.2)
        d = d / np.linalg.norm(d)
    out(d)
)";

}  // namespace

TEST(VTopoSIFT, DescriptorsEqualNumpyFromOpenCvSobel)
{
    // 37 columns by 31 rows, unequal so that exchanged axes are caught.
    const VArray crop = visiontest::astronaut_grey_crop(190, 70, 37, 31);
    KYTEST_REQUIRE(!crop.inq_is_empty(), "no scikit-image data");
    const int W = 37, H = 31;
    // Pixels per sub-block, sub-blocks a side and orientations, giving lengths 128, 32 and 150.
    // The odd count of 5 makes the region lopsided: its half extent is (5 / 2) * 2 = 4 in whole
    // numbers, so ten pixels run from x - 4 to x + 5.
    const struct {
        int p, s, n;
    } settings[] = {{4, 4, 8}, {3, 2, 8}, {2, 5, 6}};
    // Two opposite corners, points near the bottom and right borders, and two inside. For the
    // default setting (9, 8) just fits at the top, its blocks starting at column 1 and row 0.
    const int points[][2] = {{0, 0}, {W - 1, H - 1}, {18, 15}, {7, 29}, {36, 3}, {9, 8}};
    for (const auto& st : settings) {
        VTopoSIFT map;
        // The orientation count has to be set before compute, which stores each pixel's bin for
        // the count in force at that time.
        map.set_parameter(V_TOPO_SIFT_PIXELS_PER_SUB_BLOCK, st.p);
        map.set_parameter(V_TOPO_SIFT_SUB_BLOCKS, st.s);
        map.set_parameter(V_TOPO_SIFT_ORIENTATIONS, st.n);
        ASSERT_TRUE(map.compute(crop));
        std::string calls;
        // Each point adds a normalised call and then a raw one, so point q owns reference rows 2 *
        // q and 2 * q + 1. The loops that read the rows depend on this order.
        for (const auto& pt : points)
            for (const char* norm : {"True", "False"})
                calls += "desc(" + std::to_string(pt[0]) + ", " + std::to_string(pt[1]) + ", " + std::to_string(st.p)
                         + ", " + std::to_string(st.s) + ", " + std::to_string(st.n) + ", " + norm + ")\n";
        const arraytest::NumpyResult ref = arraytest::numpy_run(std::string(kReference) + calls, {crop});
        ASSERT_TRUE(ref.ok) << ref.error;
        ASSERT_EQ(ref.rows.size(), 2 * std::size(points));
        Messages m;
        for (size_t q = 0; q < std::size(points); ++q)
            for (int norm = 0; norm < 2; ++norm) {
                SCOPED_TRACE(testing::Message() << st.p << "/" << st.s << "/" << st.n << " at " << points[q][0] << ","
                                                << points[q][1] << (norm ? " raw" : " normalised"));
                // The inner index is 0 for the normalised row and 1 for the raw one, hence the
                // comparison with 0.
                const VArray d = map.inq_descriptor(points[q][0], points[q][1], norm == 0);
                const std::vector<double>& want = ref.rows[2 * q + norm];
                ASSERT_EQ(d.inq_no_rows(), want.size());
                ASSERT_EQ(static_cast<int>(want.size()), map.inq_descriptor_length());
                for (size_t k = 0; k < want.size(); ++k)
                    EXPECT_NEAR(d.inq_data_ptr()[k], want[k], 1e-12 * std::max(1.0, std::fabs(want[k]))) << k;
            }
        // Regions that reach over the border are ordinary queries: blocks are left out without a
        // message, as long as the centre is inside.
        EXPECT_EQ(m.count(), 0u);
    }
}

// Default map: at (0, 0) only blocks with o, f in {2, 3}; at (W - 1, H - 1)
// block row and column 3 are dropped and 2 keeps one pixel line.
TEST(VTopoSIFT, CornerPixelsKeepTheBlocksThatStartInside)
{
    std::mt19937 gen(12);
    std::uniform_real_distribution<double> u(0.0, 255.0);
    const unsigned int W = 21, H = 19;
    VArray picture(H, W);
    for (unsigned int i = 0; i < W * H; ++i)
        picture.inq_data_ptr()[i] = u(gen);
    VTopoSIFT map;
    ASSERT_TRUE(map.compute(picture));
    // Adds up one block's eight orientations. Block row o and column f start at (o * 4 + f) * 8,
    // so o = 2, f = 3 starts at 88. The sum does not depend on the bins, which leaves only the
    // assignment of pixels to blocks under test.
    const auto block_sum = [](const VArray& d, int o, int f) {
        double s = 0.0;
        for (int k = 0; k < 8; ++k)
            s += d.inq_data_ptr()[(o * 4 + f) * 8 + k];
        return s;
    };
    // The ranges are half-open and must lie inside the picture; the lambda reads the magnitudes of
    // the last compute.
    const auto magnitude_sum = [&](int r0, int r1, int c0, int c1) {
        double s = 0.0;
        for (int r = r0; r < r1; ++r)
            for (int c = c0; c < c1; ++c)
                s += *map.inq_magnitude().inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(c));
        return s;
    };
    // Raw values are needed: normalising and clipping would break the equality with sums of
    // magnitudes.
    const VArray first = map.inq_descriptor(0, 0, false);
    for (int o = 0; o < 4; ++o)
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(testing::Message() << o << "," << f);
            // Around (0, 0) the blocks start at -8, -4, 0 and 4. Those with a negative start are
            // dropped whole, and block 2 covers pixels 0 to 3.
            if (o < 2 || f < 2)
                EXPECT_EQ(block_sum(first, o, f), 0.0);
            else
                EXPECT_NEAR(block_sum(first, o, f), magnitude_sum(4 * (o - 2), 4 * (o - 1), 4 * (f - 2), 4 * (f - 1)),
                            1e-9);
        }
    const VArray last = map.inq_descriptor(static_cast<int>(W - 1), static_cast<int>(H - 1), false);
    for (int o = 0; o < 4; ++o)
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE(testing::Message() << o << "," << f);
            // For the last pixel (20, 18) the columns start at 12, 16, 20 and 24, the rows at 10,
            // 14, 18 and 22. Index 3 is past the end, and index 2 is cut to a single line. That
            // line is the border, which holds no magnitude, so its sum is zero as well.
            const int r0 = static_cast<int>(H) - 1 - 8 + 4 * o, c0 = static_cast<int>(W) - 1 - 8 + 4 * f;
            if (o == 3 || f == 3)
                EXPECT_EQ(block_sum(last, o, f), 0.0);
            else
                EXPECT_NEAR(block_sum(last, o, f),
                            magnitude_sum(r0, std::min(r0 + 4, static_cast<int>(H)), c0,
                                          std::min(c0 + 4, static_cast<int>(W))),
                            1e-9);
        }
    // The full matrix holds every pixel's normalised descriptor.
    const VArray full = map.inq_descriptor_full();
    ASSERT_EQ(full.inq_no_rows(), 128u);
    ASSERT_EQ(full.inq_no_cols(), W * H);
    // Pixel (3, 4) is column 3 + 4 * 21 = 87, and the last pixel is column 398. The comparison is
    // exact, so the full matrix and the single query must come to identical values.
    const VArray one = map.inq_descriptor(3, 4);
    for (unsigned int k = 0; k < 128; ++k)
        EXPECT_EQ(*full.inq_data_ptr(k, 3 + 4 * W), one.inq_data_ptr()[k]);
    const VArray corner = map.inq_descriptor(static_cast<int>(W - 1), static_cast<int>(H - 1));
    for (unsigned int k = 0; k < 128; ++k)
        EXPECT_EQ(*full.inq_data_ptr(k, W * H - 1), corner.inq_data_ptr()[k]);
    // Outside the picture: the warning and nothing.
    for (const auto& p : {std::pair<int, int>{-1, 0}, {0, -1}, {21, 0}, {0, 19}}) {
        Messages m;
        EXPECT_TRUE(map.inq_descriptor(p.first, p.second).inq_is_empty());
        EXPECT_TRUE(m.has(kOutside));
    }
}

TEST(VTopoSIFT, FlatPicturesGiveZerosAndLeftGradientsBinZero)
{
    // A flat picture has no gradient, so the descriptor's norm is zero. The numpy reference would
    // divide by it and yield not-a-number, which is why the expected zeros are stated here
    // directly.
    VArray flat(20, 20);
    for (unsigned int i = 0; i < 400; ++i)
        flat.inq_data_ptr()[i] = 90.0;
    VTopoSIFT map;
    ASSERT_TRUE(map.compute(flat));
    for (bool norm : {true, false}) {
        const VArray d = map.inq_descriptor(10, 10, norm);
        ASSERT_EQ(d.inq_no_rows(), 128u);
        for (unsigned int k = 0; k < 128; ++k)
            EXPECT_EQ(d.inq_data_ptr()[k], 0.0) << k;
    }
    // Brightness falling to the right: the gradient points left (bin 8,
    // wrapped to 0); rising: bin 4. Borders keep bin 0 and no magnitude.
    for (const auto& c : {std::pair<double, int>{-1.0, 0}, {1.0, 4}}) {
        VArray ramp(6, 7);
        for (unsigned int r = 0; r < 6; ++r)
            for (unsigned int col = 0; col < 7; ++col)
                *ramp.inq_data_ptr(r, col) = 100.0 + c.first * 5.0 * col;
        VArray magnitude;
        VImage bins;
        // The function works on the picture handed to it, not on the computed one, but takes the
        // map's orientation count, 8 here.
        map.get_quantised_gradient(ramp, &magnitude, &bins);
        for (unsigned int r = 0; r < 6; ++r)
            for (unsigned int col = 0; col < 7; ++col) {
                const bool inner = r > 0 && col > 0 && r < 5 && col < 6;
                EXPECT_EQ(*bins.inq_data_ptr(r, col), inner ? c.second : 0);
                // Neighbours two columns apart differ by 10, and the Sobel weights 1, 2, 1 add up
                // to 4, which gives 40.
                EXPECT_NEAR(*magnitude.inq_data_ptr(r, col), inner ? 40.0 : 0.0, 1e-9);
            }
    }
    // Under 3 x 3 nothing is computed.
    VArray magnitude;
    VImage bins;
    map.get_quantised_gradient(VArray(2, 9), &magnitude, &bins);
    // The output still takes the picture's size, 2 x 9, with all 18 values zero, so a reader may
    // index it as usual.
    EXPECT_EQ(magnitude.inq_no_rows(), 2u);
    for (unsigned int i = 0; i < 18; ++i)
        EXPECT_EQ(magnitude.inq_data_ptr()[i], 0.0);
}

TEST(VTopoSIFT, ParametersDerivedValuesAndRefusals)
{
    VTopoSIFT map;
    // 4 * 4 blocks of 8 orientations make 128, and the half extent is half the block count times
    // the block size: 2 * 4 = 8.
    EXPECT_EQ(map.inq_descriptor_length(), 128);
    EXPECT_EQ(map.inq_half_extent(), 8);
    map.set_parameter(V_TOPO_SIFT_SUB_BLOCKS, 2);
    EXPECT_EQ(map.inq_descriptor_length(), 32);
    EXPECT_EQ(map.inq_half_extent(), 4);
    map.set_parameter(V_TOPO_SIFT_PIXELS_PER_SUB_BLOCK, 5);
    EXPECT_EQ(map.inq_half_extent(), 5);
    // A number that names no parameter reads as -1, and setting one changes nothing.
    EXPECT_EQ(map.inq_parameter(static_cast<VTopoSiftParam>(3)), -1);
    map.set_parameter(static_cast<VTopoSiftParam>(7), 99);
    EXPECT_EQ(map.inq_parameter(V_TOPO_SIFT_PIXELS_PER_SUB_BLOCK), 5);
    // Zero, negative and oversized values. With 100000 blocks a side the length would be
    // 80000000000, and two blocks of 2000000000 pixels would span 4000000000; neither fits a
    // 32-bit int.
    const struct {
        VTopoSiftParam p;
        int value;
    } refused[] = {{V_TOPO_SIFT_PIXELS_PER_SUB_BLOCK, 0},  {V_TOPO_SIFT_PIXELS_PER_SUB_BLOCK, -4},
                   {V_TOPO_SIFT_SUB_BLOCKS, 0},            {V_TOPO_SIFT_SUB_BLOCKS, 100000},
                   {V_TOPO_SIFT_ORIENTATIONS, 0},          {V_TOPO_SIFT_ORIENTATIONS, 256},
                   {V_TOPO_SIFT_PIXELS_PER_SUB_BLOCK, 2000000000}};
    for (const auto& r : refused) {
        SCOPED_TRACE(testing::Message() << r.p << " = " << r.value);
        Messages m;
        map.set_parameter(r.p, r.value);
        // One message for each refusal, with all three parameters left at 5, 2 and 8. The checks
        // repeat after every case, so a value that slipped through is reported at its own case.
        EXPECT_EQ(m.count(), 1u);
        EXPECT_EQ(map.inq_parameter(V_TOPO_SIFT_PIXELS_PER_SUB_BLOCK), 5);
        EXPECT_EQ(map.inq_parameter(V_TOPO_SIFT_SUB_BLOCKS), 2);
        EXPECT_EQ(map.inq_parameter(V_TOPO_SIFT_ORIENTATIONS), 8);
        EXPECT_EQ(map.inq_descriptor_length(), 32);
    }
    // Fewer orientations after compute: the bins beyond them are left out,
    // nothing is written past the descriptor.
    VArray ramp(12, 12);
    for (unsigned int r = 0; r < 12; ++r)
        for (unsigned int c = 0; c < 12; ++c)
            *ramp.inq_data_ptr(r, c) = 3.0 * c - 7.0 * r + (r * c) % 5;
    ASSERT_TRUE(map.compute(ramp));
    // The stored bins were made for 8 orientations and can reach 7, while the descriptor now has
    // room for 2 in each block: 2 * 2 * 2 = 8 values.
    map.set_parameter(V_TOPO_SIFT_ORIENTATIONS, 2);
    const VArray d = map.inq_descriptor(6, 6, false);
    EXPECT_EQ(d.inq_no_rows(), 8u);

    // The element and its reading; absent properties keep their values.
    VXmlDoc doc;
    ASSERT_TRUE(doc.set_root(map.write_config_to_xml(doc)));
    EXPECT_EQ(doc.inq_root().inq_name(), "VRegionDescriptionSIFTParams");
    // The order of the properties is part of the check, not only their names.
    EXPECT_EQ(doc.inq_root().inq_property_names(),
              (std::vector<VString>{"no_pixels_per_sub_block", "no_orientations", "no_sub_blocks"}));
    VTopoSIFT back;
    EXPECT_TRUE(back.read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(back.inq_parameter(V_TOPO_SIFT_PIXELS_PER_SUB_BLOCK), 5);
    EXPECT_EQ(back.inq_parameter(V_TOPO_SIFT_ORIENTATIONS), 2);
    EXPECT_EQ(back.inq_descriptor_length(), 8);
    VXmlDoc hostile;
    // Two values are out of range and no_orientations is absent. Reading still returns true, with
    // one message for each bad value, and the map keeps what it had: length 8 and half extent 5.
    const std::string text = "<VRegionDescriptionSIFTParams no_pixels_per_sub_block=\"0\" no_sub_blocks=\"70000\"/>";
    ASSERT_TRUE(hostile.load_data(text.data(), text.size()));
    Messages m;
    EXPECT_TRUE(back.read_config_from_xml(hostile.inq_root()));
    EXPECT_EQ(m.count(), 2u);
    EXPECT_EQ(back.inq_descriptor_length(), 8);
    EXPECT_EQ(back.inq_half_extent(), 5);
}
