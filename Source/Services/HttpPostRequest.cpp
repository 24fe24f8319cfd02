#include "Source/Services/HttpPostRequest.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Services/ServiceHost.h"

#include <QHttpMultiPart>
#include <QHttpPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// The part name inside the quoted header value: quotes and line breaks
// percent-encoded, as form-data names are.
QByteArray quoted_name(const QString& name)
{
    QByteArray out;
    for (const char c : name.toUtf8()) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

}  // namespace

HttpPostRequest::HttpPostRequest(QObject* parent) : QObject(parent) {}

void HttpPostRequest::add_item(const QString& name, const QByteArray& data)
{
    items.push_back({name, data, false});
}

void HttpPostRequest::add_item(const QString& name, const QString& value)
{
    items.push_back({name, value.toUtf8(), true});
}

bool HttpPostRequest::is_allowed_url(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && ServiceHost::is_loopback(url.host());
}

QNetworkReply* HttpPostRequest::execute(QNetworkAccessManager* manager, const QUrl& url)
{
    if (!manager || !is_allowed_url(url)) {
        VWarn("HttpPostRequest::execute -- refused address; nothing is sent\n");
        return nullptr;
    }
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const Item& item : items) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArray("form-data; name=\"") + quoted_name(item.name) + '"');
        part.setHeader(QNetworkRequest::ContentTypeHeader,
                       item.text ? "text/plain; charset=utf-8" : "application/octet-stream");
        part.setBody(item.data);
        form->append(part);
    }
    QNetworkReply* reply = manager->post(ServiceHost::make_request(url), form);
    form->setParent(reply);
    ServiceHost::limit_reply_size(reply);
    return reply;
}
