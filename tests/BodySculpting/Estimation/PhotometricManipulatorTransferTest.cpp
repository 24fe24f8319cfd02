// The texture transfer of the photometric manipulator: its smart blurs of
// vision images and pixel maps against the plain-loop reference of the
// smart blur, banded against serial; the Laplacian copy (no weight, full
// weight, an offset reaching past the output, sizes that differ); the belly
// weights against OpenCV's distance transform, the retextured and blurred
// belly, and the installed torso files, which hold the authored views.
#include "BodySculpting/Estimation/PhotometricManipulator.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Model/BodyModelInfo.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/BodySculpting/Estimation/PhotometricExemplarTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace exemplartest;

namespace {

// Two flat halves with a step at column cols / 2, each layer 10 levels above the one before, and
// noise of -15 to 15 on every sample. The generator is seeded here and drawn from layer by layer,
// row by row, so the same size and seed give the same picture on every run.
VImage noisy(unsigned int rows, unsigned int cols, unsigned int layers, unsigned seed)
{
    std::mt19937 rng(seed);
    VImage im(rows, cols, layers);
    for (unsigned int l = 0; l < layers; ++l)
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned int c = 0; c < cols; ++c) {
                // Up to three layers fit a byte without wrapping: the darkest sample is 60 - 15 =
                // 45 and the brightest, in layer 2 of the right half, 190 + 20 + 15 = 225. The
                // step of 130 stays well above the noise.
                const int base = (c < cols / 2 ? 60 : 190) + static_cast<int>(l) * 10;
                *im.inq_data_ptr(r, c, l) = static_cast<unsigned char>(base + static_cast<int>(rng() % 31) - 15);
            }
    return im;
}

// A guide with all three kinds of value: full inside, a partial ring of 120 and zero outside. Both
// radii come from the number of rows, so the disc is cut off when the picture is much narrower
// than it is high. At 23 x 29 the full disc has a radius of about 7.7 pixels and the ring ends at
// 9.2.
VImage disc_mask(unsigned int rows, unsigned int cols)
{
    VImage m(rows, cols, 1);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            const double d = std::hypot(r - rows / 2.0, c - cols / 2.0);
            *m.inq_data_ptr(r, c) = d < rows / 3.0 ? 255 : d < rows / 2.5 ? 120 : 0;
        }
    return m;
}

// Counts samples, not pixels. The first factor is widened so that the product is taken in size_t.
size_t count_of(const VImage& im)
{
    return static_cast<size_t>(im.inq_no_rows()) * im.inq_no_cols() * im.inq_no_layers();
}

bool same(const VImage& a, const VImage& b)
{
    // The sizes have to be compared first: std::equal takes its length from a alone and would read
    // past the end of a smaller b.
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols() &&
           a.inq_no_layers() == b.inq_no_layers() && std::equal(a.inq_data_ptr(), a.inq_data_ptr() + count_of(a), b.inq_data_ptr());
}

// A reference case of the smart blur's plain loops over the whole picture:
// rows top-down (the blur treats both row orders alike), colours as blue,
// green, red and an alpha of 255.
void append_image_case(std::vector<unsigned char>* in, const VImage& im, const VImage& guide, float radius)
{
    using imagingtest::append_i32;
    const bool colour = im.inq_no_layers() == 3;
    const int w = static_cast<int>(im.inq_no_cols()), h = static_cast<int>(im.inq_no_rows());
    // Ten 32-bit integers lead each case. For the guided 29 x 23 colour picture they are 29, 23,
    // 1, 4, 3, 1, 0, 0, 29, 23: four bytes are written per pixel, three of them colours, and the
    // sixth value says that a guide follows.
    for (int v : {w, h, 1, colour ? 4 : 1, colour ? 3 : 1, guide.inq_is_empty() ? 0 : 1, 0, 0, w, h})
        append_i32(in, v);
    unsigned char b[4];
    // The radius travels as the four raw bytes of the float, so the reference works with exactly
    // the value given here and not with a rounded decimal.
    std::memcpy(b, &radius, 4);
    in->insert(in->end(), b, b + 4);
    auto pixels = [&](const VImage& x) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                // The branch looks at the picture being written and not at im, because the guide
                // has one layer even when the picture has three. It then takes one byte per pixel
                // and no alpha.
                if (x.inq_no_layers() == 3) {
                    for (int l : {2, 1, 0})
                        in->push_back(*x.inq_data_ptr(r, c, l));
                    in->push_back(255);
                } else {
                    in->push_back(*x.inq_data_ptr(r, c, 0));
                }
            }
    };
    pixels(im);
    if (!guide.inq_is_empty())
        pixels(guide);
    // The picture goes in a second time, after the optional guide. A guided 29 x 23 colour case
    // thus holds 2 x 2668 + 667 = 6003 bytes of pixels after its header and radius.
    pixels(im);
}

