// SIFT region descriptor: orientation bins and magnitudes against cv2.Sobel
// with numpy binning, both poolings against numpy re-implementations on
// crops of scikit-image's astronaut.png, ramps, and the refusals of
// unsupported counts and images of the wrong size.
#include "HLXVisionLib/Features/VRegionDescriptorSIFT.h"
#include "HLXVisionLib/Features/VRegionDescriptorSIFT2Scale.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/Features/AstronautCrops.h"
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

// The numpy side: G is A[0]; bins and magnitudes from cv2.Sobel on the
// inner pixels, and both poolings.
const char* kReference = R"(
import cv2
G = A[0]
H, W = G.shape
gx = cv2.Sobel(G, cv2.CV_64F, 1, 0, ksize=3)
gy = cv2.Sobel(G, cv2.CV_64F, 0, 1, ksize=3)
a = (np.arctan2(gy + 1e-10, gx + 1e-10) + np.pi) * 8 / (2 * np.pi)
b = np.where(a >= 0, np.floor(a + 0.5), np.ceil(a - 0.5)).astype(int)
b[b == 8] = 0
m = np.sqrt(gx * gx + gy * gy)
inner = np.zeros((H, W), bool)
inner[1:H - 1, 1:W - 1] = True
B = np.where(inner, b, 0)
M = np.where(inner, m, 0.0)
def count(R, blk, o):
    o = np.float32(o)
    num = np.float32(R) - np.float32(blk) * o
    den = np.float32(blk) * (np.float32(1) - o)
    return int(np.trunc(num / den))
def pool(bx, by, ox, oy, nx, ny, old):
    nbx, nby = count(W, bx, ox), count(H, by, oy)
    L = nx * ny * 8
    res = np.zeros(L * nbx * nby)
    for i in range(nbx):
        for j in range(nby):
            x0 = int((1 - ox) * (bx * i)); y0 = int((1 - oy) * (by * j))
            h = np.zeros(L)
            if old:
                x0 = max(x0, 1); y0 = max(y0, 1)
                x1 = min(bx + x0, W - 1); y1 = min(by + y0, H - 1)
                A_, B_ = x1 - x0, y1 - y0
            z = 1e-4
            for s in range(nx):
                for t in range(ny):
                    if old:
                        ca, cb = x0 + s * A_ // nx, x0 + (s + 1) * A_ // nx
                        ra, rb = y0 + t * B_ // ny, y0 + (t + 1) * B_ // ny
                    else:
                        ca, cb = max(0, x0 + s * bx // nx), min(W, x0 + (s + 1) * bx // nx)
                        ra, rb = max(0, y0 + t * by // ny), min(H, y0 + (t + 1) * by // ny)
                    cell = h[(t * nx + s) * 8:(t * nx + s + 1) * 8]
                    np.add.at(cell, B[ra:rb, ca:cb].ravel(), M[ra:rb, ca:cb].ravel())
                    z += M[ra:rb, ca:cb].sum()
            if old:
                h = h / z
            else:
                h = np.minimum(h / np.sqrt(1e-5 + (h * h).sum()), 0.2)
                h = h / np.sqrt(1e-5 + (h * h).sum())
            res[(j * nbx + i) * L:(j * nbx + i + 1) * L] = h
    return res
)";

}  // namespace

// Compares the gradient step alone, before any pooling, so that a difference here can be told from
// one in the block layout. The crop is not square, which makes swapped width and height show up.
TEST(VRegionDescriptorSIFT, BinsAndMagnitudesEqualOpenCvSobelWithNumpyBinning)
{
    const VArray crop = visiontest::astronaut_grey_crop(180, 60, 41, 37);
    KYTEST_REQUIRE(!crop.inq_is_empty(), "no scikit-image data");
    const unsigned int W = 41, H = 37;
    // Both fill values cannot come out of the computation: bins run from 0 to 7 and magnitudes are
    // not negative. Border pixels that still hold them were left untouched.
    std::vector<unsigned int> bins(W * H, 99);
    std::vector<double> mags(W * H, -1.0);
    VRegionDescriptorSIFT d;
    d.get_quantised_gradient(bins.data(), mags.data(), crop.inq_data_ptr(), W, H);
    const arraytest::NumpyResult r = arraytest::numpy_run(std::string(kReference) + "out(B, M)\n", {crop});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 2u);
    int differing = 0;
    for (unsigned int y = 0; y < H; ++y)
        for (unsigned int x = 0; x < W; ++x) {
            const size_t i = y * W + x;
            if (x == 0 || y == 0 || x == W - 1 || y == H - 1) {
                // The border is not written.
                EXPECT_EQ(bins[i], 99u);
                EXPECT_EQ(mags[i], -1.0);
                continue;
            }
            // Bins are whole numbers and must agree exactly; they are counted and checked once
            // after the loop, so a systematic shift gives one failure and not one per pixel.
            differing += bins[i] != static_cast<unsigned int>(r.rows[0][i]);
            // The tolerance is relative for magnitudes above 1 and absolute below, where a
            // relative one would shrink towards zero.
            EXPECT_NEAR(mags[i], r.rows[1][i], 1e-9 * std::max(1.0, r.rows[1][i]));
        }
    EXPECT_EQ(differing, 0);
}

