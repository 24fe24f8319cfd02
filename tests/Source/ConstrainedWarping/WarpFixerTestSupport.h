// Helpers of the warp fixer's tests: a configuration with the application's
// kind of values, an interface that pushes onto its own undo stack, a
// manager over a small photograph with brushed, line and border regions,
// and mouse and key events in image coordinates (the test canvas shows the
// image one to one).
#pragma once

#include "Source/Canvas/VQCanvas.h"
#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/ConstrainedWarpingInterfaceConfig.h"

#include "HLXVisionLib/Warping/ConstraintCompositePatch.h"
#include "HLXVisionLib/Warping/ConstraintLinePatch.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "tests/HLXVisionLib/Warping/RecordingConstraintInterface.h"
#include "tests/HLXVisionLib/Warping/WarpConstraintTestSupport.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QUndoStack>

#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace warpfixertest {

using HLXVisionLib::VPoint2D;

// Fixed values keep the tests independent of the application's settings. The type and name lists
// are parallel with one entry each, and the region helpers below create their regions with that
// same type.
class TestConfig : public ConstrainedWarpingInterfaceConfig
{
public:
    QStringList inq_constraint_types() const override { return {QStringLiteral("Translation")}; }
    QStringList inq_constraint_names() const override { return {QStringLiteral("protect")}; }
    double inq_brush_multiplier() const override { return 100.0; }
    // The random run draws radii on both sides of this range, so widening it far enough would take
    // that case away.
    double inq_minimum_brush_radius() const override { return 10.0; }
    double inq_maximum_brush_radius() const override { return 110.0; }
    double inq_minimum_line_width() const override { return 10.0; }
    double inq_maximum_line_width() const override { return 40.0; }
    QColor inq_mouse_text_background_color() const override { return QColor(45, 45, 45); }
    QColor inq_mouse_text_foreground_color() const override { return QColor(Qt::white); }
};

// Commands land on a stack the test can undo and redo directly, without a session or main
// controller. QUndoStack::push runs the command's redo at once and takes ownership of it.
class TestInterface : public ConstrainedWarpingInterface
{
public:
    TestInterface() : ConstrainedWarpingInterface(nullptr, new TestConfig()) {}
    void push_command(QUndoCommand* command) override
    {
        ++pushes;
        stack.push(command);
    }
    // As a member of the derived class it is destroyed before the base class, so its commands go
    // while the base interface is still intact.
    QUndoStack stack;
    // Counts calls, not steps on the stack: undo does not lower it, and a command the stack merges
    // into the previous one still counts.
    int pushes = 0;
};

constexpr int kW = 200;
constexpr int kH = 150;

// The default size matches the photograph of make_manager; other sizes are for masks of another
// picture.
inline HLXVisionLib::VCharCompressedArray rect_mask(cv::Rect box, int w = kW, int h = kH)
{
    cv::Mat m = cv::Mat::zeros(h, w, CV_8UC1);
    cv::rectangle(m, box, 255, cv::FILLED);
    return warptest::mask_of(m);
}

inline std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase> brush_region(cv::Rect box)
{
    return HLXVisionLib::VConstrainedWarpRegionBase::create_constraint(rect_mask(box), "Translation");
}

// A region holding only line patches, each (start, end, width, gaps).
struct LineSpec
{
    // The struct is an aggregate and the tests fill it by position, so reordering its fields would
    // change or break those lists.
    VPoint2D a;
    VPoint2D b;
    double width;
    std::vector<std::pair<double, double>> gaps;
};

// Starts from a region without a mask and fills its composite patch: first the brushed area, if
// given, then the lines in the order listed. The brush pointer is read only during the call.
inline std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase> line_region(const std::vector<LineSpec>& lines,
                                                                             cv::Rect* brush = nullptr)
{
    auto r = HLXVisionLib::VConstrainedWarpRegionBase::create_constraint(HLXVisionLib::VRect(kW, kH), "Translation");
    ConstraintCompositePatch* c = r->inq_composite_patch();
    if (brush)
        c->add_brushed_region(rect_mask(*brush));
    for (const LineSpec& l : lines)
        c->add_line_patch(new ConstraintLinePatch(l.a, l.b, l.width, l.gaps));
    // Runs once, after the last patch is in, so that the region is processed with all of its lines
    // and its brush.
    r->process_composite_patch(true);
    return r;
}

