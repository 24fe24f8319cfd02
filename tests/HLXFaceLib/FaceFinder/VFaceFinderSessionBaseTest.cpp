// The session operations shared by every engine, with a landmark search
// that records its calls: coordinate crossings, the emptiness tests, the
// remembered click detection, appending big faces, the face record of a
// landmark result (locations, attributes, lips shut or apart, yaw) and the
// process-wide lip finder and mouth-closed classifier.
#include "HLXFaceLib/FaceFinder/MouthClosedClassifierBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"
#include "HLXFaceLib/FaceFinder/VLipFinderBase.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "tests/HLXFaceLib/FaceFinder/FaceFinderTestSupport.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace HLXFaceLib;
using HLXVisionLib::VArray;
using HLXVisionLib::VFaceFeatures;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

// The landmark search answers a face of fixed bounds, or nothing.
class RecordingSession : public VFaceFinderSessionBase
{
public:
    RecordingSession(std::shared_ptr<const VImage> image, bool answer)
        : VFaceFinderSessionBase(ZUString(kytest::data_dir().c_str()), std::move(image)), answer(answer)
    {
    }
    bool find_faces(FaceFinderResults*) override { return false; }
    using VFaceFinderSessionBase::find_face_from_face_det;
    FaceFinderFace* find_face_from_face_det(const VFaceResult& d, bool accept) override
    {
        detections.push_back(d);
        accepts.push_back(accept);
        return answer ? new FaceFinderFace(ZIntRect(ZIntVector2(1, 1), 5, 5)) : nullptr;
    }
    bool answer;
    std::vector<VFaceResult> detections;
    std::vector<bool> accepts;
};

std::shared_ptr<const VImage> grey(unsigned rows, unsigned cols)
{
    auto im = std::make_shared<VImage>(rows, cols, 3);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < cols; ++c)
            for (unsigned l = 0; l < 3; ++l)
                im->set(r, c, l, 120);
    return im;
}

VFaceResult detection_at(double cx, double cy, double w, double h)
{
    VFaceResult d;
    d.rect = VRect(VPoint2D(cx, cy), w, h, 0.0);
    return d;
}

// A result of 49 points: the harvested face in the rectangle.
VFeaturesResultBase result_in(const VRect& r)
{
    VFeaturesResultBase res;
    res.features = facefindertest::face_in(r);
    return res;
}

// Moves every point it is given by (step, 0) and remembers the mouth flag.
class ShiftingLipFinder : public VLipFinderBase
{
public:
    bool init(const HLXVisionLib::VString&) override { return true; }
    VPoint2DVec find_lip_contours(const VImage&, const VPoint2DVec& points, bool open) override
    {
        no_points = points.inq_no_points();
        mouth_open = open;
        VPoint2DVec out = points;
        for (unsigned i = 0; i < out.inq_no_points(); ++i)
            out[i] = VPoint2D(out[i].x + 2.0, out[i].y);
        return out;
    }
    unsigned no_points = 0;
    bool mouth_open = false;
};

class ShutMouth : public MouthClosedClassifierBase
{
public:
    bool init(const HLXVisionLib::VString&) override { return true; }
    bool inq_mouth_closed(const VPoint2DVec& points, const VImage&) const override { return points.inq_no_points() == 77; }
};

class FaceFinderSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VLipFinderBase::set_global(nullptr);
        MouthClosedClassifierBase::set_global(nullptr);
    }
    void TearDown() override { SetUp(); }
};

}  // namespace

