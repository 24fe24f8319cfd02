/*
 * Checks the FAST, GFTT, ORB and random keypoint detectors, partly against Python's cv2 or OpenCV
 * called directly. For the cv2 comparison a script is assembled, run as a separate process on the
 * same picture, parsed and matched by index, so the order of the keypoints counts as well as their
 * values. Settings reach a detector through its fields, set_parameter, XML or the parameter
 * search, and the later tests read them back from the fields. The search has a fixed order:
 * register_opt_parameters fills opt_params, states are chosen there, and
 * update_from_opt_parameters copies them back.
 */
#include "HLXVisionLib/Features/VKeypointBase.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Features/VKeypointFAST.h"
#include "HLXVisionLib/Features/VKeypointGFTT.h"
#include "HLXVisionLib/Features/VKeypointORB.h"
#include "HLXVisionLib/Features/VKeypointRandom.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <climits>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// An empty image stands both for a sample that is not installed and for one that cannot be
// decoded, since cv::imread returns an empty Mat instead of throwing. Callers test for it before
// detecting.
VImage load_box(bool colour)
{
    const std::string path = visiontest::opencv_sample("box.png");
    if (path.empty())
        return VImage();
    const cv::Mat m = cv::imread(path, colour ? cv::IMREAD_COLOR : cv::IMREAD_GRAYSCALE);
    if (m.empty())
        return VImage();
    return VImage(m, true);
}

// cv2's keypoints for the script's detector on box.png, one line each:
// x y size angle response octave.
std::vector<std::vector<double>> cv2_keypoints(const std::string& detect)
{
    const QString python = visiontest::python_with_numpy();
    const std::string path = visiontest::opencv_sample("box.png");
    // The detect text lands between loading img and printing, so it must leave its keypoints in kp
    // and end with a line break, or the for line would join its last statement. Nine significant
    // digits are enough to carry a float through text unchanged.
    const std::string script = "import sys, cv2, numpy as np\n"
                               "img = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)\n"
                               + detect
                               + "for k in kp:\n"
                                 "    print('%.9g %.9g %.9g %.9g %.9g %d' % (k.pt[0], k.pt[1], k.size, k.angle, "
                                 "k.response, k.octave))\n";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", QString::fromStdString(script), QString::fromStdString(path)});
    std::vector<std::vector<double>> out;
    if (r.code != 0) {
        ADD_FAILURE() << r.err;
        return out;
    }
    std::istringstream in(r.out);
    std::vector<double> row(6);
    while (in >> row[0] >> row[1] >> row[2] >> row[3] >> row[4] >> row[5])
        out.push_back(row);
    return out;
}

// ASSERT_EQ returns from this helper alone, not from the calling test, and keeps the loop from
// reading past the end of the shorter list.
void expect_same_keypoints(const std::vector<VKeypoint>& ours, const std::vector<std::vector<double>>& theirs)
{
    ASSERT_EQ(ours.size(), theirs.size());
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_NEAR(ours[i].x, theirs[i][0], 1e-4) << i;
        EXPECT_NEAR(ours[i].y, theirs[i][1], 1e-4) << i;
        EXPECT_NEAR(ours[i].size, theirs[i][2], 1e-4) << i;
        EXPECT_NEAR(ours[i].angle, theirs[i][3], 1e-3) << i;
        // The allowance grows with the size of the response: at 100 it is about 1e-4, near 0 it is
        // 1e-6.
        EXPECT_NEAR(ours[i].response, theirs[i][4], 1e-6 * (1 + std::fabs(theirs[i][4]))) << i;
        EXPECT_EQ(ours[i].octave, static_cast<int>(theirs[i][5])) << i;
        EXPECT_TRUE(ours[i].inq_is_set());
    }
}

bool have_references()
{
    return !visiontest::python_with_numpy().isEmpty() && !visiontest::opencv_sample("box.png").empty();
}

}  // namespace