// Our image in the reference's byte order.
std::vector<unsigned char> image_bytes(const VImage& x)
{
    // The layout has to be the one append_image_case writes, since the result is compared byte for
    // byte with the reference's output. The constant 255 also requires the reference to return an
    // opaque alpha for colour pictures.
    std::vector<unsigned char> out;
    for (unsigned int r = 0; r < x.inq_no_rows(); ++r)
        for (unsigned int c = 0; c < x.inq_no_cols(); ++c) {
            if (x.inq_no_layers() == 3) {
                for (int l : {2, 1, 0})
                    out.push_back(*x.inq_data_ptr(r, c, l));
                out.push_back(255);
            } else {
                out.push_back(*x.inq_data_ptr(r, c, 0));
            }
        }
    return out;
}

}  // namespace

// The cases are collected into one input so that the reference runs once; its answer is one
// stream, which is cut up again by the sizes of our own results, in the same order.
TEST(PhotometricSmartBlur, VisionImagesEqualPlainLoopsAndBandsEqualOneCall)
{
    struct Case {
        unsigned int layers;
        bool guided;
        float radius;
    };
    const std::vector<Case> cases = {{3, false, 3.0f}, {3, true, 10.0f}, {1, false, 10.0f},
                                     {1, true, 3.0f},  {3, true, 40.0f}, {3, false, 0.0f}};
    std::vector<unsigned char> input;
    std::vector<std::vector<unsigned char>> ours;
    unsigned seed = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layers " << c.layers << " guided " << c.guided << " radius " << c.radius);
        const VImage im = noisy(23, 29, c.layers, seed++);
        // An empty image stands for no guide, both for the filter and for the flag in the
        // reference's header.
        const VImage guide = c.guided ? disc_mask(23, 29) : VImage();
        // Radius 0 runs as 0.001.
        append_image_case(&input, im, guide, std::max(c.radius, 0.001f));
        // Only the serial result is kept for the reference. The banded one is tied to it by the
        // comparison below, so a match with the reference covers both ways of running.
        const VImage serial = PhotometricManipulator::smart_blur_filter(im, guide, c.radius, false);
        const VImage banded = PhotometricManipulator::smart_blur_filter(im, guide, c.radius, true);
        EXPECT_TRUE(same(serial, banded));
        ours.push_back(image_bytes(serial));
    }
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/BodySculpting/Manipulation/smart_blur_reference.py", input, &error);
    KYTEST_REQUIRE(!ref.empty(), error);
    size_t pos = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        // Keeps the comparison from reading past the end of a reference answer that is too short,
        // as std::equal takes its length from our bytes.
        ASSERT_LE(pos + ours[i].size(), ref.size());
        EXPECT_TRUE(std::equal(ours[i].begin(), ours[i].end(), ref.begin() + static_cast<long>(pos))) << "case " << i;
        pos += ours[i].size();
    }
    // No bytes may be left over either. Four colour cases of 2668 bytes and two grey ones of 667
    // make 12006 in all.
    EXPECT_EQ(pos, ref.size());
}

