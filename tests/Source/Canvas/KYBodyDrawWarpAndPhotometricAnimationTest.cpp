// The before/after animation of the edit modes: its endless sine cycle, the
// overlays it hides while it plays and shows again after, the frames it puts
// on the canvas (a tick between the ends shows the frame of its value), and
// the undo stack stopping it.
#include "Source/Canvas/KYBodyDrawWarpAndPhotometricAnimation.h"

#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQColorDraw.h"
#include "Source/EditModes/KYBodyModeEditBase.h"
#include "tests/Source/Modes/ModeTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXFaceLib/Detection/VFaceResult.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QEasingCurve>
#include <QTimeLine>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using HLXVisionLib::VRect;
using modetest::MainFixture;

namespace {

struct AnimatedShape
{
    MainFixture f;
    std::unique_ptr<modetest::CanvasItems> items = f.connect_items();
    KYBodyModeEditBase* shape = nullptr;
    VQColorDraw* shown = new VQColorDraw(Qt::red);
    VQColorDraw* hidden = new VQColorDraw(Qt::blue);

    AnimatedShape()
    {
        f.open_picture(400, 300);
        f.main->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
        f.main->new_canvas_image(items->right, VRect());
        shape = qobject_cast<KYBodyModeEditBase*>(f.main->inq_right_mode());
        hidden->m_visible = false;
        items->right->inq_canvas()->add(shown);
        items->right->inq_canvas()->add(hidden);
    }
};

}  // namespace

TEST(KYBodyDrawWarpAndPhotometricAnimationTest, EndlessSineCycle)
{
    MainFixture f;
    auto* shape = qobject_cast<KYBodyModeEditBase*>(f.main->find_mode(QStringLiteral("EDIT_SHAPE"), RIGHT_IMAGE));
    ASSERT_NE(shape, nullptr);
    KYBodyDrawWarpAndPhotometricAnimation* animation = shape->inq_animation();
    ASSERT_NE(animation, nullptr);
    const QTimeLine* line = animation->inq_timeline();
    EXPECT_EQ(line->duration(), 3000);
    EXPECT_EQ(line->loopCount(), 0);
    EXPECT_EQ(line->easingCurve().type(), QEasingCurve::SineCurve);
    // (sin(2 pi x - pi / 2) + 1) / 2: before at the ends, after in the middle.
    for (double x : {0.0, 0.125, 0.25, 0.5, 0.75, 1.0})
        EXPECT_NEAR(line->valueForTime(int(std::lround(x * 3000))), (std::sin(2 * M_PI * x - M_PI / 2) + 1) / 2, 1e-3)
            << x;
    animation->set_animation_length(6000);
    EXPECT_EQ(line->duration(), 6000);
    EXPECT_FALSE(shape->inq_animation_running());
}

TEST(KYBodyDrawWarpAndPhotometricAnimationTest, OverlaysHiddenWhilePlayingAndAllShownAfter)
{
    AnimatedShape a;
    ASSERT_NE(a.shape, nullptr);
    auto animating = modetest::spy(a.f.main->inq_signals(), &KYBodySignals::setAnimating);
    a.f.main->startOrStopAnimation();
    ASSERT_TRUE(a.shape->inq_animation_running());
    EXPECT_FALSE(a.shown->m_visible);
    EXPECT_FALSE(a.hidden->m_visible);
    EXPECT_EQ(a.shape->inq_animation()->inq_timeline()->state(), QTimeLine::Running);

    // Starting again does not restart the cycle.
    QTimeLine* line = const_cast<QTimeLine*>(a.shape->inq_animation()->inq_timeline());
    line->setCurrentTime(700);
    a.shape->inq_animation()->start_animation();
    EXPECT_EQ(line->currentTime(), 700);

    a.f.main->startOrStopAnimation();
    EXPECT_FALSE(a.shape->inq_animation_running());
    EXPECT_TRUE(a.shown->m_visible);
    EXPECT_TRUE(a.hidden->m_visible);
    EXPECT_NE(line->state(), QTimeLine::Running);
    a.shape->inq_animation()->stop_animation();  // idle: nothing
    EXPECT_TRUE(a.hidden->m_visible);
    ASSERT_EQ(animating->count(), 2);
    EXPECT_TRUE(std::get<0>(animating->calls[0]));
    EXPECT_FALSE(std::get<0>(animating->calls[1]));
}

