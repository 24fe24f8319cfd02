// SkinMapEstimatorTF: the skin network of the data folder with its session,
// giving the skin probability of a whole photograph or of the region of one
// person in it. The body models resize either answer to the photograph and
// keep it as the person's skin probability.
#pragma once

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"

#include <memory>

namespace BodySculpting {

class BodyModel;
class VBodySkinDetectionTF;

class SkinMapEstimatorTF
{
public:
    // folder: the data folder with its trailing separator; the graph is
    // folder + "sm" (".zsd" preferred, else ".pb"). A missing or unreadable
    // graph throws the loader's std::runtime_error.
    explicit SkinMapEstimatorTF(const HLXVisionLib::VString& folder);
    ~SkinMapEstimatorTF();

    SkinMapEstimatorTF(const SkinMapEstimatorTF&) = delete;
    SkinMapEstimatorTF& operator=(const SkinMapEstimatorTF&) = delete;

    // The mask of the picture's size, computed over inq_person_region and 0
    // elsewhere. A person with no region on the picture warns and gives the
    // zero mask without running the network.
    HLXVisionLib::VImage compute_skin_map(const HLXVisionLib::VImage& image, BodyModel* model) const;
    // The mask of the whole picture.
    HLXVisionLib::VImage compute_skin_map(const HLXVisionLib::VImage& image) const;

    // The axis-aligned box around the corners of the person's face rectangle
    // and the points of the bone polygons, 1.5 times as wide and as high
    // about its centre, cut to the picture. Empty when the person has no
    // such points or the box misses the picture.
    static HLXVisionLib::VRect inq_person_region(const HLXVisionLib::VImage& image, const BodyModel& model);

private:
    std::unique_ptr<VBodySkinDetectionTF> network;
};

}  // namespace BodySculpting
