/*
 * Asks which part of an overlap is in front and turns the answers into the depth order of the
 * project's bones. initialise_mode builds a BodyModelsPrioritiesSetter, which holds the overlaps,
 * the current one and the decisions, and walks through them until one needs the user, or goes to
 * the preview when none does. A click on either canvas becomes an undo command; preview_occlusion,
 * toggle_occlusion and re_resolve_occlusion show, swap or reopen an overlap by its index.
 * in_preview separates the two layouts and ready_to_draw gates the pointer handlers. end_mode and
 * go_to_next_mode copy the order into the project and refresh what depends on it.
 */
#include "Source/Modes/KYBodyModeMarkupOcclusionSingle.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "BodySculpting/Model/BodyModelsPrioritiesSetter.h"
#include "BodySculpting/Model/PairwiseIntersection.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Graphs/VPriority.h"
#include "Source/Application/KYBodyHTML.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/Application/KYBodyModalDlg.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Canvas/KYBodyCanvas.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/KYBodyDrawOcclusionPolygon.h"
#include "Source/Canvas/VQCanvas.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "Source/Modes/CommandOcclusionSingleChooseSide.h"
#include "Source/Modes/CommandOcclusionSingleToggleOrder.h"
#include "Source/Modes/KYBodyModeMarkupOcclusionLeft.h"
#include "Source/Modes/KYBodyModeMarkupView.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "Source/Session/KYBodySession.h"
#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"

#include <QColor>
#include <QMouseEvent>
#include <QTimeLine>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using BodySculpting::BodyModelProject;
using BodySculpting::BodyModelsPrioritiesSetter;
using BodySculpting::PairwiseIntersection;
using HLXVisionLib::VContour;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPriority;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

// These strings identify the two titles in setCanvasTitleText, setCanvasTitleVisibility and
// highlightCanvasTitle, so whatever receives those signals has to use the same ones.
const char* const KYBodyModeMarkupOcclusionSingle::s_left_title = "left_canvas_occlusion_title";
const char* const KYBodyModeMarkupOcclusionSingle::s_right_title = "right_canvas_occlusion_title";

namespace {

// The overlay's own colours, which the parts of an overlap between two
// people (no bones, so no bone colours) are shown in.
const QColor s_front_colour(0, 255, 255);
const QColor s_back_colour(255, 205, 15);

// The drawing canvas is a hidden widget: its own update() paints nothing.
// The item on screen is what must be repainted.
void repaint(KYBodyCanvas* item)
{
    if (item)
        item->update();
}

bool right_button_only(const QMouseEvent* event)
{
    // Right held together with another button gives false, and mouse_press then takes the press as
    // an answer. A null event gives false too.
    return event && event->buttons() == Qt::RightButton;
}

}  // namespace

KYBodyModeMarkupOcclusionSingle::KYBodyModeMarkupOcclusionSingle(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = RIGHT_IMAGE;
    greyscale = true;
    // The timeline has no parent, so the destructor must delete it. One run lasts 2000 ms with an
    // update about every 100 ms, which gives a hint roughly twenty fade steps.
    hint_timeline = new QTimeLine(2000);
    hint_timeline->setUpdateInterval(100);
    connect(hint_timeline, &QTimeLine::valueChanged, this, &KYBodyModeMarkupOcclusionSingle::fade_hint_tick);
    connect(hint_timeline, &QTimeLine::finished, this, &KYBodyModeMarkupOcclusionSingle::fade_hint_hide);
}

KYBodyModeMarkupOcclusionSingle::~KYBodyModeMarkupOcclusionSingle()
{
    priorities_setter.reset();
    delete hint_timeline;
}

void KYBodyModeMarkupOcclusionSingle::initialise_associated_left_mode()
{
    // Made once and kept, so repeated calls are harmless and pointers to the left mode stay the
    // same.
    if (!left_mode)
        left_mode = new KYBodyModeMarkupOcclusionLeft(main, this);
}

KYBodyModeMarkupOcclusionLeft* KYBodyModeMarkupOcclusionSingle::inq_left() const
{
    // The cast is unchecked: it holds as long as left_mode is set by
    // initialise_associated_left_mode alone. Before that call the result is null, which the
    // callers test.
    return static_cast<KYBodyModeMarkupOcclusionLeft*>(left_mode);
}

KYBodyModeProgress* KYBodyModeMarkupOcclusionSingle::inq_mode_progress() const
{
    return session ? session->inq_mode_progress() : nullptr;
}

int KYBodyModeMarkupOcclusionSingle::inq_no_occlusions() const
{
    // Zero without a setter, so the loops over all overlaps then run no step and never touch the
    // null pointer.
    return priorities_setter ? priorities_setter->inq_no_pairwise_intersections() : 0;
}

void KYBodyModeMarkupOcclusionSingle::set_help_panel(const char* name) const
{
    if (main && main->inq_signals())
        main->inq_signals()->set_help_panel(VString(name));
}

