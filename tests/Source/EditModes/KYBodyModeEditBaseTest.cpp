// The edit-mode base and the passive left view: the eighteen outlines in
// their edge colours, the skeleton and face overlays, the show and hide
// keys, what stops the before/after animation, the busy nesting, the
// autosave of an entry and the view mode that reacts to nothing.
#include "Source/EditModes/KYBodyModeEditBase.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Curves/BodyCurveSetPositioner.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Base/VDisplay.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Session/KYBodyImageExporter.h"
#include "tests/BodySculpting/Manipulation/WarpTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Graphs/VPriority.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawFace.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQMeshDraw.h"
#include "Source/EditModes/KYBodyModeEditView.h"
#include "tests/Source/Modes/CurveMarkupTestSupport.h"
#include "tests/Source/Modes/ModeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QDir>
#include <QUndoStack>
#include <QUrl>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using HLXVisionLib::VRect;
using HLXVisionLib::VString;
using modetest::MainFixture;

namespace {

class TestEditMode : public KYBodyModeEditBase
{
public:
    using KYBodyModeEditBase::KYBodyModeEditBase;
    QString inq_handle() const override { return QStringLiteral("TEST_EDIT"); }
};

// A controller with a picture and the right mode bound and its overlays
// added, as the canvas does when it attaches the mode.
struct EditFixture
{
    MainFixture f;
    std::unique_ptr<modetest::CanvasItems> items = f.connect_items();
    KYBodyModeEditBase* mode = nullptr;

    EditFixture()
    {
        f.open_picture(400, 300);
        f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
        f.main->new_canvas_image(items->right, VRect());
        mode = qobject_cast<KYBodyModeEditBase*>(f.main->inq_right_mode());
    }

    void key(int k, bool press = true)
    {
        QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, k, Qt::NoModifier);
        if (press)
            mode->key_press(&e);
        else
            mode->key_release(&e);
    }
};

class NoOp : public QUndoCommand
{
public:
    void redo() override {}
    void undo() override {}
};

}  // namespace

