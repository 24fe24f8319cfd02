// KYBodyModeMarkupView: "MARKUP_VIEW" (right canvas), the short pause on the
// plain picture that every way out of markup passes through. set_timeline
// arms it with a duration and a target edit mode; the first draw after it
// is entered starts the timeline, whose end rebuilds the edit modes and
// enters the target. One pause per arming: a draw while the timeline runs
// does not restart it, and move_to_edit without arming does nothing.
#pragma once

#include "Source/Modes/KYBodyModeBase.h"

#include <QTimeLine>

class KYBodyModeMarkupView : public KYBodyModeBase
{
    Q_OBJECT

public:
    explicit KYBodyModeMarkupView(KYBodyMain* main);

    QString inq_handle() const override { return QStringLiteral("MARKUP_VIEW"); }
    void initialise_mode(const HLXVisionLib::VString& handle) override;
    bool end_mode(const HLXVisionLib::VString& next_mode) override;
    void add_display_objects(KYBodyCanvasController* controller) override;
    void clear_display_objects() override {}
    void mouse_move(QMouseEvent*) override {}
    void mouse_press(QMouseEvent*) override {}
    void mouse_double_click(QMouseEvent*) override {}
    void mouse_press_alt(QMouseEvent*) override {}
    void mouse_release(QMouseEvent*) override {}
    void mouse_release_right(QMouseEvent*) override {}
    void draw() override;

    // The timeline's duration := ms; armed, towards target_mode.
    void set_timeline(int ms, const QString& target_mode);
    bool inq_armed() const { return armed; }
    const QString& inq_target_mode() const { return target_mode; }
    const QTimeLine& inq_timeline() const { return timeline; }
    int inq_session_records_requested() const { return session_records_requested; }

public slots:
    void move_to_edit();

private:
    QTimeLine timeline{1000};
    bool armed = false;
    QString target_mode;
    int session_records_requested = 0;
};
