// KYBodyLaunchWebHelp: opens the product's help pages in the browser. The
// pages live on the product site, whose host is the setting
// "WebsiteDomain"; while it is empty (the default) nothing is opened. Pages
// are always asked for over https.
#pragma once

#include <QString>
#include <QUrl>

class QWidget;

class KYBodyLaunchWebHelp
{
public:
    explicit KYBodyLaunchWebHelp(QWidget* parent = nullptr);

    // The help contents; false when nothing was opened.
    bool open_contents();
    // A named topic ("quickstartguide", "keyboardshortcuts"); a topic that
    // is not a plain name is refused with a warning.
    bool open_topic(const QString& topic);

    // "https://<domain>/help/<topic>"; empty without a usable domain or for
    // a topic that is not a plain name.
    QUrl inq_topic_url(const QString& topic) const;

    QWidget* inq_parent() const { return parent; }

private:
    QWidget* parent;
};
