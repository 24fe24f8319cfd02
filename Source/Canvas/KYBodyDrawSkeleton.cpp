/*
 * Draws a skeleton with its joints, bones and labels, finds the joint under the pointer and moves
 * it during a drag. The belly button is handled like a joint but stored outside the skeleton.
 * While placing is set, joints later in the placement order stay hidden and labels guide the next
 * click; otherwise joints can be dragged. inq_distance records the joint it finds in hit_vertex,
 * and painting and dragging rely on that, so it has to run before them. The labels are built once
 * by the constructor and deleted by the destructor.
 */
#include "Source/Canvas/KYBodyDrawSkeleton.h"

#include "Source/Application/KYBodyHTML.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"

#include "HLXVisionLib/Geometry/VTriangle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPolygonF>
#include <QScreen>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

using BodySculpting::Skeleton;
using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

// Indexed by joint and multiplied into the circle radius: elbows and knees get 0.85, wrists and
// ankles 0.7, the rest 1.0.
const std::array<double, KYBodyDrawSkeleton::no_joints> KYBodyDrawSkeleton::joint_scale = {
    1.0, 1.0, 1.0, 1.0, 0.85, 0.7, 1.0, 0.85, 0.7, 1.0, 1.0, 0.85, 0.7, 1.0, 0.85, 0.7, 1.0};
// Gives for each joint its step in the placement: right arm 3 to 5, left arm 6 to 8, pelvis 9,
// belly button 10, right leg 11 to 13, left leg 14 to 16. Comparing joint numbers instead would
// give the wrong order.
const std::array<int, KYBodyDrawSkeleton::no_joints> KYBodyDrawSkeleton::placement_step = {
    0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 14, 15, 16, 11, 12, 13, 10};

namespace {

constexpr int standard_joints = 16;
constexpr int standard_bones = 15;
// The joints drawn, in painting order, and the hit order (belly button last).
constexpr int paint_order[] = {3, 4, 5, 6, 7, 8, 16, 10, 11, 12, 13, 14, 15};
// On equal distances the earlier entry wins, because inq_distance replaces its best only by a
// smaller value.
constexpr int hit_order[] = {3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16};
// The limb bones: bone index, from joint, to joint.
struct Bone {
    int bone, from, to;
};
// Each bone runs outwards from the trunk, and no joint appears twice as an end, so bone_ending_at
// has at most one match.
constexpr Bone limb_bones[] = {{4, 3, 4},    {5, 6, 7},    {6, 4, 5},    {7, 7, 8},
                               {11, 10, 11}, {12, 13, 14}, {13, 11, 12}, {14, 14, 15}};

// The limb bone that ends at the joint; -1 for joints without one.
int bone_ending_at(int joint)
{
    for (const Bone& b : limb_bones)
        if (b.to == joint)
            return b.bone;
    return -1;
}

// The comparison is exact on purpose of matching copies: a segment end taken unchanged from a
// joint is equal to it.
bool same_point(const VPoint2D& a, const VPoint2D& b)
{
    return a.x == b.x && a.y == b.y;
}

double length(const QPointF& v)
{
    return std::hypot(v.x(), v.y());
}

// Halves up, as the painter's integer points want them.
QPoint round_half_up(const VPoint2D& p)
{
    // 2.5 becomes 3 and -2.5 becomes -2; a plain cast would truncate towards zero and shift
    // negative coordinates the other way.
    return QPoint(static_cast<int>(std::floor(p.x + 0.5)), static_cast<int>(std::floor(p.y + 0.5)));
}

QRect to_whole_pixels(double x0, double y0, double x1, double y1)
{
    const int left = static_cast<int>(std::floor(x0)), top = static_cast<int>(std::floor(y0));
    const int right = static_cast<int>(std::ceil(x1)), bottom = static_cast<int>(std::ceil(y1));
    // Rounds outwards and passes a width, not a right edge: 1.2 to 4.5 gives left 1 and width 4,
    // covering pixels 1 to 4.
    return QRect(left, top, right - left, bottom - top);
}

QColor with_alpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

}  // namespace

