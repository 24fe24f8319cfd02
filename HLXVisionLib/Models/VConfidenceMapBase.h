// VConfidenceMapBase: the evidence a shape fit sees for one shape point. A
// concrete map answers how confident a detector is that the point lies at
// an image position, and keeps a short list of candidate positions
// (estimates), each a 2-D Gaussian over (x, y) in image coordinates. The
// base keeps the estimates, the map rectangle (in the map's own frame) and
// the similarity that places the map in the image, and answers the queries
// over the estimates; the values come from the concrete map.
//
// The confidence inq_confidence(p) is what the fits take the logarithm of:
// a concrete map keeps it strictly positive everywhere a fit may look,
// including outside its rectangle. Derived maps that override one overload
// of initialise or inq_confidence bring the others back with a
// using-declaration.
//
// No locks: reblur rewrites the map's values, so a map is not queried while
// it is re-blurred.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <vector>

namespace HLXVisionLib {

class VConfidenceMapBase
{
public:
    VConfidenceMapBase();
    virtual ~VConfidenceMapBase();

    // Sets the rectangle and the placement and prepares the map.
    virtual void initialise(const VRect& rect, const VTransform2DSim& map_to_image) = 0;
    // The image position of the highest confidence.
    virtual VPoint2D inq_max_position() const = 0;
    // The confidence at an image position; what the flag selects is the
    // concrete map's (every caller here passes false).
    virtual double inq_confidence(const VPoint2D& p, bool flag) const = 0;
    // The confidence the fits take the logarithm of: above 0.
    virtual double inq_confidence(const VPoint2D& p) const = 0;
    // Resets the values, keeping the estimates.
    virtual void clear_map() = 0;
    // inq_confidence(p, flag) at (x, y), marked set.
    virtual double inq_confidence(double x, double y, bool flag) const;
    // inq_confidence(p, false) at inq_max_position().
    virtual double inq_max_confidence() const;
    // Adds one Gaussian's contribution to the values; the estimates stay.
    virtual void add_gaussian_to_map(const VProbModelMVarGauss& g) = 0;
    // clear_map, then one Gaussian of covariance sigma^2 I at the mean of
    // every estimate, in list order.
    virtual void reblur(double sigma);

    // initialise(rect, identity).
    void initialise(const VRect& rect);
    // The map rectangle placed in the image.
    VRect inq_confidence_rect() const;
    unsigned int inq_no_estimates() const { return static_cast<unsigned int>(estimates.size()); }
    // The mean of estimate i; out of range warns and gives (0, 0) unset.
    VPoint2D inq_estimate_position(unsigned int i) const;
    // A copy of estimate i; out of range warns and gives an empty Gaussian.
    VProbModelMVarGauss inq_estimate(unsigned int i) const;
    // inq_confidence(mean of estimate i, false); out of range warns and
    // gives 1e-20.
    double inq_estimate_confidence(unsigned int i) const;
    // The mean of the estimate nearest to p, the earliest on ties; without
    // estimates a warning and (0, 0) unset.
    VPoint2D inq_nearest_estimate(VPoint2D p) const;

protected:
    std::vector<VProbModelMVarGauss> estimates;
    VRect map_rect;
    VTransform2DSim map_to_image;
};

}  // namespace HLXVisionLib