// The three OpenCV-backed detectors give what cv2 gives with the same
// settings on opencv-doc's box.png, in OpenCV's order. The FAST threshold
// 20.9 detects with 20; GFTT is refined by cornerSubPix.
TEST(VKeypointBaseTest, DetectorsEqualCv2OnBox)
{
    KYTEST_REQUIRE(have_references(), "no Python with cv2 or no opencv-doc");
    const VImage grey = load_box(false);
    ASSERT_FALSE(grey.inq_is_empty());

    VKeypointFAST fast;
    fast.set_parameter(FAST_THRESHOLD, 20.9);
    const std::vector<VKeypoint> fast_keys = fast.inq_keypoints(grey);
    EXPECT_GT(fast_keys.size(), 100u);
    expect_same_keypoints(fast_keys, cv2_keypoints("kp = cv2.FastFeatureDetector_create(20, True, "
                                                   "cv2.FAST_FEATURE_DETECTOR_TYPE_9_16).detect(img)\n"));

    VKeypointGFTT gftt;
    // Just max_corners is changed. The other numbers in the script, 0.01, 1.0, 3, False and 0.04,
    // spell out the defaults, so a changed default in VKeypointGFTT makes the comparison fail. The
    // script moves k.pt alone during refinement; the responses stay those of the unrefined
    // corners.
    gftt.max_corners = 300;
    const std::vector<VKeypoint> gftt_keys = gftt.inq_keypoints(grey);
    EXPECT_EQ(gftt_keys.size(), 300u);
    expect_same_keypoints(
        gftt_keys,
        cv2_keypoints("kp = cv2.GFTTDetector_create(300, 0.01, 1.0, 3, False, 0.04).detect(img)\n"
                      "pts = np.array([k.pt for k in kp], np.float32).reshape(-1, 1, 2)\n"
                      "pts = cv2.cornerSubPix(img, pts, (5, 5), (-1, -1), "
                      "(cv2.TERM_CRITERIA_COUNT + cv2.TERM_CRITERIA_EPS, 40, 0.001))\n"
                      "for k, p in zip(kp, pts.reshape(-1, 2)): k.pt = (float(p[0]), float(p[1]))\n"));

    VKeypointORB orb;
    // 3.7 is cut to 3, the sixth argument of ORB_create in the script. The other arguments stand
    // for the settings a new VKeypointORB starts with.
    orb.set_parameter(ORB_NO_COMPARISON_POINTS, 3.7);
    const std::vector<VKeypoint> orb_keys = orb.inq_keypoints(grey);
    EXPECT_GT(orb_keys.size(), 100u);
    expect_same_keypoints(orb_keys, cv2_keypoints("kp = cv2.ORB_create(500, 1.2, 8, 31, 0, 3, cv2.ORB_HARRIS_SCORE, "
                                                  "31, 20).detect(img)\n"));
}

// A colour image is turned grey into the working image first; a grey image
// is used directly and leaves the working image alone.
TEST(VKeypointBaseTest, ColourImagesAreConvertedToGrey)
{
    const VImage colour = load_box(true);
    KYTEST_REQUIRE(!colour.inq_is_empty(), "opencv-doc's box.png is not installed");
    ASSERT_EQ(colour.inq_no_layers(), 3u);
    // The grey reference is made from the colour picture by the library's own conversion. Loading
    // it with imread in greyscale could round some pixels differently, and the positions are
    // compared exactly.
    const VImage grey = colour.inq_rgb_to_gray();
    VKeypointFAST fast;
    fast.threshold = 30;
    const std::vector<VKeypoint> from_grey = fast.inq_keypoints(grey);
    // This check has to stand before the colour run, which fills working_image. The pointer
    // comparison after it shows that a grey image is handed on without a copy.
    EXPECT_TRUE(fast.working_image.inq_is_empty());
    EXPECT_EQ(fast.check_and_prepare_image(grey), &grey);
    const std::vector<VKeypoint> from_colour = fast.inq_keypoints(colour);
    EXPECT_EQ(fast.working_image.inq_no_layers(), 1u);
    ASSERT_EQ(from_colour.size(), from_grey.size());
    ASSERT_GT(from_grey.size(), 10u);
    for (size_t i = 0; i < from_grey.size(); ++i) {
        EXPECT_EQ(from_colour[i].x, from_grey[i].x);
        EXPECT_EQ(from_colour[i].y, from_grey[i].y);
    }
}

