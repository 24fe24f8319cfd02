// KYBodyAnalytics: the application's one front to the usage-statistics
// client (the QML context property "analytics"). It configures the client
// once, gives every event its fixed category and action, and sends one
// "Slider" or "Tools" event per run of uses of one slider or tool: dragging
// a slider many times in a row gives one event; a tool in between, or
// another slider, starts a new run.
//
// Whether anything is sent is the client's affair ("AnalyticsEnabled",
// "AnalyticsHost"); every operation here is accepted in any case. The
// property identifier is the setting "AnalyticsPropertyId". GUI thread.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class KYBodyAnalytics : public QObject
{
    Q_OBJECT

public:
    explicit KYBodyAnalytics(QObject* parent = nullptr);
    ~KYBodyAnalytics() override;

    // Configures and starts the client (property identifier, HTTPS on,
    // debug endpoint off); the constructor calls it.
    void initialise();
    void start_session();
    void end_session();
    // Screen view "Mode_" + mode; then mode is the current mode.
    void mode_changed(const HLXVisionLib::VString& mode);
    // Timing "LoadTimings"/name, the seconds as whole milliseconds
    // (truncated).
    void send_loading_time(const HLXVisionLib::VString& name, double seconds);
    void slider_used(const HLXVisionLib::VString& slider_name);
    void tool_used(const HLXVisionLib::VString& tool_name);

    Q_INVOKABLE void send_event(const QString& category, const QString& action, const QString& label = QString(),
                                const QVariant& value = QVariant(),
                                const QVariantMap& customValues = QVariantMap());
    Q_INVOKABLE void send_general_event(const QString& action, const QString& label = QString(),
                                        const QVariant& value = QVariant(),
                                        const QVariantMap& customValues = QVariantMap());
    Q_INVOKABLE void slider_used(const QString& slider_name);
    Q_INVOKABLE void tool_used(const QString& tool_name);
    Q_INVOKABLE void moving_help_shown(const QString& help_id, const QString& item_id, int index);
    Q_INVOKABLE void video_started(const QString& tutorial_id);
    Q_INVOKABLE void video_ended(const QString& tutorial_id);
    // Value: the fraction in per cent, truncated (0.456 -> 45).
    Q_INVOKABLE void video_skipped(const QString& tutorial_id, double fraction);
    Q_INVOKABLE void rendering_method_used(const QString& rendering_method);

    const HLXVisionLib::VString& inq_current_mode() const { return current_mode; }
    const HLXVisionLib::VString& inq_last_slider() const { return last_slider; }
    const HLXVisionLib::VString& inq_last_tool() const { return last_tool; }

private:
    // The first use of a run: the event in category, then name is the last
    // of its kind and the other kind's last is forgotten.
    void report_use(const char* category, const QString& name, HLXVisionLib::VString& last_same,
                    HLXVisionLib::VString& last_other);

    HLXVisionLib::VString current_mode;
    HLXVisionLib::VString last_slider;
    HLXVisionLib::VString last_tool;
};