void KYBodyModeMarkupOcclusionSingle::repaint_right()
{
    repaint(canvas);
}

// --- Names and texts ---------------------------------------------------------------

HLXVisionLib::VString KYBodyModeMarkupOcclusionSingle::inq_bone_name(int index)
{
    // tr() takes this as its disambiguation text. It is not displayed, but it is part of the key a
    // translation is looked up by, so changing it detaches existing translations.
    const char* const hint = "Include translation of 'the' if needed.";
    switch (index) {
    case 4:
        return tr("left upper arm", hint);
    case 5:
        return tr("right upper arm", hint);
    case 6:
        return tr("left lower arm", hint);
    case 7:
        return tr("right lower arm", hint);
    case 8:
        return tr("torso", hint);
    case 11:
        return tr("left upper leg", hint);
    case 12:
        return tr("right upper leg", hint);
    case 13:
        return tr("left lower leg", hint);
    case 14:
        return tr("right lower leg", hint);
    default:
        // The remaining bone numbers, such as 9 and 10, have no name here; a text built from one
        // has a blank in its place.
        return HLXVisionLib::VString();
    }
}

HLXVisionLib::VString KYBodyModeMarkupOcclusionSingle::inq_person_name(int person)
{
    // People are counted from 0 inside and from 1 on screen: index 0 reads "person 1".
    return tr("person %1").arg(person + 1);
}

HLXVisionLib::VString KYBodyModeMarkupOcclusionSingle::inq_occlusion_text(int first, int second, int state)
{
    return inq_occlusion_text(inq_bone_name(first).to_q_string(), inq_bone_name(second).to_q_string(), state);
}

HLXVisionLib::VString KYBodyModeMarkupOcclusionSingle::inq_occlusion_text(const QString& first, const QString& second,
                                                                          int state)
{
    // The state is about the first part: -1 puts it in front, 1 behind, and anything else counts
    // as undecided. Bones 4 and 8 with -1 give "left upper arm in front of torso", with 0 "left
    // upper arm ? torso".
    QString form;
    if (state == 1)
        form = tr("%1 behind %2", "e.g. the left leg behind the right leg");
    else if (state == -1)
        form = tr("%1 in front of %2", "e.g. the left leg in front of the right leg");
    else
        form = QStringLiteral("%1 ? %2");
    // The two-argument arg() fills both places in one pass, so a percent sequence inside the first
    // name is not taken for the second place.
    return form.arg(first, second);
}

void KYBodyModeMarkupOcclusionSingle::inq_part_names(int index, QString* first, QString* second) const
{
    *first = QString();
    *second = QString();
    // An index that fails the test leaves both names empty. The lines below use the setter
    // unchecked, so the test also has to fail when there is no setter.
    if (!inq_is_occlusion_index(index))
        return;
    const PairwiseIntersection& x = priorities_setter->inq_pairwise_intersections()[static_cast<size_t>(index)];
    // first_index and second_index mean different things by kind of overlap: person numbers
    // between two people, bone numbers within one body.
    if (x.inq_is_person_intersection()) {
        *first = inq_person_name(x.first_index).to_q_string();
        *second = inq_person_name(x.second_index).to_q_string();
    } else {
        *first = inq_bone_name(x.first_index).to_q_string();
        *second = inq_bone_name(x.second_index).to_q_string();
    }
}

void KYBodyModeMarkupOcclusionSingle::inq_outlines(int index, VContour* first, VContour* second) const
{
    *first = VContour();
    *second = VContour();
    if (inq_is_occlusion_index(index))
        priorities_setter->inq_intersection_polygons(index, first, second);
}

void KYBodyModeMarkupOcclusionSingle::set_text_all_occlusions()
{
    for (int k = 0; k < inq_no_occlusions(); ++k) {
        QString a, b;
        inq_part_names(k, &a, &b);
        // The text is always the "in front of" form, whatever was decided; the decision travels
        // beside it as the last argument (negative when the first part is in front), so the
        // receiver needs both.
        emit setOcclusionText(inq_occlusion_text(a, b, -1).to_q_string(), k,
                              priorities_setter->inq_intersection_priority(k));
    }
}

void KYBodyModeMarkupOcclusionSingle::set_disabled_occlusions()
{
    for (int k = 0; k < inq_no_occlusions(); ++k)
        if (!priorities_setter->inq_is_intersection_valid(k))
            emit setOcclusionDisabled(k);
}

void KYBodyModeMarkupOcclusionSingle::set_left_right_canvas_titles(const QString& left_text,
                                                                  const QString& right_text)
{
    emit setCanvasTitleText(QString::fromLatin1(s_left_title), left_text);
    emit setCanvasTitleText(QString::fromLatin1(s_right_title), right_text);
}

