// KYBodyModeMarkupView: the markup review ("MARKUP_VIEW", right canvas), the
// passage from markup to editing. set_timeline arms it: the next time it is
// entered it moves on to the target mode once the timeline has run.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

#include <QTimeLine>

class KYBodyModeMarkupView : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupView(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("MARKUP_VIEW"); }

    // The timeline's duration := ms; armed, towards target_mode.
    void set_timeline(int ms, const QString& target_mode);
    bool inq_armed() const { return armed; }
    const QString& inq_target_mode() const { return target_mode; }
    const QTimeLine& inq_timeline() const { return timeline; }

private:
    QTimeLine timeline;
    bool armed = false;
    QString target_mode;
};
