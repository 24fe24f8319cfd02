// The SIFT feature set of a cascade iteration: its defaults and factory,
// the reuse of states, features at unit points against the OpenCV/numpy
// reference (square roots, masks, mirror), its record written and read
// back against bytes packed by hand, and refused input.
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesSIFT.h"

#include "HLXFaceLib/Landmarks/VCascadedRegressionResult.h"
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesStateSIFT.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/HLXFaceLib/Landmarks/PoseIndexedSiftReference.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

using HLXFaceLib::VCascadedRegressionResult;
using HLXFaceLib::VPoseIndexedFeaturesBase;
using HLXFaceLib::VPoseIndexedFeaturesSIFT;
using HLXFaceLib::VPoseIndexedFeaturesStateBase;
using HLXFaceLib::VPoseIndexedFeaturesStateSIFT;
using HLXVisionLib::VArray;
using HLXVisionLib::VFile;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace {

// A repeatable textured picture. The seed shifts the values by 13 per step modulo 256, so two
// seeds give different pictures of the same size, as the reuse test needs.
VImage grey(unsigned n, unsigned seed)
{
    VImage im(n, n, 1);
    for (unsigned r = 0; r < n; ++r)
        for (unsigned c = 0; c < n; ++c)
            im.set(r, c, 0, (r * r * 3 + c * 7 + seed * 13 + r * c) % 256);
    return im;
}

// A state that is not a SIFT state.
class OtherState : public VPoseIndexedFeaturesStateBase
{
public:
    // Derives from the base alone, so a cast to the SIFT state fails although the object is a
    // valid state with a picture and a width of 8.
    OtherState() : VPoseIndexedFeaturesStateBase(VImage(8, 8, 1), 8) {}
    std::string inq_feature_type() const override { return "Other"; }
    void set_fast_mode(bool) override {}
};

TEST(PoseIndexedFeaturesSift, FactoryAndDefaults)
{
    const auto f = VPoseIndexedFeaturesBase::new_instance("SIFT");
    ASSERT_TRUE(f);
    const auto* s = dynamic_cast<const VPoseIndexedFeaturesSIFT*>(f.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->inq_new_image_width(), -1);
    EXPECT_EQ(s->inq_descriptor_region_size(), 16);
    EXPECT_EQ(s->inq_no_descriptors_per_point(), 1);
    EXPECT_TRUE(s->inq_sqrt_flag());
    EXPECT_FALSE(s->inq_descriptor_mask());
    EXPECT_FALSE(VPoseIndexedFeaturesBase::new_instance("HOG"));
    // The factory's names are matched by case, so a stored or configured name must be spelt
    // exactly "SIFT".
    EXPECT_FALSE(VPoseIndexedFeaturesBase::new_instance("sift"));
    EXPECT_EQ(VPoseIndexedFeaturesBase::inq_object_types(), std::vector<std::string>{"SIFT"});
}

TEST(PoseIndexedFeaturesSift, DimensionWarnsEveryCall)
{
    VPoseIndexedFeaturesSIFT f;
    f.set_no_descriptors_per_point(3);
    facepictures::WarningTexts warnings;
    // 3 descriptors of 128 values give 384. It is called twice because the warning must come with
    // both calls, not just the first.
    EXPECT_EQ(f.inq_feature_dim_per_point(), 384);
    EXPECT_EQ(f.inq_feature_dim_per_point(), 384);
    EXPECT_EQ(warnings.count_containing("always returns the same value"), 2);
}

TEST(PoseIndexedFeaturesSift, StatesAreReusedByWidth)
{
    const VCascadedRegressionResult result;
    VPoseIndexedFeaturesSIFT own;  // -1: the crop's width
    const auto s128 = own.initialise_state(grey(128, 1), nullptr, result);
    ASSERT_TRUE(s128);
    EXPECT_EQ(s128->inq_image_width(), 128);
    // Same width, another picture: kept as it is.
    EXPECT_EQ(own.initialise_state(grey(128, 2), s128, result), s128);
    // Another crop width: a new state.
    const auto s100 = own.initialise_state(grey(100, 1), s128, result);
    EXPECT_NE(s100, s128);
    EXPECT_EQ(s100->inq_image_width(), 100);

    VPoseIndexedFeaturesSIFT w64;
    w64.set_new_image_width(64);
    // The old state is 128 wide like the crop, but the requested 64 decides, so it cannot be kept.
    const auto a = w64.initialise_state(grey(128, 1), s128, result);
    EXPECT_NE(a, s128);
    EXPECT_EQ(a->inq_image_width(), 64);
    // A state asked for 64 serves any crop for 64.
    EXPECT_EQ(w64.initialise_state(grey(100, 3), a, result), a);
    // A state of another kind is replaced.
    const auto other = std::make_shared<OtherState>();
    const auto b = w64.initialise_state(grey(128, 1), other, result);
    // The state's type string is the class name of the feature set, not the factory's short name
    // "SIFT".
    EXPECT_EQ(b->inq_feature_type(), "VPoseIndexedFeaturesSIFT");
}

TEST(PoseIndexedFeaturesSift, NarrowCropWarnsOncePerState)
{
    const VCascadedRegressionResult result;
    VPoseIndexedFeaturesSIFT f;
    // Wider than the 90-pixel crop on purpose: the crop is not enlarged, and the state falls back
    // to the crop's width.
    f.set_new_image_width(200);
    facepictures::WarningTexts warnings;
    const auto s = f.initialise_state(grey(90, 1), nullptr, result);
    // Reuse has to allow for the reduced width. Comparing the state's 90 with the requested 200
    // would build a new state and warn again on this call.
    EXPECT_EQ(f.initialise_state(grey(90, 1), s, result), s);
    EXPECT_EQ(warnings.count_containing("new_image_width greater than original image width"), 1);
    EXPECT_EQ(s->inq_image_width(), 90);
}

TEST(PoseIndexedFeaturesSift, FeaturesAtUnitPointsMatchTheReference)
{
    const cv::Mat crop = siftref::astronaut_face();
    KYTEST_REQUIRE(!crop.empty(), "astronaut.png (python3-skimage) is not installed");
    kytest::ScratchDir dir;
    const std::string png = dir.file("face.png");
    ASSERT_TRUE(cv::imwrite(png, crop));
    const VCascadedRegressionResult result;
    VPoint2DVec unit;
    // Fractions of the crop's sides. The factor 140 below turns them into pixels for the
    // reference, (0.5, 0.61) into (70, 85.4), so it has to agree with the size of the crop.
    const std::vector<std::pair<double, double>> u = {{0.37, 0.44}, {0.63, 0.43}, {0.5, 0.61}, {0.51, 0.77}};
    std::vector<std::pair<double, double>> px;
    for (const auto& p : u) {
        unit.push_back(VPoint2D(p.first, p.second));
        px.push_back({p.first * 140, p.second * 140});
    }
    // One entry per descriptor value over all the points, 4 * 128 = 512, not one set of 128 shared
    // by them. Entries 0, 3, ... 510 are set, which makes 171.
    std::vector<int> mask(u.size() * 128, 0);
    for (size_t i = 0; i < mask.size(); i += 3)
        mask[i] = 1;
    siftref::Query sq, plain, masked;
    sq.points = plain.points = masked.points = px;
    // Has to equal the region size given to the feature set below, or the two sides describe
    // different squares.
    sq.size = plain.size = masked.size = 18;
    sq.sqrt = true;
    masked.sqrt = true;
    masked.mask = mask;
    std::string error;
    const auto want = siftref::reference(png, {sq, plain, masked}, &error);
    ASSERT_TRUE(error.empty()) << error;

    VPoseIndexedFeaturesSIFT f;
    f.set_descriptor_region_size(18);
    // One state serves the three calls below. The square root and the mask are settings of the
    // feature set applied when features are computed, so changing them needs no new state.
    const std::shared_ptr<const VPoseIndexedFeaturesStateBase> state =
        f.initialise_state(siftref::to_vimage(crop), nullptr, result);
    const VArray with_sqrt = f.compute_features(state, unit, false);
    f.set_sqrt_flag(false);
    const VArray without = f.compute_features(state, unit, false);
    // The mask is an image of a single column, with one row for each of the 512 values.
    VImage m(unsigned(mask.size()), 1);
    for (size_t i = 0; i < mask.size(); ++i)
        m.set(unsigned(i), 0, 0, mask[i]);
    f.set_descriptor_mask(std::make_shared<VImage>(m));
    // Switched back on because the masked reference query takes square roots as well.
    f.set_sqrt_flag(true);
    const VArray with_mask = f.compute_features(state, unit, false);
    // In the order of the queries given to the reference: square roots, plain, masked.
    const VArray* got[] = {&with_sqrt, &without, &with_mask};
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(got[k]->inq_no_elements(), want[k].size()) << k;
        for (size_t i = 0; i < want[k].size(); ++i)
            ASSERT_NEAR(got[k]->inq_data_ptr()[i], want[k][i], 1e-9) << k << " " << i;
    }
    EXPECT_EQ(without.inq_no_elements(), 512u);
    // Masked-out values are removed rather than set to 0, so the result gets shorter and its
    // positions no longer follow the 128 per point.
    EXPECT_EQ(with_mask.inq_no_elements(), 171u);  // every third of 512 bytes
}

