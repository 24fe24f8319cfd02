// The overlap stage's wording: the bone names of the overlap texts, the
// people of an overlap between two people numbered from 1, and the three
// forms of a row's text.
#include "Source/Modes/KYBodyModeMarkupOcclusionSingle.h"

#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawOcclusionPolygon.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "tests/Source/Modes/OcclusionStageTestSupport.h"

#include <boost/geometry/algorithms/point_on_surface.hpp>

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

std::string text(const HLXVisionLib::VString& s)
{
    return s.to_q_string().toStdString();
}

}  // namespace

TEST(KYBodyModeMarkupOcclusionSingleTest, BoneNames)
{
    const std::vector<std::pair<int, std::string>> names = {
        {4, "left upper arm"},  {5, "right upper arm"}, {6, "left lower arm"},
        {7, "right lower arm"}, {8, "torso"},           {11, "left upper leg"},
        {12, "right upper leg"}, {13, "left lower leg"}, {14, "right lower leg"},
    };
    for (const auto& [bone, name] : names)
        EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_bone_name(bone)), name) << bone;
    for (int bone : {-1, 0, 1, 2, 3, 9, 10, 15, 1000})
        EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_bone_name(bone)), "") << bone;
}

TEST(KYBodyModeMarkupOcclusionSingleTest, OcclusionTexts)
{
    struct Case {
        int first, second, state;
        const char* want;
    };
    const Case cases[] = {
        {8, 6, -1, "torso in front of left lower arm"},
        {8, 6, 1, "torso behind left lower arm"},
        {8, 6, 0, "torso ? left lower arm"},
        {13, 14, 7, "left lower leg ? right lower leg"},
        // A bone without a name leaves its part of the text empty.
        {2, 8, -1, " in front of torso"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_occlusion_text(c.first, c.second, c.state)), c.want)
            << c.first << " " << c.second << " " << c.state;
    // Between two people the people are named, numbered from 1.
    EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_person_name(0)), "person 1");
    EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_person_name(2)), "person 3");
    EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_occlusion_text(
                  KYBodyModeMarkupOcclusionSingle::inq_person_name(1).to_q_string(),
                  KYBodyModeMarkupOcclusionSingle::inq_person_name(0).to_q_string(), -1)),
              "person 2 in front of person 1");
    // Names holding "%" are taken as they stand.
    EXPECT_EQ(text(KYBodyModeMarkupOcclusionSingle::inq_occlusion_text(QString("a %2"), QString("b"), 1)),
              "a %2 behind b");
}

// --- The stage over the controller ------------------------------------------------------
//
// On a person whose forearms cross in front of the belly: the questions
// drawn both ways on the two canvases, clicks deciding (left -1, right 1),
// implied overlaps settled without asking, the preview, undo bringing the
// question back on both canvases, the rows of the preview, and leaving with
// the order stored; on crossed legs the stored order against the depth the
// fixture intends; on two people the people's names; a picture without
// overlaps; the pointer's feedback and bad input from QML.

namespace {

using occlusiontest::Stage;
using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

const char* const kLeft = "left_canvas_occlusion_title";
const char* const kRight = "right_canvas_occlusion_title";

VContour outline(const Stage& s, int index, bool first)
{
    VContour a, b;
    s.mode->inq_outlines(index, &a, &b);
    return first ? a : b;
}

// The answers the crossed-arms fixture intends for its four questions: the
// left forearm across the front of the torso, the right one behind the
// back, the left upper arm in front, the right one behind.
void answer_crossed_arms(Stage& s)
{
    s.click_left();
    s.click_right();
    s.click_left();
    s.click_right();
}

}  // namespace

