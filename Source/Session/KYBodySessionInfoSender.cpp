#include "Source/Session/KYBodySessionInfoSender.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBodyProductInfo.h"
#include "Source/Services/HttpPostRequest.h"
#include "Source/Services/ServiceHost.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

const char* const KYBodySessionInfoSender::s_configuration_path = "/config/sessiondatasender/";

KYBodySessionInfoSender::KYBodySessionInfoSender(KYBodyMain* main)
    : QObject(nullptr), network(new QNetworkAccessManager(this)), main(main)
{
    initialise();
}

KYBodySessionInfoSender::~KYBodySessionInfoSender()
{
    QNetworkReply* reply = configuration_reply;
    configuration_reply = nullptr;
    ServiceHost::abandon_reply(reply, this);
}

QUrl KYBodySessionInfoSender::inq_configuration_url()
{
    QSettings settings;
    if (!settings.value("AnalyticsEnabled", false).toBool())
        return QUrl();
    const QString host = settings.value("WebsiteDomain").toString().trimmed();
    if (host.isEmpty())
        return QUrl();
    return ServiceHost::make_url(host, QString::fromLatin1(s_configuration_path), true);
}

void KYBodySessionInfoSender::initialise()
{
    if (configuration_reply)
        return;
    const QUrl url = inq_configuration_url();
    if (!url.isValid())
        return;
    site = url;
    configuration_reply = network->get(ServiceHost::make_request(url));
    ServiceHost::limit_reply_size(configuration_reply);
    connect(configuration_reply, &QNetworkReply::finished, this,
            &KYBodySessionInfoSender::process_configuration_request_finished);
}

bool KYBodySessionInfoSender::is_allowed_endpoint(const QUrl& address, const QUrl& site)
{
    if (!address.isValid() || !site.isValid() || !address.userInfo().isEmpty() || address.host().isEmpty())
        return false;
    if (address.scheme() != site.scheme() || address.host().compare(site.host(), Qt::CaseInsensitive) != 0)
        return false;
    if (address.port(-1) != site.port(-1))
        return false;
    return HttpPostRequest::is_allowed_url(address);
}

bool KYBodySessionInfoSender::parse_configuration(const QByteArray& body, const QUrl& site, QString* endpoint,
                                                  bool* enabled)
{
    if (body.isEmpty() || body.size() > ServiceHost::s_max_reply_bytes)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || document.isNull() || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    if (object.isEmpty() || !object.value("endpoint").isString())
        return false;
    const QString address = object.value("endpoint").toString();
    if (!is_allowed_endpoint(QUrl(address, QUrl::StrictMode), site))
    {
        VWarn("KYBodySessionInfoSender -- the upload address is not on the product site; it is not used\n");
        return false;
    }
    const QJsonValue on = object.value("enabled");
    if (endpoint)
        *endpoint = address;
    if (enabled)
        *enabled = on.isBool() && on.toBool();
    return true;
}

QString KYBodySessionInfoSender::inq_hash(const QByteArray& data, const QByteArray& key)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(data);
    hash.addData(key);
    return QString::fromLatin1(hash.result().toHex());
}

void KYBodySessionInfoSender::process_configuration_request_finished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    if (reply == configuration_reply)
        configuration_reply = nullptr;
    reply->deleteLater();
    const bool ok = reply->error() == QNetworkReply::NoError && !ServiceHost::reply_too_large(reply) &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    if (!ok)
        return;
    const QByteArray body = reply->read(ServiceHost::s_max_reply_bytes + 1);
    if (reply->bytesAvailable() > 0)
        return;
    parse_configuration(body, site, &endpoint, &enabled);
}

void KYBodySessionInfoSender::send_data(QByteArray data)
{
    if (!enabled || endpoint.isEmpty() || data.isEmpty())
        return;
    const QByteArray key = QSettings().value("SessionDataKey").toString().toUtf8();
    if (key.isEmpty())
        return;
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QString::fromLatin1(KYBodyProductInfo::s_version);
    HttpPostRequest form(nullptr);
    form.add_item(QStringLiteral("data"), data);
    form.add_item(QStringLiteral("hash"), inq_hash(data, key));
    form.add_item(QStringLiteral("version"), version);
    QNetworkReply* reply = form.execute(network, QUrl(endpoint, QUrl::StrictMode));
    if (!reply)
        return;
    reply->setParent(this);
    connect(reply, &QNetworkReply::finished, this, &KYBodySessionInfoSender::process_send_data_request_finished);
}

void KYBodySessionInfoSender::process_send_data_request_finished()
{
    // The outcome of an upload is not examined; nothing is retried.
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        reply->deleteLater();
}
