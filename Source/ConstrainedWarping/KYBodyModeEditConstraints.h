// KYBodyModeEditConstraints: the warp fixer ("EDIT_CONSTRAINTS", right canvas): patches that hold parts of the photograph in place while the body is warped, drawn on the left canvas ("EDIT_CONSTRAINTS_MARKUP").
//
// Its section ("constraints") switches every constraint on or off: off, the
// warp runs on an empty constraint manager, so the body is warped as if no
// patch existed, while the patches themselves are kept for a later "on".
#pragma once

#include "Source/EditModes/KYBodyModeEditBase.h"

class KYBodyModeEditConstraints : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditConstraints(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_CONSTRAINTS"); }
    QString inq_section_handle() const override { return QStringLiteral("constraints"); }
    void initialise_associated_left_mode() override;

    // The QML header's switch: with the mode not busy and a picture open,
    // an undoable section change; the flag follows in every case.
    Q_INVOKABLE void set_section_on_from_qml(bool on);
    // The section change itself (the undo command's redo, and undo with
    // the opposite): the warp uses the real or the empty constraint manager
    // and the right canvas is rendered again.
    void apply_section_on_changes(bool on);
    // The wait cursor and the "recalculating" overlay while the warp is
    // solved again.
    void show_recalculating_dialog_box();
    void hide_recalculating_dialog_box();
};
