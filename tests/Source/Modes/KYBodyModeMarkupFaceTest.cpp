// The face markup stage over the controller, its canvases and a project on
// OpenCV's and scikit-image's sample pictures: a click at the forehead-chin
// midpoint marked by eye in marks.json adds one subject whose box handles
// lie near the marks, undo removes it, repeated clicks are ignored, a
// background click asks the missed-face question and confirming it leads,
// after the gender choice, to the skeleton stage; face box drags are single
// undo steps; refused faces and a missing detector model change nothing.
#include "Source/Modes/KYBodyModeMarkupFace.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyDrawFace.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "Source/Modes/CommandMarkupFaceMove.h"
#include "Source/Modes/CommandMarkupFaceNew.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Modes/ModeTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUndoStack>

#include <opencv2/imgcodecs.hpp>

#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using modetest::MainFixture;

namespace {

// The data folder of the build for the detector's model while it lives.
struct DataFolder {
    ZFileLocation saved = ZDataPath::inq_app_folder_path();
    explicit DataFolder(const std::string& folder = kytest::data_dir())
    {
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(folder), true));
    }
    ~DataFolder() { ZDataPath::set_app_folder_path(saved); }
};

struct Mark {
    std::string path;
    VPoint2D forehead, chin;
};

// The marked faces of messi5, astronaut and the left player of basketball1
// (the right one turns away from the camera).
std::vector<Mark> marks()
{
    std::vector<Mark> out;
    QFile f(QString::fromStdString(kytest::built_source_dir() +
                                   "/tests/BodySculpting/Estimation/data/pose_pictures/marks.json"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QJsonValue& pv : QJsonDocument::fromJson(f.readAll()).object().value("pictures").toArray()) {
        const QJsonObject p = pv.toObject();
        const std::string file = p.value("file").toString().toStdString();
        std::string path;
        if (file == "messi5.jpg" || file == "basketball1.png")
            path = visiontest::opencv_sample(file.c_str());
        else if (file == "astronaut.png")
            path = visiontest::skimage_sample(file.c_str());
        if (path.empty())
            continue;
        for (const QJsonValue& qv : p.value("persons").toArray()) {
            const QJsonObject j = qv.toObject().value("joints").toObject();
            const QJsonArray fh = j.value("forehead").toArray(), ch = j.value("chin").toArray();
            if (fh.size() != 2 || ch.size() != 2 || (file == "basketball1.png" && fh[0].toDouble() > 300))
                continue;
            out.push_back({path, VPoint2D(fh[0].toDouble(), fh[1].toDouble()), VPoint2D(ch[0].toDouble(), ch[1].toDouble())});
        }
    }
    return out;
}

struct Stage {
    DataFolder data;
    MainFixture f;
    std::unique_ptr<modetest::CanvasItems> items = f.connect_items();
    KYBodyModeMarkupFace* mode = nullptr;

    bool open(const cv::Mat& bgr)
    {
        f.main->inq_session()->set_project(
            std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VImage(bgr, true)));
        if (!f.main->goto_right_mode(QStringLiteral("MARKUP_FACE"), true))
            return false;
        mode = qobject_cast<KYBodyModeMarkupFace*>(f.main->inq_right_mode());
        return mode != nullptr;
    }
    bool open(const std::string& path) { return open(cv::imread(path, cv::IMREAD_COLOR)); }
    int bodies() const { return static_cast<int>(mode->inq_project()->inq_no_body_models()); }
    VRect face(int i) const { return mode->inq_project()->inq_body_model(i)->inq_face()->inq_face_rect(); }
    QUndoStack* stack() const { return f.main->inq_undo_stack(); }
};

double dist(const VPoint2D& a, const VPoint2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

}  // namespace

