// The usage packet: its objects for markup- and edit-stage packets (never
// the photograph), the anonymous system text and user identifier, the
// skin-map level, the Laplacian patch against scipy, and the frame around
// the compressed packet checked by Python's zlib and struct.
#include "Source/Session/KYBodySessionInfo.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Image/VMipMap.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySystemInfo.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Session/SessionTestSupport.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using sessiontest::bytes_of;

// Seeds the vision generator so that the packet's three draws (skeleton,
// curve and overlap patches, in that order) come out above 0.5 or not.
void seed_patch_draws(bool skeleton, bool curves, bool overlaps)
{
    for (int seed = 1;; ++seed)
    {
        HLXVisionLib::VSRand(seed);
        const bool a = HLXVisionLib::VRandUniform() > 0.5;
        const bool b = HLXVisionLib::VRandUniform() > 0.5;
        const bool c = HLXVisionLib::VRandUniform() > 0.5;
        if (a == skeleton && b == curves && c == overlaps)
        {
            HLXVisionLib::VSRand(seed);
            return;
        }
    }
}

std::vector<unsigned char> packet_of(KYBodySessionInfo* info, KYBodySessionInfoWriteType type,
                                     bool skeleton_patches = false, bool curve_patches = false,
                                     bool overlap_patches = false)
{
    info->set_write_type(type);
    seed_patch_draws(skeleton_patches, curve_patches, overlap_patches);
    return bytes_of(info->write_packet());
}

// Big-endian reads through a payload, failing the test (and giving zeros)
// past its end.
struct Reader
{
    const std::vector<unsigned char>& b;
    size_t at = 0;
    bool ok = true;
    unsigned int u32()
    {
        if (at + 4 > b.size())
        {
            ok = false;
            at = b.size();
            return 0;
        }
        const unsigned int v = (unsigned(b[at]) << 24) | (unsigned(b[at + 1]) << 16) | (unsigned(b[at + 2]) << 8) |
                               unsigned(b[at + 3]);
        at += 4;
        return v;
    }
    int i32() { return static_cast<int>(u32()); }
    float f32()
    {
        const unsigned int v = u32();
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    }
    void skip(size_t n)
    {
        if (at + n > b.size())
            ok = false;
        at = std::min(b.size(), at + n);
    }
    // x, y as float32 and the set flag.
    HLXVisionLib::VPoint2D point()
    {
        const double x = f32(), y = f32();
        skip(1);
        return HLXVisionLib::VPoint2D(x, y);
    }
    // A numeric array: its five dimensions, then the floats.
    void array()
    {
        if (u32() != 5u)
            ok = false;
        size_t count = 1;
        for (int d = 0; d < 5; ++d)
            count *= u32();
        skip(4 * count);
    }
    // A Laplacian patch: rows, columns, layers, then int16 values.
    std::vector<unsigned int> laplacian()
    {
        const unsigned int r = u32(), c = u32(), l = u32();
        skip(2ull * r * c * l);
        return {r, c, l};
    }
};

unsigned int be32(const std::vector<unsigned char>& b, size_t at)
{
    return (unsigned(b[at]) << 24) | (unsigned(b[at + 1]) << 16) | (unsigned(b[at + 2]) << 8) | unsigned(b[at + 3]);
}

struct SessionDataPacket : ::testing::Test
{
    QTemporaryDir pictures;
    sessiontest::SessionFixture s;
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(s.make_document(sessiontest::write_picture(pictures, "two.png", 640, 420, false)));
    }
    KYBodySessionInfo* info() const { return s.main()->inq_session_info(); }
};

TEST_F(SessionDataPacket, MarkupAndEditStagePacketsHoldTheirObjectsInOrderAndNeverThePhotograph)
{
    info()->add_command("SliderWaist", "SliderVal", 0.4);
    const std::vector<int> markup = {0x1000, 0x1100, 0x1200, 0x1400};
    const std::vector<int> edit = {0x1000, 0x1100, 0x1200, 0x1400, 0x1201, 0x1300, 0x1501, 0x1700, 0x2000, 0x2200};
    for (auto type : {KYBodySessionInfoWriteRestrictedMarkup, KYBodySessionInfoWriteAllMarkup})
    {
        const auto p = packet_of(info(), type);
        ASSERT_GE(p.size(), 13u);
        EXPECT_EQ(std::string(p.begin(), p.begin() + 8), std::string("!#KYBS\n\0", 8));
        EXPECT_EQ(p[8], 0);
        EXPECT_EQ(p[9], 0);
        EXPECT_EQ(sessiontest::types_of(p), markup) << "write type " << type;
    }
    for (auto type : {KYBodySessionInfoWriteRestrictedEdit, KYBodySessionInfoWriteAllEdit})
        EXPECT_EQ(sessiontest::types_of(packet_of(info(), type)), edit) << "write type " << type;
}

