// BulgeInfo: where one bulge of a body model's bulge record lies: the body
// model's index, the bulge's index and pointers to its estimated contour,
// its warp target contour and its warp proportion inside the Bulges record.
// It owns nothing and stays usable only while that record keeps its size
// and lives. A default BulgeInfo knows nothing: indices -1, pointers null.
#pragma once

namespace HLXVisionLib {
class VArray;
class VContour;
}  // namespace HLXVisionLib

namespace BodySculpting {

class BulgeInfo
{
public:
    BulgeInfo() = default;
    BulgeInfo(int body_model_index, int bulge_index, HLXVisionLib::VContour* estimated_contour,
              HLXVisionLib::VContour* warp_target_contour, HLXVisionLib::VArray* warp_proportion);

    // Both indices known and all three pointers set.
    bool inq_valid() const;

    int body_model_index = -1;
    int bulge_index = -1;
    HLXVisionLib::VContour* estimated_contour = nullptr;
    HLXVisionLib::VContour* warp_target_contour = nullptr;
    HLXVisionLib::VArray* warp_proportion = nullptr;
};

}  // namespace BodySculpting
