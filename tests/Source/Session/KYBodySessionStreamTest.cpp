// The project file: what a save writes (checked by a Python reader of the
// container), that a document opened and saved again without an edit is
// the same file byte for byte, the older object types, and files that are
// cut short, carry another magic or state sizes beyond their bytes.
#include "Source/Session/KYBodySessionStreamRead.h"
#include "Source/Session/KYBodySessionStreamWrite.h"

#include "BodySculpting/Estimation/PhotometricParameters.h"
#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "Source/Session/KYBodySession.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace sessiontest;
using BodySculpting::BodyModelProject;


TEST(KYBodySessionStream, ObjectsInTheirOrderAsAnOutsideReaderWalksThem)
{
    SessionFixture s;
    s.make_document(write_picture(s.dir, "walk.png", 640, 480, false));
    ASSERT_TRUE(s.session()->save_project(s.url("walk.kyw")));
    const std::vector<unsigned char> saved = file_bytes(s.path("walk.kyw"));
    EXPECT_EQ(types_of(saved), (std::vector<int>{0x1001, 0x1100, 0x1200, 0x1300, 0x1380, 0x1401, 0x1500, 0x1603,
                                                 0x1701, 0x1802, 0x2000, 0x2200, 0x2103, 0x2300, 0x2400, 0x1350,
                                                 0x2500}));
    const std::string walked = walk_with_python(s.path("walk.kyw"), 2);
    if (walked.empty())
        KYTEST_REQUIRE(false, "no Python");
    std::istringstream lines(walked);
    std::string line;
    std::vector<std::string> all;
    while (std::getline(lines, line))
        all.push_back(line);
    ASSERT_GE(all.size(), 3u);
    // The lengths add up to the file, and the retexturer's planes inflate
    // to the layer's bytes (640 x 480 x 4 at 8 bits).
    EXPECT_EQ(all.back(), "size " + std::to_string(saved.size()) + " " + std::to_string(saved.size()));
    EXPECT_NE(std::find(all.begin(), all.end(), "planes 640 480 1228800 1228800"), all.end()) << walked;
    EXPECT_EQ(all.front().substr(0, 4), "1001");
    // The session state holds the current person and the session value.
    for (const auto& o : objects_of(saved))
        if (o.first == 0x1200)
            EXPECT_EQ(o.second, (std::vector<unsigned char>{0, 0, 0, 1, 0, 0, 0, 7}));
        else if (o.first == 0x2200)
            EXPECT_TRUE(o.second.empty()) << "sliders never built are stored as none";
        else if (o.first == 0x2500) {
            EXPECT_EQ(o.second, (std::vector<unsigned char>{0}));
        }
}

TEST(KYBodySessionStream, WithoutTheImageNoThumbnailAndNoOriginal)
{
    SessionFixture s;
    s.make_document(write_picture(s.dir, "noimage.png", 400, 320, false));
    EXPECT_EQ(types_of(s.stream(false)), (std::vector<int>{0x1200, 0x1300, 0x1380, 0x1401, 0x1500, 0x1603, 0x1701,
                                                           0x1802, 0x2000, 0x2200, 0x2103, 0x2300, 0x2400, 0x1350,
                                                           0x2500}));
}

class KYBodySessionRoundTrip : public ::testing::TestWithParam<bool>
{
};

// Saved, opened and saved again without an edit: the same file. The first
// file itself comes from a document that was opened, since a document
// built in memory has not been through the reader's recomputations. The
// document has its sliders built and one moved, and opens into the shape
// section, which takes the stored tree.
TEST_P(KYBodySessionRoundTrip, OpenedAndSavedAgainIsTheSameFile)
{
    const bool deep = GetParam();
    SessionFixture s;
    s.make_document(write_picture(s.dir, deep ? "deep.tiff" : "flat.png", 420, 340, deep));
    ASSERT_NE(s.build_sliders(0.8), nullptr);
    ASSERT_TRUE(s.session()->save_project(s.url("first.kyw")));
    ASSERT_TRUE(s.session()->open(s.url("first.kyw")));
    ASSERT_TRUE(s.session()->save_project(s.url("second.kyw")));
    ASSERT_TRUE(s.session()->open(s.url("second.kyw")));
    EXPECT_EQ(s.session()->inq_current_body_index(), 1);
    EXPECT_EQ(s.session()->inq_session_value(), 7);
    ASSERT_NE(s.session()->inq_project(), nullptr);
    EXPECT_EQ(s.session()->inq_project()->inq_no_body_models(), 2u);
    EXPECT_DOUBLE_EQ(
        s.session()->inq_project()->inq_body_model(1)->inq_photometric_parameters()->skin_smooth_weight, 0.25);
    EXPECT_NEAR(s.session()->inq_image_manipulator()->inq_image_global_effects()->inq_parameter_slider(
                    BodySculpting::adjustment_exposure),
                0.7, 1e-6);
    ASSERT_TRUE(s.session()->save_project(s.url("third.kyw")));
    const std::vector<unsigned char> second = file_bytes(s.path("second.kyw"));
    const std::vector<unsigned char> third = file_bytes(s.path("third.kyw"));
    ASSERT_FALSE(second.empty());
    const auto a = objects_of(second), b = objects_of(third);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].first, b[i].first);
        size_t at = 0;
        while (at < a[i].second.size() && at < b[i].second.size() && a[i].second[at] == b[i].second[at])
            ++at;
        EXPECT_TRUE(a[i].second == b[i].second) << "object 0x" << std::hex << a[i].first << std::dec << " of "
                                                << a[i].second.size() << " and " << b[i].second.size()
                                                << " bytes differs from byte " << at;
    }
    EXPECT_TRUE(second == third);
    // Saved without the image: read at stream level and written again.
    ZData first_without;
    KYBodySessionWrite::write_to_memory(s.session(), false, &first_without);
    EXPECT_EQ(types_of(bytes_of(first_without)).front(), 0x1200);
}