TEST_F(SessionDataPacket, EachKindOfPatchComesByItsOwnDrawInTheOrderOfTheObjects)
{
    const std::vector<int> markup = {0x1000, 0x1100, 0x1200, 0x1400};
    for (int pattern = 0; pattern < 8; ++pattern)
    {
        const bool skeleton = pattern & 1, curves = pattern & 2, overlaps = pattern & 4;
        std::vector<int> expected = markup;
        if (skeleton)
            expected.push_back(0x1600);
        if (curves)
            expected.push_back(0x1800);
        if (overlaps)
            expected.push_back(0x1900);
        EXPECT_EQ(sessiontest::types_of(
                      packet_of(info(), KYBodySessionInfoWriteRestrictedMarkup, skeleton, curves, overlaps)),
                  expected)
            << "draws " << skeleton << curves << overlaps;
    }
    const auto edit = sessiontest::types_of(packet_of(info(), KYBodySessionInfoWriteRestrictedEdit, true, true, true));
    ASSERT_GE(edit.size(), 3u);
    EXPECT_EQ(std::vector<int>(edit.end() - 3, edit.end()), (std::vector<int>{0x1600, 0x1800, 0x1900}));
}

TEST_F(SessionDataPacket, CurvePatchesAreOneQuadAndPatchPerCurveAlongItsFrame)
{
    const auto p = sessiontest::payload_of(
        packet_of(info(), KYBodySessionInfoWriteRestrictedMarkup, false, true, false), 0x1800);
    ASSERT_FALSE(p.empty());
    Reader r{p};
    BodySculpting::BodyModelProject* project = s.session()->inq_project();
    int checked = 0;
    for (unsigned int i = 0; i < project->inq_no_body_models(); ++i)
        for (BodySculpting::BodyCurve* curve : project->inq_body_model(i)->inq_curves())
        {
            const int n = curve->inq_no_splines();
            std::vector<HLXVisionLib::VPoint2D> corner;
            for (int k = 0; k < 4; ++k)
                corner.push_back(r.point());
            r.array();
            const std::vector<unsigned int> lap = r.laplacian();
            ASSERT_TRUE(r.ok) << "person " << i << " curve " << curve->inq_curve_index_in_set();
            const BodySculpting::SkeletonEdge* bone = curve->inq_bone();
            if (!bone || n < 1)
                continue;
            // The patch is cut at 8n + 8 by 64 and halved for its Laplacian.
            if (lap[0] != 0u) {
                EXPECT_EQ(lap, (std::vector<unsigned int>{32u, static_cast<unsigned>(4 * n + 4), 3u}));
            }
            // Corners 3 and 4 (V = 0) lie on the bone's line, corners 1 and 2
            // (V = 2) on the curve's side of it.
            const HLXVisionLib::VPoint2D a = bone->inq_vertex1_position(), b = bone->inq_vertex2_position();
            const double dx = b.x - a.x, dy = b.y - a.y, length = std::hypot(dx, dy);
            ASSERT_GT(length, 0.0);
            auto side = [&](const HLXVisionLib::VPoint2D& q) { return (dx * (q.y - a.y) - dy * (q.x - a.x)) / length; };
            EXPECT_NEAR(side(corner[2]), 0.0, 1e-2);
            EXPECT_NEAR(side(corner[3]), 0.0, 1e-2);
            // Left of the bone in the y-down image is a negative cross product.
            const double sign = curve->params.left_of_bone ? -1.0 : 1.0;
            EXPECT_GT(sign * side(corner[0]), 1.0);
            EXPECT_GT(sign * side(corner[1]), 1.0);
            ++checked;
        }
    EXPECT_EQ(r.at, p.size());
    EXPECT_GT(checked, 10);
}

