// KYBodyVideoDownloadManager: the tutorial videos the home page plays
// (exposed to QML as "video_download_manager"). Videos are files in the
// tutorials' own folders; no video host is configured, so nothing is
// fetched from the network and a tutorial without its file has no video.
// initialise() runs once at the end of start-up, on the GUI thread.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class KYBodyTutorialManager;

class KYBodyVideoDownloadManager : public QObject
{
    Q_OBJECT

public:
    // The manager is not owned and must outlive this object.
    explicit KYBodyVideoDownloadManager(KYBodyTutorialManager* tutorial_manager, QObject* parent = nullptr);

    // Finds the video file of every tutorial; a second call looks again.
    void initialise();
    bool inq_initialised() const { return initialised; }

    Q_INVOKABLE bool inq_video_available(const QString& tutorial_id) const;
    // The file URL of the tutorial's video; empty when it has none.
    Q_INVOKABLE QUrl inq_video_url(const QString& tutorial_id) const;
    // Records that the video was played to its end and stores the progress.
    Q_INVOKABLE void set_video_watched(const QString& tutorial_id);

signals:
    void video_watched(QString tutorial_id);

private:
    KYBodyTutorialManager* tutorial_manager;
    QHash<QString, QString> video_files;
    bool initialised = false;
};