// Refinement on an image under 15 x 15 keeps OpenCV's unrefined corners
// with a warning; an image without corners gives nothing.
TEST(VKeypointBaseTest, GFTTSmallAndFlatImages)
{
    // A white 4 x 4 square, rows and columns 4 to 7, gives corners to find in a picture too small
    // to refine. The limit follows from cornerSubPix, which needs twice the half window plus 5
    // pixels per side: 2 * 5 + 5 = 15.
    VImage small(12, 12);
    for (unsigned int r = 0; r < 12; ++r)
        for (unsigned int c = 0; c < 12; ++c)
            small.set(r, c, (r >= 4 && r < 8 && c >= 4 && c < 8) ? 255 : 0);
    VKeypointGFTT gftt;
    std::vector<VKeypoint> keys;
    {
        visiontest::Messages log;
        keys = gftt.inq_keypoints(small);
        EXPECT_TRUE(log.has("VKeypointGFTT::inq_keypoints -- image smaller than 15 x 15, corners not refined\n"));
    }
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(small.to_cv_mat_uchar(true), corners, 1000, 0.01, 1.0, cv::noArray(), 3, false, 0.04);
    ASSERT_EQ(keys.size(), corners.size());
    ASSERT_FALSE(keys.empty());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].x, corners[i].x);
        EXPECT_EQ(keys[i].y, corners[i].y);
    }

    // An even grey has no gradient and so no corners. At 40 x 40 the size warning does not apply,
    // and finding nothing is not reported either.
    VImage flat(40, 40);
    for (unsigned int r = 0; r < 40; ++r)
        for (unsigned int c = 0; c < 40; ++c)
            flat.set(r, c, 90);
    visiontest::Messages quiet;
    EXPECT_TRUE(gftt.inq_keypoints(flat).empty());
    EXPECT_EQ(quiet.count(), 0u);
}

// Detection inside a turned rectangle: inq_points shifts the cut-out's
// positions by the first corner; GFTT's find_keypoints maps them by the
// similarity onto the rectangle, so they land back on the picture's corners.
TEST(VKeypointBaseTest, DetectionInsideRectangles)
{
    const VImage grey = load_box(false);
    KYTEST_REQUIRE(!grey.inq_is_empty(), "opencv-doc's box.png is not installed");
    const VRect rect(VPoint2D(160, 120), 140, 110, 0.3);
    const VImage cut = grey.inq_cut_out_rect(rect);
    VKeypointFAST fast;
    fast.threshold = 25;
    const std::vector<VKeypoint> in_cut = fast.inq_keypoints(cut);
    ASSERT_GT(in_cut.size(), 5u);
    // inq_points adds the corner and does not turn the positions: a point at (10, 5) in the
    // cut-out comes back as corner.x + 10, corner.y + 5.
    const std::vector<VPoint2D> shifted = fast.inq_points(grey, rect);
    ASSERT_EQ(shifted.size(), in_cut.size());
    const VPoint2D corner = rect.inq_corner1();
    for (size_t i = 0; i < in_cut.size(); ++i) {
        EXPECT_DOUBLE_EQ(shifted[i].x, in_cut[i].x + corner.x);
        EXPECT_DOUBLE_EQ(shifted[i].y, in_cut[i].y + corner.y);
        EXPECT_TRUE(shifted[i].inq_is_set());
    }

    const std::vector<VKeypoint> mapped = VKeypointGFTT::find_keypoints(grey, rect);
    // The same detection without the rectangle gives positions in the cut-out. Index i means the
    // same corner in both lists, and the mapping changes the position but not the response, which
    // is therefore compared exactly.
    const std::vector<VKeypoint> local = VKeypointGFTT::find_keypoints(cut);
    ASSERT_EQ(mapped.size(), local.size());
    ASSERT_GT(mapped.size(), 5u);
    const VTransform2DSim to_image(VRect(cut), rect);
    for (size_t i = 0; i < mapped.size(); ++i) {
        const VPoint2D p = to_image * VPoint2D(local[i].x, local[i].y);
        EXPECT_NEAR(mapped[i].x, p.x, 1e-9);
        EXPECT_NEAR(mapped[i].y, p.y, 1e-9);
        EXPECT_EQ(mapped[i].response, local[i].response);
        // The mapped point lies inside the turned rectangle.
        EXPECT_TRUE(mapped[i].inq_in_rect(rect.inq_add_border(1)));
    }
}

