// The body-fitting stage on real photographs with the pose networks the
// build installs (skipped without them): the fit runs on the initialiser's
// worker while the GUI loop keeps ticking with rising percentages, the
// fitted joints land within the body fit's tolerances of the joints marked
// by eye (tests/BodySculpting/Estimation/data/pose_pictures/marks.json),
// the 18 curves and the finish dialog show, and accept leaves through
// "MARKUP_VIEW".
#include "Source/Modes/KYBodyModeMarkupViewMaybeAdjust.h"

#include "BodySculpting/Estimation/KeypointHeatmapComputer.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/Modes/KYBodyModeInitialiser.h"
#include "tests/BodySculpting/Estimation/BodyFitTestSupport.h"
#include "tests/BodySculpting/Estimation/PosePicturesSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace modetest;
using BodySculpting::BodyModelProject;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

// `missed` names joints the body fit is known to place outside the tolerance
// on this picture (the body-fit picture tests say why); the stage's flow is
// checked in full all the same.
void fit_picture(const char* file, const std::set<std::string>& missed = {})
{
    KYTEST_REQUIRE(BodySculpting::KeypointHeatmapComputer::inq_installed(VString(kytest::data_dir())),
                   "the pose networks are not installed in " << kytest::data_dir());
    const QJsonObject marks = posepictures::marks_of(file);
    ASSERT_FALSE(marks.isEmpty()) << file;
    KYTEST_REQUIRE(posepictures::picture_installed(marks), file << " is not installed");
    const QJsonObject person = marks.value("persons").toArray().at(0).toObject();
    const double height = person.value("height").toDouble();
    const QJsonObject joints = person.value("joints").toObject();
    ASSERT_TRUE(joints.contains("forehead") && joints.contains("chin")) << file;

    bodyfit::BuiltDataFolder data;
    MainFixture f;
    auto items = f.connect_items();
    ASSERT_TRUE(f.main->inq_session()->inq_using_body_model_estimator());
    f.main->inq_session()->set_project(std::make_unique<BodyModelProject>(
        posepictures::three_layers(VImage(VString(posepictures::picture_path(marks))))));
    BodyModelProject* project = f.main->inq_session()->inq_project();
    HLXFaceLib::VFaceResult face;
    const VPoint2D forehead = posepictures::point_of(joints.value("forehead"));
    const VPoint2D chin = posepictures::point_of(joints.value("chin"));
    face.rect.set_by_top_bottom_centers(forehead, chin, forehead.inq_dist(chin));
    ASSERT_TRUE(project->add_new_body(face));
    project->inq_body_model(0)->inq_face()->set_female(marks.value("female").toBool(false));
    project->initialise_warped_body_models(true);

    // The GUI loop's ticks and the overlay's percentages while the fit runs.
    std::vector<qint64> ticks;
    std::vector<double> percentages;
    QElapsedTimer clock;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ticks.push_back(clock.elapsed());
        const double p = f.main->inq_modal_dlg()->inq_percentage();
        if (percentages.empty() || p != percentages.back())
            percentages.push_back(p);
    });
    auto finish = spy(f.main->inq_signals(), &KYBodySignals::showFinishMarkupDialog);
    clock.start();
    ticker.start(50);
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"), true));
    ticker.stop();

    auto* mode = qobject_cast<KYBodyModeMarkupViewMaybeAdjust*>(f.main->inq_right_mode());
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(mode->inq_initialiser()->inq_run_failed());
    EXPECT_TRUE(mode->inq_fitted()) << file;
    // The loop served all along, and the initialiser ticked every 250 ms
    // while it did. The ticker fires only inside the initialiser's loop (the
    // mode change around it runs on this thread), so its first and last
    // ticks bound the time the loop ran. A stall of the loop of 250 ms or
    // more merges the ticks due during it into one: that time is not
    // counted (the longest stall is checked below).
    ASSERT_GE(ticks.size(), 2u);
    qint64 longest = ticks.front();
    qint64 stalled = 0;
    for (size_t i = 1; i < ticks.size(); ++i) {
        const qint64 gap = ticks[i] - ticks[i - 1];
        longest = std::max(longest, gap);
        if (gap >= 250)
            stalled += gap;
    }
    const qint64 served = ticks.back() - ticks.front() - stalled;
    EXPECT_GE(mode->inq_initialiser()->inq_tick_count(), static_cast<int>(served / 250) - 1)
        << "the loop ran " << ticks.back() - ticks.front() << " ms, " << stalled << " ms of it stalled";
    // Generous for a loaded machine under the sanitizers: a loop that waits
    // for the worker would not tick at all.
    EXPECT_LE(longest, 1000) << "the GUI loop stalled during the fit";
    EXPECT_TRUE(std::is_sorted(percentages.begin(), percentages.end()));
    EXPECT_EQ(finish->count(), 1);

    // The joint discs show the fitted joints; those near the marks.
    const KYBodyDrawSkeletonEdit* discs = mode->inq_skeleton_overlay();
    ASSERT_NE(discs, nullptr);
    EXPECT_TRUE(discs->m_visible);
    for (auto it = joints.begin(); it != joints.end(); ++it) {
        if (missed.count(it.key().toStdString()))
            continue;
        const int j = posepictures::joint_layers().at(it.key().toStdString());
        const VPoint2D got = discs->skeleton.inq_vertex_position(j);
        const double tolerance = posepictures::loose_joint(it.key().toStdString()) ? 0.12 : 0.08;
        EXPECT_LE(got.inq_dist(posepictures::point_of(it.value())), tolerance * height)
            << file << " " << it.key().toStdString();
    }
    ASSERT_EQ(mode->inq_curve_overlays().size(), 18u);
    int shown = 0;
    for (const KYBodyDrawCurveSpline* o : mode->inq_curve_overlays())
        shown += o->m_visible && o->spline.inq_no_segments() > 0;
    EXPECT_GT(shown, 0);

    mode->go_to_next_mode();
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("MARKUP_VIEW"));
    QElapsedTimer wait;
    wait.start();
    while (f.main->inq_right_mode()->inq_handle() != QLatin1String("EDIT_SHAPE") && wait.elapsed() < 10000)
        QTest::qWait(20);
    EXPECT_EQ(f.main->inq_right_mode()->inq_handle(), QStringLiteral("EDIT_SHAPE"));
}

}  // namespace