KYBodyDrawSkeleton::KYBodyDrawSkeleton()
{
    build_labels();
}

KYBodyDrawSkeleton::~KYBodyDrawSkeleton()
{
    // Joints without a limb bone have no bone labels; deleting a null pointer has no effect.
    for (auto* family : {&placement_labels, &drag_labels, &go_back_labels, &skipped_go_back_labels,
                         &hidden_bone_labels, &visible_bone_labels})
        for (QTextDocument*& doc : *family) {
            delete doc;
            doc = nullptr;
        }
    for (QTextDocument*& doc : chest_labels)
        delete doc;
    delete belly_button_label;
}

void KYBodyDrawSkeleton::build_labels()
{
    const QString names[no_joints] = {
        tr("forehead"),           tr("chin"),           tr("chest"),           tr("left shoulder joint"),
        tr("left elbow joint"),   tr("left wrist joint"), tr("right shoulder joint"), tr("right elbow joint"),
        tr("right wrist joint"),  tr("pelvis"),         tr("left hip joint"),  tr("left knee joint"),
        tr("left ankle joint"),   tr("right hip joint"), tr("right knee joint"), tr("right ankle joint"),
        tr("belly button")};
    const QString drag_names[no_joints] = {
        tr("forehead"),
        tr("chin"),
        tr("chest"),
        tr("the left shoulder joint"),
        tr("the left elbow joint"),
        tr("the left wrist joint"),
        tr("the right shoulder joint"),
        tr("the right elbow joint"),
        tr("the right wrist joint"),
        tr("the pelvis"),
        tr("the left hip joint"),
        tr("the left knee joint"),
        tr("the left ankle joint"),
        tr("the right hip joint"),
        tr("the right knee joint"),
        tr("the right ankle joint"),
        tr("the belly button")};
    // Indexed by the joint at which the bone ends, the same index draw_joint_labels uses. Names
    // left empty mean that no bone labels are built.
    QString bone_names[no_joints];
    bone_names[4] = tr("the left<br/>upper arm");
    bone_names[5] = tr("the left<br/>lower arm");
    bone_names[7] = tr("the right<br/>upper arm");
    bone_names[8] = tr("the right<br/>lower arm");
    bone_names[11] = tr("the left<br/>upper leg");
    bone_names[12] = tr("the left<br/>lower leg");
    bone_names[14] = tr("the right<br/>upper leg");
    bone_names[15] = tr("the right<br/>lower leg");

    const QString place = tr("click to place subject's<br/>%1",
                             "e.g. placeholder will be skeleton joint like 'left wrist joint'");
    const QString drag_text =
        tr("drag %1<br/>to the correct position", "Placeholder will be skeleton joint like 'the left wrist joint'");
    const QString hidden = tr("press 'h' if %1 is hidden", "Placeholder will be a body part like 'the left upper arm'");
    const QString visible =
        tr("press 'h' if %1 is visible", "Placeholder will be a body part like 'the left upper arm'");
    const QString go_back = tr("right click<br/>to go back");
    const QString skipped = tr("(skipped point)<br/>right click<br/>to go back");
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;

    for (int j = 0; j < no_joints; ++j) {
        // The first three joints get their bare names in all four sets. They are in neither
        // paint_order nor hit_order.
        if (j < 3) {
            placement_labels[j] = VQLabelHTMLDraw::create_label(names[j], centred);
            drag_labels[j] = VQLabelHTMLDraw::create_label(names[j], centred);
            go_back_labels[j] = VQLabelHTMLDraw::create_label(names[j], centred);
            skipped_go_back_labels[j] = VQLabelHTMLDraw::create_label(names[j], centred);
            continue;
        }
        placement_labels[j] = create_html_label(place.arg(names[j]));
        drag_labels[j] = create_html_label(drag_text.arg(drag_names[j]));
        go_back_labels[j] = create_html_label(go_back);
        skipped_go_back_labels[j] = create_html_label(skipped);
        if (!bone_names[j].isEmpty()) {
            hidden_bone_labels[j] = create_html_label(hidden.arg(bone_names[j]));
            visible_bone_labels[j] = create_html_label(visible.arg(bone_names[j]));
        }
    }
    chest_labels[0] = VQLabelHTMLDraw::create_label(KYBodyHTML::white(tr("chest"), 6), centred);
    chest_labels[1] = VQLabelHTMLDraw::create_label(KYBodyHTML::white(tr("back", "The back of the body"), 6), centred);
    belly_button_label = VQLabelHTMLDraw::create_label(tr("belly button"), centred);
}

