/*
 * Carries the behaviour that editing modes share: binding to the navigator, left or right canvas,
 * keyboard and wheel zoom, and rendering the picture. begin_mode hands over to an initialiser;
 * initialise_mode binds the canvas and then starts the companion left mode that a right-canvas
 * mode owns. end_mode releases the canvas and saves the view and the canvas visibility, which the
 * next start takes up again. In between, update_canvas_image renders the picture, dims it to grey
 * if asked, and sets it on the canvas. A null canvas marks a mode that is not bound, and the
 * drawing and pointer methods return early on it.
 */
#include "Source/Modes/KYBodyModeBase.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasController.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyCursor.h"
#include "Source/Canvas/KYBodyDrawTutorialInstructions.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Modes/KYBodyModeInitialiser.h"
#include "Source/Modes/KYBodyModeNull.h"
#include "Source/Services/LanguageManager.h"
#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Image/Z8_Pixel_tag.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"

#include <QColor>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

using BodySculpting::BodyModelProject;
using BodySculpting::ImageData;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

KYBodyModeBase::KYBodyModeBase(KYBodyMain* m) : main(m), session(m ? m->inq_session() : nullptr) {}

// The mode owns its companion left mode and its initialiser, both created on demand.
KYBodyModeBase::~KYBodyModeBase()
{
    delete left_mode;
    delete initialiser;
}

BodyModelProject* KYBodyModeBase::inq_project() const
{
    return session ? session->inq_project() : nullptr;
}

// --- Activation ------------------------------------------------------------------

void KYBodyModeBase::begin_mode(const VString& handle)
{
    // The initialiser is created at the first start and reused by later ones.
    if (!initialiser)
        initialiser = create_initialiser();
    initialiser->initialise_mode(handle);
    post_initialise();
}

KYBodyModeInitialiser* KYBodyModeBase::create_initialiser()
{
    return new KYBodyModeInitialiser(this, false);
}

namespace {

// Runs f on the application's thread: at once when called there, else
// queued to it, waiting for it to finish. A threaded initialisation runs
// initialise_mode on its worker while the GUI thread serves queued calls in
// its local loop, so the canvases, the overlay, the cursor stack and the
// hub are only ever touched on the GUI thread.
void on_gui_thread(const std::function<void()>& f)
{
    // The direct call is needed on the GUI thread itself, as a blocking queued call to one's own
    // thread would deadlock. For the same reason the GUI thread must keep serving events while a
    // worker waits here.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, f, Qt::BlockingQueuedConnection);
}

}  // namespace

void KYBodyModeBase::initialise_mode(const VString& handle)
{
    // Binding comes first because it is what creates the left mode tested next.
    on_gui_thread([this] { bind_canvas(); });
    if (left_mode) {
        // The left mode's initialiser is created on the GUI thread, but its initialise_mode then
        // runs on the calling thread, which may be a worker.
        on_gui_thread([this] {
            if (!left_mode->initialiser)
                left_mode->initialiser = left_mode->create_initialiser();
        });
        left_mode->initialiser->initialise_mode(handle);
        left_mode->post_initialise();
    }
    on_gui_thread([this] {
        if (main && main->inq_cursor())
            main->inq_cursor()->restore_original_cursor();
    });
}

