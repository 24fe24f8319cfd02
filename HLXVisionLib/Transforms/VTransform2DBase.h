// VTransform2DBase: the interface of the plane transforms. Every kind maps
// one point (apply), reports its kind and computes itself from two 2 x N
// coordinate arrays (row 0 x, row 1 y, column i point i); the interface
// builds the point-list, array and image mappings, the estimators over
// point lists and rectangles and random-sample consensus on top of these.
//
// A transform computed from (input, output) correspondences maps the input
// onto the output. Unset points pass through every mapping unchanged and
// take no part in estimates. Transforms are plain unlocked values; the
// robust estimators draw from the calling thread's generator (VSRand).
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VImageClipType.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransformType.h"

#include <vector>

namespace HLXVisionLib {

class VMesh;
class VXmlDoc;

class VTransform2DBase
{
public:
    VTransform2DBase() = default;
    virtual ~VTransform2DBase();

    virtual void set_identity() = 0;
    // Exact test; the interface answers false.
    virtual bool inq_is_identity() const { return false; }
    virtual VTransformType inq_type() const = 0;
    virtual VPoint2D apply(const VPoint2D& p) const = 0;

    // A 2 x N array of at most two dimensions, each column mapped as a set
    // point; anything else warns and gives an empty array.
    virtual VArray apply_to_array(const VArray& a) const;
    // Set points mapped; unset ones become an unset (0, 0).
    virtual std::vector<VPoint2D> apply_to_vec(const std::vector<VPoint2D>& points) const;
    virtual VPoint2DVec apply_to_point_vec(const VPoint2DVec& points) const;
    // Each contour as apply_to_contour gives it, in order.
    virtual VContourVec apply_to_contour_vec(const VContourVec& contours) const;
    // The contour of the mapped points, always open: the closed flag is
    // not carried over.
    virtual VContour apply_to_contour(const VContour& contour) const;
    // A copy of the mesh (brought up to date first) whose points are the
    // mesh's points mapped; m keeps its own.
    VMesh apply_to_mesh(VMesh& m) const;

    // The image warped into the axis-aligned box around its mapped frame.
    virtual VArray apply_to_image(const VArray& image) const;
    // The image warped into the output box, whose first corner becomes
    // pixel (0, 0). The interface warps through a mesh: a 20 x 20 grid of
    // points over the image's frame, triangulated, each triangle drawn onto
    // the triangle of the mapped points. An empty image warns and gives an
    // empty one.
    virtual VArray apply_to_image(const VArray& image, VRect box) const;
    virtual VImage apply_to_image(const VImage& image, VRect box) const;
    // The same with an nx x ny grid and the extra points behind it.
    virtual VArray apply_to_image(const VArray& image, VRect box, unsigned int nx, unsigned int ny,
                                  std::vector<VPoint2D> extra) const;
    // The image warped from the mesh's triangles (the mesh brought up to
    // date) onto the mesh's points mapped by this transform.
    virtual VImage apply_to_image(const VImage& image, VMesh& mesh, VRect box) const;
    // From the first mesh onto the points of the second; the transform takes
    // no part.
    virtual VImage apply_to_image(const VImage& image, VMesh& from, VMesh& to, VRect box) const;
    // From the mesh onto the given points, one per mesh vertex (another
    // count warns and gives an empty image); the transform takes no part.
    virtual VImage apply_to_image(const VImage& image, VMesh& mesh, const std::vector<VPoint2D>& points_after,
                                  VRect box) const;
    // 1: the box around the mapped frame; 2: refused; other values: the
    // image's own frame.
    virtual VArray apply_to_image_clip(const VArray& image, VImageClipType clip) const;

    // A new element of doc with the parameters; the name is not used.
    virtual VXmlNode write_params_to_xml(VXmlDoc& doc, VString name) const = 0;
    virtual bool read_params_from_xml(const VXmlNode& node) = 0;

    // The kind's own estimator; the interface computes nothing.
    virtual bool compute(const VArray& in, const VArray& out);
    // Pairs with an unset point are left out, then the array estimator.
    virtual bool compute(const std::vector<VPoint2D>& in, const std::vector<VPoint2D>& out);
    virtual bool compute(const VPoint2DVec& in, const VPoint2DVec& out);
    virtual bool compute_from_point_vector(const std::vector<VPoint2D>& in, const std::vector<VPoint2D>& out);
    virtual bool compute_from_point_vector(const VPoint2DVec& in, const VPoint2DVec& out);
    // The corners of a onto the corners of b (corner 1, 2, 4, 3).
    virtual bool compute(const VRect& a, const VRect& b);
    // The interface ignores the weights.
    virtual bool compute_weighted(const VPoint2DVec& in, const VPoint2DVec& out, const VArray& weights);
    // The sample size of robust computation; 0 for kinds it does not suit.
    virtual unsigned int inq_min_no_points() const { return 0; }

    // Random-sample consensus: the fraction of points that ended as
    // inliers (0 on a refused call); the transform is computed from the
    // inliers, or is the identity when fewer than 3 were found. A sample
    // size of 0 means inq_min_no_points(); one above the number of points
    // is refused with the transform unchanged. Weights, when given, are one
    // per point.
    double compute_robust(const VPoint2DVec* in, const VPoint2DVec* out, double inlier_distance,
                          unsigned int no_iterations, unsigned int sample_size, const VArray* weights);
    double compute_robust(const VPoint2DVec& in, const VPoint2DVec& out, double inlier_distance,
                          unsigned int no_iterations, unsigned int sample_size, const VArray* weights);
    double compute_robust(const std::vector<VPoint2D>& in, const std::vector<VPoint2D>& out, double inlier_distance,
                          unsigned int no_iterations, unsigned int sample_size, const VArray* weights);
    double compute_robust(const VArray& in, const VArray& out, double inlier_distance, unsigned int no_iterations,
                          unsigned int sample_size, const VArray* weights);
    // Per-coordinate tolerances (a 2 x N array): a column is an inlier when
    // both of its coordinates are within their tolerance.
    double compute_robust(const VArray& in, const VArray& out, const VArray& tolerances, unsigned int no_iterations,
                          unsigned int sample_size);
    double compute_robust(const std::vector<VPoint2D>& in, const std::vector<VPoint2D>& out,
                          const VArray& tolerances, unsigned int no_iterations, unsigned int sample_size);

    // The array read as one point, mapped, as a 2 x 1 array.
    VArray operator*(const VArray& p) const;

    // --- Factory ------------------------------------------------------------
    // A new identity transform of the kind, owned by the caller; null for a
    // kind this library does not make.
    static VTransform2DBase* new_instance(VTransformType type);
    static VTransform2DBase* new_instance(const VString& name);
    // Lower-cased and looked up; an unknown name reads as Euclidean.
    static VTransformType inq_transform_type(const VString& name);
    static VString inq_transform_name(VTransformType type);
    // count owning pointers to new identity transforms; null entries for a
    // kind new_instance does not make.
    static VTransform2DBase** new_array(VTransformType type, unsigned int count);

protected:
    VTransform2DBase(const VTransform2DBase&) = default;
    VTransform2DBase& operator=(const VTransform2DBase&) = default;

private:
    // Checks the sample size against the kind and the point count; 0 when
    // the call is refused.
    unsigned int robust_sample_size(unsigned int sample_size, unsigned int no_points) const;
};

}  // namespace HLXVisionLib