INSTANTIATE_TEST_SUITE_P(Depths, KYBodySessionRoundTrip, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Bits16" : "Bits8"; });

namespace {

unsigned int be32_at(const std::vector<unsigned char>& b, size_t at)
{
    return (unsigned(b[at]) << 24) | (unsigned(b[at + 1]) << 16) | (unsigned(b[at + 2]) << 8) | unsigned(b[at + 3]);
}

// The skin-map object of the current form (every person's record:
// threshold, size, brushed bytes, face ellipse, probability bytes) cut
// down to an older version: 2 leaves out the probability, 1 the ellipse
// too.
std::vector<unsigned char> older_skin_maps(const std::vector<unsigned char>& current, int version)
{
    std::vector<unsigned char> out;
    size_t at = 0;
    while (at + 12 <= current.size()) {
        const size_t start = at;
        const int w = static_cast<int>(be32_at(current, at + 4)), h = static_cast<int>(be32_at(current, at + 8));
        at += 12;
        if (w <= 0 || h <= 0) {
            out.insert(out.end(), current.begin() + start, current.begin() + at);
            continue;
        }
        at += 4 + be32_at(current, at);  // the brushed bytes
        const size_t brushed_end = at;
        at += 20;  // the ellipse
        const size_t ellipse_end = at;
        at += 4 + be32_at(current, at);  // the probability
        out.insert(out.end(), current.begin() + start, current.begin() + (version == 1 ? brushed_end : ellipse_end));
    }
    EXPECT_EQ(at, current.size());
    return out;
}

}  // namespace

// Projects of an older skin-map form open and save in the current form,
// and saving that again gives the same file.
TEST(KYBodySessionStream, OlderSkinMapFormsSaveAsTheCurrentOneAndStaySo)
{
    for (int version : {1, 2}) {
        SessionFixture s;
        s.make_document(write_picture(s.dir, "old.png", 360, 300, false));
        const std::vector<unsigned char> current = s.stream();
        auto objects = objects_of(current);
        bool found = false;
        for (auto& o : objects)
            if (o.first == 0x1603) {
                o.first = 0x1600 + version;
                o.second = older_skin_maps(o.second, version);
                found = true;
            }
        ASSERT_TRUE(found);
        write_file(s.path("old.kyw"), stream_of(objects));
        ASSERT_TRUE(s.session()->open(s.url("old.kyw"))) << "version " << version;
        ASSERT_TRUE(s.session()->save_project(s.url("first.kyw")));
        const std::vector<unsigned char> first = file_bytes(s.path("first.kyw"));
        const std::vector<int> types = types_of(first);
        EXPECT_NE(std::find(types.begin(), types.end(), 0x1603), types.end()) << "version " << version;
        EXPECT_EQ(std::find(types.begin(), types.end(), 0x1600 + version), types.end()) << "version " << version;
        // The person's brushed map came through.
        EXPECT_TRUE(s.session()->inq_project()->inq_body_model(0)->inq_has_skin_map());
        ASSERT_TRUE(s.session()->open(s.url("first.kyw")));
        ASSERT_TRUE(s.session()->save_project(s.url("second.kyw")));
        EXPECT_TRUE(payload_of(file_bytes(s.path("second.kyw")), 0x1603) == payload_of(first, 0x1603))
            << "version " << version;
    }
}

// The save rebuilds the meshes before writing the offsets; a rebuild into
// the same mesh must keep every offset (vertices near one another once
// took a neighbour's offset).
TEST(KYBodySessionStream, RebuildingTheSameMeshKeepsEveryBrushOffset)
{
    SessionFixture s;
    s.make_document(write_picture(s.dir, "mesh.png", 420, 340, false));
    BodySculpting::ImageWarper* warper = s.session()->inq_image_manipulator()->inq_image_warper();
    const HLXVisionLib::VPoint2DVec points = warper->inq_image_meshes().inq_mesh_points_before();
    const HLXVisionLib::VPoint2DVec offsets = warper->inq_image_meshes().inq_brush_offsets();
    for (int round = 0; round < 2; ++round) {
        warper->set_mesh_dirty();
        warper->apply_curve_transformation();
        const HLXVisionLib::VPoint2DVec& now_points = warper->inq_image_meshes().inq_mesh_points_before();
        const HLXVisionLib::VPoint2DVec& now = warper->inq_image_meshes().inq_brush_offsets();
        ASSERT_EQ(now_points.inq_no_points(), points.inq_no_points());
        ASSERT_EQ(now.inq_no_points(), offsets.inq_no_points());
        int moved_points = 0, changed = 0;
        for (unsigned int i = 0; i < now.inq_no_points(); ++i) {
            moved_points += now_points[i].x != points[i].x || now_points[i].y != points[i].y;
            changed += now[i].x != offsets[i].x || now[i].y != offsets[i].y;
        }
        EXPECT_EQ(moved_points, 0);
        EXPECT_EQ(changed, 0) << "round " << round;
    }
}
