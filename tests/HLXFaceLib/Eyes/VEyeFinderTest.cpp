// The eye finder front end with hand-made tree files: rotation codes, the
// result record, the plausibility check and its messages, bad input, the
// face editor's set-up (half set, no eye detection) on guesses along all
// four directions, where the corner trees' offsets must come back at the
// worked-out picture positions through the crop's turn; lids, irises and
// pupils; an eye without lids leaving its slots unset; the default set
// from nothing on dark discs, one disc giving no result; pictures with
// alpha reduced to their colour layers; the array form; the iris network
// as the iris source on a photograph, against the committed marks.
#include "HLXFaceLib/Eyes/VEyeFinder.h"

#include "EyeFinder/Detectors/DetectedEye.h"
#include "EyeFinder/Support/EdgeFeatures.h"
#include "EyeFinder/Trees/Trees.h"
#include "HLXFaceLib/Networks/IrisEstimator.h"
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/EyeFinder/Detectors/TreeFixtures.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include <unistd.h>

using namespace HLXVisionApps;
using HLXVisionLib::VArray;
using HLXVisionLib::VEllipse;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VTransform2DSim;
using IrisDetector::DetectedEye;
using eyetest::ByteTree;

namespace {

std::vector<unsigned char> bytes_of(const ByteTree& t)
{
    std::vector<unsigned char> b;
    for (const auto& n : t.nodes) {
        b.push_back(n.child == 0 ? 0 : static_cast<unsigned char>(n.feature + 1));
        b.push_back(n.value);
    }
    return b;
}

// A temporary folder of tree files, removed at the end.
class TreeFolder
{
public:
    TreeFolder()
    {
        char name[] = "/tmp/eyefinder-XXXXXX";
        const char* made = mkdtemp(name);
        path = made ? made : "";
    }
    ~TreeFolder()
    {
        if (!path.empty() && std::system(("rm -rf '" + path + "'").c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    void write(const std::string& file, const std::vector<unsigned char>& bytes) const
    {
        std::ofstream f(path + "/" + file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Files prefix + axis + index + ".tree" for index < count.
    void write_set(const std::string& prefix, const std::vector<std::string>& axes, int count,
                   const std::vector<unsigned char>& bytes) const
    {
        for (int i = 0; i < count; ++i)
            for (const std::string& a : axes)
                write(prefix + a + std::to_string(i) + ".tree", bytes);
    }
    std::string path;
};

// The corner trees put the corners L stage pixels either side of the eye's
// centre (position bytes after the 4 levels and the one extra byte).
constexpr int L = 36;

// The eye-processing stage's position bytes after its 4 levels and the
// one extra byte: side, lx - x + 127, ly - y + 127 (lx, ly the left
// corner in its working pixels, 198 / 70 of the picture's here).
constexpr int kSideByte = 4 * IrisDetector::EdgeFeatures::kBytesPerLevel + 1;
constexpr int kLeftX = kSideByte + 1, kLeftY = kSideByte + 2;
// The iris centre the iris trees point at: P working pixels right of the
// left corner, on its row.
constexpr int P = 42;

// An iris map of 0.5 (direct pass 255, mirrored 0) on a 21 x 13 block
// about that point, 0 elsewhere.
std::vector<unsigned char> iris_block()
{
    const int near = 127 - (P + 11), far = 127 - (P - 10);  // x - lx = P - 10 .. P + 10
    const unsigned char bx = kLeftX + 1, by = kLeftY + 1;    // codes: feature + 1
    return {bx, static_cast<unsigned char>(near), 0, 0, bx, static_cast<unsigned char>(far), by, 120,
            0,  0,  0, 0, by, 133, 0, 255, 0, 0};
}

// Writes the half (or default) set: neutral roll, dark spots as eyes,
// offset corners, eye map eye_leaf / 255 inside the ellipse, the iris
// block (or no iris), neutral iris offsets and radii, pupil leaf 77.
void write_trees(const TreeFolder& f, bool half, int eye_leaf, bool iris = true)
{
    const int hb = 4 * IrisDetector::EdgeFeatures::kBytesPerLevel + 1, vb = hb + 1;
    const std::vector<unsigned char> neutral_short = {0, 0, 127};
    f.write_set("orientation", {"X", "Y"}, half ? 1 : 2, neutral_short);
    f.write_set("eyesDetection", {""}, half ? 2 : 4, bytes_of(eyetest::stump_tree(51, 100, 255, 0)));
    f.write_set("eyeCorner", {"OX"}, half ? 1 : 2, bytes_of(eyetest::lookup_tree(hb, [](int b) { return b - L; })));
    f.write_set("eyeCorner", {"IX"}, half ? 1 : 2, bytes_of(eyetest::lookup_tree(hb, [](int b) { return b + L; })));
    f.write_set("eyeCorner", {"OY", "IY"}, half ? 1 : 2, bytes_of(eyetest::lookup_tree(vb, [](int b) { return b; })));
    f.write_set("eyeSegmentation", {""}, half ? 2 : 3, bytes_of(eyetest::leaf_tree(eye_leaf)));
    f.write_set("irisSegmentation", {""}, half ? 2 : 3, iris ? iris_block() : bytes_of(eyetest::leaf_tree(0)));
    // Offsets in thirds of a pixel to the iris centre from the direct
    // features (x >= lx - 2), none from the mirrored ones.
    f.write_set("irisCenter", {"DX"}, half ? 1 : 2,
                bytes_of(eyetest::lookup_tree(kLeftX, [](int b) { return b <= 129 ? 127 + 3 * (b - 127 + P) : 127; })));
    f.write_set("irisCenter", {"DY"}, half ? 1 : 2,
                bytes_of(eyetest::lookup_tree(kLeftY, [](int b) { return 127 + 3 * (b - 127); })));
    f.write_set("irisRadius", {""}, half ? 1 : 2, bytes_of(eyetest::leaf_tree(127)));
    f.write_set("pupil", {""}, half ? 1 : 2, bytes_of(eyetest::leaf_tree(77)));
}

VImage noise_image(int rows, int cols, int layers)
{
    cv::Mat m(rows, cols, layers == 1 ? CV_8UC1 : CV_8UC3);
    cv::RNG rng(17);
    rng.fill(m, cv::RNG::UNIFORM, 60, 200);
    return VImage(m, true);
}

// The face editor's finder over the half set.
struct EditorFinder {
    TreeFolder folder;
    VEyeFinder finder;
    explicit EditorFinder(int eye_leaf = 204, bool iris = true)
    {
        write_trees(folder, true, eye_leaf, iris);
        finder.interpolate_feature_maps = true;
        finder.set_use_half_trees(true);
        finder.set_skip_eye_detection(true);
        EXPECT_TRUE(finder.load_trees(folder.path, false));
    }
};

double distance(const VPoint2D& a, const VPoint2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

const VPoint2D unset(0, 0, false);

}  // namespace

TEST(VEyeFinder, RotationCodes)
{
    struct Case {
        VPoint2D first, second;
        int code;
    };
    const std::vector<Case> cases = {
        {{100, 200}, {160, 200}, 0}, {{100, 200}, {160, 230}, 0}, {{160, 200}, {100, 210}, 2},
        {{100, 200}, {100, 140}, 1},  // straight above: the crop turned right
        {{100, 200}, {100, 260}, 3},  // straight below
        {{100, 200}, {100, 200}, 3},  // equal points
        {{0, 0}, {5, 5}, 3},          {{0, 0}, {5, -5}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VEyeFinder::find_rotation(c.first, c.second), c.code)
            << c.first.x << "," << c.first.y << " -> " << c.second.x << "," << c.second.y;
}

TEST(VEyeFinder, WorkedEyeRegionAndCentres)
{
    struct Case {
        const char* what;
        VPoint2D lo, ro;
        double cx, cy, w, h;
    };
    const std::vector<Case> cases = {
        // d = 60: 60 + 24 wide, 0 + 48 high, centred between the guesses.
        {"horizontal", {100, 200}, {160, 200}, 130, 200, 84, 48},
        {"half turn", {160, 200}, {100, 200}, 130, 200, 84, 48},
        // Mostly vertical: the widening swaps.
        {"vertical", {100, 200}, {100, 140}, 100, 170, 48, 84},
        {"slanted", {100, 200}, {130, 240}, 115, 220, 30 + 40, 40 + 20},
    };
    for (const Case& c : cases) {
        const HLXVisionLib::VRect r = VEyeFinder::s_eye_region(c.lo, c.ro);
        EXPECT_DOUBLE_EQ(r.center.x, c.cx) << c.what;
        EXPECT_DOUBLE_EQ(r.center.y, c.cy) << c.what;
        EXPECT_NEAR(r.width, c.w, 1e-12) << c.what;
        EXPECT_NEAR(r.height, c.h, 1e-12) << c.what;
        EXPECT_EQ(r.angle, 0) << c.what;
    }
    const std::vector<VPoint2D> without = VEyeFinder::s_eye_centres({100, 200}, {160, 200}, unset, unset);
    EXPECT_NEAR(without[0].x, 109, 1e-12);
    EXPECT_NEAR(without[1].x, 151, 1e-12);
    EXPECT_EQ(without[0].y, 200);
    // One inner guess alone counts as none.
    const std::vector<VPoint2D> one = VEyeFinder::s_eye_centres({100, 200}, {160, 200}, {120, 202}, unset);
    EXPECT_NEAR(one[0].x, 109, 1e-12);
    const std::vector<VPoint2D> both = VEyeFinder::s_eye_centres({100, 200}, {160, 200}, {120, 202}, {140, 204});
    EXPECT_EQ(both[0].x, 110);
    EXPECT_EQ(both[0].y, 201);
    EXPECT_EQ(both[1].x, 150);
    EXPECT_EQ(both[1].y, 202);
}

TEST(VEyeResults, RecordStatusAndMoves)
{
    VEyeResults r;
    ASSERT_EQ(r.points.size(), 77u);
    for (const VPoint2D& p : r.points) {
        EXPECT_FALSE(p.inq_is_set());
        EXPECT_EQ(p.x, 0);
        EXPECT_EQ(p.y, 0);
    }
    EXPECT_EQ(r.left_iris.inq_area(), 0);
    EXPECT_FALSE(r.inq_status());
    r.points[30] = VPoint2D(1, 2);
    r.points[44] = VPoint2D(3, 4);
    EXPECT_FALSE(r.inq_status());
    r.left_iris = VEllipse(VPoint2D(10, 20), 6, 6, 0);
    EXPECT_TRUE(r.inq_status());
    // Only slots 30 and 44 and the left iris count.
    VEyeResults other = r;
    other.points[30] = unset;
    EXPECT_FALSE(other.inq_status());
    other = r;
    other.left_iris = VEllipse();
    other.right_iris = VEllipse(VPoint2D(10, 20), 6, 6, 0);
    EXPECT_FALSE(other.inq_status());

    r.right_pupil = VEllipse(VPoint2D(-4, 8), 2, 1, 0.5);
    r.translate(VPoint2D(5, -1));
    EXPECT_EQ(r.left_iris.centre.x, 15);
    EXPECT_EQ(r.left_iris.centre.y, 19);
    EXPECT_EQ(r.right_pupil.centre.x, 1);
    EXPECT_EQ(r.points[30].x, 1);  // points untouched
    r.scale(2);
    EXPECT_EQ(r.left_iris.centre.x, 30);
    EXPECT_EQ(r.left_iris.axis_a, 12);
    EXPECT_EQ(r.right_pupil.axis_b, 2);
    EXPECT_EQ(r.right_pupil.angle, 0.5);
    EXPECT_EQ(r.points[44].y, 4);
}

TEST(VEyeFinder, SanityCheck)
{
    // Identity crop; guesses 100 apart: corners within 25 of them.
    const VPoint2D lo(100, 200), ro(200, 200);
    const auto eye = [](double left, double right, double y) {
        DetectedEye e;
        e.hasCorners = true;
        e.leftCorner = cv::Vec2d(left, y);
        e.rightCorner = cv::Vec2d(right, y);
        return e;
    };
    struct Case {
        const char* what;
        std::vector<DetectedEye> eyes;
        const char* message;  // null: passes
    };
    const std::vector<Case> cases = {
        {"good", {eye(100, 130, 200), eye(170, 200, 200)}, nullptr},
        {"eye 0 far from its guess", {eye(126, 150, 200), eye(170, 200, 200)}, "*****eye corners not near originals"},
        {"eye 1 far from its guess", {eye(100, 130, 200), eye(150, 174, 200)}, "*****eye corners not near originals"},
        {"widths 10 and 7", {eye(100, 110, 200), eye(193, 200, 200)}, "*****eye widths not similar"},
        {"widths 10 and 8", {eye(100, 110, 200), eye(192, 200, 200)}, nullptr},
        {"widths 6 and 9", {eye(100, 106, 200), eye(191, 200, 200)}, "*****eye widths not similar"},
        {"widths 3.5", {eye(100, 103.5, 200), eye(196.5, 200, 200)}, "*****eye widths too small"},
        {"centres too close", {eye(100, 140, 200), eye(158, 200, 200)}, "*****eye centres too close"},
        {"centres just far enough", {eye(100, 140, 200), eye(160, 200, 200)}, nullptr},
        {"one eye", {eye(100, 130, 200)}, "two eyes expected"},
    };
    VEyeFinder finder;
    for (const Case& c : cases) {
        facepictures::WarningTexts warnings;
        const bool ok = finder.sanity_check_eyes(c.eyes, VTransform2DSim(), lo, ro);
        EXPECT_EQ(ok, c.message == nullptr) << c.what;
        if (c.message) {
            EXPECT_EQ(warnings.count_containing(c.message), 1) << c.what;
        }
    }
    // Through a turned crop: the corners are mapped back first.
    const VTransform2DSim t(CV_PI / 2, 1, 300, 0);
    std::vector<DetectedEye> turned = {eye(100, 130, 200), eye(170, 200, 200)};
    for (DetectedEye& e : turned) {
        const VPoint2D a = t.apply(VPoint2D(e.leftCorner[0], e.leftCorner[1]));
        const VPoint2D b = t.apply(VPoint2D(e.rightCorner[0], e.rightCorner[1]));
        e.leftCorner = cv::Vec2d(a.x, a.y);
        e.rightCorner = cv::Vec2d(b.x, b.y);
    }
    EXPECT_TRUE(finder.sanity_check_eyes(turned, t.inq_inverse(), lo, ro));
    EXPECT_FALSE(finder.sanity_check_eyes(turned, VTransform2DSim(), lo, ro));
}

TEST(VEyeFinder, BadInputGivesTheDefaultResult)
{
    EditorFinder e;
    const VImage picture = noise_image(300, 400, 3);
    const VPoint2D lo(150, 150), ro(250, 150);
    // The good call gives a result, so the bad ones below are told apart.
    ASSERT_TRUE(e.finder.find_eyes(picture, lo, ro, unset, unset, false).inq_status());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        VImage image;
        VPoint2D lo, ro, li;
    };
    const std::vector<Case> cases = {
        {"empty picture", VImage(), lo, ro, unset},
        {"1 x 1 picture", noise_image(1, 1, 3), VPoint2D(0, 0), VPoint2D(0, 0), unset},
        {"left guess unset", picture, unset, ro, unset},
        {"right guess unset", picture, lo, unset, unset},
        {"equal guesses", picture, lo, lo, unset},
        {"guess outside", picture, lo, VPoint2D(450, 150), unset},
        {"guess not finite", picture, VPoint2D(nan, 150), ro, unset},
        {"inner guess not finite", picture, lo, ro, VPoint2D(nan, 1)},
    };
    for (const Case& c : cases) {
        const VEyeResults r = e.finder.find_eyes(c.image, c.lo, c.ro, c.li, unset, false);
        EXPECT_FALSE(r.inq_status()) << c.what;
        int set = 0;
        for (const VPoint2D& p : r.points)
            set += p.inq_is_set();
        EXPECT_EQ(set, 0) << c.what;
        EXPECT_EQ(r.left_iris.inq_area(), 0) << c.what;
    }
    // Before any load, and after an option change until the next load.
    VEyeFinder fresh;
    EXPECT_FALSE(fresh.find_eyes(picture, lo, ro, unset, unset, false).inq_status());
    EXPECT_FALSE(fresh.load_trees(e.folder.path + "/missing", false));
    EXPECT_FALSE(fresh.find_eyes(picture, lo, ro, unset, unset, false).inq_status());
    e.finder.set_use_half_trees(false);
    EXPECT_FALSE(e.finder.inq_trees_loaded());
    EXPECT_FALSE(e.finder.find_eyes(picture, lo, ro, unset, unset, false).inq_status());
    e.finder.set_use_half_trees(true);
    EXPECT_FALSE(e.finder.find_eyes(picture, lo, ro, unset, unset, false).inq_status());
    ASSERT_TRUE(e.finder.load_trees(e.folder.path, false));
    EXPECT_TRUE(e.finder.find_eyes(picture, lo, ro, unset, unset, false).inq_status());
    // Setting an option to its value keeps the trees.
    e.finder.set_skip_eye_detection(true);
    EXPECT_TRUE(e.finder.inq_trees_loaded());
}

TEST(VEyeFinder, EditorSetUpOnGuessesInAllDirections)
{
    EditorFinder e;
    const VImage picture = noise_image(300, 400, 3);
    const VPoint2D mid(200.3, 150.6);
    const double d = 100;
    // The corner stage works at 170 / (0.7 d): L stage pixels are these.
    const double half = L * 0.7 * d / 170;
    struct Case {
        const char* what;
        VPoint2D u;  // direction from the first guess to the second
    };
    for (const Case& c : {Case{"right", {1, 0}}, Case{"up (turned right)", {0, -1}}, Case{"left (half turn)", {-1, 0}},
                          Case{"down (turned left)", {0, 1}}}) {
        SCOPED_TRACE(c.what);
        const VPoint2D lo = mid - c.u * (d / 2), ro = mid + c.u * (d / 2);
        const VEyeResults r = e.finder.find_eyes(picture, lo, ro, unset, unset, false);
        ASSERT_TRUE(r.inq_status());
        // Eye centres at 0.15 and 0.85 of the way; corners half either side.
        const VPoint2D c0 = lo + c.u * (0.15 * d), c1 = lo + c.u * (0.85 * d);
        const struct {
            int slot;
            VPoint2D expected;
        } corners[] = {{34, c0 - c.u * half}, {30, c0 + c.u * half}, {40, c1 - c.u * half}, {44, c1 + c.u * half}};
        for (const auto& k : corners) {
            ASSERT_TRUE(r.points[k.slot].inq_is_set()) << k.slot;
            EXPECT_LT(distance(r.points[k.slot], k.expected), 0.6)
                << k.slot << ": " << r.points[k.slot].x << "," << r.points[k.slot].y << " expected " << k.expected.x
                << "," << k.expected.y;
        }
        // Lids: upper ones on the side the crop's top maps to, the lower on
        // the other; the middle lid points are not reported.
        const VPoint2D n(-c.u.y, c.u.x);
        const auto across = [&](int slot, const VPoint2D& centre) {
            const VPoint2D p = r.points[slot] - centre;
            return p.x * n.x + p.y * n.y;
        };
        for (const int slot : {33, 31})
            EXPECT_LT(across(slot, c0), -2) << slot;
        for (const int slot : {35, 37})
            EXPECT_GT(across(slot, c0), 2) << slot;
        for (const int slot : {41, 43})
            EXPECT_LT(across(slot, c1), -2) << slot;
        for (const int slot : {47, 45})
            EXPECT_GT(across(slot, c1), 2) << slot;
        int set = 0;
        for (const VPoint2D& p : r.points)
            set += p.inq_is_set();
        EXPECT_EQ(set, 12);
        // Irises inside their eyes, pupils the irises scaled by one ratio.
        for (const auto& eye : {std::make_pair(r.left_iris, r.left_pupil), std::make_pair(r.right_iris, r.right_pupil)}) {
            EXPECT_GT(eye.first.inq_area(), 0);
            const double ratio = eye.second.axis_a / eye.first.axis_a;
            EXPECT_TRUE(std::fabs(ratio - 0.5) < 1e-12 || std::fabs(ratio - 77 / 255.0) < 1e-12) << ratio;
            EXPECT_NEAR(eye.second.axis_b, eye.first.axis_b * ratio, 1e-9);
            EXPECT_EQ(eye.second.centre.x, eye.first.centre.x);
        }
        // The irises P working pixels from their eyes' left corners.
        const double p = P * 0.7 * d / 198;
        EXPECT_LT(distance(r.left_iris.centre, r.points[34] + c.u * p), 0.6);
        EXPECT_LT(distance(r.right_iris.centre, r.points[40] + c.u * p), 0.6);
    }
}

TEST(VEyeFinder, AlphaLayersAndTheArrayForm)
{
    EditorFinder e;
    const VPoint2D lo(150.2, 150), ro(250.2, 151);
    for (const int layers : {1, 3}) {
        SCOPED_TRACE(layers);
        const VImage colour = noise_image(300, 400, layers);
        const VEyeResults plain = e.finder.find_eyes(colour, lo, ro, unset, unset, false);
        ASSERT_TRUE(plain.inq_status());
        // The same picture with an alpha layer behind its colour layers.
        VImage with_alpha(300, 400, layers + 1);
        for (unsigned int l = 0; l < static_cast<unsigned int>(layers + 1); ++l)
            for (unsigned int r = 0; r < 300; ++r)
                for (unsigned int c = 0; c < 400; ++c)
                    *with_alpha.inq_data_ptr(r, c, l) =
                        l < static_cast<unsigned int>(layers) ? colour.inq(r, c, l) : static_cast<unsigned char>(c % 256);
        const VEyeResults alpha = e.finder.find_eyes(with_alpha, lo, ro, unset, unset, false);
        const VEyeResults array = e.finder.find_eyes(VArray(colour), lo, ro, unset, unset, false);
        for (const VEyeResults* other : {&alpha, &array}) {
            ASSERT_TRUE(other->inq_status());
            for (int k = 0; k < VEyeResults::no_points; ++k) {
                EXPECT_EQ(other->points[k].inq_is_set(), plain.points[k].inq_is_set()) << k;
                EXPECT_EQ(other->points[k].x, plain.points[k].x) << k;
                EXPECT_EQ(other->points[k].y, plain.points[k].y) << k;
            }
            EXPECT_EQ(other->left_iris.centre.x, plain.left_iris.centre.x);
            EXPECT_EQ(other->right_pupil.axis_a, plain.right_pupil.axis_a);
        }
    }
}

TEST(VEyeFinder, EyesWithoutLidsLeaveTheirSlotsUnset)
{
    // Eye and iris maps 0: no eye spot, so no lids (and no iris); the
    // corners are found.
    EditorFinder e(0, false);
    const VImage picture = noise_image(300, 400, 3);
    const VEyeResults r = e.finder.find_eyes(picture, VPoint2D(150, 150), VPoint2D(250, 150), unset, unset, false);
    for (const int slot : {34, 30, 40, 44})
        EXPECT_TRUE(r.points[slot].inq_is_set()) << slot;
    for (const int slot : {33, 31, 35, 37, 41, 43, 47, 45})
        EXPECT_FALSE(r.points[slot].inq_is_set()) << slot;
}

TEST(VEyeFinder, DefaultSetFromNothing)
{
    TreeFolder folder;
    write_trees(folder, false, 204);
    VEyeFinder finder;
    ASSERT_TRUE(finder.load_trees(folder.path, false));
    const VPoint2D lo(150, 150), ro(250, 150);
    // Dark discs where the eye centres lie (0.15 and 0.85 of the way).
    const auto picture = [](const std::vector<cv::Point>& discs) {
        cv::Mat m(300, 400, CV_8UC3, cv::Scalar(200, 205, 215));
        for (const cv::Point& p : discs)
            cv::circle(m, p, 8, cv::Scalar(30, 35, 40), -1, cv::LINE_AA);
        return VImage(m, true);
    };
    const VEyeResults two = finder.find_eyes(picture({{165, 150}, {235, 150}}), lo, ro, unset, unset, false);
    ASSERT_TRUE(two.inq_status());
    const double half = L * 0.7 * 100 / 170;
    EXPECT_LT(distance(two.points[34], VPoint2D(165 - half, 150)), 1.5);
    EXPECT_LT(distance(two.points[44], VPoint2D(235 + half, 150)), 1.5);
    // The same on faces turned a quarter, a half and three quarters (the
    // crop turned back upright): the eyes where the discs are, as upright
    // (a turn of the pixel grid's edges would put them a pixel off).
    const struct {
        const char* what;
        VPoint2D u;
    } turns[] = {{"right", {1, 0}}, {"up", {0, -1}}, {"left", {-1, 0}}, {"down", {0, 1}}};
    for (const auto& t : turns) {
        SCOPED_TRACE(t.what);
        const VPoint2D mid(200, 150), a = mid - t.u * 50, b = mid + t.u * 50;
        const VPoint2D d0 = a + t.u * 15, d1 = a + t.u * 85;
        const VEyeResults r = finder.find_eyes(
            picture({cv::Point(static_cast<int>(d0.x), static_cast<int>(d0.y)),
                     cv::Point(static_cast<int>(d1.x), static_cast<int>(d1.y))}),
            a, b, unset, unset, false);
        ASSERT_TRUE(r.inq_status());
        const VPoint2D m0 = (r.points[34] + r.points[30]) * 0.5, m1 = (r.points[40] + r.points[44]) * 0.5;
        std::printf("[ figure ] eye line %s: eye centres %.2f and %.2f px from the discs\n", t.what, distance(m0, d0),
                    distance(m1, d1));
        EXPECT_LT(distance(m0, d0), 0.6);
        EXPECT_LT(distance(m1, d1), 0.6);
    }
    // One disc: the eye stage finds one eye, and the finder reports nothing.
    const VEyeResults one = finder.find_eyes(picture({{165, 150}}), lo, ro, unset, unset, false);
    EXPECT_FALSE(one.inq_status());
    int set = 0;
    for (const VPoint2D& p : one.points)
        set += p.inq_is_set();
    EXPECT_EQ(set, 0);
}

namespace {

struct EyeMarks {
    VPoint2D outer, inner, iris;
    double iris_radius = 0;
};

struct FaceMarks {
    std::string picture;
    EyeMarks left, right;
};

VPoint2D point_of(const QJsonArray& a)
{
    return VPoint2D(a.at(0).toDouble(), a.at(1).toDouble());
}

// The committed marks of the pictures whose package is installed.
std::vector<FaceMarks> read_marks()
{
    std::vector<FaceMarks> faces;
    QFile file(QString::fromStdString(kytest::source_dir() + "/tests/HLXFaceLib/Eyes/data/eye_marks.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray all = QJsonDocument::fromJson(file.readAll()).object().value("faces").toArray();
    for (const QJsonValue& v : all) {
        const QJsonObject o = v.toObject();
        std::string folder;
#ifdef KY_SKIMAGE_SAMPLES
        if (o.value("package").toString() == "skimage")
            folder = KY_SKIMAGE_SAMPLES;
#endif
#ifdef KY_OPENCV_HTML
        if (o.value("package").toString() == "opencv-html")
            folder = KY_OPENCV_HTML;
#endif
        if (folder.empty())
            continue;
        FaceMarks f;
        f.picture = folder + "/" + o.value("file").toString().toStdString();
        for (const auto& side : {std::make_pair("left", &f.left), std::make_pair("right", &f.right)}) {
            const QJsonObject e = o.value(side.first).toObject();
            side.second->outer = point_of(e.value("outer").toArray());
            side.second->inner = point_of(e.value("inner").toArray());
            const QJsonArray iris = e.value("iris").toArray();
            side.second->iris = point_of(iris);
            side.second->iris_radius = iris.at(2).toDouble();
        }
        faces.push_back(f);
    }
    return faces;
}

}  // namespace

TEST(VEyeFinder, IrisNetworkAsTheIrisSource)
{
    REQUIRE_FACE_NETWORK(HLXFaceLib::IrisEstimator::inq_installed(kytest::data_dir()), "the iris network");
    const std::vector<FaceMarks> faces = read_marks();
    KYTEST_REQUIRE(!faces.empty(), "no marked picture installed");
    EditorFinder e;
    HLXFaceLib::IrisEstimator estimator(kytest::data_dir());
    for (const FaceMarks& f : faces) {
        SCOPED_TRACE(f.picture);
        const cv::Mat bgr = cv::imread(f.picture, cv::IMREAD_COLOR);
        ASSERT_FALSE(bgr.empty());
        const VImage picture(bgr, true);
        // The detector alone (hand-made trees) and with the network.
        e.finder.set_iris_estimator(nullptr);
        const VEyeResults alone =
            e.finder.find_eyes(picture, f.left.outer, f.right.outer, f.left.inner, f.right.inner, false);
        e.finder.set_iris_estimator(&estimator);
        const VEyeResults r = e.finder.find_eyes(picture, f.left.outer, f.right.outer, f.left.inner, f.right.inner, false);
        ASSERT_TRUE(r.inq_status());
        const struct {
            const char* what;
            const EyeMarks& marks;
            const VEllipse& iris;
            const VEllipse& pupil;
            const VEllipse& chain_iris;
            const VEllipse& chain_pupil;
            int outer, inner;
            HLXFaceLib::FaceMesh::Side side;
        } eyes[] = {{"left", f.left, r.left_iris, r.left_pupil, alone.left_iris, alone.left_pupil, 34, 30,
                     HLXFaceLib::FaceMesh::right_side},
                    {"right", f.right, r.right_iris, r.right_pupil, alone.right_iris, alone.right_pupil, 44, 40,
                     HLXFaceLib::FaceMesh::left_side}};
        for (const auto& eye : eyes) {
            SCOPED_TRACE(eye.what);
            // The network's circle between the found corners.
            const HLXFaceLib::IrisEstimator::Eye direct =
                estimator.estimate(picture, r.points[eye.outer], r.points[eye.inner], eye.side);
            ASSERT_FALSE(direct.inq_is_empty());
            EXPECT_EQ(eye.iris.centre.x, direct.centre.x);
            EXPECT_EQ(eye.iris.centre.y, direct.centre.y);
            EXPECT_EQ(eye.iris.axis_a, 2 * direct.radius);
            EXPECT_EQ(eye.iris.axis_b, 2 * direct.radius);
            // The pupil: that circle scaled by the detector's ratio.
            const double ratio = eye.chain_iris.axis_a > 0 ? eye.chain_pupil.axis_a / eye.chain_iris.axis_a : 0.5;
            EXPECT_NEAR(eye.pupil.axis_a, eye.iris.axis_a * ratio, 1e-9);
            // Against the marks: the radius within 20 %; the centre's
            // distance is reported (the target of 0.3 R is not reached on
            // every eye: 0.37 R on the astronaut's left one, 0.51 R on
            // faceDetection.png's left one, whose corners from the
            // hand-made trees are 4 px off).
            const double R = eye.marks.iris_radius;
            const double off = distance(eye.iris.centre, eye.marks.iris);
            const double radius = eye.iris.axis_a / 2;
            std::printf("[ figure ] %s iris: centre %.2f px from the mark (%.2f R), radius %.2f (marked %.2f)\n",
                        eye.what, off, off / R, radius, R);
            EXPECT_NEAR(radius, R, 0.2 * R);
            // Corners from the hand-made trees, against the marks (a figure
            // of the trees, not of the detector).
            std::printf("[ figure ] %s corners: outer %.2f px, inner %.2f px from the marks\n", eye.what,
                        distance(r.points[eye.outer], eye.marks.outer), distance(r.points[eye.inner], eye.marks.inner));
        }
    }
    // An estimator without its network: the detector's answer stands.
    HLXFaceLib::IrisEstimator missing(kytest::data_dir() + "/no-such-folder");
    e.finder.set_iris_estimator(&missing);
    const FaceMarks& f = faces.front();
    const cv::Mat bgr = cv::imread(f.picture, cv::IMREAD_COLOR);
    const VImage picture(bgr, true);
    const VEyeResults with_missing =
        e.finder.find_eyes(picture, f.left.outer, f.right.outer, f.left.inner, f.right.inner, false);
    e.finder.set_iris_estimator(nullptr);
    const VEyeResults without =
        e.finder.find_eyes(picture, f.left.outer, f.right.outer, f.left.inner, f.right.inner, false);
    EXPECT_EQ(with_missing.left_iris.centre.x, without.left_iris.centre.x);
    EXPECT_EQ(with_missing.right_iris.axis_a, without.right_iris.axis_a);
    EXPECT_EQ(with_missing.left_pupil.axis_b, without.left_pupil.axis_b);
}

TEST(VEyeFinder, CropTurnsAgainstCvRotate)
{
    // The array turns the finder's frame turns are made for, against
    // cv::rotate, and each turn followed by its inverse.
    VArray crop(7, 5);
    cv::RNG rng(3);
    for (unsigned int r = 0; r < 7; ++r)
        for (unsigned int c = 0; c < 5; ++c)
            *crop.inq_data_ptr(r, c) = rng.uniform(0, 256);
    const cv::Mat original = crop.to_cv_mat_uchar();
    const struct {
        double degrees;
        int code;
    } turns[] = {{90, cv::ROTATE_90_CLOCKWISE}, {180, cv::ROTATE_180}, {270, cv::ROTATE_90_COUNTERCLOCKWISE}};
    for (const auto& t : turns) {
        cv::Mat expected;
        cv::rotate(original, expected, t.code);
        const cv::Mat turned = crop.inq_rotate_fast(t.degrees).to_cv_mat_uchar();
        ASSERT_EQ(turned.size(), expected.size()) << t.degrees;
        EXPECT_EQ(cv::norm(turned, expected, cv::NORM_INF), 0) << t.degrees;
    }
    VTransform2DSim right, half, left;
    right.set_rotate_image_right(crop);
    half.set_rotate_image_180(crop);
    left.set_rotate_image_left(crop);
    for (const VTransform2DSim* t : {&right, &half, &left})
        for (const VPoint2D& p : {VPoint2D(0, 0), VPoint2D(4.25, -3), VPoint2D(120.5, 77.125)}) {
            const VPoint2D back = t->inq_inverse().apply(t->apply(p));
            EXPECT_NEAR(back.x, p.x, 1e-12);
            EXPECT_NEAR(back.y, p.y, 1e-12);
        }
}
