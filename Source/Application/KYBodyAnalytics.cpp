#include "Source/Application/KYBodyAnalytics.h"

#include "Source/Services/GAnalytics.h"

#include <QSettings>

#include <cmath>
#include <limits>

using HLXVisionLib::VString;

namespace {

GAnalytics* client()
{
    return GAnalytics::instance();
}

// value truncated towards zero; none for a value that is not a finite
// number or does not fit.
QVariant truncated(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<int>::max()))
        return QVariant();
    return QVariant(static_cast<int>(value));
}

}  // namespace

KYBodyAnalytics::KYBodyAnalytics(QObject* parent) : QObject(parent)
{
    initialise();
}

KYBodyAnalytics::~KYBodyAnalytics() = default;

void KYBodyAnalytics::initialise()
{
    const QString property_id = QSettings().value("AnalyticsPropertyId").toString().trimmed();
    GAnalytics::initialise(GAnalyticsConfiguration(property_id, true, false));
}

void KYBodyAnalytics::start_session()
{
    if (GAnalytics* c = client())
        c->startSession();
}

void KYBodyAnalytics::end_session()
{
    if (GAnalytics* c = client())
        c->endSession();
}

void KYBodyAnalytics::mode_changed(const VString& mode)
{
    if (GAnalytics* c = client())
        c->sendScreenView(QStringLiteral("Mode_") + mode.to_q_string());
    current_mode = mode;
}

void KYBodyAnalytics::send_loading_time(const VString& name, double seconds)
{
    const double ms = seconds * 1000.0;
    const qint64 whole = std::isfinite(ms) && std::fabs(ms) < 9.0e15 ? static_cast<qint64>(ms) : 0;
    if (GAnalytics* c = client())
        c->sendTiming("LoadTimings", name.to_q_string(), whole, QString());
}

void KYBodyAnalytics::send_event(const QString& category, const QString& action, const QString& label,
                                 const QVariant& value, const QVariantMap& customValues)
{
    if (GAnalytics* c = client())
        c->sendEvent(category, action, label, value, customValues);
}

void KYBodyAnalytics::send_general_event(const QString& action, const QString& label, const QVariant& value,
                                         const QVariantMap& customValues)
{
    send_event("General", action, label, value, customValues);
}

void KYBodyAnalytics::report_use(const char* category, const QString& name, VString& last_same, VString& last_other)
{
    const VString used(name);
    if (used == last_same)
        return;
    send_event(category, current_mode.to_q_string(), name);
    last_same = used;
    last_other = VString();
}

void KYBodyAnalytics::slider_used(const QString& slider_name)
{
    report_use("Slider", slider_name, last_slider, last_tool);
}

void KYBodyAnalytics::tool_used(const QString& tool_name)
{
    report_use("Tools", tool_name, last_tool, last_slider);
}

void KYBodyAnalytics::slider_used(const VString& slider_name)
{
    slider_used(slider_name.to_q_string());
}

void KYBodyAnalytics::tool_used(const VString& tool_name)
{
    tool_used(tool_name.to_q_string());
}

void KYBodyAnalytics::moving_help_shown(const QString& help_id, const QString& item_id, int index)
{
    send_event("MovingHelp", help_id, QString::number(index) + ':' + item_id);
}

void KYBodyAnalytics::video_started(const QString& tutorial_id)
{
    send_event("Videos", "Start", tutorial_id);
}

void KYBodyAnalytics::video_ended(const QString& tutorial_id)
{
    send_event("Videos", "End", tutorial_id);
}

void KYBodyAnalytics::video_skipped(const QString& tutorial_id, double fraction)
{
    send_event("Videos", "Skip", tutorial_id, truncated(fraction * 100.0));
}

void KYBodyAnalytics::rendering_method_used(const QString& rendering_method)
{
    send_event("Settings", "RenderingMethod", rendering_method);
}