// Returns null for an empty text, which draw_label takes as nothing to draw. The caller owns the
// document.
QTextDocument* KYBodyDrawSkeleton::create_html_label(QString text) const
{
    if (text.isEmpty())
        return nullptr;
    return VQLabelHTMLDraw::create_label(KYBodyHTML::white(text, 0), Qt::AlignHCenter | Qt::AlignVCenter);
}

// --- State -------------------------------------------------------------------------

void KYBodyDrawSkeleton::set_editable(bool e)
{
    editable = e;
    // inq_distance returns before it resets the hit joint when editing is off, so one found
    // earlier would otherwise stay selected.
    hit_vertex = -1;
}

Skeleton& KYBodyDrawSkeleton::set_skeleton(const Skeleton& other)
{
    // The returned reference is to the member itself, so a caller can change the skeleton through
    // it and hand it back; the copy is then skipped.
    if (&other != &skeleton)
        skeleton = other;
    return skeleton;
}

// Naming a current or a previous joint also switches to placing mode.
void KYBodyDrawSkeleton::set_current_vertex(int joint)
{
    current_vertex = joint;
    placing = true;
}

void KYBodyDrawSkeleton::set_previous_vertex(int joint)
{
    previous_vertex = joint;
    placing = true;
}

bool KYBodyDrawSkeleton::inq_has_standard_joints(const Skeleton& s)
{
    // Joints and bones are addressed by fixed numbers, so both counts must reach the standard
    // ones. More are accepted.
    return s.inq_no_vertices() >= static_cast<unsigned int>(standard_joints) &&
           s.inq_no_edges() >= static_cast<unsigned int>(standard_bones);
}

bool KYBodyDrawSkeleton::inq_bone_valid(const Skeleton& s, int bone)
{
    // bone_ending_at yields -1 for a joint without a bone; the test must precede the cast, which
    // would turn it into a huge index.
    if (bone < 0)
        return false;
    const BodySculpting::SkeletonEdge* e = s.inq_edge(static_cast<unsigned int>(bone));
    return e && e->valid;
}

QRect KYBodyDrawSkeleton::inq_grown_bounds(const Skeleton& s, double margin)
{
    if (!inq_has_standard_joints(s))
        return QRect();
    const VRect b = s.inq_bounds(false).inq_external_aligned_rect();
    return to_whole_pixels(b.inq_min_x() - margin, b.inq_min_y() - margin, b.inq_max_x() + margin,
                           b.inq_max_y() + margin);
}

QRect KYBodyDrawSkeleton::inq_mapped_bounds(const QRect& bounds, const QTransform& transform)
{
    // Keeps "no skeleton" apart from a real box; a null box is not mapped to some place on the
    // screen.
    if (bounds.isNull())
        return QRect();
    // Mapped as a polygon, so a rotated view gives the box round all four turned corners.
    return transform.map(QPolygonF(QRectF(bounds))).boundingRect().toAlignedRect();
}

bool KYBodyDrawSkeleton::inq_not_reached(int joint) const
{
    if (!placing)
        return false;
    // A placement without a current joint has reached nothing.
    if (current_vertex < 0 || current_vertex >= no_joints)
        return true;
    // With joint 8 current (step 5), joint 3 (step 6) is not reached yet while joint 7 (step 4)
    // is. The joint is used as an index without a test, so callers must pass one from 0 to
    // no_joints - 1.
    return placement_step[joint] > placement_step[current_vertex];
}

