// The tutorial videos: found in the tutorials' folders, nothing fetched,
// and a watched video recorded in the tutorial's stored progress.
#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"
#include "Source/Tutorial/KYBodyTutorialManagerCreator.h"
#include "Source/Tutorial/KYBodyTutorialProgress.h"
#include "Source/Tutorial/KYBodyVideoDownloadManager.h"

#include "tests/Source/Tutorial/TutorialTestSupport.h"

#include <QSettings>

#include <memory>

using tutorialtest::TutorialFixture;

// Four tutorials cover the cases: a video file that is there, one named but absent, none named,
// and one listed in a second group.
TEST_F(TutorialFixture, VideosComeFromTheTutorialFoldersOnly)
{
    write("tutorials.json", R"({"groups": [{"tutorials": ["overview", "missing-video", "no-video"]},
                                           {"tutorials": ["lite-mode"]}]})");
    write("overview/tutorial.json", R"({"session_type": 0, "video": "overview.mp4"})");
    // The bytes are no real video, yet the entry must count as available: presence of the file
    // decides, not its content.
    write("overview/overview.mp4", "not really a video");
    write("missing-video/tutorial.json", R"({"session_type": 0, "video": "gone.mp4"})");
    write("no-video/tutorial.json", R"({"session_type": 0})");
    write("lite-mode/tutorial.json", R"({"session_type": 0, "video": "lite.mp4"})");
    write("lite-mode/lite.mp4", "x");
    std::unique_ptr<KYBodyTutorialManager> manager(KYBodyTutorialManagerCreator::create(folder.path()));

    KYBodyVideoDownloadManager videos(manager.get());
    // overview.mp4 is already on disk here, but lookups answer false until initialise() has run.
    EXPECT_FALSE(videos.inq_initialised());
    EXPECT_FALSE(videos.inq_video_available("overview"));
    videos.initialise();
    EXPECT_TRUE(videos.inq_initialised());
    EXPECT_TRUE(videos.inq_video_available("overview"));
    EXPECT_EQ(videos.inq_video_url("overview"), QUrl::fromLocalFile(path("overview/overview.mp4")));
    EXPECT_TRUE(videos.inq_video_available("lite-mode"));
    EXPECT_FALSE(videos.inq_video_available("missing-video"));
    EXPECT_TRUE(videos.inq_video_url("missing-video").isEmpty());
    EXPECT_FALSE(videos.inq_video_available("no-video"));
    // An id that no group lists gives false, the same answer as a tutorial without a video.
    EXPECT_FALSE(videos.inq_video_available("nosuch"));

    // A file that arrives later is found when it looks again.
    write("missing-video/gone.mp4", "x");
    // Availability is what the last initialise() found, not a live look at the disk, so the new
    // file stays unseen until the next call.
    EXPECT_FALSE(videos.inq_video_available("missing-video"));
    videos.initialise();
    EXPECT_TRUE(videos.inq_video_available("missing-video"));
}

TEST_F(TutorialFixture, AWatchedVideoIsStoredInItsTutorialsProgress)
{
    write("tutorials.json", R"({"groups": [{"tutorials": ["overview"]}]})");
    // No overview.mp4 is written in this test: recording a watched video needs a known tutorial,
    // not a video file that was found.
    write("overview/tutorial.json", R"({"session_type": 0, "video": "overview.mp4"})");
    // Declared before videos, which gets its raw pointer, so the manager is destroyed after it.
    std::unique_ptr<KYBodyTutorialManager> manager(KYBodyTutorialManagerCreator::create(folder.path()));
    KYBodyVideoDownloadManager videos(manager.get());
    videos.initialise();
    std::vector<QString> watched;
    // The lambda has no receiver object, so it runs inside the emit and the list can be checked
    // without an event loop.
    QObject::connect(&videos, &KYBodyVideoDownloadManager::video_watched,
                     [&watched](QString id) { watched.push_back(id); });

    videos.set_video_watched("nosuch");
    EXPECT_TRUE(watched.empty());
    videos.set_video_watched("overview");
    EXPECT_EQ(watched, (std::vector<QString>{"overview"}));
    EXPECT_TRUE(manager->inq_tutorial("overview")->inq_progress()->inq_video_watched());
    // A fresh QSettings sees the value with no separate save call, so set_video_watched() itself
    // has to store the progress.
    EXPECT_TRUE(QSettings().value("Tutorials/overview/video_watched").toBool());

    // Without a tutorial manager there is nothing to find or record.
    KYBodyVideoDownloadManager none(nullptr);
    none.initialise();
    EXPECT_TRUE(none.inq_initialised());
    EXPECT_FALSE(none.inq_video_available("overview"));
    // No expectation follows: the step passes if the call returns without crashing on the null
    // manager.
    none.set_video_watched("overview");
}
