// The edit sections' fixture project: OpenCV's messi5.jpg (opencv-doc)
// enlarged to 1000 x 720 (written as a PNG into the scratch folder), or a
// colour ramp of that size when the picture is missing, with one marked-up person (the test body's standing figure with
// every curve set shaped, its bones valid, its curves fully visible) of the
// chosen gender. The session holds it as its open document on a controller
// with its canvas items and a data folder the retexturer can be made from;
// enter() switches the right canvas to an edit section and attaches the
// section's overlays as the canvas does. Below, the canvas's outline and
// joint drags.
#pragma once

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "BodySculpting/Skeleton/SkeletonEdge.h"
#include "HLXVisionLib/Image/VImage.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTransform>
#include <QUndoStack>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace editmodestest {

constexpr int picture_width = 1000;
constexpr int picture_height = 720;

// messi5.jpg enlarged to the fixture's size (BGR), or a ramp of that size.
inline cv::Mat fixture_picture()
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    cv::Mat messi = path.empty() ? cv::Mat() : cv::imread(path);
    cv::Mat picture;
    if (!messi.empty()) {
        cv::resize(messi, picture, cv::Size(picture_width, picture_height), 0, 0, cv::INTER_LINEAR);
        return picture;
    }
    picture.create(picture_height, picture_width, CV_8UC3);
    for (int y = 0; y < picture_height; ++y)
        for (int x = 0; x < picture_width; ++x)
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<unsigned char>(x * 255 / picture_width),
                                                    static_cast<unsigned char>(y * 255 / picture_height), 128);
    return picture;
}

// The marked-up person: the standing figure (joints x 125..275, y 100..630)
// with its curve sets shaped, every bone valid and every curve visible.
inline std::unique_ptr<BodySculpting::BodyModel> fixture_person(bool female)
{
    auto person = bodytest::shaped_model();
    for (BodySculpting::BodyCurve* c : person->inq_curves())
        c->reset_visibility_partition();
    for (unsigned int e = 0; e < person->inq_skeleton()->inq_no_edges(); ++e)
        person->inq_skeleton()->inq_edge(e)->valid = true;
    person->inq_face()->set_female(female);
    return person;
}

// The picture as the session's open document with the fixture person of
// the chosen gender as its current person; false when the person was not
// taken (the session is then left as it was).
inline bool open_with_fixture_person(KYBodySession* session, const cv::Mat& picture, bool female = false)
{
    auto project = std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VImage(picture, false));
    auto person = fixture_person(female);
    if (!project->add_new_body(person.get()))
        return false;
    project->initialise_warped_body_models(false);
    session->set_project(std::move(project));
    session->set_current_body_index(0);
    return true;
}

struct EditModesFixture : sessiontest::SessionFixture
{
    // The fixture project as the open document, its person current.
    explicit EditModesFixture(bool female = false)
    {
        // The picture as a file, as a photograph is opened (a save refers
        // to it).
        const std::string picture = path("fixture.png").toStdString();
        cv::imwrite(picture, fixture_picture());
        auto project = std::make_unique<BodySculpting::BodyModelProject>(HLXVisionLib::VString(picture.c_str()));
        EXPECT_EQ(project->inq_image_status(), 0u);
        auto person = fixture_person(female);
        EXPECT_TRUE(project->add_new_body(person.get()));
        project->initialise_warped_body_models(false);
        session()->set_project(std::move(project));
        session()->set_current_body_index(0);
    }

    // The right canvas in that section, its overlays attached; null when
    // the switch failed.
    KYBodyModeEditBase* enter(const char* handle)
    {
        main()->goto_right_mode(QString::fromLatin1(handle), true);
        main()->new_canvas_image(items->right, HLXVisionLib::VRect());
        auto* mode = qobject_cast<KYBodyModeEditBase*>(main()->inq_right_mode());
        if (!mode || mode->inq_handle() != QString::fromLatin1(handle))
            return nullptr;
        return mode;
    }
    KYBodyModeEditShape* enter_shape() { return qobject_cast<KYBodyModeEditShape*>(enter("EDIT_SHAPE")); }

