// The warp fixer's two modes on the edit sections' fixture project: the
// configuration's face-scaled sizes, entering (overlays hidden, the QML
// told), the right canvas's hint and dialog request, the background
// analysis once per reset, the inside-body map against OpenCV's polygon
// fill, the control values, the section switch from QML with its echo, and
// the body exclusion of brush strokes painted on the left canvas, and the
// region drawings handed to QML, which go with the section.
#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Manipulation/WarpParameterInterface.h"
#include "BodySculpting/Model/BodyModels.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyImageCanvas.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/DrawConstraintRegion.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterfaceConfig.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"
#include "tests/Source/EditModes/EditModesTestSupport.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

struct WarpFixerFixture : editmodestest::EditModesFixture
{
    KYBodyModeEditConstraints* mode = nullptr;
    KYBodyModeEditConstraintsMarkup* markup = nullptr;
    KYBodyConstrainedWarpingInterface* interface = nullptr;

    // The section is left before the picture goes: the controller's patch
    // views follow the manager's patches while the mode runs.
    ~WarpFixerFixture()
    {
        if (mode && main()->inq_right_mode() == mode)
            mode->end_mode(VString("EDIT_SHAPE"));
    }

    void enter_warp_fixer()
    {
        mode = qobject_cast<KYBodyModeEditConstraints*>(enter("EDIT_CONSTRAINTS"));
        ASSERT_NE(mode, nullptr);
        main()->new_canvas_image(items->left, VRect());
        markup = mode->inq_markup_mode();
        ASSERT_NE(markup, nullptr);
        interface = mode->inq_constrained_warping_interface();
    }
    BodySculpting::ImageWarper* warper() const { return main()->inq_image_manipulator()->inq_image_warper(); }
    BodySculpting::ImageWarpConstraintManagerInterface* constraints() const
    {
        return warper()->inq_warp_constraint_manager_interface();
    }

    // A left-canvas mouse event at a picture point.
    QMouseEvent left_event(QEvent::Type type, VPoint2D picture_point) const
    {
        const VPoint2D w = items->left->inq_canvas()->inq_screen_position(picture_point);
        const QPointF p(w.x, w.y);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        return QMouseEvent(type, p, p, p, button, buttons, Qt::NoModifier, Qt::MouseEventSynthesizedByApplication);
    }
    // A brush stroke on the left canvas through the markup mode.
    void stroke(const std::vector<VPoint2D>& points)
    {
        QMouseEvent down = left_event(QEvent::MouseButtonPress, points.front());
        markup->mouse_press(&down);
        for (size_t i = 1; i < points.size(); ++i) {
            QMouseEvent m = left_event(QEvent::MouseMove, points[i]);
            markup->mouse_move(&m);
        }
        QMouseEvent up = left_event(QEvent::MouseButtonRelease, points.back());
        markup->mouse_release(&up);
    }
};

// The number of set pixels of a region's brush map inside and outside the
// body map (the frame left out).
std::pair<int, int> brushed_inside_outside(const HLXVisionLib::VCharCompressedArray& map,
                                           const HLXVisionLib::VImage& body)
{
    const HLXVisionLib::VArray a = map.reconstruct_array();
    int inside = 0;
    int outside = 0;
    for (unsigned int r = 1; r + 1 < a.inq_no_rows() && r + 1 < body.inq_no_rows(); ++r)
        for (unsigned int c = 1; c + 1 < a.inq_no_cols() && c + 1 < body.inq_no_cols(); ++c)
            if (*a.inq_data_ptr(r, c) > 0.0)
                ++(body.inq(r, c) ? inside : outside);
    return {inside, outside};
}

}  // namespace

