#include "Source/Services/UpdateChecker.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "Source/Application/KYBodyProductInfo.h"
#include "Source/Services/ServiceHost.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QUrlQuery>
#include <QVersionNumber>

const char* const UpdateChecker::s_no_updates = "no updates";
UpdateChecker* UpdateChecker::s_global = nullptr;

namespace {

const char* const k_result_key = "UpdateResult";
const char* const k_last_check_key = "UpdateLastCheck";

bool is_answer(const QString& text)
{
    static const QRegularExpression version("^[0-9]{1,4}(\\.[0-9]{1,4}){1,3}$");
    return text == QLatin1String(UpdateChecker::s_no_updates) || version.match(text).hasMatch();
}

// An answer naming a version that is not newer than ours says "no updates"
// (a stored answer from before the program was updated, say).
QString effective_answer(const QString& answer, const QString& own_version)
{
    if (answer == QLatin1String(UpdateChecker::s_no_updates))
        return answer;
    const QVersionNumber offered = QVersionNumber::fromString(answer);
    const QVersionNumber own = QVersionNumber::fromString(own_version);
    return QVersionNumber::compare(offered, own) > 0 ? answer : QString(UpdateChecker::s_no_updates);
}

}  // namespace

UpdateChecker::UpdateChecker(const QString& host, const QString& path, const QString& product_name,
                             const QString& application_name, const QString& version, const QString& product_code,
                             QObject* parent)
    : QObject(parent), result(s_no_updates), own_version(version)
{
    if (!host.isEmpty()) {
        check_url = ServiceHost::make_url(host, path, true);
        if (check_url.isValid()) {
            QUrlQuery query;
            query.addQueryItem("product", product_name);
            query.addQueryItem("application", application_name);
            query.addQueryItem("version", version);
            query.addQueryItem("code", product_code);
            check_url.setQuery(query);
            const QString stored = QSettings().value(k_result_key).toString();
            if (is_answer(stored))
                result = effective_answer(stored, own_version);
        } else {
            VWarn("UpdateChecker -- the update host is not usable; no check is made\n");
        }
    }
}

UpdateChecker::~UpdateChecker()
{
    QNetworkReply* r = reply;
    reply = nullptr;
    ServiceHost::abandon_reply(r, this);
}

void UpdateChecker::set_check_interval_ndays(int ndays)
{
    interval_days = ndays < 1 ? 1 : ndays;
    if (!check_url.isValid() || reply)
        return;
    const QDateTime last = QSettings().value(k_last_check_key).toDateTime();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A last check in the future (a clock set back) counts as old.
    if (last.isValid() && last <= now && last.addDays(interval_days) > now)
        return;
    QTimer::singleShot(0, this, &UpdateChecker::start_check);
}

void UpdateChecker::start_check()
{
    if (reply || !check_url.isValid())
        return;
    if (!network)
        network = new QNetworkAccessManager(this);
    reply = network->get(ServiceHost::make_request(check_url));
    ServiceHost::limit_reply_size(reply);
    connect(reply, &QNetworkReply::finished, this, &UpdateChecker::finished);
}

void UpdateChecker::finished()
{
    QNetworkReply* r = reply;
    reply = nullptr;
    if (!r)
        return;
    r->deleteLater();
    bool ok = r->error() == QNetworkReply::NoError && !ServiceHost::reply_too_large(r) &&
              r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    QString answer;
    if (ok) {
        const QByteArray body = r->read(ServiceHost::s_max_reply_bytes + 1);
        ok = body.size() <= ServiceHost::s_max_reply_bytes && r->bytesAvailable() == 0;
        answer = QString::fromUtf8(body).trimmed();
        ok = ok && is_answer(answer);
    }
    if (ok) {
        result = effective_answer(answer, own_version);
        QSettings settings;
        settings.setValue(k_result_key, result);
        settings.setValue(k_last_check_key, QDateTime::currentDateTimeUtc());
    }
    emit check_finished(ok);
}

UpdateChecker* UpdateChecker::inq_global()
{
    if (!s_global) {
        s_global = new UpdateChecker(KYBodyProductInfo::inq_website_domain(true), "/updates/check/", "KelvaryBody",
                                     KYBodyProductInfo::inq_application_name(false), KYBodyProductInfo::s_short_version,
                                     KYBodyProductInfo::inq_product_code());
        s_global->set_check_interval_ndays(1);
    }
    return s_global;
}
