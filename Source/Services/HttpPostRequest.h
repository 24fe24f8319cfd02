// HttpPostRequest: a multipart form-data POST (RFC 7578). Parts are sent in
// the order added: byte parts as application/octet-stream, text parts as
// UTF-8 text. execute() posts to an https URL, or plain http only on a
// loopback host (a local test server); the reply is cut off beyond 64 KiB.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVector>

class QNetworkAccessManager;
class QNetworkReply;

class HttpPostRequest : public QObject
{
    Q_OBJECT

public:
    explicit HttpPostRequest(QObject* parent);

    void add_item(const QString& name, const QByteArray& data);
    void add_item(const QString& name, const QString& value);
    int inq_item_count() const { return items.size(); }

    // Posts the form; the caller owns the reply. Null, with nothing sent,
    // without a manager or for a URL of another scheme or host.
    QNetworkReply* execute(QNetworkAccessManager* manager, const QUrl& url);

    static bool is_allowed_url(const QUrl& url);

private:
    struct Item
    {
        QString name;
        QByteArray data;
        bool text;
    };
    QVector<Item> items;
};
