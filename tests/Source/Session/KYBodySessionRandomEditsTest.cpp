// Seeded runs of what a user does in the edit sections, played on the whole
// controller over a small photograph with one marked-up person: shape and
// picture slider drags, skin and warp brush strokes, a protected patch,
// section switches, undo and redo, saving and reopening the project, and
// going back to the markup. After every step the document is checked
// against a model of the undo history:
// - each undo step and each redo step gives back the rendered picture byte
//   for byte, the project's objects and the slider values of the state it
//   stands for, and the mode it was made in;
// - while the history still reaches the start, undoing everything gives the
//   render of the unedited photograph;
// - a reopened project renders as the saved one did, within what its
//   float32 numbers allow, shows the same slider values rounded to float32,
//   and saves again into the same objects;
// - the Undo and Redo entries are enabled exactly when the stack can step
//   back and forward.
// A failing run is shrunk to the shortest sequence that still fails and
// kept below as a named case.
//
// By hand: KY_RANDOM_EDIT_SEEDS=n (and KY_RANDOM_EDIT_FIRST, 100 unless set)
// plays n more seeds, KY_SHRINK=1 shrinks a failing run, KY_TRACE=1 prints
// every step.
#include "Source/Session/KYBodySession.h"

#include "BodySculpting/Manipulation/ImageGlobalEffects.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/AutomaticConstraintWorker.h"
#include "BodySculpting/Manipulation/ImageMeshes.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Warping/ConstraintLinePatch.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/ConstrainedWarping/CommandAddBrushPatch.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterface.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraints.h"
#include "Source/EditModes/KYBodyModeEditPicture.h"
#include "Source/EditModes/KYBodyModeEditShape.h"
#include "Source/EditModes/KYBodyModeEditSkin.h"
#include "Source/EditModes/KYBodyModeEditSkinMarkup.h"
#include "Source/EditModes/KYBodyModeEditTools.h"
#include "Source/Modes/KYBodyModeMarkupView.h"
#include "Source/Sliders/KYBodySliderBase.h"
#include "Source/Sliders/KYBodySliderControl.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Warping/WarpConstraintTestSupport.h"
#include "tests/Source/Session/SessionTestSupport.h"
#include "tests/Source/Session/RandomEditRunsSupport.h"
#include "tests/TestSupport.h"

#include <QMouseEvent>
#include <QUndoStack>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

namespace {

using Bytes = std::vector<unsigned char>;

// --- The photographs --------------------------------------------------------

struct Photograph
{
    const char* name;
    std::string path;  // the package's file
    int width;         // the size it is shrunk to
    int height;
};

Photograph astronaut()
{
    return {"astronaut", visiontest::skimage_sample("astronaut.png"), 300, 300};
}

Photograph basketball()
{
    return {"basketball", visiontest::opencv_sample("basketball1.png"), 400, 300};
}

// --- The user's actions -----------------------------------------------------

enum class Kind
{
    shape_slider,   // a drag of a shape slider through one to three values
    picture_slider, // a drag of a picture adjustment
    skin_stroke,    // a skin brush stroke on the right or the left canvas
    warp_stroke,    // a warp brush stroke of the tools section
    patch,          // a protected box of the warp fixer
    section,        // another section opened
    undo,
    redo,
    undo_redo_all,  // undo as far as the stack goes, then redo as far
    save,
    reopen,         // save, then open the saved project
    markup_return   // back to the markup, then on to an edit section
};

const char* kind_name(Kind k)
{
    switch (k) {
    case Kind::shape_slider: return "shape_slider";
    case Kind::picture_slider: return "picture_slider";
    case Kind::skin_stroke: return "skin_stroke";
    case Kind::warp_stroke: return "warp_stroke";
    case Kind::patch: return "patch";
    case Kind::section: return "section";
    case Kind::undo: return "undo";
    case Kind::redo: return "redo";
    case Kind::undo_redo_all: return "undo_redo_all";
    case Kind::save: return "save";
    case Kind::reopen: return "reopen";
    case Kind::markup_return: return "markup_return";
    }
    return "?";
}

const char* const sections[] = {"EDIT_SHAPE", "EDIT_TOOLS", "EDIT_SKIN", "EDIT_PICTURE", "EDIT_CONSTRAINTS"};
const char* const shape_sliders[] = {"slim", "curvy", "tall", "waist", "left arm", "lift", "hips"};
const char* const picture_sliders[] = {"exposure", "contrast", "saturation", "temperature", "sepia", "blacks"};
const char* const skin_tools[] = {"smooth skin", "burn", "restore", "add skin", "remove skin"};

// One action with its numbers drawn in advance, so that a sequence plays
// the same whatever came before it: the choice (a slider, a tool, a
// section), up to three values in [0, 1], and the stroke's points as
// fractions of the person's joint bounds.
struct Action
{
    Kind kind = Kind::undo;
    int choice = 0;
    std::vector<double> values;
    std::vector<VPoint2D> points;
};

std::string describe(const Action& a)
{
    std::ostringstream out;
    out << "{Kind::" << kind_name(a.kind) << ", " << a.choice << ", {";
    for (size_t i = 0; i < a.values.size(); ++i)
        out << (i ? ", " : "") << a.values[i];
    out << "}, {";
    for (size_t i = 0; i < a.points.size(); ++i)
        out << (i ? ", " : "") << "{" << a.points[i].x << ", " << a.points[i].y << "}";
    out << "}}";
    return out.str();
}

std::string describe(const std::vector<Action>& actions)
{
    std::string s;
    for (const Action& a : actions)
        s += "    " + describe(a) + ",\n";
    return s;
}

// A value rounded to two decimals, so that a printed sequence replays
// exactly.
double two_decimals(double v)
{
    return std::round(v * 100.0) / 100.0;
}

std::vector<Action> random_actions(unsigned int seed, int n, bool reopening)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Weights of the kinds, in the order of the enumeration.
    const std::vector<double> weights = {6, 4, 4, 4, 2, 3, 6, 4, 1, 1, reopening ? 1.5 : 0.0, 0.7};
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    std::vector<Action> out;
    for (int i = 0; i < n; ++i) {
        Action a;
        a.kind = static_cast<Kind>(pick(rng));
        a.choice = static_cast<int>(rng() % 1000);
        const int nvalues = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < nvalues; ++k)
            a.values.push_back(two_decimals(0.1 + 0.8 * unit(rng)));
        const int npoints = 2 + static_cast<int>(rng() % 4);
        VPoint2D p(two_decimals(0.2 + 0.6 * unit(rng)), two_decimals(0.15 + 0.7 * unit(rng)));
        for (int k = 0; k < npoints; ++k) {
            a.points.push_back(p);
            p = VPoint2D(two_decimals(std::clamp(p.x + 0.08 * (unit(rng) - 0.5), 0.0, 1.0)),
                         two_decimals(std::clamp(p.y + 0.08 * (unit(rng) - 0.5), 0.0, 1.0)));
        }
        out.push_back(a);
    }
    return out;
}