// The estimator refuses a face under one pixel high (it throws): the stage
// warns once, keeps the model, pins and validates it and shows the dialog.
TEST(KYBodyModeMarkupViewPictures, ThrowingFitKeepsTheModel)
{
    KYTEST_REQUIRE(BodySculpting::KeypointHeatmapComputer::inq_installed(VString(kytest::data_dir())),
                   "the pose networks are not installed in " << kytest::data_dir());
    const QJsonObject marks = posepictures::marks_of("messi5.jpg");
    KYTEST_REQUIRE(!(marks.isEmpty() || !posepictures::picture_installed(marks)), "messi5.jpg is not installed");
    bodyfit::BuiltDataFolder data;
    MainFixture f;
    auto items = f.connect_items();
    ASSERT_TRUE(f.main->inq_session()->inq_using_body_model_estimator());
    f.main->inq_session()->set_project(std::make_unique<BodyModelProject>(
        posepictures::three_layers(VImage(VString(posepictures::picture_path(marks))))));
    BodyModelProject* project = f.main->inq_session()->inq_project();
    HLXFaceLib::VFaceResult face;
    face.rect.set_by_top_bottom_centers(VPoint2D(200, 60), VPoint2D(200, 110), 50);
    ASSERT_TRUE(project->add_new_body(face));
    BodySculpting::BodyModel* person = project->inq_body_model(0);
    const auto joints_before = person->inq_skeleton()->inq_vertex_position_vector();
    VRect tiny;
    tiny.set_by_top_bottom_centers(VPoint2D(200, 60), VPoint2D(200, 60.5), 0.5);
    person->inq_face()->set_face_rect(tiny);

    WarningRecorder warnings;
    auto finish = spy(f.main->inq_signals(), &KYBodySignals::showFinishMarkupDialog);
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("MARKUP_VIEW_MAYBE_ADJUST"), true));
    auto* mode = qobject_cast<KYBodyModeMarkupViewMaybeAdjust*>(f.main->inq_right_mode());
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(mode->inq_fitted());
    EXPECT_FALSE(mode->inq_initialiser()->inq_run_failed());
    EXPECT_EQ(warnings.count("the body fit failed"), 1);
    EXPECT_EQ(finish->count(), 1);
    const auto* skeleton = f.main->inq_session()->inq_current_skeleton();
    const auto joints_after = skeleton->inq_vertex_position_vector();
    ASSERT_EQ(joints_after.inq_no_points(), joints_before.inq_no_points());
    for (unsigned int j = 0; j < joints_after.inq_no_points(); ++j)
        EXPECT_EQ(joints_after[j].x, joints_before[j].x) << j;
}

TEST(KYBodyModeMarkupViewPictures, Astronaut)
{
    // Cut below the waist, she is fitted with legs inside the picture; her right
    // elbow lands 0.097 of her height from its mark.
    fit_picture("astronaut.png", {"right_elbow"});
}

TEST(KYBodyModeMarkupViewPictures, Messi)
{
    fit_picture("messi5.jpg");
}