TEST(PoseIndexedFeaturesSift, SquareRootOfQuarterIsHalfAndZeroStays)
{
    // A picture with one vertical step: the descriptor of a point away from
    // it is all zeros, and a cell with the whole gradient mass of one bin
    // holds a known share.
    VImage im(40, 40, 1);
    for (unsigned r = 0; r < 40; ++r)
        for (unsigned c = 20; c < 40; ++c)
            im.set(r, c, 0, 200);
    const VCascadedRegressionResult result;
    VPoseIndexedFeaturesSIFT f;
    const std::shared_ptr<const VPoseIndexedFeaturesStateBase> state = f.initialise_state(im, nullptr, result);
    // The 16-pixel square around (6, 20) ends well to the left of the step's gradient in columns
    // 19 and 20. With no gradient in it the descriptor's total is 0, and scaling by that total
    // must give zeros, not NaN.
    VPoint2DVec far;
    far.push_back(VPoint2D(6.0 / 40, 20.0 / 40));
    const VArray z = f.compute_features(state, far, false);
    ASSERT_EQ(z.inq_no_elements(), 128u);
    for (unsigned i = 0; i < 128; ++i)
        EXPECT_EQ(z.inq_data_ptr()[i], 0.0);
    // A 16-pixel square around (17, 20) starts at column 8: its third column
    // of cells sums columns 17 to 20, which hold the step's whole gradient
    // (columns 19 and 20), all in the bin of a gradient to the right; each
    // of its four rows of cells holds a quarter: square root 0.5.
    VPoint2DVec on;
    on.push_back(VPoint2D(17.0 / 40, 20.0 / 40));
    f.set_sqrt_flag(false);
    const VArray q = f.compute_features(state, on, false);
    f.set_sqrt_flag(true);
    const VArray s = f.compute_features(state, on, false);
    // Four quarters add up to 1, so the plain values are shares of the descriptor's total. The
    // other 124 values must be exactly 0: a descriptor that spread gradient over neighbouring
    // cells or bins would fail here.
    int quarters = 0;
    for (unsigned i = 0; i < 128; ++i) {
        if (std::abs(q.inq_data_ptr()[i] - 0.25) < 1e-12) {
            ++quarters;
            EXPECT_NEAR(s.inq_data_ptr()[i], 0.5, 1e-12);
        } else {
            EXPECT_EQ(q.inq_data_ptr()[i], 0.0) << i;
            EXPECT_EQ(s.inq_data_ptr()[i], 0.0) << i;
        }
    }
    EXPECT_EQ(quarters, 4);
}