TEST(KYBodyModeMarkupFaceTest, ClickOnMarkedFaceAddsOneSubjectAndUndoRemovesIt)
{
    const auto faces = marks();
    KYTEST_REQUIRE(!(faces.size() < 3), "sample pictures missing");
    for (const Mark& m : faces) {
        SCOPED_TRACE(m.path);
        Stage s;
        ASSERT_TRUE(s.open(m.path));
        auto found = modetest::spy(s.mode, &KYBodyModeMarkupFace::faceFound);
        auto gender = modetest::spy(s.f.main->inq_signals(), &KYBodySignals::showMaleFemaleDialog);
        const VPoint2D mid = (m.forehead + m.chin) * 0.5;
        s.mode->add_face_at(mid);
        ASSERT_EQ(s.bodies(), 1);
        EXPECT_EQ(found->count(), 1);
        ASSERT_GE(gender->count(), 1);
        EXPECT_TRUE(std::get<0>(gender->calls.back()));
        const VRect box = s.face(0);
        const double length = dist(m.forehead, m.chin);
        EXPECT_LT(dist(KYBodyDrawFace::inq_top_handle(box), m.forehead), 0.25 * length);
        EXPECT_LT(dist(KYBodyDrawFace::inq_bottom_handle(box), m.chin), 0.25 * length);
        EXPECT_TRUE(s.f.main->inq_session()->inq_mode_progress()->inq_been_in_gender_mode());
        // A second click: the subject is chosen, nothing is added.
        s.mode->add_face_at(mid);
        EXPECT_EQ(s.bodies(), 1);
        // With another subject to choose, the same face overlaps: ignored.
        s.f.main->inq_session()->set_current_body_index(1);
        s.mode->add_face_at(mid);
        EXPECT_EQ(s.bodies(), 1);
        s.f.main->inq_session()->set_current_body_index(0);
        // Undo removes it; redo brings it back.
        ASSERT_EQ(s.stack()->count(), 1);
        s.stack()->undo();
        EXPECT_EQ(s.bodies(), 0);
        s.stack()->redo();
        EXPECT_EQ(s.bodies(), 1);
    }
}

TEST(KYBodyModeMarkupFaceTest, MissedFaceConfirmedLeadsToTheSkeletonStage)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!path.empty(), "no opencv-doc");
    Stage s;
    ASSERT_TRUE(s.open(path));
    auto missed = modetest::spy(s.f.main->inq_signals(), &KYBodySignals::showMissedFaceBox);
    // The grass in the lower left corner.
    const VPoint2D click(40, 300);
    s.mode->add_face_at(click);
    EXPECT_EQ(s.bodies(), 0);
    ASSERT_EQ(missed->count(), 1);
    s.mode->missed_face_and_confirmed();
    ASSERT_EQ(s.bodies(), 1);
    const VRect box = s.face(0);
    EXPECT_NEAR(box.center.x, click.x, 1e-6);
    EXPECT_NEAR(box.center.y, click.y, 1e-6);
    // A tenth of the search image's width (twice the picture's), in picture units.
    EXPECT_NEAR(box.width, (2 * 548 / 10) * 0.5, 1e-6);
    EXPECT_FALSE(s.f.main->inq_session()->inq_using_body_model_estimator());
    // The gender choice goes to the skeleton stage, storing the gender.
    QObject dialog;
    dialog.setObjectName("maleFemaleDialog");
    dialog.setProperty("is_male", true);
    dialog.setParent(&s.items->root);
    s.mode->set_gender_and_goto_model_fitting();
    EXPECT_FALSE(s.mode->inq_project()->inq_body_model(0)->inq_face()->inq_female());
    EXPECT_TRUE(s.f.main->inq_session()->inq_mode_progress()->inq_gender_changed());
    ASSERT_NE(s.f.main->inq_right_mode(), nullptr);
    EXPECT_EQ(s.f.main->inq_right_mode()->inq_handle(), QStringLiteral("MARKUP_SKELETON"));
    dialog.setParent(nullptr);
}

