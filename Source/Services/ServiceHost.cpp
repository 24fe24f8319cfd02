#include "Source/Services/ServiceHost.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
const char* const k_too_large = "ky_reply_too_large";
}

bool ServiceHost::is_loopback(const QString& host_name)
{
    if (host_name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host_name);
    return !address.isNull() && address.isLoopback();
}

QUrl ServiceHost::make_url(const QString& host, const QString& path, bool https)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty() || !path.startsWith('/'))
        return QUrl();
    // A bare authority: no scheme, user, path, query or fragment of its own.
    for (const QChar c : trimmed)
        if (c == '/' || c == '@' || c == '?' || c == '#' || c == '\\' || c.isSpace())
            return QUrl();
    QUrl probe(QStringLiteral("https://") + trimmed, QUrl::StrictMode);
    if (!probe.isValid() || probe.host().isEmpty())
        return QUrl();
    // Other hosts get HTTPS, or nothing when it is off; this machine (a
    // local test server) gets plain HTTP.
    const bool loopback = is_loopback(probe.host());
    if (!https && !loopback)
        return QUrl();
    QUrl url;
    url.setScheme(loopback ? QStringLiteral("http") : QStringLiteral("https"));
    url.setHost(probe.host());
    if (probe.port() != -1)
        url.setPort(probe.port());
    url.setPath(path);
    return url;
}

void ServiceHost::limit_reply_size(QNetworkReply* reply)
{
    if (!reply)
        return;
    reply->setReadBufferSize(s_max_reply_bytes + 1);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > s_max_reply_bytes || total > s_max_reply_bytes) {
            reply->setProperty(k_too_large, true);
            reply->abort();
        }
    });
}

bool ServiceHost::reply_too_large(const QNetworkReply* reply)
{
    return reply && reply->property(k_too_large).toBool();
}

QNetworkRequest ServiceHost::make_request(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(s_transfer_timeout_ms);
    return request;
}

void ServiceHost::abandon_reply(QNetworkReply* reply, QObject* receiver)
{
    if (!reply)
        return;
    reply->disconnect(receiver);
    reply->abort();
    reply->deleteLater();
}
