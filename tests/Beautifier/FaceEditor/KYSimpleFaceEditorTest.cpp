#include "Beautifier/FaceEditor/AutoMarkupDlgNoUi.h"
#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Beautifier/FaceEditor/KYSimpleFaceFinder.h"
#include "Beautifier/FaceEditor/ZSectionNode.h"

#include "HLXFaceLib/Detection/VFaceResult.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <random>
#include <vector>

namespace {

using Face = KYSimpleFaceEditor::Face;

Face make_face(int x, int y, int seed)
{
    std::mt19937 rng(static_cast<unsigned>(seed));
    Face f;
    f.rect = ZIntRect(ZIntVector2(x, y), 40, 50);
    for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p)
        f.points[p] = ZVector2(x + static_cast<int>(rng() % 40) + 0.25, y + static_cast<int>(rng() % 50) + 0.5);
    for (int i = 0; i < 12; ++i) {
        f.mesh_points.emplace_back(x + i * 1.5, y + i * 2.25);
        f.nonrigid.push_back(i % 3 != 0);
    }
    f.inner_mouth = {4, 5, 7};
    f.outer_mouth = {8, 10, 11};
    f.slider_values = {{1254, 30 + seed}, {5001, -4}};
    f.is_female = seed % 2 == 0;
    f.mouth_shut = seed % 3 != 0;
    return f;
}

std::shared_ptr<ZGeneralPixelMap> picture(int w, int h)
{
    auto map = std::make_shared<ZGeneralPixelMap>(w, h, zpf_bgra8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 4 * w; ++x)
            map->inq_row(y)[x] = static_cast<unsigned char>((x * 7 + y * 13) % 256);
    return map;
}

TEST(KYSimpleFaceEditor, FacesPointsAndSliders)
{
    KYSimpleFaceEditor editor(beautyculture_western);
    ZUString error("x");
    EXPECT_TRUE(editor.init(&error));
    EXPECT_EQ(editor.inq_no_faces(), 0);
    EXPECT_TRUE(editor.inq_original_points().empty());
    EXPECT_FALSE(editor.set_slider_value(1254, 10, 0)) << "no face to set it on";
    EXPECT_EQ(editor.inq_point_position(KYSimpleFaceEditor::chin).x, 0.0);

    editor.inq_session().inq_beauty_sliders()->add_node(ZSliderNode(1254, 20, 0, 100));
    ASSERT_TRUE(editor.add_face(make_face(10, 10, 1)));
    ASSERT_TRUE(editor.add_face(make_face(100, 20, 2)));
    EXPECT_EQ(editor.inq_no_faces(), 2);
    EXPECT_EQ(editor.inq_current_face(), 1);

    KYFaceEditor& session = editor.inq_session();
    EXPECT_TRUE(session.select_face(ZVector2(15, 30)));
    EXPECT_EQ(editor.inq_current_face(), 0);
    EXPECT_FALSE(session.select_face(ZVector2(90, 5))) << "between the faces";
    EXPECT_EQ(editor.inq_current_face(), 0);

    EXPECT_EQ(editor.inq_slider_value(1254), 31);
    EXPECT_EQ(session.inq_beauty_sliders()->find_slider_with_id(1254)->inq_value(), 31);
    EXPECT_EQ(editor.inq_slider_value(777), 0) << "no value and no node";
    EXPECT_TRUE(editor.set_slider_value(1254, 250, 0));
    EXPECT_EQ(editor.inq_slider_value(1254), 100) << "limited to the node's range";
    EXPECT_EQ(session.inq_beauty_sliders()->find_node_with_id(9999), nullptr);

    const Face expected = make_face(10, 10, 1);
    EXPECT_EQ(editor.inq_point_position(KYSimpleFaceEditor::forehead).x, expected.points[20].x);
    editor.set_point_position(KYSimpleFaceEditor::nose_tip, ZVector2(3.5, 4.5), true);
    EXPECT_EQ(editor.inq_point_position(KYSimpleFaceEditor::nose_tip).y, 4.5);
    std::list<MarkupPoint> points;
    session.inq_beautifier_markup_data()->get_all_points(&points);
    ASSERT_EQ(points.size(), 21u);
    auto it = points.begin();
    std::advance(it, 8);
    EXPECT_FALSE(it->unset);
    EXPECT_EQ(it->position.x, 3.5);

    EXPECT_EQ(editor.inq_original_points().size(), 12u);
    EXPECT_EQ(editor.inq_warped_points(true).size(), 12u);
    EXPECT_EQ(editor.inq_inner_mouth_indices(), expected.inner_mouth);
    EXPECT_EQ(editor.inq_nonrigid_points(), expected.nonrigid);

    session.delete_curr_face();
    EXPECT_EQ(editor.inq_no_faces(), 1);
    EXPECT_EQ(editor.inq_point_position(KYSimpleFaceEditor::chin).x, make_face(100, 20, 2).points[13].x);

    Face broken = make_face(0, 0, 3);
    broken.inner_mouth.push_back(12);
    EXPECT_FALSE(editor.add_face(broken)) << "a mouth index past the mesh";
    broken = make_face(0, 0, 3);
    broken.nonrigid.pop_back();
    EXPECT_FALSE(editor.add_face(broken));
    EXPECT_EQ(editor.inq_no_faces(), 1);
}

