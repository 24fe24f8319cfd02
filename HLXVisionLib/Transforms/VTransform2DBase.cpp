/*
 * Builds the shared behaviour of the plane transforms on two operations that a kind supplies:
 * apply for one point and compute for two 2 x N arrays. Point lists and arrays are mapped point by
 * point, and images are warped through triangles whose corners are mapped. The list and rectangle
 * estimators funnel into the array compute once pairs with an unset point are dropped.
 * compute_robust uses the transform itself as scratch space: each round overwrites it with a fit
 * to a random sample, and the best inlier mask decides the final state. The factory links kinds,
 * names and new objects.
 */
#include "HLXVisionLib/Transforms/VTransform2DBase.h"

#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/Processing/VWarpImage.h"
#include "HLXVisionLib/Transforms/VTransform2DAff.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSAff.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSSim.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "HLXVisionLib/Transforms/VTransform2DSupport.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

using namespace transform_detail;

namespace {

// Ties a kind to its two spellings. Input is lower-cased before it is compared with read, so read
// must be entirely lower case. Lower-casing written gives read in every row, so a name from
// inq_transform_name reads back as the same kind.
struct KindName {
    VTransformType type;
    const char* read;
    const char* written;
};

// Both name lookups search this table, while new_instance has its own switch: a new kind needs a
// row here and a case there.
const KindName kind_names[] = {
    {V_TRANSFORM_EUCLIDEAN, "euclidean", "Euclidean"},
    {V_TRANSFORM_SIMILARITY, "similarity", "Similarity"},
    {V_TRANSFORM_AFFINE, "affine", "Affine"},
    {V_TRANSFORM_PROJECTIVE, "projective", "Projective"},
    {V_TRANSFORM_MLS_EUCLIDEAN, "mls_euclidean", "MLS_Euclidean"},
    {V_TRANSFORM_MLS_AFFINE, "mls_affine", "MLS_Affine"},
    {V_TRANSFORM_MLS_SIMILARITY, "mls_similarity", "MLS_Similarity"},
};

const char* const no_min_points =
    "VTransform2DBase:: this type of transformation cannot be used with RANSAC without specifying min number of "
    "points \n";
const char* const robust_sizes = "VTransform2DBase::compute_robust -- the two points vectors must be the same size\n";
const char* const robust_arrays = "VTransform2DBase:: compute robust -- needs two 2 x I arrays of same size";

// The axis-aligned box from the smallest to the largest coordinates.
VRect bounding_box(const std::vector<VPoint2D>& points)
{
    VRect box;
    // The code below reads points[0], so an empty list returns the default-constructed box first.
    if (points.empty())
        return box;
    // Starting from the first point instead of zero keeps the origin from stretching the box.
    // Points (2, 5) and (8, 1) give x from 2 to 8 and y from 1 to 5, hence corner (2, 1), width 6
    // and height 4.
    double x0 = points[0].x, x1 = points[0].x, y0 = points[0].y, y1 = points[0].y;
    for (const VPoint2D& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    box.set_by_top_left(VPoint2D(x0, y0), x1 - x0, y1 - y0, 0);
    return box;
}

// True for an empty list as well, so empty input takes the unmasked path in the callers.
bool all_set(const std::vector<VPoint2D>& points)
{
    return std::all_of(points.begin(), points.end(), [](const VPoint2D& p) { return p.inq_is_set(); });
}

}  // namespace

// Being virtual, it lets the owner of an object from new_instance delete it through the base
// pointer.
VTransform2DBase::~VTransform2DBase() = default;

// --- Applying ----------------------------------------------------------------

VArray VTransform2DBase::apply_to_array(const VArray& a) const
{
    if (a.inq_is_empty() || !is_2xn(a)) {
        VWarn("VTransform2DBase::apply -- data must be 2xN");
        return VArray();
    }
    const unsigned int n = a.inq_no_cols();
    VArray out(2, n);
    for (unsigned int i = 0; i < n; ++i) {
        // The virtual apply does the mapping, so a kind gets this array version by defining its
        // point mapping alone. Column i of the result belongs to column i of the input.
        const VPoint2D q = apply(VPoint2D(a.inq_new(0, i), a.inq_new(1, i)));
        *out.inq_data_ptr(0, i) = q.x;
        *out.inq_data_ptr(1, i) = q.y;
    }
    return out;
}

std::vector<VPoint2D> VTransform2DBase::apply_to_vec(const std::vector<VPoint2D>& points) const
{
    std::vector<VPoint2D> out;
    out.reserve(points.size());
    // An unset point keeps its slot, so output i still matches input i. The image warps and the
    // inlier tests pair the two lists by index and rely on this.
    for (const VPoint2D& p : points)
        out.push_back(p.inq_is_set() ? apply(p) : VPoint2D(0, 0, false));
    return out;
}

VPoint2DVec VTransform2DBase::apply_to_point_vec(const VPoint2DVec& points) const
{
    // Answers an empty list before the pointer from inq_p_points is dereferenced.
    if (points.inq_no_points() == 0)
        return VPoint2DVec();
    return VPoint2DVec(apply_to_vec(*points.inq_p_points()));
}

VContourVec VTransform2DBase::apply_to_contour_vec(const VContourVec& contours) const
{
    VContourVec out;
    for (unsigned int i = 0; i < contours.inq_size(); ++i)
        out.push_back(apply_to_contour(contours[i]));
    return out;
}

VContour VTransform2DBase::apply_to_contour(const VContour& contour) const
{
    return VContour(apply_to_point_vec(contour.inq_point_vec()), false);
}

VArray VTransform2DBase::apply_to_image(const VArray& image) const
{
    // Under an affine map the frame stays the hull of its mapped corners, so four points are
    // enough to find the output box.
    std::vector<VPoint2D> corners = VRect(image).inq_corners();
    for (VPoint2D& c : corners)
        c = apply(c);
    // The overload taking a box is virtual, so a kind that replaces it also changes the result
    // here.
    return apply_to_image(image, bounding_box(corners));
}

VMesh VTransform2DBase::apply_to_mesh(VMesh& m) const
{
    // Must come before the copy: asking for the points with true brings m up to date, so the copy
    // and the mapped points describe the same vertices.
    const VPoint2DVec mapped = apply_to_point_vec(m.inq_point_vec(true));
    VMesh out(m);
    out.set_points(mapped);
    return out;
}

namespace {

const char* const empty_image_warning = "VTransform2DBase::apply to image -- image is empty\n";

}  // namespace

VArray VTransform2DBase::apply_to_image(const VArray& image, VRect box) const
{
    return apply_to_image(image, box, 20, 20, std::vector<VPoint2D>());
}

VImage VTransform2DBase::apply_to_image(const VImage& image, VRect box) const
{
    if (image.inq_is_empty()) {
        VWarn(empty_image_warning);
        return VImage();
    }
    // The grid and its mapped copy are matched by index, so the order of grid must not change
    // between the two uses.
    const std::vector<VPoint2D> grid = VPoint2D::grid_vector(VRect(image), 20, 20);
    return VWarpImage::non_linear_warp(image, grid, apply_to_vec(grid), box);
}

VArray VTransform2DBase::apply_to_image(const VArray& image, VRect box, unsigned int nx, unsigned int ny,
                                        std::vector<VPoint2D> extra) const
{
    if (image.inq_is_empty()) {
        VWarn(empty_image_warning);
        return VArray();
    }
    // Only these points go through the transform; the inside of each triangle follows its corners.
    // That reproduces an affine map exactly and approximates a curved one, more closely as nx and
    // ny grow.
    std::vector<VPoint2D> grid = VPoint2D::grid_vector(VRect(image), nx, ny);
    // The extra points join before the mapping, so the source and target lists stay equally long
    // and in the same order.
    grid.insert(grid.end(), extra.begin(), extra.end());
    return VWarpImage::non_linear_warp(image, VPoint2DVec(grid), VPoint2DVec(apply_to_vec(grid)), box);
}

VImage VTransform2DBase::apply_to_image(const VImage& image, VMesh& mesh, VRect box) const
{
    if (image.inq_is_empty()) {
        VWarn(empty_image_warning);
        return VImage();
    }
    const VPoint2DVec mapped = apply_to_point_vec(mesh.inq_point_vec(true));
    return VWarpImage::non_linear_warp(image, mesh, mapped, box);
}

VImage VTransform2DBase::apply_to_image(const VImage& image, VMesh& from, VMesh& to, VRect box) const
{
    if (image.inq_is_empty()) {
        VWarn(empty_image_warning);
        return VImage();
    }
    // The other mesh overload updates its mesh by calling inq_point_vec(true). Here from goes
    // straight to the warp, so it is updated explicitly.
    from.update_if_necessary();
    return VWarpImage::non_linear_warp(image, from, to.inq_point_vec(true), box);
}

VImage VTransform2DBase::apply_to_image(const VImage& image, VMesh& mesh, const std::vector<VPoint2D>& points_after,
                                        VRect box) const
{
    if (image.inq_is_empty()) {
        VWarn(empty_image_warning);
        return VImage();
    }
    // Point i is the target of vertex i, so a different count would leave vertices without a
    // target or points without a vertex.
    if (mesh.inq_no_vertices() != points_after.size()) {
        VWarn("VTransform2DBase::apply to image -- number of points in mesh and in vector points_after doesn't "
              "match\n");
        return VImage();
    }
    return VWarpImage::non_linear_warp(image, mesh, VPoint2DVec(points_after), box);
}

VArray VTransform2DBase::apply_to_image_clip(const VArray& image, VImageClipType clip) const
{
    const VRect frame(image);
    if (clip == V_CLIP_EXTERNAL)
        return apply_to_image(image, bounding_box(apply_to_vec(frame.inq_corners())));
    if (clip == V_CLIP_INTERNAL) {
        VWarn("VTrannsform2DAff::apply to image - internal clipping not yet implemented");
        return VArray();
    }
    // Uses the image's own frame as the output box, so the result covers the original area and
    // content mapped outside it is cut off.
    return apply_to_image(image, frame);
}

VArray VTransform2DBase::operator*(const VArray& p) const
{
    return VArray(apply(VPoint2D(p)));
}

// --- Computing ------------------------------------------------------------------

bool VTransform2DBase::compute(const VArray&, const VArray&)
{
    // The other compute overloads end here for a kind that does not override this one. They then
    // return false and the transform keeps its parameters.
    return false;
}

bool VTransform2DBase::compute(const std::vector<VPoint2D>& in, const std::vector<VPoint2D>& out)
{
    if (in.size() != out.size()) {
        VWarn("VTransform2DBase::compute -- the two points vectors must be the same size\n");
        return false;
    }
    // Fully set lists convert directly; the mask is built only when some point is unset.
    if (all_set(in) && all_set(out))
        return compute(VArray(in), VArray(out));
    // One mask serves both lists, so a pair leaves both together and the remaining columns still
    // correspond.
    const VArray mask = VPoint2D::inq_points_set_mask(in, out);
    return compute(VPoint2D::point_vector_to_masked_array(in, mask), VPoint2D::point_vector_to_masked_array(out, mask));
}

bool VTransform2DBase::compute(const VPoint2DVec& in, const VPoint2DVec& out)
{
    return compute(*in.inq_p_points(), *out.inq_p_points());
}

// Same estimator as compute, under a name that stays visible in a derived class whose own compute
// declarations hide the inherited overloads.
bool VTransform2DBase::compute_from_point_vector(const std::vector<VPoint2D>& in, const std::vector<VPoint2D>& out)
{
    return compute(in, out);
}

bool VTransform2DBase::compute_from_point_vector(const VPoint2DVec& in, const VPoint2DVec& out)
{
    return compute(*in.inq_p_points(), *out.inq_p_points());
}

bool VTransform2DBase::compute(const VRect& a, const VRect& b)
{
    // Corners are matched by their order in inq_corners, so both rectangles list them in the same
    // sequence.
    return compute(a.inq_corners(), b.inq_corners());
}

// A kind without its own weighted fit lands here, so weighted robust computation on it gives
// unweighted fits.
bool VTransform2DBase::compute_weighted(const VPoint2DVec& in, const VPoint2DVec& out, const VArray&)
{
    return compute(in, out);
}

// --- Robust computation -----------------------------------------------------------

unsigned int VTransform2DBase::robust_sample_size(unsigned int sample_size, unsigned int no_points) const
{
    // The default is filled in before the checks, so it is tested as well. For an affine transform
    // 0 becomes 3, which is accepted with 5 points and refused with 2. An explicit size is not
    // compared with the kind's minimum, so the caller must choose one its estimator can use.
    if (sample_size == 0)
        sample_size = inq_min_no_points();
    if (sample_size == 0) {
        VWarn(no_min_points);
        return 0;
    }
    // A sample needs that many distinct points.
    if (sample_size > no_points) {
        VWarn("VTransform2DBase::compute_robust -- sample size %u is larger than the number of points %u\n",
              sample_size, no_points);
        return 0;
    }
    return sample_size;
}

double VTransform2DBase::compute_robust(const VPoint2DVec* in, const VPoint2DVec* out, double inlier_distance,
                                        unsigned int no_iterations, unsigned int sample_size, const VArray* weights)
{
    // This overload does not filter, so points are expected to be set already, as the overload
    // taking references arranges. Surplus points in the longer list are never sampled.
    const unsigned int n = std::min(in->inq_no_points(), out->inq_no_points());
    sample_size = robust_sample_size(sample_size, n);
    if (sample_size == 0)
        return 0.0;
    VArray best_mask(1, n);
    unsigned int best_count = 0;
    VRandPerm perm;
    std::vector<unsigned int> sample(sample_size);
    for (unsigned int it = 0; it < no_iterations; ++it) {
        // The first sample_size entries of a fresh permutation are distinct indices, so no point
        // is drawn twice within a round.
        perm.initialise(n);
        for (unsigned int k = 0; k < sample_size; ++k)
            sample[k] = perm.inq(k);
        const VPoint2DVec sample_in = pick(*in, sample);
        const VPoint2DVec sample_out = pick(*out, sample);
        if (weights)
            compute_weighted(sample_in, sample_out, pick(*weights, sample));
        else
            compute(sample_in, sample_out);
        // Scores every point, not just the sample, against the transform fitted in this round.
        const std::vector<double> d = distances(apply_to_point_vec(*in), *out);
        VArray mask(1, n);
        unsigned int count = 0;
        for (unsigned int i = 0; i < n; ++i) {
            // Strict comparison: a point exactly inlier_distance away is not an inlier. The
            // version with tolerances accepts equality.
            if (d[i] < inlier_distance) {
                mask.inq_data_ptr()[i] = 1;
                ++count;
            }
        }
        // On a tie the earlier round wins, because only a larger count replaces the mask.
        if (count > best_count) {
            best_count = count;
            best_mask = mask;
        }
    }
    // The transform still holds the last round's sample fit, so each branch overwrites it. The
    // returned fraction does not show which branch ran: 2 inliers among 10 points give the
    // identity and 0.2.
    if (best_count < 3) {
        set_identity();
    } else if (weights) {
        compute_weighted(select(*in, best_mask), select(*out, best_mask), select(*weights, best_mask));
    } else {
        compute(select(*in, best_mask), select(*out, best_mask));
    }
    // n cannot be zero here, since robust_sample_size refuses a sample larger than the point
    // count.
    return static_cast<double>(best_count) / n;
}

double VTransform2DBase::compute_robust(const VPoint2DVec& in, const VPoint2DVec& out, double inlier_distance,
                                        unsigned int no_iterations, unsigned int sample_size, const VArray* weights)
{
    if (in.inq_no_points() != out.inq_no_points()) {
        VWarn(robust_sizes);
        return 0.0;
    }
    const std::vector<VPoint2D>& a = *in.inq_p_points();
    const std::vector<VPoint2D>& b = *out.inq_p_points();
    if (all_set(a) && all_set(b))
        return compute_robust(&in, &out, inlier_distance, no_iterations, sample_size, weights);
    const VArray mask = VPoint2D::inq_points_set_mask(a, b);
    const VPoint2DVec kept_in = select(in, mask);
    const VPoint2DVec kept_out = select(out, mask);
    // Weights that match the original points are cut down with the same mask, so weight i stays
    // with pair i. Weights of another length are passed on as they are.
    if (weights && weights->inq_no_elements() == in.inq_no_points()) {
        const VArray kept_weights = select(*weights, mask);
        return compute_robust(&kept_in, &kept_out, inlier_distance, no_iterations, sample_size, &kept_weights);
    }
    // The fraction counts the kept pairs only: with 10 pairs, 2 of them dropped and 6 inliers, the
    // result is 0.75.
    return compute_robust(&kept_in, &kept_out, inlier_distance, no_iterations, sample_size, weights);
}

double VTransform2DBase::compute_robust(const std::vector<VPoint2D>& in, const std::vector<VPoint2D>& out,
                                        double inlier_distance, unsigned int no_iterations, unsigned int sample_size,
                                        const VArray* weights)
{
    return compute_robust(VPoint2DVec(in), VPoint2DVec(out), inlier_distance, no_iterations, sample_size, weights);
}

double VTransform2DBase::compute_robust(const VArray& in, const VArray& out, double inlier_distance,
                                        unsigned int no_iterations, unsigned int sample_size, const VArray* weights)
{
    if (!is_2xn(in) || !in.inq_same_size(out)) {
        VWarn(robust_arrays);
        return 0.0;
    }
    // Refuses an unusable sample size before the point lists are built. The given sample_size is
    // passed on unchanged and resolved again in the called overload.
    if (robust_sample_size(sample_size, in.inq_no_cols()) == 0)
        return 0.0;
    const VPoint2DVec a(VPoint2D::array_to_point_vector(in));
    const VPoint2DVec b(VPoint2D::array_to_point_vector(out));
    return compute_robust(&a, &b, inlier_distance, no_iterations, sample_size, weights);
}

double VTransform2DBase::compute_robust(const VArray& in, const VArray& out, const VArray& tolerances,
                                        unsigned int no_iterations, unsigned int sample_size)
{
    if (!is_2xn(in) || !in.inq_same_size(out) || !in.inq_same_size(tolerances)) {
        VWarn(robust_arrays);
        return 0.0;
    }
    const unsigned int n = in.inq_no_cols();
    sample_size = robust_sample_size(sample_size, n);
    if (sample_size == 0)
        return 0.0;
    VArray best_mask(1, n);
    unsigned int best_count = 0;
    std::vector<VPoint2D> sample_in(sample_size), sample_out(sample_size);
    for (unsigned int it = 0; it < no_iterations; ++it) {
        const VRandPerm perm(n);
        for (unsigned int k = 0; k < sample_size; ++k) {
            const unsigned int c = perm.inq(k);
            sample_in[k] = VPoint2D(in.inq_new(0, c), in.inq_new(1, c));
            sample_out[k] = VPoint2D(out.inq_new(0, c), out.inq_new(1, c));
        }
        compute(sample_in, sample_out);
        const VArray mapped = apply_to_array(in);
        VArray mask(1, n);
        unsigned int count = 0;
        for (unsigned int i = 0; i < n; ++i) {
            // Each coordinate has its own limit. With tolerances 0.5 and 2, errors of 0.4 and 1.9
            // pass, while 0.6 and 0 fail on x.
            const bool x_in = std::fabs(out.inq_new(0, i) - mapped.inq_new(0, i)) <= tolerances.inq_new(0, i);
            const bool y_in = std::fabs(out.inq_new(1, i) - mapped.inq_new(1, i)) <= tolerances.inq_new(1, i);
            if (x_in && y_in) {
                mask.inq_data_ptr()[i] = 1;
                ++count;
            }
        }
        if (count > best_count) {
            best_count = count;
            best_mask = mask;
        }
        // No later sample can beat a mask holding every point, so the remaining rounds are
        // skipped.
        if (best_count == n)
            break;
    }
    // Refits from the columns of the best mask, because the transform holds the fit of the last
    // sample tried, which need not be the best one.
    compute(select_columns(in, best_mask), select_columns(out, best_mask));
    return static_cast<double>(best_count) / n;
}

double VTransform2DBase::compute_robust(const std::vector<VPoint2D>& in, const std::vector<VPoint2D>& out,
                                        const VArray& tolerances, unsigned int no_iterations,
                                        unsigned int sample_size)
{
    if (in.size() != out.size()) {
        VWarn(robust_sizes);
        return 0.0;
    }
    if (all_set(in) && all_set(out))
        return compute_robust(VArray(in), VArray(out), tolerances, no_iterations, sample_size);
    const VArray mask = VPoint2D::inq_points_set_mask(in, out);
    // Tolerances with one column per original point lose the same columns as the points. Any other
    // width goes through unchanged and must match the kept pairs, or the array overload refuses
    // the call.
    const VArray kept_tolerances =
        tolerances.inq_no_cols() == in.size() ? select_columns(tolerances, mask) : tolerances;
    return compute_robust(VPoint2D::point_vector_to_masked_array(in, mask),
                          VPoint2D::point_vector_to_masked_array(out, mask), kept_tolerances, no_iterations,
                          sample_size);
}

// --- Factory ------------------------------------------------------------------------

VTransform2DBase* VTransform2DBase::new_instance(VTransformType type)
{
    switch (type) {
    case V_TRANSFORM_EUCLIDEAN:
        return new VTransform2DEuc();
    case V_TRANSFORM_SIMILARITY:
        return new VTransform2DSim();
    case V_TRANSFORM_AFFINE:
        return new VTransform2DAff();
    case V_TRANSFORM_PROJECTIVE:
        return new VTransform2DProj();
    case V_TRANSFORM_MLS_EUCLIDEAN:
        return new VTransform2DMLSEuc();
    case V_TRANSFORM_MLS_AFFINE:
        return new VTransform2DMLSAff();
    case V_TRANSFORM_MLS_SIMILARITY:
        return new VTransform2DMLSSim();
    default:
        return nullptr;
    }
}

VTransform2DBase* VTransform2DBase::new_instance(const VString& name)
{
    // An unknown name therefore yields a Euclidean transform, not null.
    return new_instance(inq_transform_type(name));
}

VTransformType VTransform2DBase::inq_transform_type(const VString& name)
{
    const VString lower = name.inq_lower_case();
    for (const KindName& k : kind_names)
        if (lower == k.read)
            return k.type;
    return V_TRANSFORM_EUCLIDEAN;
}

VString VTransform2DBase::inq_transform_name(VTransformType type)
{
    for (const KindName& k : kind_names)
        if (type == k.type)
            return VString(k.written);
    // This text has no row in the table, so reading it back gives Euclidean.
    return VString("Unknown");
}

VTransform2DBase** VTransform2DBase::new_array(VTransformType type, unsigned int count)
{
    // The caller owns both levels: each element is released with delete, then the array itself
    // with delete[].
    VTransform2DBase** array = new VTransform2DBase*[count];
    for (unsigned int i = 0; i < count; ++i)
        array[i] = new_instance(type);
    return array;
}

}  // namespace HLXVisionLib
