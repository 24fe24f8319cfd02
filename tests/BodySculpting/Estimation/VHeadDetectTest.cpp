// The head detector through a scripted pose network that draws a person of
// known joints (heat-map renderer) into the part maps of every trial
// picture: candidate rules, merging of overlapping results, the sizes it
// tries, and the heads it finds against the drawn forehead and chin.
#include "BodySculpting/Estimation/VHeadDetect.h"

#include "BodySculpting/Estimation/HeatMapComputer.h"
#include "BodySculpting/Estimation/PoseHeatmapRenderer.h"
#include "tests/BodySculpting/Estimation/BodyFitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace BodySculpting;
using HLXFaceLib::VFaceResult;
using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VTransform2DSim;

namespace {

// A detector on a scripted network; the person (photograph pixels) is drawn
// scaled by the trial picture's width over the photograph's.
struct ScriptedDetector {
    explicit ScriptedDetector(std::vector<PersonPose> people, unsigned photo_width)
    {
        auto net = std::make_unique<bodyfit::ScriptedNetwork>();
        network = net.get();
        net->drawers[HeatMapComputer::k_parts_output] = [people, photo_width](unsigned rows, unsigned cols) {
            const double f = double(cols) / photo_width;
            std::vector<PersonPose> scaled = people;
            for (PersonPose& p : scaled)
                for (VPoint2D& j : p.joints)
                    j = VPoint2D(j.x * f, j.y * f, true);
            return PoseHeatmapRenderer::s_render_parts(scaled, cols, rows);
        };
        computer = std::make_shared<HeatMapComputer>(std::move(net));
        detector = std::make_unique<VHeadDetect>(computer);
    }
    bodyfit::ScriptedNetwork* network = nullptr;
    std::shared_ptr<HeatMapComputer> computer;
    std::unique_ptr<VHeadDetect> detector;
};

VPoint2D top_centre(const VRect& r)
{
    return (r.inq_corner1() + r.inq_corner3()) * 0.5;
}

VPoint2D bottom_centre(const VRect& r)
{
    return (r.inq_corner2() + r.inq_corner4()) * 0.5;
}

VFaceResult result(double cx, double cy, double w, double score)
{
    VFaceResult r;
    r.rect = VRect(VPoint2D(cx, cy, true), w, w, 0);
    r.faciness = score;
    return r;
}

}  // namespace

// Forehead and chin more than 3 and less than 12 cells apart, a shoulder
// within 12 cells of the chin.
TEST(VHeadDetect, CandidateRules)
{
    // Peaks on whole cells, so that each is a strict maximum.
    struct Case {
        int dx, dy;       // chin from forehead, cells
        int shoulder_dx;  // shoulders from the chin, cells
        size_t count;
    } cases[] = {{0, 3, 4, 0}, {1, 3, 4, 1}, {4, 11, 4, 1}, {0, 12, 4, 0}, {0, 6, 12, 0}, {0, 6, 11, 1}};
    ScriptedDetector sd({}, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << c.shoulder_dx);
        PersonPose p;
        const VPoint2D forehead(20, 5), chin(20 + c.dx, 5 + c.dy);
        const double apart = forehead.inq_dist(chin);
        p.joints[0] = forehead * 8.0 + VPoint2D(4, 4);
        p.joints[1] = chin * 8.0 + VPoint2D(4, 4);
        p.joints[3] = p.joints[1] + VPoint2D(-8.0 * c.shoulder_dx, 0);
        p.joints[6] = p.joints[1] + VPoint2D(8.0 * c.shoulder_dx, 0);
        for (int j : {0, 1, 3, 6})
            p.confidence[size_t(j)] = 1.0;
        sd.detector->find_all_maxima(PoseHeatmapRenderer::s_render_parts({p}, 400, 320));
        const std::vector<VFaceResult> found = sd.detector->find_head_hypotheses(VTransform2DSim(), 0.0);
        ASSERT_EQ(found.size(), c.count);
        if (c.count) {
            // Peaks of height 4: the score is 4; the rectangle spans the peaks.
            EXPECT_NEAR(VHeadDetect::inq_score(found[0]), 4.0, 1e-6);
            EXPECT_LT(top_centre(found[0].rect).inq_dist(forehead), 1e-6);
            EXPECT_LT(bottom_centre(found[0].rect).inq_dist(chin), 1e-6);
            EXPECT_NEAR(found[0].rect.width, apart, 1e-6);
            EXPECT_EQ(VHeadDetect::inq_count(found[0]), 0);
        }
    }
}

