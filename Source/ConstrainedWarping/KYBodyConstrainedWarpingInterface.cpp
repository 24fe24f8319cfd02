/*
 * Ties the warping controller to the application's undo stack, colours and body map, and copes
 * with the constraint manager being destroyed while its regions are still shown. attach_manager()
 * watches the manager, and hold_regions() keeps shared pointers to its regions, refreshed by
 * reset_exclusion_mask() and drop_region_drawings(). When the manager goes, abandon_manager()
 * detaches the model, drawings and mask. body_excluded_flag tells whether the mask holds the body
 * map: reset_exclusion_mask() sets it, and a stroke point inside the body clears it.
 */
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterface.h"

#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "Source/Application/KYBodyMain.h"
#include "Source/ConstrainedWarping/ConstrainedRegionsModel.h"
#include "Source/Canvas/KYBodyColorDefs.h"
#include "Source/ConstrainedWarping/DrawConstraintRegion.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterfaceConfig.h"
#include "Source/ConstrainedWarping/KYBodyConstrainedWarpingInterfaceWrappingCommand.h"
#include "Source/ConstrainedWarping/KYBodyModeEditConstraintsMarkup.h"

#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VWarpConstraintManagerInterfaceBase.h"

#include <QUndoStack>

#include <cmath>

KYBodyConstrainedWarpingInterface::KYBodyConstrainedWarpingInterface(QObject* parent, KYBodyMain* main)
    : ConstrainedWarpingInterface(parent, new KYBodyConstrainedWarpingInterfaceConfig(main)), main(main)
{
}

QColor KYBodyConstrainedWarpingInterface::inq_constraint_color(const QString& type) const
{
    return KYBodyColorDefs().inq_constraint_color(type);
}

void KYBodyConstrainedWarpingInterface::attach_manager(BodySculpting::ImageWarpConstraintManagerInterface* manager)
{
    // Without this, the destruction of a manager attached earlier would abandon the current one.
    if (attached_manager && attached_manager != manager)
        disconnect(attached_manager, &QObject::destroyed, this, &KYBodyConstrainedWarpingInterface::abandon_manager);
    attached_manager = manager;
    set_warp_constraint_manager_interface(manager);
    // The unique connection keeps a second attach of the same manager from running
    // abandon_manager() twice.
    if (manager)
        connect(manager, &QObject::destroyed, this, &KYBodyConstrainedWarpingInterface::abandon_manager,
                Qt::UniqueConnection);
    hold_regions();
}

void KYBodyConstrainedWarpingInterface::hold_regions()
{
    held_regions.clear();
    HLXVisionLib::VWarpConstraintManagerInterfaceBase* constraints = inq_warp_constraint_manager_interface();
    // Regions are read only from the watched manager. A QPointer turns null before destroyed() is
    // emitted, so a manager on its way out no longer matches and is not asked for anything.
    if (!constraints || constraints != static_cast<HLXVisionLib::VWarpConstraintManagerInterfaceBase*>(attached_manager.data()))
        return;
    for (int i = 0; i < constraints->inq_no_constraints(); ++i)
        held_regions.push_back(constraints->inq_constraint(i));
}

// The order matters: the model needs held_regions first, because drop_region_drawings() calls
// hold_regions(), which empties the list. The manager is set to null before the remaining steps so
// that they do not reach for it.
void KYBodyConstrainedWarpingInterface::abandon_manager()
{
    // Only a QObject is left of the interface: nothing may call it. The
    // held regions keep the patches the model and the views listen to.
    inq_regions_model()->abandon(held_regions);
    set_warp_constraint_manager_interface(nullptr);
    finalise_interface();
    drop_region_drawings();
    set_exclusion_mask(HLXVisionLib::VImage());
    body_excluded_flag = false;
    held_regions.clear();
}

void KYBodyConstrainedWarpingInterface::reset_exclusion_mask()
{
    ConstrainedWarpingInterface::reset_exclusion_mask();
    hold_regions();
    // The map is used only with one layer and exactly the image's size, fractions cut off: an 800
    // by 600 picture needs 800 columns and 600 rows.
    const HLXVisionLib::VImage* body = markup_mode ? &markup_mode->inq_inside_body_map() : nullptr;
    const HLXVisionLib::VWarpConstraintManagerInterfaceBase* constraints = inq_warp_constraint_manager_interface();
    if (!body || !constraints || body->inq_no_layers() != 1 ||
        static_cast<int>(body->inq_no_cols()) != static_cast<int>(constraints->inq_image_rect().width) ||
        static_cast<int>(body->inq_no_rows()) != static_cast<int>(constraints->inq_image_rect().height)) {
        // No map of the photograph: nothing is protected.
        set_exclusion_mask(HLXVisionLib::VImage());
        body_excluded_flag = false;
        return;
    }
    // Assigned, never added: this runs after every command.
    set_exclusion_mask(*body);
    body_excluded_flag = true;
}