// The engine follows the current face's controls through the control
// table: a slider set, the other face selected, a reset.
TEST(KYSimpleFaceEditor, ControlsReachTheEngine)
{
    KYSimpleFaceEditor editor(beautyculture_western);
    ASSERT_TRUE(editor.add_face(make_face(10, 10, 1)));
    ASSERT_TRUE(editor.add_face(make_face(100, 10, 2)));
    const Beautifier3& engine = *editor.inq_session().inq_beautifier();
    // Smooth skin at its end on the second face: P[25] and P[32] 1,
    // P[26] and P[27] 0.5.
    ASSERT_TRUE(editor.set_slider_value(1001, 100, 0));
    EXPECT_EQ(engine.inq_param(25), 1.0);
    EXPECT_EQ(engine.inq_param(32), 1.0);
    EXPECT_EQ(engine.inq_param(26), 0.5);
    EXPECT_EQ(engine.inq_param(27), 0.5);
    // Lighting contrast at -40: P[164] -2.
    ASSERT_TRUE(editor.set_slider_value(1967, -40, 0));
    EXPECT_DOUBLE_EQ(engine.inq_param(164), -2.0);
    // The first face holds none of it.
    ASSERT_TRUE(editor.inq_session().select_face(ZVector2(20, 20)));
    EXPECT_EQ(engine.inq_param(25), 0.0);
    EXPECT_EQ(engine.inq_param(164), 0.0);
    // Back to the second: its values again; a reset clears them.
    ASSERT_TRUE(editor.inq_session().select_face(ZVector2(110, 20)));
    EXPECT_EQ(engine.inq_param(25), 1.0);
    EXPECT_DOUBLE_EQ(engine.inq_param(164), -2.0);
    editor.inq_session().reset_sliders();
    EXPECT_EQ(engine.inq_param(25), 0.0);
    EXPECT_EQ(engine.inq_param(164), 0.0);
    // A disabled control section switches the engine's off.
    auto* skin = dynamic_cast<ZSectionNode*>(editor.inq_session().inq_beauty_sliders()->find_node_with_id(101));
    ASSERT_NE(skin, nullptr);
    skin->set_is_enabled(false);
    editor.inq_session().update_engine_params();
    EXPECT_FALSE(engine.inq_section_enabled(1));
    skin->set_is_enabled(true);
    editor.inq_session().update_engine_params();
    EXPECT_TRUE(engine.inq_section_enabled(1));
}

TEST(KYSimpleFaceEditor, RenderAndSkinMask)
{
    KYSimpleFaceEditor editor(beautyculture_default);
    ZIntRect rect(ZIntVector2(0, 0), 10, 10);
    EXPECT_EQ(editor.render(rect, 0, true, false, -1), nullptr) << "no picture";
    EXPECT_EQ(editor.inq_skin_mask(), nullptr);

    const auto image = picture(30, 20);
    editor.load_image(image);
    rect = ZIntRect(ZIntVector2(20, 5), 15, 30);
    const auto out = editor.render(rect, 0, true, false, -1);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->inq_width(), 10);
    ASSERT_EQ(out->inq_height(), 15);
    for (int y = 0; y < 15; ++y)
        ASSERT_EQ(std::memcmp(out->inq_row(y), image->inq_row(y + 5) + 4 * 20, 40), 0) << y;
    rect = ZIntRect(ZIntVector2(40, 40), 5, 5);
    EXPECT_EQ(editor.render(rect, 0, true, false, -1), nullptr) << "outside the picture";

    const auto mask = editor.inq_skin_mask();
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->inq_pixelformat(), zpf_y8);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(mask->inq_row(y)[x], 255);
}