// Touches canvases, the dialog and the cursor, so initialise_mode sends it through on_gui_thread.
// Both canvas pointers are cleared first; otherwise the test before the switch would keep the
// binding of an earlier start.
void KYBodyModeBase::bind_canvas()
{
    emit modeStarting();
    canvas = nullptr;
    drawing_canvas = nullptr;

    const QString own = inq_handle();
    // Starting the markup view or the null mode leaves an open modal dialog alone; other modes
    // close it.
    if (own != QLatin1String("MARKUP_VIEW") && own != QLatin1String("NULL") && main && main->inq_modal_dlg())
        main->inq_modal_dlg()->hide_dialog();
    if (main && main->inq_cursor())
        main->inq_cursor()->restore_original_cursor();

    initialise_associated_left_mode();

    if (!canvas && main) {
        switch (image_type) {
        case NAVIGATOR_IMAGE:
            canvas = main->inq_navigator_canvas();
            break;
        case LEFT_IMAGE:
            canvas = main->inq_left_canvas();
            break;
        case RIGHT_IMAGE:
            canvas = main->inq_right_canvas();
            // A visibility saved by end_mode is restored here; the default applies on the first
            // start and after reset.
            if (canvas_visibility.inq_is_empty())
                canvas_visibility = inq_default_canvas_visibility();
            if (main->inq_view_manager())
                main->inq_view_manager()->change_canvas_visibility(canvas_visibility);
            set_left_right_canvas_titles();
            break;
        }
    }
    drawing_canvas = canvas ? canvas->inq_canvas() : nullptr;
}

void KYBodyModeBase::post_initialise() {}

// Just right-canvas modes get a companion, and an existing one is kept, so repeated starts do not
// create a second.
void KYBodyModeBase::initialise_associated_left_mode()
{
    if (image_type == RIGHT_IMAGE && !left_mode)
        left_mode = new KYBodyModeNull(main, LEFT_IMAGE);
}

KYBodyModeBase* KYBodyModeBase::inq_associated_left_mode()
{
    if (image_type != RIGHT_IMAGE)
        return nullptr;
    if (!left_mode)
        initialise_associated_left_mode();
    return left_mode;
}

// With no canvas bound the mode has not started or has already ended, so a repeated call returns
// true and emits nothing. Otherwise the result is the left mode's answer, or true without one; the
// mode is unbound either way.
bool KYBodyModeBase::end_mode(const VString& next_mode)
{
    if (!canvas)
        return true;
    emit modeEnding();
    canvas->clear_display_objects();
    canvas = nullptr;
    drawing_canvas = nullptr;
    bool result = true;
    if (left_mode)
        result = left_mode->end_mode(next_mode);
    if (main && main->inq_view_manager()) {
        // Saved for the next start: bind_canvas reads the visibility and inq_previous_view_rect
        // the rectangle.
        previous_view_rect = main->inq_view_manager()->inq_view_bounds();
        canvas_visibility = main->inq_view_manager()->inq_canvas_visibility();
    }
    return result;
}

void KYBodyModeBase::set_left_right_canvas_titles()
{
    if (!main || !main->inq_signals())
        return;
    emit main->inq_signals()->setLeftRightCanvasTitleText(tr("before"), tr("after"));
    const QColor colour = KYBodyColorDefs().inq_section_color(VString(inq_handle()));
    emit main->inq_signals()->setLeftRightCanvasTitleBackgroundColor(colour.name());
}

// Empty values make the next start fall back to the mode's default view and visibility.
void KYBodyModeBase::reset()
{
    previous_view_rect = VRect();
    canvas_visibility = VString();
}

bool KYBodyModeBase::init()
{
    return true;
}

bool KYBodyModeBase::reinitialise_if_necessary(bool, bool, bool, bool, bool)
{
    return true;
}

VString KYBodyModeBase::inq_default_canvas_visibility() const
{
    return VString("RIGHT_CANVAS_ONLY");
}

VRect KYBodyModeBase::inq_default_view_rect() const
{
    return VRect();
}

// The default is stored on first use, so later calls return the same value until end_mode or reset
// replaces it.
VString KYBodyModeBase::inq_canvas_visibility()
{
    if (canvas_visibility.inq_is_empty())
        canvas_visibility = inq_default_canvas_visibility();
    return canvas_visibility;
}

// Tries the view saved by end_mode, then the mode's default, then the view manager's current
// bounds. The result is empty if there is no view manager either.
VRect KYBodyModeBase::inq_previous_view_rect() const
{
    VRect r = previous_view_rect;
    if (r.inq_is_empty())
        r = inq_default_view_rect();
    if (r.inq_is_empty()) {
        VPrint("%s empty\n", inq_handle().toUtf8().constData());
        return main && main->inq_view_manager() ? main->inq_view_manager()->inq_view_bounds() : VRect();
    }
    return r;
}

