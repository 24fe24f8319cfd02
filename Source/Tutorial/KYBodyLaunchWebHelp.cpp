#include "Source/Tutorial/KYBodyLaunchWebHelp.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QSettings>

namespace {

const char* const s_contents_topic = "contents";

bool is_plain_topic(const QString& topic)
{
    static const QRegularExpression pattern("^[A-Za-z0-9_-]{1,64}$");
    return pattern.match(topic).hasMatch();
}

}  // namespace

KYBodyLaunchWebHelp::KYBodyLaunchWebHelp(QWidget* parent) : parent(parent)
{
}

QUrl KYBodyLaunchWebHelp::inq_topic_url(const QString& topic) const
{
    if (!is_plain_topic(topic))
        return QUrl();
    const QString domain = QSettings().value("WebsiteDomain").toString().trimmed();
    if (domain.isEmpty())
        return QUrl();
    QUrl url;
    url.setScheme("https");
    url.setHost(domain, QUrl::StrictMode);
    // A setting that is not a host name (a path, a port, a user part) gives
    // an invalid host and no address.
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    url.setPath("/help/" + topic);
    return url;
}

bool KYBodyLaunchWebHelp::open_contents()
{
    return open_topic(s_contents_topic);
}

bool KYBodyLaunchWebHelp::open_topic(const QString& topic)
{
    if (!is_plain_topic(topic))
    {
        VWarn(HLXVisionLib::VString("KYBodyLaunchWebHelp::open_topic -- not a help topic: " + topic + "\n"));
        return false;
    }
    const QUrl url = inq_topic_url(topic);
    if (url.isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}