TEST(KYSimpleFaceEditor, StoredStateRoundTrips)
{
    KYSimpleFaceEditor editor(beautyculture_eastern);
    ASSERT_TRUE(editor.add_face(make_face(10, 10, 1)));
    ASSERT_TRUE(editor.add_face(make_face(100, 20, 2)));
    Face no_rect = make_face(0, 0, 4);
    no_rect.rect = ZIntRect();
    no_rect.mesh_points.clear();
    no_rect.nonrigid.clear();
    no_rect.inner_mouth.clear();
    no_rect.outer_mouth.clear();
    ASSERT_TRUE(editor.add_face(no_rect));
    editor.inq_session().select_face(ZVector2(110, 30));
    editor.inq_session().set_fix_glasses(true);
    ZData block;
    editor.store(&block);

    KYSimpleFaceEditor copy(beautyculture_default);
    ASSERT_TRUE(copy.load(block));
    EXPECT_EQ(copy.inq_culture(), beautyculture_eastern);
    EXPECT_EQ(copy.inq_no_faces(), 3);
    EXPECT_EQ(copy.inq_current_face(), 1);
    EXPECT_TRUE(copy.inq_session().inq_fix_glasses());
    for (int i = 0; i < 3; ++i) {
        const Face *a = editor.inq_face(i), *b = copy.inq_face(i);
        EXPECT_EQ(a->rect.inq_is_empty(), b->rect.inq_is_empty());
        if (!a->rect.inq_is_empty()) {
            EXPECT_TRUE(a->rect.x0 == b->rect.x0 && a->rect.y1 == b->rect.y1);
        }
        for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p)
            EXPECT_TRUE(a->points[p].x == b->points[p].x && a->points[p].y == b->points[p].y);
        EXPECT_EQ(a->nonrigid, b->nonrigid);
        EXPECT_EQ(a->inner_mouth, b->inner_mouth);
        EXPECT_EQ(a->outer_mouth, b->outer_mouth);
        EXPECT_EQ(a->slider_values, b->slider_values);
        EXPECT_EQ(a->is_female, b->is_female);
        EXPECT_EQ(a->mouth_shut, b->mouth_shut);
    }
    ZData again;
    copy.store(&again);
    ASSERT_EQ(again.inq_nbytes(), block.inq_nbytes());
    EXPECT_EQ(std::memcmp(again.inq_data(), block.inq_data(), static_cast<size_t>(block.inq_nbytes())), 0);
}

TEST(KYSimpleFaceEditor, DamagedBlocksLoadNothing)
{
    KYSimpleFaceEditor editor(beautyculture_default);
    ASSERT_TRUE(editor.add_face(make_face(10, 10, 1)));
    ZData block;
    editor.store(&block);

    KYSimpleFaceEditor target(beautyculture_default);
    ASSERT_TRUE(target.add_face(make_face(50, 50, 7)));
    // Every truncation, a wrong magic, a wrong version, a huge count and a
    // trailing byte: false, the state as it was.
    std::vector<ZData> bad;
    for (int n = 0; n < block.inq_nbytes(); n += 3)
        bad.emplace_back(block.inq_data(), n);
    for (const int at : {0, 5, 17}) {  // magic, version, face count
        ZData d(block);
        d.inq_data()[at] ^= 0x40;
        bad.push_back(d);
    }
    ZData longer(block.inq_nbytes() + 1);
    std::memcpy(longer.inq_data(), block.inq_data(), static_cast<size_t>(block.inq_nbytes()));
    longer.inq_data()[block.inq_nbytes()] = 0;
    bad.push_back(longer);
    for (const ZData& d : bad) {
        EXPECT_FALSE(target.load(d)) << d.inq_nbytes();
        ASSERT_EQ(target.inq_no_faces(), 1);
        EXPECT_EQ(target.inq_face(0)->rect.x0, 50);
    }
}

// Random bytes changed in a good block: a block either loads whole, and then
// stores and loads again, or loads nothing; never a read past its end.
TEST(KYSimpleFaceEditor, ChangedBlocksLoadWholeOrNothing)
{
    KYSimpleFaceEditor editor(beautyculture_default);
    ASSERT_TRUE(editor.add_face(make_face(10, 10, 1)));
    ASSERT_TRUE(editor.add_face(make_face(60, 70, 2)));
    ZData block;
    editor.store(&block);
    std::mt19937 rng(21);
    int loaded = 0;
    for (int round = 0; round < 2000; ++round) {
        ZData d(block);
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int c = 0; c < changes; ++c)
            d.inq_data()[rng() % static_cast<unsigned>(d.inq_nbytes())] = static_cast<unsigned char>(rng());
        KYSimpleFaceEditor target(beautyculture_default);
        if (!target.load(d)) {
            ASSERT_EQ(target.inq_no_faces(), 0);
            continue;
        }
        ++loaded;
        ZData again;
        target.store(&again);
        KYSimpleFaceEditor third(beautyculture_default);
        ASSERT_TRUE(third.load(again));
        ASSERT_EQ(third.inq_no_faces(), target.inq_no_faces());
    }
    // Most changes hit coordinates and values, which load.
    EXPECT_GT(loaded, 0);
}

TEST(KYSimpleFaceFinder, FindsNoFeaturesWithoutAModel)
{
    KYSimpleFaceEditor editor(beautyculture_western);
    KYSimpleFaceFinder finder(&editor);
    finder.set_use_small_pointset(true);
    finder.set_auto_classify_faces(false);
    EXPECT_TRUE(finder.inq_use_small_pointset());
    EXPECT_FALSE(finder.inq_auto_classify_faces());
    AutoMarkupDlgNoUi reporter;
    const HLXFaceLib::VFaceResult face;
    EXPECT_FALSE(finder.find_features(reporter, face, true));
    EXPECT_FALSE(reporter.inq_last_error().isEmpty());
    EXPECT_EQ(editor.inq_no_faces(), 0);
}

}  // namespace
