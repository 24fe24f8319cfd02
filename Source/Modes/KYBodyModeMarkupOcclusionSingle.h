// KYBodyModeMarkupOcclusionSingle: markup stage 5 ("MARKUP_OCCLUSIONS_SINGLE",
// right canvas, the QML context property "occlusion_mode"). Wherever two
// parts of the marked-up bodies overlap it settles which one is in front:
// by itself where the earlier answers imply it, otherwise by showing both
// readings side by side (the left canvas: the first part in front of the
// second; the right canvas: the second in front of the first) and letting
// the user click the right picture. With everything settled it switches to
// its preview: the right canvas alone and the QML list of overlaps, whose
// rows show an overlap on hover and swap its order on a click. Leaving the
// stage stores the answers as the project's bone depth order.
//
// Every answer and swap is an undoable command on the main undo stack
// (CommandOcclusionSingleChooseSide, CommandOcclusionSingleToggleOrder).
// Its left mode, KYBodyModeMarkupOcclusionLeft, only draws the left canvas
// and hands its clicks to this mode.
//
// States: deciding (both canvases, titles shown, a question drawn both
// ways) -> preview (in_preview; right canvas only, titles hidden) ->
// ended. An undo or a re-opened row draws a question again, always on both
// canvases with both titles. in_preview stays set across visits of the
// stage until reset, unless a visit has a question to ask.
//
// Overlaps between two people carry no bone names: their texts, hover
// labels and titles name the people ("person 1", ...), and they show in
// the overlay's own two colours.
//
// GUI thread only; the hint's time line ticks on it.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VContour.h"

#include <QString>

#include <memory>

class QTimeLine;
class VQCanvas;
class KYBodyDrawOcclusionPolygon;
class KYBodyModeMarkupOcclusionLeft;
class KYBodyModeProgress;
class VQLabelHTMLDraw;

namespace BodySculpting {
class BodyModelsPrioritiesSetter;
}