TEST_F(SessionDataPacket, OverlapPatchesSitOnTheCurvesCrossingsFoundByShapely)
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty())
        KYTEST_REQUIRE(false, "no Python");
    const auto p = sessiontest::payload_of(
        packet_of(info(), KYBodySessionInfoWriteRestrictedMarkup, false, false, true), 0x1900);
    ASSERT_FALSE(p.empty());
    BodySculpting::BodyModelProject* project = s.session()->inq_project();
    Reader r{p};
    int total = 0;
    for (unsigned int i = 0; i < project->inq_no_body_models(); ++i)
    {
        const BodySculpting::BodyModel* person = project->inq_body_model(i);
        const std::vector<BodySculpting::BodyCurve*> curves = person->inq_curves();
        // Every curve densely sampled, with its bone's index, for shapely.
        std::ostringstream polylines;
        polylines.precision(12);
        for (size_t c = 0; c < curves.size(); ++c)
        {
            int bone = -1;
            for (unsigned int e = 0; e < person->inq_skeleton()->inq_no_edges(); ++e)
                if (person->inq_skeleton()->inq_edge(e) == curves[c]->inq_bone())
                    bone = static_cast<int>(e);
            polylines << c << " " << bone;
            const double m = curves[c]->spline.inq_no_segments();
            for (int k = 0; k <= 400 * static_cast<int>(m); ++k)
            {
                const HLXVisionLib::VPoint2D q = curves[c]->spline.inq_position(k / 400.0);
                polylines << " " << q.x << "," << q.y;
            }
            polylines << "\n";
        }
        const auto py = visiontest::run_process(python, {"-c", R"PY(
import sys
from shapely.geometry import LineString, MultiPoint, Point
curves = []
for line in sys.stdin.read().splitlines():
    f = line.split()
    pts = [tuple(map(float, t.split(","))) for t in f[2:]]
    curves.append((int(f[0]), int(f[1]), LineString(pts) if len(pts) > 1 else None))
out = []
for a in range(len(curves)):
    for b in range(a + 1, len(curves)):
        ia, ba, la = curves[a]
        ib, bb, lb = curves[b]
        if la is None or lb is None or ba < 0 or bb < 0 or ba == bb:
            continue
        x = la.intersection(lb)
        pts = [x] if isinstance(x, Point) else list(getattr(x, "geoms", []))
        for q in pts:
            if isinstance(q, Point):
                out.append("%d %d %.6f %.6f" % (ia, ib, q.x, q.y))
print(len(out))
print("\n".join(out))
)PY"}, QByteArray::fromStdString(polylines.str()));
        ASSERT_EQ(py.code, 0) << py.err;
        std::istringstream lines(py.out);
        int crossings = 0;
        lines >> crossings;
        struct Crossing
        {
            int a, b;
            double x, y;
        };
        std::vector<Crossing> expected(static_cast<size_t>(crossings));
        for (Crossing& c : expected)
            lines >> c.a >> c.b >> c.x >> c.y;

        const int records = r.i32();
        ASSERT_EQ(records, 2 * crossings) << "person " << i;
        const double s_face = std::trunc(person->inq_skeleton()->inq_face_rect().width);
        HLXVisionLib::VPoint2D pair_centre;
        std::pair<int, int> pair{-1, -1};
        for (int k = 0; k < records; ++k)
        {
            const int first = r.i32(), second = r.i32();
            const float w = r.f32(), h = r.f32(), angle = r.f32();
            const HLXVisionLib::VPoint2D centre = r.point();
            r.array();
            r.laplacian();
            ASSERT_TRUE(r.ok);
            // Records come in pairs, (a, b) then (b, a) at one crossing, and
            // the pairs in the order of a < b (crossings of one pair in any
            // order).
            if (k % 2 == 0)
            {
                EXPECT_LT(first, second);
                auto match = std::find_if(expected.begin(), expected.end(), [&](const Crossing& c) {
                    return c.a == first && c.b == second && std::hypot(c.x - centre.x, c.y - centre.y) < 0.05;
                });
                ASSERT_NE(match, expected.end()) << "no crossing of curves " << first << " and " << second
                                                 << " at " << centre.x << "," << centre.y;
                EXPECT_LE(pair, std::make_pair(first, second));
                expected.erase(match);
                pair_centre = centre;
                pair = {first, second};
            }
            else
            {
                EXPECT_EQ(first, pair.second);
                EXPECT_EQ(second, pair.first);
                EXPECT_NEAR(centre.x, pair_centre.x, 1e-9);
                EXPECT_NEAR(centre.y, pair_centre.y, 1e-9);
            }
            EXPECT_FLOAT_EQ(w, static_cast<float>(s_face));
            EXPECT_FLOAT_EQ(h, static_cast<float>(s_face));
            // The square turns with the first curve's bone.
            const BodySculpting::SkeletonEdge* bone = curves[static_cast<size_t>(first)]->inq_bone();
            const HLXVisionLib::VPoint2D a = bone->inq_vertex1_position(), b = bone->inq_vertex2_position();
            const double turn = std::remainder(angle - std::atan2(b.y - a.y, b.x - a.x), 2.0 * M_PI);
            EXPECT_NEAR(turn, 0.0, 1e-5);
        }
        total += crossings;
    }
    EXPECT_EQ(r.at, p.size());
    EXPECT_GT(total, 0) << "the fixture's curves never cross";
}

