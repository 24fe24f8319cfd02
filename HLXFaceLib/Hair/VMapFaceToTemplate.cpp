/*
 * Builds a mesh over the template once per pose, then bends it to each face so that pixels can be
 * warped either way between photograph and template. Building places the mean face, takes mesh
 * lines and flags from its numbered points, and prepares the moving-least-squares transform. Each
 * compute call fits a similarity, gives that transform new output control points and stores the
 * bent mesh in photograph coordinates, which the image warps then rasterise. Both directions write
 * the same after mesh, so an image warp must follow the compute call of its own direction, with no
 * other compute call between.
 */
#include "HLXFaceLib/Hair/VMapFaceToTemplate.h"

#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Processing/VWarpImage.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <initializer_list>

namespace HLXFaceLib {

using HLXVisionLib::VContour;
using HLXVisionLib::VFaceFeatures;
using HLXVisionLib::VLineSegment2D;
using HLXVisionLib::VWarpImage;

namespace {

constexpr int internal_count = 77;
// A full set has 77 internal points and 14 midpoints, so its highest index is 90 and fits the
// table. std::bitset::set throws std::out_of_range for an index of 128 or more.
constexpr int flag_table_size = 128;
using FlagTable = std::bitset<flag_table_size>;

// The bit mask of the indices, expanded ranges included.
FlagTable flags_of(std::initializer_list<std::pair<int, int>> ranges)
{
    // Both ends of a range are set, so a single point is written twice: {0, 0} sets bit 0 and {11,
    // 12} sets bits 11 and 12.
    FlagTable t;
    for (const auto& r : ranges)
        for (int i = r.first; i <= r.second; ++i)
            t.set(static_cast<std::size_t>(i));
    return t;
}

// Points hidden or unstable when the face turns its nose towards +x: the
// far side's jaw end and temple, brow, lid middles, eye centres, the nose's
// far side and the far mouth corner's lips, and the far jaw's extra points.
const FlagTable& three_quarters_invalid()
{
    // Switches off 36 of the 91 points and leaves 55 to drive the warp. Midpoints 86 and 87 go
    // because they touch point 11, which is off as well. The table is static because
    // build_template keeps a pointer to it while setting the flags.
    static const FlagTable t = flags_of({{0, 0}, {11, 12}, {24, 26}, {28, 29}, {38, 39}, {43, 45}, {48, 55},
                                         {58, 58}, {63, 73}, {86, 88}});
    return t;
}

// The mirror of the table above. The lips' part is taken through the flip
// table; the rest is listed.
const FlagTable& three_quarters_left_invalid()
{
    static const FlagTable t = [] {
        FlagTable f = flags_of({{0, 1}, {12, 12}, {17, 19}, {28, 29}, {33, 35}, {38, 39}, {48, 54}, {57, 58},
                                {77, 77}, {89, 90}});
        // Sets the mirror partners of lip points 63 to 73, the range the other table switches off.
        // Neither table reads the other, so a change to that range has to be made in both.
        for (int i = 63; i <= 73; ++i)
            f.set(static_cast<std::size_t>(VFaceFeatures::inq_stasm_internal_index_flipped(i)));
        return f;
    }();
    return t;
}

std::vector<int> indices_of(const FlagTable& t)
{
    std::vector<int> out;
    for (int i = 0; i < flag_table_size; ++i)
        if (t.test(static_cast<std::size_t>(i)))
            out.push_back(i);
    return out;
}

// The inclusive range a..b (descending when b < a) as an index list.
std::vector<int> range_of(int a, int b)
{
    std::vector<int> out;
    const int step = b < a ? -1 : 1;
    // The end test comes after the push, so a equal to b gives one index. With a = 15 and b = 13
    // the step is -1 and the result is 15, 14, 13.
    for (int i = a;; i += step) {
        out.push_back(i);
        if (i == b)
            break;
    }
    return out;
}

// The contour of the set points at the indices; empty, with a warning, when
// an index lies beyond the set.
VContour contour_of(const VPoint2DVec& p, const std::vector<int>& indices, bool closed)
{
    std::vector<VPoint2D> points;
    for (int i : indices) {
        if (i < 0 || static_cast<unsigned int>(i) >= p.inq_no_points()) {
            // One bad index drops the whole contour, not just its point, since joining the
            // neighbours of a gap would put a false edge into the mesh.
            VWarn("VMapFaceToTemplate::contour_of -- the point set has too few points for a mesh line\n");
            return VContour(closed);
        }
        points.push_back(p[static_cast<unsigned int>(i)]);
    }
    return VContour(points, closed);
}

std::vector<int> joined(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> out;
    for (const std::vector<int>& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

bool all_finite(const VPoint2DVec& p)
{
    for (unsigned int i = 0; i < p.inq_no_points(); ++i)
        if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y))
            return false;
    return true;
}

void add_contour(VLineSegment2DVec* lines, const VContour& c)
{
    lines->add(VLineSegment2DVec(c));
}

}  // namespace

VMapFaceToTemplate::VMapFaceToTemplate() : template_rect(VRect::image_rect(480, 640)) {}

VMapFaceToTemplate::VMapFaceToTemplate(const VRect& r) : template_rect(r) {}

// --- Point sets ---------------------------------------------------------------------

VPoint2DVec VMapFaceToTemplate::inq_extra_face_points(const VPoint2DVec& p)
{
    VPoint2DVec out;
    // The outline uses point numbers up to 15, so a shorter set gets no midpoints. It then fails
    // the count check in matching_points against a full template.
    if (p.inq_no_points() < 16)
        return out;
    const VContour outline = VFaceFeatures::inq_outer_face_contour_internal(p);
    const VLineSegment2DVec segments = outline.inq_line_segments();
    // Segment order fixes the numbering: appended to 77 points, the midpoint of segment i gets
    // index 77 + i. Segment 9, from point 10 to 11, becomes 86, the number used in the flag
    // tables.
    for (unsigned int i = 0; i < segments.inq_size(); ++i)
        out.push_back(segments[i].inq_point_at_prop_along(0.5));
    return out;
}

VPoint2DVec VMapFaceToTemplate::inq_image_points_for_warp(const VPoint2DVec& p)
{
    VPoint2DVec out(p);
    out += inq_extra_face_points(p);
    return out;
}

VPoint2DVec VMapFaceToTemplate::inq_valid_features(const VPoint2DVec& p) const
{
    VPoint2DVec out;
    // The shorter length bounds the loop, so a set without its extra points can be filtered too.
    // Before a template is built there are no flags and the result is empty.
    const std::size_t n = std::min<std::size_t>(p.inq_no_points(), valid.size());
    for (std::size_t i = 0; i < n; ++i)
        if (valid[i])
            out.push_back(p[static_cast<unsigned int>(i)]);
    return out;
}

std::vector<int> VMapFaceToTemplate::inq_invalid_points_three_quarters()
{
    return indices_of(three_quarters_invalid());
}

std::vector<int> VMapFaceToTemplate::inq_invalid_points_three_quarters_left()
{
    return indices_of(three_quarters_left_invalid());
}

// --- Mesh lines -----------------------------------------------------------------------

VLineSegment2DVec VMapFaceToTemplate::inq_mesh_lines_frontal(const VPoint2DVec& p)
{
    VLineSegment2DVec lines;
    if (p.inq_no_points() < static_cast<unsigned int>(internal_count)) {
        VWarn("VMapFaceToTemplate::inq_mesh_lines_frontal -- the point set has too few points for the mesh lines\n");
        return lines;
    }
    add_contour(&lines, VFaceFeatures::inq_left_eye_contour_internal(p));
    add_contour(&lines, VFaceFeatures::inq_right_eye_contour_internal(p));
    add_contour(&lines, VFaceFeatures::inq_left_eyebrow_contour_internal(p));
    add_contour(&lines, VFaceFeatures::inq_right_eyebrow_contour_internal(p));
    add_contour(&lines, VFaceFeatures::inq_nose_contour_internal(p));
    add_contour(&lines, VFaceFeatures::inq_mouth_contour_internal(p));
    add_contour(&lines, VFaceFeatures::inq_outer_face_contour_internal(p).inq_subdivide(2));
    return lines;
}

VLineSegment2DVec VMapFaceToTemplate::inq_mesh_lines_three_quarters(const VPoint2DVec& p)
{
    // The indices used below are all switched on in three_quarters_invalid, so mesh edges follow
    // only points that drive the warp. Keep the two in step when changing either.
    VLineSegment2DVec lines;
    add_contour(&lines, contour_of(p, range_of(30, 37), true));
    add_contour(&lines, contour_of(p, range_of(16, 21), true));
    // Runs 13, 14, 15, 1, ..., 10 and stays open: closing it would draw an edge across the far
    // side, where points 11 and 12 are off.
    add_contour(&lines, contour_of(p, joined({range_of(13, 15), range_of(1, 10)}), false).inq_subdivide(2));
    add_contour(&lines, contour_of(p, {59, 60, 61, 62, 74, 75, 76}, true));
    add_contour(&lines, contour_of(p, {56, 57}, false));
    add_contour(&lines, contour_of(p, {40, 41, 42, 46, 47}, true));
    add_contour(&lines, contour_of(p, {22, 23, 27}, true));
    return lines;
}

VLineSegment2DVec VMapFaceToTemplate::inq_mesh_lines_three_quarters_left(const VPoint2DVec& p)
{
    VLineSegment2DVec lines;
    add_contour(&lines, contour_of(p, range_of(40, 47), true));
    add_contour(&lines, contour_of(p, range_of(22, 27), true));
    // The mirrored outline runs 15, 14, 13, 11, ..., 2, leaving out points 1 and 12, which are off
    // in this pose, and stays open for the same reason.
    add_contour(&lines, contour_of(p, joined({range_of(15, 13), range_of(11, 2)}), false).inq_subdivide(2));
    add_contour(&lines, contour_of(p, {65, 64, 63, 62, 74, 73, 72}, true));
    add_contour(&lines, contour_of(p, {56, 55}, false));
    add_contour(&lines, contour_of(p, {30, 31, 32, 36, 37}, true));
    add_contour(&lines, contour_of(p, {21, 16, 20}, true));
    return lines;
}

// --- Templates -------------------------------------------------------------------------

void VMapFaceToTemplate::init_frontal_template(double eye_row_fraction, double eye_inset_fraction)
{
    place_mean_face(POSE_FRONTAL, eye_row_fraction, eye_inset_fraction);
}

void VMapFaceToTemplate::init_three_quarters_template(double eye_row_fraction, double eye_inset_fraction)
{
    place_mean_face(POSE_THREE_QUARTERS, eye_row_fraction, eye_inset_fraction);
}

void VMapFaceToTemplate::init_three_quarters_left_template(double eye_row_fraction, double eye_inset_fraction)
{
    place_mean_face(POSE_THREE_QUARTERS_LEFT, eye_row_fraction, eye_inset_fraction);
}

void VMapFaceToTemplate::place_mean_face(Pose pose, double r, double v)
{
    const double w = template_rect.width;
    const double h = template_rect.height;
    VPoint2DVec mean;
    VPoint2D a(v * w, r * h);
    VPoint2D b((1 - v) * w, r * h);
    if (pose == POSE_FRONTAL) {
        mean = VFaceFeatures::inq_mean_face_frontal_internal();
    } else {
        // The turned face's eyes sit off centre: the near eye's outer corner
        // keeps its inset, the far one comes in to fraction f (or 1 - f in
        // the mirror), then the pair is shifted so that twice its centre's
        // distance from the middle is made up.
        const double f = (0.5 - v) / 2 + 0.5;
        if (pose == POSE_THREE_QUARTERS) {
            mean = VFaceFeatures::inq_mean_face_right_internal();
            b = VPoint2D(f * w, r * h);
        } else {
            mean = VFaceFeatures::inq_mean_face_left_internal();
            a = VPoint2D((1 - f) * w, r * h);
        }
        // With w = 480 and v = 0.4, f is 0.55, so a.x = 192 and b.x = 264 with their centre at
        // 228. Then s = 2 * (240 - 228) = 24 moves them to 216 and 288. In the mirror the corners
        // start at 216 and 288, s is -24, and they end at 192 and 264.
        const double s = 2 * (w / 2 - (a.x + b.x) / 2);
        a = a + VPoint2D(s, 0);
        b = b + VPoint2D(s, 0);
    }
    // Nothing has been written yet, so returning here leaves any earlier template in force.
    if (mean.inq_no_points() != static_cast<unsigned int>(internal_count)) {
        VWarn("VMapFaceToTemplate::place_mean_face -- the mean face has not 77 points\n");
        return;
    }
    // Point 34 goes to a and point 44 to b; swapping the pair would turn the face upside down. One
    // of the two is switched off in each turned pose, but the flags only govern the warp, not this
    // placement.
    const VTransform2DSim place(mean[34], mean[44], a, b);
    build_template(place.apply(mean), pose, pose == POSE_FRONTAL ? 0.0 : 0.7);
}

void VMapFaceToTemplate::set_template_points(VPoint2DVec points, double clearance)
{
    // The frontal pose has no flag table, which is what leaves every flag on.
    build_template(points, POSE_FRONTAL, clearance);
}

void VMapFaceToTemplate::build_template(const VPoint2DVec& points, Pose pose, double clearance)
{
    template_points = inq_image_points_for_warp(points);
    VLineSegment2DVec lines;
    const FlagTable* off = nullptr;
    switch (pose) {
    case POSE_FRONTAL:
        lines = inq_mesh_lines_frontal(template_points);
        break;
    case POSE_THREE_QUARTERS:
        lines = inq_mesh_lines_three_quarters(template_points);
        off = &three_quarters_invalid();
        break;
    case POSE_THREE_QUARTERS_LEFT:
        lines = inq_mesh_lines_three_quarters_left(template_points);
        off = &three_quarters_left_invalid();
        break;
    }
    // One flag per template point, extra points included. The flags must be set before
    // inq_template_points is called below, because it filters by them.
    valid.assign(template_points.inq_no_points(), true);
    if (off)
        for (std::size_t i = 0; i < valid.size() && i < off->size(); ++i)
            if (off->test(i))
                valid[i] = false;
    meshes.create_meshes(template_rect, lines, clearance);
    mls = VTransform2DMLSAff();
    // Input and output control points start out equal, so there is no bend until a compute call
    // replaces the output ones. The turned template has 4 corners and 55 flagged points, 59 pairs
    // in all.
    mls.set_input_control_points(*corners_then(inq_template_points()).inq_p_points());
    mls.set_output_control_points(*corners_then(inq_template_points()).inq_p_points());
    mls.set_input_mesh_points(*meshes.inq_mesh_points_before().inq_p_points(), VRect());
    // Preprocessing comes last, once the input control points and mesh points are in place.
    // Compute calls change only the output control points, so it is not repeated for each face.
    // Changing the template points or the mesh means building again.
    mls.preprocess();
}

VPoint2DVec VMapFaceToTemplate::corners_then(const VPoint2DVec& points) const
{
    // Control points are paired by position, so input and output lists both have to be made here,
    // corners first. Callers pass only the face's points, so the corners never move and hold the
    // bend at the frame's edge.
    VPoint2DVec out(template_rect.inq_corners());
    out += points;
    return out;
}

// --- Slippage ----------------------------------------------------------------------

VPoint2DVec VMapFaceToTemplate::correct_outer_face_points_for_slippage(const VPoint2DVec& p) const
{
    VPoint2DVec out(p);
    const VContour outline = VFaceFeatures::inq_outer_face_contour_internal(p).inq_subdivide(2);
    if (outline.inq_no_points() < 2)
        return out;
    const unsigned int n = std::min(p.inq_no_points(), template_points.inq_no_points());
    // A jaw point can slide along the outline without changing the face's shape, so only its
    // distance from the outline should bend the mesh. Each such point is replaced by the outline's
    // nearest place to its template point, which removes the sliding part.
    for (unsigned int i = 1; i < n; ++i) {
        if (i > 15 && i < static_cast<unsigned int>(internal_count))
            continue;
        out[i] = outline.inq_closest_point(template_points[i]);
    }
    return out;
}

// --- Warps ---------------------------------------------------------------------------

bool VMapFaceToTemplate::matching_points(const char* caller, const VPoint2DVec& image_points,
                                         VPoint2DVec* q) const
{
    if (template_points.inq_no_points() == 0) {
        VWarn("VMapFaceToTemplate::%s -- no template has been initialised\n", caller);
        return false;
    }
    *q = inq_image_points_for_warp(image_points);
    // Flags and template points are matched to q by index, so the counts must be equal: 77 points
    // grow to 91, while 15 points stay 15 and are refused. Non-finite coordinates are tested
    // separately because they would spread through the fitted similarity into the mesh.
    if (q->inq_no_points() != template_points.inq_no_points() || !q->inq_all_points_set() || !all_finite(*q)) {
        VWarn("VMapFaceToTemplate::%s -- the face points (%u with their extra points) do not match the "
              "template's %u set points, or are not finite\n",
              caller, q->inq_no_points(), template_points.inq_no_points());
        return false;
    }
    return true;
}

bool VMapFaceToTemplate::compute_warp_to_template(const VPoint2DVec& image_points)
{
    VPoint2DVec q;
    if (!matching_points("compute_warp_to_template", image_points, &q))
        return false;
    // The similarity is fitted to the flagged points only, so hidden points cannot pull on
    // position, scale or roll.
    to_template.compute_from_point_vector(inq_valid_features(q), inq_template_points());
    // The whole set is mapped first, because the slippage step looks points up by their full
    // numbering; filtering before it would shift the indices. The flags are applied last, to match
    // the input control points.
    const VPoint2DVec moved = inq_valid_features(correct_outer_face_points_for_slippage(to_template.apply(q)));
    mls.set_output_control_points(*corners_then(moved).inq_p_points());
    const VPoint2DVec bent(mls.inq_output_mesh_points());
    // The bent points lie in the template frame, at the places of the face's own features there.
    // The inverse similarity takes them on into the photograph, where warp_image_to_template reads
    // its pixels.
    meshes.set_mesh_points_after(to_template.inq_inverse().apply(bent));
    return true;
}

VImage VMapFaceToTemplate::warp_image_to_template(const VImage& image) const
{
    return VWarpImage::non_linear_warp(image, meshes.inq_mesh_after(), meshes.inq_mesh_points_before(),
                                       template_rect);
}

bool VMapFaceToTemplate::compute_warp_to_image(const VRect& r, const VPoint2DVec& image_points)
{
    VPoint2DVec q;
    if (!matching_points("compute_warp_to_image", image_points, &q))
        return false;
    // No slippage step follows in this direction, so the full numbering is no longer needed and q
    // can be filtered at once.
    q = inq_valid_features(q);
    // Stored only after the points are accepted, so a refused call keeps the earlier rectangle
    // together with the earlier mesh.
    image_rect = r;
    to_image.compute_from_point_vector(inq_template_points(), q);
    // The face's points are brought back into the template frame because the transform's input
    // points and mesh live there. The bent mesh is then carried out to the photograph by to_image.
    mls.set_output_control_points(*corners_then(to_image.inq_inverse().apply(q)).inq_p_points());
    const VPoint2DVec bent(mls.inq_output_mesh_points());
    meshes.set_mesh_points_after(to_image.apply(bent));
    return true;
}

VImage VMapFaceToTemplate::warp_template_to_image(const VImage& template_image) const
{
    // The roles are the reverse of warp_image_to_template: the undistorted template mesh is the
    // source, and the output has the size given to compute_warp_to_image.
    return VWarpImage::non_linear_warp(template_image, meshes.inq_mesh_before(), meshes.inq_mesh_points_final(),
                                       image_rect);
}

bool VMapFaceToTemplate::inq_triangles_flipped()
{
    // The answer concerns the mesh of the latest successful compute call, whichever direction that
    // was.
    return meshes.inq_triangles_overlap();
}

}  // namespace HLXFaceLib
