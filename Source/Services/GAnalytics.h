// GAnalytics: the usage-statistics client. Each operation returns at once;
// the message is queued and posted in the background, one at a time, in
// the order given.
//
// Nothing leaves the machine unless three things hold when the client is
// created: "AnalyticsEnabled" is true in the settings store (absent counts
// as false), the setting "AnalyticsHost" names a host (see ServiceHost: the
// requests use HTTPS, plain HTTP only to a loopback test server) and the
// configuration carries a property identifier. Otherwise every operation
// is accepted and nothing is queued.
//
// Wire form: each message is one POST of a form-encoded body to
// "/collect" ("/debug/collect" with the debug endpoint) on the host:
//   v=1, tid=<property id>, cid=<anonymous client id>, t=<type>, then
//   event:     ec=<category> ea=<action> [el=<label>] [ev=<int value>]
//   screen:    cd=<screen name>
//   timing:    utc=<category> utv=<variable> utt=<ms> [utl=<label>]
//   session:   sc=start | sc=end
// followed by the custom values (key=value, in key order; keys of the fields
// above are left out). The
// client id is a random identifier kept under "AnalyticsClientId".
//
// A failed post is dropped, never retried; the reply's content is not used
// (a reply over 64 KiB is cut off). At most s_max_queue messages wait; more
// are dropped. GUI thread.
#pragma once

#include "Source/Services/GAnalyticsConfiguration.h"

#include <QByteArray>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

class QNetworkAccessManager;
class QNetworkReply;
class QUrlQuery;

class GAnalytics : public QObject
{
    Q_OBJECT

public:
    // Creates the process-wide client on the first call; later calls
    // return it unchanged.
    static GAnalytics* initialise(const GAnalyticsConfiguration& configuration);
    // The client, or null before initialise (or after release).
    static GAnalytics* instance();
    // Deletes the process-wide client, dropping what it still queues.
    static void release();

    void sendEvent(const QString& category, const QString& action, const QString& label = QString(),
                   const QVariant& value = QVariant(), const QVariantMap& custom_values = QVariantMap());
    void sendScreenView(const QString& screen_name, const QVariantMap& custom_values = QVariantMap());
    void sendTiming(const QString& category, const QString& variable, qint64 time_ms,
                    const QString& label = QString(), const QVariantMap& custom_values = QVariantMap());
    void startSession();
    void endSession();

    // Whether messages are queued and posted at all.
    bool inq_sending() const { return endpoint.isValid(); }
    QUrl inq_endpoint() const { return endpoint; }
    // Messages waiting, the one being posted included.
    int inq_pending() const { return queue.size() + (in_flight ? 1 : 0); }

    static constexpr int s_max_queue = 500;

signals:
    // A message was queued (its form-encoded body).
    void message_queued(const QByteArray& body);
    // A post ended; ok false when it failed or its reply was too large.
    void message_posted(bool ok);

private:
    explicit GAnalytics(const GAnalyticsConfiguration& configuration);
    ~GAnalytics() override;

    void enqueue(QUrlQuery& message, const QVariantMap& custom_values);
    void post_next();
    void finished(QNetworkReply* reply);

    GAnalyticsConfiguration configuration;
    QUrl endpoint;
    QString client_id;
    QQueue<QByteArray> queue;
    QNetworkAccessManager* network = nullptr;
    QNetworkReply* in_flight = nullptr;
    bool queue_full_reported = false;
};