// The belly button has to be tested first, since it is not read from the skeleton. An index
// outside the skeleton gives a default point.
VPoint2D KYBodyDrawSkeleton::inq_vertex_position(int joint) const
{
    if (joint == belly_button_joint)
        return belly_button;
    if (joint < 0 || joint >= static_cast<int>(skeleton.inq_no_vertices()))
        return VPoint2D();
    return skeleton.inq_vertex_position(joint);
}

double KYBodyDrawSkeleton::inq_radius(bool large, int joint) const
{
    const double scale = joint >= 0 && joint < no_joints ? joint_scale[joint] : 1.0;
    // With a screen scale and size factor of 1, a wrist measures 28 * 0.7 = 19.6 large and 6 * 0.7
    // = 4.2 small. Joints outside the table use scale 1.
    return inq_screen_scale() * (large ? 28.0 : 6.0) * size_factor * scale;
}

QRect KYBodyDrawSkeleton::inq_bounds() const
{
    // Joint 3 has the scale 1.0, the largest in the table, so no other joint has a wider circle
    // than this margin.
    return inq_grown_bounds(skeleton, inq_radius(true, 3));
}

QRect KYBodyDrawSkeleton::inq_bounds(const QTransform& transform) const
{
    return inq_mapped_bounds(inq_bounds(), transform);
}

// --- Painting ----------------------------------------------------------------------

void KYBodyDrawSkeleton::paint(QPainter& painter, const QTransform& transform)
{
    if (!m_visible || !inq_has_joints())
        return;
    // The belly button is step 10, after both shoulders (3 and 6), so this one test covers both
    // ends of the two lines.
    if (!inq_not_reached(belly_button_joint)) {
        draw_edge_to_belly_button(6, painter, transform);
        draw_edge_to_belly_button(3, painter, transform);
    }
    // Joint 3 is the later of the two shoulders in the placement, so joint 6 needs no test of its
    // own.
    if (!inq_not_reached(3))
        draw_edge_bw_shoulders(3, 6, painter, transform);
    draw_chest_label(painter, transform);
    for (const Bone& b : limb_bones)
        draw_edge(b.from, b.to, painter, transform, inq_bone_valid(b.bone));
    // The joint under the pointer is held back and painted last, so its ring and label lie over
    // its neighbours. The flag keeps a hit_vertex of -1, or one not in the list, from being drawn.
    bool hit_listed = false;
    for (int joint : paint_order) {
        if (joint == hit_vertex) {
            hit_listed = true;
            continue;
        }
        draw_vertex(joint, painter, transform);
    }
    if (hit_listed)
        draw_vertex(hit_vertex, painter, transform);
}

void KYBodyDrawSkeleton::draw_vertex(int joint, QPainter& painter, const QTransform& transform)
{
    if (joint < 0 || joint >= no_joints || inq_not_reached(joint))
        return;
    // While something is highlighted, the hit joint becomes a ring and the others shrink to small,
    // half-transparent discs without an outline. Otherwise all are large and solid.
    const bool faded = highlit && hit_vertex != joint;
    const bool ring = highlit && hit_vertex == joint;
    const QColor c = KYBodyColorDefs().inq_vertex_color(joint);
    pen = QPen(QBrush(faded ? with_alpha(c, 0) : c), scaled_width(6.0));
    painter.setPen(pen);
    painter.setBrush(QBrush(with_alpha(c, ring ? 0 : faded ? 128 : 255), Qt::SolidPattern));
    const VPoint2D p = inq_vertex_position(joint);
    const double r = inq_radius(!faded, joint);
    const QPointF q = transform.map(p.to_qpointf());
    painter.drawEllipse(QRectF(q.x() - r, q.y() - r, 2.0 * r, 2.0 * r));
    draw_joint_labels(joint, painter, transform);
}