TEST(VHeadDetect, OverlapsMerge)
{
    const VRect image = VRect::image_rect(200, 200);
    // Two detections of one head at neighbouring sizes and one elsewhere.
    const std::vector<VFaceResult> sorted = {result(50, 50, 30, 5), result(52, 51, 36, 4), result(150, 150, 20, 3),
                                             result(50, 52, 40, 2)};
    const std::vector<VFaceResult> plain = VHeadDetect::remove_overlaps(sorted, image, false);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(VHeadDetect::inq_count(plain[0]), 2);
    EXPECT_EQ(plain[0].rect.width, 30);
    EXPECT_EQ(VHeadDetect::inq_count(plain[1]), 0);
    const std::vector<VFaceResult> averaged = VHeadDetect::remove_overlaps(sorted, image, true);
    EXPECT_EQ(averaged[0].rect.width, 36);  // median of 30, 36, 40
    EXPECT_EQ(averaged[0].rect.height, 36);
    EXPECT_EQ(VHeadDetect::remove_overlaps({result(50, 50, 30, 5), result(52, 51, 36, 4)}, image, true)[0].rect.width,
              33);
    // More than half outside the picture: dropped.
    EXPECT_TRUE(VHeadDetect::remove_overlaps({result(-5, 100, 20, 5)}, image, false).empty());
    EXPECT_EQ(VHeadDetect::remove_overlaps({result(5, 100, 20, 5)}, image, false).size(), 1u);
}

TEST(VHeadDetect, SizesTried)
{
    struct Case {
        unsigned side;
        size_t sizes;
    } cases[] = {{391, 1}, {392, 2}, {588, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(VHeadDetect::inq_click_face_sizes(int(c.side)).size(), c.sizes);
        ScriptedDetector sd({}, c.side);
        const VFaceResult none = sd.detector->find_head_from_click(VImage(c.side, c.side + 10, 3), VPoint2D());
        EXPECT_EQ(sd.detector->inq_no_runs(), int(c.sizes)) << c.side;
        // No head: the empty result.
        EXPECT_TRUE(none.inq_is_empty());
        EXPECT_EQ(none, VFaceResult());
    }
    // Sizes of the full search: from m / divisor, at least 48, growing by
    // 1 / 0.85 while below m.
    EXPECT_EQ(VHeadDetect::inq_face_sizes(200, 4), (std::vector<int>{50, 58, 68, 80, 94, 110, 129, 151, 177}));
    EXPECT_EQ(VHeadDetect::inq_face_sizes(100, 4), (std::vector<int>{48, 56, 65, 76, 89}));
    // A divisor below 1 finds no heads and runs nothing; a picture too small
    // to leave 8 pixels runs nothing either.
    EXPECT_TRUE(VHeadDetect::inq_face_sizes(200, 0).empty());
    ScriptedDetector sd({}, 200);
    EXPECT_TRUE(sd.detector->find_heads(VImage(200, 200, 3), 0, 0, 0).empty());
    EXPECT_TRUE(sd.detector->find_heads(VImage(200, 200, 3), 0, 0, -3).empty());
    EXPECT_TRUE(sd.detector->find_head_from_click(VImage(4, 4, 3), VPoint2D()).inq_is_empty());
    EXPECT_TRUE(sd.detector->find_head_from_click(VImage(3, 300, 3), VPoint2D()).inq_is_empty());
    EXPECT_TRUE(sd.detector->find_heads(VImage(6, 6, 3), 0, 0, 1).empty());
    EXPECT_EQ(sd.detector->inq_no_runs(), 0);
}

// A person whose face is a fifth of the picture: found at the first size,
// the rectangle's edge centres on the drawn forehead and chin (the peaks
// read at the centres of their cells, as they were drawn).
TEST(VHeadDetect, FindsTheDrawnHead)
{
    const PersonPose person = bodyfit::standing_person(VPoint2D(200, 60, true), 80.0);
    ScriptedDetector sd({person}, 400);
    const VFaceResult head = sd.detector->find_head_from_click(VImage(400, 400, 3), VPoint2D(200, 100));
    ASSERT_FALSE(head.inq_is_empty());
    EXPECT_EQ(sd.detector->inq_no_runs(), 1);
    EXPECT_GT(VHeadDetect::inq_score(head), 3.0);
    EXPECT_LT(top_centre(head.rect).inq_dist(person.joints[0]), 0.5);
    EXPECT_LT(bottom_centre(head.rect).inq_dist(person.joints[1]), 0.5);
    // The computer's part maps are those of the head search (240 x 240).
    EXPECT_EQ(sd.computer->inq_part_maps().inq_no_cols(), 30u);

    // The full search finds it at several sizes and merges them into one;
    // the first turn settles it.
    const std::vector<VFaceResult> heads = sd.detector->find_heads(VImage(400, 400, 3), 0.0, 0, 4);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_GE(VHeadDetect::inq_count(heads[0]), 1);
    // Sizes 100 to 137 see the face 3 to 12 cells long; the rectangle lies
    // on the drawn face, its sides the median detection.
    const VPoint2D face_centre = (person.joints[0] + person.joints[1]) * 0.5;
    EXPECT_LT(heads[0].rect.center.inq_dist(face_centre), 0.1 * 80);
    EXPECT_NEAR(heads[0].rect.height, 80, 0.1 * 80);
    EXPECT_NEAR(heads[0].rect.width, heads[0].rect.height, 1e-9);
    EXPECT_EQ(sd.detector->inq_no_runs(), 1 + int(VHeadDetect::inq_face_sizes(400, 4).size()));
}