TEST_F(FaceFinderSession, FeaturesOfADetectionAndItsEmptinessTest)
{
    RecordingSession s(grey(100, 120), true);
    FaceFinderResults results;
    // Zero width: false without asking the engine.
    EXPECT_FALSE(s.find_features(&results, detection_at(50, 50, 0, 30), true));
    EXPECT_TRUE(s.detections.empty());
    EXPECT_EQ(results.inq_n_faces(), 0);
    // The detection-form operation asks the engine even then.
    EXPECT_TRUE(s.find_face_from_face_det(detection_at(50, 50, 0, 30), &results, false));
    ASSERT_EQ(s.detections.size(), 1u);
    EXPECT_FALSE(s.accepts[0]);
    EXPECT_EQ(results.inq_n_faces(), 1);

    // A found face replaces what the results held; the accept flag passes.
    results.add_face(new FaceFinderFace(ZIntRect()));
    EXPECT_TRUE(s.find_features(&results, detection_at(50, 50, 30, 30), true));
    EXPECT_TRUE(s.accepts.back());
    EXPECT_EQ(results.inq_n_faces(), 1);

    // No face: false, results untouched.
    RecordingSession none(grey(100, 120), false);
    EXPECT_FALSE(none.find_features(&results, detection_at(50, 50, 30, 30), false));
    EXPECT_EQ(none.detections.size(), 1u);
    EXPECT_EQ(results.inq_n_faces(), 1);
    EXPECT_FALSE(none.find_features(nullptr, detection_at(50, 50, 30, 30), false));
}

TEST_F(FaceFinderSession, TwoClickFallbackSquareAndTheRememberedDetection)
{
    // Clicks half a pixel apart: the detector finds nothing, the fallback
    // square is centred on the first click (image (100, 100)), side twice
    // the clicks' distance, turned so the second click lies straight below
    // the centre in the square's frame.
    const int H = 300;
    RecordingSession s(grey(H, 260), true);
    const ZVector2 first(100, 200), second(100.3, 199.6);  // image: (100, 100), (100.3, 100.4)
    ZRect rect;
    double angle = 7.0;
    ASSERT_TRUE(s.find_face_from_click(first, rect, angle, true, true, second));
    ASSERT_NE(s.inq_pending_click_result(), nullptr);
    const VRect& square = s.inq_pending_click_result()->rect;
    EXPECT_NEAR(square.center.x, 100, 1e-9);
    EXPECT_NEAR(square.center.y, 100, 1e-9);
    EXPECT_NEAR(square.width, 1.0, 1e-9);
    EXPECT_NEAR(square.height, 1.0, 1e-9);
    EXPECT_NEAR(square.angle, std::atan2(-0.3, 0.4), 1e-9);
    // The second click is the middle of one edge of the turned square.
    const std::vector<VPoint2D> corners = square.inq_corners();
    bool on_edge = false;
    for (size_t i = 0; i < corners.size(); ++i) {
        const VPoint2D& a = corners[i];
        const VPoint2D& b = corners[(i + 1) % corners.size()];
        on_edge |= std::hypot(0.5 * (a.x + b.x) - 100.3, 0.5 * (a.y + b.y) - 100.4) < 1e-9;
    }
    EXPECT_TRUE(on_edge);
    // The outputs: the upright box about the centre, bottom-up, and the
    // angle negated.
    EXPECT_NEAR(rect.x0, 99.5, 1e-9);
    EXPECT_NEAR(rect.x1, 100.5, 1e-9);
    EXPECT_NEAR(rect.y0, H - 100 - 0.5, 1e-9);
    EXPECT_NEAR(rect.y1, H - 100 + 0.5, 1e-9);
    EXPECT_NEAR(angle, -std::atan2(-0.3, 0.4), 1e-9);

    // The remembered detection is searched once, then used up.
    FaceFinderResults results;
    EXPECT_TRUE(s.find_features_for_face_from_click(&results, true));
    ASSERT_EQ(s.detections.size(), 1u);
    EXPECT_TRUE(s.accepts[0]);
    EXPECT_NEAR(s.detections[0].rect.center.x, 100, 1e-9);
    EXPECT_EQ(results.inq_n_faces(), 1);
    EXPECT_EQ(s.inq_pending_click_result(), nullptr);
    EXPECT_FALSE(s.find_features_for_face_from_click(&results, true));
    EXPECT_EQ(s.detections.size(), 1u);
}