// Splits a bone at the image border, and the position in the result tells draw_edge the line
// style. Of two segments the first is inside and the second outside; of three the middle one is
// inside. An unused place holds a segment with unset points. An invalid bone counts as wholly
// outside. For an image from x 0 to 100, a bone from 50 to 150 gives 50 to 100 and then 100 to
// 150.
std::vector<VLineSegment2D> KYBodyDrawSkeleton::divide_edges_by_rect(VPoint2D a, VPoint2D b, bool valid) const
{
    const VLineSegment2D empty;
    const VLineSegment2D whole(a, b);
    if (!valid)
        return {empty, whole};
    const bool a_in = image_rect.inq_contains_point(a), b_in = image_rect.inq_contains_point(b);
    if (a_in && b_in)
        return {whole, empty};
    std::vector<VPoint2D> crossings;
    if (!a_in && !b_in) {
        if (!image_rect.inq_intersects_line_segment(whole))
            return {empty, whole};
        crossings = image_rect.inq_intersecting_segment(whole);
        if (crossings.size() == 2) {
            const VPoint2D& i0 = crossings[0];
            const VPoint2D& i1 = crossings[1];
            // The crossings may come in either order, so the chain starts from the end nearer to
            // the first one. With a at -50, b at 150 and crossings 100 and 0, it runs 150 to 100,
            // 100 to 0, 0 to -50; starting from a would make the pieces overlap.
            if (std::hypot(i0.x - b.x, i0.y - b.y) <= std::hypot(i0.x - a.x, i0.y - a.y))
                return {VLineSegment2D(b, i0), VLineSegment2D(i0, i1), VLineSegment2D(i1, a)};
            return {VLineSegment2D(a, i0), VLineSegment2D(i0, i1), VLineSegment2D(i1, b)};
        }
    } else {
        crossings = image_rect.inq_intersecting_segment(whole);
    }
    if (crossings.size() == 1) {
        const VPoint2D& i0 = crossings[0];
        if (!a_in)
            return {VLineSegment2D(i0, b), VLineSegment2D(a, i0)};
        return {VLineSegment2D(a, i0), VLineSegment2D(i0, b)};
    }
    return {};
}

void KYBodyDrawSkeleton::draw_edge(int from, int to, QPainter& painter, const QTransform& transform, bool valid)
{
    if (inq_not_reached(from) || inq_not_reached(to))
        return;
    const VPoint2D a = inq_vertex_position(from), b = inq_vertex_position(to);
    const auto segments = divide_edges_by_rect(a, b, valid);
    const QColor c = KYBodyColorDefs().inq_vertex_color(to);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const VLineSegment2D& s = segments[i];
        // Skips the unset segment that stands for a missing inside or outside part.
        if (!s.point_1.inq_is_set() || !s.point_2.inq_is_set())
            continue;
        pen = QPen(QBrush(c), scaled_width(4.0));
        if (same_point(s.point_1, s.point_2))
            return;
        QPointF q1 = transform.map(s.point_1.to_qpointf()), q2 = transform.map(s.point_2.to_qpointf());
        const double len = length(q2 - q1);
        if (!(len > 0.0))
            return;
        const QPointF u = (q2 - q1) / len;
        // An end on the joint moves to the rim of its circle: with radius 28, a line going right
        // from x 100 starts at 128. Crossings at the image border are not moved, so the solid and
        // dotted parts meet there.
        if (same_point(s.point_1, a))
            q1 += inq_radius(true, from) * u;
        if (same_point(s.point_2, b))
            q2 -= inq_radius(true, to) * u;
        // Dots the outside parts: index 1 of two segments, indexes 0 and 2 of three.
        const bool dotted = segments.size() < 3 ? (i % 2 == 1) : (i % 2 == 0);
        pen.setStyle(dotted ? Qt::DotLine : Qt::SolidLine);
        painter.setPen(pen);
        painter.drawLine(q1, q2);
        // The pen is a member, and draw_edge_bw_shoulders sets only its colour and width, so a
        // dotted style left here would carry over to that line.
        pen.setStyle(Qt::SolidLine);
        painter.setPen(pen);
    }
}