void KYBodyModeMarkupOcclusionSingle::set_titles_visible(bool visible)
{
    emit setCanvasTitleVisibility(QString::fromLatin1(s_left_title), visible);
    emit setCanvasTitleVisibility(QString::fromLatin1(s_right_title), visible);
}

// --- Starting ----------------------------------------------------------------------

void KYBodyModeMarkupOcclusionSingle::initialise_mode(const VString& handle)
{
    // Toggle commands carry an overlap index and belong to the setter of the earlier visit. They
    // are dropped before a new setter numbers its overlaps afresh.
    if (main && main->inq_undo_stack())
        main->inq_undo_stack()->clear();
    reset_canvas_visibility();
    KYBodyModeBase::initialise_mode(handle);

    // The old setter goes before the project is looked up, so a visit without a project ends here
    // with no overlaps rather than with those of a former project.
    priorities_setter.reset();
    BodyModelProject* project = inq_project();
    if (!project)
        return;
    priorities_setter = std::make_unique<BodyModelsPrioritiesSetter>(project, true);
    const int total = priorities_setter->inq_no_pairwise_intersections();
    std::printf("Total number of occlusions = %d\n", total);
    std::fflush(stdout);

    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    emit setNoOcclusions(total);
    if (hub)
        emit hub->gotoQMLMarkupStage(5);

    // A fresh setter stands before its first overlap.
    bool undecided = priorities_setter->increment_occlusion();
    // in_preview still has its value from the last visit at this point. If a question turns up
    // after all, show_question_layout replaces the panel.
    set_help_panel(in_preview ? "markup_occlusion_1_image" : "markup_occlusion_2_images");
    KYBodyModeProgress* progress = inq_mode_progress();
    if (progress)
        progress->set_been_in_occlusion_mode(true);

    if (session && session->using_markup_tutorial()) {
        bool answered = true;
        // Each overlap is answered from the tutorial in turn. The first one it cannot settle ends
        // the loop with undecided still true, so the general loop further down goes on from that
        // same overlap and the answers already given stay.
        for (; undecided; undecided = priorities_setter->increment_occlusion()) {
            bool known = false;
            const bool front =
                tutorial_first_in_front(QStringLiteral("markup1"), priorities_setter->inq_current_intersection_index(),
                                        &known);
            if (!known) {
                answered = false;
                break;
            }
            priorities_setter->set_current_intersection_priority(front);
        }
        // Also reached when there are no overlaps at all. The stage is then passed through without
        // a question, except that a user who has already been in editing stays in the preview.
        if (answered) {
            go_to_preview_mode();
            if (!progress || !progress->inq_been_in_editing_mode())
                go_to_next_mode();
            return;
        }
        // Without the tutorial's answer the user is asked as usual.
        VWarn("KYBodyModeMarkupOcclusionSingle::initialise_mode -- the tutorial's depth order does not settle "
              "overlap %d\n",
              priorities_setter->inq_current_intersection_index());
    }

    // Overlaps the setter can settle by itself are skipped. The first one it cannot settle stays
    // current and ends the method; its outlines are not drawn here but by
    // draw_current_interaction, which the left mode calls once its overlays exist. With no
    // overlaps the loop body never runs and the preview follows at once.
    while (undecided) {
        if (!priorities_setter->resolve_automatically()) {
            // A visit with a question to ask leaves an earlier preview.
            if (in_preview)
                show_question_layout();
            set_text_all_occlusions();
            set_titles_visible(true);
            emit setCurrentOcclusion(priorities_setter->inq_current_intersection_index(), false);
            return;
        }
        undecided = priorities_setter->increment_occlusion();
    }
    go_to_preview_mode();
}

bool KYBodyModeMarkupOcclusionSingle::tutorial_first_in_front(const QString& tutorial_id, int index, bool* known) const
{
    *known = false;
    KYBodyTutorialManager* tutorials = main ? main->inq_tutorial_manager() : nullptr;
    const KYBodyTutorial* tutorial = tutorials ? tutorials->inq_tutorial(tutorial_id) : nullptr;
    if (!tutorial || !tutorial->inq_markup().has_priority() || !inq_is_occlusion_index(index))
        return false;
    const VPriority order = tutorial->inq_markup().inq_priority();
    const PairwiseIntersection& x = priorities_setter->inq_pairwise_intersections()[static_cast<size_t>(index)];
    // Items of the order: 15 x person + bone. A person stands where its
    // front-most bone does.
    auto position = [&order](int first_item, int count) {
        // The highest priority value among the items counts as the position. -1 means that none of
        // the items is in the order, for instance because the order covers fewer people than the
        // project.
        int best = -1;
        for (int item = first_item; item < first_item + count; ++item)
            if (item < order.inq_no_items())
                best = std::max(best, order.inq_priority(item));
        return best;
    };
    int a = -1, b = -1;
    if (x.inq_is_person_intersection()) {
        a = position(15 * x.first_index, 15);
        b = position(15 * x.second_index, 15);
    } else {
        // graph_index counts bodies from 1 here. With graph_index 2 the base is 15, so bone 4 is
        // item 19.
        const int base = 15 * (x.graph_index - 1);
        a = position(base + x.first_index, 1);
        b = position(base + x.second_index, 1);
    }
    // If either side has no position the answer stays unknown, and the caller must not use the
    // returned false as an order. Callers therefore look at known first.
    if (a < 0 || b < 0)
        return false;
    *known = true;
    // The larger value is in front: positions 7 and 3 give true. Equal positions give false, which
    // reads as the second part in front.
    return a > b;
}