TEST(SessionDataOverlapRect, UnitSquareOnTheBoneGrownToTheFaceWidthAroundTheCrossing)
{
    using HLXVisionLib::VPoint2D;
    struct Case
    {
        VPoint2D joint, end, p;
        double s;
        VPoint2D tl, tr, bl;  // worked out by hand from the bone's frame
    };
    const Case cases[] = {
        // Along x: the left normal points up (y down), so the square stands upright.
        {VPoint2D(0, 0), VPoint2D(10, 0), VPoint2D(5, 5), 20, VPoint2D(-5, -5), VPoint2D(15, -5), VPoint2D(-5, 15)},
        // Down the image: the left normal points along +x.
        {VPoint2D(0, 0), VPoint2D(0, 10), VPoint2D(0, 0), 20, VPoint2D(10, -10), VPoint2D(10, 10), VPoint2D(-10, -10)},
        // Diagonal, side 2 around (3, 4).
        {VPoint2D(1, 1), VPoint2D(4, 4), VPoint2D(3, 4), 2,
         VPoint2D(3 - M_SQRT1_2 + M_SQRT1_2, 4 - M_SQRT1_2 - M_SQRT1_2),
         VPoint2D(3 + M_SQRT1_2 + M_SQRT1_2, 4 + M_SQRT1_2 - M_SQRT1_2),
         VPoint2D(3 - M_SQRT1_2 - M_SQRT1_2, 4 - M_SQRT1_2 + M_SQRT1_2)},
    };
    for (const Case& c : cases)
    {
        const HLXVisionLib::VRect r = KYBodySessionInfo::inq_overlap_rect(c.joint, c.end, c.s, c.p);
        EXPECT_NEAR(r.width, c.s, 1e-12);
        EXPECT_NEAR(r.height, c.s, 1e-12);
        for (auto [got, want] : {std::pair{r.inq_corner1(), c.tl}, std::pair{r.inq_corner3(), c.tr},
                                 std::pair{r.inq_corner2(), c.bl}})
        {
            EXPECT_NEAR(got.x, want.x, 1e-9) << c.end.x << "," << c.end.y;
            EXPECT_NEAR(got.y, want.y, 1e-9) << c.end.x << "," << c.end.y;
        }
    }
    // A bone of no length has no frame.
    EXPECT_TRUE(KYBodySessionInfo::inq_overlap_rect(VPoint2D(2, 2), VPoint2D(2, 2), 20, VPoint2D(0, 0)).inq_is_empty());
}

