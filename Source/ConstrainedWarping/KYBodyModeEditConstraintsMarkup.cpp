#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"

#include "BodySculpting/Manipulation/ImageManipulator.h"
#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "BodySculpting/Manipulation/ImageWarper.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/ConstrainedWarping/CommandConstraintsSetAutoConstraintThreshold.h"

#include <QUndoStack>

#include <cmath>

KYBodyModeEditConstraintsMarkup::KYBodyModeEditConstraintsMarkup(KYBodyMain* main) : KYBodyModeBase(main)
{
    image_type = LEFT_IMAGE;
}

BodySculpting::ImageWarpConstraintManagerInterface*
KYBodyModeEditConstraintsMarkup::inq_warp_constraint_manager_interface() const
{
    BodySculpting::ImageManipulator* manipulator = main ? main->inq_image_manipulator() : nullptr;
    BodySculpting::ImageWarper* warper = manipulator ? manipulator->inq_image_warper() : nullptr;
    return warper ? warper->inq_warp_constraint_manager_interface() : nullptr;
}

double KYBodyModeEditConstraintsMarkup::inq_transform_constraint_threshold_value(double slider_value)
{
    const double t = slider_value == 0.0 ? DEFAULT_AUTO_CONSTRAINT_THRESHOLD : (1.0 - slider_value) / 10.0;
    return static_cast<double>(static_cast<float>(t));
}

double KYBodyModeEditConstraintsMarkup::inq_normalised_constraint_threshold_value(double threshold)
{
    return threshold == DEFAULT_AUTO_CONSTRAINT_THRESHOLD ? 0.0 : 1.0 - 10.0 * threshold;
}

void KYBodyModeEditConstraintsMarkup::set_auto_constraint_threshold(double slider_value)
{
    BodySculpting::ImageWarpConstraintManagerInterface* constraints = inq_warp_constraint_manager_interface();
    if (!constraints || !main || !main->inq_undo_stack() || !std::isfinite(slider_value))
        return;
    const double t = inq_transform_constraint_threshold_value(slider_value);
    if (std::fabs(constraints->inq_automatic_constraint_threshold() - t) < 1e-10)
        return;
    main->inq_undo_stack()->push(new CommandConstraintsSetAutoConstraintThreshold(this, t));
}

void KYBodyModeEditConstraintsMarkup::apply_command(double threshold)
{
    if (BodySculpting::ImageWarpConstraintManagerInterface* constraints = inq_warp_constraint_manager_interface())
        constraints->set_automatic_constraint_threshold(threshold);
}
