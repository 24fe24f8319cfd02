/*
 * Computes the gradient maps once, in the constructor, and answers the descriptor queries from
 * them. The queries for several points go through map_for, which picks the stored maps or a
 * temporary mirrored copy, and write the values straight into one output column. set_fast_mode
 * alters the stored maps, so it belongs before the state is shared between threads.
 */
#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesStateSIFT.h"

#include "HLXVisionLib/Base/VWarn.h"

namespace HLXFaceLib {

using HLXVisionLib::VArray;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VTopoScaleSift;

VPoseIndexedFeaturesStateSIFT::VPoseIndexedFeaturesStateSIFT(const VImage& image, int requested)
    : VPoseIndexedFeaturesStateBase(image, requested), sift_map(std::make_shared<VTopoScaleSift>())
{
    if (image.inq_is_empty()) {
        VWarn("VPoseIndexedFeaturesStateSIFT::VPoseIndexedFeaturesStateSIFT -- empty image\n");
        // Replaces the requested width stored by the base, as no maps of that width exist.
        set_image_width(0);
        return;
    }
    bool is_new = false;
    const VImage used = resample_image(image, &is_new);
    // A crop 60 wide that was asked for 100 records 60, so points scaled by this width land on the
    // maps.
    set_image_width(int(used.inq_no_cols()));
    sift_map->compute(VArray(used));
    sift_map->bilinear_sampling = true;
}

VPoseIndexedFeaturesStateSIFT::~VPoseIndexedFeaturesStateSIFT() = default;

std::string VPoseIndexedFeaturesStateSIFT::inq_feature_type() const { return s_feature_type(); }

void VPoseIndexedFeaturesStateSIFT::set_fast_mode(bool) { sift_map->bilinear_sampling = false; }

const VTopoScaleSift& VPoseIndexedFeaturesStateSIFT::map_for(bool mirror,
                                                            std::unique_ptr<VTopoScaleSift>* holder) const
{
    // The mirrored copy is made anew for each call and owned by the caller's holder, which must
    // outlive the returned reference.
    if (!mirror)
        return *sift_map;
    *holder = std::make_unique<VTopoScaleSift>(*sift_map, true);
    return **holder;
}

VArray VPoseIndexedFeaturesStateSIFT::inq_descriptor(double x, double y, int size) const
{
    return sift_map->inq_descriptor(x, y, double(size));
}

VArray VPoseIndexedFeaturesStateSIFT::inq_descriptors(const VPoint2DVec& points, int size, bool mirror) const
{
    const unsigned L = unsigned(inq_descriptor_length()), n = points.inq_no_points();
    VArray out(n * L, 1);
    if (n == 0)
        return out;
    std::unique_ptr<VTopoScaleSift> mirrored;
    const VTopoScaleSift& map = map_for(mirror, &mirrored);
    double* data = out.inq_data_ptr();
    for (unsigned i = 0; i < n; ++i)
        map.calculate_descriptor(points[i].x, points[i].y, double(size), data + size_t(i) * L, 4, 1, nullptr);
    return out;
}

VArray VPoseIndexedFeaturesStateSIFT::inq_descriptors(const VPoint2DVec& points, int size, const VImage& mask,
                                                     bool mirror) const
{
    const unsigned L = unsigned(inq_descriptor_length()), n = points.inq_no_points();
    const size_t bytes = mask.inq_no_elements();
    // Without this check the mask pointer of the last points would run past the mask's end.
    if (bytes < size_t(n) * L) {
        VWarn("VPoseIndexedFeaturesStateSIFT::inq_descriptors -- mask of %u bytes is shorter than %u points of %u "
              "values\n",
              unsigned(bytes), n, L);
        return VArray();
    }
    const unsigned char* m = static_cast<const unsigned char*>(mask.inq_void_ptr());
    unsigned kept = 0;
    // The whole mask is counted, so the column's length depends on the mask alone and not on the
    // number of points.
    for (size_t i = 0; i < bytes; ++i)
        kept += m[i] != 0;
    VArray out(kept, 1);
    if (kept == 0 || n == 0)
        return out;
    std::unique_ptr<VTopoScaleSift> mirrored;
    const VTopoScaleSift& map = map_for(mirror, &mirrored);
    double* data = out.inq_data_ptr();
    unsigned w = 0;
    // The return value is the number of values written, so kept values are packed without gaps: if
    // point 0 keeps 100, point 1 starts at offset 100, while its mask bytes still start at 128.
    for (unsigned i = 0; i < n; ++i)
        w += unsigned(map.calculate_descriptor(points[i].x, points[i].y, double(size), data + w, 4, 1,
                                               m + size_t(i) * L));
    return out;
}

}  // namespace HLXFaceLib