TEST_F(SessionDataPacket, ObjectsCarryTheImageSizeTheModelsAndTheRecordedWork)
{
    info()->add_command("SliderWaist", "SliderVal", 0.4);
    info()->add_command("SliderWaist", "SliderVal", 0.5);
    const auto p = packet_of(info(), KYBodySessionInfoWriteRestrictedEdit);

    const auto image = sessiontest::payload_of(p, 0x1100);
    ASSERT_EQ(image.size(), 12u);
    EXPECT_EQ(be32(image, 0), 640u);
    EXPECT_EQ(be32(image, 4), 420u);
    EXPECT_GT(be32(image, 8), 0u);

    ZData models;
    {
        ZWMemory out(&models);
        s.session()->inq_project()->inq_body_models()->write_to_stream(out);
    }
    EXPECT_EQ(sessiontest::payload_of(p, 0x1200), bytes_of(models));

    ZData work;
    {
        ZWMemory out(&work);
        info()->write_command_data(out);
    }
    EXPECT_EQ(sessiontest::payload_of(p, 0x2200), bytes_of(work));
    // One record of two reports.
    ASSERT_EQ(info()->inq_commands().size(), 1u);
    EXPECT_EQ(info()->inq_commands()[0].repeat_count, 2);
}

TEST_F(SessionDataPacket, SkeletonPatchesFollowTheirDrawOneSetPerJointAndBoneButTheFace)
{
    const auto without = packet_of(info(), KYBodySessionInfoWriteRestrictedMarkup, false);
    EXPECT_TRUE(sessiontest::payload_of(without, 0x1600).empty());
    for (auto type : {KYBodySessionInfoWriteRestrictedMarkup, KYBodySessionInfoWriteRestrictedEdit})
    {
        const auto with = packet_of(info(), type, true);
        const auto types = sessiontest::types_of(with);
        ASSERT_FALSE(types.empty());
        EXPECT_EQ(types.back(), 0x1600) << "write type " << type;
    }
    const auto p = sessiontest::payload_of(packet_of(info(), KYBodySessionInfoWriteRestrictedMarkup, true), 0x1600);
    const BodySculpting::Skeleton* skeleton = s.session()->inq_project()->inq_body_model(0)->inq_skeleton();
    const unsigned int expected = skeleton->inq_no_vertices() + skeleton->inq_no_edges() - 3;
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(be32(p, 0), expected);
    if (skeleton->inq_no_vertices() == 16 && skeleton->inq_no_edges() == 15) {
        EXPECT_EQ(expected, 28u);
    }
    // Each set: the rectangle (five float32), the descriptor, then the
    // half-size Laplacian patch of 32 x 32 x 3 (or the empty array).
    EXPECT_GT(p.size(), 4u + expected * (20u + 12u));
}

// The skeleton object field by field, for every person: the set count,
// then per joint but the first two and per bone but the first the patch
// rectangle (width, height and angle as float32, then the centre) of the
// face box's width, centred on the joint or on the bone's middle and not
// turned, followed by the features of the 64 x 64 patch cut out of the
// photograph over that rectangle: the descriptor and a 32 x 32 x 3
// Laplacian patch. Nothing is left after the last person.
TEST_F(SessionDataPacket, SkeletonPatchesHoldEachJointsAndBonesRectangleAndTheFeaturesCutThere)
{
    const auto p = sessiontest::payload_of(packet_of(info(), KYBodySessionInfoWriteRestrictedMarkup, true), 0x1600);
    ASSERT_FALSE(p.empty());
    BodySculpting::BodyModelProject* project = s.session()->inq_project();
    ZMipMap* photo8 = project->inq_image_data()->inq_p_8bit_mipmap();
    ASSERT_NE(photo8, nullptr);
    HLXVisionLib::VMipMap pyramid(photo8);
    Reader r{p};
    ASSERT_GE(project->inq_no_body_models(), 1u);
    for (unsigned int person = 0; person < project->inq_no_body_models(); ++person)
    {
        SCOPED_TRACE(person);
        const BodySculpting::Skeleton* skeleton = project->inq_body_model(person)->inq_skeleton();
        const double side = skeleton->inq_face_rect().width;
        ASSERT_GT(side, 0.0);
        std::vector<HLXVisionLib::VPoint2D> centres;
        for (unsigned int j = 2; j < skeleton->inq_no_vertices(); ++j)
            centres.push_back(skeleton->inq_vertex_position(static_cast<int>(j)));
        for (unsigned int e = 1; e < skeleton->inq_no_edges(); ++e)
        {
            const HLXVisionLib::VPoint2D a = skeleton->inq_edge(e)->inq_vertex1_position();
            const HLXVisionLib::VPoint2D b = skeleton->inq_edge(e)->inq_vertex2_position();
            centres.emplace_back((a.x + b.x) / 2, (a.y + b.y) / 2);
        }
        ASSERT_EQ(r.u32(), centres.size());
        for (size_t k = 0; k < centres.size(); ++k)
        {
            SCOPED_TRACE(k);
            EXPECT_EQ(r.f32(), static_cast<float>(side));
            EXPECT_EQ(r.f32(), static_cast<float>(side));
            EXPECT_EQ(r.f32(), 0.0f);
            const HLXVisionLib::VPoint2D c = r.point();
            EXPECT_EQ(c.x, static_cast<double>(static_cast<float>(centres[k].x)));
            EXPECT_EQ(c.y, static_cast<double>(static_cast<float>(centres[k].y)));
            // The features of the patch under that rectangle.
            const HLXVisionLib::VImage patch =
                pyramid.inq_cut_out_rect(HLXVisionLib::VRect(centres[k], side, side, 0.0), 64);
            ASSERT_EQ(patch.inq_no_rows(), 64u);
            ASSERT_EQ(patch.inq_no_cols(), 64u);
            ZData features;
            {
                ZWMemory out(&features);
                KYBodySessionInfo::write_patch_features(out, patch);
            }
            const std::vector<unsigned char> want = bytes_of(features);
            ASSERT_LE(r.at + want.size(), p.size());
            EXPECT_TRUE(std::equal(want.begin(), want.end(), p.begin() + static_cast<long>(r.at)));
            r.array();
            EXPECT_EQ(r.laplacian(), (std::vector<unsigned int>{32u, 32u, 3u}));
        }
    }
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.at, p.size());
}