TEST(PoseIndexedFeaturesSift, WrongStateOrShortMaskGivesEmptyColumns)
{
    VPoseIndexedFeaturesSIFT f;
    VPoint2DVec pts;
    for (int i = 0; i < 10; ++i)
        pts.push_back(VPoint2D(0.1 * i, 0.5));
    facepictures::WarningTexts warnings;
    EXPECT_TRUE(f.compute_features(std::make_shared<OtherState>(), pts, false).inq_is_empty());
    // A null state is refused in the same way as one of the wrong kind, with the same warning, so
    // the count below is 2.
    EXPECT_TRUE(f.compute_features(nullptr, pts, false).inq_is_empty());
    EXPECT_EQ(warnings.count_containing("state doesn't have the right type"), 2);
    const VCascadedRegressionResult result;
    const std::shared_ptr<const VPoseIndexedFeaturesStateBase> state = f.initialise_state(grey(64, 1), nullptr, result);
    EXPECT_EQ(f.compute_features(state, pts, false).inq_no_elements(), 1280u);
    // 9 * 128 = 1152 entries against the 1280 values of ten points. A mask that is too short
    // refuses the whole call instead of applying to the first nine points, and the warning ties
    // the empty result to the length.
    f.set_descriptor_mask(std::make_shared<VImage>(128 * 9, 1, 1));
    EXPECT_TRUE(f.compute_features(state, pts, false).inq_is_empty());
    EXPECT_EQ(warnings.count_containing("shorter than"), 1);
}

