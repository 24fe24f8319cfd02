// VImageAlignBase: the base of image alignment. An alignment owns one plane
// transform that its kinds fit to point correspondences between a source
// and a destination image; the base warps source images with it and
// measures how well a warped source matches the destination, by mean
// squared difference or by normalised cross-correlation, each optionally
// weighted by a map of the destination's size (one weight per pixel in
// layer 0).
//
// The measures return 1e30 after a warning when their inputs do not fit
// together (layers, sizes, weight map, no transform) and 1e300 when fewer
// samples than a third of the destination's elements were compared. They
// never change the alignment. Kinds are made by new_instance and owned by
// shared pointers.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VImageClipType.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "HLXVisionLib/Transforms/VTransform2DBase.h"
#include "HLXVisionLib/Transforms/VTransformType.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace HLXVisionLib {

class VXmlDoc;
class VXmlNode;

class VImageAlignBase : public VPipelineComponentBase
{
public:
    VImageAlignBase();
    ~VImageAlignBase() override;
    VImageAlignBase(const VImageAlignBase&) = delete;
    VImageAlignBase& operator=(const VImageAlignBase&) = delete;

    // "VImageAlignBase" for every kind.
    VString inq_component_name() const override;
    // The transform's own parameter element, or an empty element named
    // "Transform:empty" when there is no transform.
    VXmlNode write_params_to_xml(VXmlDoc& doc, VString name) override;
    // Hands the node to the transform; false with a warning without one.
    bool read_params_from_xml(const VXmlNode& node) override;

    // Fits the transform to the pairs (source point i onto destination
    // point i).
    virtual bool compute(std::vector<VPoint2D> source, std::vector<VPoint2D> destination) = 0;
    // Fits robustly, from the source points mapped by pre_transform when
    // one is given; the inlier fraction of the robust estimate.
    virtual double compute_robust(std::vector<VPoint2D> source, std::vector<VPoint2D> destination,
                                  VTransform2DBase* pre_transform) = 0;
    virtual std::vector<VPoint2D> inq_source_points() const = 0;
    virtual std::vector<VPoint2D> inq_destination_points() const = 0;

    // The image warped into the box around its mapped corners.
    VArray apply(const VArray& image) const;
    // The image warped into the given rectangle.
    virtual VArray apply(const VArray& image, VRect rect) const;
    // The image warped with the clip type of the transform's image warp.
    virtual VArray apply(const VArray& image, VImageClipType clip) const;

    // Pixel by pixel, without warping; a sample counts where both values
    // are above 0. Both images must have the same columns and rows.
    double compute_mean_sq_diff_simple(const VArray& source, const VArray& destination) const;
    double compute_mean_sq_diff_simple(const VArray& source, const VArray& destination, const VArray& weight) const;
    // The warped source against the destination.
    double compute_mean_sq_diff(const VArray& source, const VArray& destination) const;
    double compute_mean_sq_diff(const VArray& source, const VArray& destination, const VArray& weight) const;
    double compute_cross_corr(const VArray& source, const VArray& destination) const;
    double compute_cross_corr(const VArray& source, const VArray& destination, const VArray& weight) const;

    // The transform back to the identity, when there is one.
    void reset_transformation();
    // The points mapped by the transform (a moving-least-squares transform
    // through its mesh); the points themselves without a transform.
    std::vector<VPoint2D> map_points(const std::vector<VPoint2D>& points) const;
    // The owned transform; null before a kind has made one.
    const VTransform2DBase* inq_transform() const { return transform.get(); }

    // A new default alignment of the named kind (exact, case-sensitive
    // class name), or an empty pointer with a warning.
    static std::shared_ptr<VImageAlignBase> new_instance(const VString& type);
    // "VImageAlignRigid", "VImageAlignNonRigid".
    static std::vector<VString> inq_object_types();

protected:
    // The points mapped by t: a moving-least-squares transform moves them
    // as its mesh (its const mappings give their input back), the others
    // map them one by one.
    static std::vector<VPoint2D> mapped_by(VTransform2DBase& t, const std::vector<VPoint2D>& points);
    // Each layer of the image through warp (the image warps take one layer),
    // stacked again; empty when a layer comes back in another size.
    template <class Warp>
    static VArray warp_layers(const VArray& image, Warp warp)
    {
        if (image.inq_no_layers() <= 1)
            return warp(image);
        VArray out;
        for (unsigned int l = 0; l < image.inq_no_layers(); ++l) {
            const VArray layer = warp(image.inq_layer(l));
            if (l == 0)
                out = VArray(layer.inq_no_rows(), layer.inq_no_cols(), image.inq_no_layers());
            if (layer.inq_no_elements() != out.inq_no_pixels())
                return VArray();
            std::copy(layer.inq_data_ptr(), layer.inq_data_ptr() + layer.inq_no_elements(),
                      out.inq_data_ptr() + static_cast<size_t>(l) * out.inq_no_pixels());
        }
        return out;
    }
    // Takes ownership of t; the previous transform is deleted.
    void replace_transform(VTransform2DBase* t) { transform.reset(t); }

    // The direct fit both kinds share: a new transform of the type fitted
    // to the pairs, the pairs stored and the transform replaced; false with
    // "<who> -- cannot make a transform of this type" when the type makes
    // none (nothing changed).
    bool fit_direct(std::vector<VPoint2D> source, std::vector<VPoint2D> destination, VTransformType type,
                    const char* who, std::vector<VPoint2D>& kept_source, std::vector<VPoint2D>& kept_destination);

    // The robust fit both kinds share: a new transform of the type
    // estimated by random-sample consensus (from the source points mapped
    // by pre_transform when one is given), the pairs within the inlier
    // distance stored, and the transform replaced (refitted from the stored
    // untransformed pairs after a pre-transform). Point lists of unequal
    // lengths warn and give 0 with nothing changed.
    double fit_robust(const std::vector<VPoint2D>& source, const std::vector<VPoint2D>& destination,
                      const VTransform2DBase* pre_transform, VTransformType type, double inlier_distance,
                      unsigned int no_iterations, unsigned int sample_size, std::vector<VPoint2D>& kept_source,
                      std::vector<VPoint2D>& kept_destination);

    std::unique_ptr<VTransform2DBase> transform;

private:
    // The checks every measure makes; false after the warning.
    bool measure_inputs_valid(const VArray& source, const VArray& destination, const VArray* weight,
                              bool cross_corr, bool simple) const;
    double simple_sq_diff(const VArray& source, const VArray& destination, const VArray* weight) const;
    double warped_sq_diff(const VArray& source, const VArray& destination, const VArray* weight) const;
    double cross_corr(const VArray& source, const VArray& destination, const VArray* weight) const;
    // The source pixels whose mapped, rounded positions lie inside both the
    // warped image and the destination, as destination pixel indices.
    std::vector<unsigned int> overlap_pixels(const VArray& source, const VArray& warped,
                                             const VArray& destination) const;
};

}  // namespace HLXVisionLib
