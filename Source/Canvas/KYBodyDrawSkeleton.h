// KYBodyDrawSkeleton: the subject's skeleton over the picture in the
// skeleton markup stage. Limb joints and the belly button are coloured
// discs that can be dragged, the eight limb bones coloured lines (dotted
// where a bone is hidden or runs outside the picture), the torso a triangle
// from the two shoulders to the belly button with a "chest" or "back" label
// in it, and the joint under the pointer carries a drag hint.
//
// Joint index: 0 to 15 the joints of BodySculpting::Skeleton (0 forehead,
// 1 chin, 2 chest, 3-5 left shoulder, elbow, wrist, 6-8 right shoulder,
// elbow, wrist, 9 pelvis, 10-12 left hip, knee, ankle, 13-15 right hip,
// knee, ankle), 16 the belly button, which is a point of the body model.
// Forehead, chin, chest and pelvis are neither drawn nor hit.
//
// Besides the editing state the overlay has a guided placement state
// (placing), in which joints appear one at a time in a fixed order and only
// the current one takes hits; set_current_vertex and set_previous_vertex
// enter it and only the owner leaves it.
//
// The owner writes image_rect, the skeleton, belly_button, the visible flag
// and size_factor on each redraw and reads dragging, hit_vertex and
// inq_vertex_position(hit_vertex) to record a move. Once added to a canvas
// the overlay belongs to it. The hint documents are laid out once, in the
// user's language at construction. GUI thread only.
#pragma once

#include "Source/Canvas/VQDraw.h"

#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <QColor>
#include <QObject>
#include <QPen>
#include <QRect>
#include <QString>

#include <array>
#include <vector>

class QTextDocument;

class KYBodyDrawSkeleton : public QObject, public VQDraw
{
    Q_OBJECT

public:
    static constexpr int no_joints = 17;
    static constexpr int belly_button_joint = 16;

    KYBodyDrawSkeleton();
    ~KYBodyDrawSkeleton() override;

    // Sets editable and forgets the hit joint. No repaint.
    void set_editable(bool e);
    // A deep copy of other. No repaint.
    BodySculpting::Skeleton& set_skeleton(const BodySculpting::Skeleton& other);
    // Both enter the guided placement state.
    void set_current_vertex(int joint);
    void set_previous_vertex(int joint);

    // belly_button for 16, else the skeleton joint's position.
    HLXVisionLib::VPoint2D inq_vertex_position(int joint) const;
    HLXVisionLib::VPoint2D inq_belly_button() const { return belly_button; }
    // s x (28 if large, else 6) x size_factor x the joint's scale.
    double inq_radius(bool large, int joint) const;
    bool inq_highlit() const { return highlit; }
    // The skeleton's bounds (head, torso and the joints of visible bones)
    // grown by the large shoulder radius, in picture units; the belly button
    // and the labels are left out.
    QRect inq_bounds() const;
    // The screen box around the four mapped corners of inq_bounds().
    QRect inq_bounds(const QTransform& transform) const;

    // --- Drawing steps ----------------------------------------------------------
    void draw_vertex(int joint, QPainter& painter, const QTransform& transform);
    void draw_edge(int from, int to, QPainter& painter, const QTransform& transform, bool valid);
    void draw_edge_bw_shoulders(int from, int to, QPainter& painter, const QTransform& transform);
    void draw_edge_to_belly_button(int joint, QPainter& painter, const QTransform& transform);
    // The parts of the bone a-b: solid inside image_rect, dotted outside or
    // when the bone is hidden. Entries with unset ends are empty places that
    // keep the solid/dotted alternation.
    std::vector<HLXVisionLib::VLineSegment2D> divide_edges_by_rect(HLXVisionLib::VPoint2D from,
                                                                   HLXVisionLib::VPoint2D to, bool valid) const;

