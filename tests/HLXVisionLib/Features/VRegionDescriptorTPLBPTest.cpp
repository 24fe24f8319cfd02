// Three- and four-patch LBP region descriptors: code images of a crop of
// scikit-image's grass.png against numpy recomputations of the patch
// comparisons, the pooled block histograms against numpy, the defaults,
// constant regions, small regions and the refused configurations.
#include "HLXVisionLib/Features/VRegionDescriptorFPLBP.h"
#include "HLXVisionLib/Features/VRegionDescriptorTPLBP.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Features/RegionTestImages.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// numpy: codes of both kinds with their defaults, rounding half away from
// zero, then the block pooling of a code image C with offset a and blocks
// bx x by.
const char* kCodes = R"(
G = A[0]
R, C = G.shape
def rnd(v):
    return int(np.sign(v) * np.floor(abs(v) + 0.5))
def ssd(xa, ya, xb, yb, w):
    return ((G[ya:ya + w, xa:xa + w] - G[yb:yb + w, xb:xb + w]) ** 2).sum()
def tplbp(S=8, r=2.0, tau=0.01, w=3, a=5):
    b = int(np.ceil(r) + np.ceil(w * 0.5)); hu = int(np.ceil(w * 0.5)); hd = w // 2
    out = np.zeros((R, C))
    for y in range(b, R - b):
        for x in range(b, C - b):
            code = 0
            for k in range(S):
                a1 = 2 * np.pi * k / S; a2 = 2 * np.pi * (k + a) / S
                d1 = ssd(x - hd, y - hd, x + rnd(np.cos(a1) * r) - hu, y + rnd(np.sin(a1) * r) - hu, w)
                d2 = ssd(x - hd, y - hd, x + rnd(np.cos(a2) * r) - hu, y + rnd(np.sin(a2) * r) - hu, w)
                if d1 - d2 > tau * 255 * 255 * w * w / 9:
                    code += 2 ** k
            out[y, x] = code
    return out
def fplbp(S=8, r1=4.0, r2=5.0, tau=0.01, w=3, a=1):
    b = int(np.ceil(max(r1, r2)) + np.ceil(w * 0.5)); hu = int(np.ceil(w * 0.5))
    def at(r, m):
        p = 2 * np.pi * m / S
        return rnd(r * np.cos(p)) - hu, rnd(r * np.sin(p)) - hu
    out = np.zeros((R, C))
    for y in range(b, R - b):
        for x in range(b, C - b):
            code = 0
            for k in range(S):
                p1 = at(r1, k); p2 = at(r1, k + a); p3 = at(r2, k + S // 2); p4 = at(r2, k + S // 2 + a)
                d13 = ssd(x + p3[0], y + p3[1], x + p1[0], y + p1[1], w)
                d24 = ssd(x + p4[0], y + p4[1], x + p2[0], y + p2[1], w)
                if d13 - d24 > tau * 255 * 255 * w * w / 9:
                    code += 2 ** k
            out[y, x] = code
    return out
def pool(Cd, a, bx, by, nbx, nby):
    res = []
    for j in range(nby):
        for i in range(nbx):
            h = np.bincount(Cd[a + by * j:a + by * (j + 1), a + bx * i:a + bx * (i + 1)].astype(int).ravel(),
                            minlength=256).astype(float)
            h = h / np.linalg.norm(h); h[h <= 0.2] = 0; n = np.linalg.norm(h)
            res.append(h / n if n > 0 else h)
    return np.concatenate(res)
)";

// The sizes are compared first, so the loop cannot index past the shorter side. A fatal failure in
// here ends only this helper; the calling test goes on with its next statement.
void expect_equal(const VArray& ours, const std::vector<double>& ref, const char* what)
{
    ASSERT_EQ(ours.inq_no_elements(), ref.size()) << what;
    for (size_t i = 0; i < ref.size(); ++i)
        ASSERT_NEAR(ours.inq_data_ptr()[i], ref[i], 1e-14) << what << " " << i;
}

}  // namespace