// The record packed by hand: four int32s, the mask image (columns, rows,
// layers, bytes, colour type) when present, the square-root flag.
QByteArray record(int width, int size, int per_point, const std::vector<unsigned char>* mask, bool sqrt_flag)
{
    QByteArray b;
    // Appends the lowest byte first whatever the machine's own order: 16 becomes 10 00 00 00 and
    // -1 becomes ff ff ff ff in hex. The conversion to unsigned keeps the shifts well defined for
    // -1, the default width.
    auto put = [&](int v) {
        for (int k = 0; k < 4; ++k)
            b.append(char((unsigned(v) >> (8 * k)) & 0xff));
    };
    put(width);
    put(size);
    put(per_point);
    put(mask ? 1 : 0);
    if (mask) {
        // The mask is one column wide, so its length goes into the row count. With n mask bytes
        // the whole record takes 36 + n bytes, and 20 without a mask.
        put(1);
        put(int(mask->size()));
        put(1);
        for (unsigned char c : *mask)
            b.append(char(c));
        put(0);
    }
    // The flag takes a full four bytes, like the numbers before it.
    put(sqrt_flag ? 1 : 0);
    return b;
}

TEST(PoseIndexedFeaturesSift, RecordsWrittenAsPackedAndReadBack)
{
    kytest::ScratchDir dir;
    // Values other than 0 and 1 show that mask bytes are stored as they are and not reduced to
    // flags. Six entries are enough, as no features are computed from this mask.
    const std::vector<unsigned char> bytes = {1, 0, 0, 7, 255, 0};
    struct Case {
        const char* what;
        int width, size, per_point;
        bool mask, sqrt_flag;
    };
    const Case cases[] = {{"defaults", -1, 16, 1, false, true},
                          {"sized", 96, 22, 2, false, false},
                          {"masked", 64, 12, 1, true, true}};
    for (const Case& c : cases) {
        VPoseIndexedFeaturesSIFT f;
        f.set_new_image_width(c.width);
        f.set_descriptor_region_size(c.size);
        f.set_no_descriptors_per_point(c.per_point);
        f.set_sqrt_flag(c.sqrt_flag);
        if (c.mask) {
            auto m = std::make_shared<VImage>(unsigned(bytes.size()), 1u, 1u);
            for (unsigned i = 0; i < bytes.size(); ++i)
                m->set(i, 0, 0, bytes[i]);
            // Set explicitly because the colour type is part of the record, and the hand-packed
            // one ends its mask with 0.
            m->set_color_type(0);
            f.set_descriptor_mask(m);
        }
        const std::string path = dir.file(std::string(c.what) + ".bin");
        {
            // The inner block ends the writer's life before the file's bytes are read, so that
            // nothing is left in a buffer.
            VFile out(path.c_str(), VFile::WRITE);
            ASSERT_TRUE(f.write(&out));
        }
        const QByteArray want = record(c.width, c.size, c.per_point, c.mask ? &bytes : nullptr, c.sqrt_flag);
        EXPECT_EQ(visiontest::file_bytes(path), want) << c.what;
        VPoseIndexedFeaturesSIFT back;
        VFile in(path.c_str(), VFile::READ);
        ASSERT_TRUE(back.read(&in)) << c.what;
        // In the masked case the two objects hold separate mask images, so equality has to compare
        // the masks' content and not their pointers.
        EXPECT_TRUE(back == f) << c.what;
    }
}

TEST(PoseIndexedFeaturesSift, CutRecordsFailAndAMasklessRecordKeepsTheMask)
{
    kytest::ScratchDir dir;
    const std::vector<unsigned char> bytes = {3, 0, 9};
    const QByteArray full = record(50, 14, 1, &bytes, false);
    // The full record is 39 bytes, so the cuts run 0, 3, ... 36, from an empty file to one that
    // holds a single byte of the closing flag. They fall in the leading numbers, the mask's
    // header, the mask and the flag, and a read that ends early at these places must report
    // failure.
    for (int cut = 0; cut < full.size(); cut += 3) {
        const std::string path = dir.file("cut.bin");
        ASSERT_TRUE(visiontest::put_file_bytes(path, full.left(cut)));
        VPoseIndexedFeaturesSIFT f;
        VFile in(path.c_str(), VFile::READ);
        EXPECT_FALSE(f.read(&in)) << cut;
    }
    const std::string path = dir.file("nomask.bin");
    ASSERT_TRUE(visiontest::put_file_bytes(path, record(50, 14, 1, nullptr, false)));
    VPoseIndexedFeaturesSIFT f;
    // Reading a record without a mask leaves an earlier mask in place, and the check below
    // compares pointers to show it is the same image. An object meant to end up without a mask
    // must not hold one before the read.
    const auto keep = std::make_shared<VImage>(4u, 1u, 1u);
    f.set_descriptor_mask(keep);
    VFile in(path.c_str(), VFile::READ);
    ASSERT_TRUE(f.read(&in));
    EXPECT_EQ(f.inq_descriptor_mask(), keep);
    // The other fields do come from the record: 50 replaces the default -1, and false the default
    // true.
    EXPECT_EQ(f.inq_new_image_width(), 50);
    EXPECT_FALSE(f.inq_sqrt_flag());
}

}  // namespace