TEST(KYBodyConstrainedWarpingInterfaceConfig, SizesFollowTheFirstFace)
{
    struct Case
    {
        double face_width;  // 0: no person
        double min_radius, max_radius, min_width, max_width, multiplier;
    };
    const Case cases[] = {{200.0, 10.0, 50.0, 50.0, 150.0, 200.0}, {0.0, 10.0, 100.0, 10.0, 100.0, 100.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face_width);
        modetest::MainFixture f;
        if (c.face_width > 0.0) {
            f.open_picture(400, 300);
            auto person = bodytest::standing_model_at(0.0, 0.5);
            BodySculpting::BodyModelProject* project = f.main->inq_session()->inq_project();
            ASSERT_TRUE(project->add_new_body(person.get()));
            project->inq_body_models()->inq_body_model(0u)->inq_face()->set_face_rect(
                VRect(VPoint2D(100.0, 60.0), c.face_width, 220.0, 0.0));
        }
        KYBodyConstrainedWarpingInterfaceConfig config(f.main.get());
        EXPECT_DOUBLE_EQ(config.inq_minimum_brush_radius(), c.min_radius);
        EXPECT_DOUBLE_EQ(config.inq_maximum_brush_radius(), c.max_radius);
        EXPECT_DOUBLE_EQ(config.inq_minimum_line_width(), c.min_width);
        EXPECT_DOUBLE_EQ(config.inq_maximum_line_width(), c.max_width);
        EXPECT_DOUBLE_EQ(config.inq_brush_multiplier(), c.multiplier);
        EXPECT_EQ(config.inq_constraint_types(), QStringList{QStringLiteral("Translation")});
        EXPECT_EQ(config.inq_constraint_names().size(), 3);
        EXPECT_EQ(config.inq_constraint_names().first(), QStringLiteral("uniform"));
        EXPECT_EQ(config.inq_mouse_text_background_color(), QColor(45, 45, 45));
        EXPECT_EQ(config.inq_mouse_text_foreground_color(), QColor(Qt::white));
    }
    // The controller's colour of its one type is the application's.
    modetest::MainFixture f;
    KYBodyConstrainedWarpingInterface interface(nullptr, f.main.get());
    EXPECT_EQ(interface.inq_constraint_colors(), QStringList{QStringLiteral("#1c8e04")});
}

TEST(KYBodyModeEditConstraints, EntryHidesOverlaysAndTellsTheInterface)
{
    WarpFixerFixture w;
    auto edit_modes = modetest::spy(w.main()->inq_signals(), &KYBodySignals::gotoQMLEditMode);
    auto titles = modetest::spy(w.main()->inq_signals(), &KYBodySignals::setLeftRightCanvasTitleText);
    auto* constraints_mode = qobject_cast<KYBodyModeEditConstraints*>(w.main()->inq_mode(QStringLiteral("EDIT_CONSTRAINTS")));
    ASSERT_NE(constraints_mode, nullptr);
    auto borders = modetest::spy(constraints_mode, &KYBodyModeEditConstraints::setFixBorders);
    w.enter_warp_fixer();
    ASSERT_NE(w.mode, nullptr);
    EXPECT_FALSE(w.mode->inq_show_skeleton());
    EXPECT_FALSE(w.mode->inq_show_curves());
    ASSERT_GE(edit_modes->count(), 1);
    EXPECT_EQ(std::get<0>(edit_modes->calls.back()), QStringLiteral("EDIT_CONSTRAINTS"));
    ASSERT_GE(borders->count(), 1);
    EXPECT_EQ(std::get<0>(borders->calls.back()), w.warper()->inq_warp_parameter_interface()->inq_border_constraint_on());
    ASSERT_GE(titles->count(), 1);
    EXPECT_EQ(std::get<0>(titles->calls.back()), QStringLiteral("Patches"));
    EXPECT_EQ(std::get<1>(titles->calls.back()), QStringLiteral("After"));
    EXPECT_EQ(w.mode->inq_default_canvas_visibility(), VString("BOTH_CANVASES"));
    // The left canvas: grey, the markup mode current, the interface on it.
    EXPECT_EQ(w.main()->inq_left_mode(), w.markup);
    EXPECT_TRUE(w.markup->inq_greyscale());
    EXPECT_EQ(w.interface->inq_canvas(), w.items->left->inq_canvas());
    EXPECT_EQ(w.interface->inq_warp_constraint_manager_interface(), w.constraints());
    ASSERT_NE(w.interface->inq_current_constraint_mode(), nullptr);
    // The edit keys bring the overlays back.
    QKeyEvent s(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier);
    w.mode->key_press(&s);
    EXPECT_TRUE(w.mode->inq_show_skeleton());
    QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier);
    w.mode->key_press(&c);
    EXPECT_TRUE(w.mode->inq_show_curves());
}