// --- Input -----------------------------------------------------------------------

void KYBodyModeBase::add_display_objects(KYBodyCanvasController*) {}
void KYBodyModeBase::clear_display_objects() {}
void KYBodyModeBase::mouse_move(QMouseEvent*) {}
void KYBodyModeBase::mouse_press(QMouseEvent*) {}
void KYBodyModeBase::mouse_double_click(QMouseEvent*) {}
void KYBodyModeBase::mouse_press_alt(QMouseEvent*) {}
void KYBodyModeBase::mouse_release(QMouseEvent*) {}
void KYBodyModeBase::mouse_release_right(QMouseEvent*) {}
void KYBodyModeBase::key_release(QKeyEvent*) {}
void KYBodyModeBase::enter_event(QEvent*) {}
void KYBodyModeBase::draw() {}

// The event is accepted up front and the branches that do not use the key ignore it again, so Qt
// can pass it on to the parent.
void KYBodyModeBase::key_press(QKeyEvent* event)
{
    if (!event)
        return;
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    const bool face_stage = inq_handle() == QLatin1String("MARKUP_FACE");
    event->accept();
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        // A factor below 1 zooms in. Plus and minus use reciprocal factors, so one press of each
        // cancels out.
        if (views)
            views->zoom_canvases_by(1.0 / 1.1);
        draw();
        break;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        if (views)
            views->zoom_canvases_by(1.1);
        draw();
        break;
    case Qt::Key_1:
        if (views)
            views->zoom_to_picture();
        break;
    case Qt::Key_2:
        // On the face stage the keys 2 and 3 are passed on instead of zooming.
        if (face_stage)
            event->ignore();
        else if (views)
            views->zoom_to_body();
        break;
    case Qt::Key_3:
        if (face_stage)
            event->ignore();
        else if (views)
            views->zoom_to_face();
        break;
    default:
        event->ignore();
        break;
    }
}

void KYBodyModeBase::leave_event(QEvent*)
{
    if (main && main->inq_signals())
        emit main->inq_signals()->returnKeyboardFocusToQML();
}

// One wheel notch is 120 units: +120 gives the factor 0.98 and zooms in, -120 gives 1.02. Finer
// steps scale with it, so +60 gives 0.99, and a purely horizontal scroll gives 1.
void KYBodyModeBase::wheel_moved(QWheelEvent* event)
{
    if (!event || !main || !main->inq_view_manager())
        return;
    const double delta = event->angleDelta().y();
    main->inq_view_manager()->zoom_canvases_by(1.0 + 0.02 * (delta / -120.0));
}

// --- Rendering -------------------------------------------------------------------

void KYBodyModeBase::change_bounds(const VRect& rect)
{
    if (!canvas || !drawing_canvas || !canvas->inq_controller())
        return;
    // The rectangle is adapted to the canvas size before the controller zooms to it.
    const VRect fitted = drawing_canvas->modify_view_bounds_for_canvas_size(rect);
    canvas->inq_controller()->zoom_to_rect(fitted);
}

VRect KYBodyModeBase::inq_view_rect() const
{
    return drawing_canvas ? drawing_canvas->inq_view_rect() : VRect();
}

