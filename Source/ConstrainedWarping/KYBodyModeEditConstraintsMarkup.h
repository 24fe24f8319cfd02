// KYBodyModeEditConstraintsMarkup: the left-canvas companion of the warp fixer ("EDIT_CONSTRAINTS_MARKUP").
//
// The automatic-constraint threshold: the QML slider value s in [0, 1]
// maps to the manager's threshold t = (1 - s) / 10, with s = 0 meaning the
// default 10000 (no automatic constraints); t is rounded to single
// precision as the stored value is.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

namespace BodySculpting {
class ImageWarpConstraintManagerInterface;
}

class KYBodyModeEditConstraintsMarkup : public KYBodyModeBase
{
    Q_OBJECT

public:
    static constexpr double DEFAULT_AUTO_CONSTRAINT_THRESHOLD = 10000.0;

    explicit KYBodyModeEditConstraintsMarkup(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_CONSTRAINTS_MARKUP"); }

    // The image warper's constraint manager interface; null without a
    // picture and person.
    BodySculpting::ImageWarpConstraintManagerInterface* inq_warp_constraint_manager_interface() const;

    static double inq_transform_constraint_threshold_value(double slider_value);
    static double inq_normalised_constraint_threshold_value(double threshold);
    // An undoable threshold change when it differs from the manager's.
    Q_INVOKABLE void set_auto_constraint_threshold(double slider_value);
    // Gives the manager interface the threshold (the undo command's step).
    void apply_command(double threshold);
};