// Both poolings, with and without overlap, against numpy.
TEST(VRegionDescriptorSIFT, PoolingsEqualNumpy)
{
    const VArray crop = visiontest::astronaut_grey_crop(170, 50, 48, 44);
    KYTEST_REQUIRE(!crop.inq_is_empty(), "no scikit-image data");
    struct Case {
        unsigned int bx, by;
        double ox, oy;
        unsigned int nx, ny;
        bool old;
    };
    // The number of blocks along a side is (size - block * overlap) / (block * (1 - overlap)), cut
    // to a whole number. The 16 x 12 case on 48 x 44 gives 44 / 12 = 3.67, so 3 across, and 42.5 /
    // 10.5 = 4.05, so 4 down. Its vertical step of 10.5 also makes the block starts be cut, to 0,
    // 10, 21 and 31.
    const Case cases[] = {{20, 20, 0.0, 0.0, 4, 4, false}, {20, 20, 0.0, 0.0, 4, 4, true},
                          {16, 12, 0.25, 0.125, 4, 3, false}, {16, 12, 0.25, 0.125, 4, 3, true},
                          {48, 44, 0.0, 0.0, 4, 4, true},   {24, 20, 0.5, 0.5, 2, 5, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bx << "x" << c.by << " overlap " << c.ox << "," << c.oy << " old " << c.old);
        VRegionDescriptorSIFT d;
        d.set_height_width(44, 48, false);
        // The block counts depend on the region size as well as on these values, so the region is
        // set first.
        d.set_descriptor_parameters(c.bx, c.by, c.ox, c.oy, c.nx, c.ny, 8);
        d.set_compute_old_flag(c.old);
        const VArray v = d.compute(crop);
        char call[120];
        // Seventeen significant digits let Python read back exactly the same double for the
        // overlaps.
        std::snprintf(call, sizeof call, "out(pool(%u, %u, %.17g, %.17g, %u, %u, %s))\n", c.bx, c.by, c.ox, c.oy, c.nx,
                      c.ny, c.old ? "True" : "False");
        const arraytest::NumpyResult r = arraytest::numpy_run(std::string(kReference) + call, {crop});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(v.inq_no_rows(), r.rows[0].size());
        ASSERT_EQ(v.inq_no_rows(), d.inq_descriptor_length());
        // Without this check an empty column on both sides would pass the comparison.
        ASSERT_GT(v.inq_no_rows(), 0u);
        for (unsigned int k = 0; k < v.inq_no_rows(); ++k)
            EXPECT_NEAR(v.inq_data_ptr()[k], r.rows[0][k], 1e-12) << k;
    }
    // 20 x 20 blocks over 40 x 40: 2 x 2 blocks of 128 rows, each slice of
    // norm just below 1.
    VRegionDescriptorSIFT d;
    d.set_height_width(40, 40, false);
    d.set_descriptor_parameters(20, 20, 0.0, 0.0, 4, 4, 8);
    VArray square(40, 40);
    for (unsigned int r = 0; r < 40; ++r)
        for (unsigned int c = 0; c < 40; ++c)
            *square.inq_data_ptr(r, c) = *crop.inq_data_ptr(r, c);
    const VArray v = d.compute(square);
    ASSERT_EQ(v.inq_no_rows(), 512u);
    for (unsigned int b = 0; b < 4; ++b) {
        double ss = 0.0;
        for (unsigned int k = 0; k < 128; ++k)
            ss += v.inq_data_ptr()[b * 128 + k] * v.inq_data_ptr()[b * 128 + k];
        // Dividing by sqrt(1e-5 + sum of squares) keeps the norm under 1. It exceeds 0.999 as soon
        // as the sum of squares before that last division is above about 0.005.
        EXPECT_LT(std::sqrt(ss), 1.0);
        EXPECT_GT(std::sqrt(ss), 0.999);
    }
}