TEST(KYBodyDrawWarpAndPhotometricAnimationTest, FramesReachTheCanvasAndTheModeWaits)
{
    AnimatedShape a;
    ASSERT_NE(a.shape, nullptr);
    a.shape->update_canvas_image();
    const qint64 edited = a.f.main->inq_right_image_canvas()->inq_pixmap().cacheKey();
    a.shape->start_animation();
    // The mode's own rendering waits while the animation plays.
    a.shape->update_canvas_image();
    EXPECT_EQ(a.f.main->inq_right_image_canvas()->inq_pixmap().cacheKey(), edited);
    for (double value : {0.0, 0.5, 1.0}) {
        const qint64 before = a.f.main->inq_right_image_canvas()->inq_pixmap().cacheKey();
        a.shape->inq_animation()->draw_frame(value);
        const QPixmap& frame = a.f.main->inq_right_image_canvas()->inq_pixmap();
        EXPECT_FALSE(frame.isNull());
        EXPECT_NE(frame.cacheKey(), before) << value;
    }
    // Stopping renders the edited picture again.
    const qint64 last_frame = a.f.main->inq_right_image_canvas()->inq_pixmap().cacheKey();
    a.shape->stop_animation();
    EXPECT_NE(a.f.main->inq_right_image_canvas()->inq_pixmap().cacheKey(), last_frame);
}

TEST(KYBodyDrawWarpAndPhotometricAnimationTest, AnUndoStackChangeStopsIt)
{
    AnimatedShape a;
    ASSERT_NE(a.shape, nullptr);
    a.shape->start_animation();
    a.f.main->gotoRightMode(QStringLiteral("EDIT_TOOLS"));
    EXPECT_FALSE(a.shape->inq_animation_running());
    EXPECT_EQ(a.f.main->inq_undo_stack()->count(), 1);
}

// The time line's value against numpy's evaluation of the sine cycle
// (sin(2 pi x - pi / 2) + 1) / 2 over a cycle of 3000 ms and, after
// set_animation_length, of 6000 ms.
TEST(KYBodyDrawWarpAndPhotometricAnimationTest, CycleAgainstNumpy)
{
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    MainFixture f;
    auto* shape = qobject_cast<KYBodyModeEditBase*>(f.main->find_mode(QStringLiteral("EDIT_SHAPE"), RIGHT_IMAGE));
    ASSERT_NE(shape, nullptr);
    KYBodyDrawWarpAndPhotometricAnimation* animation = shape->inq_animation();
    for (int length : {3000, 6000}) {
        SCOPED_TRACE(length);
        if (length != 3000)
            animation->set_animation_length(length);
        const QTimeLine* line = animation->inq_timeline();
        ASSERT_EQ(line->duration(), length);
        std::vector<int> times;
        for (int t = 0; t <= length; t += length / 60)
            times.push_back(t);
        times.push_back(length / 4);
        times.push_back(length / 2 + 1);
        QByteArray input;
        for (int t : times)
            input += QByteArray::number(double(t) / length, 'g', 17) + "\n";
        const visiontest::ProcessResult r = visiontest::run_process(
            python,
            {"-c", "import sys, numpy as np\n"
                   "x = np.array([float(v) for v in sys.stdin.read().split()])\n"
                   "for v in (np.sin(2 * np.pi * x - np.pi / 2) + 1) / 2: print(repr(float(v)))\n"},
            input);
        ASSERT_EQ(r.code, 0) << r.err;
        const QList<QByteArray> lines = QByteArray::fromStdString(r.out).trimmed().split('\n');
        ASSERT_EQ(lines.size(), static_cast<int>(times.size()));
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(line->valueForTime(times[i]), lines[int(i)].toDouble(), 1e-9) << times[i];
    }
}

