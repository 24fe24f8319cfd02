// Mask display helpers: every rule on astronaut.png with the silhouette of
// horse.png (resized) as mask and a ramp of every alpha value, against the
// same integer arithmetic in numpy; then the hand-worked values (the size
// check, the ends of the alpha rules, d = 127 at 255) and the refusals.
#include "HLXVisionLib/Processing/VMaskImage.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

constexpr int kSide = 160;

// OpenCV keeps blue first and VImage layer 0 is red here, so layer k reads byte 2 - k: layer 0
// takes byte 2. The Mat must be 8-bit with three channels, because at<cv::Vec3b> reinterprets the
// bytes without converting them.
VImage from_bgr(const cv::Mat& bgr)
{
    VImage out(bgr.rows, bgr.cols, 3);
    for (int r = 0; r < bgr.rows; ++r)
        for (int c = 0; c < bgr.cols; ++c)
            for (int k = 0; k < 3; ++k)
                out.set(r, c, k, bgr.at<cv::Vec3b>(r, c)[2 - k]);
    return out;
}

// Expects an 8-bit Mat with one channel, which is what IMREAD_GRAYSCALE delivers.
VImage from_grey(const cv::Mat& grey)
{
    VImage out(grey.rows, grey.cols, 1);
    for (int r = 0; r < grey.rows; ++r)
        for (int c = 0; c < grey.cols; ++c)
            out.set(r, c, grey.at<unsigned char>(r, c));
    return out;
}

// Layer l of the image as a rows x columns array.
VArray layer_array(const VImage& image, unsigned int l)
{
    // Bytes become real numbers without loss, so numpy can turn them back into the same integers
    // with astype. The same helper makes the array form of the mask.
    VArray a(image.inq_no_rows(), image.inq_no_cols());
    for (unsigned int r = 0; r < image.inq_no_rows(); ++r)
        for (unsigned int c = 0; c < image.inq_no_cols(); ++c)
            *a.inq_data_ptr(r, c) = image.inq(r, c, l);
    return a;
}

// Writes through the flat sample index. As all samples get the same value, the order in which
// layers are stored does not matter here.
VImage uniform(unsigned int rows, unsigned int cols, unsigned int layers, unsigned char v)
{
    VImage out(rows, cols, layers);
    for (unsigned int i = 0; i < rows * cols * layers; ++i)
        out.set(i, v);
    return out;
}