class KYBodyModeMarkupOcclusionSingle : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupOcclusionSingle(KYBodyMain* main);
    // Deletes the priorities setter and the hint's time line.
    ~KYBodyModeMarkupOcclusionSingle() override;

    // The ids of the two canvas titles.
    static const char* const s_left_title;
    static const char* const s_right_title;

    QString inq_handle() const override { return QStringLiteral("MARKUP_OCCLUSIONS_SINGLE"); }
    // With a project: stores the depth order as the bone priorities and
    // brings the project's curves, bones and warped models up to date.
    // Always hides the titles and unbinds the stage.
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override;
    void mouse_move(QMouseEvent* event) override;
    // A right-button press undoes the last step; any other press answers
    // that the right picture is right.
    void mouse_press(QMouseEvent* event) override;
    void leave_event(QEvent* event) override;
    void enter_event(QEvent* event) override;
    void draw() override;
    // The project was closed: the setter goes and the preview ends.
    void reset() override;
    // "RIGHT_CANVAS_ONLY" in the preview, else "BOTH_CANVASES".
    HLXVisionLib::VString inq_default_canvas_visibility() const override;
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    void initialise_associated_left_mode() override;
    using KYBodyModeBase::set_left_right_canvas_titles;

    // --- Invoked from QML --------------------------------------------------------
    // Hands over to the markup review, storing the order first.
    Q_INVOKABLE void go_to_next_mode();
    // A row hovered (entered != 0) or left: the overlap as decided on the
    // right canvas, or nothing.
    Q_INVOKABLE void preview_occlusion(int occlusion_index, int entered);
    // Asks about the overlap again unless its order is forced.
    Q_INVOKABLE void re_resolve_occlusion(int occlusion_index);
    // A row clicked: its order swapped, one undo step. Overlaps outside the
    // list and forced ones are left alone.
    Q_INVOKABLE void toggle_occlusion(int occlusion_index);

    // --- The stage's steps (also run by its commands) ------------------------------
    void go_to_preview_mode();
    // The text and decision of every row.
    void set_text_all_occlusions();
    // The current question drawn both ways; nothing in the preview.
    void draw_current_interaction(bool animate_view);
    // The left mode's click: the left picture is right.
    void left_canvas_cliqued();
    // setOcclusionDisabled for every overlap whose order is forced.
    void set_disabled_occlusions();
    void set_left_right_canvas_titles(const QString& left_text, const QString& right_text);
    // Outside the second markup tutorial true. In it: whether the picture
    // chosen (left: the left one) is the tutorial's answer; a wrong one
    // shows the fading hint on the other canvas.
    bool inq_is_same_as_ground_truth(bool left_chosen);

    // The translated name of a skeleton bone as the overlap texts use it;
    // empty for bones without one (and for -1, an overlap between people).
    static HLXVisionLib::VString inq_bone_name(int index);
    // "person 1", "person 2", ... for the person numbered from 0.
    static HLXVisionLib::VString inq_person_name(int person);
    // "<first> in front of <second>" (state -1), "<first> behind <second>"
    // (state 1), else "<first> ? <second>", with the bones' names.
    static HLXVisionLib::VString inq_occlusion_text(int first, int second, int state);
    // The same wording for two given names (the people of an overlap
    // between two people).
    static HLXVisionLib::VString inq_occlusion_text(const QString& first, const QString& second, int state);

    // The names of an overlap's two parts: bones, or people; empty names
    // outside the list.
    void inq_part_names(int index, QString* first, QString* second) const;
    // The two outlines of an overlap; empty outside the list.
    void inq_outlines(int index, HLXVisionLib::VContour* first, HLXVisionLib::VContour* second) const;

    // --- State -------------------------------------------------------------------
    BodySculpting::BodyModelsPrioritiesSetter* inq_priorities_setter() const { return priorities_setter.get(); }
    bool inq_in_preview() const { return in_preview; }
    void set_in_preview(bool value) { in_preview = value; }
    KYBodyModeMarkupOcclusionLeft* inq_left() const;
    KYBodyDrawOcclusionPolygon* inq_occlusion_polygon() const { return occlusion_polygon; }
    VQLabelHTMLDraw* inq_hover_label() const { return hover_label; }
    VQLabelHTMLDraw* inq_hint_label() const { return hint_label; }
    QTimeLine* inq_hint_timeline() const { return hint_timeline; }
    // The session's markup progress flags; null without a session.
    KYBodyModeProgress* inq_mode_progress() const;
    // The number of overlaps of this run (0 without a setter).
    int inq_no_occlusions() const;
    bool inq_is_occlusion_index(int index) const { return index >= 0 && index < inq_no_occlusions(); }

    // The stage's three overlays, made and added to the canvas (owned by
    // it): the overlap polygon, the label that follows the pointer (with
    // the hover text, none when empty) and the hidden "Hint!" label.
    static void add_overlays(VQCanvas* canvas, const QString& hover_text, KYBodyDrawOcclusionPolygon** polygon,
                             VQLabelHTMLDraw** hover, VQLabelHTMLDraw** hint);
    // The pointer's feedback on one canvas (its mode ready to draw) while a
    // question is shown: its hover label and title highlight on entering,
    // off on leaving; nothing in the preview.
    void show_pointer_feedback(VQLabelHTMLDraw* hover, const char* title_id, bool entered, KYBodyCanvas* item);
    // The label put under the pointer of the mouse event (canvas
    // coordinates); false when one of them is missing.
    static bool move_hover_label(VQLabelHTMLDraw* label, VQCanvas* canvas, QMouseEvent* event);
    // A hint label's fade at the time line's value; the label hides past
    // 0.8.
    static void fade_label(VQLabelHTMLDraw* label, double val);

    // Puts back the two-canvas layout of a question: the preview ends, both
    // canvases and both titles show and the help panel explains the two
    // pictures.
    void show_question_layout();

public slots:
    void fade_hint_tick(double val);
    void fade_hint_hide();

signals:
    void setNoOcclusions(int total_number_occlusions_from_cpp);
    void setCurrentOcclusion(int current_occlusion_from_cpp, bool after_all_resolved_from_cpp = false);
    void setOcclusionText(QString occlusion_text_from_cpp, int occlusion_index_from_cpp, int solved_state_from_cpp);
    void moveToPreview();
    void setOcclusionDisabled(int occlusion_index_from_cpp);
    void setCanvasTitleVisibility(QString canvas_title_id_from_cpp, bool visible_from_cpp);
    void highlightCanvasTitle(QString canvas_title_id_from_cpp, bool highlight_from_cpp);
    void setCanvasTitleText(QString canvas_title_id_from_cpp, QString canvas_text_from_cpp);

private:
    // The overlay's polygon and hover label set to show the overlap with
    // the first part in front (first_in_front) or behind.
    void show_overlap(KYBodyDrawOcclusionPolygon* polygon, int index, bool first_in_front) const;
    void set_titles_visible(bool visible);
    // Whether the first part of the overlap stands in front in the stored
    // depth order of the tutorial; false in *known when the order does not
    // hold both parts.
    bool tutorial_first_in_front(const QString& tutorial_id, int index, bool* known) const;
    void repaint_right();
    void set_help_panel(const char* name) const;

    KYBodyDrawOcclusionPolygon* occlusion_polygon = nullptr;
    std::unique_ptr<BodySculpting::BodyModelsPrioritiesSetter> priorities_setter;
    VQLabelHTMLDraw* hover_label = nullptr;
    bool in_preview = false;
    QTimeLine* hint_timeline = nullptr;
    VQLabelHTMLDraw* hint_label = nullptr;
};