TEST(KYBodyModeEditBaseTest, EighteenOutlinesInTheEdgeColoursOfTheirPairs)
{
    EditFixture e;
    ASSERT_NE(e.mode, nullptr);
    ASSERT_TRUE(e.mode->inq_ready_to_draw());
    const auto& overlays = e.mode->inq_curve_overlays();
    ASSERT_EQ(overlays.size(), 18u);
    // Edge colour of each pair of slots, from the outline table.
    const int pair_colour[9] = {7, 5, 6, 4, 8, 14, 12, 13, 11};
    const KYBodyColorDefs colours;
    for (int i = 0; i < 18; ++i) {
        SCOPED_TRACE(i);
        const QColor want = colours.inq_edge_color(pair_colour[i / 2]);
        EXPECT_EQ(overlays[i]->color.red(), want.red());
        EXPECT_EQ(overlays[i]->color.green(), want.green());
        EXPECT_EQ(overlays[i]->color.blue(), want.blue());
        EXPECT_EQ(overlays[i]->color.alpha(), 255);
        EXPECT_EQ(overlays[i]->line_width, 6.0);
        EXPECT_EQ(overlays[i]->inq_draw_mode(), KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
        EXPECT_FALSE(overlays[i]->editable);
    }
    // The white pair is the one named colour of the table.
    EXPECT_EQ(overlays[8]->color, QColor(255, 255, 255));
    EXPECT_EQ(overlays[9]->color, QColor(255, 255, 255));
    ASSERT_NE(e.mode->inq_face_overlay(), nullptr);
    EXPECT_EQ(e.mode->inq_face_overlay()->color, QColor(255, 255, 255, 255));
    EXPECT_FALSE(e.mode->inq_face_overlay()->editable);
    EXPECT_EQ(e.mode->inq_face_overlay()->line_width, 12.0);
    EXPECT_EQ(e.mode->inq_face_overlay()->opacity, 0.5);
    ASSERT_NE(e.mode->inq_skeleton_overlay(), nullptr);
    // The face box is hidden until a mode asks for it.
    e.mode->draw();
    EXPECT_FALSE(e.mode->inq_face_overlay()->m_visible);
}

TEST(KYBodyModeEditBaseTest, LeavingForgetsTheOverlaysAndStopsTheAnimation)
{
    EditFixture e;
    ASSERT_NE(e.mode, nullptr);
    e.mode->start_animation();
    ASSERT_TRUE(e.mode->inq_animation_running());
    EXPECT_TRUE(e.mode->end_mode(VString("EDIT_VIEW")));
    EXPECT_FALSE(e.mode->inq_animation_running());
    EXPECT_TRUE(e.mode->inq_curve_overlays().empty());
    EXPECT_EQ(e.mode->inq_skeleton_overlay(), nullptr);
    EXPECT_EQ(e.mode->inq_face_overlay(), nullptr);
    EXPECT_EQ(e.mode->inq_mesh_overlay(), nullptr);
}

TEST(KYBodyModeEditBaseTest, ShowKeysAndTheEnhancedPicture)
{
    EditFixture e;
    ASSERT_NE(e.mode, nullptr);
    auto enhanced = modetest::spy(e.f.main->inq_signals(), &KYBodySignals::setShowEnhanced);
    EXPECT_TRUE(e.mode->inq_show_skeleton());
    e.key(Qt::Key_S);
    EXPECT_FALSE(e.mode->inq_show_skeleton());
    EXPECT_FALSE(e.mode->inq_skeleton_overlay()->m_visible);
    e.key(Qt::Key_S);
    EXPECT_TRUE(e.mode->inq_show_skeleton());

    // "C" off hides every outline; on again they stay hidden until shown.
    for (KYBodyDrawCurveSpline* o : e.mode->inq_curve_overlays())
        o->m_visible = true;
    e.key(Qt::Key_C);
    EXPECT_FALSE(e.mode->inq_show_curves());
    for (KYBodyDrawCurveSpline* o : e.mode->inq_curve_overlays())
        EXPECT_FALSE(o->m_visible);
    e.key(Qt::Key_C);
    EXPECT_TRUE(e.mode->inq_show_curves());
    for (KYBodyDrawCurveSpline* o : e.mode->inq_curve_overlays())
        EXPECT_FALSE(o->m_visible);

    // "M" needs the developer mode.
    e.key(Qt::Key_M);
    EXPECT_FALSE(e.mode->inq_show_mesh());

    e.key(Qt::Key_Return);
    e.key(Qt::Key_Return, false);
    e.key(Qt::Key_Enter);
    e.key(Qt::Key_Enter, false);
    ASSERT_EQ(enhanced->count(), 4);
    EXPECT_FALSE(std::get<0>(enhanced->calls[0]));
    EXPECT_TRUE(std::get<0>(enhanced->calls[1]));
    EXPECT_FALSE(std::get<0>(enhanced->calls[2]));
    EXPECT_TRUE(std::get<0>(enhanced->calls[3]));
}

TEST(KYBodyModeEditBaseTest, MeshKeyInDeveloperModeAndOutlinesOfAPerson)
{
    curvetest::Body b(bodytest::standing_skeleton());
    QSettings().setValue("DeveloperMode", true);
    ASSERT_TRUE(b.f.main->inq_settings()->inq_developer_mode());
    auto items = b.f.connect_items();
    b.f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
    b.f.main->new_canvas_image(items->right, VRect());
    auto* mode = qobject_cast<KYBodyModeEditBase*>(b.f.main->inq_right_mode());
    ASSERT_NE(mode, nullptr);
    QKeyEvent m(QEvent::KeyPress, Qt::Key_M, Qt::NoModifier);
    mode->key_press(&m);
    EXPECT_TRUE(mode->inq_show_mesh());
    ASSERT_NE(mode->inq_mesh_overlay(), nullptr);
    EXPECT_TRUE(mode->inq_mesh_overlay()->m_visible);
    mode->key_press(&m);
    EXPECT_FALSE(mode->inq_show_mesh());
    EXPECT_FALSE(mode->inq_mesh_overlay()->m_visible);

    // The person's curves are outlined (those of valid bones in the
    // picture), each layered by its bone's priority.
    for (KYBodyDrawCurveSpline* o : mode->inq_curve_overlays())
        o->m_visible = true;
    mode->draw();
    const auto curves = b.session()->inq_current_body_model_warped()->inq_curves();
    const auto priorities = b.project()->inq_bone_priorities()->inq();
    int shown = 0;
    for (size_t i = 0; i < mode->inq_curve_overlays().size() && i < curves.size(); ++i) {
        SCOPED_TRACE(i);
        KYBodyDrawCurveSpline* o = mode->inq_curve_overlays()[i];
        const bool expect = curves[i]->curve_valid && curves[i]->inq_bone() && curves[i]->inq_bone()->valid;
        if (!expect) {
            EXPECT_FALSE(o->m_visible);
        }
        shown += o->m_visible ? 1 : 0;
        const int bone = b.project()->inq_warped_body_models()->inq_bone_index(static_cast<int>(i));
        if (bone >= 0) {
            EXPECT_EQ(o->inq_layer(), priorities.inq_priority(bone));
        }
    }
    EXPECT_GT(shown, 0);
    EXPECT_TRUE(mode->inq_skeleton_overlay()->m_visible);
}

TEST(KYBodyModeEditBaseTest, WhatStopsTheAnimation)
{
    EditFixture e;
    ASSERT_NE(e.mode, nullptr);
    auto animating = modetest::spy(e.f.main->inq_signals(), &KYBodySignals::setAnimating);
    struct Case {
        int key;
        bool stops;
    } cases[] = {{Qt::Key_A, false}, {Qt::Key_Control, false}, {Qt::Key_M, true},
                 {Qt::Key_S, true},  {Qt::Key_Space, true},    {Qt::Key_Return, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        e.mode->start_animation();
        e.key(c.key);
        EXPECT_EQ(e.mode->inq_animation_running(), !c.stops);
        e.mode->stop_animation();
    }
    // A mouse press stops it.
    e.mode->start_animation();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    e.mode->mouse_press(&press);
    EXPECT_FALSE(e.mode->inq_animation_running());
    // So do a push, an undo and a redo on the controller's stack.
    QUndoStack* stack = e.f.main->inq_undo_stack();
    e.mode->start_animation();
    const int before = animating->count();
    stack->push(new NoOp);
    EXPECT_FALSE(e.mode->inq_animation_running());
    ASSERT_GT(animating->count(), before);
    EXPECT_FALSE(std::get<0>(animating->calls.back()));
    e.mode->start_animation();
    stack->undo();
    EXPECT_FALSE(e.mode->inq_animation_running());
    e.mode->start_animation();
    stack->redo();
    EXPECT_FALSE(e.mode->inq_animation_running());
}

TEST(KYBodyModeEditBaseTest, BusyUntilTheFirstEntryAndNested)
{
    MainFixture f;
    TestEditMode mode(f.main.get());
    EXPECT_TRUE(mode.inq_busy());
    f.open_picture(200, 150);
    mode.begin_mode(VString("TEST_EDIT"));
    EXPECT_FALSE(mode.inq_busy());
    {
        KYBodyModeEditBase::BusyGuard outer(&mode);
        {
            KYBodyModeEditBase::BusyGuard inner(&mode);
            EXPECT_TRUE(mode.inq_busy());
        }
        // The inner section ending leaves the outer one busy.
        EXPECT_TRUE(mode.inq_busy());
        // So does an entry made inside it.
        mode.end_mode(VString());
        mode.begin_mode(VString("TEST_EDIT"));
        EXPECT_TRUE(mode.inq_busy());
    }
    EXPECT_FALSE(mode.inq_busy());
    EXPECT_TRUE(mode.inq_draw_warped());
}

TEST(KYBodyModeEditBaseTest, TwoEntriesWithinTheThresholdAutosaveOnce)
{
    kytest::EnvRestorer home{"HOME"};
    kytest::EnvRestorer data{"XDG_DATA_HOME"};
    QTemporaryDir dir;
    home.set(dir.path().toStdString());
    data.set((dir.path() + "/data").toStdString());
    EditFixture e;
    ASSERT_NE(e.mode, nullptr);
    const QString autosave = e.f.main->inq_session()->inq_autosave_path(false);
    ASSERT_TRUE(autosave.startsWith(dir.path()));
    // The autosave is written on a worker.
    e.f.main->inq_session()->wait_for_autosave();
    ASSERT_TRUE(QFileInfo::exists(autosave));
    // Mark the file so a rewrite would show.
    {
        QFile file(autosave);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("marker");
    }
    e.f.main->goto_right_mode(QStringLiteral("EDIT_PICTURE"), true);
    e.f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
    e.f.main->inq_session()->wait_for_autosave();
    QFile file(autosave);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("marker"));
    file.close();
    // Once the file is older than the threshold the next entry rewrites it.
    {
        QFile f(autosave);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-400), QFileDevice::FileModificationTime));
    }
    e.f.main->goto_right_mode(QStringLiteral("EDIT_PICTURE"), true);
    e.f.main->inq_session()->wait_for_autosave();
    QFile again(autosave);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_NE(again.readAll(), QByteArray("marker"));
}