    QUndoStack* stack() const { return main()->inq_undo_stack(); }
    BodySculpting::BodyModelProject* project() const { return session()->inq_project(); }
};

// --- The canvas's drags, driven as the canvas drives them: the mode sees the
// press, then the overlay starts its drag; each move reaches the mode
// before the overlay; the release reaches the mode while the overlay still
// drags. The pointer first enters the canvas (the mode draws its overlays).

inline QMouseEvent mouse(QEvent::Type type, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return QMouseEvent(type, QPointF(10, 10), button, type == QEvent::MouseMove ? Qt::NoButton : button,
                       modifiers);
}

// The first shown outline that has a curve, and a point 12 px beside the
// middle of its curve.
inline int pick_outline(KYBodyModeEditShape* shape, HLXVisionLib::VPoint2D* point)
{
    const BodySculpting::BodyModel* person = shape->inq_session()->inq_current_body_model_warped();
    const std::vector<BodySculpting::BodyCurve*> curves = person->inq_curves();
    const auto& overlays = shape->inq_curve_overlays();
    for (size_t i = 0; i < overlays.size() && i < curves.size(); ++i) {
        const std::vector<HLXVisionLib::VPoint2D> knots = curves[i]->spline.inq_points();
        if (!overlays[i]->m_visible || knots.size() < 3)
            continue;
        const HLXVisionLib::VPoint2D m = knots[knots.size() / 2];
        *point = HLXVisionLib::VPoint2D(m.x + (curves[i]->params.left_of_bone ? -12.0 : 12.0), m.y + 3.0);
        return static_cast<int>(i);
    }
    return -1;
}

// A drag of an outline through the points, as the canvas delivers it.
inline void drag_outline(KYBodyModeEditShape* shape, int i, const std::vector<HLXVisionLib::VPoint2D>& points,
                  Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QEvent enter(QEvent::Enter);
    shape->enter_event(&enter);
    KYBodyDrawCurveSpline* o = shape->inq_curve_overlays()[static_cast<size_t>(i)];
    o->highlit = true;
    QMouseEvent press = mouse(QEvent::MouseButtonPress, button, modifiers);
    shape->mouse_press(&press);
    o->start_drag(QTransform());
    QMouseEvent move = mouse(QEvent::MouseMove, button, modifiers);
    for (const HLXVisionLib::VPoint2D& p : points) {
        shape->mouse_move(&move);
        o->drag(QTransform(), QPointF(p.x, p.y), false);
    }
    QMouseEvent release = mouse(QEvent::MouseButtonRelease, button, modifiers);
    if (button == Qt::RightButton)
        shape->mouse_release_right(&release);
    else
        shape->mouse_release(&release);
    o->end_drag(QTransform());
    o->highlit = false;
}

// A drag of a joint to the positions, as the canvas delivers it.
inline void drag_joint(KYBodyModeEditShape* shape, int joint, const std::vector<HLXVisionLib::VPoint2D>& positions)
{
    // The pointer comes over the canvas: the mode shows and draws the
    // joints.
    QEvent enter(QEvent::Enter);
    shape->enter_event(&enter);
    KYBodyDrawSkeletonEdit* o = shape->inq_skeleton_overlay();
    o->highlit = true;
    o->hit_vertex = joint;
    QMouseEvent press = mouse(QEvent::MouseButtonPress);
    shape->mouse_press(&press);
    o->start_drag(QTransform());
    o->dragging = true;
    QMouseEvent move = mouse(QEvent::MouseMove);
    for (const HLXVisionLib::VPoint2D& p : positions) {
        shape->mouse_move(&move);
        o->drag(QTransform(), QPointF(p.x, p.y), false);
    }
    QMouseEvent release = mouse(QEvent::MouseButtonRelease);
    shape->mouse_release(&release);
    o->end_drag(QTransform());
    o->highlit = false;
}

inline HLXVisionLib::VPoint2D joint_position(KYBodyModeEditShape* shape, int joint)
{
    return shape->inq_session()->inq_current_skeleton_warped()->inq_vertex_position(joint);
}

}  // namespace editmodestest