// Random points: none drawn for a count of 0, inside the border otherwise,
// the same twice after reading a seed.
TEST(VKeypointBaseTest, RandomPoints)
{
    VImage image(50, 100);
    VKeypointRandom random;
    random.no_points = 0;
    VSRand(3);
    // next is the first value after seed 3. Seeding again, detecting with a count of 0 and drawing
    // once more must give it again, which shows that the detector took nothing from the shared
    // generator.
    const double next = VRandUniform();
    VSRand(3);
    EXPECT_TRUE(random.inq_keypoints(image).empty());
    EXPECT_EQ(VRandUniform(), next);

    random.no_points = 400;
    const std::vector<VKeypoint> keys = random.inq_keypoints(image);
    ASSERT_EQ(keys.size(), 400u);
    for (const VKeypoint& k : keys) {
        // The image has 50 rows and 100 columns, and a border of 10 is kept on each side: x ends
        // at 100 - 1 - 10 = 89 and y at 50 - 1 - 10 = 39.
        EXPECT_GT(k.x, 10.0);
        EXPECT_LT(k.x, 89.0);
        EXPECT_GT(k.y, 10.0);
        EXPECT_LT(k.y, 39.0);
        EXPECT_EQ(k.response, 1.0);
        EXPECT_EQ(k.size, 0.0);
        EXPECT_TRUE(k.inq_is_set());
    }

    VXmlDoc doc;
    const char* xml = R"(<keypoint_config no_points="20" seed="5"/>)";
    ASSERT_TRUE(doc.load_data(xml, std::strlen(xml)));
    ASSERT_TRUE(random.read_config_from_xml(doc.inq_root()));
    const std::vector<VKeypoint> first = random.inq_keypoints(image);
    // Reading the configuration seeds the generator as a side effect. Without this second read the
    // next call would carry on in the sequence and give other points.
    ASSERT_TRUE(random.read_config_from_xml(doc.inq_root()));
    const std::vector<VKeypoint> second = random.inq_keypoints(image);
    ASSERT_EQ(first.size(), 20u);
    ASSERT_EQ(second.size(), 20u);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].x, second[i].x);
        EXPECT_EQ(first[i].y, second[i].y);
    }
    EXPECT_NE(first[0].x, first[1].x);
    // Searched values copy back and reseed the same way.
    ASSERT_TRUE(random.register_opt_parameters());
    ASSERT_EQ(random.opt_params.size(), 2u);
    // States count from 1, so 2 picks the second of the candidates 250, 750, 1250 and 1750. The
    // update also seeds again with the 5 read above, and the first point comes out the same
    // although 750 points are now drawn instead of 20.
    ASSERT_TRUE(random.opt_params[0].set_state_from_opt(2));
    ASSERT_TRUE(random.update_from_opt_parameters());
    EXPECT_EQ(random.no_points, 750u);
    EXPECT_EQ(random.inq_keypoints(image)[0].x, first[0].x);
}