TEST_F(SessionDataPacket, SkinHistogramOfLikelySkinMatchesNumpy)
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty())
        KYTEST_REQUIRE(false, "no Python");
    const auto p = packet_of(info(), KYBodySessionInfoWriteRestrictedEdit);
    const auto h = sessiontest::payload_of(p, 0x1700);
    ASSERT_GE(h.size(), 8u);
    ASSERT_EQ(be32(h, 0), 5u);
    const unsigned int n = be32(h, 4);
    ASSERT_GE(h.size(), 8u + 5u * n);
    EXPECT_GT(n, 10u);
    std::string got = "5 " + std::to_string(n);
    for (unsigned int i = 0; i < n; ++i)
        got += " " + std::to_string(be32(h, 8 + 5 * i)) + ":" + std::to_string(h[8 + 5 * i + 4]);
    // The first person's skin probability is its row number modulo 256
    // (the fixture's); likely skin is above 200.
    const auto r = visiontest::run_process(python, {"-c", R"PY(
import sys, cv2, numpy as np
img = cv2.imread(sys.argv[1], cv2.IMREAD_COLOR)[..., ::-1].astype(np.int64)
rows = np.arange(img.shape[0]) % 256 > 200
px = img[rows].reshape(-1, 3) >> 3
keys = px[:, 0] | (px[:, 1] << 8) | (px[:, 2] << 16)
k, c = np.unique(keys, return_counts=True)
div = (int(c.max()) >> 8) + 1
s = c // div
out = ["%d:%d" % (a, b) for a, b in zip(k, s) if b > 0]
print("5 %d %s" % (len(out), " ".join(out)))
)PY",
                                                       pictures.filePath("two.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(got, r.out.substr(0, r.out.size() - 1));
}

TEST_F(SessionDataPacket, UserIdentifierIsDrawnOnceAndStoredAndTheRunCountWritten)
{
    QSettings settings;
    settings.remove("random_user_id");
    settings.setValue("no_times_run", 9);
    const auto first = sessiontest::payload_of(packet_of(info(), KYBodySessionInfoWriteRestrictedMarkup), 0x1000);
    ASSERT_TRUE(settings.contains("random_user_id"));
    const int id = settings.value("random_user_id").toInt();
    EXPECT_GE(id, 0);
    ASSERT_GE(first.size(), 8u);
    EXPECT_EQ(be32(first, first.size() - 8), 9u);
    EXPECT_EQ(static_cast<int>(be32(first, first.size() - 4)), id);
    const auto second = sessiontest::payload_of(packet_of(info(), KYBodySessionInfoWriteRestrictedMarkup), 0x1000);
    ASSERT_GE(second.size(), 8u);
    EXPECT_EQ(std::vector<unsigned char>(second.end() - 8, second.end()),
              std::vector<unsigned char>(first.end() - 8, first.end()));
    // The text is NUL-terminated and carries no computer name.
    const std::string text(reinterpret_cast<const char*>(first.data()));
    EXPECT_EQ(text.size() + 1 + 8, first.size());
    // The text field is the machine's system text with the name cut out,
    // line by line but for the memory free at the time, which moves.
    const QString system = s.main()->inq_system_info().inq_system_info();
    EXPECT_FALSE(system.isEmpty());
    auto steady_lines = [](const QString& t) {
        QStringList kept;
        for (const QString& line : t.split('\n'))
            if (!line.startsWith(QLatin1String("User Memory:")))
                kept << line;
        return kept;
    };
    EXPECT_EQ(steady_lines(QString::fromStdString(text)),
              steady_lines(KYBodySessionInfo::inq_anonymous_system_info(system)));
    if (text.find("Computer Name:") != std::string::npos) {
        EXPECT_NE(text.find("Computer Name:Processor:"), std::string::npos) << text;
    }
}

TEST(SessionDataText, ComputerNameIsCutBetweenItsMarkers)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"OS: X\nComputer Name: alpha-pc\nUser: bob\nProcessor: 8 cores\n", "OS: X\nComputer Name:Processor: 8 cores\n"},
        {"Computer Name:Processor:", "Computer Name:Processor:"},
        {"no markers at all\n", "no markers at all\n"},
        {"Computer Name: only\n", "Computer Name: only\n"},
        {"Processor: 4\nComputer Name: late\n", "Processor: 4\nComputer Name: late\n"},
        {"Computer Name: a Processor: b Processor: c", "Computer Name:Processor: b Processor: c"},
        {"Computer Name:Processor: x Computer Name: y", "Computer Name:Processor: x Computer Name: y"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KYBodySessionInfo::inq_anonymous_system_info(QString::fromUtf8(c.in)).toStdString(), c.out)
            << c.in;
}

