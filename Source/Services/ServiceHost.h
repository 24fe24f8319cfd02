// ServiceHost: the address of one of the program's own web services, made
// from a host setting ("name" or "name:port", nothing else). The program's
// requests go over HTTPS; plain HTTP is allowed only to a loopback host (a
// local test server). An empty, malformed or refused host gives an invalid
// URL, and then nothing is sent.
#pragma once

#include <QString>
#include <QUrl>

class QNetworkReply;
class QNetworkRequest;
class QObject;

class ServiceHost
{
public:
    // The URL of path on host (path starts with "/"): https, or http for a
    // loopback host. Invalid when the host is empty or not a bare host name
    // with an optional port, or when https is false and the host is not a
    // loopback address.
    static QUrl make_url(const QString& host, const QString& path, bool https);
    static bool is_loopback(const QString& host_name);
    // Replies longer than this are cut off and treated as failed.
    static constexpr qint64 s_max_reply_bytes = 64 * 1024;
    // Aborts the reply as soon as it announces or delivers more than
    // s_max_reply_bytes; reply_too_large tells afterwards.
    static void limit_reply_size(QNetworkReply* reply);
    static bool reply_too_large(const QNetworkReply* reply);
    // A request for url that follows no redirects and gives up after
    // s_transfer_timeout_ms without data.
    static QNetworkRequest make_request(const QUrl& url);
    // Stops a reply that is still running: disconnected from receiver,
    // aborted and deleted later.
    static void abandon_reply(QNetworkReply* reply, QObject* receiver);
    static constexpr int s_transfer_timeout_ms = 15000;
};