TEST(KYBodyModeMarkupOcclusionStage, QuestionOnBothCanvasesAndClicksDecide)
{
    Stage s;
    ASSERT_NE(s.mode, nullptr);
    ASSERT_TRUE(s.enter());
    EXPECT_EQ(s.right_mode(), "MARKUP_OCCLUSIONS_SINGLE");
    EXPECT_EQ(s.main()->inq_left_mode(), s.left());
    ASSERT_EQ(s.no_occlusions->count(), 1);
    EXPECT_EQ(std::get<0>(s.no_occlusions->calls[0]), 8);
    ASSERT_GE(s.qml_stage->count(), 1);
    EXPECT_EQ(std::get<0>(s.qml_stage->calls.back()), 5);
    EXPECT_EQ(s.views()->inq_canvas_visibility(), HLXVisionLib::VString("BOTH_CANVASES"));
    EXPECT_EQ(s.last_help(), "markup_occlusion_2_images");
    EXPECT_TRUE(s.progress()->inq_been_in_occlusion_mode());
    EXPECT_FALSE(s.mode->inq_in_preview());

    // The first question: the left forearm (6) and the torso (8).
    ASSERT_EQ(s.current->count(), 1);
    EXPECT_EQ(s.current->calls[0], std::make_tuple(0, false));
    EXPECT_EQ(s.title_shown(kLeft), 1);
    EXPECT_EQ(s.title_shown(kRight), 1);
    EXPECT_EQ(s.title(kLeft), "Click on this image if <b>left lower arm</b> is in front of <b>torso</b>");
    EXPECT_EQ(s.title(kRight), "Click on this image if <b>torso</b> is in front of <b>left lower arm</b>");
    EXPECT_EQ(s.row(0), std::make_pair(std::string("left lower arm in front of torso"), 0));
    EXPECT_EQ(s.row(7), std::make_pair(std::string("left upper leg in front of right upper leg"), 0));

    // The left canvas shows the first part in front, the right the second,
    // each in its bone's edge colour.
    KYBodyDrawOcclusionPolygon* left_polygon = s.left()->inq_occlusion_polygon();
    KYBodyDrawOcclusionPolygon* right_polygon = s.mode->inq_occlusion_polygon();
    ASSERT_NE(left_polygon, nullptr);
    ASSERT_NE(right_polygon, nullptr);
    EXPECT_FALSE(left_polygon->empty);
    EXPECT_FALSE(right_polygon->empty);
    EXPECT_TRUE(occlusiontest::same_points(left_polygon->inq_front_contour(), outline(s, 0, true)));
    EXPECT_TRUE(occlusiontest::same_points(right_polygon->inq_front_contour(), outline(s, 0, false)));
    const KYBodyColorDefs colours;
    EXPECT_EQ(left_polygon->inq_front_color(), colours.inq_edge_color(6));
    EXPECT_EQ(left_polygon->inq_back_color(), colours.inq_edge_color(8));
    EXPECT_EQ(right_polygon->inq_front_color(), colours.inq_edge_color(8));
    EXPECT_EQ(right_polygon->inq_back_color(), colours.inq_edge_color(6));
    ASSERT_NE(s.mode->inq_hover_label(), nullptr);
    EXPECT_TRUE(s.mode->inq_hover_label()->show);
    EXPECT_TRUE(s.mode->inq_hover_label()->text.to_q_string().contains("<b>torso</b><br/>in front of <b>left lower arm</b>"));
    EXPECT_TRUE(
        s.left()->inq_hover_label()->text.to_q_string().contains("<b>left lower arm</b><br/>in front of <b>torso</b>"));

    // Left: the first part in front (-1); right: behind (1). One step each.
    s.click_left();
    EXPECT_EQ(s.decision(0), -1);
    EXPECT_EQ(s.row(0).second, -1);
    EXPECT_EQ(s.current_index(), 1);
    EXPECT_EQ(s.current->calls.back(), std::make_tuple(1, false));
    EXPECT_EQ(s.title(kLeft), "Click on this image if <b>right lower arm</b> is in front of <b>torso</b>");
    s.click_right();
    EXPECT_EQ(s.decision(1), 1);
    EXPECT_EQ(s.row(1), std::make_pair(std::string("right lower arm in front of torso"), 1));
    EXPECT_EQ(s.stack()->count(), 2);
    EXPECT_TRUE(s.progress()->inq_occlusions_changed());
    EXPECT_TRUE(s.session()->inq_modified());

    // The last two questions; the crossing forearms (6 in front of the
    // torso, the torso in front of 7) and the two small overlaps follow
    // without a question.
    s.click_left();
    s.click_right();
    EXPECT_EQ(s.stack()->count(), 4);
    EXPECT_EQ(s.decision(4), -1);
    // The two arm overlaps beside the forearms' crossing come in the order
    // of their overlap measures, which the fitted outlines set; they are
    // found by their rows.
    const auto decision_of = [&](const std::string& text) {
        for (int i = 0; i < 8; ++i)
            if (s.row(i).first == text)
                return s.decision(i);
        ADD_FAILURE() << "no row reads \"" << text << "\"";
        return 0;
    };
    EXPECT_EQ(decision_of("right upper arm in front of left lower arm"), 1);
    EXPECT_EQ(decision_of("left upper arm in front of right lower arm"), -1);
    EXPECT_NE(s.decision(7), 0);
    for (const auto& c : s.current->calls)
        EXPECT_LT(std::get<0>(c), 4);

    // All settled: the preview on the right canvas alone.
    EXPECT_TRUE(s.mode->inq_in_preview());
    EXPECT_EQ(s.views()->inq_canvas_visibility(), HLXVisionLib::VString("RIGHT_CANVAS_ONLY"));
    EXPECT_EQ(s.mode->inq_default_canvas_visibility(), HLXVisionLib::VString("RIGHT_CANVAS_ONLY"));
    EXPECT_GE(s.previews->count(), 1);
    ASSERT_EQ(s.finish_dialog->count(), 1);
    EXPECT_TRUE(std::get<0>(s.finish_dialog->calls[0]));
    EXPECT_EQ(s.title_shown(kLeft), 0);
    EXPECT_EQ(s.title_shown(kRight), 0);
    EXPECT_TRUE(right_polygon->empty);
    EXPECT_FALSE(s.mode->inq_hover_label()->m_visible);
    EXPECT_EQ(s.last_help(), "markup_occlusion_1_image");
    // The crossing forearms' order follows from the others: its row is
    // disabled, the answered ones are not.
    std::set<int> disabled;
    for (const auto& c : s.disabled->calls)
        disabled.insert(std::get<0>(c));
    EXPECT_TRUE(disabled.count(4));
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(disabled.count(k)) << k;
    // Clicks in the preview decide nothing.
    s.click_left();
    s.click_right();
    EXPECT_EQ(s.stack()->count(), 4);
}

