#include "Source/Services/GAnalytics.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Services/ServiceHost.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

namespace {

GAnalytics*& global_client()
{
    static GAnalytics* client = nullptr;
    return client;
}

}  // namespace

GAnalytics* GAnalytics::initialise(const GAnalyticsConfiguration& configuration)
{
    GAnalytics*& client = global_client();
    if (!client)
        client = new GAnalytics(configuration);
    return client;
}

GAnalytics* GAnalytics::instance()
{
    return global_client();
}

void GAnalytics::release()
{
    GAnalytics*& client = global_client();
    delete client;
    client = nullptr;
}

GAnalytics::GAnalytics(const GAnalyticsConfiguration& c) : QObject(nullptr), configuration(c)
{
    QSettings settings;
    if (!settings.value("AnalyticsEnabled", false).toBool() || configuration.inq_property_id().isEmpty())
        return;
    const QString host = settings.value("AnalyticsHost").toString();
    if (host.isEmpty())
        return;
    endpoint = ServiceHost::make_url(host, configuration.inq_debug_endpoint() ? "/debug/collect" : "/collect",
                                     configuration.inq_https());
    if (!endpoint.isValid()) {
        VWarn("GAnalytics -- the analytics host is not usable; nothing is sent\n");
        return;
    }
    client_id = settings.value("AnalyticsClientId").toString();
    if (QUuid(client_id).isNull()) {
        client_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        settings.setValue("AnalyticsClientId", client_id);
    }
    network = new QNetworkAccessManager(this);
}

GAnalytics::~GAnalytics()
{
    QNetworkReply* reply = in_flight;
    in_flight = nullptr;
    ServiceHost::abandon_reply(reply, this);
}

void GAnalytics::sendEvent(const QString& category, const QString& action, const QString& label,
                           const QVariant& value, const QVariantMap& custom_values)
{
    QUrlQuery m;
    m.addQueryItem("t", "event");
    m.addQueryItem("ec", category);
    m.addQueryItem("ea", action);
    if (!label.isEmpty())
        m.addQueryItem("el", label);
    if (value.isValid())
        m.addQueryItem("ev", QString::number(value.toLongLong()));
    enqueue(m, custom_values);
}

void GAnalytics::sendScreenView(const QString& screen_name, const QVariantMap& custom_values)
{
    QUrlQuery m;
    m.addQueryItem("t", "screenview");
    m.addQueryItem("cd", screen_name);
    enqueue(m, custom_values);
}

void GAnalytics::sendTiming(const QString& category, const QString& variable, qint64 time_ms, const QString& label,
                            const QVariantMap& custom_values)
{
    QUrlQuery m;
    m.addQueryItem("t", "timing");
    m.addQueryItem("utc", category);
    m.addQueryItem("utv", variable);
    m.addQueryItem("utt", QString::number(time_ms));
    if (!label.isEmpty())
        m.addQueryItem("utl", label);
    enqueue(m, custom_values);
}

void GAnalytics::startSession()
{
    QUrlQuery m;
    m.addQueryItem("t", "session");
    m.addQueryItem("sc", "start");
    enqueue(m, QVariantMap());
}

void GAnalytics::endSession()
{
    QUrlQuery m;
    m.addQueryItem("t", "session");
    m.addQueryItem("sc", "end");
    enqueue(m, QVariantMap());
}

void GAnalytics::enqueue(QUrlQuery& fields, const QVariantMap& custom_values)
{
    if (!inq_sending())
        return;
    if (inq_pending() >= s_max_queue) {
        if (!queue_full_reported)
            VWarn("GAnalytics -- too many messages waiting; new ones are dropped\n");
        queue_full_reported = true;
        return;
    }
    QUrlQuery message;
    message.addQueryItem("v", "1");
    message.addQueryItem("tid", configuration.inq_property_id());
    message.addQueryItem("cid", client_id);
    for (const auto& item : fields.queryItems(QUrl::FullyDecoded))
        message.addQueryItem(item.first, item.second);
    // Custom values never replace the fields above.
    for (auto it = custom_values.constBegin(); it != custom_values.constEnd(); ++it)
        if (!it.key().isEmpty() && !message.hasQueryItem(it.key()))
            message.addQueryItem(it.key(), it.value().toString());
    // Form encoding: every reserved character, "+" and "&" included, escaped.
    QByteArray body;
    for (const auto& item : message.queryItems(QUrl::FullyDecoded)) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(item.first) + '=' + QUrl::toPercentEncoding(item.second);
    }
    queue.enqueue(body);
    emit message_queued(body);
    if (!in_flight)
        QTimer::singleShot(0, this, &GAnalytics::post_next);
}

void GAnalytics::post_next()
{
    if (in_flight || queue.isEmpty() || !network)
        return;
    QNetworkRequest request = ServiceHost::make_request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    in_flight = network->post(request, queue.dequeue());
    ServiceHost::limit_reply_size(in_flight);
    QNetworkReply* reply = in_flight;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void GAnalytics::finished(QNetworkReply* reply)
{
    const bool ok = reply->error() == QNetworkReply::NoError && !ServiceHost::reply_too_large(reply);
    if (reply == in_flight)
        in_flight = nullptr;
    reply->deleteLater();
    emit message_posted(ok);
    // Failed or not, the message is done with; the next one follows.
    post_next();
}
