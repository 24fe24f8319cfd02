// UpdateChecker: asks the product site whether a newer version exists.
//
// A check is a GET of <path> on the host (see ServiceHost: HTTPS, plain
// HTTP only to a loopback test server) with the query items product,
// application, version and code. The reply is one line: "no updates", or
// the newer version ("3.6" to "3.6.0.1"; one not newer than ours counts as
// "no updates"). Any other reply, a failure, or a
// reply over 64 KiB changes nothing and is not retried until the next
// interval. A good answer is kept in the settings store ("UpdateResult",
// with the time of the check under "UpdateLastCheck"), so a start within
// the interval shows the last answer without asking again.
//
// Without a host nothing is asked and the result is "no updates".
// GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

class UpdateChecker : public QObject
{
    Q_OBJECT

public:
    UpdateChecker(const QString& host, const QString& path, const QString& product_name,
                  const QString& application_name, const QString& version, const QString& product_code,
                  QObject* parent = nullptr);
    ~UpdateChecker() override;

    UpdateChecker(const UpdateChecker&) = delete;
    UpdateChecker& operator=(const UpdateChecker&) = delete;

    // Sets the interval between checks (at least 1 day) and starts a check
    // from the event loop when the last one is at least that old.
    void set_check_interval_ndays(int ndays);
    int inq_check_interval_ndays() const { return interval_days; }
    // The newer version, or "no updates".
    QString inq_update_result() const { return result; }
    // The URL a check asks; invalid without a usable host.
    QUrl inq_check_url() const { return check_url; }
    bool inq_checking() const { return reply != nullptr; }

    // The process-wide checker: the site's host ("www." and the setting
    // "WebsiteDomain"), "/updates/check/", "KelvaryBody", the application
    // name, "3.5.1" and the product code, checking once a day. Created on
    // the first call.
    static UpdateChecker* inq_global();
    static UpdateChecker* s_global;

    static const char* const s_no_updates;

signals:
    // A check ended (ok false: failed, refused or malformed reply).
    void check_finished(bool ok);

private:
    void start_check();
    void finished();

    QUrl check_url;
    QString result;
    QString own_version;
    int interval_days = 1;
    QNetworkAccessManager* network = nullptr;
    QNetworkReply* reply = nullptr;
};