TEST(KYBodyModeMarkupOcclusionStage, NextQuestionMovesTheViewToIt)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    // The layout transition to two canvases has finished.
    s.views()->trigger_animation();
    s.views()->inq_time_line().stop();
    s.click_left();
    const VRect box = VRect(std::vector<VContour>{outline(s, 1, true), outline(s, 1, false)});
    ASSERT_FALSE(box.inq_is_empty());
    const VRect target = s.views()->inq_animation_target();
    EXPECT_TRUE(s.views()->inq_view_rect_changing());
    EXPECT_NEAR(target.center.x, box.center.x, 1e-6);
    EXPECT_NEAR(target.center.y, box.center.y, 1e-6);
    // 1.5 times the overlap's box, completed to the canvas's aspect.
    EXPECT_GE(target.width, 1.5 * box.width - 1e-6);
    EXPECT_GE(target.height, 1.5 * box.height - 1e-6);
    EXPECT_TRUE(std::fabs(target.width - 1.5 * box.width) < 1e-6 || std::fabs(target.height - 1.5 * box.height) < 1e-6);
    s.views()->inq_time_line().stop();
}

TEST(KYBodyModeMarkupOcclusionStage, UndoAsksAgainOnBothCanvasesAndRightButtonUndoes)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    s.click_left();
    // The right button on either canvas undoes the last step.
    Stage::click(s.items->left, Qt::RightButton);
    EXPECT_EQ(s.decision(0), 0);
    EXPECT_EQ(s.current_index(), 0);
    EXPECT_EQ(s.stack()->count(), 1);
    EXPECT_EQ(s.stack()->index(), 0);
    s.stack()->redo();
    EXPECT_EQ(s.decision(0), -1);
    Stage::click(s.items->right, Qt::RightButton);
    EXPECT_EQ(s.decision(0), 0);
    s.stack()->redo();

    s.click_right();
    s.click_left();
    s.click_right();
    ASSERT_TRUE(s.mode->inq_in_preview());
    const auto settled = std::vector<int>{s.decision(4), s.decision(5), s.decision(6), s.decision(7)};

    // Undo of the last answer: the last question again, with every overlap
    // it had settled open once more, on both canvases with both titles.
    s.settle_views();
    s.stack()->undo();
    s.settle_views();
    EXPECT_FALSE(s.mode->inq_in_preview());
    EXPECT_EQ(s.current_index(), 3);
    EXPECT_EQ(s.current->calls.back(), std::make_tuple(3, false));
    for (int k = 3; k < 8; ++k)
        EXPECT_EQ(s.decision(k), 0) << k;
    EXPECT_EQ(s.decision(2), -1);
    EXPECT_EQ(s.views()->inq_canvas_visibility(), HLXVisionLib::VString("BOTH_CANVASES"));
    EXPECT_EQ(s.title_shown(kLeft), 1);
    EXPECT_EQ(s.title_shown(kRight), 1);
    EXPECT_EQ(s.last_help(), "markup_occlusion_2_images");
    EXPECT_FALSE(s.mode->inq_occlusion_polygon()->empty);
    EXPECT_TRUE(occlusiontest::same_points(s.mode->inq_occlusion_polygon()->inq_front_contour(), outline(s, 3, false)));
    EXPECT_EQ(s.row(3).second, 0);
    // Redo settles it as before; the question can also be answered again.
    s.stack()->redo();
    EXPECT_EQ(s.decision(3), 1);
    EXPECT_TRUE(s.mode->inq_in_preview());
    EXPECT_EQ((std::vector<int>{s.decision(4), s.decision(5), s.decision(6), s.decision(7)}), settled);
    s.stack()->undo();
    s.click_right();
    EXPECT_EQ(s.decision(3), 1);
    EXPECT_TRUE(s.mode->inq_in_preview());
    EXPECT_EQ((std::vector<int>{s.decision(4), s.decision(5), s.decision(6), s.decision(7)}), settled);
}