TEST(KYBodyModeMarkupFaceTest, FaceBoxDragIsOneUndoStep)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!path.empty(), "no opencv-doc");
    Stage s;
    ASSERT_TRUE(s.open(path));
    s.mode->add_face_at(VPoint2D(245, 112));
    ASSERT_EQ(s.bodies(), 1);
    s.stack()->clear();
    s.mode->set_face_editable(true);
    s.mode->draw();
    KYBodyDrawFace* box = s.mode->face_box;
    ASSERT_NE(box, nullptr);
    const VRect before = s.face(0);
    // Unchanged: nothing pushed.
    box->highlit = true;
    s.mode->update_face(false);
    s.mode->update_face(true);
    EXPECT_EQ(s.stack()->count(), 0);
    // Three moves and a release of the bottom handle: one step.
    box->active_handle = 1;
    box->start_drag(QTransform());
    for (int k = 1; k <= 3; ++k) {
        const VPoint2D h1 = KYBodyDrawFace::inq_bottom_handle(before);
        box->drag(QTransform(), QPointF(h1.x + 2 * k, h1.y + 3 * k), true);
        s.mode->update_face(false);
    }
    box->end_drag(QTransform());
    s.mode->update_face(true);
    EXPECT_EQ(s.stack()->count(), 1);
    const VRect after = s.face(0);
    EXPECT_NEAR(after.width, after.height, 1e-9);
    // The skeleton's forehead and chin follow the box's edge middles.
    const auto* skeleton = s.mode->inq_project()->inq_body_model(0)->inq_skeleton();
    EXPECT_NEAR(dist(skeleton->inq_vertex_position(1), KYBodyDrawFace::inq_bottom_handle(after)), 0.0, 1e-6);
    EXPECT_TRUE(s.f.main->inq_session()->inq_mode_progress()->inq_face_changed());
    // A second drag is a second step.
    box->start_drag(QTransform());
    box->drag(QTransform(), QPointF(300, 200), true);
    ASSERT_NE(box->rect, after);
    ASSERT_TRUE(box->highlit);
    s.mode->update_face(true);
    EXPECT_EQ(s.stack()->count(), 2);
    s.stack()->undo();
    s.stack()->undo();
    EXPECT_EQ(s.face(0), before);
    EXPECT_FALSE(s.f.main->inq_session()->inq_mode_progress()->inq_face_changed());
}

TEST(KYBodyModeMarkupFaceTest, RefusedFaceChangesNothingAndUndoKeepsOthers)
{
    Stage s;
    cv::Mat picture(300, 400, CV_8UC3, cv::Scalar(80, 90, 100));
    ASSERT_TRUE(s.open(picture));
    HLXFaceLib::VFaceResult first;
    first.rect = VRect(VPoint2D(100, 80), 60, 60, 0.0);
    s.stack()->push(new CommandMarkupFaceNew(s.mode, s.mode->inq_project(), first));
    ASSERT_EQ(s.bodies(), 1);
    // The same face again and a zero-sized one: refused, dropped, nothing changes.
    s.stack()->push(new CommandMarkupFaceNew(s.mode, s.mode->inq_project(), first));
    HLXFaceLib::VFaceResult empty;
    empty.rect = VRect(VPoint2D(300, 80), 0, 0, 0.0);
    s.stack()->push(new CommandMarkupFaceNew(s.mode, s.mode->inq_project(), empty));
    EXPECT_EQ(s.bodies(), 1);
    EXPECT_EQ(s.stack()->count(), 1);
    s.stack()->undo();
    EXPECT_EQ(s.bodies(), 0);
    // The square from a centre and a chin.
    const VRect r = s.mode->inq_rect_from_center_and_chin(VPoint2D(10, 10), VPoint2D(10, 30));
    EXPECT_DOUBLE_EQ(r.width, 40.0);
    EXPECT_DOUBLE_EQ(r.angle, 0.0);
    EXPECT_NEAR(KYBodyDrawFace::inq_bottom_handle(r).y, 30.0, 1e-9);
}

