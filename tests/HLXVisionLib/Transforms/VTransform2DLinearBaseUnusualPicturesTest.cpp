// The image warp of the linear transforms on pictures of 32767 pixels or
// more a side (a long panorama), which OpenCV's warps and remaps refuse:
// cut-outs and shifts of such a picture come out as the picture's own
// pixels (a whole-pixel shift) or the mean of two neighbours (a half-pixel
// shift), for one layer and three, through the layer-by-layer and the
// interleaved routes; an output 40000 pixels wide from a small flat
// picture is that picture's level; a warp that would need more than OpenCV
// takes of the source warns once and gives an empty picture, never ending
// the process.
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DEuc;
using HLXVisionLib::VTransform2DSim;

namespace {

// Each pixel's value from its layer, row and column: neighbours along a row
// differ by 3, so the mean of two is exact to a half.
unsigned char pattern(unsigned l, unsigned r, unsigned c)
{
    return static_cast<unsigned char>((3 * c + 11 * r + 50 * l) % 250);
}

VImage panorama(unsigned rows, unsigned cols, unsigned layers)
{
    VImage image(rows, cols, layers);
    unsigned char* p = image.inq_data_ptr();
    for (unsigned l = 0; l < layers; ++l)
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < cols; ++c)
                p[(size_t(l) * rows + r) * cols + c] = pattern(l, r, c);
    return image;
}

unsigned char at(const VImage& image, unsigned l, unsigned r, unsigned c)
{
    return image.inq_data_ptr()[(size_t(l) * image.inq_no_rows() + r) * image.inq_no_cols() + c];
}

VRect top_left_box(double x, double y, double w, double h)
{
    VRect box;
    box.set_by_top_left(VPoint2D(x, y, true), w, h, 0);
    return box;
}

TEST(VTransform2DLinearBaseUnusualPictures, CutOutsOfALongPanorama)
{
    for (unsigned layers : {1u, 3u}) {
        const VImage wide = panorama(40, 40000, layers);
        // A cut-out near the far end (layer by layer) and one that is most
        // of a tall picture's height (interleaved: the output is about as
        // large as the source's cut).
        struct Case
        {
            const char* name;
            VImage source;
            VRect box;
        };
        const VImage tall = panorama(40000, 30, layers);
        const Case cases[] = {{"wide, far end", wide, top_left_box(39700, 8, 250, 20)},
                              {"tall, near the middle", tall, top_left_box(2, 20000, 25, 600)}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << layers << " layers");
            const VImage out = VTransform2DEuc().apply_to_image(c.source, c.box);
            ASSERT_EQ(out.inq_no_cols(), unsigned(c.box.width));
            ASSERT_EQ(out.inq_no_rows(), unsigned(c.box.height));
            ASSERT_EQ(out.inq_no_layers(), layers);
            const unsigned x0 = unsigned(c.box.inq_min_x()), y0 = unsigned(c.box.inq_min_y());
            int wrong = 0;
            for (unsigned l = 0; l < layers; ++l)
                for (unsigned r = 0; r < out.inq_no_rows(); ++r)
                    for (unsigned k = 0; k < out.inq_no_cols(); ++k)
                        wrong += at(out, l, r, k) != pattern(l, y0 + r, x0 + k);
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(VTransform2DLinearBaseUnusualPictures, HalfPixelShiftOfALongPanorama)
{
    const VImage wide = panorama(20, 36000, 3);
    // The picture moved left by 35000.5 pixels: each output pixel is the
    // mean of two neighbours of a row.
    const VTransform2DSim shift(0.0, 1.0, -35000.5, 0.0);
    const VImage out = shift.apply_to_image(wide, top_left_box(0, 0, 300, 20));
    ASSERT_EQ(out.inq_no_cols(), 300u);
    ASSERT_EQ(out.inq_no_rows(), 20u);
    int wrong = 0;
    for (unsigned l = 0; l < 3; ++l)
        for (unsigned r = 0; r < 20; ++r)
            for (unsigned k = 0; k < 300; ++k) {
                const double want = 0.5 * (pattern(l, r, 35000 + k) + pattern(l, r, 35001 + k));
                // Where the pattern wraps the neighbours are far apart.
                if (std::abs(int(pattern(l, r, 35000 + k)) - int(pattern(l, r, 35001 + k))) > 3)
                    continue;
                wrong += std::abs(at(out, l, r, k) - want) > 1.0;
            }
    EXPECT_EQ(wrong, 0);
}

TEST(VTransform2DLinearBaseUnusualPictures, OutputWiderThanOpenCVRemapsTakes)
{
    // A flat 4 x 20 picture enlarged 2000 times: 40000 columns of its level.
    for (unsigned layers : {1u, 3u}) {
        VImage flat(4, 20, layers);
        for (size_t i = 0; i < flat.inq_no_elements(); ++i)
            flat.inq_data_ptr()[i] = 77;
        const VTransform2DSim enlarge(0.0, 2000.0, 0.0, 0.0);
        // Rows and columns that sample between the pixel centres (0 to 19
        // across, 0 to 3 down), away from the black beyond them.
        const VImage out = enlarge.apply_to_image(flat, top_left_box(0, 2000, 40000, 4));
        ASSERT_EQ(out.inq_no_cols(), 40000u) << layers;
        ASSERT_EQ(out.inq_no_rows(), 4u) << layers;
        int wrong = 0;
        for (unsigned l = 0; l < layers; ++l)
            for (unsigned r = 0; r < 4; ++r)
                for (unsigned k = 1000; k < 37000; ++k)
                    wrong += at(out, l, r, k) != 77;
        EXPECT_EQ(wrong, 0) << layers;
    }
}

TEST(VTransform2DLinearBaseUnusualPictures, TooMuchOfAPanoramaWarnsAndGivesNothing)
{
    const VImage wide = panorama(10, 40000, 3);
    // The whole panorama shrunk to a tenth: the source it samples is still
    // 40000 wide.
    const VTransform2DSim shrink(0.0, 0.1, 0.0, 0.0);
    const visiontest::Messages messages;
    const VImage out = shrink.apply_to_image(wide, top_left_box(0, 0, 4000, 1));
    EXPECT_TRUE(out.inq_is_empty());
    EXPECT_EQ(messages.count(), 1u);
}

}  // namespace