TEST(VRegionDescriptorTPLBP, CodesAndBlocksEqualNumpyOnGrass)
{
    const VArray crop = regiontest::grey_crop(regiontest::skimage_crop_path("grass.png"), 60, 80, 64, 64);
    KYTEST_REQUIRE(!crop.inq_is_empty(), "no scikit-image data or numpy");
    VRegionDescriptorTPLBP t;
    VRegionDescriptorFPLBP f;
    // The code images are taken before the parameters below change the block layout of t; the
    // codes themselves depend on radius, patches and threshold only.
    const VArray tc = t.compute_lbp_image(crop), fc = f.compute_lbp_image(crop);
    // Blocks 20 wide and 10 high over the three-patch codes, the defaults
    // over the four-patch ones.
    VXmlDoc doc, holder;
    VXmlNode params(doc, "VRegionDescriptionTPLBPParams");
    params.add_property("block_x_size", 20u);
    params.add_property("block_y_size", 10u);
    params.add_property("no_blocks_x", 2u);
    params.add_property("no_blocks_y", 5u);
    holder.set_root(params);
    ASSERT_TRUE(t.read_params_from_xml(holder.inq_root()));
    // Pooling starts at offset 5 for the three-patch codes and 1 for the four-patch ones, the same
    // numbers as the patch steps a, and not at the borders of 4 and 7. The four-patch blocks
    // therefore cover rows and columns 1 to 60 and count the uncoded zeros of the border in bin 0.
    // Blocks follow each other row by row here.
    const arraytest::NumpyResult r = arraytest::numpy_run(
        std::string(kCodes) + "T = tplbp(); F = fplbp()\nout(T, F, pool(T, 5, 20, 10, 2, 5), pool(F, 1, 20, 20, 3, 3))\n",
        {crop});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 4u);
    expect_equal(tc, r.rows[0], "three-patch codes");
    expect_equal(fc, r.rows[1], "four-patch codes");
    // Each histogram is brought to norm 1, entries up to 0.2 are dropped, and the rest is brought
    // to norm 1 again. The layout gives 2 * 5 * 256 = 2560 values, and the four-patch default
    // gives 9 * 256 = 2304.
    expect_equal(t.compute(crop), r.rows[2], "three-patch blocks");
    expect_equal(f.compute(crop), r.rows[3], "four-patch blocks");
    // The mirror flag is not used.
    f.flip_x();
    expect_equal(f.compute(crop), r.rows[3], "four-patch blocks, mirror flag set");
}

TEST(VRegionDescriptorTPLBP, DefaultsConstantAndSmallRegions)
{
    VRegionDescriptorTPLBP t;
    VRegionDescriptorFPLBP f;
    // The border is the largest radius rounded up plus half the patch width rounded up: 2 + 2 = 4
    // for the three-patch kind and 5 + 2 = 7 for the four-patch one, with patches 3 wide.
    EXPECT_EQ(t.inq_border_size(), 4u);
    EXPECT_EQ(f.inq_border_size(), 7u);
    EXPECT_EQ(t.inq_descriptor_length(), 2304u);
    EXPECT_EQ(f.inq_descriptor_length(), 2304u);
    VArray flat(74, 74);
    for (unsigned int i = 0; i < flat.inq_no_elements(); ++i)
        flat.inq_data_ptr()[i] = 120.0;
    // In a constant region all patch differences are 0, which does not exceed the threshold, so
    // each pixel has code 0. The whole block falls into bin 0, and normalising leaves exactly 1
    // there.
    for (VRegionDescriptorBase* d : {static_cast<VRegionDescriptorBase*>(&t), static_cast<VRegionDescriptorBase*>(&f)}) {
        d->set_height_width(74, 74, true);
        const VArray column = d->compute(flat);
        ASSERT_EQ(column.inq_no_elements(), 2304u);
        for (unsigned int b = 0; b < 9; ++b)
            for (unsigned int k = 0; k < 256; ++k)
                ASSERT_EQ(column.inq_data_ptr()[b * 256 + k], k == 0 ? 1.0 : 0.0);
    }
    EXPECT_EQ(f.inq_no_blocks_x(), 3u);
    EXPECT_EQ(t.inq_no_blocks_y(), 3u);
    // Regions smaller than twice the border: no blocks, no codes.
    f.set_height_width(10, 12, false);
    t.set_height_width(7, 7, false);
    EXPECT_EQ(f.inq_no_blocks_x(), 0u);
    EXPECT_EQ(f.inq_no_blocks_y(), 0u);
    EXPECT_EQ(f.inq_descriptor_length(), 0u);
    EXPECT_EQ(t.inq_no_blocks_x(), 0u);
    // The pixels vary on purpose: zero codes then come from the border taking up the whole image,
    // not from a flat input.
    VArray small(10, 12);
    for (unsigned int i = 0; i < small.inq_no_elements(); ++i)
        small.inq_data_ptr()[i] = (i * 53) % 255;
    const VArray codes = f.compute_lbp_image(small);
    ASSERT_EQ(codes.inq_no_elements(), 120u);
    EXPECT_EQ(codes.inq_max_val(), 0.0);
    EXPECT_EQ(f.compute(small).inq_no_elements(), 0u);
    // Training with blocks taken from a whole image leaves no blocks either.
    VRegionDescriptorTPLBP fresh;
    VXmlDoc doc, holder;
    VXmlNode zero(doc, "VRegionDescriptorTPLBP");
    // A zero block width makes training take it from the image, 50. Only 42 columns remain between
    // two borders of 4, so no block fits, yet training succeeds.
    zero.add_property("block_x_size", 0u);
    holder.set_root(zero);
    fresh.read_config_from_xml(holder.inq_root());
    EXPECT_TRUE(fresh.train({VArray(40, 50)}));
    EXPECT_EQ(fresh.inq_no_blocks_x(), 0u);
    {
        Messages m;
        EXPECT_FALSE(fresh.train({}));
        EXPECT_TRUE(m.has("VRegionDescriptorTPLBP::train -- training data is empty\n"));
    }
}

