/*
 * Computes a one-layer skin mask that matches the given picture pixel for pixel. A region is
 * trimmed to whole pixels and cut out, the cut is shrunk to a size the network takes, and the
 * answer is enlarged again and pasted into a zero picture. An empty rectangle skips the cutting
 * and sends the whole picture the same way. A session must have been allocated before the network
 * is reached, while a picture too small to feed comes back as an empty image that
 * compute_skin_mask turns into zeros.
 */
#include "BodySculpting/Estimation/VBodySkinDetectionTF.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace BodySculpting {

using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

namespace {

const double kMaxNetworkSide = 400.0;

}  // namespace

VBodySkinDetectionTF::VBodySkinDetectionTF(const HLXVisionLib::VString& graph_path) : VTensorflowModelBase(graph_path)
{
}

VBodySkinDetectionTF::~VBodySkinDetectionTF() = default;

// For 1000 x 750 the scale is 0.4, giving 400 x 300 and, after rounding down to multiples of 8,
// 400 x 296. A very thin picture can end with a side of 0: 1000 x 15 scales to a height of 6,
// which rounds to 0, and callers must check for that.
void VBodySkinDetectionTF::inq_network_input_size(unsigned w, unsigned h, unsigned* fed_w, unsigned* fed_h)
{
    const double longer = std::max(w, h);
    const double s = longer > 0 ? std::min(1.0, kMaxNetworkSide / longer) : 1.0;
    *fed_w = unsigned(std::floor(w * s)) / 8 * 8;
    *fed_h = unsigned(std::floor(h * s)) / 8 * 8;
}

VImage VBodySkinDetectionTF::inference(const VImage& image) const
{
    check_session();
    std::vector<NetworkTensor> outputs;
    const NetworkStatus status = session->run({{input_layer, s_vimage_to_tensor(image)}}, {output_layer}, {}, &outputs);
    if (!status.ok())
        throw std::runtime_error(status.error_message());
    if (outputs.empty())
        throw std::runtime_error("The skin network gave no output");
    return s_tensor_to_vimage(outputs[0]);
}

VImage VBodySkinDetectionTF::whole_mask(const VImage& image) const
{
    unsigned w = 0, h = 0;
    inq_network_input_size(image.inq_no_cols(), image.inq_no_rows(), &w, &h);
    if (w == 0 || h == 0)
        return VImage();
    // The two sides are rounded separately, so the fed picture may be slightly distorted; resizing
    // the answer to the original columns and rows undoes this.
    const VImage answer = inference(image.inq_fast_resize(w, h)).inq_fast_resize(image.inq_no_cols(), image.inq_no_rows());
    if (answer.inq_no_layers() <= 1)
        return answer;
    // One layer: the first channel the network answers.
    VImage layer0(answer.inq_no_rows(), answer.inq_no_cols(), 1);
    // Copying from the start of the data takes the first channel because the layers are stored one
    // after another.
    std::copy(answer.inq_data_ptr(), answer.inq_data_ptr() + layer0.inq_no_elements(), layer0.inq_data_ptr());
    return layer0;
}

VImage VBodySkinDetectionTF::compute_skin_mask(const VImage& image, const VRect& rect) const
{
    VImage zero(image.inq_no_rows(), image.inq_no_cols(), 1);
    if (rect.inq_is_empty()) {
        const VImage mask = whole_mask(image);
        if (mask.inq_no_elements() == 0) {
            VWarn("VBodySkinDetectionTF::compute_skin_mask -- the picture is too small for the skin network\n");
            return zero;
        }
        return mask;
    }
    // The region on whole pixels inside the picture.
    const VRect inside = rect.inq_intersection(VRect(image));
    // Rounding inwards keeps the region within the rectangle: x from 10.3 to 50.7 becomes 11 to
    // 50, so the centre is 30.5 and the width 39.
    const double x0 = std::ceil(inside.inq_min_x()), y0 = std::ceil(inside.inq_min_y());
    const double x1 = std::floor(inside.inq_max_x()), y1 = std::floor(inside.inq_max_y());
    // The negated comparisons also reject NaN bounds, and a sliver that holds no whole pixel step
    // ends here as well.
    if (inside.inq_is_empty() || !(x1 > x0) || !(y1 > y0)) {
        VWarn("VBodySkinDetectionTF::compute_skin_mask -- the region misses the picture\n");
        return zero;
    }
    const VRect region(VPoint2D((x0 + x1) / 2, (y0 + y1) / 2), x1 - x0, y1 - y0, 0.0);
    const VImage cut = image.inq_cut_out_rect(region);
    const VImage mask = whole_mask(cut);
    if (mask.inq_no_elements() == 0) {
        VWarn("VBodySkinDetectionTF::compute_skin_mask -- the region is too small for the skin network\n");
        return zero;
    }
    // whole_mask answers at the size of the cut, so the mask fits the region it was taken from;
    // the pixels around it stay 0.
    zero.set_sub_image(region, mask);
    return zero;
}

}  // namespace BodySculpting