// Draws with the pen the painter already has, so callers set it first. The line runs from rim to
// rim of the two joints' large circles.
void KYBodyDrawSkeleton::draw_shortened_line(const VPoint2D& a, int joint_a, const VPoint2D& b, int joint_b,
                                             QPainter& painter, const QTransform& transform)
{
    QPointF q1 = transform.map(a.to_qpointf()), q2 = transform.map(b.to_qpointf());
    const double len = length(q2 - q1);
    // Coinciding ends have no direction: nothing to draw.
    if (!(len > 0.0))
        return;
    const QPointF u = (q2 - q1) / len;
    q1 += inq_radius(true, joint_a) * u;
    q2 -= inq_radius(true, joint_b) * u;
    painter.drawLine(q1, q2);
}

void KYBodyDrawSkeleton::draw_edge_bw_shoulders(int from, int to, QPainter& painter, const QTransform& transform)
{
    pen.setColor(KYBodyColorDefs().inq_edge_color(15));
    pen.setWidth(scaled_width(4.0));
    painter.setPen(pen);
    draw_shortened_line(inq_vertex_position(from), from, inq_vertex_position(to), to, painter, transform);
}

void KYBodyDrawSkeleton::draw_edge_to_belly_button(int joint, QPainter& painter, const QTransform& transform)
{
    pen.setColor(KYBodyColorDefs().inq_edge_color(16));
    pen.setWidth(scaled_width(4.0));
    pen.setStyle(Qt::SolidLine);
    painter.setPen(pen);
    draw_shortened_line(inq_vertex_position(joint), joint, belly_button, belly_button_joint, painter, transform);
}

// --- Labels ------------------------------------------------------------------------

double KYBodyDrawSkeleton::inq_available_height() const
{
    // A positive member value takes precedence over the screen. With no screen the result is 0,
    // which inq_fade_alpha treats as no fading.
    if (available_height > 0.0)
        return available_height;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 0.0;
}

int KYBodyDrawSkeleton::inq_fade_alpha(const VRect& x, const VRect& y) const
{
    const double h = inq_available_height();
    if (!(h > 0.0))
        return 255;
    const double d = x.inq_dist(y);
    // For a height of 1000, boxes up to 20 apart give 0, 70 apart gives 127 and 120 or more gives
    // 255. Labels thus fade out before they touch.
    return static_cast<int>(255.0 * std::min(1.0, std::max(0.0, 10.0 * d / h - 0.2)));
}

VRect KYBodyDrawSkeleton::draw_label(QTextDocument* doc, const VPoint2D& point, QPainter& painter,
                                     const QTransform& transform, const QColor& background, double dx, double dy)
{
    if (!doc)
        return VRect();
    const QPoint a = transform.map(round_half_up(point));
    const double s = inq_screen_scale();
    // The offset is scaled by the screen only and added after mapping, so the label keeps its
    // distance from the joint at any zoom.
    const QPoint t = a + round_half_up(VPoint2D(dx * s, dy * s));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const int w = static_cast<int>(doc->textWidth());
    const int h = static_cast<int>(doc->size().height());
    const QRect box(t.x(), t.y(), w, h);
    painter.fillRect(box, QBrush(background, Qt::SolidPattern));
    // A nearly transparent background suppresses the text too, yet the box is still returned.
    // draw_joint_labels uses this with alpha 0 to measure a label without showing it.
    if (background.alpha() > 20) {
        painter.save();
        painter.translate(t);
        doc->drawContents(&painter);
        painter.restore();
    }
    return VRect(box);
}