    // --- Labels -----------------------------------------------------------------
    // White HTML, centred; owned by the caller; null for an empty text.
    QTextDocument* create_html_label(QString text) const;
    // The hint box (top-left corner the rounded, mapped point plus (dx, dy) x s
    // rounded) filled with the background, the text drawn only when its alpha
    // is above 20; returns the box in screen pixels. Null documents give an
    // empty box and draw nothing.
    HLXVisionLib::VRect draw_label(QTextDocument* doc, const HLXVisionLib::VPoint2D& point, QPainter& painter,
                                   const QTransform& transform, const QColor& background, double dx, double dy);
    void draw_chest_label(QPainter& painter, const QTransform& transform);
    void draw_chest_label(QTextDocument* doc, const HLXVisionLib::VPoint2D& point, QPainter& painter,
                          const QTransform& transform, const QColor& colour);
    // The centre of the torso triangle.
    HLXVisionLib::VPoint2D inq_chest_posn() const;
    // The subject is seen from the back: shoulders and belly button run
    // clockwise in picture coordinates.
    bool inq_chest_flipped() const;
    void draw_belly_button(QPainter& painter, const QTransform& transform);
    // The fade of a secondary hint box X near the box Y: 0 within 0.02 H,
    // 255 from 0.12 H on (H: the available screen height).
    int inq_fade_alpha(const HLXVisionLib::VRect& x, const HLXVisionLib::VRect& y) const;
    // H: available_height when above 0, else the primary screen's available
    // height.
    double inq_available_height() const;

    // --- VQDraw -----------------------------------------------------------------
    void paint(QPainter& painter, const QTransform& transform) override;
    double inq_distance(const QPointF& point) override;
    void update(const QTransform& transform) override;
    void hit(const QTransform& transform) override;
    void unhit(const QTransform& transform) override;
    void start_drag(const QTransform& transform) override;
    void drag(const QTransform& transform, const QPointF& point, bool snap) override;
    void end_drag(const QTransform& transform) override;
    void abort_drag(const QTransform& transform) override;
    int inq_type() override { return 19; }

    BodySculpting::Skeleton skeleton;
    BodySculpting::Skeleton saved_skeleton;
    HLXVisionLib::VPoint2D belly_button;
    HLXVisionLib::VRect image_rect;
    double size_factor = 1.0;
    int hit_vertex = -1;
    bool dragging = false;
    bool highlit = false;
    bool editable = false;
    bool placing = false;
    int current_vertex = -1;
    int previous_vertex = -1;
    bool previous_skipped = false;
    QPen pen;
    // Overrides the screen's available height in the hint fade when above 0.
    double available_height = 0.0;

    // Shared with the skeleton edit overlay: the skeleton has the standard
    // joints and bones these overlays read; bone b exists and is valid; the
    // whole-unit box of the bounds of head, torso and visible limbs grown
    // by margin on every side (a null box without the standard joints), and
    // the screen box of its mapped corners.
    static bool inq_has_standard_joints(const BodySculpting::Skeleton& s);
    static bool inq_bone_valid(const BodySculpting::Skeleton& s, int bone);
    static QRect inq_grown_bounds(const BodySculpting::Skeleton& s, double margin);
    static QRect inq_mapped_bounds(const QRect& bounds, const QTransform& transform);

    static const std::array<double, no_joints> joint_scale;
    static const std::array<int, no_joints> placement_step;

    std::array<QTextDocument*, no_joints> placement_labels{};
    std::array<QTextDocument*, no_joints> drag_labels{};
    std::array<QTextDocument*, no_joints> go_back_labels{};
    std::array<QTextDocument*, no_joints> skipped_go_back_labels{};
    std::array<QTextDocument*, no_joints> hidden_bone_labels{};
    std::array<QTextDocument*, no_joints> visible_bone_labels{};
    std::array<QTextDocument*, 2> chest_labels{};
    QTextDocument* belly_button_label = nullptr;

private:
    bool inq_has_joints() const { return inq_has_standard_joints(skeleton); }
    bool inq_bone_valid(int bone) const { return inq_bone_valid(skeleton, bone); }
    // The guided placement has not yet reached the joint.
    bool inq_not_reached(int joint) const;
    void draw_joint_labels(int joint, QPainter& painter, const QTransform& transform);
    // The line between the mapped points, shortened by the large radii of
    // the two joints at its ends.
    void draw_shortened_line(const HLXVisionLib::VPoint2D& a, int joint_a, const HLXVisionLib::VPoint2D& b,
                             int joint_b, QPainter& painter, const QTransform& transform);
    void build_labels();
};