// The rules in numpy: A[0..2] the picture, A[3] the mask, A[4] the alpha,
// A[5..7] the second picture, A[8] the colour, A[9..11] the picture with
// green pixels. One row per result, layers one after the other.
const char* const kRules = R"(
I = np.stack(A[0:3]).astype(np.int64)
M = A[3].astype(np.int64)
a = A[4].astype(np.int64)
J = np.stack(A[5:8]).astype(np.int64)
col = A[8][0].astype(np.int64)[:, None, None]
G = np.stack(A[9:12]).astype(np.int64)
m = M != 0
out(np.where(M == 0, col, I))
out(np.where(a == 255, I, (I * a + (255 - a) * col) // 255))
for k in range(3):
    X = I.copy(); X[k][m] = 255; out(X)
for k in range(3):
    X = I.copy()
    for o in range(3):
        if o != k:
            X[o][m] = 0
    out(X)
d = a // 2
out(np.stack([I[0] * (255 - d) // 255, I[1] * (255 - d) // 255, (255 * d + I[2] * (255 - d)) // 255]))
out(np.where(a > 1, ((255 - d) * I + d * col) // 255, I))
out(np.where(M == 0, J, I))
out(np.where(a == 255, I, (I * a + J * (255 - a)) // 255))
out(I[:, m])
nz = np.flatnonzero(M)
out(nz[0] if nz.size else -1)
g = (G[0] == 0) & (G[1] == 255) & (G[2] == 0)
out(g.astype(int))
out((~g).astype(int))
X = I.copy(); X[1][m] = 77; out(X)
)";

// Compares by flat index, which relies on the image's samples running layer after layer and row by
// row, the order in which numpy flattens a stack. Rows and columns are not compared, just layers
// and the total, so a caller that cares about the shape checks it separately.
void expect_image(const VImage& mine, const std::vector<double>& theirs, unsigned int layers, const char* what)
{
    // A failed ASSERT returns from this helper and not from the calling test, so the remaining
    // rules are still compared after one has failed. The size check must come before the loop,
    // which indexes the image by the length of the reference.
    ASSERT_EQ(mine.inq_no_layers(), layers) << what;
    ASSERT_EQ(mine.inq_no_elements(), theirs.size()) << what;
    for (size_t i = 0; i < theirs.size(); ++i)
        ASSERT_EQ(mine.inq(static_cast<unsigned int>(i)), theirs[i]) << what << " sample " << i;
}

// The results are tied to the script by position: ref.rows[n] is the n-th out() call in kRules. A
// rule added in the middle of the script shifts all later indices here, so a new one is easiest to
// put at the end.
TEST(VMaskImage, EveryRuleMatchesNumpyIntegerArithmeticOnAstronaut)
{
    const std::string astronaut = visiontest::skimage_sample("astronaut.png");
    const std::string horse = visiontest::skimage_sample("horse.png");
    // Stands before the reading because imread returns an empty Mat for a path it cannot open, and
    // resize throws on an empty source.
    KYTEST_REQUIRE(!(astronaut.empty() || horse.empty() || !arraytest::have_numpy()), "skimage pictures or numpy missing");
    cv::Mat picture, silhouette, flipped;
    cv::resize(cv::imread(astronaut, cv::IMREAD_COLOR), picture, cv::Size(kSide, kSide), 0, 0, cv::INTER_AREA);
    cv::resize(cv::imread(horse, cv::IMREAD_GRAYSCALE), silhouette, cv::Size(kSide, kSide), 0, 0, cv::INTER_LINEAR);
    // Flip code 1 mirrors left to right: the second picture has the same size but other pixels, so
    // a blend that mixes up its two pictures does not match.
    cv::flip(picture, flipped, 1);
    ASSERT_FALSE(picture.empty());
    ASSERT_FALSE(silhouette.empty());
    const VImage image = from_bgr(picture);
    const VImage second = from_bgr(flipped);
    // The dark horse is the mask (255 inside, a few samples of 1 too); the
    // alpha is the resized silhouette with its soft edges, its top rows a
    // ramp through every value.
    VImage mask(kSide, kSide, 1);
    VImage alpha = from_grey(silhouette);
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c) {
            // The scattered 1s check that a mask sample counts as set when it is not zero, rather
            // than when it is large. Outside the horse, r = 2 and c = 49 give 98 % 97 = 1 and so a
            // 1, while row 0 and column 0 give 0.
            mask.set(r, c, silhouette.at<unsigned char>(r, c) < 128 ? 255 : (r * c) % 97 == 1 ? 1 : 0);
            // The ramp runs on across row ends: row 1 starts at 160 and wraps to 0 at column 96,
            // since 160 + 96 = 256.
            if (r < 20)
                alpha.set(r, c, static_cast<unsigned char>((r * kSide + c) % 256));
        }
    // Row 5 holds exact green, rows 6 and 7 miss it by one step in green or in red. A comparison
    // with any tolerance would mark those rows too and differ from numpy.
    VImage greens(image);
    for (int c = 0; c < kSide; c += 3) {
        greens.set_rgb(5, c, VRgb(0, 255, 0));
        greens.set_rgb(6, c, VRgb(0, 254, 0));
        greens.set_rgb(7, c, VRgb(1, 255, 0));
    }
    const VRgb colour(200, 30, 90);
    // The same three values as in colour, which has to stay in step. The script takes A[8][0] as
    // the whole colour, so the 3 x 1 column is transposed into a single row of three.
    std::vector<double> rgb{200, 30, 90};
    const VArray colour_row = VArray(rgb.data(), 3u, 1u).inq_transpose();
    // The order of this list is the numbering A[0] to A[11] that the script relies on.
    const arraytest::NumpyResult ref = arraytest::numpy_run(
        kRules, {layer_array(image, 0), layer_array(image, 1), layer_array(image, 2), layer_array(mask, 0),
                 layer_array(alpha, 0), layer_array(second, 0), layer_array(second, 1), layer_array(second, 2),
                 colour_row, layer_array(greens, 0), layer_array(greens, 1), layer_array(greens, 2)});
    ASSERT_TRUE(ref.ok) << ref.error;
    // Guards the fixed indices 0 to 16 used below.
    ASSERT_EQ(ref.rows.size(), 17u);

    // Created before the calls so that it sees their messages; the count of 0 further down shows
    // that valid input is handled without a complaint.
    Messages quiet;
    expect_image(VMaskImage::cut_out(image, mask, colour), ref.rows[0], 3, "cut_out");
    expect_image(VMaskImage::cut_out_alpha(image, alpha, colour), ref.rows[1], 3, "cut_out_alpha");
    expect_image(VMaskImage::highlight_red(image, mask), ref.rows[2], 3, "highlight_red");
    expect_image(VMaskImage::highlight_green(image, mask), ref.rows[3], 3, "highlight_green");
    expect_image(VMaskImage::highlight_blue(image, mask), ref.rows[4], 3, "highlight_blue");
    // Lowlighting a channel keeps that channel and sets the other two to 0 under the mask, so red
    // survives here.
    expect_image(VMaskImage::lowlight_red(image, mask), ref.rows[5], 3, "lowlight_red");
    expect_image(VMaskImage::lowlight_green(image, mask), ref.rows[6], 3, "lowlight_green");
    expect_image(VMaskImage::lowlight_blue(image, mask), ref.rows[7], 3, "lowlight_blue");
    // The weight is d = alpha / 2 in whole numbers, at most 127, so the picture keeps at least 128
    // of 255 parts even at full alpha.
    expect_image(VMaskImage::highlight_blue_alpha(image, alpha), ref.rows[8], 3, "highlight_blue_alpha");
    expect_image(VMaskImage::mask_overlay(image, alpha, colour), ref.rows[9], 3, "mask_overlay");
    // The blends take the mask first, then the picture shown where it is set, then the one shown
    // where it is 0.
    expect_image(VMaskImage::blend_binary(mask, image, second), ref.rows[10], 3, "blend_binary");
    expect_image(VMaskImage::blend_alpha(alpha, image, second), ref.rows[11], 3, "blend_alpha");
    // The result is a one-layer image with three rows (red, green, blue) and one column for each
    // set mask pixel, in row-by-row order. The row count is checked here because expect_image
    // looks at the total alone.
    const VImage triplets = VMaskImage::inq_rgb_triplets(image, mask);
    EXPECT_EQ(triplets.inq_no_rows(), 3u);
    expect_image(triplets, ref.rows[12], 1, "inq_rgb_triplets");
    // The index counts pixels row by row, as flatnonzero does.
    EXPECT_EQ(VMaskImage::find_first_pixel_index(mask), ref.rows[13][0]);
    // The green masks hold 0 and 1, not 0 and 255, and are each other's complement.
    expect_image(VMaskImage::inq_green_mask(greens), ref.rows[14], 1, "inq_green_mask");
    expect_image(VMaskImage::inq_not_green_mask(greens), ref.rows[15], 1, "inq_not_green_mask");
    // set_channel_masked writes into its target, so it gets a copy; image itself is needed
    // unchanged by the array-mask calls below.
    VImage painted(image);
    VMaskImage::set_channel_masked(mask, &painted, 1, 77);
    expect_image(painted, ref.rows[16], 3, "set_channel_masked");
    EXPECT_EQ(quiet.count(), 0u);

    // The array form of the mask is the same mask.
    const VArray mask_array = layer_array(mask, 0);
    expect_image(VMaskImage::cut_out(image, mask_array, colour), ref.rows[0], 3, "cut_out, array mask");
    expect_image(VMaskImage::highlight_blue(image, mask_array), ref.rows[4], 3, "highlight_blue, array mask");
    expect_image(VMaskImage::lowlight_green(image, mask_array), ref.rows[6], 3, "lowlight_green, array mask");
}

TEST(VMaskImage, SizeCheckNeedsThreeLayersAndTheMasksPlane)
{
    const VImage grey = uniform(4, 5, 1, 9);
    const VImage mask = uniform(4, 5, 1, 1);
    {
        Messages m;
        // The planes agree at 4 x 5, so the single layer of the image is the sole reason for this
        // refusal.
        EXPECT_TRUE(VMaskImage::cut_out(grey, mask, VRgb(1, 2, 3)).inq_is_empty());
        EXPECT_TRUE(m.has("VMaskImage::cut_out -- input image and mask are not compatible size\n"));
        // The name passed in becomes the start of the message, which is how the operations report
        // under their own names.
        EXPECT_FALSE(VMaskImage::check_size_valid(grey, mask, VString("caller")));
        EXPECT_TRUE(m.has("caller -- input image and mask are not compatible size\n"));
    }
    const VImage colour = uniform(4, 5, 3, 9);
    // The pointer type settles which form of each operation is tested: the one that takes the mask
    // as an image.
    struct Case {
        const char* text;
        VImage (*op)(const VImage&, const VImage&);
    };
    const Case cases[] = {
        {"VMaskImage::highlight_red", VMaskImage::highlight_red},
        {"VMaskImage::highlight_green", VMaskImage::highlight_green},
        {"VMaskImage::highlight_blue", VMaskImage::highlight_blue},
        {"VMaskImage::lowlight_red", VMaskImage::lowlight_red},
        {"VMaskImage::lowlight_green", VMaskImage::lowlight_green},
        {"VMaskImage::lowlight_blue", VMaskImage::lowlight_blue},
    };
    for (const Case& c : cases) {
        Messages m;
        // A 5 x 4 mask has the same 20 samples as the 4 x 5 picture, so comparing element counts
        // would let it through; rows and columns must each agree.
        EXPECT_TRUE(c.op(colour, uniform(5, 4, 1, 1)).inq_is_empty()) << c.text;
        // Four layers are refused as well: the check asks for exactly three, not for three or
        // more.
        EXPECT_TRUE(c.op(uniform(4, 5, 4, 1), mask).inq_is_empty()) << c.text;
        EXPECT_TRUE(m.has(std::string(c.text) + " -- input image and mask are not compatible size\n")) << c.text;
        // The accepted case, 4 * 5 * 3 = 60 samples, shows that the refusals above come from the
        // sizes and not from the operation.
        EXPECT_EQ(c.op(colour, mask).inq_no_elements(), 60u) << c.text;
    }
    {
        Messages m;
        EXPECT_TRUE(VMaskImage::cut_out_alpha(colour, uniform(4, 4, 1, 0), VRgb()).inq_is_empty());
        EXPECT_TRUE(VMaskImage::mask_overlay(colour, uniform(3, 5, 1, 0), VRgb()).inq_is_empty());
        EXPECT_TRUE(VMaskImage::highlight_blue_alpha(grey, mask).inq_is_empty());
        EXPECT_TRUE(VMaskImage::highlight_blue_alpha(colour, VImage()).inq_is_empty());
        EXPECT_TRUE(m.has("VMaskImage::cut_out_alpha -- input image and mask are not compatible size\n"));
        EXPECT_TRUE(m.has("VMaskImage::mask_overlay -- input image and mask are not compatible size\n"));
        // This message differs from the others, with a space after the colons and the words "alpha
        // mask". It is matched as text, so the wording here and in the operation must change
        // together.
        EXPECT_TRUE(
            m.has("VMaskImage:: highlight_blue_alpha -- input image and alpha mask are not compatible size\n"));
    }
}

TEST(VMaskImage, HandWorkedValuesOfTheRules)
{
    const VImage image = uniform(2, 3, 3, 100);
    const VRgb colour(10, 20, 30);
    // cut_out: an all-zero mask gives the colour, an all-set mask the input.
    const VImage all_colour = VMaskImage::cut_out(image, uniform(2, 3, 1, 0), colour);
    // The value 7 stands for any mask sample that is not 0: it keeps the pixel whole and is not
    // used as a weight.
    const VImage kept = VMaskImage::cut_out(image, uniform(2, 3, 1, 7), colour);
    for (unsigned int j = 0; j < 6; ++j) {
        EXPECT_EQ(all_colour.inq_rgb(j), colour);
        EXPECT_EQ(kept.inq_rgb(j), VRgb(100, 100, 100));
    }
    // cut_out_alpha at 0 and 255; at 128: (100 * 128 + 127 * 10) / 255 = 55.
    EXPECT_EQ(VMaskImage::cut_out_alpha(image, uniform(2, 3, 1, 0), colour).inq_rgb(4u), colour);
    EXPECT_EQ(VMaskImage::cut_out_alpha(image, uniform(2, 3, 1, 255), colour).inq_rgb(4u), VRgb(100, 100, 100));
    // The division drops the remainder: 14070 / 255 is about 55.2.
    EXPECT_EQ(VMaskImage::cut_out_alpha(image, uniform(2, 3, 1, 128), colour).inq_rgb(4u).inq_r(), 55);
    // mask_overlay: 1 leaves the pixel, 2 mixes d = 1: (254 * 100 + 10) / 255
    // = 99; 255 mixes d = 127: (128 * 100 + 127 * 30) / 255 = 65.
    EXPECT_EQ(VMaskImage::mask_overlay(image, uniform(2, 3, 1, 1), colour).inq_rgb(0u), VRgb(100, 100, 100));
    // Tells truncation from rounding: 25410 / 255 is about 99.6, which rounding would turn into
    // 100.
    EXPECT_EQ(VMaskImage::mask_overlay(image, uniform(2, 3, 1, 2), colour).inq_rgb(0u).inq_r(), 99);
    EXPECT_EQ(VMaskImage::mask_overlay(image, uniform(2, 3, 1, 255), colour).inq_rgb(0u).inq_b(), 65);
    // highlight_blue_alpha at 255: d = 127, red 100 -> 50, blue 0 -> 127.
    VImage red(2, 3, 3);
    for (unsigned int j = 0; j < 6; ++j)
        red.set_rgb(j, VRgb(100, 0, 0));
    // Red is 100 * 128 / 255, about 50.2, cut to 50; blue is 255 * 127 / 255, exactly 127.
    const VImage blue = VMaskImage::highlight_blue_alpha(red, uniform(2, 3, 1, 255));
    EXPECT_EQ(blue.inq_rgb(2u), VRgb(50, 0, 127));
    // The pixel lists.
    const VImage none = uniform(2, 3, 1, 0);
    EXPECT_EQ(VMaskImage::find_first_pixel_index(none), -1);
    // With no pixel selected the list still has its three rows and simply no columns.
    const VImage empty_list = VMaskImage::inq_rgb_triplets(image, none);
    EXPECT_EQ(empty_list.inq_no_rows(), 3u);
    EXPECT_EQ(empty_list.inq_no_cols(), 0u);
    VImage one = none;
    one.set(1, 1, 3);
    // Row 1, column 1 in a picture three columns wide is 1 * 3 + 1 = 4.
    EXPECT_EQ(VMaskImage::find_first_pixel_index(one), 4);
    // A real-valued mask is rounded into bytes: 0.4 is 0, 0.6 is 1.
    VArray soft(2, 3);
    *soft.inq_data_ptr(0, 0) = 0.4;
    *soft.inq_data_ptr(0, 1) = 0.6;
    // Cutting 0.6 down to 0 instead of rounding it would put the colour at pixel 1 as well.
    const VImage soft_cut = VMaskImage::cut_out(image, soft, colour);
    EXPECT_EQ(soft_cut.inq_rgb(0u), colour);
    EXPECT_EQ(soft_cut.inq_rgb(1u), VRgb(100, 100, 100));
    // The inputs are left as they were.
    EXPECT_EQ(image.inq_rgb(0u), VRgb(100, 100, 100));
}

TEST(VMaskImage, BlendsWithSmallerInputsGiveTheFirstImage)
{
    const VImage first = uniform(3, 4, 3, 40);
    const VImage second = uniform(3, 4, 3, 200);
    // A mask of 0 selects the second picture in both blends, so an accepted call would give 200. A
    // result equal to first can therefore come from nothing but the refusal.
    const VImage mask = uniform(3, 4, 1, 0);
    struct Case {
        VImage mask, second;
    };
    // In turn: mask short of a row, mask short of a column, second picture short of a column,
    // second picture with too few layers, and an empty mask.
    const Case cases[] = {
        {uniform(2, 4, 1, 0), second},
        {uniform(3, 3, 1, 0), second},
        {mask, uniform(3, 3, 3, 200)},
        {mask, uniform(3, 4, 1, 200)},
        {VImage(), second},
    };
    for (const Case& c : cases) {
        Messages m;
        const VImage binary = VMaskImage::blend_binary(c.mask, first, c.second);
        const VImage alpha = VMaskImage::blend_alpha(c.mask, first, c.second);
        EXPECT_TRUE(binary == first);
        EXPECT_TRUE(alpha == first);
        EXPECT_TRUE(m.has("VMaskImage::blend_binary -- mask or second image smaller than the first image, first "
                          "image returned\n"));
        EXPECT_TRUE(m.has("VMaskImage::blend_alpha -- mask or second image smaller than the first image, first "
                          "image returned\n"));
    }
    // Larger inputs are read at first's rows and columns; alpha 51 gives
    // (40 * 51 + 200 * 204) / 255 = 168.
    const VImage big_mask = uniform(5, 6, 1, 51);
    const VImage big_second = uniform(5, 6, 3, 200);
    // Pixel 11 is row 2, column 3, the last of the twelve pixels of first.
    EXPECT_EQ(VMaskImage::blend_alpha(big_mask, first, big_second).inq_rgb(11u), VRgb(168, 168, 168));
    EXPECT_EQ(VMaskImage::blend_binary(uniform(5, 6, 1, 0), first, big_second).inq_rgb(11u), VRgb(200, 200, 200));
    // A one-layer first blends its one layer.
    const VImage grey = VMaskImage::blend_alpha(uniform(3, 4, 1, 0), uniform(3, 4, 1, 9), second);
    // The layer count follows the first picture even though the second has three; at alpha 0 the
    // sample is the 200 of the second.
    EXPECT_EQ(grey.inq_no_layers(), 1u);
    EXPECT_EQ(grey.inq(5u), 200);
}

TEST(VMaskImage, PixelListsAndInPlaceEditsRefuseBadInput)
{
    const VImage colour = uniform(2, 2, 3, 5);
    // One collector serves the whole test, so the messages are looked up after all the calls have
    // been made.
    Messages m;
    EXPECT_TRUE(VMaskImage::inq_rgb_triplets(colour, uniform(2, 3, 1, 1)).inq_is_empty());
    EXPECT_TRUE(VMaskImage::inq_rgb_triplets(uniform(2, 2, 1, 5), uniform(2, 2, 1, 1)).inq_is_empty());
    EXPECT_TRUE(VMaskImage::inq_green_mask(uniform(2, 2, 2, 5)).inq_is_empty());
    EXPECT_TRUE(VMaskImage::inq_not_green_mask(VImage()).inq_is_empty());
    EXPECT_EQ(VMaskImage::find_first_pixel_index(VImage()), -1);
    // A copy to compare with colour after four refused edits. They would write 0 over samples of
    // 5, so any write that got through would show.
    VImage target(colour);
    // Valid layers are 0 to 2, so 3 is the first one past the end and -1 below is the first one
    // before the start.
    VMaskImage::set_channel_masked(uniform(2, 2, 1, 1), &target, 3, 0);
    VMaskImage::set_channel_masked(uniform(2, 2, 1, 1), &target, -1, 0);
    VMaskImage::set_channel_masked(uniform(3, 2, 1, 1), &target, 0, 0);
    // A null target must be refused before it is read, including for the size comparison.
    VMaskImage::set_channel_masked(uniform(2, 2, 1, 1), nullptr, 0, 0);
    EXPECT_TRUE(target == colour);
    EXPECT_TRUE(m.has("VMaskImage::inq_rgb_triplets -- image and mask differ in size\n"));
    EXPECT_TRUE(m.has("VMaskImage::inq_green_mask -- the image needs three layers\n"));
    EXPECT_TRUE(
        m.has("VMaskImage::set_channel_masked -- no image, layer out of range or mask of another size\n"));
}

}  // namespace
