// VKeypointMatcher: pairs the keypoint descriptors of a first set with those
// of a second. For each first descriptor, mapped by an optional transform
// into the second set's frame, every second descriptor strictly inside the
// window of half-sizes (x_tolerance, y_tolerance) is a candidate; the best
// (lowest index among equals) is accepted when its strength exceeds ratio
// times the runner-up's. Strengths are negated distances: minus the Hamming
// distance for bit strings, minus the L1 distance for real values.
//
//   VKeypointMatcher m;
//   m.match(left, right);   // m.first_points[i] <-> m.second_points[i]
//
// A candidate of another kind or length than the first descriptor (bit
// string against real values, 32 bytes against 64) is no candidate: its
// strength is -1e20. The Hamming distance counts whole 64-bit words of the
// shorter string: bytes past the last whole word are not compared, strings
// under 8 bytes have distance 0.
//
// Component: settings element "VKeypointMatcher" with "x_tolerance" and
// "y_tolerance" (50 each); two searchable parameters of those names with the
// candidates 50, 100, 200, 300, 400.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VKeypointDescriptor.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"

#include <vector>

namespace HLXVisionLib {

class VTransform2DBase;

class VKeypointMatcher : public VPipelineComponentBase
{
public:
    // The strength of a descriptor outside the window, or not comparable.
    static constexpr double no_candidate = -1e20;

    VKeypointMatcher();
    ~VKeypointMatcher() override;

    VString inq_component_name() const override { return "VKeypointMatcher"; }
    VString inq_sub_component_name() const override { return "VKeypointMatcher"; }
    unsigned int inq_opt_no_params() override { return 2; }
    bool register_opt_parameters() override;
    bool update_from_opt_parameters() override;
    VXmlNode write_config_to_xml(VXmlDoc& doc) override;
    bool read_config_from_xml(const VXmlNode& node) override;

    void set_tol_dist(double x_tol, double y_tol);

    // match with the identity.
    void match(const std::vector<VKeypointDescriptor>& first, const std::vector<VKeypointDescriptor>& second);
    // Replaces first_points, second_points and strengths by the accepted
    // pairs, in first-set order. transform maps first-set positions into the
    // second set's frame.
    void match(const std::vector<VKeypointDescriptor>& first, const std::vector<VKeypointDescriptor>& second,
               const VTransform2DBase* transform);

    // out (one entry per second descriptor, sized by the caller): the strength
    // of d against each second descriptor inside the window, no_candidate
    // elsewhere.
    void compute_match_strength(const VKeypointDescriptor& d, const std::vector<VKeypointDescriptor>& second,
                                VArray* out, const VTransform2DBase* transform) const;
    // Minus the Hamming distance when a is a bit string, else the L1
    // strength; no_candidate when b is of another kind or length.
    double compute_match_strength(const VKeypointDescriptor& a, const VKeypointDescriptor& b) const;
    // Minus the Hamming distance over whole 64-bit words (0 when either is
    // not a byte string).
    int compute_match_strength_hamming(const VKeypointDescriptor& a, const VKeypointDescriptor& b) const;
    // Minus the sum of absolute differences; both descriptors must be arrays
    // of doubles of one shape, anything else throws std::bad_cast.
    double compute_match_strength_l1(const VKeypointDescriptor& a, const VKeypointDescriptor& b) const;

    double x_tolerance = 50.0;
    double y_tolerance = 50.0;
    VPoint2DVec first_points;
    VPoint2DVec second_points;
    VArray strengths;
    double strength_scale = 1.0;
    double ratio = 0.8;

private:
    // The strength of a against b for the loop: never throws.
    double strength_of(const VKeypointDescriptor& a, const VKeypointDescriptor& b) const;
};

}  // namespace HLXVisionLib