TEST_F(FaceFinderSession, ClickWithoutAFaceLeavesTheOutputs)
{
    RecordingSession s(grey(200, 200), true);
    const ZRect before(ZVector2(1, 2), ZVector2(3, 4));
    struct Case
    {
        const char* what;
        bool fallback, two_clicks;
        ZVector2 first, second;
    };
    const Case cases[] = {
        {"one click on a plain picture", false, false, {100, 100}, {0, 0}},
        {"two clicks under a pixel apart, no fallback", false, true, {100, 100}, {100, 100.5}},
        {"two clicks at one place, fallback (no square)", true, true, {100, 100}, {100, 100}},
        {"a click that is not finite", true, false, {NAN, 100}, {0, 0}},
    };
    for (const Case& c : cases) {
        ZRect rect = before;
        double angle = 0.75;
        EXPECT_FALSE(s.find_face_from_click(c.first, rect, angle, c.fallback, c.two_clicks, c.second)) << c.what;
        EXPECT_EQ(rect.x0, before.x0) << c.what;
        EXPECT_EQ(rect.y1, before.y1) << c.what;
        EXPECT_EQ(angle, 0.75) << c.what;
        // The empty detection is still remembered, and a following search
        // of it gives false and forgets it.
        ASSERT_NE(s.inq_pending_click_result(), nullptr) << c.what;
        EXPECT_TRUE(s.inq_pending_click_result()->inq_is_empty()) << c.what;
        FaceFinderResults results;
        EXPECT_FALSE(s.find_features_for_face_from_click(&results, false)) << c.what;
        EXPECT_EQ(s.inq_pending_click_result(), nullptr) << c.what;
        EXPECT_EQ(results.inq_n_faces(), 0) << c.what;
    }
    EXPECT_TRUE(s.detections.empty());
}

TEST_F(FaceFinderSession, PicturesTooSmallAreRefusedAndResultsKept)
{
    for (auto image : {std::make_shared<const VImage>(), grey(1, 1), std::shared_ptr<const VImage>()}) {
        RecordingSession s(image, true);
        FaceFinderResults results;
        results.add_face(new FaceFinderFace(ZIntRect()));
        facepictures::WarningTexts warnings;
        EXPECT_FALSE(s.find_face(&results, ZVector2(0, 0)));
        EXPECT_FALSE(s.find_big_face(&results));
        ZRect rect;
        double angle = 0;
        EXPECT_FALSE(s.find_face_from_click(ZVector2(0, 0), rect, angle, false, false, ZVector2()));
        EXPECT_EQ(results.inq_n_faces(), 1);
        EXPECT_TRUE(s.detections.empty());
        EXPECT_GE(warnings.count_containing("VFaceFinderSessionBase::"), 3);
    }
}

TEST_F(FaceFinderSession, NewFaceLocationsBoundsAndAttributes)
{
    const int H = 240;
    RecordingSession s(grey(H, 300), true);
    const VRect r(VPoint2D(150, 110), 100, 120, 0.0);
    VFeaturesResultBase res = result_in(r);
    const VPoint2DVec pts = res.features;
    res.features[10] = VPoint2D(0, 0);  // missing: not stored
    res.features[10].set_flag = false;
    res.attributes["pred_sex"] = VArray(1, 2);
    res.attributes["pred_sex"].inq_data_ptr()[1] = std::log(3.0);
    VFaceResult det = detection_at(150, 110, 100, 120);
    det.detector_yaw = 0.5;
    det.yaw_model = -1;

    std::unique_ptr<FaceFinderFace> face(s.new_face(res, det));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->inq_no_locations(), 48);
    EXPECT_FALSE(face->inq_has_location(10));
    for (int i = 0; i < 49; ++i) {
        if (i == 10)
            continue;
        EXPECT_NEAR(face->inq_location(i).x, pts[unsigned(i)].x, 1e-9) << i;
        EXPECT_NEAR(face->inq_location(i).y, H - pts[unsigned(i)].y, 1e-9) << i;
    }
    // Bounds: the box of the set points, bottom-up, to a pixel.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (unsigned i = 0; i < 49; ++i) {
        if (i == 10)
            continue;
        x0 = std::min(x0, pts[i].x);
        x1 = std::max(x1, pts[i].x);
        y0 = std::min(y0, H - pts[i].y);
        y1 = std::max(y1, H - pts[i].y);
    }
    const ZIntRect b = face->inq_bounds();
    EXPECT_NEAR(std::min(b.x0, b.x1), x0, 1.0);
    EXPECT_NEAR(std::max(b.x0, b.x1), x1, 1.0);
    EXPECT_NEAR(std::min(b.y0, b.y1), y0, 1.0);
    EXPECT_NEAR(std::max(b.y0, b.y1), y1, 1.0);
    // Probabilities: e^0 and e^ln3 over their sum.
    ASSERT_EQ(face->inq_attributes().count("pred_sex"), 1u);
    ASSERT_EQ(face->inq_attributes().at("pred_sex").size(), 2u);
    EXPECT_NEAR(face->inq_attributes().at("pred_sex")[0], 0.25, 1e-12);
    EXPECT_NEAR(face->inq_attributes().at("pred_sex")[1], 0.75, 1e-12);
    EXPECT_FLOAT_EQ(face->inq_AvYaw(), 0.5f);
    EXPECT_EQ(face->inq_yawID(), -1);
    // 51 points store 51 locations.
    VFeaturesResultBase res51 = result_in(r);
    res51.features.push_back(VPoint2D(120, 150));
    res51.features.push_back(VPoint2D(180, 150));
    std::unique_ptr<FaceFinderFace> face51(s.new_face(res51, det));
    EXPECT_EQ(face51->inq_no_locations(), 51);
    EXPECT_NEAR(face51->inq_location(50).y, H - 150, 1e-9);
}