namespace {

QImage shown_picture(const MainFixture& f)
{
    return f.main->inq_right_image_canvas()->inq_pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// The largest difference of a colour channel between the two pictures; 256
// when their sizes differ.
int largest_difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

// A person added to the open picture, so that it has a warp, and the
// edited picture in place of the retextured one.
bool add_person_and_edit(const AnimatedShape& a, const cv::Mat& edited)
{
    BodySculpting::BodyModelProject* project = a.f.main->inq_session()->inq_project();
    HLXFaceLib::VFaceResult face;
    face.rect = VRect(HLXVisionLib::VPoint2D(200, 90), 60, 70, 0);
    if (!project->add_new_body(face))
        return false;
    project->initialise_warped_body_models(true);
    project->inq_image_data()->set_retextured_image(HLXVisionLib::VImage(edited, false));
    return true;
}

// The canvas widget's rectangle in pixels.
VRect canvas_rect_of(const VQCanvas* canvas)
{
    return VRect(HLXVisionLib::VPoint2D(0.0, 0.0), HLXVisionLib::VPoint2D(canvas->width(), canvas->height()));
}

}  // namespace

// The frames at the ends of the cycle are the manipulator's renders of the
// unedited and of the edited picture for the canvas and its view.
TEST(KYBodyDrawWarpAndPhotometricAnimationWindow, EndFramesAreTheUneditedAndEditedRenders)
{
    AnimatedShape a;
    ASSERT_NE(a.shape, nullptr);
    BodySculpting::ImageData* data = a.f.main->inq_session()->inq_project()->inq_image_data();
    // The edit: vertical colour stripes in place of the horizontal grey ones.
    cv::Mat edited(300, 400, CV_8UC3);
    for (int x = 0; x < 400; ++x)
        edited.col(x).setTo(cv::Scalar((x * 7) % 256, 200 - (x % 100), 30));
    ASSERT_TRUE(add_person_and_edit(a, edited));

    VQCanvas* canvas = a.items->right->inq_canvas();
    const VRect canvas_rect = canvas_rect_of(canvas);
    const double ratio = canvas->devicePixelRatioF();
    BodySculpting::ImageManipulator* manipulator = a.f.main->inq_image_manipulator();
    ASSERT_NE(manipulator, nullptr);

    // The warped picture is rendered once first, as the edit sections show
    // it before any animation: the frames reuse the mesh that render builds.
    a.shape->update_canvas_image();
    manipulator->render_warped_image_for_display(canvas_rect, ratio, canvas->inq_view_rect(), true);
    a.shape->start_animation();
    struct End
    {
        double value;
        bool edited;
    };
    std::vector<QImage> frames;
    for (End end : {End{0.0, false}, End{1.0, true}}) {
        SCOPED_TRACE(end.value);
        a.shape->inq_animation()->draw_frame(end.value);
        const QImage frame = shown_picture(a.f);
        frames.push_back(frame);
        manipulator->render_warped_image_for_display(canvas_rect, ratio, canvas->inq_view_rect(), end.edited);
        a.shape->set_pixmap(data->inq_p_warped_image(), data->inq_device_pixel_ratio());
        EXPECT_LE(largest_difference(frame, shown_picture(a.f)), 1);
    }
    // The two ends differ, and a frame half way lies between them.
    EXPECT_GT(largest_difference(frames[0], frames[1]), 100);
    a.shape->inq_animation()->draw_frame(0.5);
    const QImage half = shown_picture(a.f);
    EXPECT_LT(largest_difference(half, frames[0]), largest_difference(frames[1], frames[0]));
    EXPECT_LT(largest_difference(half, frames[1]), largest_difference(frames[1], frames[0]));
    a.shape->stop_animation();
}

// A tick between the ends shows exactly the frame of its value: both
// pictures warped by the value, the edited one's alpha 255 times the value,
// the unedited one composited over it at one minus the value, opaque, and
// handed to the picture item as any render is.
TEST(KYBodyDrawWarpAndPhotometricAnimationWindow, TickShowsTheFrameOfItsValue)
{
    AnimatedShape a;
    ASSERT_NE(a.shape, nullptr);
    BodySculpting::ImageData* data = a.f.main->inq_session()->inq_project()->inq_image_data();
    cv::Mat edited(300, 400, CV_8UC3);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            edited.at<cv::Vec3b>(y, x) = cv::Vec3b((x * 7) % 256, (y * 5) % 256, (x + y) % 256);
    ASSERT_TRUE(add_person_and_edit(a, edited));
    VQCanvas* canvas = a.items->right->inq_canvas();
    const VRect canvas_rect = canvas_rect_of(canvas);
    BodySculpting::ImageManipulator* manipulator = a.f.main->inq_image_manipulator();
    ASSERT_NE(manipulator, nullptr);
    a.shape->update_canvas_image();
    manipulator->render_warped_image_for_display(canvas_rect, canvas->devicePixelRatioF(), canvas->inq_view_rect(), true);
    BodySculpting::ImageWarper* warper = manipulator->inq_image_warper();
    ASSERT_NE(warper, nullptr);
    a.shape->start_animation();
    for (double value : {0.3, 0.62, 0.9}) {
        SCOPED_TRACE(value);
        a.shape->inq_animation()->draw_frame(value);
        const QImage shown = shown_picture(a.f);
        ASSERT_NE(data->inq_p_warped_image(), nullptr);
        ZGeneralPixelMap frame(*data->inq_p_warped_image()), unedited(*data->inq_p_warped_image());
        warper->warp_image(data->inq_p_retextured_mipmap(), &frame, canvas->inq_view_rect(), value);
        warper->warp_image(data->inq_p_original_mipmap(), &unedited, canvas->inq_view_rect(), value);
        frame.fill_alpha(static_cast<unsigned char>(255.0 * value));
        frame.composite(&unedited, 1.0 - value);
        frame.fill_alpha(255);
        a.shape->set_pixmap(&frame, data->inq_device_pixel_ratio());
        EXPECT_EQ(largest_difference(shown, shown_picture(a.f)), 0);
    }
    a.shape->stop_animation();
}