TEST(PhotometricSmartBlur, PixelMapsOfEightAndSixteenBitsAndOthersCopied)
{
    const VImage im = pattern(19, 26);
    const ZGeneralPixelMap map8 = im.to_z_general_pixel_map(false, true);
    const ZGeneralPixelMap map16 = im.to_z_general_pixel_map_16bit(false, true);
    // The 16-bit blur of the picture x 257 follows the 8-bit blur x 257:
    // each 8-bit stage truncates less than a level, so one pass (radius 3)
    // stays within 2 levels and two passes (radius 10) within 4; the alpha
    // is kept.
    struct Case {
        double radius;
        int levels;
    };
    for (const Case k : {Case{3.0, 2}, Case{10.0, 4}}) {
        SCOPED_TRACE(k.radius);
        // The filter returns a raw pointer that the caller owns, hence the unique_ptr. One call
        // asks for bands and the other does not, so both settings are used on pixel maps.
        std::unique_ptr<ZGeneralPixelMap> out8(PhotometricManipulator::smart_blur_filter(&map8, k.radius, true));
        std::unique_ptr<ZGeneralPixelMap> out16(PhotometricManipulator::smart_blur_filter(&map16, k.radius, false));
        ASSERT_TRUE(out8 && out16);
        // The 8-bit map is the vision image's blur.
        EXPECT_TRUE(same(VImage(*out8), PhotometricManipulator::smart_blur_filter(im, k.radius, false)));
        int worst = 0, changed = 0;
        for (int y = 0; y < out8->inq_height(); ++y)
            for (int x = 0; x < out8->inq_width(); ++x)
                for (int c = 0; c < 4; ++c) {
                    // Makes sure that both blurs start from the same picture: 257 takes 255 to
                    // 65535 exactly, so an 8-bit level is worth 257 steps of the 16-bit scale.
                    ASSERT_EQ(map16.inq_row_as<unsigned short>(y)[4 * x + c], 257 * map8.inq_row(y)[4 * x + c]);
                    const int a = out8->inq_row(y)[4 * x + c] * 257;
                    const int b = out16->inq_row_as<unsigned short>(y)[4 * x + c];
                    worst = std::max(worst, std::abs(a - b));
                    // Counts the colour samples that the blur altered. Without this count an
                    // unblurred copy on both sides would pass the comparison of the two depths.
                    changed += c < 3 && b != map16.inq_row_as<unsigned short>(y)[4 * x + c];
                    if (c == 3) {
                        ASSERT_EQ(b, 65535);
                    }
                }
        // The bound is in 16-bit steps: 2 levels are 514 and 4 levels are 1028.
        EXPECT_LE(worst, k.levels * 257);
        EXPECT_GT(changed, 100);
    }
    // A one-sample map comes back as an unblurred copy; radius 0 runs as
    // 0.001.
    const VImage grey = noisy(10, 12, 1, 4);
    const ZGeneralPixelMap y8 = grey.to_z_general_pixel_map(false, true);
    std::unique_ptr<ZGeneralPixelMap> copy(PhotometricManipulator::smart_blur_filter(&y8, 10.0, true));
    EXPECT_TRUE(same(VImage(*copy), grey));
    std::unique_ptr<ZGeneralPixelMap> r0(PhotometricManipulator::smart_blur_filter(&map8, 0.0, true));
    std::unique_ptr<ZGeneralPixelMap> r1(PhotometricManipulator::smart_blur_filter(&map8, 0.001, true));
    EXPECT_TRUE(same(VImage(*r0), VImage(*r1)));
    // The cast selects the overload for pixel maps; a null map gives a null result.
    EXPECT_EQ(PhotometricManipulator::smart_blur_filter(static_cast<const ZGeneralPixelMap*>(nullptr), 3.0, true),
              nullptr);
}