// Renders for the canvas named by image_type and returns null when there is nothing to show or
// that canvas is hidden. The returned map is taken from the image data, not created here, so
// callers do not delete it.
ZGeneralPixelMap* KYBodyModeBase::render_canvas_image()
{
    BodyModelProject* project = inq_project();
    ImageData* data = project ? project->inq_image_data() : nullptr;
    if (!data || !main)
        return nullptr;
    // The retextured picture is used just while warping is drawn; with draw_warped off both sides
    // show the original texture.
    const bool retextured = data->inq_p_retextured_mipmap() != nullptr && draw_warped;
    const VString visibility =
        main->inq_view_manager() ? main->inq_view_manager()->inq_canvas_visibility() : VString("BOTH_CANVASES");

    // The drawing canvas is the item's widget: its size and pixel ratio.
    auto size_rect = [](KYBodyCanvas* item) {
        // Width and height are in Qt's logical pixels; the device pixel ratio is passed
        // separately.
        const VQCanvas* widget = item->inq_canvas();
        return VRect(VPoint2D(0.0, 0.0), VPoint2D(widget->width(), widget->height()));
    };
    auto ratio = [](KYBodyCanvas* item) { return item->inq_canvas()->devicePixelRatioF(); };

    switch (image_type) {
    case NAVIGATOR_IMAGE: {
        KYBodyCanvas* item = main->inq_navigator_canvas();
        if (!item || !item->inq_canvas() || !data->inq_p_original_mipmap())
            return nullptr;
        data->resize_navigator_image(size_rect(item), ratio(item));
        // Fetched after the resize, so that the pointer refers to the map at its new size.
        ZGeneralPixelMap* target = data->inq_p_navigator_image();
        if (!target)
            return nullptr;
        HLXVisionLib::VWarpImage::render_image(data->inq_p_original_mipmap(), target, item->inq_canvas()->inq_view_rect(),
                                               Z8_Pixel_tag(61, 61, 61, 255));
        return target;
    }
    case LEFT_IMAGE: {
        KYBodyCanvas* item = main->inq_left_canvas();
        if (visibility == VString("RIGHT_CANVAS_ONLY") || !item || !item->inq_canvas())
            return nullptr;
        BodySculpting::ImageManipulator* manipulator = main->inq_image_manipulator();
        if (!manipulator)
            return nullptr;
        manipulator->render_unwarped_image_for_display(size_rect(item), ratio(item), item->inq_canvas()->inq_view_rect(),
                                                       retextured);
        return data->inq_p_unwarped_image();
    }
    case RIGHT_IMAGE: {
        KYBodyCanvas* item = main->inq_right_canvas();
        if (visibility == VString("LEFT_CANVAS_ONLY") || !item || !item->inq_canvas())
            return nullptr;
        BodySculpting::ImageManipulator* manipulator = main->inq_image_manipulator();
        if (!manipulator)
            return nullptr;
        const VRect view = item->inq_canvas()->inq_view_rect();
        // A picture without people has no warper: it shows as it is.
        if (draw_warped && manipulator->inq_image_warper()) {
            manipulator->render_warped_image_for_display(size_rect(item), ratio(item), view, retextured);
            return data->inq_p_warped_image();
        }
        // Without warping the right canvas uses the same unwarped map as the left one, so each
        // rendering has to be shown before the other side renders.
        manipulator->render_unwarped_image_for_display(size_rect(item), ratio(item), view, retextured);
        return data->inq_p_unwarped_image();
    }
    }
    return nullptr;
}

void KYBodyModeBase::update_canvas_image()
{
    if (inq_handle() == QLatin1String("NULL") || !canvas || !drawing_canvas)
        return;
    ZGeneralPixelMap* picture = render_canvas_image();
    if (!picture)
        return;
    // The grey conversion changes the rendered map in place, so it has to come between rendering
    // and set_pixmap.
    if (greyscale)
        convert_to_grayscale(picture);
    BodyModelProject* project = inq_project();
    const double ratio = project && project->inq_image_data() ? project->inq_image_data()->inq_device_pixel_ratio() : 1.0;
    set_pixmap(picture, ratio);
}

void KYBodyModeBase::set_pixmap(ZGeneralPixelMap* image, double device_pixel_ratio)
{
    if (canvas)
        canvas->set_pixmap(image, device_pixel_ratio);
}