TEST(KYBodyModeEditBaseTest, ViewModeShowsThePictureAndReactsToNothing)
{
    EditFixture e;
    ASSERT_NE(e.mode, nullptr);
    auto* view = qobject_cast<KYBodyModeEditView*>(e.mode->inq_associated_left_mode());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->inq_handle(), QStringLiteral("EDIT_VIEW"));
    EXPECT_EQ(view->inq_image_type(), LEFT_IMAGE);
    view->add_display_objects(nullptr);
    EXPECT_TRUE(view->inq_ready_to_draw());
    view->clear_display_objects();
    EXPECT_FALSE(view->inq_ready_to_draw());
    EXPECT_TRUE(view->end_mode(VString("EDIT_TOOLS")));
}

TEST(KYBodyModeEditBaseTest, SectionSwitchTellsTheHeaderWhileBusy)
{
    MainFixture f;
    TestEditMode mode(f.main.get());
    f.open_picture(200, 150);
    mode.begin_mode(VString("TEST_EDIT"));
    ASSERT_FALSE(mode.inq_busy());
    std::vector<std::tuple<QString, bool, bool>> seen;
    QObject::connect(f.main->inq_signals(), &KYBodySignals::setSectionOn, &mode,
                     [&](QString name, bool on) { seen.emplace_back(name, on, mode.inq_busy()); });
    EXPECT_TRUE(mode.inq_section_on());
    mode.set_section_on(false);
    EXPECT_FALSE(mode.inq_section_on());
    mode.set_section_on(true);
    EXPECT_TRUE(mode.inq_section_on());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<0>(seen[0]), QStringLiteral("TEST_EDIT"));
    EXPECT_FALSE(std::get<1>(seen[0]));
    EXPECT_TRUE(std::get<2>(seen[0]));
    EXPECT_TRUE(std::get<1>(seen[1]));
    EXPECT_TRUE(std::get<2>(seen[1]));
    EXPECT_FALSE(mode.inq_busy());
}