TEST(KYBodyModeEditConstraints, RightCanvasHintFollowsThePointerAndAPressOnlyAsks)
{
    WarpFixerFixture w;
    w.enter_warp_fixer();
    ASSERT_NE(w.mode, nullptr);
    VQLabelHTMLDraw* hint = w.mode->inq_hint_label();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->m_visible);
    EXPECT_NE(hint->inq_document(), nullptr);
    const QPointF p(120.0, 80.0);
    const QTransform view = w.items->right->inq_canvas()->inq_qtransform();
    QMouseEvent move(QEvent::MouseMove, p, p, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    w.mode->mouse_move(&move);
    const QPoint first = hint->get_position(view);
    const QPointF q(170.0, 110.0);
    QMouseEvent again(QEvent::MouseMove, q, q, q, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    w.mode->mouse_move(&again);
    const QPoint second = hint->get_position(view);
    // The label moves with the pointer (whole widget pixels).
    EXPECT_NEAR(second.x() - first.x(), 50, 1);
    EXPECT_NEAR(second.y() - first.y(), 30, 1);

    auto dialog = modetest::spy(w.main()->inq_signals(), &KYBodySignals::showWarpFixerRightCanvasDialog);
    const int commands = w.stack()->count();
    const auto before = w.stream(false);
    QMouseEvent press(QEvent::MouseButtonPress, p, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    w.mode->mouse_press(&press);
    EXPECT_EQ(dialog->count(), 1);
    EXPECT_EQ(w.stack()->count(), commands);
    EXPECT_EQ(w.stream(false), before);

    QEvent leave(QEvent::Leave);
    w.mode->leave_event(&leave);
    EXPECT_FALSE(hint->m_visible);
    QEvent enter(QEvent::Enter);
    w.mode->enter_event(&enter);
    EXPECT_TRUE(hint->m_visible);
    w.main()->goto_right_mode(QStringLiteral("EDIT_SHAPE"), true);
    EXPECT_EQ(w.mode->inq_hint_label(), nullptr);
}

TEST(KYBodyModeEditConstraints, BackgroundAnalysisRunsOncePerReset)
{
    WarpFixerFixture w;
    // The controller prepares the edit modes after the markup stages.
    auto* prepared = qobject_cast<KYBodyModeEditConstraints*>(w.main()->inq_mode(QStringLiteral("EDIT_CONSTRAINTS")));
    ASSERT_NE(prepared, nullptr);
    EXPECT_TRUE(prepared->init());
    ASSERT_NE(prepared->inq_markup_mode(), nullptr);
    EXPECT_TRUE(prepared->inq_markup_mode()->inq_background_analysed());
    w.enter_warp_fixer();
    ASSERT_NE(w.mode, nullptr);
    EXPECT_TRUE(w.markup->inq_background_analysed());
    const int regions = w.constraints()->inq_no_constraints();
    EXPECT_GE(regions, 1);  // the person's face region at least
    const auto stored = w.stream(false);

    // Entering again and preparing again repeat nothing.
    w.enter_warp_fixer();
    EXPECT_TRUE(w.mode->init());
    EXPECT_EQ(w.constraints()->inq_no_constraints(), regions);
    EXPECT_EQ(w.stream(false), stored);

    w.mode->reset();
    EXPECT_FALSE(w.markup->inq_background_analysed());
    EXPECT_TRUE(w.mode->init());
    EXPECT_TRUE(w.markup->inq_background_analysed());
    EXPECT_TRUE(w.warper()->inq_mesh_dirty());
}

TEST(KYBodyModeEditConstraints, InsideBodyMapMatchesOpenCvPolygonFill)
{
    WarpFixerFixture w;
    w.enter_warp_fixer();
    ASSERT_NE(w.mode, nullptr);
    const HLXVisionLib::VImage& map = w.markup->inq_inside_body_map();
    const int h = editmodestest::picture_height;
    const int wd = editmodestest::picture_width;
    ASSERT_EQ(static_cast<int>(map.inq_no_rows()), h);
    ASSERT_EQ(static_cast<int>(map.inq_no_cols()), wd);

    // The same grown polygons filled by cv::fillPoly.
    HLXVisionLib::VContourVec contours;
    for (const HLXVisionLib::VContourVec& person : w.project()->inq_body_models()->inq_body_polygons())
        for (const HLXVisionLib::VContour& c : person)
            contours.push_back(c);
    const HLXVisionLib::VContourVec grown = contours.inq_dilate_contours(1.2);
    ASSERT_GE(grown.size(), 1u);
    cv::Mat reference = cv::Mat::zeros(h, wd, CV_8UC1);
    cv::Mat outline = cv::Mat::zeros(h, wd, CV_8UC1);
    for (const HLXVisionLib::VContour& c : grown) {
        if (c.inq_no_points() < 3)
            continue;
        std::vector<cv::Point> poly;
        for (unsigned int i = 0; i < c.inq_no_points(); ++i)
            poly.emplace_back(cvRound(c.inq_point(i).x), cvRound(c.inq_point(i).y));
        cv::fillPoly(reference, std::vector<std::vector<cv::Point>>{poly}, 1);
        cv::polylines(outline, std::vector<std::vector<cv::Point>>{poly}, true, 1, 3);
    }
    int inside = 0;
    int mismatched_off_outline = 0;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < wd; ++x) {
            const bool ours = map.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x)) == 1;
            inside += ours;
            if (ours != (reference.at<unsigned char>(y, x) == 1) && !outline.at<unsigned char>(y, x))
                ++mismatched_off_outline;
        }
    EXPECT_GT(inside, 10000);
    EXPECT_EQ(mismatched_off_outline, 0);
    // The one-pixel frame of the image is set; every value is 0 or 1.
    for (int x = 0; x < wd; ++x) {
        EXPECT_EQ(map.inq(0, static_cast<unsigned int>(x)), 1);
        EXPECT_EQ(map.inq(static_cast<unsigned int>(h - 1), static_cast<unsigned int>(x)), 1);
    }
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(map.inq(static_cast<unsigned int>(y), 0), 1);
        EXPECT_EQ(map.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(wd - 1)), 1);
    }
    EXPECT_EQ(map.inq(2, 2), 0);
}

