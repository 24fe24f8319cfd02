/*
 * Matches two sets of keypoint descriptors by brute force inside a position window. For each
 * descriptor of the first set, match fills a column of strengths against the whole second set,
 * takes the best and accepts it only if it beats the runner-up by the ratio test. Strengths are
 * negated distances, so 0 is a perfect match and larger is better. Accepted pairs end up in
 * strengths, first_points and second_points, which share one order and are replaced by each call.
 */
#include "HLXVisionLib/Features/VKeypointMatcher.h"

#include "HLXVisionLib/Base/VProcessUtilities.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>

namespace HLXVisionLib {

namespace {

bool same_shape(const VArrayBase& a, const VArrayBase& b)
{
    return a.inq_no_rows() == b.inq_no_rows() && a.inq_no_cols() == b.inq_no_cols()
           && a.inq_no_layers() == b.inq_no_layers() && a.inq_no_elements() == b.inq_no_elements();
}

}  // namespace

VKeypointMatcher::VKeypointMatcher() = default;

VKeypointMatcher::~VKeypointMatcher() = default;

bool VKeypointMatcher::register_opt_parameters()
{
    no_opt_params = inq_opt_no_params();
    opt_params.resize(no_opt_params);
    const double tolerances[] = {50, 100, 200, 300, 400};
    opt_params[0].initialise("x_tolerance", VArray(tolerances, 1, 5));
    opt_params[1].initialise("y_tolerance", VArray(tolerances, 1, 5));
    return true;
}

bool VKeypointMatcher::update_from_opt_parameters()
{
    if (opt_params.size() < 2)
        return true;
    opt_params[0].inq_current_val(&x_tolerance);
    opt_params[1].inq_current_val(&y_tolerance);
    return true;
}

VXmlNode VKeypointMatcher::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VKeypointMatcher");
    node.add_property("x_tolerance", x_tolerance);
    node.add_property("y_tolerance", y_tolerance);
    return node;
}

bool VKeypointMatcher::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("x_tolerance", &x_tolerance);
    node.inq_prop_val("y_tolerance", &y_tolerance);
    return true;
}

void VKeypointMatcher::set_tol_dist(double x_tol, double y_tol)
{
    x_tolerance = x_tol;
    y_tolerance = y_tol;
}

// Counts differing bits eight bytes at a time and negates the count: 64-byte strings take 8 words,
// and strings differing in 4 bits give -4. Bytes after the last full word are not compared, so 20
// bytes use only the first 16.
int VKeypointMatcher::compute_match_strength_hamming(const VKeypointDescriptor& a, const VKeypointDescriptor& b) const
{
    const VArrayBase* da = a.inq_descriptor();
    const VArrayBase* db = b.inq_descriptor();
    if (!da || !db || da->inq_type() != 'c' || db->inq_type() != 'c')
        return 0;
    const size_t words = std::min(da->inq_no_elements(), db->inq_no_elements()) / 8;
    const unsigned char* pa = static_cast<const unsigned char*>(da->inq_void_ptr());
    const unsigned char* pb = static_cast<const unsigned char*>(db->inq_void_ptr());
    int distance = 0;
    for (size_t w = 0; w < words; ++w) {
        std::uint64_t wa, wb;
        // memcpy reads the word without requiring the byte data to be aligned for 64-bit access.
        std::memcpy(&wa, pa + 8 * w, 8);
        std::memcpy(&wb, pb + 8 * w, 8);
        distance += __builtin_popcountll(wa ^ wb);
    }
    return -distance;
}

// Negated sum of absolute differences: {1, 5} against {2, 3} gives -(1 + 2) = -3. Unlike the
// Hamming version it throws when a descriptor is not a VArray or the shapes differ.
double VKeypointMatcher::compute_match_strength_l1(const VKeypointDescriptor& a, const VKeypointDescriptor& b) const
{
    const VArray* da = dynamic_cast<const VArray*>(a.inq_descriptor());
    const VArray* db = dynamic_cast<const VArray*>(b.inq_descriptor());
    if (!da || !db || !same_shape(*da, *db))
        throw std::bad_cast();
    const double* pa = da->inq_data_ptr();
    const double* pb = db->inq_data_ptr();
    double sum = 0;
    for (unsigned int i = 0; i < da->inq_no_elements(); ++i)
        sum += std::fabs(pa[i] - pb[i]);
    return -sum;
}

// Screens a pair before choosing the distance, and turns a mismatch into no_candidate. This
// matters because match calls it inside an OpenMP loop, which an exception must not leave, and the
// L1 routine throws on differing shapes.
double VKeypointMatcher::strength_of(const VKeypointDescriptor& a, const VKeypointDescriptor& b) const
{
    const VArrayBase* da = a.inq_descriptor();
    const VArrayBase* db = b.inq_descriptor();
    if (!da || !db || a.hamming_flag != b.hamming_flag || da->inq_type() != db->inq_type()
        || da->inq_no_elements() != db->inq_no_elements())
        return no_candidate;
    if (a.hamming_flag)
        return da->inq_type() == 'c' ? compute_match_strength_hamming(a, b) : no_candidate;
    if (da->inq_type() != 'd' || !same_shape(*da, *db))
        return no_candidate;
    return compute_match_strength_l1(a, b);
}