TEST(KYBodyModeMarkupOcclusionStage, PreviewRowsToggleAndPreviewTheirOverlap)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    answer_crossed_arms(s);
    ASSERT_TRUE(s.mode->inq_in_preview());
    KYBodyDrawOcclusionPolygon* polygon = s.mode->inq_occlusion_polygon();
    ASSERT_NE(polygon, nullptr);
    const int steps = s.stack()->count();

    // Hovering a row shows its overlap as decided: row 1 has the torso in
    // front of the right forearm.
    s.mode->preview_occlusion(1, 1);
    EXPECT_FALSE(polygon->empty);
    EXPECT_TRUE(occlusiontest::same_points(polygon->inq_front_contour(), outline(s, 1, false)));
    EXPECT_EQ(polygon->inq_front_color(), KYBodyColorDefs().inq_edge_color(8));
    s.mode->preview_occlusion(1, 0);
    EXPECT_TRUE(polygon->empty);

    // A row clicked twice returns its order, one undo step each.
    s.mode->toggle_occlusion(0);
    EXPECT_EQ(s.decision(0), 1);
    EXPECT_EQ(s.row(0).second, 1);
    EXPECT_FALSE(polygon->empty);
    EXPECT_TRUE(occlusiontest::same_points(polygon->inq_front_contour(), outline(s, 0, false)));
    s.mode->toggle_occlusion(0);
    EXPECT_EQ(s.decision(0), -1);
    EXPECT_EQ(s.row(0).second, -1);
    EXPECT_EQ(s.stack()->count(), steps + 2);
    s.stack()->undo();
    EXPECT_EQ(s.decision(0), 1);
    s.stack()->undo();
    EXPECT_EQ(s.decision(0), -1);
    EXPECT_TRUE(s.mode->inq_in_preview());

    // The forced row is not toggled, yet previews on hover.
    ASSERT_FALSE(s.setter()->inq_is_intersection_valid(4));
    s.mode->toggle_occlusion(4);
    EXPECT_EQ(s.decision(4), -1);
    EXPECT_EQ(s.stack()->index(), steps);
    s.mode->preview_occlusion(4, 1);
    EXPECT_FALSE(polygon->empty);
    EXPECT_TRUE(occlusiontest::same_points(polygon->inq_front_contour(), outline(s, 4, true)));

    // Overlaps outside the list from QML: nothing drawn or decided.
    const auto before = std::vector<int>{s.decision(0), s.decision(1), s.decision(2), s.decision(3)};
    for (int bad : {-1, 8, 15, 1000}) {
        s.mode->toggle_occlusion(bad);
        s.mode->preview_occlusion(bad, 1);
        s.mode->re_resolve_occlusion(bad);
    }
    EXPECT_EQ(s.stack()->index(), steps);
    EXPECT_EQ((std::vector<int>{s.decision(0), s.decision(1), s.decision(2), s.decision(3)}), before);
    EXPECT_TRUE(s.mode->inq_in_preview());
}

