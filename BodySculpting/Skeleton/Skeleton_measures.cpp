// Skeleton measures: bone lengths, the scale estimate kept with the
// skeleton, and joint-by-joint distances to another skeleton.
#include "BodySculpting/Skeleton/Skeleton.h"

#include "BodySculpting/Skeleton/SkeletonScaleEstimator.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <algorithm>
#include <cmath>

using namespace HLXVisionLib;

namespace BodySculpting {

namespace {

// The distances are given relative to a body of this length.
constexpr double reference_body_length = 170.0;

// Guards the loops that run over this skeleton's joints and read the other's by the same index. A
// larger other skeleton passes, and its further joints are ignored. The method name only goes into
// the warning.
bool enough_joints(const Skeleton& self, const Skeleton& other, const char* method)
{
    if (other.inq_no_vertices() >= self.inq_no_vertices())
        return true;
    VWarn("Skeleton::%s -- the other skeleton has fewer joints\n", method);
    return false;
}

}  // namespace

// One row per bone. An invalid bone keeps its row with length 0, so that row b still belongs to
// bone b.
VArray Skeleton::inq_bone_length_array() const
{
    const std::vector<SkeletonEdge*> bones = inq_edges();
    VArray lengths(static_cast<unsigned int>(bones.size()), 1);
    for (size_t b = 0; b < bones.size(); ++b)
        lengths.inq_data_ptr()[b] = bones[b]->valid ? bones[b]->inq_length() : 0.0;
    return lengths;
}

// Counts invalid bones too, unlike inq_bone_length_array. Without bones the result is 0.
double Skeleton::inq_max_bone_length() const
{
    double longest = 0.0;
    for (const SkeletonEdge* e : inq_edges())
        longest = std::max(longest, e->inq_length());
    return longest;
}

double Skeleton::inq_average_bone_length() const
{
    // The skeleton matcher and the curve statistics are tuned to this
    // measure: the last valid bone's length over the count of valid bones.
    double last = 0.0;
    int valid = 0;
    for (const SkeletonEdge* e : inq_edges())
        if (e->valid) {
            last = e->inq_length();
            ++valid;
        }
    return last / valid;
}

// Fits on first use and then returns the stored estimate. Moving joints through rescale, transform
// or translate does not clear it, so a caller needs refit = true to see the new positions. The
// reference is to the member itself: a later fit changes what the caller holds.
SkeletonScaleEstimate& Skeleton::inq_scale_estimate(bool refit)
{
    if (refit || scale_estimate.inq_is_empty())
        scale_estimate = SkeletonScaleEstimator().fit_scale(*this);
    return scale_estimate;
}

// Refreshes one bone's foreshortening from a new fit and keeps the rest of the stored estimate.
// With i = 4 only element 4 changes. If nothing is stored yet, the whole fit is taken and i is not
// looked at.
SkeletonScaleEstimate& Skeleton::udpate_scale_estimate(unsigned int i)
{
    const SkeletonScaleEstimate fitted = SkeletonScaleEstimator().fit_scale(*this);
    if (scale_estimate.inq_is_empty()) {
        scale_estimate = fitted;
        return scale_estimate;
    }
    // Both arrays are checked, as the stored one and the new one are each indexed by i below.
    if (i >= scale_estimate.foreshortening.inq_no_elements() || i >= fitted.foreshortening.inq_no_elements()) {
        VWarn("Skeleton::udpate_scale_estimate -- bone %u has no foreshortening\n", i);
        return scale_estimate;
    }
    scale_estimate.foreshortening.inq_data_ptr()[i] = fitted.foreshortening.inq_data_ptr()[i];
    return scale_estimate;
}

// The values are squared distances: joints 3 apart in x and 4 in y give 25. The two normalised
// variants below give plain distances.
VArray Skeleton::inq_vertex_dist(const Skeleton& other) const
{
    if (!enough_joints(*this, other, "inq_vertex_dist"))
        return VArray();
    const unsigned int n = inq_no_vertices();
    VArray d(n, 1);
    for (unsigned int i = 0; i < n; ++i)
        d.inq_data_ptr()[i] = inq_vertex(i)->position.inq_square_dist(other.inq_vertex(i)->position);
    return d;
}

// Maps image coordinates into the unit square, centred, with the longer side becoming 1 and the
// aspect ratio kept. In a 400 x 200 image the target is 1 x 0.5, so 40 pixels become 0.1. Changes
// points in place and returns the transform used.
VTransform2DSim Skeleton::normalise_point_vector(VPoint2DVec& points, double width, double height)
{
    // Written as a negated comparison so that NaN is refused too. The points then stay as they
    // were.
    if (!(width > 0.0) || !(height > 0.0)) {
        VWarn("Skeleton::normalise_point_vector -- the image size must be positive\n");
        return VTransform2DSim();
    }
    const VRect source(width, height);
    const VRect target = height < width ? VRect(VPoint2D(0.5, 0.5), 1.0, height / width, 0.0)
                                        : VRect(VPoint2D(0.5, 0.5), width / height, 1.0, 0.0);
    const VTransform2DSim sim(source, target);
    points = sim.apply(points);
    return sim;
}

VArray Skeleton::inq_normalised_vertex_dist(const Skeleton& other, double width, double height) const
{
    if (!enough_joints(*this, other, "inq_normalised_vertex_dist"))
        return VArray();
    // Copies, since normalise_point_vector overwrites its argument; both skeletons keep their
    // positions. Both sets go through the same mapping, so the distances are pixel distances over
    // the longer image side.
    VPoint2DVec mine = inq_vertex_position_vector();
    VPoint2DVec theirs = other.inq_vertex_position_vector();
    normalise_point_vector(mine, width, height);
    normalise_point_vector(theirs, width, height);
    const unsigned int n = inq_no_vertices();
    VArray d(n, 1);
    for (unsigned int i = 0; i < n; ++i)
        d.inq_data_ptr()[i] = mine.inq(i).inq_dist(theirs.inq(i));
    return d;
}

// Distances in units where this skeleton's body is 170 long. Only this skeleton's length is used
// for scaling, so exchanging the two skeletons can change the result.
VArray Skeleton::inq_body_length_normalised_vertex_dist(const Skeleton& other) const
{
    if (!enough_joints(*this, other, "inq_body_length_normalised_vertex_dist"))
        return VArray();
    // The body length is the sum of the six stretches between these joints, down the left leg
    // only. The joints are found by name, so a skeleton with other names gives an empty array.
    const char* const chain[7] = {"forehead", "chin", "chest", "pelvis", "left_hip", "left_knee", "left_ankle"};
    double body = 0.0;
    for (int k = 0; k + 1 < 7; ++k) {
        const SkeletonVertex* a = inq_vertex(VString(chain[k]));
        const SkeletonVertex* b = inq_vertex(VString(chain[k + 1]));
        if (a == nullptr || b == nullptr) {
            VWarn("Skeleton::inq_body_length_normalised_vertex_dist -- the skeleton lacks a joint of the body "
                  "length\n");
            return VArray();
        }
        body += a->position.inq_dist(b->position);
    }
    // The length is a divisor below; zero, NaN and infinity all end here. With a length of 680,
    // joints 20 apart give 20 * 170 / 680 = 5.
    if (!(body > 0.0) || !std::isfinite(body)) {
        VWarn("Skeleton::inq_body_length_normalised_vertex_dist -- the body has no length\n");
        return VArray();
    }
    const unsigned int n = inq_no_vertices();
    VArray d(n, 1);
    for (unsigned int i = 0; i < n; ++i)
        d.inq_data_ptr()[i] =
            inq_vertex(i)->position.inq_dist(other.inq_vertex(i)->position) * reference_body_length / body;
    return d;
}

}  // namespace BodySculpting