// --- Display objects ------------------------------------------------------------------

void KYBodyModeMarkupOcclusionSingle::add_overlays(VQCanvas* target, const QString& hover_text,
                                                   KYBodyDrawOcclusionPolygon** polygon, VQLabelHTMLDraw** hover,
                                                   VQLabelHTMLDraw** hint)
{
    *polygon = new KYBodyDrawOcclusionPolygon(s_front_colour, s_back_colour);
    (*polygon)->m_visible = true;
    (*polygon)->m_hit_enabled = false;
    target->add(*polygon);

    const QColor background = KYBodyColorDefs().inq_background_color();
    *hover = new VQLabelHTMLDraw(false, 255,
                                 HLXVisionLib::VRgb(static_cast<unsigned char>(background.red()),
                                                    static_cast<unsigned char>(background.green()),
                                                    static_cast<unsigned char>(background.blue())));
    (*hover)->set_align(Qt::AlignCenter);
    (*hover)->set_layer(1000);
    (*hover)->set_show(false);
    // The right canvas passes no text, so its label stays without one until
    // draw_current_interaction writes the question.
    if (!hover_text.isEmpty())
        (*hover)->set_text(VString(KYBodyHTML::white(hover_text, 0)));
    target->add(*hover);

    *hint = new VQLabelHTMLDraw(false, 255, HLXVisionLib::VRgb(60, 60, 60));
    (*hint)->m_visible = false;
    (*hint)->set_layer(2000);
    (*hint)->set_text(
        VString(KYBodyHTML::white(KYBodyHTML::bold(tr("Hint!")) + QStringLiteral("<br/>") + tr("Click on this side"), 10)));
    (*hint)->set_offset(VPoint2D(-0.5 * (*hint)->inq_text_width(), -0.5 * (*hint)->inq_text_height()));
    // The hint's offset is minus half its text size, which centres it on the position it is given
    // later. It is measured after set_text because the size depends on the text; a later change of
    // text would need a new offset.
    target->add(*hint);
}

void KYBodyModeMarkupOcclusionSingle::add_display_objects(KYBodyCanvasController*)
{
    if (!drawing_canvas)
        return;
    // The right overlays start without a question. The left mode's add_display_objects asks for
    // the drawing, and that fills labels and polygons only if this polygon exists by then.
    add_overlays(drawing_canvas, QString(), &occlusion_polygon, &hover_label, &hint_label);
    ready_to_draw = true;
    draw();
}

void KYBodyModeMarkupOcclusionSingle::clear_display_objects()
{
    // The canvas deletes its drawables.
    occlusion_polygon = nullptr;
    hover_label = nullptr;
    hint_label = nullptr;
}

void KYBodyModeMarkupOcclusionSingle::draw()
{
    if (ready_to_draw)
        repaint_right();
}

// --- The question -------------------------------------------------------------------

void KYBodyModeMarkupOcclusionSingle::show_overlap(KYBodyDrawOcclusionPolygon* polygon, int index,
                                                   bool first_in_front) const
{
    VContour a, b;
    inq_outlines(index, &a, &b);
    // The index is used unchecked here, so callers test it with inq_is_occlusion_index first.
    const PairwiseIntersection& x = priorities_setter->inq_pairwise_intersections()[static_cast<size_t>(index)];
    // Colours belong to the part, not to its depth: the first part keeps colour_a whether it is
    // passed first or second. A limb therefore looks the same on both canvases and only the
    // stacking differs.
    QColor colour_a = s_front_colour, colour_b = s_back_colour;
    if (!x.inq_is_person_intersection()) {
        const KYBodyColorDefs colours;
        colour_a = colours.inq_edge_color(x.first_index);
        colour_b = colours.inq_edge_color(x.second_index);
    }
    if (first_in_front) {
        polygon->set_contours(a, b);
        polygon->set_colors(colour_a, colour_b);
    } else {
        polygon->set_contours(b, a);
        polygon->set_colors(colour_b, colour_a);
    }
}