// Limits the dimming to the part of the canvas that the picture covers, so its surroundings keep
// their colour.
void KYBodyModeBase::convert_to_grayscale(ZGeneralPixelMap* image) const
{
    BodyModelProject* project = inq_project();
    if (!image || !project || !project->inq_image_data())
        return;
    const VRect drawn = project->inq_image_data()->inq_drawn_image_rect(inq_view_rect(), true);
    if (drawn.inq_is_empty())
        return;
    // The drawn rectangle's y runs upwards while rows count from the top, so the limits are
    // flipped and swapped. With a height of 600 and y from 50 to 500, the rows are 100 to 550.
    const int h = image->inq_height();
    convert_to_grayscale(image, static_cast<int>(std::trunc(drawn.inq_min_x())),
                         static_cast<int>(std::trunc(drawn.inq_max_x())), h - static_cast<int>(std::trunc(drawn.inq_max_y())),
                         h - static_cast<int>(std::trunc(drawn.inq_min_y())));
}

namespace {

// The grey level of a pixel: its luminance (weights out of 256) scaled to
// 200/255 of full scale.
template <typename Sample>
inline std::uint32_t dimmed_grey(const Sample* p)
{
    // The weights follow the blue, green, red sample order and add up to 256, and 65280 is 256 *
    // 255. A white 8-bit pixel gives 200 and a white 16-bit one 51400. The largest product, 65535
    // * 256 * 200, is about 3.36 billion and still fits 32 unsigned bits.
    return ((25u * p[0] + 154u * p[1] + 77u * p[2]) * 200u) / 65280u;
}

// One sample mixed with the grey level, in the double arithmetic the result
// is defined by.
inline double mixed(double sample, double grey)
{
    return std::trunc(0.2 * sample + 0.8 * grey);
}

void grey_pixels_16(ZGeneralPixelMap* image, int col_begin, int col_end, int row_begin, int row_end)
{
    for (int y = row_begin; y < row_end; ++y) {
        // The offset counts 16-bit samples, four to a pixel, hence the cast before the addition.
        // Asking for each row's start keeps the loop independent of how rows are spaced in memory.
        std::uint16_t* p = reinterpret_cast<std::uint16_t*>(image->inq_row(y)) + std::ptrdiff_t(col_begin) * 4;
        for (int x = col_begin; x < col_end; ++x, p += 4) {
            // Taken before the samples are overwritten, since all three are mixed with the grey of
            // the original pixel. The fourth sample stays unchanged.
            const double grey = dimmed_grey(p);
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<std::uint16_t>(mixed(p[c], grey));
        }
    }
}

// 8-bit grey levels reach 200, and for every sample s and level g up to
// there trunc(0.2 s + 0.8 g) in doubles is exactly (s + 4 g) / 5 in
// integers: the mix of a whole multiple of 5 never falls below it.
void grey_pixels_8(ZGeneralPixelMap* image, int col_begin, int col_end, int row_begin, int row_end)
{
    for (int y = row_begin; y < row_end; ++y) {
        std::uint8_t* p = image->inq_row(y) + std::ptrdiff_t(col_begin) * 4;
        for (int x = col_begin; x < col_end; ++x, p += 4) {
            // Four times the grey level, shared by the three samples. Pure red (0, 0, 255 in blue,
            // green, red order) has grey 60, so this is 240 and the pixel becomes 48, 48, 99. The
            // largest result is (255 + 800) / 5 = 211, which fits a byte.
            const std::uint32_t grey4 = 4u * dimmed_grey(p);
            p[0] = static_cast<std::uint8_t>((p[0] + grey4) / 5u);
            p[1] = static_cast<std::uint8_t>((p[1] + grey4) / 5u);
            p[2] = static_cast<std::uint8_t>((p[2] + grey4) / 5u);
        }
    }
}

}  // namespace