// The full-resolution warped photograph: the pixels the export writes for a
// person whose arm was widened (no adjustments, so the export renders the
// same warp of the same picture), different from the photograph near the
// arm; empty with a warning without a warper; and the developer key that
// puts it on the debug display.
TEST(KYBodyModeEditBaseTest, HighResWarpedImageIsThePictureTheExportWrites)
{
    const std::string astronaut = visiontest::skimage_sample("astronaut.png");
    const cv::Mat picture = astronaut.empty() ? cv::Mat() : cv::imread(astronaut, cv::IMREAD_COLOR);
    KYTEST_REQUIRE(!picture.empty(), "astronaut.png (python3-skimage) is missing");
    warptest::WarpDefaultsGuard guard;
    sessiontest::DataFolder data{VString(kytest::data_dir())};
    MainFixture f;
    auto items = f.connect_items();
    KYBodySession* session = f.main->inq_session();
    session->set_project(std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VImage(picture, true)));
    BodySculpting::BodyModelProject* project = session->inq_project();

    // Without a person there is no warper.
    {
        f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
        auto* mode = qobject_cast<KYBodyModeEditBase*>(f.main->inq_right_mode());
        ASSERT_NE(mode, nullptr);
        visiontest::Messages m;
        EXPECT_EQ(mode->inq_high_res_warped_image().inq_no_elements(), 0u);
        EXPECT_TRUE(m.has("KYBodyModeEditBase::inq_high_res_warped_image -- there is no image warper\n"));
    }

    auto person = bodytest::standing_model_at(60.0, 0.6);
    for (BodySculpting::BodyCurve* c : person->inq_curves())
        c->reset_visibility_partition();
    for (unsigned int e = 0; e < person->inq_skeleton()->inq_no_edges(); ++e)
        person->inq_skeleton()->inq_edge(e)->valid = true;
    ASSERT_TRUE(project->add_new_body(person.get()));
    project->initialise_warped_body_models(false);
    session->set_current_body_index(0);
    f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
    f.main->new_canvas_image(items->right, VRect());
    auto* mode = qobject_cast<KYBodyModeEditBase*>(f.main->inq_right_mode());
    ASSERT_NE(mode, nullptr);
    BodySculpting::ImageManipulator* manipulator = f.main->inq_image_manipulator();
    ASSERT_NE(manipulator, nullptr);
    ASSERT_NE(manipulator->inq_image_warper(), nullptr);

    // Widen the warped person's arm about its mean.
    BodySculpting::BodyCurveSet* arm = project->inq_warped_body_model(0)->inq_curve_set(1);
    HLXVisionLib::VPoint2DVec p = arm->inq_bezier_curve_points();
    HLXVisionLib::VPoint2D mean(0, 0);
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        mean += p[i];
    mean /= p.inq_no_points();
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        p[i] = HLXVisionLib::VPoint2D(mean.x + 1.6 * (p[i].x - mean.x), p[i].y);
    ASSERT_TRUE(arm->set_bezier_curve_points(p));
    arm->update_curves_from_splines();
    arm->inq_curve_positioner()->update_curve_set();
    manipulator->inq_image_warper()->set_curves_dirty();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString exported = dir.filePath("export.png");
    ASSERT_TRUE(KYBodyImageExporter::export_image(QUrl::fromLocalFile(exported).toString(), project->inq_image_data(),
                                                  manipulator, 90.0, false));
    const cv::Mat written = cv::imread(exported.toStdString(), cv::IMREAD_COLOR);
    ASSERT_FALSE(written.empty());

    const cv::Mat high_res = mode->inq_high_res_warped_image().to_cv_mat_uchar(true);
    ASSERT_EQ(high_res.size(), picture.size());
    ASSERT_EQ(high_res.size(), written.size());
    EXPECT_EQ(cv::norm(high_res, written, cv::NORM_INF), 0.0);
    // It is a warp: pixels near the arm moved, the far corner did not.
    cv::Mat d;
    cv::absdiff(high_res, picture, d);
    cv::Mat grey;
    cv::cvtColor(d, grey, cv::COLOR_BGR2GRAY);
    EXPECT_GT(cv::countNonZero(grey > 8), 200);
    EXPECT_LE(cv::norm(high_res(cv::Rect(0, 0, 20, 20)), picture(cv::Rect(0, 0, 20, 20)), cv::NORM_INF), 3.0);

    // The developer key shows it on the debug display: the file written
    // holds the same pixels. Without developer mode the key does nothing.
    const bool was_on = HLXVisionLib::VDisplay::inq_debug_on();
    const VString was_folder = HLXVisionLib::VDisplay::inq_log_folder();
    QTemporaryDir logs;
    ASSERT_TRUE(logs.isValid());
    HLXVisionLib::VDisplay::set_log_folder(VString(logs.path()));
    HLXVisionLib::VDisplay::set_debug_on(true);
    QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier);
    QSettings().setValue("DeveloperMode", false);
    mode->key_press(&w);
    const int before = QDir(logs.path()).entryList(QDir::Files).size();
    QSettings().setValue("DeveloperMode", true);
    mode->key_press(&w);
    const QStringList files = QDir(logs.path()).entryList(QDir::Files);
    HLXVisionLib::VDisplay::set_debug_on(was_on);
    HLXVisionLib::VDisplay::set_log_folder(was_folder);
    QSettings().setValue("DeveloperMode", false);
    EXPECT_EQ(before, 0);
    ASSERT_EQ(files.size(), 1);
    const cv::Mat shown = cv::imread(QDir(logs.path()).filePath(files[0]).toStdString(), cv::IMREAD_COLOR);
    ASSERT_EQ(shown.size(), written.size());
    EXPECT_EQ(cv::norm(shown, written, cv::NORM_INF), 0.0);
}