TEST(PhotometricLaplacianCopy, WeightsDecideWhereAndHowMuch)
{
    // Three different seeds, counting the output below, keep source, target and output apart, so a
    // sample taken from the wrong picture shows up.
    const VImage source = noisy(30, 34, 3, 21), target = noisy(30, 34, 3, 22);
    const double radius = 6.0;
    // No weight anywhere: the output keeps every pixel.
    VImage out = noisy(30, 34, 3, 23);
    const VImage before = out;
    // The arrays take rows and then columns, while the rectangle takes width and then height,
    // hence 30, 34 beside 34, 30.
    PhotometricManipulator::copy_laplacian(source, target, VArray::zeros_array(30, 34), radius, VRect(34, 30), &out);
    EXPECT_TRUE(same(out, before));

    // Weight 1 over a block: the source's low frequencies plus the target's
    // detail, the low parts the smart blur guided by the block.
    VArray w = VArray::zeros_array(30, 34);
    // The guide is 255 wherever the weight is positive, so the rows with weight 0.4 count as fully
    // as those with weight 1. The low parts computed from it match the copy's own only if the copy
    // builds its guide in the same way.
    VImage guide(30, 34, 1);
    for (unsigned int r = 5; r < 25; ++r)
        for (unsigned int c = 4; c < 30; ++c) {
            *w.inq_data_ptr(r, c) = r < 15 ? 1.0 : 0.4;
            *guide.inq_data_ptr(r, c) = 255;
        }
    const VImage low_s = PhotometricManipulator::smart_blur_filter(source, guide, radius, false);
    const VImage low_t = PhotometricManipulator::smart_blur_filter(target, guide, radius, false);
    struct Offset {
        int x, y;
    };
    // The offsets are the output position of the source's top left pixel. With (20, -10), output
    // pixel (row 0, column 24) takes source pixel (row 10, column 4), and whatever falls outside
    // the output is dropped.
    for (const Offset o : {Offset{0, 0}, Offset{20, -10}, Offset{-12, 18}}) {
        SCOPED_TRACE(testing::Message() << "offset " << o.x << ", " << o.y);
        VImage dest = before;
        const VRect at(VPoint2D(o.x, o.y), VPoint2D(o.x + 34, o.y + 30));
        PhotometricManipulator::copy_laplacian(source, target, w, radius, at, &dest);
        int written = 0;
        for (int r = 0; r < 30; ++r)
            for (int c = 0; c < 34; ++c) {
                const int sr = r - o.y, sc = c - o.x;
                // A pixel is written only where the shifted position lies in the source and its
                // weight is positive. The bounds are tested first, because the weight may not be
                // read outside them.
                const bool inside = sr >= 0 && sc >= 0 && sr < 30 && sc < 34 && *w.inq_data_ptr(sr, sc) > 0.0;
                for (unsigned int l = 0; l < 3; ++l) {
                    int expect = *before.inq_data_ptr(r, c, l);
                    if (inside) {
                        const double ws = *w.inq_data_ptr(sr, sc);
                        const double ls = *low_s.inq_data_ptr(sr, sc, l), lt = *low_t.inq_data_ptr(sr, sc, l);
                        // The low part is the source's alone; the weight only mixes the two
                        // details. With a source of 65 over a low part of 70, a target of 211 over
                        // 200 and a weight of 0.4, this gives 70 + 0.4 x 11 + 0.6 x (-5) = 71.4,
                        // stored as 71.
                        const double v = ls + ws * (*target.inq_data_ptr(sr, sc, l) - lt) +
                                         (1.0 - ws) * (*source.inq_data_ptr(sr, sc, l) - ls);
                        // Clamped first and then truncated, not rounded. The comparison is exact,
                        // so a change of rounding in the copy has to be repeated here.
                        expect = static_cast<int>(std::min(255.0, std::max(0.0, v)));
                        ++written;
                    }
                    ASSERT_EQ(*dest.inq_data_ptr(r, c, l), expect) << r << " " << c << " " << l;
                }
            }
        // Counts samples, three to a pixel, and shows that each offset still leaves an overlap to
        // test: 20 x 26 x 3 = 1560 without an offset, 15 x 10 x 3 = 450 for (20, -10) and 7 x 18 x
        // 3 = 378 for (-12, 18).
        EXPECT_GT(written, 300);
    }
    // Sizes that differ: a warning and the output unchanged.
    visiontest::Messages messages;
    VImage dest = before;
    PhotometricManipulator::copy_laplacian(source, noisy(30, 33, 3, 1), w, radius, VRect(34, 30), &dest);
    EXPECT_TRUE(same(dest, before));
    EXPECT_TRUE(messages.has("PhotometricManipulator::copy_laplacian -- input images should have the same size\n"));
}