TEST(KYBodyModeMarkupFaceTest, MissingModelAndTinyPicturesFindNoFace)
{
    QTemporaryDir empty;
    struct Case {
        int w, h;
        VPoint2D click;
        bool model;
    };
    const Case cases[] = {{400, 300, VPoint2D(200, 150), false}, {1, 1, VPoint2D(0, 0), true},
                          {10, 10, VPoint2D(10, 10), true},      {10, 10, VPoint2D(-5, 30), true},
                          {200, 100, VPoint2D(199.5, 99.5), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        modetest::WarningRecorder warnings;
        Stage s;
        DataFolder folder(c.model ? kytest::data_dir() : empty.path().toStdString());
        cv::Mat picture(c.h, c.w, CV_8UC3, cv::Scalar(120, 120, 120));
        ASSERT_TRUE(s.open(picture));
        auto missed = modetest::spy(s.f.main->inq_signals(), &KYBodySignals::showMissedFaceBox);
        s.mode->add_face_at(c.click);
        s.mode->add_face_at(c.click);
        EXPECT_EQ(s.bodies(), 0);
        EXPECT_EQ(missed->count(), 2);
        if (!c.model) {
            EXPECT_EQ(warnings.count("no face detector"), 1);
        }
        s.mode->missed_face_and_confirmed();
        EXPECT_LE(s.bodies(), 1);
    }
}

TEST(KYBodyModeMarkupFaceTest, HintFollowsThePointerUntilASubjectIsChosen)
{
    Stage s;
    cv::Mat picture(300, 400, CV_8UC3, cv::Scalar(80, 90, 100));
    ASSERT_TRUE(s.open(picture));
    ASSERT_NE(s.mode->hint_label, nullptr);
    ASSERT_NE(s.mode->face_box, nullptr);
    EXPECT_FALSE(s.mode->inq_greyscale());
    QEvent enter(QEvent::Enter);
    s.mode->enter_event(&enter);
    EXPECT_TRUE(s.mode->hint_label->m_visible);
    EXPECT_TRUE(s.mode->hint_label->text.to_q_string().contains("click on nose<br/>to choose subject"));
    EXPECT_FALSE(s.mode->face_box->m_visible);
    // The label follows the pointer in picture coordinates.
    VQCanvas* canvas = s.mode->inq_drawing_canvas();
    const QPointF widget(120, 90);
    QMouseEvent move(QEvent::MouseMove, widget, widget, widget, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    s.mode->mouse_move(&move);
    const QPointF expected = canvas->inq_canvas_position(&move);
    EXPECT_NEAR(s.mode->hint_label->position.x, expected.x(), 1e-9);
    EXPECT_NEAR(s.mode->hint_label->position.y, expected.y(), 1e-9);
    // A subject: the white face box shows it, not editable, the hint goes.
    HLXFaceLib::VFaceResult face;
    face.rect = VRect(VPoint2D(200, 100), 60, 60, 0.0);
    s.stack()->push(new CommandMarkupFaceNew(s.mode, s.mode->inq_project(), face));
    ASSERT_EQ(s.bodies(), 1);
    EXPECT_TRUE(s.mode->face_box->m_visible);
    EXPECT_FALSE(s.mode->face_box->editable);
    EXPECT_FALSE(s.mode->hint_label->m_visible);
    EXPECT_EQ(s.mode->face_box->rect, s.face(0));
    EXPECT_EQ(s.mode->face_box->color, QColor(255, 255, 255, 255));
    s.mode->enter_event(&enter);
    EXPECT_FALSE(s.mode->hint_label->m_visible);
    // The canvas clearing its drawables leaves the stage without pointers.
    s.f.main->goto_right_mode(QStringLiteral("MARKUP_SKELETON"), true);
    EXPECT_EQ(s.mode->face_box, nullptr);
    EXPECT_EQ(s.mode->hint_label, nullptr);
}