// Outside placing, only the highlighted joint shows its drag text. While placing, the labels of
// the current joint are first measured invisibly and then drawn with an opacity that depends on
// the gaps between their boxes.
void KYBodyDrawSkeleton::draw_joint_labels(int joint, QPainter& painter, const QTransform& transform)
{
    const VPoint2D p = inq_vertex_position(joint);
    if (!placing) {
        if (highlit && hit_vertex == joint)
            draw_label(drag_labels[joint], p, painter, transform, QColor(30, 30, 30, 255), 14.0, -32.0);
        return;
    }
    if (joint != current_vertex)
        return;
    const bool has_previous = previous_vertex >= 0 && previous_vertex < no_joints;
    // The belly button is not read from the skeleton, so as the previous joint it takes its
    // position from the member.
    const VPoint2D q = has_previous && previous_vertex != belly_button_joint
                           ? skeleton.inq_vertex_position(previous_vertex)
                           : belly_button;
    const VPoint2D m = (q + p) * 0.5;
    QTextDocument* go_back =
        has_previous ? (previous_skipped ? skipped_go_back_labels : go_back_labels)[previous_vertex] : nullptr;
    // Null for a joint without a limb bone, which switches the bone hint off below. The hidden
    // text serves for measuring whichever text is shown later.
    QTextDocument* bone_hint = hidden_bone_labels[joint];
    const VRect r1 = draw_label(placement_labels[joint], p, painter, transform, QColor(30, 30, 30, 0), 14.0, -32.0);
    VRect r2, r3;
    if (has_previous)
        r2 = draw_label(go_back, q, painter, transform, QColor(90, 90, 90, 0), 14.0, -32.0);
    if (has_previous && bone_hint)
        r3 = draw_label(bone_hint, m, painter, transform, QColor(90, 90, 90, 0), 14.0, -32.0);
    // The go-back label gives way to the placement label, and the bone hint further down gives way
    // to the go-back label.
    if (has_previous)
        draw_label(go_back, q, painter, transform, QColor(90, 90, 90, inq_fade_alpha(r1, r2)), 14.0, -32.0);
    if (has_previous && bone_hint) {
        const int bone = bone_ending_at(joint);
        // A valid bone offers the key for marking it hidden, an invalid one the key for marking it
        // visible.
        QTextDocument* doc = inq_bone_valid(bone) ? hidden_bone_labels[joint] : visible_bone_labels[joint];
        draw_label(doc, m, painter, transform, QColor(90, 90, 90, inq_fade_alpha(r2, r3)), 14.0, -32.0);
    }
    // Drawn last and opaque, so the instruction for the current joint stays readable over the
    // others.
    draw_label(placement_labels[joint], p, painter, transform, QColor(30, 30, 30, 255), 14.0, -32.0);
}

VPoint2D KYBodyDrawSkeleton::inq_chest_posn() const
{
    // The mean of three points: a belly button at (50, 100) and shoulders at (20, 10) and (80, 10)
    // give (50, 40).
    return (belly_button + inq_vertex_position(3) + inq_vertex_position(6)) / 3.0;
}

bool KYBodyDrawSkeleton::inq_chest_flipped() const
{
    // The turning sense of right shoulder, left shoulder and belly button tells the sides apart;
    // swapping the shoulders reverses it. Clockwise selects the "back" label.
    return HLXVisionLib::VTriangle(inq_vertex_position(6), inq_vertex_position(3), belly_button).inq_clockwise();
}

void KYBodyDrawSkeleton::draw_chest_label(QPainter& painter, const QTransform& transform)
{
    // During a placement the label waits for the step of joint 3, the second shoulder to be
    // placed.
    if (placing && (current_vertex < 0 || current_vertex >= no_joints ||
                    placement_step[current_vertex] < placement_step[3]))
        return;
    QTextDocument* doc = chest_labels[inq_chest_flipped() ? 1 : 0];
    draw_chest_label(doc, inq_chest_posn(), painter, transform, QColor(30, 30, 30, 21));
}