// The installed torso files hold the views of the annotated projects the
// build authors them from (tools/photometric_data_projects): the front view
// at 0 degrees, the -45 view and its mirror at 45 where that project exists.
// Each exemplar is a three-layer cut-out whose mask keeps the bands of its
// sex: a woman's top third is 0, a man's top fifth and bottom tenth.
TEST(PhotometricManipulator, InstalledTorsoFilesHoldTheAuthoredViews)
{
    for (const bool female : {true, false}) {
        SCOPED_TRACE(female);
        const std::string projects =
            kytest::source_dir() + "/tools/photometric_data_projects/" + (female ? "female" : "male");
        // A view counts as present when its project exists in either of the two file forms.
        auto exists = [&](const std::string& view) {
            return QFile::exists(QString::fromStdString(projects + "/" + view + ".xml")) ||
                   QFile::exists(QString::fromStdString(projects + "/" + view + ".bin"));
        };
        const bool front = exists("torso_0"), turned = exists("torso_-45");
        ASSERT_TRUE(front || turned) << "no annotated torso project in " << projects;
        PhotometricManipulator m(female, VString(kytest::data_dir()));
        const PhotometricTargetMakerPart* maker = m.inq_torso_maker();
        ASSERT_NE(maker, nullptr);
        // The turned project counts twice, once for itself and once for its mirror, so a maker
        // holds one, two or three exemplars.
        ASSERT_EQ(maker->inq_no_exemplars(), (front ? 1u : 0u) + (turned ? 2u : 0u));
        std::vector<double> angles;
        for (unsigned int i = 0; i < maker->inq_no_exemplars(); ++i) {
            const PhotometricExemplarPart* e = maker->inq_exemplar(i);
            angles.push_back(e->inq_angle());
            EXPECT_EQ(e->inq_part(), 2);
            const VImage& texture = e->inq_texture();
            const VImage& mask = e->inq_mask();
            ASSERT_EQ(texture.inq_no_layers(), 3u);
            ASSERT_GT(texture.inq_no_rows(), 40u);
            ASSERT_EQ(mask.inq_no_rows(), texture.inq_no_rows());
            ASSERT_EQ(mask.inq_no_cols(), texture.inq_no_cols());
            const unsigned int R = mask.inq_no_rows();
            unsigned int full = 0, banded = 0;
            for (unsigned int r = 0; r < R; ++r)
                for (unsigned int c = 0; c < mask.inq_no_cols(); ++c) {
                    const unsigned char v = *mask.inq_data_ptr(r, c);
                    full += v == 255;
                    // The limits use integer division. With R = 100 a woman's rows 0 to 32 have to
                    // be zero, and a man's rows 0 to 19 and 90 to 99.
                    const bool zero_band = female ? r < R / 3 : (r < R / 5 || r >= (9 * R) / 10);
                    banded += zero_band && v != 0;
                }
            // Without a minimum of full pixels, a mask of zeros would pass the check of the bands.
            EXPECT_GT(full, 100u) << "exemplar " << i;
            EXPECT_EQ(banded, 0u) << "exemplar " << i;
        }
        if (front)
            EXPECT_EQ(angles.front(), 0.0);
        if (turned) {
            // The order in the file matters: the front view comes first if there is one, then -45,
            // and its mirror last.
            EXPECT_EQ(angles[angles.size() - 2], -45.0);
            EXPECT_EQ(angles.back(), 45.0);
        }
    }
    // A folder without a torso file makes the constructor throw.
    QTemporaryDir empty;
    EXPECT_THROW(PhotometricManipulator(true, VString(empty.path().toStdString())), VException);
}

