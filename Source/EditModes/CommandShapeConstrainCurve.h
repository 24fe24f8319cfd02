// CommandShapeConstrainCurve: an outline pinned to a point by a double
// click during its drag. Each redo takes a fresh copy of the warped persons
// (and the slider tree's offsets) before pinning the curve, so undo puts
// back the state of that redo's time.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "Source/EditModes/KYBodyEditCommand.h"

#include <memory>

class KYBodyModeEditShape;

namespace BodySculpting {
class BodyModels;
}

class CommandShapeConstrainCurve : public KYBodyEditCommand
{
public:
    // curve_number indexes the list of every person's warped curves.
    CommandShapeConstrainCurve(KYBodyModeEditShape* mode, const HLXVisionLib::VPoint2D& point, int curve_number);
    ~CommandShapeConstrainCurve() override;

    void redo() override;
    void undo() override;
    int id() const override;

    int inq_curve_number() const { return curve_number; }
    const HLXVisionLib::VPoint2D& inq_point() const { return point; }

private:
    KYBodyModeEditShape* shape_mode;
    HLXVisionLib::VPoint2D point;
    int curve_number;
    std::unique_ptr<BodySculpting::BodyModels> models_before;
    HLXVisionLib::VArray offsets_before;
};