void KYBodyModeMarkupOcclusionSingle::draw_current_interaction(bool animate_view)
{
    // In the preview there is no open question, so a caller that wants one drawn has to leave the
    // preview first, as re_resolve_occlusion does through show_question_layout.
    if (in_preview || !priorities_setter)
        return;
    const int index = priorities_setter->inq_current_intersection_index();
    if (!inq_is_occlusion_index(index))
        return;
    VContour a, b;
    inq_outlines(index, &a, &b);
    // Without any outline there is nothing to show or to move the view to; one empty outline of
    // the two is accepted.
    if (a.inq_no_points() == 0 && b.inq_no_points() == 0)
        return;

    KYBodyModeMarkupOcclusionLeft* left = inq_left();
    if (occlusion_polygon) {
        QString name_a, name_b;
        inq_part_names(index, &name_a, &name_b);
        const QString form = tr("%1<br/>in front of %2", "e.g. the left leg in front of the right leg");
        if (left && left->inq_occlusion_polygon()) {
            // The left picture always claims that the first part is in front and the right
            // picture, below, that the second is. The click commands depend on this: true stands
            // for left and so for the first part.
            show_overlap(left->inq_occlusion_polygon(), index, true);
            if (VQLabelHTMLDraw* label = left->inq_hover_label()) {
                label->set_text(
                    VString(KYBodyHTML::white(form.arg(KYBodyHTML::bold(name_a), KYBodyHTML::bold(name_b)), 0)));
                label->set_show(true);
            }
        }
        show_overlap(occlusion_polygon, index, false);
        // The preview marks this polygon empty to hide it, so the flag has to be cleared again
        // when a question comes back.
        occlusion_polygon->empty = false;
        if (hover_label) {
            hover_label->set_text(
                VString(KYBodyHTML::white(form.arg(KYBodyHTML::bold(name_b), KYBodyHTML::bold(name_a)), 0)));
            hover_label->set_show(true);
        }
        const QString title = tr("Click on this image if <b>%1</b> is in front of <b>%2</b>",
                                 "e.g. left leg in front of right leg");
        // The names swap sides with the pictures. For the left upper arm and the torso, the left
        // title asks whether the arm is in front of the torso and the right title the reverse.
        set_left_right_canvas_titles(title.arg(name_a, name_b), title.arg(name_b, name_a));
    }
    if (left)
        left->draw();
    repaint_right();

    if (animate_view) {
        KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
        if (!views)
            return;
        // The box is built from both outlines together and enlarged by 1.5 in height and width, so
        // the overlap is seen with some of its surroundings.
        const VRect box = VRect(std::vector<VContour>{a, b}).inq_rescale_height_width(1.5);
        views->animate_to_canvas_view(box, views->inq_canvas_visibility_changed(), 250);
    }
}

void KYBodyModeMarkupOcclusionSingle::show_question_layout()
{
    // Cleared first because draw_current_interaction, the pointer feedback and both click handlers
    // do nothing while it is set.
    in_preview = false;
    if (KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr)
        views->change_canvas_visibility(VString("BOTH_CANVASES"));
    set_titles_visible(true);
    set_help_panel("markup_occlusion_2_images");
}

// --- Answers ------------------------------------------------------------------------

void KYBodyModeMarkupOcclusionSingle::mouse_press(QMouseEvent* event)
{
    if (!ready_to_draw || in_preview || !event)
        return;
    // Undo is handled before the index test, so a right press can step back even when no overlap
    // is current. In the preview the test above has already returned.
    if (right_button_only(event)) {
        if (main && main->inq_undo_stack())
            main->inq_undo_stack()->undo();
        return;
    }
    if (!inq_is_occlusion_index(priorities_setter ? priorities_setter->inq_current_intersection_index() : -1))
        return;
    // A wrong answer in this tutorial shows the hint and pushes nothing, so the user's mistakes
    // leave no undo steps.
    if (session && session->using_markup_tutorial2() && !inq_is_same_as_ground_truth(false))
        return;
    // QUndoStack::push runs the command's redo() at once, so the answer takes effect within this
    // call. The flag false says that the right picture was chosen.
    if (main && main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandOcclusionSingleChooseSide(this, false));
}

void KYBodyModeMarkupOcclusionSingle::left_canvas_cliqued()
{
    // The left mode has already dealt with the right button, so what arrives here is an answer.
    // The remaining tests match those of mouse_press.
    if (!ready_to_draw || in_preview)
        return;
    if (!inq_is_occlusion_index(priorities_setter ? priorities_setter->inq_current_intersection_index() : -1))
        return;
    if (session && session->using_markup_tutorial2() && !inq_is_same_as_ground_truth(true))
        return;
    if (main && main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandOcclusionSingleChooseSide(this, true));
}