TEST(SessionDataSkin, LevelIsTheFirstWithTheLongerSideAtMost511)
{
    struct Case
    {
        int w, h, level;
    };
    const Case cases[] = {{3000, 2000, 3}, {1000, 800, 1}, {511, 300, 0}, {200, 511, 0}, {512, 10, 1},
                          {1023, 1023, 1}, {1024, 10, 2}, {0, 0, 0},     {6000, 4000, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(KYBodySessionInfo::inq_skin_map_level(c.w, c.h), c.level) << c.w << " x " << c.h;
}

std::vector<int> read_laplacian(const std::vector<unsigned char>& b, unsigned int* rows, unsigned int* cols,
                                unsigned int* layers)
{
    *rows = be32(b, 0);
    *cols = be32(b, 4);
    *layers = be32(b, 8);
    std::vector<int> v;
    for (size_t at = 12; at + 1 < b.size(); at += 2)
        v.push_back(static_cast<short>((b[at] << 8) | b[at + 1]));
    return v;
}

TEST(SessionDataLaplacian, PatchOfMessiMatchesScipyInsideTheBorder)
{
    const QString python = visiontest::python_with_numpy();
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    if (python.isEmpty() || path.empty())
        KYTEST_REQUIRE(false, "no Python or no messi5.jpg");
    const cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty());
    const int x = 200, y = 60, w = 32, h = 24;
    const HLXVisionLib::VImage patch(photo(cv::Rect(x, y, w, h)).clone(), true);
    ZData d;
    {
        ZWMemory out(&d);
        KYBodySessionInfo::write_laplacian_patch_to_stream(out, patch);
    }
    unsigned int rows = 0, cols = 0, layers = 0;
    const std::vector<int> got = read_laplacian(bytes_of(d), &rows, &cols, &layers);
    ASSERT_EQ(rows, unsigned(h));
    ASSERT_EQ(cols, unsigned(w));
    ASSERT_EQ(layers, 3u);
    ASSERT_EQ(got.size(), size_t(w * h * 3));

    const QString script = QString(R"PY(
import sys, cv2, numpy as np, scipy.ndimage as nd
img = cv2.imread(sys.argv[1], cv2.IMREAD_COLOR)[..., ::-1].astype(np.float64)
x, y, w, h = [int(v) for v in sys.argv[2:6]]
p = img[y:y+h, x:x+w]
out = []
for l in range(3):
    a = p[..., l] - p[..., l].mean()
    out.extend(repr(float(v)) for v in nd.laplace(a).ravel())
print(" ".join(out))
)PY");
    const auto r = visiontest::run_process(
        python, {"-c", script, QString::fromStdString(path), QString::number(x), QString::number(y),
                 QString::number(w), QString::number(h)});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<double> expected;
    for (double v; in >> v;)
        expected.push_back(v);
    ASSERT_EQ(expected.size(), got.size());
    int compared = 0, nonzero = 0;
    for (int l = 0; l < 3; ++l)
        for (int r0 = 1; r0 + 1 < h; ++r0)
            for (int c0 = 1; c0 + 1 < w; ++c0)
            {
                const size_t i = size_t(l) * w * h + size_t(r0) * w + c0;
                // The exact Laplacian of integer pixels is an integer; the
                // mean taken off leaves a rounding error either way of it,
                // so truncation may land on either neighbour there.
                const double ref = expected[i];
                const bool near_integer = std::fabs(ref - std::round(ref)) < 1e-3;
                const bool ok = got[i] == static_cast<int>(std::trunc(ref)) ||
                                (near_integer && std::abs(got[i] - static_cast<int>(std::round(ref))) <= 1 &&
                                 std::abs(got[i] - static_cast<int>(std::trunc(ref))) <= 1);
                EXPECT_TRUE(ok) << "layer " << l << " row " << r0 << " col " << c0 << ": " << got[i] << " for "
                                << ref;
                ++compared;
                nonzero += got[i] != 0;
            }
    EXPECT_EQ(compared, 3 * (w - 2) * (h - 2));
    EXPECT_GT(nonzero, compared / 4);
}

TEST(SessionDataLaplacian, UniformPatchIsWrittenEmptyAfterItsDiagnosticLine)
{
    HLXVisionLib::VImage uniform(16u, 16u, 3u);
    for (unsigned int i = 0; i < uniform.inq_no_elements(); ++i)
        uniform.inq_data_ptr()[i] = 77;
    spinetest::QtLogCapture capture;
    ZData d;
    {
        ZWMemory out(&d);
        KYBodySessionInfo::write_laplacian_patch_to_stream(out, uniform);
    }
    bool said = false;
    for (const auto& m : capture.messages())
        said = said || m.text.find("Empty array") != std::string::npos;
    EXPECT_TRUE(said);
    const auto b = bytes_of(d);
    ASSERT_EQ(b.size(), 12u);
    EXPECT_EQ(be32(b, 0) * be32(b, 4) * be32(b, 8), 0u);
}

TEST_F(SessionDataPacket, FrameHoldsBothLengthsAndInflatesToThePacket)
{
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty())
        KYTEST_REQUIRE(false, "no Python");
    ZData packet = info()->write_packet();
    // An incompressible tail: the frame must still be built.
    {
        ZWMemory out(&packet);
        unsigned int x = 12345;
        for (int i = 0; i < 40000; ++i)
        {
            x = x * 1103515245u + 12345u;
            out.put(static_cast<unsigned char>(x >> 24));
        }
    }
    const QByteArray framed = KYBodySessionInfo::frame_packet(packet);
    ASSERT_GT(framed.size(), 8);
    QTemporaryDir dir;
    const QString file = dir.filePath("frame.bin");
    sessiontest::write_file(file, std::vector<unsigned char>(framed.begin(), framed.end()));
    const auto r = visiontest::run_process(python, {"-c", R"PY(
import sys, zlib, struct, hashlib
d = open(sys.argv[1], "rb").read()
c, u = struct.unpack("<II", d[:8])
raw = zlib.decompress(d[8:])
print(c == len(d) - 8, u == len(raw), hashlib.md5(raw).hexdigest())
)PY",
                                                       file});
    ASSERT_EQ(r.code, 0) << r.err;
    const QByteArray md5 =
        QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(packet.inq_data()), packet.inq_nbytes()),
                                 QCryptographicHash::Md5)
            .toHex();
    EXPECT_EQ(r.out, "True True " + md5.toStdString() + "\n");
}

}  // namespace
