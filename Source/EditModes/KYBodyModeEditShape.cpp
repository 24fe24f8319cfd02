#include "Source/EditModes/KYBodyModeEditShape.h"

#include "Source/Application/KYBodyMain.h"
#include "Source/Canvas/KYBodyCanvasViewManager.h"
#include "Source/Canvas/KYBodyDrawCurveSpline.h"
#include "Source/Canvas/KYBodyDrawSkeletonEdit.h"

KYBodyModeEditShape::KYBodyModeEditShape(KYBodyMain* main) : KYBodyModeEditBase(main)
{}

void KYBodyModeEditShape::leave_event(QEvent* event)
{
    show_skeleton_flag = false;
    show_curves_flag = false;
    draw();
    KYBodyModeEditBase::leave_event(event);
}

void KYBodyModeEditShape::enter_event(QEvent* event)
{
    if (skeleton_overlay)
        show_skeleton_flag = true;
    show_curves_flag = true;
    for (KYBodyDrawCurveSpline* overlay : curve_overlays) {
        overlay->set_draw_mode(KYBodyDrawCurveSpline::SPLINE_DRAW_EDIT_SHAPE);
        overlay->m_visible = true;
    }
    draw();
    KYBodyModeEditBase::enter_event(event);
}

HLXVisionLib::VRect KYBodyModeEditShape::inq_default_view_rect() const
{
    KYBodyCanvasViewManager* views = main ? main->inq_view_manager() : nullptr;
    return views ? views->inq_body_bounds() : HLXVisionLib::VRect();
}