// Exact names only; every kind comes back through the component factory
// with the settings it was written with.
TEST(VKeypointBaseTest, FactoryAndComponentXml)
{
    const std::vector<VString> types = VKeypointBase::inq_object_types();
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(types[0], VString("VKeypointFAST"));
    EXPECT_EQ(types[3], VString("VKeypointRandom"));
    {
        visiontest::Messages log;
        EXPECT_EQ(VKeypointBase::new_instance("vkeypointfast"), nullptr);
        EXPECT_TRUE(log.has("VKeypointBase:: new instance -- proposed type is not valid\n"));
    }
    const auto fast = std::dynamic_pointer_cast<VKeypointFAST>(VKeypointBase::new_instance("VKeypointFAST"));
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->threshold, 1.0);
    EXPECT_TRUE(fast->non_max_suppression);
    for (const VString& type : types) {
        const std::shared_ptr<VKeypointBase> k = VKeypointBase::new_instance(type);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->inq_sub_component_name(), type);
        EXPECT_EQ(k->inq_component_name(), VString("VKeypointBase"));
        EXPECT_EQ(k->inq_opt_object(), k);
    }

    VKeypointGFTT gftt;
    // The seven settings get values other than the defaults, so a key lost on the way through XML
    // would show up as a default. The comparisons are exact, which means 0.06 must also survive
    // its trip through text to the last bit.
    gftt.max_corners = 77;
    gftt.quality_level = 0.125;
    gftt.min_distance = 4.5;
    gftt.block_size = 5;
    gftt.use_harris_detector = true;
    gftt.k_value = 0.06;
    gftt.find_sub_pix = false;
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(gftt.write_component_to_xml(doc, "gftt.xml"));
    const auto again =
        std::dynamic_pointer_cast<VKeypointGFTT>(VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->max_corners, 77);
    EXPECT_EQ(again->quality_level, 0.125);
    EXPECT_EQ(again->min_distance, 4.5);
    EXPECT_EQ(again->block_size, 5);
    EXPECT_TRUE(again->use_harris_detector);
    EXPECT_EQ(again->k_value, 0.06);
    EXPECT_FALSE(again->find_sub_pix);

    VKeypointORB orb;
    orb.max_features = 123;
    orb.scale_factor = 1.5;
    orb.no_levels = 3;
    orb.border_threshold = 19;
    orb.no_comparison_points = 4;
    orb.patch_size = 21;
    VXmlDoc holder2;
    holder2.set_root(orb.write_component_to_xml(doc, "orb.xml"));
    const auto orb2 =
        std::dynamic_pointer_cast<VKeypointORB>(VPipelineComponentBase::read_component_from_xml(holder2.inq_root(), true));
    ASSERT_NE(orb2, nullptr);
    EXPECT_EQ(orb2->max_features, 123u);
    EXPECT_EQ(orb2->scale_factor, 1.5);
    EXPECT_EQ(orb2->no_levels, 3);
    EXPECT_EQ(orb2->border_threshold, 19);
    EXPECT_EQ(orb2->no_comparison_points, 4);
    EXPECT_EQ(orb2->patch_size, 21);
    // The ORB object follows the settings once created.
    EXPECT_EQ(orb2->inq_cv_orb()->getPatchSize(), 21);
    EXPECT_EQ(orb2->inq_cv_orb()->getWTA_K(), 4);

    // An absent key keeps the value.
    const char* xml = R"(<keypoint_config threshold="7.5"/>)";
    VXmlDoc partial;
    ASSERT_TRUE(partial.load_data(xml, std::strlen(xml)));
    // The flag is moved off its default of true first. Staying false then shows that a missing key
    // keeps the present value and does not restore the default.
    fast->non_max_suppression = false;
    EXPECT_TRUE(fast->read_config_from_xml(partial.inq_root()));
    EXPECT_EQ(fast->threshold, 7.5);
    EXPECT_FALSE(fast->non_max_suppression);
}

