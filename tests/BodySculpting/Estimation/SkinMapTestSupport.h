// The person of the skin-map estimator tests.
#pragma once

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"

#include <memory>

namespace skinmaptest {

// The standing person (x 125-275, y 100-630) with an upright face box of
// 50 x 70 about (200, 130): 3.5 pixels a centimetre, r = 17; every curve
// visible, the default bone order.
inline std::unique_ptr<BodySculpting::BodyModel> person()
{
    auto m = bodytest::standing_model();
    for (auto* c : m->inq_curves())
        c->reset_visibility_partition();
    m->init_bone_priorities();
    m->inq_face()->set_face_rect(HLXVisionLib::VRect(HLXVisionLib::VPoint2D(200, 130), 50, 70, 0));
    return m;
}

}  // namespace skinmaptest