TEST(KYBodyModeEditConstraints, ControlValuesByName)
{
    WarpFixerFixture w;
    w.enter_warp_fixer();
    ASSERT_NE(w.mode, nullptr);
    BodySculpting::WarpParameterInterface* parameters = w.warper()->inq_warp_parameter_interface().get();
    KYBodyImageCanvas* right = w.items->right_image;

    // The spin name changes the border strength without a new picture; the
    // slider name renders the right canvas again.
    qint64 key = right->inq_pixmap().cacheKey();
    w.mode->set_control_value(QStringLiteral("borders_constraint_strength_spin"), 0.3);
    EXPECT_NEAR(parameters->inq_borders_control_spacing_prop(), 0.3, 1e-9);
    EXPECT_NEAR(w.mode->inq_control_value(QStringLiteral("borders_constraint_strength_slider")), 0.3, 1e-9);
    EXPECT_EQ(right->inq_pixmap().cacheKey(), key);
    w.mode->set_control_value(QStringLiteral("borders_constraint_strength_slider"), 0.3);
    EXPECT_NE(right->inq_pixmap().cacheKey(), key);

    w.mode->set_control_value(QStringLiteral("borders_constraint_stickiness_slider"), 0.7);
    EXPECT_NEAR(w.mode->inq_control_value(QStringLiteral("borders_constraint_stickiness_slider")), 0.7, 1e-9);
    // Names compare exactly; unknown names change and answer nothing.
    w.mode->set_control_value(QStringLiteral("Borders_constraint_stickiness_slider"), 0.1);
    EXPECT_NEAR(parameters->inq_borders_inertia_prop(), 0.7, 1e-9);
    EXPECT_EQ(w.mode->inq_control_value(QStringLiteral("no such control")), 0.0);
    // The patch names with nothing selected: the centre, not a division by 0.
    EXPECT_EQ(w.mode->inq_control_value(QStringLiteral("constraints_strength_slider")), 0.5);
    EXPECT_EQ(w.mode->inq_control_value(QStringLiteral("constraints_stickiness_spin")), 0.5);

    // Without a picture nothing happens and the queries answer their defaults.
    modetest::MainFixture empty;
    KYBodyModeEditConstraints lone(empty.main.get());
    lone.set_control_value(QStringLiteral("borders_constraint_strength_slider"), 0.2);
    lone.set_fix_borders(false);
    lone.set_mls_weight_parameter(2.0);
    EXPECT_EQ(lone.inq_control_value(QStringLiteral("constraints_strength_slider")), 0.0);
    EXPECT_EQ(lone.inq_mls_weight_parameter(), 0.0);
    EXPECT_EQ(lone.inq_mls_max_weight(), 1.0);
    EXPECT_EQ(lone.inq_constraint_count(), 0);
    lone.set_auto_constraint_threshold(0.5);
    EXPECT_EQ(empty.main->inq_undo_stack()->count(), 0);
}