TEST(PhotometricManipulator, BellyWeightsDetailAndRetexture)
{
    // A maker file of one torso exemplar drawn from the test person.
    auto model = person();
    QTemporaryDir dir;
    {
        // The inner block ends the life of the output file before the manipulator below reads it.
        // The file's name has to agree with the flag passed there: torso_female.bin for true,
        // torso_male.bin for false.
        PhotometricTargetMakerPart maker(2);
        maker.add_exemplar(std::make_unique<PhotometricExemplarPart>(pattern(760, 460), model.get(), 2, 0.0));
        VFile out(VString((dir.path() + "/torso_female.bin").toStdString()), VFile::WRITE);
        ASSERT_TRUE(maker.write_to_file(&out));
    }
    PhotometricManipulator m(true, VString(dir.path().toStdString()));
    VRect rect(model->inq_curve_set(2)->inq_body_contours());
    rect.add_border(8.0);
    // Aligning puts the corner on whole pixels, so the casts to x0 and y0 below lose nothing and
    // rectangle and picture coordinates differ by a whole offset.
    rect.align_to_pixel_grid();
    const unsigned int rows = static_cast<unsigned int>(rect.height), cols = static_cast<unsigned int>(rect.width);
    // The torso's priority: 2 inside its polygons.
    const VArray inside = model->inq_curve_set(2)->inq_bone_and_intervening_polygons().inq_inside_map(800, 500);
    VImage priority(rows, cols, 1);
    // The same region as the priority, but as 0 and 255: the distance transform measures from each
    // nonzero pixel to the nearest zero one.
    cv::Mat torso(static_cast<int>(rows), static_cast<int>(cols), CV_8UC1, cv::Scalar(0));
    const int x0 = static_cast<int>(rect.inq_min_x()), y0 = static_cast<int>(rect.inq_min_y());
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            if (*inside.inq_data_ptr(r + y0, c + x0) > 0.0) {
                *priority.inq_data_ptr(r, c) = 2;
                torso.at<unsigned char>(static_cast<int>(r), static_cast<int>(c)) = 255;
            }
    const double cm = BodyModelInfo::inq_cm_to_pixels(model.get());
    ASSERT_GT(cm, 0.5);
    // Has to run before the weights, the detail or either belly result are asked for, as these all
    // rest on what it computes.
    m.precompute_retextured_belly(model.get(), priority, rect, cm);

    // Weights: min(exemplar weights, the 2 cm ramp of cv::distanceTransform
    // with the vision library's 5 x 5 Euclidean mask).
    VArray W;
    // One call gives both the warped exemplar and its weights W. The exemplar is needed again
    // further down, for the detail.
    const VImage warped = m.inq_torso_maker()->inq_warped_target(model.get(), rect, &W, 0.0);
    cv::Mat dist;
    cv::distanceTransform(torso, dist, cv::DIST_L2, cv::DIST_MASK_5);
    const VArray& weights = m.inq_belly_weights();
    ASSERT_EQ(weights.inq_no_rows(), rows);
    int positive = 0;
    double worst = 0.0;
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            // The ramp rises from the torso's edge to 1 at a depth of 2 cm. At 5 pixels to the
            // centimetre a pixel 4 pixels deep gets 4 / 10 = 0.4, and from 10 pixels on it stays
            // at 1.
            const double ramp = std::min<double>(dist.at<float>(static_cast<int>(r), static_cast<int>(c)), 2 * cm) / (2 * cm);
            worst = std::max(worst, std::fabs(*weights.inq_data_ptr(r, c) - std::min(ramp, *W.inq_data_ptr(r, c))));
            positive += *weights.inq_data_ptr(r, c) > 0.0;
        }
    EXPECT_LT(worst, 1e-3);
    EXPECT_GT(positive, 500);

    // The detail: the warped exemplar less its smart blur inside the
    // weights, about 127; adding it back follows (detail - 127) w.
    VImage guide(rows, cols, 1);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            *guide.inq_data_ptr(r, c) = *weights.inq_data_ptr(r, c) > 0.0 ? 255 : 0;
    // The radius is 10 cm in pixels, cut to a whole number: 5.37 pixels to the centimetre give 53.
    const VImage low = PhotometricManipulator::smart_blur_filter(warped, guide, std::trunc(10 * cm), false);
    const VImage& detail = m.inq_belly_detail();
    ASSERT_EQ(detail.inq_no_rows(), rows);
    const VImage region = noisy(rows, cols, 3, 31);
    const VImage tucked = m.compute_retextured_belly(region);
    int textured = 0;
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            for (unsigned int l = 0; l < 3; ++l) {
                const double w = *weights.inq_data_ptr(r, c);
                const double d = *detail.inq_data_ptr(r, c, l);
                const double v = *region.inq_data_ptr(r, c, l);
                // The offset of 127 lets a byte hold detail of either sign. A warped sample of 140
                // over a low part of 150 is stored as 117; with a weight of 0.5 and a region
                // sample of 200 it comes back as (117 - 127) x 0.5 + 200 = 195.
                const double raw = double(*warped.inq_data_ptr(r, c, l)) - *low.inq_data_ptr(r, c, l) + 127.0;
                ASSERT_EQ(d, std::min(255.0, std::max(0.0, raw)));
                const int expect = w > 0.0 ? static_cast<int>(std::min(255.0, std::max(0.0, (d - 127.0) * w + v))) : int(v);
                ASSERT_EQ(*tucked.inq_data_ptr(r, c, l), expect);
                // Samples that really changed, so that a result equal to the region everywhere
                // cannot pass.
                textured += w > 0.0 && expect != int(v);
            }
    EXPECT_GT(textured, 500);
    // The blurred belly: inside the weights b w + region (1 - w), outside
    // the region as it was.
    const VImage blurred = m.inq_blurred_belly(region, cm);
    // Here the region itself is blurred, not the exemplar, with the same guide and radius as the
    // detail.
    const VImage b = PhotometricManipulator::smart_blur_filter(region, guide, std::trunc(10 * cm), true);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            for (unsigned int l = 0; l < 3; ++l) {
                const double w = *weights.inq_data_ptr(r, c);
                const double v = *region.inq_data_ptr(r, c, l);
                // For a blurred sample of 100, a region sample of 200 and a weight of 0.25 this is
                // 25 + 150 = 175. As with the detail, the value is clamped and then truncated.
                const int expect = w > 0.0 ? static_cast<int>(std::min(255.0, std::max(0.0, *b.inq_data_ptr(r, c, l) * w + v * (1 - w))))
                                           : int(v);
                ASSERT_EQ(*blurred.inq_data_ptr(r, c, l), expect);
            }
    // A region of another size: a warning and the region unchanged.
    visiontest::Messages messages;
    const VImage small = noisy(rows - 1, cols, 3, 2);
    EXPECT_TRUE(same(m.compute_retextured_belly(small), small));
    EXPECT_TRUE(same(m.inq_blurred_belly(small, cm), small));
    // One warning from each of the two calls.
    EXPECT_EQ(messages.count(), 2u);
}

