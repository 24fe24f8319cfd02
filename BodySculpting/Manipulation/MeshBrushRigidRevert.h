// MeshBrushRigidRevert: relaxes the points under the brush towards a
// rigidly moved copy of their unwarped shape instead of snapping them
// back in place (rigidify_mesh_points):
//   1. the points whose current position differs from its target and lies
//      within the radius are selected, each weighted by the Gaussian at
//      its current position;
//   2. a point whose target lies on the image border (x = 0 or the width,
//      y = 0 or the height) is held outside that border (x at most 0, at
//      least the width; y likewise) and weighted 1;
//   3. a rotation and translation T is fitted from the selected targets to
//      the selected current points by weighted least squares (a single
//      point: the translation between them);
//   4. each selected point moves to (1 - k w) current + k w T(target), k
//      the effect speed;
//   5. the border holding of step 2 is applied again.
#pragma once

#include "BodySculpting/Manipulation/MeshBrushRevert.h"

namespace HLXVisionLib {
class VTransform2DEuc;
}

namespace BodySculpting {

class MeshBrushRigidRevert : public MeshBrushRevert
{
public:
    static constexpr double LARGEST_SPEED = 0.3;
    static constexpr double SMALLEST_SPEED = 0.001;

    MeshBrushRigidRevert(double radius, const HLXVisionLib::VPoint2D& centre, const HLXVisionLib::VRect& image_rect,
                         double strength);
    MeshBrushRigidRevert(double radius, const HLXVisionLib::VPoint2D& centre, const HLXVisionLib::VRect& image_rect,
                         double strength, double largest_speed, double smallest_speed);

    int inq_brush_type() const override { return RIGID_REVERT; }

    HLXVisionLib::VPoint2DVec apply(const HLXVisionLib::VPoint2DVec& targets,
                                    const HLXVisionLib::VPoint2DVec& current) const override;
    // The rigid step in place; lists of different lengths warn and change
    // nothing. The fitted transform goes to fitted when given.
    void rigidify_mesh_points(const HLXVisionLib::VPoint2DVec& targets, HLXVisionLib::VPoint2DVec* current,
                              HLXVisionLib::VTransform2DEuc* fitted = nullptr) const;

private:
    // Step 2: holds p outside the borders its target lies on; true when the
    // target lies on one.
    bool hold_on_border(const HLXVisionLib::VPoint2D& target, HLXVisionLib::VPoint2D* p) const;
};

}  // namespace BodySculpting