bool KYBodyModeMarkupOcclusionSingle::inq_is_same_as_ground_truth(bool left_chosen)
{
    // Outside this tutorial any answer is accepted. The method is more than a query: on a wrong
    // answer it also shows the hint on the side that should have been clicked.
    if (!session || !session->using_markup_tutorial2())
        return true;
    bool known = false;
    const int index = priorities_setter ? priorities_setter->inq_current_intersection_index() : -1;
    const bool left_is_right = tutorial_first_in_front(QStringLiteral("markup2"), index, &known);
    if (!known) {
        VWarn("KYBodyModeMarkupOcclusionSingle::inq_is_same_as_ground_truth -- the tutorial's depth order does not "
              "settle overlap %d\n",
              index);
        return true;
    }
    // The left picture is right exactly when the tutorial has the first part in front. If it has
    // and the user clicks right, the values are false and true, so the hint appears on the left
    // canvas and the click is refused.
    if (left_chosen == left_is_right)
        return true;
    // A fade still running has to be stopped, since QTimeLine ignores start() while it runs; the
    // new hint then fades from the beginning.
    hint_timeline->stop();
    KYBodyModeMarkupOcclusionLeft* left = inq_left();
    VQLabelHTMLDraw* label = left_is_right ? (left ? left->inq_hint_label() : nullptr) : hint_label;
    if (label) {
        // The right canvas's visible area places the hint on either side, so a left hint is also
        // centred by the right view. Without a canvas an empty rectangle's centre is used.
        const VRect view = canvas && canvas->inq_canvas() ? canvas->inq_canvas()->inq_view_rect() : VRect();
        label->set_position(view.center);
        label->background = HLXVisionLib::VRgb(60, 60, 60);
        label->background_alpha = 255;
        label->m_visible = true;
        hint_timeline->start();
    }
    return false;
}

// --- Hint fading ---------------------------------------------------------------------

void KYBodyModeMarkupOcclusionSingle::fade_label(VQLabelHTMLDraw* label, double val)
{
    label->background = HLXVisionLib::VRgb(60, 60, 60);
    // The opacity falls with the timeline value: 0 gives 255, 0.5 gives 127. The clamp matters
    // because converting a double outside the range of unsigned char is undefined in C++.
    label->background_alpha = static_cast<unsigned char>(std::clamp(std::trunc((1.0 - val) * 255.0), 0.0, 255.0));
    // The label disappears before the run is over; at exactly 0.8 it is still shown.
    if (val > 0.8)
        label->m_visible = false;
}

void KYBodyModeMarkupOcclusionSingle::fade_hint_tick(double val)
{
    KYBodyModeMarkupOcclusionLeft* left = inq_left();
    // The right hint has precedence, and only the canvas whose label was changed is repainted.
    // Once the right hint has vanished, the remaining ticks go to the left label, which stays
    // hidden if it was not shown.
    if (hint_label && hint_label->m_visible) {
        fade_label(hint_label, val);
        repaint_right();
    } else if (left && left->inq_hint_label()) {
        fade_label(left->inq_hint_label(), val);
        repaint(left->inq_canvas());
    }
}

void KYBodyModeMarkupOcclusionSingle::fade_hint_hide()
{
    KYBodyModeMarkupOcclusionLeft* left = inq_left();
    if (hint_label)
        hint_label->m_visible = false;
    if (left && left->inq_hint_label())
        left->inq_hint_label()->m_visible = false;
    // Both canvases are repainted because either label may have been hidden just now.
    draw();
    if (left)
        left->draw();
}

// --- Preview -----------------------------------------------------------------------

void KYBodyModeMarkupOcclusionSingle::go_to_preview_mode()
{
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    KYBodyModeProgress* progress = inq_mode_progress();
    const bool editing = progress && progress->inq_been_in_editing_mode();
    const bool tutorial = session && session->using_markup_tutorial();
    // The dialog depends on the old value of in_preview, which is set further down. Setting the
    // flag earlier would suppress the dialog; as it stands, entering the preview again does not
    // repeat it.
    if (!editing && !in_preview && !tutorial && hub)
        emit hub->showFinishMarkupDialog(true);
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    if (views)
        views->change_canvas_visibility(VString("RIGHT_CANVAS_ONLY"));
    set_help_panel("markup_occlusion_1_image");
    emit moveToPreview();
    if (views)
        views->zoom_to_body();
    in_preview = true;
    set_text_all_occlusions();
    // Called from initialise_mode, the preview may come before the overlays exist, hence the null
    // tests here and for the label.
    if (occlusion_polygon)
        occlusion_polygon->empty = true;
    if (hover_label)
        hover_label->m_visible = false;
    set_titles_visible(false);
    set_disabled_occlusions();
    draw();
}