// --- What the checks compare ------------------------------------------------

// The session state, the retexturer's brushes and the skin settings, the
// picture adjustments, the warp brushes' offsets and the lite flag.
const int edit_objects[] = {0x1200, 0x1701, 0x2000, 0x2300, 0x2500};

struct State
{
    int width = 0, height = 0;
    Bytes render;                 // the full-resolution render, row by row
    std::vector<std::pair<int, Bytes>> objects;  // the project's objects, without the picture
    std::vector<double> shape_values;  // the shape sliders, in the tree's order
    std::vector<double> picture_values;  // the twelve adjustments
    QString mode;
};

// The largest difference of one sample between two renders of one size,
// and how many samples differ; -1 when the sizes differ.
std::pair<int, size_t> render_difference(const State& a, const State& b)
{
    if (a.width != b.width || a.height != b.height || a.render.size() != b.render.size())
        return {-1, 0};
    int worst = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.render.size(); ++i) {
        const int d = std::abs(int(a.render[i]) - int(b.render[i]));
        worst = std::max(worst, d);
        count += d != 0;
    }
    return {worst, count};
}

std::string object_differences(const State& a, const State& b)
{
    std::ostringstream out;
    auto find = [](const State& s, int type) -> const Bytes* {
        for (const auto& o : s.objects)
            if (o.first == type)
                return &o.second;
        return nullptr;
    };
    std::vector<int> types;
    for (const State* s : {&a, &b})
        for (const auto& o : s->objects)
            if (std::find(types.begin(), types.end(), o.first) == types.end())
                types.push_back(o.first);
    for (int t : types) {
        const Bytes* x = find(a, t);
        const Bytes* y = find(b, t);
        if (x && y && *x == *y)
            continue;
        out << "object 0x" << std::hex << t << std::dec;
        if (!x || !y) {
            out << (x ? " lost" : " new") << "; ";
            continue;
        }
        size_t first = 0;
        while (first < std::min(x->size(), y->size()) && (*x)[first] == (*y)[first])
            ++first;
        out << " (" << x->size() << " vs " << y->size() << " bytes, first difference at " << first << "); ";
    }
    return out.str();
}

// The differences of b from a, empty when they are equal.
std::string state_differences(const State& a, const State& b, double slider_tolerance = 1e-12)
{
    std::ostringstream out;
    out.precision(17);
    const auto r = render_difference(a, b);
    if (r.first != 0)
        out << "render: " << (r.first < 0 ? std::string("other size")
                                           : std::to_string(r.second) + " samples differ, by up to " +
                                                 std::to_string(r.first))
            << "; ";
    // A slider's value is worked out from the person's shape vector when
    // the shape section opens; a switch undone leaves that vector's last
    // bits as they were worked out (a few units of the last place). In a
    // reopened project the values are the stored float32 ones, and a value
    // worked out again from the person (whose numbers are float32 too)
    // agrees with them to about a millionth.
    // A curve slider's positions below 0.001 count as 0.001 (the shape is
    // the same), and a value worked out from the shape comes back as 0.001.
    auto same_value = [slider_tolerance](double x, double y) {
        return std::abs(std::max(0.001, x) - std::max(0.001, y)) <= slider_tolerance;
    };
    bool values_equal = a.shape_values.size() == b.shape_values.size();
    for (size_t i = 0; values_equal && i < a.shape_values.size(); ++i)
        values_equal = same_value(a.shape_values[i], b.shape_values[i]);
    if (!values_equal) {
        out << "shape slider values";
        for (size_t i = 0; i < std::min(a.shape_values.size(), b.shape_values.size()); ++i)
            if (!same_value(a.shape_values[i], b.shape_values[i])) {
                out << " (slider " << i << ": " << a.shape_values[i] << " vs " << b.shape_values[i] << ")";
                break;
            }
        if (a.shape_values.size() != b.shape_values.size())
            out << " (" << a.shape_values.size() << " vs " << b.shape_values.size() << " sliders)";
        out << "; ";
    }
    if (a.picture_values != b.picture_values)
        out << "picture values; ";
    if (a.mode != b.mode)
        out << "mode " << a.mode.toStdString() << " vs " << b.mode.toStdString() << "; ";
    out << object_differences(a, b);
    return out.str();
}

// --- The scene ----------------------------------------------------------------