TEST(KYBodyModeMarkupOcclusionStage, RowOpenedAgainIsAskedOnBothCanvases)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    answer_crossed_arms(s);
    ASSERT_TRUE(s.mode->inq_in_preview());
    const int steps = s.stack()->count();

    // A forced overlap keeps its order and the preview stays.
    s.mode->re_resolve_occlusion(4);
    EXPECT_EQ(s.decision(4), -1);
    EXPECT_TRUE(s.mode->inq_in_preview());

    s.settle_views();
    s.mode->re_resolve_occlusion(2);
    s.settle_views();
    EXPECT_EQ(s.decision(2), 0);
    EXPECT_FALSE(s.mode->inq_in_preview());
    EXPECT_EQ(s.current->calls.back(), std::make_tuple(2, true));
    EXPECT_EQ(s.views()->inq_canvas_visibility(), HLXVisionLib::VString("BOTH_CANVASES"));
    EXPECT_EQ(s.title_shown(kLeft), 1);
    EXPECT_EQ(s.title_shown(kRight), 1);
    EXPECT_EQ(s.title(kRight), "Click on this image if <b>torso</b> is in front of <b>left upper arm</b>");
    EXPECT_FALSE(s.mode->inq_occlusion_polygon()->empty);
    s.click_right();
    EXPECT_EQ(s.decision(2), 1);
    EXPECT_TRUE(s.mode->inq_in_preview());
    EXPECT_EQ(s.stack()->count(), steps + 1);
}

// The stored order against the depth the fixture intends: whatever the
// user answered, the part built in front stands later, for every overlap;
// leaving hands over to the markup review with the undo stack cleared.
TEST(KYBodyModeMarkupOcclusionStage, LeavingStoresTheAnsweredOrder)
{
    Stage s(occlusiontest::crossed_legs());
    ASSERT_TRUE(s.enter());
    // Intended: the forearms and the left upper arm in front of the torso,
    // the right upper arm behind, the left thigh over the right, the right
    // shin over the left.
    const std::map<std::pair<int, int>, int> front = {{{6, 8}, 6},   {{7, 8}, 7},    {{4, 8}, 4},
                                                      {{5, 8}, 8},   {{11, 12}, 11}, {{13, 14}, 14}};
    int asked = 0;
    while (!s.mode->inq_in_preview() && asked < 10) {
        int a = -1, b = -1;
        s.setter()->inq_intersection_bone_indices(s.current_index(), &a, &b);
        ASSERT_TRUE(front.count({a, b})) << a << " " << b;
        if (front.at({a, b}) == a)
            s.click_left();
        else
            s.click_right();
        ++asked;
    }
    EXPECT_EQ(asked, 6);
    s.mode->go_to_next_mode();
    EXPECT_EQ(s.right_mode(), "MARKUP_VIEW");
    EXPECT_EQ(s.stack()->count(), 0);
    EXPECT_TRUE(s.mode->inq_in_preview());
    EXPECT_GT(s.project()->inq_no_warped_body_models(), 0u);
    EXPECT_EQ(s.title_shown(kLeft), 0);
    const HLXVisionLib::VPriority stored = s.project()->inq_bone_priorities()->inq();
    for (const auto& [pair, in_front] : front) {
        const int behind = in_front == pair.first ? pair.second : pair.first;
        EXPECT_GT(stored.inq_priority(in_front), stored.inq_priority(behind)) << pair.first << "-" << pair.second;
    }
}