void KYBodyModeMarkupOcclusionSingle::preview_occlusion(int occlusion_index, int entered)
{
    if (!ready_to_draw)
        return;
    // Zero means the pointer has left the entry, so the overlap is hidden again. Any other value
    // shows it.
    if (entered == 0) {
        if (occlusion_polygon)
            occlusion_polygon->empty = true;
        draw();
        return;
    }
    if (!inq_is_occlusion_index(occlusion_index))
        return;
    VContour a, b;
    inq_outlines(occlusion_index, &a, &b);
    if ((a.inq_no_points() > 0 || b.inq_no_points() > 0) && occlusion_polygon) {
        const int decision = priorities_setter->inq_intersection_priority(occlusion_index);
        // The picture shows the order as decided: a negative value draws the first part in front,
        // a positive one the second. An undecided overlap leaves the polygon as it was.
        if (decision != 0) {
            show_overlap(occlusion_polygon, occlusion_index, decision < 0);
            occlusion_polygon->empty = false;
        }
    }
    repaint_right();
}

void KYBodyModeMarkupOcclusionSingle::toggle_occlusion(int occlusion_index)
{
    std::printf("In toggling\n");
    std::fflush(stdout);
    if (!ready_to_draw || !inq_is_occlusion_index(occlusion_index))
        return;
    // A forced order cannot be swapped without contradicting the others.
    if (!priorities_setter->inq_is_intersection_valid(occlusion_index))
        return;
    // The command receives the order as it stands before the swap: with priority -1 it gets true,
    // meaning the first part is in front now.
    const bool in_front = priorities_setter->inq_intersection_priority(occlusion_index) < 0;
    if (main && main->inq_undo_stack())
        main->inq_undo_stack()->push(new CommandOcclusionSingleToggleOrder(this, occlusion_index, in_front));
}

void KYBodyModeMarkupOcclusionSingle::re_resolve_occlusion(int occlusion_index)
{
    // Only while the stage shows: the setter reads the project's people.
    if (!ready_to_draw || !inq_is_occlusion_index(occlusion_index))
        return;
    // The decision is read before the setter is moved to this overlap, so that the former order is
    // still at hand for the forced case below.
    const int decision = priorities_setter->inq_intersection_priority(occlusion_index);
    priorities_setter->set_current_intersection_index(occlusion_index);
    if (priorities_setter->inq_is_intersection_valid(occlusion_index)) {
        // The layout comes first because nothing is drawn while in_preview is set. The view is not
        // moved, as the argument false says.
        show_question_layout();
        draw_current_interaction(false);
        set_text_all_occlusions();
        emit setCurrentOcclusion(occlusion_index, true);
    } else {
        // A forced overlap is not asked again: its former order is written back, with -1 becoming
        // true for the first part in front.
        priorities_setter->set_current_intersection_priority(decision == -1);
    }
}

// --- Pointer feedback ------------------------------------------------------------------

void KYBodyModeMarkupOcclusionSingle::show_pointer_feedback(VQLabelHTMLDraw* hover, const char* title_id, bool entered,
                                                            KYBodyCanvas* item)
{
    // Labels and title highlights belong to the question layout, so pointer movement must not
    // bring them back in the preview. The left mode uses this method too, with its own label,
    // title and canvas.
    if (in_preview)
        return;
    if (hover)
        hover->m_visible = entered;
    emit highlightCanvasTitle(QString::fromLatin1(title_id), entered);
    repaint(item);
}

void KYBodyModeMarkupOcclusionSingle::enter_event(QEvent*)
{
    if (ready_to_draw)
        show_pointer_feedback(hover_label, s_right_title, true, canvas);
}

void KYBodyModeMarkupOcclusionSingle::leave_event(QEvent* event)
{
    if (ready_to_draw)
        show_pointer_feedback(hover_label, s_right_title, false, canvas);
    // The base class is told even when the stage is not ready; only the stage's own feedback
    // depends on the flag.
    KYBodyModeBase::leave_event(event);
}

bool KYBodyModeMarkupOcclusionSingle::move_hover_label(VQLabelHTMLDraw* label, VQCanvas* target, QMouseEvent* event)
{
    // The result tells the caller whether the label moved, so that a repaint is asked for only
    // then.
    if (!label || !target || !event)
        return false;
    const QPointF p = target->inq_canvas_position(event);
    label->set_position(VPoint2D(p.x(), p.y()));
    return true;
}

void KYBodyModeMarkupOcclusionSingle::mouse_move(QMouseEvent* event)
{
    if (ready_to_draw && move_hover_label(hover_label, drawing_canvas, event))
        repaint_right();
}

// --- Leaving -----------------------------------------------------------------------