TEST(VRegionDescriptorTPLBP, ConfigurationRoundTripAndRefusals)
{
    VRegionDescriptorFPLBP f;
    VXmlDoc doc, h1, h2;
    VXmlNode node(doc, "VRegionDescriptorFPLBP");
    node.add_property("inner_radius", 4.0);
    node.add_property("outer_radius", 6.0);
    h1.set_root(node);
    EXPECT_TRUE(f.read_config_from_xml(h1.inq_root()));
    EXPECT_EQ(f.inq_outer_radius(), 6.0);
    // The border follows the radius that was read: 6 + 2 = 8 in place of the default 7. Finding 8
    // again in the second object shows that the radius went through the XML.
    EXPECT_EQ(f.inq_border_size(), 8u);
    h2.set_root(f.write_config_to_xml(doc));
    VRegionDescriptorFPLBP back;
    EXPECT_TRUE(back.read_config_from_xml(h2.inq_root()));
    EXPECT_EQ(back.inq_border_size(), 8u);

    struct Case {
        const char* key;
        double value;
    };
    // Each case breaks one setting. A code has one bit per patch, so a histogram has 2 to the
    // power of the patch count bins: 256 for 8, but over 33 million for 25. The value 4000000000
    // still fits an unsigned int but not a signed one.
    for (const Case& c : {Case{"no_patches", 0}, Case{"no_patches", 25}, Case{"no_patches", 4000000000.0},
                          Case{"radius", -2.0}, Case{"radius", 1e12}, Case{"patch_width", 5000}}) {
        VRegionDescriptorTPLBP t;
        VXmlDoc holder;
        VXmlNode bad(doc, "VRegionDescriptorTPLBP");
        // The radius is stored as a double and the counts as unsigned. The split also keeps -2.0
        // and 1e12 away from the cast, which is undefined for values outside the unsigned range.
        if (std::string(c.key) == "radius")
            bad.add_property(c.key, c.value);
        else
            bad.add_property(c.key, static_cast<unsigned int>(c.value));
        holder.set_root(bad);
        Messages m;
        EXPECT_TRUE(t.read_config_from_xml(holder.inq_root()));
        // A refused value costs one message, the read still succeeds, and all settings stay at
        // their defaults, including those derived from them such as border and length.
        EXPECT_EQ(m.count(), 1u) << c.key << " " << c.value;
        EXPECT_EQ(t.inq_no_patches(), 8u);
        EXPECT_EQ(t.inq_radius(), 2.0);
        EXPECT_EQ(t.inq_border_size(), 4u);
        EXPECT_EQ(t.inq_descriptor_length(), 2304u);
    }
}