// Re-entering after the order was stored: every overlap starts decided,
// the stage opens in its preview with the one-picture help and no second
// finish dialog.
TEST(KYBodyModeMarkupOcclusionStage, ReenteringWithTheStoredOrderOpensInThePreview)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    answer_crossed_arms(s);
    std::map<std::pair<int, int>, int> answered;
    for (int k = 0; k < 8; ++k) {
        int a = -1, b = -1;
        s.setter()->inq_intersection_bone_indices(k, &a, &b);
        answered[{a, b}] = s.decision(k);
    }
    s.mode->go_to_next_mode();
    ASSERT_EQ(s.right_mode(), "MARKUP_VIEW");
    const int dialogs = s.finish_dialog->count();
    const int questions = s.current->count();

    ASSERT_TRUE(s.enter());
    EXPECT_TRUE(s.mode->inq_in_preview());
    EXPECT_EQ(s.current->count(), questions);
    EXPECT_EQ(s.finish_dialog->count(), dialogs);
    EXPECT_EQ(s.last_help(), "markup_occlusion_1_image");
    EXPECT_EQ(s.views()->inq_canvas_visibility(), HLXVisionLib::VString("RIGHT_CANVAS_ONLY"));
    // Bones hidden behind others by the stored order no longer count, so
    // fewer overlaps may be found; each one found is decided as before.
    const int total = std::get<0>(s.no_occlusions->calls.back());
    EXPECT_GT(total, 0);
    for (int k = 0; k < total; ++k) {
        int a = -1, b = -1;
        s.setter()->inq_intersection_bone_indices(k, &a, &b);
        ASSERT_TRUE(answered.count({a, b})) << a << "-" << b;
        EXPECT_EQ(s.decision(k), answered.at({a, b})) << a << "-" << b;
    }

    // A closed project ends the preview.
    s.mode->reset();
    EXPECT_FALSE(s.mode->inq_in_preview());
    EXPECT_EQ(s.mode->inq_priorities_setter(), nullptr);
}

// A picture without overlaps: no rows, the preview at once, the finish
// dialog unless the edit sections were reached; clicks decide nothing.
TEST(KYBodyModeMarkupOcclusionStage, NoOverlapsGoesStraightToThePreview)
{
    for (bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        curvetest::Body body(bodytest::standing_skeleton(), 400, 700, false);
        propertiestest::ensure_properties();
        auto items = body.f.connect_items();
        auto* mode = qobject_cast<KYBodyModeMarkupOcclusionSingle*>(
            body.f.main->inq_mode(QStringLiteral("MARKUP_OCCLUSIONS_SINGLE")));
        ASSERT_NE(mode, nullptr);
        auto totals = modetest::spy(mode, &KYBodyModeMarkupOcclusionSingle::setNoOcclusions);
        auto dialog = modetest::spy(body.f.main->inq_signals(), &KYBodySignals::showFinishMarkupDialog);
        body.session()->inq_mode_progress()->set_been_in_editing_mode(edited);
        ASSERT_TRUE(body.f.main->goto_right_mode(QStringLiteral("MARKUP_OCCLUSIONS_SINGLE"), true));
        ASSERT_EQ(totals->count(), 1);
        EXPECT_EQ(std::get<0>(totals->calls[0]), 0);
        EXPECT_TRUE(mode->inq_in_preview());
        EXPECT_EQ(body.f.main->inq_view_manager()->inq_canvas_visibility(), HLXVisionLib::VString("RIGHT_CANVAS_ONLY"));
        EXPECT_EQ(dialog->count(), edited ? 0 : 1);
        Stage::click(items->right);
        EXPECT_EQ(body.f.main->inq_undo_stack()->count(), 0);
    }
}

// Clicks before the display objects exist, or while the stage is not
// ready, are ignored.
TEST(KYBodyModeMarkupOcclusionStage, ClicksBeforeTheDisplayObjectsAreIgnored)
{
    Stage s;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    s.mode->mouse_press(&press);
    s.mode->left_canvas_cliqued();
    s.mode->toggle_occlusion(0);
    s.mode->preview_occlusion(0, 1);
    s.mode->draw_current_interaction(true);
    EXPECT_EQ(s.stack()->count(), 0);
    ASSERT_TRUE(s.enter());
    s.mode->set_ready_to_draw_flag(false);
    s.click_right();
    s.mode->left_canvas_cliqued();
    EXPECT_EQ(s.stack()->count(), 0);
    EXPECT_EQ(s.decision(0), 0);
}