namespace {

// The project after the depth order changed: the image warper's mesh and
// curves to be rebuilt, curve visibility and bone validity from the order.
void update_project_from_order(KYBodyMain* main, BodyModelProject* project)
{
    // The project must not be null, as it is used unchecked below; both callers test it. A missing
    // manipulator or warper only skips the marking.
    if (BodySculpting::ImageManipulator* manipulator = main ? main->inq_image_manipulator() : nullptr)
        if (BodySculpting::ImageWarper* warper = manipulator->inq_image_warper()) {
            warper->set_mesh_dirty();
            warper->set_curves_dirty();
        }
    const VRect picture =
        project->inq_image_data() ? project->inq_image_data()->inq_original_image_rect() : VRect();
    // Curve visibility is computed again after the bone validity, so that its final result is
    // worked out with the new validity in place. Dropping the second call would leave it based on
    // the old one.
    project->update_curve_visibility(0.3, 0.0);
    project->update_bone_validity(picture, 0.3);
    project->update_curve_visibility(0.3, 0.0);
}

}  // namespace

bool KYBodyModeMarkupOcclusionSingle::end_mode(const VString& next_mode)
{
    // Stopped first so that no further fade tick reaches the labels while the stage is being taken
    // down.
    hint_timeline->stop();
    BodyModelProject* project = inq_project();
    if (project) {
        KYBodyModeProgress* progress = inq_mode_progress();
        const bool editing = progress && progress->inq_been_in_editing_mode();
        // editing is true only if progress is not null, so progress can be used here without
        // another test.
        if (editing && progress->inq_markup_changed() && next_mode == VString("MARKUP_VIEW") && main &&
            main->inq_modal_dlg())
            main->inq_modal_dlg()->show_dialog(VString(tr("recalculating")), 5.0);
        if (priorities_setter && project->inq_bone_priorities())
            project->inq_bone_priorities()->set(priorities_setter->inq_priority(), false);
        update_project_from_order(main, project);
        // Warped models are created if there are none. Existing ones have their shape changes
        // reset only if the user has been in editing.
        if (project->inq_no_warped_body_models() == 0)
            project->initialise_warped_body_models(false);
        else if (editing && session)
            session->reset_all_shape_changes();
        clear_display_objects();
    }
    // Done with or without a project. With ready_to_draw off, later pointer events and calls from
    // the preview find the stage inactive until add_display_objects runs again.
    set_titles_visible(false);
    ready_to_draw = false;
    // Unbinds both canvases and remembers the view.
    return KYBodyModeBase::end_mode(next_mode);
}

void KYBodyModeMarkupOcclusionSingle::go_to_next_mode()
{
    KYBodySignals* hub = main ? main->inq_signals() : nullptr;
    if (main && main->inq_modal_dlg())
        main->inq_modal_dlg()->show_dialog(VString(tr("processing")), 5.0);
    if (hub) {
        emit hub->hideHelpPanel();
        emit hub->gotoQMLMarkupStage(6);
    }
    // The label may not exist yet: the tutorial path in initialise_mode comes here before any
    // overlay is made.
    if (hover_label)
        hover_label->m_visible = false;
    draw();
    BodyModelProject* project = inq_project();
    if (project) {
        // After reset() there may be no setter, and the order is read from one, so it is made anew
        // from the project.
        if (!priorities_setter)
            priorities_setter = std::make_unique<BodyModelsPrioritiesSetter>(project, true);
        if (project->inq_bone_priorities())
            project->inq_bone_priorities()->set(priorities_setter->inq_priority(), true);
        update_project_from_order(main, project);
        // Unlike end_mode, this resets the shape changes of existing warped models whether or not
        // the user has been in editing.
        if (project->inq_no_warped_body_models() > 0) {
            if (session)
                session->reset_all_shape_changes();
        } else {
            project->initialise_warped_body_models(false);
        }
    }
    // The next stage gets its timeline and its follow-up stage before it is entered. If it is not
    // found under that name and side, this step is skipped.
    if (auto* review = qobject_cast<KYBodyModeMarkupView*>(
            main ? main->find_mode(QStringLiteral("MARKUP_VIEW"), RIGHT_IMAGE) : nullptr))
        review->set_timeline(1100, QStringLiteral("EDIT_SHAPE"));
    if (main) {
        main->goto_right_mode(QStringLiteral("MARKUP_VIEW"), true);
        // Cleared after the change of stage, so no command that points to this stage can be undone
        // from the next one.
        if (main->inq_undo_stack())
            main->inq_undo_stack()->clear();
    }
    // Remembered for a return to this stage, which then opens with the right canvas alone unless a
    // question is found.
    in_preview = true;
}

// --- Layout and reset ------------------------------------------------------------------

VString KYBodyModeMarkupOcclusionSingle::inq_default_canvas_visibility() const
{
    // in_preview outlives a visit, since end_mode leaves it alone, so the layout on return is that
    // of the last visit unless reset() came between.
    return VString(in_preview ? "RIGHT_CANVAS_ONLY" : "BOTH_CANVASES");
}

void KYBodyModeMarkupOcclusionSingle::reset()
{
    // From here until the next initialise_mode or go_to_next_mode there are no overlaps, and the
    // next visit opens with both canvases. The overlay pointers are left alone, since the canvas
    // decides how long they live.
    priorities_setter.reset();
    in_preview = false;
}
