/*
 * Maps tutorial ids to the video files found on disk and records when a video was watched.
 * initialise() fills the map from all the groups, and the availability and URL queries read only
 * that map, so before it has run they report no video. Recording goes through the tutorial manager
 * instead and works without a video file.
 */
#include "Source/Tutorial/KYBodyVideoDownloadManager.h"

#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialGroup.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"
#include "Source/Tutorial/KYBodyTutorialProgress.h"

#include <QFileInfo>

KYBodyVideoDownloadManager::KYBodyVideoDownloadManager(KYBodyTutorialManager* tutorial_manager, QObject* parent)
    : QObject(parent), tutorial_manager(tutorial_manager)
{
}

void KYBodyVideoDownloadManager::initialise()
{
    // Emptied first, so that a repeated call also drops videos whose files have gone.
    video_files.clear();
    if (tutorial_manager != nullptr)
    {
        for (int g = 0; g < tutorial_manager->inq_no_tutorial_groups(); ++g)
        {
            const KYBodyTutorialGroup* group = tutorial_manager->inq_tutorial_group(g);
            for (int i = 0; i < group->inq_no_tutorials(); ++i)
            {
                const KYBodyTutorial* tutorial = group->inq_tutorial(i);
                const QFileInfo video(tutorial->inq_video_filepath());
                // The path is stored in absolute form because fromLocalFile() would make a
                // relative URL from a relative path.
                if (!tutorial->inq_video_filepath().isEmpty() && video.isFile())
                    video_files.insert(tutorial->inq_id(), video.absoluteFilePath());
            }
        }
    }
    initialised = true;
}

bool KYBodyVideoDownloadManager::inq_video_available(const QString& tutorial_id) const
{
    return video_files.contains(tutorial_id);
}

QUrl KYBodyVideoDownloadManager::inq_video_url(const QString& tutorial_id) const
{
    const auto it = video_files.find(tutorial_id);
    return it == video_files.end() ? QUrl() : QUrl::fromLocalFile(it.value());
}

void KYBodyVideoDownloadManager::set_video_watched(const QString& tutorial_id)
{
    KYBodyTutorial* tutorial = tutorial_manager != nullptr ? tutorial_manager->inq_tutorial(tutorial_id) : nullptr;
    // An unknown id is ignored: nothing is stored and no signal is sent.
    if (tutorial == nullptr)
        return;
    tutorial->inq_progress()->set_video_watched(true);
    tutorial->write_progress();
    // Sent after the progress is written, and also when the video had been watched before.
    emit video_watched(tutorial_id);
}