// The hover label follows the pointer and shows, with the title
// highlighted, while the pointer is over a canvas; not in the preview.
TEST(KYBodyModeMarkupOcclusionStage, PointerFeedbackOnBothCanvases)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    struct Side {
        KYBodyModeBase* mode;
        VQLabelHTMLDraw* label;
        const char* title;
        KYBodyCanvas* item;
    };
    for (const Side& side : {Side{s.mode, s.mode->inq_hover_label(), kRight, s.items->right},
                             Side{s.left(), s.left()->inq_hover_label(), kLeft, s.items->left}}) {
        SCOPED_TRACE(side.title);
        ASSERT_NE(side.label, nullptr);
        side.mode->enter_event(&enter);
        EXPECT_TRUE(side.label->m_visible);
        EXPECT_EQ(s.title_highlight->calls.back(), std::make_tuple(QString(side.title), true));
        const QPointF at(100, 80);
        QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        side.mode->mouse_move(&move);
        const QPointF canvas_point = side.item->inq_canvas()->inq_qtransform().inverted().map(at);
        EXPECT_NEAR(side.label->position.x, canvas_point.x(), 1e-9);
        EXPECT_NEAR(side.label->position.y, canvas_point.y(), 1e-9);
        side.mode->leave_event(&leave);
        EXPECT_FALSE(side.label->m_visible);
        EXPECT_EQ(s.title_highlight->calls.back(), std::make_tuple(QString(side.title), false));
    }
    answer_crossed_arms(s);
    const int highlights = s.title_highlight->count();
    s.mode->enter_event(&enter);
    s.left()->enter_event(&enter);
    EXPECT_EQ(s.title_highlight->count(), highlights);
    EXPECT_FALSE(s.mode->inq_hover_label()->m_visible);
}