TEST(KYBodyModeEditConstraints, SectionSwitchFromQmlIsOneStepWithASilentEcho)
{
    WarpFixerFixture w;
    w.enter_warp_fixer();
    ASSERT_NE(w.mode, nullptr);
    // The QML header answers setSectionOn by calling the mode back.
    QObject::connect(w.main()->inq_signals(), &KYBodySignals::setSectionOn, w.mode,
                     [&w](QString name, bool on) {
                         if (name == QStringLiteral("constraints"))
                             w.mode->set_section_on_from_qml(on);
                     });
    const int base = w.stack()->count();
    w.mode->set_section_on_from_qml(false);
    EXPECT_EQ(w.stack()->count(), base + 1);
    EXPECT_TRUE(w.constraints()->inq_use_null());
    EXPECT_FALSE(w.mode->inq_section_on());
    w.stack()->undo();
    EXPECT_EQ(w.stack()->count(), base + 1);
    EXPECT_FALSE(w.constraints()->inq_use_null());
    EXPECT_TRUE(w.mode->inq_section_on());
    w.stack()->redo();
    EXPECT_TRUE(w.constraints()->inq_use_null());
}

TEST(KYBodyModeEditConstraints, LeftCanvasStrokesAndTheBodyExclusion)
{
    WarpFixerFixture w;
    w.enter_warp_fixer();
    ASSERT_NE(w.mode, nullptr);
    w.interface->set_constraint_mode(QStringLiteral("brush"));
    w.interface->set_brush_radius(15.0);
    const HLXVisionLib::VImage& body = w.markup->inq_inside_body_map();
    ASSERT_TRUE(w.interface->inq_body_excluded());
    EXPECT_EQ(w.interface->inq_exclusion_mask().inq_no_rows(), body.inq_no_rows());

    // The standing figure spans x 125..275: a point on its hips and one far
    // to its right.
    const VPoint2D on_body(200.0, 400.0);
    const VPoint2D beside(700.0, 400.0);
    ASSERT_EQ(body.inq(400, 200), 1);
    ASSERT_EQ(body.inq(400, 700), 0);

    // From beside the body across it: nothing painted over the body.
    const int base = w.stack()->count();
    w.stroke({beside, VPoint2D(450.0, 400.0), on_body});
    ASSERT_EQ(w.stack()->count(), base + 1);
    auto maps = w.constraints()->inq_constraint_brush_maps();
    ASSERT_FALSE(maps.empty());
    auto counts = brushed_inside_outside(maps.back(), body);
    EXPECT_GT(counts.second, 100);
    EXPECT_EQ(counts.first, 0);
    // The mask is the body map again after the command.
    EXPECT_TRUE(w.interface->inq_body_excluded());

    // From the body outwards: the body is painted too.
    w.stroke({on_body, VPoint2D(450.0, 400.0)});
    ASSERT_EQ(w.stack()->count(), base + 2);
    maps = w.constraints()->inq_constraint_brush_maps();
    counts = brushed_inside_outside(maps.back(), body);
    EXPECT_GT(counts.first, 100);

    // Undo takes both patches away again.
    const int regions = w.constraints()->inq_no_constraints();
    w.stack()->undo();
    w.stack()->undo();
    EXPECT_LT(w.constraints()->inq_no_constraints(), regions);
}