// A recording manager interface over a kW x kH photograph.
inline std::unique_ptr<warptest::RecordingConstraintInterface> make_manager()
{
    return std::make_unique<warptest::RecordingConstraintInterface>(kW, kH);
}

inline void add_border(warptest::RecordingConstraintInterface* m)
{
    // The figures fit the photograph, (5 - 1) * 50 = 200 and (4 - 1) * 50 = 150, so they change
    // together with kW and kH.
    m->add_border_constraint(warptest::grid(5, 4, 50.0));
}

inline std::string stored(const warptest::RecordingConstraintInterface& m)
{
    // Gives the state as bytes, so tests can compare before and after with a plain string
    // comparison.
    return warptest::manager_bytes(*m.manager);
}

// A canvas widget of the photograph's size showing it one to one.
inline std::unique_ptr<VQCanvas> make_canvas()
{
    auto canvas = std::make_unique<VQCanvas>();
    canvas->resize(kW, kH);
    VQViewTransform one_to_one;
    // The image's centre (100, 75) sits at the centre of a widget of the same size, so an event at
    // (60, 20) hits image pixel (60, 20).
    one_to_one.centre = QPointF(kW / 2.0, kH / 2.0);
    canvas->set_transform(one_to_one);
    return canvas;
}

inline QMouseEvent mouse(QEvent::Type type, QPointF p, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Follows Qt's convention: a move names no causing button, and a release no longer lists the
    // left one as held. Moves do report it as held, so every move looks like a drag, even without
    // an earlier press.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    return QMouseEvent(type, p, p, p, button, buttons, mods, Qt::MouseEventSynthesizedByApplication);
}

inline void press(ConstrainedWarpingInterface& i, QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QMouseEvent e = mouse(QEvent::MouseButtonPress, p, m);
    i.mouse_press(&e);
}
inline void move(ConstrainedWarpingInterface& i, QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QMouseEvent e = mouse(QEvent::MouseMove, p, m);
    i.mouse_move(&e);
}
inline void release(ConstrainedWarpingInterface& i, QPointF p, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    QMouseEvent e = mouse(QEvent::MouseButtonRelease, p, m);
    i.mouse_release(&e);
}
inline bool key(ConstrainedWarpingInterface& i, int k, const QString& text = QString())
{
    // The event does not derive its text from the key code, so a caller testing a typed character
    // passes both. A new event counts as accepted, so false means the handler ignored it.
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    i.key_press(&e);
    return e.isAccepted();
}

// Border (0), brushed box (1), a line (2), brushed box (3), on a canvas,
// the interface initialised and its display objects added.
struct WarpFixerScene
{
    // Without a tool name the interface keeps the mode it has after initialisation.
    explicit WarpFixerScene(const char* tool = nullptr)
    {
        manager = make_manager();
        add_border(manager.get());
        manager->add_constraint(brush_region(cv::Rect(10, 10, 30, 30)));
        manager->add_constraint(line_region({{VPoint2D(60, 20), VPoint2D(150, 20), 10, {}}}));
        manager->add_constraint(brush_region(cv::Rect(60, 90, 30, 30)));
        interface.set_warp_constraint_manager_interface(manager.get());
        interface.initialise_interface();
        interface.set_canvas(canvas.get());
        interface.add_display_objects();
        if (tool)
            interface.set_constraint_mode(tool);
    }
    // Detaches the interface and empties the canvas before any member is destroyed.
    ~WarpFixerScene()
    {
        interface.finalise_interface();
        interface.clear_display_objects();
        canvas->remove_all();
    }
    ConstrainedRegionsModel* model() { return interface.inq_regions_model(); }
    template <typename T>
    T* tool(const char* name)
    {
        // The cast is unchecked, so T must be the class registered under that name.
        return static_cast<T*>(interface.inq_constraint_mode(name));
    }

    // Members are destroyed in reverse order, so the interface goes before the canvas and manager
    // it was given. Keep it declared last.
    std::unique_ptr<warptest::RecordingConstraintInterface> manager;
    std::unique_ptr<VQCanvas> canvas = make_canvas();
    TestInterface interface;
};

}  // namespace warpfixertest