TEST(PhotometricManipulator, RetexturedPartIsALaplacianCopyInsideThePart)
{
    auto model = person();
    QTemporaryDir dir;
    {
        PhotometricTargetMakerPart maker(2);
        maker.add_exemplar(std::make_unique<PhotometricExemplarPart>(pattern(760, 460), model.get(), 2, 0.0));
        VFile out(VString((dir.path() + "/torso_male.bin").toStdString()), VFile::WRITE);
        ASSERT_TRUE(maker.write_to_file(&out));
    }
    const PhotometricManipulator m(false, VString(dir.path().toStdString()));
    const VImage image = noisy(760, 460, 3, 41);
    const VArray inside = model->inq_curve_set(2)->inq_bone_and_intervening_polygons().inq_inside_map(760, 460);
    VImage labels(760, 460, 1);
    // Label 2 marks the torso and 1 everything else, so part 3 has no pixels of its own in this
    // picture.
    for (unsigned int r = 0; r < 760; ++r)
        for (unsigned int c = 0; c < 460; ++c)
            *labels.inq_data_ptr(r, c) = *inside.inq_data_ptr(r, c) > 0.0 ? 2 : 1;
    const VRect whole(VPoint2D(0, 0), VPoint2D(460, 760));
    // No leg maker is installed: a leg comes back unchanged.
    VArray weights;
    EXPECT_TRUE(same(m.compute_retextured_part(image, model.get(), labels, 3, 0.0, whole, &weights), image));
    // The torso: the Laplacian copy from the maker's target with the part's
    // weights, which vanish outside the torso.
    const VImage out = m.compute_retextured_part(image, model.get(), labels, 2, 0.0, whole, &weights);
    ASSERT_EQ(weights.inq_no_rows(), 760u);
    VArray maker_weights;
    const VImage target = m.inq_torso_maker()->inq_warped_target(model.get(), whole, &maker_weights, 0.0);
    VImage expect = image;
    // Repeats the copy with the weights just returned, starting from the image itself. The
    // rectangle covers the whole picture, so nothing is shifted.
    PhotometricManipulator::copy_laplacian(image, target, weights,
                                           std::trunc(10 * BodyModelInfo::inq_cm_to_pixels(model.get())), whole, &expect);
    EXPECT_TRUE(same(out, expect));
    int changed = 0;
    for (unsigned int r = 0; r < 760; ++r)
        for (unsigned int c = 0; c < 460; ++c) {
            const double w = *weights.inq_data_ptr(r, c);
            // The part's weights may lower the maker's but never raise them, and outside the label
            // they have to be exactly 0.
            ASSERT_LE(w, *maker_weights.inq_data_ptr(r, c));
            if (*labels.inq_data_ptr(r, c) != 2) {
                ASSERT_EQ(w, 0.0);
            }
            // Looks at layer 0 only, so this counts pixels and not samples.
            changed += *out.inq_data_ptr(r, c, 0) != *image.inq_data_ptr(r, c, 0);
        }
    EXPECT_GT(changed, 500);
}