TEST(KYBodyModeEditConstraints, ReturnShowsTheUnretouchedPictureOnTheLeftCanvas)
{
    WarpFixerFixture w;
    w.enter_warp_fixer();
    ASSERT_NE(w.mode, nullptr);
    auto enhanced = modetest::spy(w.main()->inq_signals(), &KYBodySignals::setShowEnhanced);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    w.markup->key_press(&down);
    ASSERT_EQ(enhanced->count(), 1);
    EXPECT_FALSE(std::get<0>(enhanced->calls.back()));
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QString(), true);
    w.markup->key_release(&repeat);
    EXPECT_EQ(enhanced->count(), 1);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    w.markup->key_release(&up);
    ASSERT_EQ(enhanced->count(), 2);
    EXPECT_TRUE(std::get<0>(enhanced->calls.back()));
    // Tab moves the section's tool on.
    auto next = modetest::spy(w.interface, &ConstrainedWarpingInterface::next_tool);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    w.mode->key_press(&tab);
    EXPECT_EQ(next->count(), 1);
}

TEST(KYBodyModeEditConstraints, APictureWithoutPeopleAndStaleIndicesCrashNothing)
{
    modetest::MainFixture f;
    auto items = f.connect_items();
    f.open_picture(400, 300);
    ASSERT_TRUE(f.main->goto_right_mode(QStringLiteral("EDIT_CONSTRAINTS"), true));
    f.main->new_canvas_image(items->right, VRect());
    f.main->new_canvas_image(items->left, VRect());
    auto* mode = qobject_cast<KYBodyModeEditConstraints*>(f.main->inq_right_mode());
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->init());
    KYBodyModeEditConstraintsMarkup* markup = mode->inq_markup_mode();
    ASSERT_NE(markup, nullptr);
    // The map still covers the picture: its frame only.
    EXPECT_EQ(markup->inq_inside_body_map().inq_no_rows(), 300u);
    EXPECT_EQ(markup->inq_inside_body_map().inq_no_cols(), 400u);
    EXPECT_EQ(markup->inq_inside_body_map().inq(150, 200), 0);
    // Pointer and key events on both canvases.
    const QPointF p(100.0, 100.0);
    QMouseEvent press(QEvent::MouseButtonPress, p, p, p, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, p, p, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, p, p, p, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    markup->mouse_press(&press);
    markup->mouse_move(&move);
    markup->mouse_release(&release);
    mode->mouse_move(&move);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    mode->key_press(&del);
    // Every query answers a number.
    for (const char* name : {"constraints_strength_slider", "constraints_stickiness_slider",
                             "borders_constraint_strength_slider", "borders_constraint_stickiness_slider", ""}) {
        const double v = mode->inq_control_value(QString::fromLatin1(name));
        EXPECT_TRUE(std::isfinite(v)) << name;
    }
    EXPECT_TRUE(std::isfinite(mode->inq_mls_weight_parameter()));
    EXPECT_TRUE(std::isfinite(mode->inq_mls_max_weight()));
    KYBodyConstrainedWarpingInterface* interface = mode->inq_constrained_warping_interface();
    EXPECT_EQ(interface->inq_region(7), nullptr);
    EXPECT_EQ(interface->inq_region(-3), nullptr);
    mode->set_control_value(QStringLiteral("constraints_strength_slider"), std::nan(""));
    mode->set_section_on_from_qml(false);
    mode->end_mode(VString("EDIT_SHAPE"));
}