// Painted as the window shows them: inside the overlap of the first
// question the left canvas shows the forearm's colour in front, the right
// canvas the torso's.
TEST(KYBodyModeMarkupOcclusionStage, BothReadingsPaintedSideBySide)
{
    Stage s;
    ASSERT_TRUE(s.enter());
    s.settle_views();
    const VRect box = VRect(std::vector<VContour>{outline(s, 0, true), outline(s, 0, false)});
    s.views()->set_view_rect(CHANGED_BY_VIEW_MANAGER, box.inq_rescale_height_width(1.5));
    namespace bg = boost::geometry;
    std::vector<curvetest::BgPolygon> common;
    bg::intersection(curvetest::to_polygon(outline(s, 0, true)), curvetest::to_polygon(outline(s, 0, false)), common);
    ASSERT_FALSE(common.empty());
    curvetest::BgPoint inside;
    bg::point_on_surface(common.front(), inside);
    const KYBodyColorDefs colours;
    for (auto [item, want] : {std::pair{s.items->left, colours.inq_edge_color(6)},
                              std::pair{s.items->right, colours.inq_edge_color(8)}}) {
        SCOPED_TRACE(item->objectName().toStdString());
        QImage img(int(item->width()), int(item->height()), QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter painter(&img);
        item->paint(&painter);
        painter.end();
        const QPointF p = item->inq_canvas()->inq_qtransform().map(QPointF(bg::get<0>(inside), bg::get<1>(inside)));
        ASSERT_TRUE(img.rect().contains(p.toPoint()));
        const QColor c = QColor::fromRgba(img.pixel(p.toPoint())).toRgb();
        EXPECT_GT(c.alpha(), 0);
        EXPECT_NEAR(c.red(), want.red(), 3);
        EXPECT_NEAR(c.green(), want.green(), 3);
        EXPECT_NEAR(c.blue(), want.blue(), 3);
    }
}

namespace {

// The standing person at 0.7 of its size, dx to the right: two of them side
// by side overlap on basketball1.png (640 x 480).
BodySculpting::Skeleton small_person(double dx)
{
    std::vector<VPoint2D> p = bodytest::standing_points();
    for (VPoint2D& q : p)
        q = VPoint2D(dx + 0.7 * q.x, 10.0 + 0.7 * q.y);
    return BodySculpting::SkeletonInitialiser::make_skeleton_from_points(HLXVisionLib::VPoint2DVec(p));
}

}  // namespace

// Two people over basketball1.png: their overlap comes first and is always
// asked; its row, hover labels and titles name the people, numbered from 1,
// it shows in the overlay's own colours, and the people's own overlaps get
// their rows too; the answer orders the people.
TEST(KYBodyModeMarkupOcclusionStage, OverlapBetweenTwoPeopleNamesThem)
{
    const HLXVisionLib::VImage picture(HLXVisionLib::VString(std::string(KY_OPENCV_SAMPLES) + "/basketball1.png"));
    ASSERT_EQ(picture.inq_width(), 640u);
    Stage s(picture, {small_person(100), small_person(160)});
    ASSERT_TRUE(s.enter());
    const int total = std::get<0>(s.no_occlusions->calls.back());
    ASSERT_GT(total, 2);
    ASSERT_TRUE(s.setter()->inq_pairwise_intersections()[0].inq_is_person_intersection());
    EXPECT_EQ(s.current_index(), 0);
    EXPECT_EQ(s.title(kLeft), "Click on this image if <b>person 1</b> is in front of <b>person 2</b>");
    EXPECT_EQ(s.title(kRight), "Click on this image if <b>person 2</b> is in front of <b>person 1</b>");
    EXPECT_EQ(s.row(0), std::make_pair(std::string("person 1 in front of person 2"), 0));
    EXPECT_TRUE(s.mode->inq_hover_label()->text.to_q_string().contains("<b>person 2</b><br/>in front of <b>person 1</b>"));
    // Every overlap has its text, the second person's included.
    const std::vector<int> second = s.setter()->inq_pairwise_intersections_indices(1);
    ASSERT_FALSE(second.empty());
    for (int k = 0; k < total; ++k)
        EXPECT_NE(s.row(k).second, 99) << k;
    int a = -1, b = -1;
    s.setter()->inq_intersection_bone_indices(second.front(), &a, &b);
    EXPECT_EQ(s.row(second.front()).first,
              KYBodyModeMarkupOcclusionSingle::inq_occlusion_text(a, b, -1).to_q_string().toStdString());

    KYBodyDrawOcclusionPolygon* polygon = s.left()->inq_occlusion_polygon();
    EXPECT_EQ(polygon->inq_front_color(), QColor(0, 255, 255));
    EXPECT_EQ(polygon->inq_back_color(), QColor(255, 205, 15));
    EXPECT_GT(polygon->inq_front_contour().inq_no_points(), 2u);

    // The left picture: person 1 in front of person 2.
    s.click_left();
    EXPECT_EQ(s.decision(0), -1);
    for (int guard = 0; !s.mode->inq_in_preview() && guard < 20; ++guard)
        s.click_left();
    ASSERT_TRUE(s.mode->inq_in_preview());
    const HLXVisionLib::VPriority order = s.setter()->inq_priority();
    for (int bone = 0; bone < 15; ++bone)
        EXPECT_GT(order.inq_priority(bone), order.inq_priority(15 + bone)) << bone;
}

// The stored order settles the bones only: re-entering a finished stage on
// two people asks about the people again, and the question is asked on
// both canvases and can be answered although the stage had reached its
// preview before.
TEST(KYBodyModeMarkupOcclusionStage, ReenteringWithAnOpenOverlapAsksOnBothCanvases)
{
    const HLXVisionLib::VImage picture(HLXVisionLib::VString(std::string(KY_OPENCV_SAMPLES) + "/basketball1.png"));
    Stage s(picture, {small_person(100), small_person(160)});
    ASSERT_TRUE(s.enter());
    for (int guard = 0; !s.mode->inq_in_preview() && guard < 20; ++guard)
        s.click_right();
    ASSERT_TRUE(s.mode->inq_in_preview());
    s.mode->go_to_next_mode();
    ASSERT_EQ(s.right_mode(), "MARKUP_VIEW");

    ASSERT_TRUE(s.enter());
    ASSERT_EQ(s.decision(0), 0);
    EXPECT_FALSE(s.mode->inq_in_preview());
    s.settle_views();
    EXPECT_EQ(s.views()->inq_canvas_visibility(), HLXVisionLib::VString("BOTH_CANVASES"));
    EXPECT_EQ(s.title_shown(kLeft), 1);
    EXPECT_EQ(s.title_shown(kRight), 1);
    EXPECT_EQ(s.last_help(), "markup_occlusion_2_images");
    EXPECT_FALSE(s.mode->inq_occlusion_polygon()->empty);
    s.click_right();
    EXPECT_EQ(s.decision(0), 1);
    EXPECT_TRUE(s.mode->inq_in_preview());
}