TEST_F(FaceFinderSession, MouthShutOnlyAboveEvenOdds)
{
    RecordingSession s(grey(240, 300), true);
    const VRect r(VPoint2D(150, 110), 100, 120, 0.0);
    struct Case
    {
        const char* what;
        bool has_entry;
        double closed_score, open_score;
        bool merged;
    };
    const Case cases[] = {
        {"first class likelier", true, 1.0, 0.0, true},
        {"even odds (exactly 0.5)", true, 0.0, 0.0, false},
        {"second class likelier", true, 0.0, 2.0, false},
        {"no entry", false, 0, 0, false},
    };
    const int pairs[3][2] = {{26, 27}, {45, 47}, {46, 48}};
    for (const Case& c : cases) {
        VFeaturesResultBase res = result_in(r);
        const VPoint2DVec p = res.features;
        if (c.has_entry) {
            res.attributes["pred_mouth_open"] = VArray(1, 2);
            res.attributes["pred_mouth_open"].inq_data_ptr()[0] = c.closed_score;
            res.attributes["pred_mouth_open"].inq_data_ptr()[1] = c.open_score;
        }
        std::unique_ptr<FaceFinderFace> face(s.new_face(res, detection_at(150, 110, 100, 120)));
        for (const auto& pair : pairs) {
            const ZVector2 a = face->inq_location(pair[0]), b = face->inq_location(pair[1]);
            if (c.merged) {
                const double mx = 0.5 * (p[unsigned(pair[0])].x + p[unsigned(pair[1])].x);
                EXPECT_NEAR(a.x, mx, 1e-9) << c.what << " " << pair[0];
                EXPECT_NEAR(b.x, mx, 1e-9) << c.what << " " << pair[1];
                EXPECT_NEAR(a.y, b.y, 1e-9) << c.what;
            } else {
                EXPECT_NEAR(a.x, p[unsigned(pair[0])].x, 1e-9) << c.what;
                EXPECT_NEAR(b.x, p[unsigned(pair[1])].x, 1e-9) << c.what;
            }
        }
        // The result itself keeps its points.
        EXPECT_EQ(res.features[26].x, p[26].x) << c.what;
    }
}

TEST_F(FaceFinderSession, YawFromThePointsChangesSignInTheMirror)
{
    const int W = 300;
    RecordingSession s(grey(240, W), true);
    // The face turned: its nose tip and mouth moved towards +x.
    VFeaturesResultBase res = result_in(VRect(VPoint2D(150, 110), 100, 120, 0.0));
    for (unsigned i = 0; i < 49; ++i)
        if (i >= 10 && i != 19 && i != 28 && i != 37 && i != 0 && i != 6)
            res.features[i].x += 12.0;
    VFeaturesResultBase mirrored = res;
    mirrored.features = VFaceFeatures::flip_stasm_external_points_x(res.features, W);
    ASSERT_EQ(mirrored.features.inq_no_points(), 49u);
    std::unique_ptr<FaceFinderFace> a(s.new_face(res, VFaceResult()));
    std::unique_ptr<FaceFinderFace> b(s.new_face(mirrored, VFaceResult()));
    // Nose towards +x: positive; the mirror turns the other way (the yaw
    // regression is not exactly odd, so only the sign is pinned).
    EXPECT_GT(a->inq_yaw(), 0.05f);
    EXPECT_LT(b->inq_yaw(), -0.05f);
    // The detector's yaw and model of an empty detection.
    EXPECT_EQ(a->inq_AvYaw(), 0.0f);
    EXPECT_EQ(a->inq_yawID(), 0);
}