void KYBodyConstrainedWarpingInterface::update_exclusion_mask(QPointF point)
{
    if (!body_excluded_flag || !markup_mode)
        return;
    const HLXVisionLib::VImage& body = markup_mode->inq_inside_body_map();
    // Non-finite and negative values are turned away before the conversion to unsigned; testing
    // the sign before truncation also keeps -0.4 from becoming pixel 0.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || point.x() < 0.0 || point.y() < 0.0)
        return;
    const double x = std::trunc(point.x());
    const double y = std::trunc(point.y());
    if (x >= body.inq_no_cols() || y >= body.inq_no_rows())
        return;
    // The row comes first: point (12.7, 5.2) reads row 5, column 12.
    if (body.inq(static_cast<unsigned int>(y), static_cast<unsigned int>(x)) != 0)
        remove_body_from_exclusion_mask();
}

void KYBodyConstrainedWarpingInterface::remove_body_from_exclusion_mask()
{
    if (!body_excluded_flag)
        return;
    // The mask holds the body map alone: without the body it is all clear.
    const HLXVisionLib::VImage& mask = inq_exclusion_mask();
    set_exclusion_mask(HLXVisionLib::VImage(mask.inq_no_rows(), mask.inq_no_cols()));
    // With the flag down, further points change nothing until reset_exclusion_mask() excludes the
    // body again.
    body_excluded_flag = false;
}

void KYBodyConstrainedWarpingInterface::push_command(QUndoCommand* command)
{
    KYBodyMain* owner = markup_mode && markup_mode->inq_main() ? markup_mode->inq_main() : main;
    // QUndoStack::push() takes ownership and calls redo() at once. With no stack the command is
    // deleted here, without a redo().
    if (owner && owner->inq_undo_stack())
        owner->inq_undo_stack()->push(command);
    else
        delete command;
}

QUndoCommand* KYBodyConstrainedWarpingInterface::create_wrapping_command(QUndoCommand* command)
{
    return new KYBodyConstrainedWarpingInterfaceWrappingCommand(this, command, markup_mode);
}

QObject* KYBodyConstrainedWarpingInterface::inq_region(int index)
{
    HLXVisionLib::VWarpConstraintManagerInterfaceBase* constraints = inq_warp_constraint_manager_interface();
    if (!constraints || index < 0 || index >= constraints->inq_no_constraints()) {
        qWarning("KYBodyConstrainedWarpingInterface::inq_region -- no region %d", index);
        return nullptr;
    }
    // The list only grows here; drop_region_drawings() and forget_region_drawings() empty it.
    if (region_drawings.size() < static_cast<size_t>(constraints->inq_no_constraints()))
        region_drawings.resize(static_cast<size_t>(constraints->inq_no_constraints()));
    QPointer<DrawConstraintRegion>& drawing = region_drawings[static_cast<size_t>(index)];
    // Compares region objects, not their contents: once another object stands at this index, the
    // old drawing is deleted and a new one made.
    if (drawing && drawing->inq_constraint() != constraints->inq_constraint(index)) {
        delete drawing.data();
        drawing.clear();
    }
    if (!drawing)
        drawing = create_draw_region(index);
    return drawing.data();
}

void KYBodyConstrainedWarpingInterface::forget_region_drawings()
{
    // Every drawing forgets its pictures before deletion, because the DrawConstraintRegion
    // destructor would otherwise call release_from_canvas() on them.
    for (QPointer<DrawConstraintRegion>& drawing : region_drawings)
        if (drawing)
            drawing->null_draw_objects();
    for (QPointer<DrawConstraintRegion>& drawing : region_drawings)
        delete drawing.data();
    region_drawings.clear();
}

void KYBodyConstrainedWarpingInterface::drop_region_drawings()
{
    // Unlike in forget_region_drawings(), the destructors here still release the pictures from the
    // canvas.
    for (QPointer<DrawConstraintRegion>& drawing : region_drawings)
        delete drawing.data();
    region_drawings.clear();
    hold_regions();
}

void KYBodyConstrainedWarpingInterface::set_selection_constraint_type(QString type)
{
    qWarning("KYBodyConstrainedWarpingInterface::set_selection_constraint_type -- one constraint type only, "
             "\"%s\" changes nothing",
             qPrintable(type));
}