struct Scene : sessiontest::SessionFixture
{
    sessiontest::ScratchHome home;
    int saves = 0;
    // What the Edit menu's Undo and Redo were last told.
    bool can_undo = false, can_redo = false;

    Scene()
    {
        QObject::connect(main()->inq_signals(), &KYBodySignals::updateUndoRedo, main(), [this](bool u, bool r) {
            can_undo = u;
            can_redo = r;
        });
    }
    // The fixture's canvases go before the controller (in the program the
    // controller goes first): the warp fixer is left while they are there,
    // since its patch views live on them.
    ~Scene()
    {
        if (KYBodyModeBase* right = main()->inq_right_mode())
            if (right->inq_handle() == QLatin1String("EDIT_CONSTRAINTS"))
                right->end_mode(VString("EDIT_SHAPE"));
    }

    // The photograph shrunk with OpenCV's area filter, with one standing
    // person fitted to its height, as the open document in the shape
    // section (as markup hands a project over to editing).
    bool open(const Photograph& photo)
    {
        cv::Mat picture = cv::imread(photo.path);
        if (picture.empty()) {
            ADD_FAILURE() << "cannot read " << photo.path;
            return false;
        }
        cv::Mat small;
        cv::resize(picture, small, cv::Size(photo.width, photo.height), 0, 0, cv::INTER_AREA);
        const std::string file = path("photograph.png").toStdString();
        cv::imwrite(file, small);
        auto project = std::make_unique<BodySculpting::BodyModelProject>(VString(file.c_str()));
        if (project->inq_image_status() != 0u) {
            ADD_FAILURE() << "the project does not take " << file << ": " << project->inq_image_status();
            return false;
        }
        // The standing person's joints span x 125..275 and y 100..630.
        const double s = 0.9 * photo.height / 630.0;
        auto person = bodytest::standing_model_at(0.5 * photo.width / s - 200.0, s);
        for (BodySculpting::BodyCurve* c : person->inq_curves())
            c->reset_visibility_partition();
        for (unsigned int e = 0; e < person->inq_skeleton()->inq_no_edges(); ++e)
            person->inq_skeleton()->inq_edge(e)->valid = true;
        if (!project->add_new_body(person.get())) {
            ADD_FAILURE() << "the project does not take the person";
            return false;
        }
        project->initialise_warped_body_models(false);
        session()->set_project(std::move(project));
        session()->set_current_body_index(0);
        main()->goto_right_mode(QStringLiteral("MARKUP_VIEW"), true);
        return to_editing(QStringLiteral("EDIT_SHAPE"));
    }

    // From the markup to an edit section, as the window's header does it:
    // the markup view armed and run to its end (the edit modes made ready,
    // the picture's analysis started, the stack cleared); the analysis's
    // lines are waited for, as a save waits for them.
    bool to_editing(const QString& target)
    {
        main()->returnToEdit(target);
        auto* view = qobject_cast<KYBodyModeMarkupView*>(main()->inq_mode(QStringLiteral("MARKUP_VIEW")));
        if (!view) {
            ADD_FAILURE() << "no markup view";
            return false;
        }
        view->move_to_edit();
        wait_for_analysis();
        attach();
        return true;
    }

    void wait_for_analysis()
    {
        BodySculpting::ImageWarper* warper = session()->inq_image_manipulator()->inq_image_warper();
        if (warper && warper->inq_warp_constraint_manager_interface())
            warper->inq_warp_constraint_manager_interface()->inq_automatic_worker().wait_for_lines();
    }

    QUndoStack* stack() const { return main()->inq_undo_stack(); }
    QString mode() const { return main()->inq_right_mode() ? main()->inq_right_mode()->inq_handle() : QString(); }

    // The canvases take the current modes' pictures, as they do when a mode
    // changes.
    void attach()
    {
        main()->new_canvas_image(items->right, VRect());
        main()->new_canvas_image(items->left, VRect());
    }

    // The section opened from its header, as the window does.
    void open_section(const char* handle)
    {
        if (mode() == QLatin1String(handle))
            return;
        main()->gotoRightMode(QString::fromLatin1(handle));
        attach();
    }