TEST(KYBodyModeEditConstraints, ANewPictureWhileTheWarpFixerRunsLeavesItSound)
{
    WarpFixerFixture w;
    w.enter_warp_fixer();
    ASSERT_NE(w.mode, nullptr);
    w.interface->set_constraint_mode(QStringLiteral("brush"));
    w.stroke({VPoint2D(700.0, 300.0), VPoint2D(760.0, 320.0)});
    ASSERT_GE(w.interface->inq_regions_model()->inq_region_count(), 1);
    // The session takes a new picture: the image warper and its constraint
    // manager go while the section still shows their regions.
    w.f.open_picture(300, 200);
    EXPECT_EQ(w.interface->inq_warp_constraint_manager_interface(), nullptr);
    EXPECT_EQ(w.interface->inq_regions_model()->inq_region_count(), 0);
    EXPECT_TRUE(w.interface->inq_selected_region_indices().isEmpty());
    EXPECT_EQ(w.interface->inq_region(0), nullptr);
    // Leaving and entering again works on the new picture.
    w.main()->goto_right_mode(QStringLiteral("EDIT_CONSTRAINTS"), true);
    w.main()->new_canvas_image(w.items->left, VRect());
    EXPECT_EQ(w.markup->inq_inside_body_map().inq_no_cols(), 300u);
}

// QML asks for the drawing of the selected region (its rotation row and the
// type list do) while the warp fixer shows it: the drawing's pictures lie
// on the left canvas, which the next section clears, destroying them. So
// the drawing handed out goes when the section is left, and after coming
// back a new patch (which replaces the manager's regions) and a new lookup
// draw on the canvas again. Before, the kept drawing reached for its
// destroyed pictures there and the program died (a press with the line
// tool after a few switches between the sections on astronaut.png).
TEST(KYBodyModeEditConstraints, RegionDrawingsHandedToQmlGoWithTheSection)
{
    WarpFixerFixture w;
    w.enter_warp_fixer();
    ASSERT_NE(w.mode, nullptr);
    w.interface->set_constraint_mode(QStringLiteral("brush"));
    w.stroke({VPoint2D(700.0, 300.0), VPoint2D(760.0, 320.0)});
    ASSERT_GE(w.constraints()->inq_no_constraints(), 1);
    const int index = w.constraints()->inq_no_constraints() - 1;
    QPointer<DrawConstraintRegion> handed = qobject_cast<DrawConstraintRegion*>(w.interface->inq_region(index));
    ASSERT_FALSE(handed.isNull());
    ASSERT_FALSE(handed->inq_draw_objects().empty());
    for (VQDraw* d : handed->inq_draw_objects())
        EXPECT_TRUE(w.items->left->inq_canvas()->inq_item_in_canvas(d));

    ASSERT_NE(w.enter("EDIT_SHAPE"), nullptr);
    w.main()->new_canvas_image(w.items->left, VRect());
    EXPECT_TRUE(handed.isNull()) << "a drawing of the warp fixer outlives the section";

    w.enter_warp_fixer();
    w.interface->set_constraint_mode(QStringLiteral("brush"));
    w.stroke({VPoint2D(300.0, 500.0), VPoint2D(340.0, 520.0)});
    for (int i = 0; i < w.constraints()->inq_no_constraints(); ++i) {
        auto* drawing = qobject_cast<DrawConstraintRegion*>(w.interface->inq_region(i));
        ASSERT_NE(drawing, nullptr) << i;
        for (VQDraw* d : drawing->inq_draw_objects())
            EXPECT_TRUE(w.items->left->inq_canvas()->inq_item_in_canvas(d)) << i;
    }
    // Once more out and back, the drawings asked for last time included.
    ASSERT_NE(w.enter("EDIT_SHAPE"), nullptr);
    w.enter_warp_fixer();
    w.stroke({VPoint2D(500.0, 600.0), VPoint2D(540.0, 610.0)});
    EXPECT_NE(w.interface->inq_region(0), nullptr);
}