TEST(VRegionDescriptorSIFT, RampsGiveTheirDirectionsBins)
{
    // The angle is shifted by pi and scaled to 8 steps per turn. A ramp rising to the right has
    // angle 0, so pi * 8 / (2 pi) = 4; one rising downwards has pi / 2, so 6.
    const struct {
        bool rightwards;
        unsigned int bin;
    } ramps[] = {{true, 4}, {false, 6}};
    for (const auto& ramp : ramps) {
        VArray image(9, 11);
        for (unsigned int r = 0; r < 9; ++r)
            for (unsigned int c = 0; c < 11; ++c)
                *image.inq_data_ptr(r, c) = ramp.rightwards ? 3.0 * c : 5.0 * r;
        std::vector<unsigned int> bins(99, 99);
        std::vector<double> mags(99, 0.0);
        VRegionDescriptorSIFT().get_quantised_gradient(bins.data(), mags.data(), image.inq_data_ptr(), 11, 9);
        for (unsigned int r = 1; r < 8; ++r)
            for (unsigned int c = 1; c < 10; ++c) {
                EXPECT_EQ(bins[r * 11 + c], ramp.bin);
                // The 3 x 3 Sobel weights sum to 4 on each side of a two-pixel distance, so a
                // slope of 3 gives 4 * 2 * 3 = 24 and a slope of 5 gives 40.
                EXPECT_NEAR(mags[r * 11 + c], ramp.rightwards ? 24.0 : 40.0, 1e-9);
            }
    }
}

// Unsupported counts are refused and the old values kept; block counts
// given by a parameters element that do not fit the image read nothing
// outside it; a fixed-size descriptor gives a zero column for another
// size, an image narrower than a block gives nothing.
TEST(VRegionDescriptorSIFT, RefusalsAndDegenerateInputs)
{
    VRegionDescriptorSIFT d;
    d.set_height_width(40, 40, true);
    d.set_descriptor_parameters(20, 20, 0.0, 0.0, 4, 4, 8);
    // 2 x 2 blocks of 4 x 4 sub-blocks with 8 orientations: 4 * 16 * 8 = 512. The refusals below
    // are measured against this length.
    ASSERT_EQ(d.inq_descriptor_length(), 512u);
    {
        Messages m;
        // The 10 x 10 blocks are valid by themselves and would give 4 x 4 blocks, 2048 values. A
        // length still at 512 therefore shows that a refused call takes none of its arguments.
        d.set_descriptor_parameters(10, 10, 0.0, 0.0, 4, 4, 9);
        d.set_descriptor_parameters(10, 10, 0.0, 0.0, 0, 4, 8);
        d.set_no_sub_blocks(0, 3);
        EXPECT_EQ(m.count(), 3u);
        EXPECT_EQ(d.inq_descriptor_length(), 512u);
        VXmlDoc doc;
        VXmlNode config(doc, "VRegionDescriptorSIFT");
        config.add_property("orientation_quantisation", 12u);
        config.add_property("no_sub_blocks_x", 0u);
        ASSERT_TRUE(doc.set_root(config));
        // Each of the two bad properties is reported by itself, which takes the running count from
        // 3 to 5, yet reading the element succeeds.
        EXPECT_TRUE(d.read_config_from_xml(doc.inq_root()));
        EXPECT_EQ(m.count(), 5u);
        EXPECT_EQ(d.inq_descriptor_length(), 512u);
    }
    VArray image(40, 40);
    for (unsigned int i = 0; i < 1600; ++i)
        image.inq_data_ptr()[i] = (i * 13) % 97;
    {
        Messages m;
        // The column has the full 512 rows although nothing was computed, so a caller that stacks
        // columns keeps its dimensions.
        const VArray z = d.compute(VArray(30, 40));
        ASSERT_EQ(z.inq_no_rows(), 512u);
        for (unsigned int k = 0; k < 512; ++k)
            EXPECT_EQ(z.inq_data_ptr()[k], 0.0);
        EXPECT_TRUE(m.has("VRegionDescriptorSIFT -- incoming image is incorrect size\n"));
    }
    VRegionDescriptorSIFT narrow;
    narrow.set_height_width(0, 0, false);
    // Blocks of 50 in a 40-pixel image: 40 / 50 is cut to 0 blocks, and so the column is empty.
    narrow.set_descriptor_parameters(50, 50, 0.0, 0.0, 4, 4, 8);
    EXPECT_TRUE(narrow.compute(image).inq_is_empty());
    // Five block columns and rows claimed for a 40 x 40 image.
    for (bool old : {false, true}) {
        VRegionDescriptorSIFT wide;
        VXmlDoc doc;
        VXmlNode params(doc, "VRegionDescriptionSIFTParams");
        params.add_property("region_width", 40);
        params.add_property("region_height", 40);
        params.add_property("no_blocks_x", 5u);
        params.add_property("no_blocks_y", 5u);
        params.add_property("block_x_size", 20u);
        params.add_property("block_y_size", 20u);
        VXmlDoc holder;
        ASSERT_TRUE(holder.set_root(params));
        ASSERT_TRUE(wide.read_params_from_xml(holder.inq_root()));
        wide.set_compute_old_flag(old);
        const VArray v = wide.compute(image);
        ASSERT_EQ(v.inq_no_rows(), 25u * 128u);
        // Blocks without any pixels have a zero sum. The small constants in the denominators, 1e-4
        // in the older pooling and 1e-5 in the other, keep 0 / 0 from turning into NaN.
        for (unsigned int k = 0; k < v.inq_no_rows(); ++k)
            EXPECT_TRUE(std::isfinite(v.inq_data_ptr()[k]));
    }
    // A flat image describes as zeros in the older pooling.
    VRegionDescriptorSIFT flat;
    flat.set_height_width(40, 40, false);
    flat.set_descriptor_parameters(40, 40, 0.0, 0.0, 4, 4, 8);
    flat.set_compute_old_flag(true);
    VArray grey(40, 40);
    const VArray v = flat.compute(grey);
    ASSERT_EQ(v.inq_no_rows(), 128u);
    for (unsigned int k = 0; k < 128; ++k)
        EXPECT_EQ(v.inq_data_ptr()[k], 0.0);
    // The base class can also create the descriptor from its class name.
    EXPECT_TRUE(VRegionDescriptorBase::new_instance("VRegionDescriptorSIFT"));
}