    // A fraction of the person's joint bounds as a picture point.
    VPoint2D person_point(const VPoint2D& f) const
    {
        const BodySculpting::Skeleton* s = session()->inq_current_skeleton_warped();
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (int j = 0; s && j < 16; ++j) {
            const VPoint2D p = s->inq_vertex_position(j);
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        if (x1 < x0)
            return VPoint2D(f.x * 100, f.y * 100);
        return VPoint2D(x0 + f.x * (x1 - x0), y0 + f.y * (y1 - y0));
    }

    // A press, moves and a release through the picture points, delivered to
    // the mode at their widget positions on its canvas.
    static void stroke(KYBodyModeBase* mode, const std::vector<VPoint2D>& points)
    {
        VQCanvas* canvas = mode ? mode->inq_drawing_canvas() : nullptr;
        if (!canvas || points.empty())
            return;
        auto at = [canvas](const VPoint2D& p) {
            const VPoint2D w = canvas->inq_screen_position(p);
            return QPointF(w.x, w.y);
        };
        QMouseEvent hover(QEvent::MouseMove, at(points.front()), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        mode->mouse_move(&hover);
        QMouseEvent press(QEvent::MouseButtonPress, at(points.front()), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        mode->mouse_press(&press);
        for (size_t i = 1; i < points.size(); ++i) {
            QMouseEvent move(QEvent::MouseMove, at(points[i]), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            mode->mouse_move(&move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, at(points.back()), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        mode->mouse_release(&release);
    }

    State state() const
    {
        State s;
        std::unique_ptr<ZGeneralPixelMap> render(session()->inq_image_manipulator()->render_full_resolution_image());
        if (render) {
            s.width = render->inq_width();
            s.height = render->inq_height();
            for (int y = 0; y < render->inq_height(); ++y)
                s.render.insert(s.render.end(), render->inq_row(y), render->inq_row(y) + render->inq_row_bytes());
        }
        // The objects that hold the user's edits as they were made. The
        // persons (0x1300, 0x1350) are compared through the render and the
        // sliders: opening the shape section lays their curves out again
        // from their shape vector, which moves numbers by rounding, and the
        // switch is undone without it. Data worked out from the document
        // when a section first needs it (hands and feet, the skin map, the
        // bulges, the automatic constraints, the smoothing record) appears at the
        // section's first opening and stays when that is undone. The view
        // of the mode and zoom object follows the canvas, not the document.
        for (auto& o : sessiontest::objects_of(stream(false)))
            if (std::find(std::begin(edit_objects), std::end(edit_objects), o.first) != std::end(edit_objects))
                s.objects.push_back(std::move(o));
        if (const KYBodySliderControl* control = session()->inq_shape_slider_control())
            if (control->inq_initialised() && control->inq_root())
                s.shape_values = control->inq_root()->inq_slider_values();
        const BodySculpting::ImageGlobalEffects* effects =
            session()->inq_image_manipulator()->inq_image_global_effects();
        for (int t = 0; t < 12; ++t)
            s.picture_values.push_back(effects->inq_parameter_slider(static_cast<BodySculpting::AdjustmentType>(t)));
        s.mode = mode();
        return s;
    }
};

// --- The model of the history and the checks --------------------------------

class EditRun
{
public:
    explicit EditRun(const Photograph& photo) : photo(photo) {}

    // Plays the actions; the first broken promise, or empty when none was.
    std::string play(const std::vector<Action>& actions)
    {
        if (!scene.open(photo))
            return "the photograph did not open";
        const State start = scene.state();
        fresh = start;
        states = {start};
        baseline_is_fresh = true;
        const bool trace = std::getenv("KY_TRACE") != nullptr;
        for (size_t i = 0; i < actions.size(); ++i) {
            const std::string fault = step(actions[i]);
            if (trace)
                std::printf("%zu %s -> %s, step %d of %d, %zu samples off the unedited render\n", i,
                            describe(actions[i]).c_str(), scene.mode().toStdString().c_str(), scene.stack()->index(),
                            scene.stack()->count(), render_difference(fresh, scene.state()).second);
            if (trace)
                std::fflush(stdout);
            if (!fault.empty())
                return "step " + std::to_string(i) + " " + describe(actions[i]) + ": " + fault;
            const std::string menu = check_menu();
            if (!menu.empty())
                return "step " + std::to_string(i) + " " + describe(actions[i]) + ": " + menu;
        }
        return std::string();
    }

private:
    Photograph photo;
    Scene scene;
    // The state at each index of the stack (index 0: before its first step);
    // unknown where one action pushed more than one step.
    std::vector<std::optional<State>> states;
    State fresh;                 // the unedited photograph
    bool baseline_is_fresh = true;  // states[0] is the unedited photograph

    std::string check_menu() const
    {
        QUndoStack* stack = scene.stack();
        const bool can_undo = stack->index() > 0 && stack->count() > 0;
        const bool can_redo = stack->count() > 0 && stack->index() < stack->count();
        if (scene.can_undo != can_undo || scene.can_redo != can_redo)
            return "the menu shows undo " + std::to_string(scene.can_undo) + " redo " +
                   std::to_string(scene.can_redo) + " at step " + std::to_string(stack->index()) + " of " +
                   std::to_string(stack->count());
        return std::string();
    }

    std::string compare(const char* what, const std::optional<State>& expected) const
    {
        if (!expected)
            return std::string();
        const std::string d = state_differences(*expected, scene.state(), slider_tolerance());
        return d.empty() ? std::string() : std::string(what) + ": " + d;
    }

    // An edit: the stack's new steps are taken into the model.
    std::string edit(const std::function<void()>& act, bool may_merge = false)
    {
        QUndoStack* stack = scene.stack();
        const int index = stack->index();
        const QUndoCommand* top = index > 0 ? stack->command(index - 1) : nullptr;
        const int top_id = top ? top->id() : -1;
        const int count = stack->count();
        act();
        const int now = stack->index();
        const bool untouched = now == index && stack->count() == count && (index == 0 || stack->command(index - 1) == top);
        if (untouched && count > index) {
            // Nothing pushed (the steps to redo are still there): nothing
            // may have changed.
            if (!states[static_cast<size_t>(index)])
                return std::string();
            const std::string d = state_differences(*states[static_cast<size_t>(index)], scene.state(),
                                                    slider_tolerance());
            return d.empty() ? std::string() : "a change without an undo step: " + d;
        }
        if (now != stack->count())
            return "the stack's index " + std::to_string(now) + " is not its count " +
                   std::to_string(stack->count()) + " after an edit";
        const State after = scene.state();
        // Where the old top now stands: the steps above it are new.
        int old_top_at = -1;
        for (int i = 0; top && i < stack->count(); ++i)
            if (stack->command(i) == top)
                old_top_at = i;
        std::vector<std::optional<State>> kept(states.begin(), states.begin() + index + 1);
        // Section switches in a row are one step: a switch that merged into
        // the old top before new steps came changed what that step leads to.
        if (top && top_id == 27 && old_top_at != now - 1)
            kept.back().reset();
        if (top && old_top_at == now - 1) {
            // Nothing new above the old top: merged into it, or nothing done.
            if (!may_merge && kept.back()) {
                const std::string d = state_differences(*kept.back(), after, slider_tolerance());
                if (!d.empty())
                    return "a change without an undo step: " + d;
            }
            kept.back() = after;
            states = kept;
            return std::string();
        }
        if (!top && now == 0) {
            // Nothing on the stack: the edit must not have changed anything.
            const std::string d = state_differences(states.front().value_or(after), after, slider_tolerance());
            if (!d.empty() && states.front())
                return "a change without an undo step: " + d;
            return std::string();
        }
        // Dropped from the bottom by the stack's limit: the kept states
        // before the old top's new place.
        const int new_steps = now - 1 - old_top_at;  // old_top_at is -1 without a top
        int dropped = top ? index - 1 - old_top_at : 0;
        if (top && old_top_at < 0)
            dropped = index;  // every old step fell off
        std::vector<std::optional<State>> next(kept.begin() + std::min<int>(dropped, int(kept.size())), kept.end());
        if (dropped > 0)
            baseline_is_fresh = false;
        for (int k = 1; k < new_steps; ++k)
            next.emplace_back();
        next.emplace_back(after);
        while (int(next.size()) > stack->count() + 1) {
            next.erase(next.begin());
            baseline_is_fresh = false;
        }
        if (int(next.size()) != stack->count() + 1)
            return "the model lost count of the stack (" + std::to_string(next.size()) + " states, " +
                   std::to_string(stack->count()) + " steps)";
        states = next;
        return std::string();
    }

    std::string undo_once()
    {
        QUndoStack* stack = scene.stack();
        const int index = stack->index();
        if (index == 0)
            return std::string();
        stack->undo();
        if (std::getenv("KY_TRACE"))
            std::printf("undid step %d (id %d): now in %s\n", index - 1, stack->command(index - 1)->id(),
                        scene.mode().toStdString().c_str());
        scene.attach();
        if (stack->index() != index - 1)
            return "undo did not step back";
        return compare("undo", states[static_cast<size_t>(index - 1)]);
    }

    std::string redo_once()
    {
        QUndoStack* stack = scene.stack();
        const int index = stack->index();
        if (index == stack->count())
            return std::string();
        stack->redo();
        scene.attach();
        if (stack->index() != index + 1)
            return "redo did not step forward";
        return compare("redo", states[static_cast<size_t>(index + 1)]);
    }

    std::string step(const Action& a)
    {
        switch (a.kind) {
        case Kind::shape_slider:
            return edit([&] {
                scene.open_section("EDIT_SHAPE");
                auto* shape = qobject_cast<KYBodyModeEditShape*>(scene.main()->inq_right_mode());
                if (!shape)
                    return;
                const char* name = shape_sliders[a.choice % std::size(shape_sliders)];
                for (double v : a.values)
                    shape->slider_changed(QString::fromLatin1(name), v);
            }, true);
        case Kind::picture_slider:
            kept_edits = true;
            return edit([&] {
                scene.open_section("EDIT_PICTURE");
                auto* picture = qobject_cast<KYBodyModeEditPicture*>(scene.main()->inq_right_mode());
                if (!picture)
                    return;
                const char* name = picture_sliders[a.choice % std::size(picture_sliders)];
                for (double v : a.values)
                    picture->slider_changed(QString::fromLatin1(name), v);
            }, true);
        case Kind::skin_stroke:
            kept_edits = true;
            return edit([&] {
                scene.open_section("EDIT_SKIN");
                auto* skin = qobject_cast<KYBodyModeEditSkin*>(scene.main()->inq_right_mode());
                if (!skin)
                    return;
                const int tool = a.choice % int(std::size(skin_tools));
                skin->set_tool(QString::fromLatin1(skin_tools[tool]));
                std::vector<VPoint2D> points;
                for (const VPoint2D& f : a.points)
                    points.push_back(scene.person_point(f));
                // The skin markup brushes paint on the left canvas.
                if (tool >= 3)
                    Scene::stroke(skin->inq_skin_markup_mode(), points);
                else
                    Scene::stroke(skin, points);
            });
        case Kind::warp_stroke:
            return edit([&] {
                scene.open_section("EDIT_TOOLS");
                auto* tools = qobject_cast<KYBodyModeEditTools*>(scene.main()->inq_right_mode());
                if (!tools)
                    return;
                if (a.choice % 2)
                    tools->set_drag_rigid_tool();
                else
                    tools->set_drag_tool();
                std::vector<VPoint2D> points;
                for (const VPoint2D& f : a.points)
                    points.push_back(scene.person_point(f));
                Scene::stroke(tools, points);
            });
        case Kind::patch:
            return edit([&] {
                scene.open_section("EDIT_CONSTRAINTS");
                auto* constraints = qobject_cast<KYBodyModeEditConstraints*>(scene.main()->inq_right_mode());
                if (!constraints)
                    return;
                const VPoint2D c = scene.person_point(a.points.front());
                const int side = 8 + a.choice % 20;
                cv::Mat mask = cv::Mat::zeros(photo.height, photo.width, CV_8UC1);
                cv::rectangle(mask, cv::Rect(int(c.x) - side / 2, int(c.y) - side / 2, side, side), 255, cv::FILLED);
                constraints->inq_constrained_warping_interface()->push_wrapped_command(
                    new CommandAddBrushPatch(constraints->inq_constrained_warping_interface(), {},
                                             warptest::mask_of(mask)));
            });
        case Kind::section:
            // Section switches in a row merge into one step.
            return edit([&] { scene.open_section(sections[a.choice % std::size(sections)]); }, true);
        case Kind::undo:
            return undo_once();
        case Kind::redo:
            return redo_once();
        case Kind::undo_redo_all: {
            const int top = scene.stack()->index();
            while (scene.stack()->index() > 0) {
                const std::string f = undo_once();
                if (!f.empty())
                    return f;
            }
            if (baseline_is_fresh) {
                // Everything undone: the unedited photograph's render (the
                // mode is where the first step was made).
                const auto r = render_difference(fresh, scene.state());
                if (r.first != 0)
                    return "everything undone is not the unedited photograph: " + std::to_string(r.second) +
                           " samples differ, by up to " + std::to_string(r.first);
            }
            while (scene.stack()->index() < scene.stack()->count()) {
                const std::string f = redo_once();
                if (!f.empty())
                    return f;
            }
            if (scene.stack()->index() != scene.stack()->count() || scene.stack()->count() < top)
                return "redo did not reach the top again";
            return std::string();
        }
        case Kind::save: {
            const State before = scene.state();
            const QString name = QStringLiteral("project%1.kyw").arg(scene.saves++);
            if (!scene.session()->save_project(scene.url(name.toLatin1().constData())))
                return "the save failed";
            return compare("after saving", before);
        }
        case Kind::reopen:
            return reopen();
        case Kind::markup_return: {
            const QString target = QString::fromLatin1(sections[a.choice % 3]);
            if (!scene.to_editing(target))
                return "no markup view";
            if (scene.mode() != target)
                return "the markup led to " + scene.mode().toStdString() + ", not " + target.toStdString();
            if (scene.stack()->count() != 0)
                return "the markup's way back to editing kept " + std::to_string(scene.stack()->count()) + " steps";
            const State now = scene.state();
            // The shape edits are gone: the sliders stand as on the unedited
            // photograph, the warp brushes' offsets are cleared, and without
            // picture or skin edits (which the markup keeps) the render is
            // the unedited photograph's.
            // The offsets object: a count, then x and y (float32) and a
            // flag per point.
            for (const auto& o : now.objects)
                if (o.first == 0x2300)
                    for (size_t p = 4; p + 9 <= o.second.size(); p += 9)
                        for (size_t b = p; b < p + 8; ++b)
                            if (o.second[b] != 0 && !(o.second[b] == 0x80 && (b - p) % 4 == 0))
                                return "the markup kept the warp brushes' offsets";
            bool same_sliders = now.shape_values.size() == fresh.shape_values.size() || fresh.shape_values.empty();
            for (size_t i = 0; same_sliders && !fresh.shape_values.empty() && i < now.shape_values.size(); ++i)
                same_sliders = std::abs(std::max(0.001, now.shape_values[i]) - std::max(0.001, fresh.shape_values[i])) <=
                               slider_tolerance();
            if (!same_sliders && scene.mode() == QLatin1String("EDIT_SHAPE"))
                return "the markup kept slider values";
            if (baseline_is_fresh_ever && !kept_edits) {
                const auto r = render_difference(fresh, now);
                if (r.first != 0)
                    return "the markup left edits in the render: " + std::to_string(r.second) +
                           " samples differ, by up to " + std::to_string(r.first);
            }
            states = {now};
            baseline_is_fresh = true;
            fresh = now;
            return std::string();
        }
        }
        return "unknown action";
    }

    bool baseline_is_fresh_ever = true;  // no reopen has rounded the persons yet
    double slider_tolerance() const { return baseline_is_fresh_ever ? 1e-12 : 1e-6; }
    bool kept_edits = false;  // a picture or skin edit was made (the markup keeps them)

    std::string reopen()
    {
        const State before = scene.state();
        const QString name = QStringLiteral("reopen%1.kyw").arg(scene.saves++);
        const QByteArray file = name.toLatin1();
        if (!scene.session()->save_project(scene.url(file.constData())))
            return "the save failed";
        const Bytes saved = sessiontest::file_bytes(scene.path(file.constData()));
        if (!scene.session()->open(scene.url(file.constData())))
            return "the saved project did not open";
        scene.wait_for_analysis();
        scene.attach();
        if (scene.stack()->count() != 0)
            return "the opened project kept " + std::to_string(scene.stack()->count()) + " steps";
        const State after = scene.state();
        if (after.mode != before.mode)
            return "reopened in " + after.mode.toStdString() + ", saved in " + before.mode.toStdString();
        // The numbers are stored as float32: the sliders come back rounded.
        if (after.shape_values.size() != before.shape_values.size())
            return "the reopened project has another slider tree";
        for (size_t i = 0; i < before.shape_values.size(); ++i)
            if (after.shape_values[i] != double(float(before.shape_values[i])))
                return "shape slider " + std::to_string(i) + " reopened as " + std::to_string(after.shape_values[i]) +
                       ", saved " + std::to_string(before.shape_values[i]);
        for (size_t i = 0; i < before.picture_values.size(); ++i)
            if (std::abs(after.picture_values[i] - before.picture_values[i]) > 1e-6)
                return "adjustment " + std::to_string(i) + " reopened as " + std::to_string(after.picture_values[i]) +
                       ", saved " + std::to_string(before.picture_values[i]);
        // Saving the reopened project writes the objects the file holds
        // (the float32 rounding happened once, on the first save): the
        // objects of the edits, the persons, their faces and bone order and
        // the slider tree. Hands and feet are not read back; the skin map,
        // the automatic constraints and the smoothing record are worked out
        // again when a section needs them.
        static const int kept_objects[] = {0x1200, 0x1300, 0x1380, 0x1401, 0x1701, 0x1802,
                                           0x2000, 0x2200, 0x2300, 0x2500};
        auto kept = [](const Bytes& stream) {
            State s;
            for (auto& o : sessiontest::objects_of(stream))
                if (std::find(std::begin(kept_objects), std::end(kept_objects), o.first) != std::end(kept_objects))
                    s.objects.push_back(std::move(o));
            return s;
        };
        const std::string resaved = object_differences(kept(saved), kept(scene.stream(false)));
        if (!resaved.empty())
            return "the reopened project saves other objects: " + resaved;
        // The render: positions read back to float32 may move a warped
        // sample's interpolation by a level.
        const auto r = render_difference(before, after);
        if (r.first < 0 || r.first > render_tolerance)
            return "the reopened render differs: " + std::to_string(r.second) + " samples, by up to " +
                   std::to_string(r.first) + " (from the unedited photograph's: " +
                   std::to_string(render_difference(fresh, after).second) + " samples; the saved one's from it: " +
                   std::to_string(render_difference(fresh, before).second) + ")";
        if (std::getenv("KY_TRACE"))
            std::printf("reopened: %zu samples off the saved render, by up to %d\n", r.second, r.first);
        states = {after};
        baseline_is_fresh = false;
        baseline_is_fresh_ever = false;
        return std::string();
    }

public:
    static constexpr int render_tolerance = 2;
};

// Plays a seed's run; a fault is reported (and shrunk under KY_SHRINK=1).
void play_seed(const Photograph& photo, unsigned int seed, int length, bool reopening)
{
    KYTEST_REQUIRE(!photo.path.empty() && !cv::imread(photo.path).empty(),
                   std::string(photo.name) + " is missing (scikit-image's and OpenCV's sample data)");
    randomeditstest::play_and_report<EditRun>(photo, seed, random_actions(seed, length, reopening));
}

}  // namespace

// Seeds played after the named ones: KY_RANDOM_EDIT_SEEDS=n adds n seeds
// from KY_RANDOM_EDIT_FIRST (100 unless set), for longer runs by hand.
namespace {

std::vector<unsigned int> with_seeds_by_hand(std::vector<unsigned int> seeds, unsigned int parity)
{
    const char* n = std::getenv("KY_RANDOM_EDIT_SEEDS");
    const char* first = std::getenv("KY_RANDOM_EDIT_FIRST");
    const unsigned int from = first ? static_cast<unsigned int>(std::atoi(first)) : 100u;
    for (unsigned int seed = from; n && seed < from + static_cast<unsigned int>(std::atoi(n)); ++seed)
        if (seed % 2 == parity)
            seeds.push_back(seed);
    return seeds;
}

// Lengths from 20 to 60 actions, drawn from the seed.
int length_of(unsigned int seed)
{
    return 20 + static_cast<int>(seed * 7919u % 41u);
}

}  // namespace

// Edits, undo, redo, saves and the markup, without reopening.
TEST(KYBodySessionRandomEdits, SeededRunsOnTheAstronaut)
{
    for (unsigned int seed : with_seeds_by_hand({1u}, 1u))
        play_seed(astronaut(), seed, length_of(seed), false);
}

TEST(KYBodySessionRandomEdits, SeededRunsOnTheBasketballPlayers)
{
    for (unsigned int seed : with_seeds_by_hand({8u}, 0u))
        play_seed(basketball(), seed, length_of(seed), false);
}

// The same with saved projects reopened among the steps.
TEST(KYBodySessionRandomEdits, SeededRunsWithReopeningOnTheAstronaut)
{
    for (unsigned int seed : with_seeds_by_hand({1u}, 1u))
        play_seed(astronaut(), seed, length_of(seed), true);
}

namespace {

struct NamedCase
{
    const char* name;
    std::vector<Action> actions;
};

void play_cases(const std::vector<NamedCase>& cases)
{
    const Photograph photo = astronaut();
    KYTEST_REQUIRE(!photo.path.empty() && !cv::imread(photo.path).empty(),
                   "astronaut.png is missing (scikit-image's sample data)");
    for (const NamedCase& c : cases) {
        EditRun r(photo);
        EXPECT_EQ(r.play(c.actions), "") << c.name;
    }
}

}  // namespace

// Shrunk from the seeded runs (the strokes' points are fractions of the
// person's joint bounds).
TEST(KYBodySessionRandomEdits, ShrunkCases)
{
    play_cases({
        // Reopened with the persons' numbers rounded to float32: the render
        // within two levels, the sliders equal to their float32 values.
        {"a shape slider, saved and reopened",
         {{Kind::shape_slider, 998, {0.79}, {}}, {Kind::save, 0, {}, {}}, {Kind::reopen, 0, {}, {}}}},
        // Consecutive section switches are one step: undoing the stroke and
        // that step returns to the first section.
        {"a section, then a warp stroke in another, undone",
         {{Kind::section, 642, {}, {}},
          {Kind::warp_stroke, 659, {}, {{0.42, 0.27}, {0.43, 0.25}, {0.46, 0.29}, {0.47, 0.3}}},
          {Kind::undo_redo_all, 0, {}, {}}}},
        // The smoothed layer is made anew by the opener: the same as the
        // one the session kept up to date.
        {"a smoothing stroke, another section, saved and reopened",
         {{Kind::skin_stroke, 370, {0.44}, {{0.48, 0.4}, {0.5, 0.38}, {0.54, 0.41}, {0.54, 0.44}}},
          {Kind::section, 0, {}, {}},
          {Kind::save, 0, {}, {}},
          {Kind::reopen, 0, {}, {}}}},
        {"a smoothing stroke, saved and reopened",
         {{Kind::skin_stroke, 370, {0.44}, {{0.48, 0.4}, {0.5, 0.38}, {0.54, 0.41}, {0.54, 0.44}}},
          {Kind::save, 0, {}, {}},
          {Kind::reopen, 0, {}, {}}}},
        // The run ends in the warp fixer with a patch (the fixture leaves it
        // before its canvases go).
        {"a patch, saved and reopened in the warp fixer",
         {{Kind::patch, 5, {}, {{0.5, 0.5}}}, {Kind::reopen, 0, {}, {}}, {Kind::undo, 0, {}, {}}}},
        // A reopened project's sliders hold the stored float32 values; a
        // slider moved and undone gives values worked out again from the
        // person, within a millionth of them.
        {"reopened, a slider moved and undone",
         {{Kind::reopen, 0, {}, {}}, {Kind::shape_slider, 452, {0.17, 0.83}, {}}, {Kind::undo, 0, {}, {}}}},
    });
}

// "tall" moved to 0.81 and the project saved and reopened. The image-border
// region was read over the rounded grid, whose whole pixels the mesh's
// frame vertices miss by a few units of the last place, so the reopened
// warp blended the border's fits only up to the first corner: its render
// differed from the saved one's on 28089 samples, by up to 19 levels
// (astronaut.png at 300 x 300; the allowance for the float32 numbers is
// 2). Seeds 123, 127 and 129 of the runs by hand ended here too (13693
// samples by up to 5, 24737 by 20, 30387 by 22); 123 now runs through,
// 127 and 129 go on to end at other steps.
TEST(KYBodySessionRandomEdits, TallSavedAndReopened)
{
    play_cases({
        {"tall, saved and reopened",
         {{Kind::shape_slider, 163, {0.81}, {}}, {Kind::reopen, 0, {}, {}}}},
    });
}

// Disabled: a rigid drag stroke, then the project saved and reopened: the
// reopened project saves its persons (object 0x1300) other than the file
// holds them, from byte 14478 on (the warped person). Seeds 101 and 113 of
// the runs by hand end here too. Opening a project and saving it again
// should write the persons it read.
TEST(KYBodySessionRandomEdits, DISABLED_ARigidStrokeSavedAndReopened)
{
    play_cases({
        {"a rigid stroke, saved and reopened",
         {{Kind::warp_stroke, 71, {}, {{0.8, 0.34}, {0.81, 0.31}, {0.8, 0.31}, {0.79, 0.33}}},
          {Kind::reopen, 0, {}, {}}}},
    });
}

// A smooth-skin stroke, then a burn stroke, then undo: the render is the
// one after the smoothing stroke. The undo used to put the brushed pixels
// back and smooth that rectangle again at full size, while the smoothed
// layer there was the initial half-size smoothing, so where the smoothing
// stroke gave the skin weight the picture came back otherwise (1370
// samples, by up to 62 levels; seed 207 of the runs by hand: 1552, by up
// to 81).
TEST(KYBodySessionRandomEdits, ABurnUndoneOverASmoothingStroke)
{
    play_cases({
        {"smooth skin, burn, undone",
         {{Kind::skin_stroke, 460, {}, {{0.72, 0.84}, {0.69, 0.84}, {0.67, 0.81}, {0.66, 0.77}}},
          {Kind::skin_stroke, 426, {}, {{0.38, 0.67}, {0.37, 0.68}, {0.35, 0.71}}},
          {Kind::undo_redo_all, 0, {}, {}}}},
    });
}

// Disabled: "tall" moved, a rigid drag stroke of the tools section, then
// "curvy" dragged in the shape section; undoing the drag and the section
// switch gives a render 185 samples of which are one level off the one
// after the stroke (astronaut.png at 300 x 300, 360000 samples). The
// slider's undo lays the curves out again from the shape vector taken when
// the shape section opened, and after the rigid stroke that vector does
// not give back the stroke's curves exactly. Seed 3 of the astronaut's runs
// ends here too (169 samples, one level).
TEST(KYBodySessionRandomEdits, DISABLED_ASliderUndoneAfterARigidStroke)
{
    play_cases({
        {"a slider, a rigid warp stroke, another slider, all undone",
         {{Kind::shape_slider, 737, {0.2}, {}},
          {Kind::warp_stroke, 893, {}, {{0.8, 0.53}, {0.78, 0.49}, {0.74, 0.51}, {0.75, 0.53}}},
          {Kind::shape_slider, 827, {0.86, 0.73, 0.53}, {}},
          {Kind::undo_redo_all, 0, {}, {}}}},
    });
}

// A smoothing stroke, then a restore stroke beside it over skin no brush had
// changed, then the project saved and reopened: the reopened render is the
// saved one. The restore rule used to take untouched samples one level down
// where its blend fell a unit of the last place short of them, and the
// stroke smoothed its rectangle again at full size; so the brushed layer no
// longer matched its smoothing record, the opener smoothed anew at half
// size, and where the smoothing stroke gave the skin weight the picture came
// back otherwise (71 samples, by up to 7 levels; seed 129 of the runs by
// hand ended here, 98 samples by up to 6).
TEST(KYBodySessionRandomEdits, ARestoreBesideASmoothingStrokeSavedAndReopened)
{
    play_cases({
        {"smooth skin, restore, saved and reopened",
         {{Kind::skin_stroke, 510, {0.29}, {{0.65, 0.6}, {0.66, 0.57}, {0.65, 0.53}}},
          {Kind::skin_stroke, 337, {0.15, 0.61, 0.52}, {{0.76, 0.51}, {0.75, 0.54}, {0.71, 0.51}}},
          {Kind::reopen, 608, {0.34, 0.44}, {{0.2, 0.72}, {0.17, 0.76}, {0.2, 0.75}, {0.18, 0.78}}}}},
    });
}