double VKeypointMatcher::compute_match_strength(const VKeypointDescriptor& a, const VKeypointDescriptor& b) const
{
    return strength_of(a, b);
}

void VKeypointMatcher::compute_match_strength(const VKeypointDescriptor& d,
                                              const std::vector<VKeypointDescriptor>& second, VArray* out,
                                              const VTransform2DBase* transform) const
{
    // The window is measured in the second set's frame, so the first point is mapped there
    // beforehand; a null transform leaves it as it is.
    const VPoint2D p = transform ? transform->apply(VPoint2D(d.x, d.y)) : VPoint2D(d.x, d.y);
    const size_t n = std::min(second.size(), static_cast<size_t>(out->inq_no_elements()));
    double* o = out->inq_data_ptr();
    // Each entry starts as no_candidate, so partners outside the window, or output rows beyond the
    // second set, cannot carry a value from an earlier use of the array.
    for (size_t j = 0; j < out->inq_no_elements(); ++j)
        o[j] = no_candidate;
    for (size_t j = 0; j < n; ++j)
        if (x_tolerance > std::fabs(second[j].x - p.x) && y_tolerance > std::fabs(second[j].y - p.y))
            o[j] = strength_of(d, second[j]);
}

void VKeypointMatcher::match(const std::vector<VKeypointDescriptor>& first,
                             const std::vector<VKeypointDescriptor>& second)
{
    VTransform2DEuc identity;
    identity.set_identity();
    match(first, second, &identity);
}

void VKeypointMatcher::match(const std::vector<VKeypointDescriptor>& first,
                             const std::vector<VKeypointDescriptor>& second, const VTransform2DBase* transform)
{
    const int n = static_cast<int>(first.size());
    const unsigned int m = static_cast<unsigned int>(second.size());
    std::vector<VPoint2D> firsts(first.size());
    std::vector<VPoint2D> seconds(first.size());
    VArray mask = VArray::zeros_array(static_cast<unsigned int>(n), 1);
    VArray found = VArray::zeros_array(static_cast<unsigned int>(n), 1);
    // Also protects the read of second[0] below, whose descriptor length sets the strength scale
    // for all pairs.
    if (m > 0 && n > 0) {
        const double length = second[0].inq_descriptor_length() * strength_scale;
        // One column per thread, allocated once and reused, since compute_match_strength
        // overwrites it completely. The lower bound of 1 keeps the modulo below from dividing by
        // zero.
        std::vector<VArray> scratch(static_cast<size_t>(std::max(1, VInqMaxThreads())));
        for (VArray& s : scratch)
            s = VArray::zeros_array(m, 1);
        double* mask_data = mask.inq_data_ptr();
        double* found_data = found.inq_data_ptr();
#pragma omp parallel for schedule(static)
        // Iterations write only to slot i of the result arrays, so no lock is needed and the
        // results keep the order of the first set.
        for (int i = 0; i < n; ++i) {
            VArray& s = scratch[static_cast<size_t>(omp_get_thread_num()) % scratch.size()];
            compute_match_strength(first[static_cast<size_t>(i)], second, &s, transform);
            const double* v = s.inq_data_ptr();
            unsigned int b = 0;
            for (unsigned int j = 1; j < m; ++j)
                if (v[j] > v[b])
                    b = j;
            double runner_up = no_candidate;
            for (unsigned int j = 0; j < m; ++j)
                if (j != b && v[j] > runner_up)
                    runner_up = v[j];
            // Both sides are normally negative, so a ratio below 1 raises the bar. With 0.8 and a
            // runner-up of -40 the bar is -32: a best of -20 passes, -35 fails. Two perfect
            // matches fail as well, because 0 > 0 is false.
            if (v[b] > ratio * runner_up) {
                const VKeypointDescriptor& d = first[static_cast<size_t>(i)];
                // The original position is stored, not the transformed one used for the window.
                // Nothing reserves second[b], so several first descriptors may share a partner.
                firsts[static_cast<size_t>(i)] = VPoint2D(d.x, d.y, d.set_flag);
                seconds[static_cast<size_t>(i)] = VPoint2D(second[b].x, second[b].y);
                mask_data[i] = 1;
                // Maps strength to a score: 0 gives 1, and a strength of -length gives exp(-1),
                // about 0.37.
                found_data[i] = length != 0 ? std::exp(v[b] / length) : 1.0;
            }
        }
    }
    const double* accepted = mask.inq_data_ptr();
    // If nothing was accepted, the results are emptied, so those of an earlier call do not linger.
    if (n > 0 && std::any_of(accepted, accepted + n, [](double v) { return v != 0; })) {
        // The same mask filters all three arrays, which keeps entry k of each on the same pair.
        found.rows(mask);
        strengths = found;
        first_points = VPoint2DVec(firsts).inq(mask);
        second_points = VPoint2DVec(seconds).inq(mask);
    } else {
        strengths = VArray();
        first_points = VPoint2DVec();
        second_points = VPoint2DVec();
    }
}

}  // namespace HLXVisionLib
