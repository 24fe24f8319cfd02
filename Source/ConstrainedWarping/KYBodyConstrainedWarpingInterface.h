// KYBodyConstrainedWarpingInterface: the warp fixer's controller inside the
// application. Patch commands go onto the main controller's undo stack,
// each wrapped in the application's step (modified flag, tool-brush
// offsets); constraint types take the application's colours; QML reads a
// selected region's drawing through inq_region.
//
// Body exclusion: after every model update the exclusion mask is the
// markup mode's inside-body map (the photograph's size, 1 inside the
// persons), so a brush stroke that starts outside the body does not paint
// over it. A stroke whose first point lies inside the body clears the mask
// before its brush takes it, and so paints there freely.
//
// The manager interface belongs to the image warper, which may go (a new
// picture, the program closing) while the warp fixer still shows its
// regions. The controller holds the regions it shows, so their patches
// outlive the interface; when the interface is destroyed the controller
// lets go of it without asking it anything, then of the regions.
#pragma once

#include "Source/ConstrainedWarping/ConstrainedWarpingInterface.h"

#include <QPointer>

class DrawConstraintRegion;
class KYBodyMain;

namespace BodySculpting {
class ImageWarpConstraintManagerInterface;
}

namespace HLXVisionLib {
class VConstrainedWarpRegionBase;
}
class KYBodyModeEditConstraintsMarkup;

class KYBodyConstrainedWarpingInterface : public ConstrainedWarpingInterface
{
    Q_OBJECT

public:
    // Makes its configuration (KYBodyConstrainedWarpingInterfaceConfig) on
    // the controller.
    KYBodyConstrainedWarpingInterface(QObject* parent, KYBodyMain* main);

    QColor inq_constraint_color(const QString& type) const override;
    // The base's (the constraint index map), then the exclusion mask := the
    // inside-body map when the markup mode has one of the photograph's size.
    void reset_exclusion_mask() override;
    // With the body excluded and the point's pixel inside the body: the body
    // is taken out of the mask.
    void update_exclusion_mask(QPointF point) override;
    void push_command(QUndoCommand* command) override;
    QUndoCommand* create_wrapping_command(QUndoCommand* command) override;

    void set_markup_mode(KYBodyModeEditConstraintsMarkup* mode) { markup_mode = mode; }
    // The manager interface to work on (null for none), watched for its
    // destruction.
    void attach_manager(BodySculpting::ImageWarpConstraintManagerInterface* manager);
    KYBodyModeEditConstraintsMarkup* inq_markup_mode() const { return markup_mode; }
    // Clears the mask's body pixels while the body is excluded.
    void remove_body_from_exclusion_mask();
    bool inq_body_excluded() const { return body_excluded_flag; }

    // Region index's drawing (a child of this object, made again when the
    // manager's region at that index changed or the regions were replaced);
    // null with a warning for an index the manager does not have.
    Q_INVOKABLE QObject* inq_region(int index);
    // The application has one constraint type: nothing to change.
    Q_INVOKABLE void set_selection_constraint_type(QString type);

    // The region drawings handed out let go of their pictures without
    // touching the canvas, then go: the canvas's display objects are being
    // cleared, which destroys those pictures with everything else on it.
    void forget_region_drawings();

public slots:
    // Forgets the region drawings handed out (the regions were replaced).
    void drop_region_drawings();

private slots:
    void abandon_manager();

private:
    // The regions the manager interface holds now.
    void hold_regions();

    KYBodyMain* main;
    KYBodyModeEditConstraintsMarkup* markup_mode = nullptr;
    bool body_excluded_flag = false;
    std::vector<QPointer<DrawConstraintRegion>> region_drawings;
    QPointer<BodySculpting::ImageWarpConstraintManagerInterface> attached_manager;
    std::vector<std::shared_ptr<HLXVisionLib::VConstrainedWarpRegionBase>> held_regions;
};
