// VBodySkinDetectionTF: the skin network (input "x", output "y"): the skin
// mask of a whole picture or of a region of it. The network never sees more
// than 400 pixels on the longer side.
#pragma once

#include "BodySculpting/Estimation/VTensorflowModelBase.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <string>

namespace BodySculpting {

class VBodySkinDetectionTF : public VTensorflowModelBase
{
public:
    // No session yet: the owner calls allocate_session().
    explicit VBodySkinDetectionTF(const HLXVisionLib::VString& graph_path);
    ~VBodySkinDetectionTF() override;

    // The network's raw answer for the picture, as it is fed.
    HLXVisionLib::VImage inference(const HLXVisionLib::VImage& image) const;
    // A mask of the picture's size: over the whole picture for an empty
    // rectangle, else over the rectangle's part inside the picture with 0
    // elsewhere. A region outside the picture, or one too small to feed,
    // warns and gives a zero mask without running the network.
    HLXVisionLib::VImage compute_skin_mask(const HLXVisionLib::VImage& image, const HLXVisionLib::VRect& rect) const;

    // The size a picture of w x h is fed at: scaled to at most 400 pixels on
    // the longer side (never enlarged), each side rounded down to a multiple
    // of 8.
    static void inq_network_input_size(unsigned w, unsigned h, unsigned* fed_w, unsigned* fed_h);

private:
    // The mask of a whole picture, at its size; empty when it is too small.
    HLXVisionLib::VImage whole_mask(const HLXVisionLib::VImage& image) const;

    std::string input_layer = "x";
    std::string output_layer = "y";
};

}  // namespace BodySculpting