TEST_F(FaceFinderSession, LipFinderAndMouthClassifierWhenPublished)
{
    RecordingSession s(grey(240, 300), true);
    const VRect r(VPoint2D(150, 110), 100, 120, 0.0);
    // Without instances: nothing moves and the mouth counts as open.
    VFeaturesResultBase res = result_in(r);
    res.features.push_back(VPoint2D(111, 112));
    res.features.push_back(VPoint2D(181, 112));
    const VPoint2DVec p = res.features;
    EXPECT_FALSE(s.find_if_mouth_closed(res));
    s.update_lip_positions(res);
    for (unsigned i = 0; i < 51; ++i)
        EXPECT_EQ(res.features[i].x, p[i].x) << i;

    auto finder = std::make_shared<ShiftingLipFinder>();
    VLipFinderBase::set_global(finder);
    MouthClosedClassifierBase::set_global(std::make_shared<ShutMouth>());
    EXPECT_TRUE(s.find_if_mouth_closed(res));
    std::unique_ptr<FaceFinderFace> face(s.new_face(res, detection_at(150, 110, 100, 120)));
    // The finder saw the 77 internal points and a shut mouth; the 49
    // external points moved, the completed two did not.
    EXPECT_EQ(finder->no_points, 77u);
    EXPECT_FALSE(finder->mouth_open);
    for (unsigned i = 0; i < 49; ++i)
        EXPECT_NEAR(face->inq_location(int(i)).x, p[i].x + 2.0, 1e-9) << i;
    EXPECT_NEAR(face->inq_location(49).x, 111, 1e-9);
    EXPECT_NEAR(face->inq_location(50).x, 181, 1e-9);
    // Bounds were taken before the lips moved.
    double x0 = 1e9;
    for (unsigned i = 0; i < 51; ++i)
        x0 = std::min(x0, p[i].x);
    EXPECT_NEAR(std::min(face->inq_bounds().x0, face->inq_bounds().x1), x0, 1.0);
}

TEST_F(FaceFinderSession, BigFacesAreAppended)
{
    const VImage astronaut(HLXVisionLib::VString(visiontest::skimage_sample("astronaut.png").c_str()));
    ASSERT_FALSE(astronaut.inq_is_empty());
    RecordingSession s(std::make_shared<const VImage>(astronaut), true);
    FaceFinderResults results;
    results.add_face(new FaceFinderFace(ZIntRect()));
    ASSERT_TRUE(s.find_big_face(&results));
    ASSERT_GE(s.detections.size(), 1u);
    EXPECT_EQ(results.inq_n_faces(), 1 + int(s.detections.size()));
    EXPECT_NE(results.inq_face(0), nullptr);
    for (bool a : s.accepts)
        EXPECT_FALSE(a);

    // A click at the detection's centre (bottom-up) finds a face there; the
    // results become that one face.
    const int H = int(astronaut.inq_no_rows());
    const VPoint2D c = s.detections[0].rect.center;
    const size_t searched = s.detections.size();
    EXPECT_TRUE(s.find_face(&results, ZVector2(c.x, H - c.y)));
    EXPECT_EQ(results.inq_n_faces(), 1);
    ASSERT_EQ(s.detections.size(), searched + 1);
    EXPECT_TRUE(s.detections.back().rect.inq_contains_point(c));
    EXPECT_FALSE(s.accepts.back());
}

TEST(FaceFinderEngine, SimpleFinderFlagOnlySets)
{
    EXPECT_FALSE(VFaceFinderBase::inq_use_simple_face_finder());
    // In a child process, so that the other searches keep the verified one.
    EXPECT_EXIT(
        {
            VFaceFinderBase::set_use_simple_face_finder();
            VFaceFinderBase::set_use_simple_face_finder();
            std::exit(VFaceFinderBase::inq_use_simple_face_finder() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(VFaceFinderBase::inq_use_simple_face_finder());
}
