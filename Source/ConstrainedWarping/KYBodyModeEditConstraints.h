// KYBodyModeEditConstraints: the warp fixer ("EDIT_CONSTRAINTS", right canvas): patches that hold parts of the photograph in place while the body is warped, drawn on the left canvas ("EDIT_CONSTRAINTS_MARKUP").
#pragma once

#include "Source/EditModes/KYBodyModeEditBase.h"

class KYBodyModeEditConstraints : public KYBodyModeEditBase
{
    Q_OBJECT

public:
    explicit KYBodyModeEditConstraints(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("EDIT_CONSTRAINTS"); }
    void initialise_associated_left_mode() override;
};
