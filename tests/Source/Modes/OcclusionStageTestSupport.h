// Fixtures of the overlap stage's tests: a controller whose project holds
// people laid out under the curve table's prior on synthetic poses with
// known overlaps, its canvas items connected, the stage's signals recorded,
// and clicks sent to the canvas items as the window sends them.
#pragma once

#include "BodySculpting/Model/BodyModelsPrioritiesSetter.h"
#include "BodySculpting/Model/PairwiseIntersection.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/KYBodyModeMarkupOcclusionLeft.h"
#include "Source/Modes/KYBodyModeMarkupOcclusionSingle.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "tests/Source/Application/PropertiesTestSupport.h"
#include "tests/Source/Modes/CurveMarkupTestSupport.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QUndoStack>

#include <memory>
#include <string>
#include <vector>

namespace occlusiontest {

using HLXVisionLib::VPoint2D;

// One person (bones: 4/5 upper arms, 6/7 lower arms, 8 torso) whose
// forearms cross in front of the belly. Its overlaps, in the setter's
// order: 0: 6-8, 1: 7-8, 2: 4-8, 3: 5-8 (large, asked), 4: 6-7 (large,
// asked unless implied), 5: 5-6, 6: 4-7, 7: 11-12 (small, settled by the
// image test).
inline BodySculpting::Skeleton crossed_arms()
{
    return bodytest::skeleton_with(
        {{4, VPoint2D(230, 290)}, {5, VPoint2D(160, 300)}, {7, VPoint2D(170, 290)}, {8, VPoint2D(240, 300)}});
}

// One person with crossed legs: 0: 6-8, 1: 7-8, 2: 4-8, 3: 5-8, 4: 11-12,
// 5: 13-14, all large.
inline BodySculpting::Skeleton crossed_legs()
{
    return bodytest::skeleton_with(
        {{11, VPoint2D(190, 510)}, {12, VPoint2D(150, 630)}, {14, VPoint2D(210, 510)}, {15, VPoint2D(250, 630)}});
}

// Persons of the curve table's prior on the skeletons, in the project of a
// picture.
inline std::unique_ptr<BodySculpting::BodyModelProject> project_of(
    const HLXVisionLib::VImage& picture, const std::vector<BodySculpting::Skeleton>& people)
{
    auto project = std::make_unique<BodySculpting::BodyModelProject>(picture);
    for (const BodySculpting::Skeleton& s : people) {
        auto model = bodytest::table_model(s);
        model->set_project(project.get());
        project->inq_body_models()->push_back(model.release());
    }
    return project;
}

// A w x h picture of horizontal grey stripes.
inline HLXVisionLib::VImage stripes(int w = 400, int h = 700)
{
    cv::Mat picture(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        picture.row(y).setTo(cv::Scalar(40 + (y * 3) % 200, 60, 90));
    return HLXVisionLib::VImage(picture, false);
}

// The overlap stage over the controller, its canvases and its signals. The
// application folder (the skeleton positioner's data, the tutorials) is
// the given one while the stage lives.
struct Stage {
    sessiontest::DataFolder data;
    modetest::MainFixture f;
    std::unique_ptr<modetest::CanvasItems> items;
    KYBodyModeMarkupOcclusionSingle* mode = nullptr;

    std::unique_ptr<modetest::Spy<int>> no_occlusions;
    std::unique_ptr<modetest::Spy<int, bool>> current;
    std::unique_ptr<modetest::Spy<QString, int, int>> texts;
    std::unique_ptr<modetest::Spy<>> previews;
    std::unique_ptr<modetest::Spy<int>> disabled;
    std::unique_ptr<modetest::Spy<QString, bool>> title_visible;
    std::unique_ptr<modetest::Spy<QString, bool>> title_highlight;
    std::unique_ptr<modetest::Spy<QString, QString>> title_text;
    std::unique_ptr<modetest::Spy<bool>> finish_dialog;
    std::unique_ptr<modetest::Spy<QString, bool, bool>> help;
    std::unique_ptr<modetest::Spy<int>> qml_stage;

    explicit Stage(const BodySculpting::Skeleton& s = crossed_arms())
        : Stage(stripes(), std::vector<BodySculpting::Skeleton>{s})
    {
    }
    Stage(const HLXVisionLib::VImage& picture, const std::vector<BodySculpting::Skeleton>& people,
          const HLXVisionLib::VString& folder = HLXVisionLib::VString(kytest::data_dir()))
        : data(folder)
    {
        propertiestest::ensure_properties();
        items = f.connect_items();
        mode = qobject_cast<KYBodyModeMarkupOcclusionSingle*>(f.main->inq_mode(QStringLiteral("MARKUP_OCCLUSIONS_SINGLE")));
        set_people(picture, people);
        listen();
    }

    // The open document becomes a new project of the people.
    void set_people(const HLXVisionLib::VImage& picture, const std::vector<BodySculpting::Skeleton>& people)
    {
        session()->set_project(project_of(picture, people));
        session()->set_current_body_index(0);
    }

    void listen()
    {
        using M = KYBodyModeMarkupOcclusionSingle;
        no_occlusions = modetest::spy(mode, &M::setNoOcclusions);
        current = modetest::spy(mode, &M::setCurrentOcclusion);
        texts = modetest::spy(mode, &M::setOcclusionText);
        previews = modetest::spy(mode, &M::moveToPreview);
        disabled = modetest::spy(mode, &M::setOcclusionDisabled);
        title_visible = modetest::spy(mode, &M::setCanvasTitleVisibility);
        title_highlight = modetest::spy(mode, &M::highlightCanvasTitle);
        title_text = modetest::spy(mode, &M::setCanvasTitleText);
        finish_dialog = modetest::spy(hub(), &KYBodySignals::showFinishMarkupDialog);
        help = modetest::spy(hub(), &KYBodySignals::setHelpPanel);
        qml_stage = modetest::spy(hub(), &KYBodySignals::gotoQMLMarkupStage);
    }

    bool enter() { return f.main->goto_right_mode(QStringLiteral("MARKUP_OCCLUSIONS_SINGLE"), true); }

    KYBodyMain* main() const { return f.main.get(); }
    KYBodySession* session() const { return f.main->inq_session(); }
    BodySculpting::BodyModelProject* project() const { return session()->inq_project(); }
    KYBodySignals* hub() const { return f.main->inq_signals(); }
    QUndoStack* stack() const { return f.main->inq_undo_stack(); }
    KYBodyCanvasViewManager* views() const { return f.main->inq_view_manager(); }
    KYBodyModeProgress* progress() const { return session()->inq_mode_progress(); }
    BodySculpting::BodyModelsPrioritiesSetter* setter() const { return mode->inq_priorities_setter(); }
    KYBodyModeMarkupOcclusionLeft* left() const { return mode->inq_left(); }
    QString right_mode() const
    {
        return f.main->inq_right_mode() ? f.main->inq_right_mode()->inq_handle() : QString();
    }
    int decision(int index) const { return setter()->inq_intersection_priority(index); }
    int current_index() const { return setter()->inq_current_intersection_index(); }

    // A press of the button on the canvas item's centre, then its release.
    static void click(KYBodyCanvas* item, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF at(item->width() / 2, item->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(item, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(item, &release);
    }
    // The end of a running view animation, as its time line's finished()
    // would apply it (a held-back canvas visibility).
    void settle_views() const
    {
        if (views()->inq_view_rect_changing()) {
            views()->inq_time_line().stop();
            views()->change_canvas_visibility_after_view_change();
        }
    }
    void click_left() const { click(items->left); }
    void click_right() const { click(items->right); }

    // The last visibility sent for the title.
    int title_shown(const char* id) const
    {
        for (auto it = title_visible->calls.rbegin(); it != title_visible->calls.rend(); ++it)
            if (std::get<0>(*it) == QLatin1String(id))
                return std::get<1>(*it) ? 1 : 0;
        return -1;
    }
    // The last text sent for the title.
    std::string title(const char* id) const
    {
        for (auto it = title_text->calls.rbegin(); it != title_text->calls.rend(); ++it)
            if (std::get<0>(*it) == QLatin1String(id))
                return std::get<1>(*it).toStdString();
        return std::string();
    }
    // The last text and solved state sent for the row; state 99 when none.
    std::pair<std::string, int> row(int index) const
    {
        for (auto it = texts->calls.rbegin(); it != texts->calls.rend(); ++it)
            if (std::get<1>(*it) == index)
                return {std::get<0>(*it).toStdString(), std::get<2>(*it)};
        return {std::string(), 99};
    }
    std::string last_help() const
    {
        return help->calls.empty() ? std::string() : std::get<0>(help->calls.back()).toStdString();
    }
};

// Whether the two contours hold the same points in the same order.
inline bool same_points(const HLXVisionLib::VContour& a, const HLXVisionLib::VContour& b)
{
    if (a.inq_no_points() != b.inq_no_points())
        return false;
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        if (!(a.inq_point(i) == b.inq_point(i)))
            return false;
    return true;
}

}  // namespace occlusiontest