// set_parameter truncates integers toward zero, reads flags as value > 0 and
// ignores unknown indices; the searched parameters have the listed
// candidates and copy back as listed.
TEST(VKeypointBaseTest, ParametersAndSearch)
{
    VKeypointGFTT g;
    g.set_parameter(GFTT_MAX_CORNERS, 12.9);
    g.set_parameter(GFTT_BLOCK_SIZE, -3.7);
    g.set_parameter(GFTT_USE_HARRIS_DETECTOR, 0.5);
    g.set_parameter(GFTT_FIND_SUB_PIX, 0.0);
    g.set_parameter(GFTT_MIN_DISTANCE, 2.25);
    g.set_parameter(static_cast<VKeypointGFTTParam>(9), 5.0);
    EXPECT_EQ(g.max_corners, 12);
    EXPECT_EQ(g.block_size, -3);
    EXPECT_TRUE(g.use_harris_detector);
    EXPECT_FALSE(g.find_sub_pix);
    EXPECT_EQ(g.min_distance, 2.25);
    EXPECT_EQ(g.quality_level, 0.01);
    // Values beyond the int range are clamped; a plain cast of 1e30 to int would be undefined in
    // C++.
    g.set_parameter(GFTT_MAX_CORNERS, 1e30);
    EXPECT_EQ(g.max_corners, INT_MAX);

    VKeypointORB o;
    o.set_parameter(ORB_MAX_FEATURES, -4);
    o.set_parameter(ORB_SCALE_FACTOR, 1.75);
    o.set_parameter(ORB_PATCH_SIZE, 15.99);
    EXPECT_EQ(o.max_features, 0u);
    EXPECT_EQ(o.scale_factor, 1.75);
    EXPECT_EQ(o.patch_size, 15);

    struct Case {
        std::shared_ptr<VKeypointBase> kind;
        unsigned int count;
        unsigned int searched;
        std::vector<double> candidates;
    };
    // For ORB, entry 4 of six is the number of comparison points, with 2, 3 and 4 on offer. The
    // single candidate 1 for FAST belongs to the suppression flag, which the search thus holds at
    // true.
    const Case cases[] = {
        {std::make_shared<VKeypointFAST>(), 2, 1, {1}},
        {std::make_shared<VKeypointGFTT>(), 7, 4, {0, 1}},
        {std::make_shared<VKeypointORB>(), 6, 4, {2, 3, 4}},
        {std::make_shared<VKeypointRandom>(), 2, 0, {250, 750, 1250, 1750}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind->inq_opt_no_params(), c.count);
        ASSERT_TRUE(c.kind->register_opt_parameters());
        ASSERT_EQ(c.kind->opt_params.size(), c.count);
        EXPECT_EQ(c.kind->opt_params[c.searched].inq_values(), c.candidates) << c.count;
    }

    // FAST copies only the suppression flag back.
    VKeypointFAST f;
    f.threshold = 9;
    f.non_max_suppression = false;
    ASSERT_TRUE(f.register_opt_parameters());
    ASSERT_TRUE(f.update_from_opt_parameters());
    EXPECT_EQ(f.threshold, 9.0);
    EXPECT_TRUE(f.non_max_suppression);
    // GFTT copies all seven.
    VKeypointGFTT h;
    // The 5 does not survive: registration gives the search its own starting value of 1000, and
    // the update writes that over the field. State 2 of {0, 1} turns Harris on, and state 1 of the
    // flag in entry 6 turns refinement off.
    h.max_corners = 5;
    ASSERT_TRUE(h.register_opt_parameters());
    ASSERT_TRUE(h.opt_params[4].set_state_from_opt(2));
    ASSERT_TRUE(h.opt_params[6].set_state_from_opt(1));
    ASSERT_TRUE(h.update_from_opt_parameters());
    EXPECT_EQ(h.max_corners, 1000);
    EXPECT_TRUE(h.use_harris_detector);
    EXPECT_FALSE(h.find_sub_pix);
    // ORB copies all six.
    VKeypointORB p;
    ASSERT_TRUE(p.register_opt_parameters());
    // State 3 is the third of 2, 3 and 4. The scale factor is left at its starting state and comes
    // out as 1.2.
    ASSERT_TRUE(p.opt_params[4].set_state_from_opt(3));
    ASSERT_TRUE(p.update_from_opt_parameters());
    EXPECT_EQ(p.no_comparison_points, 4);
    EXPECT_EQ(p.scale_factor, 1.2);
}