// The begin limits are inclusive and the end limits exclusive. Clamping them to the image keeps
// the row pointers inside the map, as the pixel loops do no checks of their own; an empty range
// changes nothing.
void KYBodyModeBase::convert_to_grayscale(ZGeneralPixelMap* image, int col_begin, int col_end, int row_begin,
                                          int row_end)
{
    if (!image || image->inq_is_empty())
        return;
    col_begin = std::max(col_begin, 0);
    row_begin = std::max(row_begin, 0);
    col_end = std::min(col_end, image->inq_width());
    row_end = std::min(row_end, image->inq_height());
    if (col_begin >= col_end || row_begin >= row_end)
        return;
    switch (image->inq_pixelformat()) {
    case zpf_bgra16:
        grey_pixels_16(image, col_begin, col_end, row_begin, row_end);
        break;
    // Both formats have four bytes per pixel, and the fourth is left as it is.
    case zpf_bgra8:
    case zpf_bgrx8:
        grey_pixels_8(image, col_begin, col_end, row_begin, row_end);
        break;
    default:
        // Grey, packed and floating maps have no 4-sample pixels to dim.
        VWarn("KYBodyModeBase::convert_to_grayscale -- pixel format %d is left as it is\n",
              static_cast<int>(image->inq_pixelformat()));
        break;
    }
}

// --- Pointer ---------------------------------------------------------------------

void KYBodyModeBase::move_mouse(VPoint2D image_point)
{
    if (!canvas || !drawing_canvas || !main)
        return;
    VPoint2D p = drawing_canvas->inq_screen_position(image_point);
    // Mapping the scene's origin into an item gives the item's scene position with its sign
    // reversed when there is no scaling or rotation. Subtracting it therefore adds the position:
    // an item at x = 300 yields -300, and x grows by 300.
    const QPointF own = canvas->mapFromScene(QPointF(0.0, 0.0));
    double x = p.x - own.x();
    double y = p.y - own.y();
    if (QQuickItem* parent = canvas->parentItem()) {
        const QPointF o = parent->mapFromScene(QPointF(0.0, 0.0));
        x -= o.x();
        y -= o.y();
        if (QQuickItem* grand = parent->parentItem()) {
            const QPointF g = grand->mapFromScene(QPointF(0.0, 0.0));
            x -= std::round(g.x());
            y -= std::round(g.y());
        }
    }
    x += main->inq_main_window_position().x;
    y += main->inq_main_window_position().y;
    if (QObject* column = main->find_qml_object(VString("control_column")))
        x -= column->property("x").toDouble() + column->property("width").toDouble();

    QPoint target(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    QScreen* screen = QGuiApplication::screenAt(target);
    // A point that lies on no screen is moved onto the primary one by the clamping below.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Two pixels are left free at the right and bottom edges: an area starting at 0 and 1920
        // wide lets x run up to 1917. The minimum of 1 keeps the lower limit from exceeding the
        // upper one, which std::clamp requires.
        const QRect inner(area.x(), area.y(), std::max(area.width() - 2, 1), std::max(area.height() - 2, 1));
        target.setX(std::clamp(target.x(), inner.left(), inner.right()));
        target.setY(std::clamp(target.y(), inner.top(), inner.bottom()));
    }
    QCursor::setPos(target);
    if (main->inq_cursor())
        main->inq_cursor()->restore_original_cursor();
}

void KYBodyModeBase::add_tutorial_instructions_to_canvas()
{
    if (!drawing_canvas || !session || !session->using_tutorial())
        return;
    const BodySculpting::BodyModelProject* project = inq_project();
    if (!project || !project->inq_image_data())
        return;
    // The session keeps the name it was opened with, a path or a file URL.
    QString current = session->inq_filename();
    // QFileInfo works on paths, so a file URL is converted first.
    if (current.startsWith(QLatin1String("file:")))
        current = QUrl(current).toLocalFile();
    if (current.isEmpty())
        return;
    // The drawing is looked for beside the opened file: /a/b/c.x leads to /a/b/instructions.svg.
    // The language manager, if there is one, may then put a localized name in its place.
    QString path = QDir(QFileInfo(current).absolutePath()).filePath(QStringLiteral("instructions.svg"));
    if (const LanguageManager* languages = LanguageManager::instance())
        path = languages->inq_localized_filename(path, true);
    // The new object is handed to the canvas and the mode keeps no pointer to it. It is given the
    // original picture's rectangle, in the image's coordinates rather than the screen's.
    drawing_canvas->add(new KYBodyDrawTutorialInstructions(project->inq_image_data()->inq_original_image_rect(),
                                                           HLXVisionLib::VString(path)));
}
