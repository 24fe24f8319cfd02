// KYBodySessionInfoSender: learns from the product site where and whether
// to upload usage packets, and posts them there as a multipart form
// ("data", "hash", "version").
//
// The configuration is fetched once, at creation, and only when the user
// agreed to analytics ("AnalyticsEnabled") and the site's host is set
// ("WebsiteDomain"): over HTTPS, or plain HTTP for a loopback host (a local
// test server). Only an upload address on that same host and scheme is
// taken. The hash proves the packet's origin with the key of the setting
// "SessionDataKey"; while that is empty nothing is sent. Upload replies are
// not examined. GUI thread only; replies arrive through the event loop.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class KYBodyMain;
class QNetworkAccessManager;
class QNetworkReply;

class KYBodySessionInfoSender : public QObject
{
    Q_OBJECT

public:
    // The controller is not owned and may be null.
    explicit KYBodySessionInfoSender(KYBodyMain* main);
    ~KYBodySessionInfoSender() override;
    KYBodySessionInfoSender(const KYBodySessionInfoSender&) = delete;
    KYBodySessionInfoSender& operator=(const KYBodySessionInfoSender&) = delete;

    // Asks the site for the configuration (see above); nothing without
    // consent or a usable host, or while a request runs.
    void initialise();

    bool inq_enabled() const { return enabled; }
    const QString& inq_endpoint() const { return endpoint; }
    // The configuration address for the current settings; invalid when
    // no request may be made.
    static QUrl inq_configuration_url();

    // Reads a configuration reply body: a JSON object holding the string
    // "endpoint" (an address accepted by is_allowed_endpoint for the site
    // url) and the optional boolean "enabled". True with both outputs set;
    // false, the outputs untouched, for anything else.
    static bool parse_configuration(const QByteArray& body, const QUrl& site, QString* endpoint, bool* enabled);
    // An upload address on the site's scheme, host and port, without
    // user information.
    static bool is_allowed_endpoint(const QUrl& address, const QUrl& site);
    // MD5 of the data followed by the key, as 32 lowercase hex digits.
    static QString inq_hash(const QByteArray& data, const QByteArray& key);

    static const char* const s_configuration_path;  // "/config/sessiondatasender/"

public slots:
    void send_data(QByteArray data);
    void process_configuration_request_finished();
    void process_send_data_request_finished();

private:
    QNetworkAccessManager* network;
    bool enabled = false;
    QString endpoint;
    KYBodyMain* main;
    QUrl site;
    QNetworkReply* configuration_reply = nullptr;
};
