/*
 * Fits a 2D transform to point pairs, warps images and points with it, and scores how well a
 * warped source matches a destination. The state shared by these steps is transform: the fits
 * replace it, while warping, point mapping and the measures use it, so a fit has to come first.
 * Without one, images and points come back unchanged and the measures report failure. The warping
 * measures check their inputs, warp the source into the destination's rectangle, list the pixels
 * where both overlap and sum over those.
 */
#include "HLXVisionLib/Features/VImageAlignBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Features/VImageAlignNonRigid.h"
#include "HLXVisionLib/Features/VImageAlignRigid.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DMLSBase.h"

#include <algorithm>
#include <cmath>

namespace HLXVisionLib {

namespace {

// Scores for a comparison that could not be made. For the differences, where small is good, they
// rank behind any ordinary result; the correlation returns them too, so a caller looking for the
// largest value has to sort them out first.
const double kFailed = 1e30;
const double kSmallOverlap = 1e300;
const char* const kNoTransformApply =
    "ImageAlignBase::apply - transformation has not yet been computed, assuming identity\n";

// True when fewer samples were compared than a third of the destination's
// elements (integer arithmetic).
bool overlap_too_small(size_t samples, const VArray& destination, bool cross_corr)
{
    // Samples are counted per layer, as the elements are. A destination of 10 x 10 with one layer
    // gives 100 / 3 = 33, so 33 samples pass and 32 do not. Below 3 elements the limit is 0 and
    // even no sample passes; the callers' tests for a zero sum catch that case.
    if (samples >= destination.inq_no_elements() / 3)
        return false;
    VWarn(cross_corr ? "VImageAlignBase:: compute_cross_corr - images overlap by less than 1/3\n"
                     : "VImageAlignBase:: compute mean sq diff - images overlap by less than 1/3\n");
    return true;
}

}  // namespace

VImageAlignBase::VImageAlignBase() = default;

VImageAlignBase::~VImageAlignBase() = default;

VString VImageAlignBase::inq_component_name() const
{
    return VString("VImageAlignBase");
}

// new_instance accepts only names from this list, so a new type needs an entry here and a branch
// there.
std::vector<VString> VImageAlignBase::inq_object_types()
{
    return {VString("VImageAlignRigid"), VString("VImageAlignNonRigid")};
}

// A name has to be in the list and then match a branch in lower case. A listed name without a
// branch gives null without a warning.
std::shared_ptr<VImageAlignBase> VImageAlignBase::new_instance(const VString& type)
{
    const std::vector<VString> types = inq_object_types();
    if (std::find(types.begin(), types.end(), type) == types.end()) {
        VWarn("VImageAlign:: new instance -- proposed type is not valid\n");
        return nullptr;
    }
    const VString lower = type.inq_lower_case();
    if (lower == "vimagealignrigid")
        return std::make_shared<VImageAlignRigid>();
    if (lower == "vimagealignnonrigid")
        return std::make_shared<VImageAlignNonRigid>();
    return nullptr;
}

VXmlNode VImageAlignBase::write_params_to_xml(VXmlDoc& doc, VString name)
{
    // The name is used only when there is a transform; otherwise the node is always called
    // Transform:empty.
    if (transform)
        return transform->write_params_to_xml(doc, name);
    return VXmlNode(doc, "Transform:empty");
}

// The values are read into the transform already held, so one of the right type has to be created
// first. True means only that there was a transform to read into.
bool VImageAlignBase::read_params_from_xml(const VXmlNode& node)
{
    if (!transform) {
        VWarn("VImageAlignBase::read_params_from_xml -- transform has not been created\n");
        return false;
    }
    transform->read_params_from_xml(node);
    return true;
}

// The three overloads differ only in the call they pass to warp_layers. Their lambdas hold the
// transform by reference, so it must not be replaced while the warp runs.
VArray VImageAlignBase::apply(const VArray& image) const
{
    if (!transform) {
        VWarn(kNoTransformApply);
        return image;
    }
    const VTransform2DBase& t = *transform;
    return warp_layers(image, [&t](const VArray& layer) { return t.apply_to_image(layer); });
}

VArray VImageAlignBase::apply(const VArray& image, VRect rect) const
{
    // Without a transform the image comes back at its own size, not cut to rect, so a caller that
    // relies on the size has to check it, as the measures do.
    if (!transform) {
        VWarn(kNoTransformApply);
        return image;
    }
    const VTransform2DBase& t = *transform;
    return warp_layers(image, [&t, &rect](const VArray& layer) { return t.apply_to_image(layer, rect); });
}

VArray VImageAlignBase::apply(const VArray& image, VImageClipType clip) const
{
    // Here too the fallback returns the image as it came, and clip has no effect.
    if (!transform) {
        VWarn(kNoTransformApply);
        return image;
    }
    const VTransform2DBase& t = *transform;
    return warp_layers(image, [&t, clip](const VArray& layer) { return t.apply_to_image_clip(layer, clip); });
}

// An MLS transform maps the points it holds as its input mesh, so mapping overwrites the mesh of
// an earlier call. That is why t is not const; other transforms take the direct route.
std::vector<VPoint2D> VImageAlignBase::mapped_by(VTransform2DBase& t, const std::vector<VPoint2D>& points)
{
    if (VTransform2DMLSBase* mls = dynamic_cast<VTransform2DMLSBase*>(&t)) {
        mls->set_input_mesh_points(points, VRect());
        return mls->inq_output_mesh_points();
    }
    return t.apply_to_vec(points);
}

// Const for the aligner, yet with an MLS transform the mesh inside the transform changes. Without
// a transform the points return unchanged and no warning is given.
std::vector<VPoint2D> VImageAlignBase::map_points(const std::vector<VPoint2D>& points) const
{
    if (!transform)
        return points;
    return mapped_by(*transform, points);
}

// Fits to the whole point set without rejecting outliers. The vectors are taken by value, so a
// caller may pass the kept vectors themselves. If the type is unknown, the old transform and kept
// points stay as they were.
bool VImageAlignBase::fit_direct(std::vector<VPoint2D> source, std::vector<VPoint2D> destination,
                                 VTransformType type, const char* who, std::vector<VPoint2D>& kept_source,
                                 std::vector<VPoint2D>& kept_destination)
{
    VTransform2DBase* t = VTransform2DBase::new_instance(type);
    if (!t) {
        VWarn(VString(who) + VString(" -- cannot make a transform of this type\n"));
        return false;
    }
    // The fit has to run before the moves below, which empty source and destination. Even when it
    // fails, the new transform and points are stored and only the return value tells.
    const bool ok = t->compute(source, destination);
    kept_source = std::move(source);
    kept_destination = std::move(destination);
    replace_transform(t);
    return ok;
}

// Fits with outlier rejection, then collects the inliers itself by mapping the points again.
// Returns the value of compute_robust, or 0.0 with the old transform untouched when the sizes
// differ or the type is unknown. source and destination must not be the kept vectors, since those
// are cleared before the points are read again.
double VImageAlignBase::fit_robust(const std::vector<VPoint2D>& source, const std::vector<VPoint2D>& destination,
                                   const VTransform2DBase* pre_transform, VTransformType type,
                                   double inlier_distance, unsigned int no_iterations, unsigned int sample_size,
                                   std::vector<VPoint2D>& kept_source, std::vector<VPoint2D>& kept_destination)
{
    if (source.size() != destination.size()) {
        VWarn(inq_sub_component_name()
              + VString("::compute_robust -- the source and destination point vectors must be the same size\n"));
        return 0.0;
    }
    std::unique_ptr<VTransform2DBase> t(VTransform2DBase::new_instance(type));
    if (!t) {
        VWarn(inq_sub_component_name() + VString("::compute_robust -- cannot make a transform of this type\n"));
        return 0.0;
    }
    // With a pre_transform the robust fit sees points already moved close to the destination, so t
    // at first maps moved points, not source points.
    const std::vector<VPoint2D> moved = pre_transform ? pre_transform->apply_to_vec(source) : source;
    const double fraction =
        t->compute_robust(moved, destination, inlier_distance, no_iterations, sample_size, nullptr);
    kept_source.clear();
    kept_destination.clear();
    // Compares squared distances and saves the root. With inlier_distance = 3 the limit is 9: an
    // offset of (2, 2) gives 8 and is kept, (3, 0) gives 9 and is not.
    const double limit = inlier_distance * inlier_distance;
    const std::vector<VPoint2D> mapped = mapped_by(*t, moved);
    for (size_t i = 0; i < source.size() && i < mapped.size(); ++i) {
        if (!source[i].inq_is_set() || !destination[i].inq_is_set())
            continue;
        const VPoint2D& p = mapped[i];
        const double dx = p.x - destination[i].x, dy = p.y - destination[i].y;
        if (dx * dx + dy * dy < limit) {
            // The original point is kept, not the moved one, because the refit below needs it.
            kept_source.push_back(source[i]);
            kept_destination.push_back(destination[i]);
        }
    }
    // Refits from the original source points to the destination, so that the stored transform
    // includes the effect of pre_transform and can be applied to the source directly. The returned
    // fraction is still that of the robust fit.
    if (pre_transform)
        t->compute(kept_source, kept_destination);
    // Stored last, so that the early returns above leave the previous transform in use.
    transform = std::move(t);
    return fraction;
}

// Keeps the transform object and its type and sets only its values; where there is none, none is
// made.
void VImageAlignBase::reset_transformation()
{
    if (transform)
        transform->set_identity();
}

// Gatekeeper of the measures; cross_corr only selects the wording of the warnings. The weight map
// must match the destination because it is read at destination pixel positions, with one plane
// serving the layers in common.
bool VImageAlignBase::measure_inputs_valid(const VArray& source, const VArray& destination, const VArray* weight,
                                           bool cross_corr, bool simple) const
{
    if (weight
        && (weight->inq_no_cols() != destination.inq_no_cols() || weight->inq_no_rows() != destination.inq_no_rows()
            || weight->inq_is_empty())) {
        VWarn(cross_corr ? "ImageAlignBase::compute_cross_corr - weight map does not match destinatinon image\n"
                         : "ImageAlignBase::compute_mean_sq_diff - weight map does not match destination image\n");
        return false;
    }
    if (source.inq_no_layers() != destination.inq_no_layers()) {
        VWarn(cross_corr ? "ImageAlignBase::compute_cross_corr - source and destination images do not have the same "
                           "number of layers\n"
                         : "ImageAlignBase::computer_mean_sq_diff - source and destination images do not have the "
                           "same number of layers\n");
        return false;
    }
    // The pixel-by-pixel comparison reads the destination at the source's
    // positions.
    if (simple
        && (source.inq_no_cols() != destination.inq_no_cols() || source.inq_no_rows() != destination.inq_no_rows())) {
        VWarn("ImageAlignBase::compute_mean_sq_diff_simple - source and destination images do not have the same "
              "size\n");
        return false;
    }
    // This holds for the simple difference as well, although it compares the images without
    // warping.
    if (!transform) {
        VWarn(cross_corr ? "ImageAlignBase::compute_cross_corr - transformation has not yet been computed\n"
                         : "ImageAlignBase::compute mean_sq_diff - transformation has not yet been computed\n");
        return false;
    }
    return true;
}

// The public overloads without a weight pass null, which makes each sample count as 1.
double VImageAlignBase::compute_mean_sq_diff_simple(const VArray& source, const VArray& destination) const
{
    return simple_sq_diff(source, destination, nullptr);
}

double VImageAlignBase::compute_mean_sq_diff_simple(const VArray& source, const VArray& destination,
                                                    const VArray& weight) const
{
    return simple_sq_diff(source, destination, &weight);
}

double VImageAlignBase::compute_mean_sq_diff(const VArray& source, const VArray& destination) const
{
    return warped_sq_diff(source, destination, nullptr);
}

double VImageAlignBase::compute_mean_sq_diff(const VArray& source, const VArray& destination,
                                             const VArray& weight) const
{
    return warped_sq_diff(source, destination, &weight);
}

double VImageAlignBase::compute_cross_corr(const VArray& source, const VArray& destination) const
{
    return cross_corr(source, destination, nullptr);
}

double VImageAlignBase::compute_cross_corr(const VArray& source, const VArray& destination,
                                           const VArray& weight) const
{
    return cross_corr(source, destination, &weight);
}

// Weighted mean of squared differences at equal positions, without the transform. Layers lie one
// after another, so pixel i of layer l is at l * plane + i. Pairs (3, 1) with weight 2 and (5, 4)
// with weight 1 give (8 + 1) / 3 = 3.
double VImageAlignBase::simple_sq_diff(const VArray& source, const VArray& destination, const VArray* weight) const
{
    if (!measure_inputs_valid(source, destination, weight, false, true))
        return kFailed;
    const unsigned int C = source.inq_no_cols(), R = source.inq_no_rows(), L = source.inq_no_layers();
    const size_t plane = static_cast<size_t>(C) * R;
    const double* s = source.inq_data_ptr();
    const double* d = destination.inq_data_ptr();
    const double* w = weight ? weight->inq_data_ptr() : nullptr;
    size_t samples = 0;
    double sum = 0.0, weights = 0.0;
    for (unsigned int l = 0; l < L; ++l)
        for (size_t i = 0; i < plane; ++i) {
            const double a = s[l * plane + i], b = d[l * plane + i];
            // Only samples positive in both images count, so 0 is treated as no data. The negated
            // test drops NaN too.
            if (!(a > 0.0 && b > 0.0))
                continue;
            const double wi = w ? w[i] : 1.0;
            sum += wi * (a - b) * (a - b);
            weights += wi;
            ++samples;
        }
    // Tested before the weights, so that too few samples give the overlap score even when their
    // weights sum to 0.
    if (overlap_too_small(samples, destination, false))
        return kSmallOverlap;
    if (!(weights != 0.0)) {
        VWarn("ImageAlignBase::compute_mean_sq_diff_simple - the weights of the compared samples sum to 0\n");
        return kFailed;
    }
    return sum / weights;
}

// Maps each source pixel position through the transform and returns the destination indices it
// lands on. Several source pixels can round to the same index, which is then listed, and later
// counted, more than once; where the transform enlarges, destination pixels in between are not
// listed.
std::vector<unsigned int> VImageAlignBase::overlap_pixels(const VArray& source, const VArray& warped,
                                                          const VArray& destination) const
{
    std::vector<VPoint2D> grid;
    grid.reserve(source.inq_no_pixels());
    for (unsigned int y = 0; y < source.inq_no_rows(); ++y)
        for (unsigned int x = 0; x < source.inq_no_cols(); ++x)
            grid.emplace_back(x, y);
    std::vector<unsigned int> pixels;
    const unsigned int C = destination.inq_no_cols();
    for (VPoint2D p : map_points(grid)) {
        p.round();
        // The range test has to come before the casts, which are undefined for negative positions.
        // In a destination 10 wide, (3, 2) becomes 2 * 10 + 3 = 23.
        if (p.inq_in_image(warped) && p.inq_in_image(destination))
            pixels.push_back(static_cast<unsigned int>(p.y) * C + static_cast<unsigned int>(p.x));
    }
    return pixels;
}

double VImageAlignBase::warped_sq_diff(const VArray& source, const VArray& destination, const VArray* weight) const
{
    if (!measure_inputs_valid(source, destination, weight, false, false))
        return kFailed;
    // Warping into the destination's rectangle gives both arrays the same layout, so one index
    // serves both. The size check that follows guards this before any data is read.
    const VArray warped = apply(source, VRect(destination));
    if (warped.inq_no_layers() != destination.inq_no_layers() || warped.inq_no_cols() != destination.inq_no_cols()
        || warped.inq_no_rows() != destination.inq_no_rows()) {
        VWarn("ImageAlignBase::compute_mean_sq_diff - the warped source does not cover the destination\n");
        return kFailed;
    }
    const std::vector<unsigned int> pixels = overlap_pixels(source, warped, destination);
    const size_t plane = destination.inq_no_pixels();
    const double* a = warped.inq_data_ptr();
    const double* b = destination.inq_data_ptr();
    const double* w = weight ? weight->inq_data_ptr() : nullptr;
    size_t samples = 0;
    double sum = 0.0, weights = 0.0;
    // Unlike in the simple difference, values of 0 count here, as the overlap comes from the
    // mapped positions. A pixel adds one sample and one weight per layer.
    for (unsigned int p : pixels)
        for (unsigned int l = 0; l < destination.inq_no_layers(); ++l) {
            const double diff = a[l * plane + p] - b[l * plane + p];
            const double wi = w ? w[p] : 1.0;
            sum += wi * diff * diff;
            weights += wi;
            ++samples;
        }
    if (overlap_too_small(samples, destination, false))
        return kSmallOverlap;
    if (!(weights != 0.0)) {
        VWarn("ImageAlignBase::compute_mean_sq_diff - the weights of the compared samples sum to 0\n");
        return kFailed;
    }
    return sum / weights;
}

// Correlation with the mean taken per layer but the sums pooled over the layers, so a constant
// brightness offset in a layer cancels. For a = 1, 2, 3 and b = 2, 4, 6 the means are 2 and 4, saa
// = 2, sbb = 8 and sab = 4, giving 4 / 4 = 1.
double VImageAlignBase::cross_corr(const VArray& source, const VArray& destination, const VArray* weight) const
{
    if (!measure_inputs_valid(source, destination, weight, true, false))
        return kFailed;
    const VArray warped = apply(source, VRect(destination));
    if (warped.inq_no_layers() != destination.inq_no_layers() || warped.inq_no_cols() != destination.inq_no_cols()
        || warped.inq_no_rows() != destination.inq_no_rows()) {
        VWarn("ImageAlignBase::compute_cross_corr - the warped source does not cover the destination\n");
        return kFailed;
    }
    const std::vector<unsigned int> pixels = overlap_pixels(source, warped, destination);
    const size_t plane = destination.inq_no_pixels();
    const double* w = weight ? weight->inq_data_ptr() : nullptr;
    size_t samples = 0;
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (unsigned int l = 0; l < destination.inq_no_layers(); ++l) {
        const double* a = warped.inq_data_ptr() + l * plane;
        const double* b = destination.inq_data_ptr() + l * plane;
        double ma = 0.0, mb = 0.0, weights = 0.0;
        // The means need a pass of their own, since the deviations in the second pass are taken
        // from them.
        for (unsigned int p : pixels) {
            const double wi = w ? w[p] : 1.0;
            ma += wi * a[p];
            mb += wi * b[p];
            weights += wi;
        }
        // Counted before the weight test: the overlap check is about shared pixels, whatever their
        // weights.
        samples += pixels.size();
        // A layer without overlap (or without weight there) has no means
        // and adds nothing.
        if (!(weights != 0.0))
            continue;
        ma /= weights;
        mb /= weights;
        for (unsigned int p : pixels) {
            const double wi = w ? w[p] : 1.0;
            const double da = a[p] - ma, db = b[p] - mb;
            saa += wi * da * da;
            sbb += wi * db * db;
            sab += wi * da * db;
        }
    }
    if (overlap_too_small(samples, destination, true))
        return kSmallOverlap;
    // Taking the roots separately keeps the product in range where saa * sbb would overflow. One
    // flat side is enough to make it 0, and the test below then avoids dividing by 0. Weights that
    // sum to 0 in each layer end there too, with 0.0 rather than the failure score.
    const double denominator = std::sqrt(sbb) * std::sqrt(saa);
    // No variance on either side: nothing correlates.
    if (!(denominator > 0.0))
        return 0.0;
    return sab / denominator;
}

}  // namespace HLXVisionLib
