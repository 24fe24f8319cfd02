#include "Source/Services/ABZManager.h"

#include "Source/Services/ABZConfiguration.h"
#include "Source/Services/HttpPostRequest.h"
#include "Source/Services/ServiceHost.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>

const char* const ABZManager::s_uploaded_key = "ABZUploaded";
const char* const ABZManager::s_choice_group = "ABZChoice";

ABZManager::ABZManager(ABZConfiguration* c, QObject* parent) : QObject(parent), configuration(c) {}

ABZManager::~ABZManager()
{
    if (reply)
        ServiceHost::abandon_reply(reply, this);
    reply = nullptr;
}

int ABZManager::inq_choice(const QString& test, int default_choice) const
{
    if (!enabled)
        return default_choice;
    QSettings store;
    store.beginGroup(QLatin1String(s_choice_group));
    bool ok = false;
    const int stored = store.value(test).toInt(&ok);
    return ok ? stored : default_choice;
}

bool ABZManager::inq_uploaded() const
{
    return QSettings().value(QLatin1String(s_uploaded_key), false).toBool();
}

bool ABZManager::upload()
{
    if (reply || inq_uploaded() || !configuration)
        return false;
    const QUrl url = ServiceHost::make_url(host, QStringLiteral("/abz/upload"), true);
    if (!url.isValid())
        return false;

    if (!network)
        network = new QNetworkAccessManager(this);
    const ProductCode code = configuration->inq_product_code();
    auto* request = new HttpPostRequest(this);
    request->add_item(QStringLiteral("application"), configuration->inq_application_handle());
    request->add_item(QStringLiteral("product"), code.prefix);
    request->add_item(QStringLiteral("version"), code.version);
    request->add_item(QStringLiteral("language"), code.language);
    QSettings store;
    store.beginGroup(QLatin1String(s_choice_group));
    for (const QString& test : store.childKeys())
        request->add_item(QStringLiteral("choice_") + test, store.value(test).toString());
    store.endGroup();

    reply = request->execute(network, url);
    if (!reply) {
        request->deleteLater();
        return false;
    }
    request->setParent(reply);
    connect(reply, &QNetworkReply::finished, this, &ABZManager::on_reply_finished);
    return true;
}

void ABZManager::on_reply_finished()
{
    QNetworkReply* done = reply;
    reply = nullptr;
    if (!done)
        return;
    const bool ok = done->error() == QNetworkReply::NoError && !ServiceHost::reply_too_large(done);
    done->deleteLater();
    if (ok)
        QSettings().setValue(QLatin1String(s_uploaded_key), true);
    emit upload_finished(ok);
}