TEST(VRegionDescriptorSIFT, TrainTakesUnsetSizesAndSettingsRoundTrip)
{
    VRegionDescriptorSIFT d;
    Messages m;
    EXPECT_FALSE(d.train({}));
    EXPECT_TRUE(m.has("VRegionDescriptorSIFT::train -- training data is empty\n"));
    // With no region set, the size is taken from the 30 rows and 60 columns of the training image.
    // One block then covers it: 4 x 4 x 8 = 128.
    ASSERT_TRUE(d.train({VArray(30, 60)}));
    EXPECT_EQ(d.inq_region_width(), 60);
    EXPECT_EQ(d.inq_region_height(), 30);
    EXPECT_EQ(d.inq_no_blocks_x(), 1u);
    EXPECT_EQ(d.inq_descriptor_length(), 128u);
    // On 60 x 30 this gives (60 - 5) / 15 = 3.67, so 3 blocks across, and (30 - 5) / 5 = 5 down,
    // each of 4 * 2 * 8 = 64 values: 960 in all.
    d.set_descriptor_parameters(20, 10, 0.25, 0.5, 4, 2, 8);
    VXmlDoc doc;
    ASSERT_TRUE(doc.set_root(d.write_config_to_xml(doc)));
    VRegionDescriptorSIFT e;
    ASSERT_TRUE(e.read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(e.inq_region_width(), 60);
    // The block counts are compared after this training call, while the region width is already
    // there from reading the configuration.
    e.train({VArray(30, 60)});
    EXPECT_EQ(e.inq_no_blocks_x(), d.inq_no_blocks_x());
    EXPECT_EQ(e.inq_no_blocks_y(), d.inq_no_blocks_y());
    EXPECT_EQ(e.inq_descriptor_length(), d.inq_descriptor_length());
    ASSERT_TRUE(e.register_opt_parameters());
    // The entry is picked by position, so the order in which parameters are registered matters to
    // this check.
    EXPECT_EQ(e.opt_params[2].inq_values(), (std::vector<double>{20, 40, 60, 80}));
}

// The default two-scale descriptor on a 60 x 60 crop: the older pooling of
// the whole crop over one 60 x 60 block, then that of columns and rows 15
// to 44 over one 30 x 30 block, each half summing to just under 1; a flat
// image gives zeros.
TEST(VRegionDescriptorSIFT2Scale, StacksTheWholeAndTheCentralHalfAgainstNumpy)
{
    const VArray crop = visiontest::astronaut_grey_crop(175, 55, 60, 60);
    KYTEST_REQUIRE(!crop.inq_is_empty(), "no scikit-image data");
    VRegionDescriptorSIFT2Scale d;
    // Two scales of one block each, 2 * 128.
    ASSERT_EQ(d.inq_descriptor_length(), 256u);
    const VArray v = d.compute(crop);
    ASSERT_EQ(v.inq_no_rows(), 256u);
    const arraytest::NumpyResult whole =
        arraytest::numpy_run(std::string(kReference) + "out(pool(60, 60, 0.0, 0.0, 4, 4, True))\n", {crop});
    // The central half starts at (60 - 30) / 2 = 15. Cutting it out before the reference runs
    // means that its outermost pixels get no gradient, although they have neighbours in the full
    // crop. The descriptor has to treat its half scale as an image of its own to agree.
    VArray centre(30, 30);
    for (unsigned int r = 0; r < 30; ++r)
        for (unsigned int c = 0; c < 30; ++c)
            *centre.inq_data_ptr(r, c) = *crop.inq_data_ptr(r + 15, c + 15);
    const arraytest::NumpyResult half =
        arraytest::numpy_run(std::string(kReference) + "out(pool(30, 30, 0.0, 0.0, 4, 4, True))\n", {centre});
    ASSERT_TRUE(whole.ok && half.ok) << whole.error << half.error;
    ASSERT_EQ(whole.rows[0].size(), 128u);
    ASSERT_EQ(half.rows[0].size(), 128u);
    double s1 = 0.0, s2 = 0.0;
    for (unsigned int k = 0; k < 128; ++k) {
        EXPECT_NEAR(v.inq_data_ptr()[k], whole.rows[0][k], 1e-12) << k;
        EXPECT_NEAR(v.inq_data_ptr()[128 + k], half.rows[0][k], 1e-12) << k;
        s1 += v.inq_data_ptr()[k];
        s2 += v.inq_data_ptr()[128 + k];
    }
    // The older pooling divides by 1e-4 plus the sum of magnitudes, so the half sums to S / (S +
    // 1e-4): below 1 for every S, and above 0.999 once S exceeds about 0.1.
    EXPECT_LT(s1, 1.0);
    EXPECT_GT(s1, 0.999);
    EXPECT_LT(s2, 1.0);
    EXPECT_GT(s2, 0.999);
    const VArray flat = d.compute(VArray(60, 60));
    ASSERT_EQ(flat.inq_no_rows(), 256u);
    for (unsigned int k = 0; k < 256; ++k)
        EXPECT_EQ(flat.inq_data_ptr()[k], 0.0);
}

TEST(VRegionDescriptorSIFT2Scale, ParametersTrainingAndSettings)
{
    VRegionDescriptorSIFT2Scale d;
    // Height 40 and width 48 with 2 x 2 sub-blocks: 2 scales * 4 * 8 = 64 values. The half scale
    // gets half the width, 24, and the same mirror flag.
    d.set_parameters(40, 48, false, 2, 2, true);
    EXPECT_EQ(d.inq_descriptor_length(), 64u);
    EXPECT_EQ(d.inq_half_scale().inq_region_width(), 24);
    EXPECT_TRUE(d.inq_half_scale().inq_flip_x_flag());
    // Sub-block counts alone reach the scales at the next configuration.
    d.set_no_sub_blocks(4, 4);
    // The length comes from the two scales, which still have 2 x 2 sub-blocks. The new counts are
    // held by the outer object and go out with its configuration, so the object that reads it has
    // 2 * 16 * 8 = 256.
    EXPECT_EQ(d.inq_descriptor_length(), 64u);
    VXmlDoc doc;
    ASSERT_TRUE(doc.set_root(d.write_config_to_xml(doc)));
    VRegionDescriptorSIFT2Scale e;
    ASSERT_TRUE(e.read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(e.inq_descriptor_length(), 256u);
    EXPECT_EQ(e.inq_region_width(), 48);
    EXPECT_TRUE(e.inq_flip_x_flag());
    Messages m;
    EXPECT_FALSE(e.train({}));
    EXPECT_TRUE(m.has("VRegionDescriptorSIFTTwoScales::train -- training data is empty\n"));
    // A set region trains nothing.
    EXPECT_TRUE(e.train({VArray(10, 10)}));
    EXPECT_EQ(e.inq_full_scale().inq_region_width(), 48);
    // A zero size counts as unset, so the next training image decides it again: width 30 for the
    // full scale and 15 for the half.
    e.set_height_width(0, 0, false);
    EXPECT_TRUE(e.train({VArray(20, 30)}));
    EXPECT_EQ(e.inq_full_scale().inq_region_width(), 30);
    EXPECT_EQ(e.inq_half_scale().inq_region_width(), 15);
    EXPECT_TRUE(VRegionDescriptorBase::new_instance("VRegionDescriptorSIFT2Scale"));
}