void KYBodyDrawSkeleton::draw_chest_label(QTextDocument* doc, const VPoint2D& point, QPainter& painter,
                                          const QTransform& transform, const QColor&)
{
    if (!doc)
        return;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QPoint a = transform.map(round_half_up(point));
    const double w = doc->textWidth();
    painter.save();
    // Centred across the point with its top edge on it: a text 80 wide at x 200 starts at 160. The
    // colour argument has no effect here.
    painter.translate(static_cast<int>(a.x() - 0.5 * w), a.y());
    doc->drawContents(&painter);
    painter.restore();
}

void KYBodyDrawSkeleton::draw_belly_button(QPainter& painter, const QTransform& transform)
{
    const QColor c = KYBodyColorDefs().inq_vertex_color(belly_button_joint);
    const bool ring = highlit && hit_vertex == belly_button_joint;
    painter.setPen(QPen(QBrush(c), scaled_width(6.0)));
    painter.setBrush(QBrush(with_alpha(c, ring ? 0 : 255), Qt::SolidPattern));
    // A fixed radius that, unlike inq_radius, takes no account of size_factor or joint_scale.
    const double r = 12.0 * inq_screen_scale();
    const QPointF q = transform.map(belly_button.to_qpointf());
    painter.drawEllipse(QRectF(q.x() - r, q.y() - r, 2.0 * r, 2.0 * r));
    if (ring)
        draw_label(belly_button_label, belly_button, painter, transform, QColor(30, 30, 30, 255), 0.0, 0.0);
}

// --- Hits and drags ----------------------------------------------------------------

double KYBodyDrawSkeleton::inq_distance(const QPointF& point)
{
    // This test comes first, so without joints the result is the largest double even when editing
    // is off.
    if (!inq_has_joints())
        return std::numeric_limits<double>::max();
    if (!editable)
        return -1.0;
    hit_vertex = -1;
    double best = std::numeric_limits<double>::max();
    const VPoint2D p(point);
    for (int joint : hit_order) {
        const VPoint2D q = inq_vertex_position(joint);
        double d = std::hypot(p.x - q.x, p.y - q.y) - inq_radius(true, joint);
        // A point inside a circle gives a negative value, raised to 0. Overlapping circles
        // therefore tie, and the order of the list decides.
        if (!(d > 0.0))
            d = 0.0;
        if (d < best) {
            // While placing, only the current joint can be hit; a nearer one is passed over
            // without touching best.
            if (placing && joint != current_vertex)
                continue;
            hit_vertex = joint;
            best = d;
        }
    }
    return best;
}

void KYBodyDrawSkeleton::update(const QTransform& transform)
{
    repaint_rect(inq_bounds(transform));
}

void KYBodyDrawSkeleton::hit(const QTransform& transform)
{
    highlit = true;
    update(transform);
}

void KYBodyDrawSkeleton::unhit(const QTransform& transform)
{
    highlit = false;
    update(transform);
}

void KYBodyDrawSkeleton::start_drag(const QTransform&)
{
    // Drags move nothing while placing, so no copy is taken then.
    if (!placing)
        saved_skeleton = skeleton;
    dragging = true;
}

void KYBodyDrawSkeleton::drag(const QTransform& transform, const QPointF& point, bool)
{
    if (!placing) {
        // The belly button is written to its own member; any other joint must exist in the
        // skeleton before it is moved.
        if (hit_vertex == belly_button_joint)
            belly_button = VPoint2D(point);
        else if (hit_vertex >= 0 && hit_vertex < static_cast<int>(skeleton.inq_no_vertices()))
            skeleton.set_vertex_position(hit_vertex, VPoint2D(point));
    }
    update(transform);
}

void KYBodyDrawSkeleton::end_drag(const QTransform&)
{
    dragging = false;
}

void KYBodyDrawSkeleton::abort_drag(const QTransform& transform)
{
    update(transform);
    // start_drag took no copy while placing, so restoring one then would bring back an outdated
    // skeleton.
    if (!placing)
        skeleton = saved_skeleton;
    dragging = false;
    highlit = false;
    update(transform);
}
