// ABZManager: the A/B tests of the installation. Each test has a default
// choice; while the manager is switched off every test answers its default.
// A choice stored under "ABZChoice/<test>" in the settings store counts only
// while the manager is on.
//
// upload() sends the stored choices once per installation: a multipart post
// of the application handle, the product code and the choices to
// "/abz/upload" on the manager's host (see ServiceHost for the schemes). A
// successful reply sets "ABZUploaded" in the settings store and no later
// call sends again. Without a host nothing is sent and nothing is stored.
// GUI thread.
#pragma once

#include <QObject>
#include <QString>

class ABZConfiguration;
class QNetworkAccessManager;
class QNetworkReply;

class ABZManager : public QObject
{
    Q_OBJECT

public:
    // The configuration is not owned and must outlive the manager.
    explicit ABZManager(ABZConfiguration* configuration, QObject* parent = nullptr);
    ~ABZManager() override;

    ABZManager(const ABZManager&) = delete;
    ABZManager& operator=(const ABZManager&) = delete;

    void set_enabled(bool enabled) { this->enabled = enabled; }
    bool inq_enabled() const { return enabled; }

    // The choice of the named test: the default while off or when none is
    // stored.
    int inq_choice(const QString& test, int default_choice) const;

    // A bare host name with an optional port; empty: nothing is sent.
    void set_host(const QString& host) { this->host = host; }
    const QString& inq_host() const { return host; }

    // Starts the upload unless the choices went before or there is no host;
    // true when a request was started. finished(ok) follows.
    bool upload();
    bool inq_uploaded() const;
    bool inq_uploading() const { return reply != nullptr; }

    static const char* const s_uploaded_key;  // "ABZUploaded"
    static const char* const s_choice_group;  // "ABZChoice"

signals:
    void upload_finished(bool ok);

private:
    void on_reply_finished();

    ABZConfiguration* configuration;
    bool enabled = true;
    QString host;
    QNetworkAccessManager* network = nullptr;
    QNetworkReply* reply = nullptr;
};
