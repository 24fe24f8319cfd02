// Lite mode and tutorials: the placeholder person of a lite document, the
// lite flag kept by the project file, a lite document turned into a full
// one, and tutorials opened from the tutorial folder.
#include "Source/Session/KYBodySession.h"

#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Modes/KYBodyModeBase.h"
#include "Source/Services/Cleanup.h"
#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"
#include "Source/Tutorial/KYBodyTutorialProgress.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace sessiontest;

TEST(KYBodySessionLite, APlaceholderPersonFarOutsideThePicture)
{
    SessionFixture s;
    write_picture(s.dir, "lite.png", 1200, 900, false);
    auto titles = modetest::spy(s.main()->inq_signals(), &KYBodySignals::updateTitleBarFilename);
    auto configure = modetest::spy(s.main()->inq_signals(), &KYBodySignals::configureInterface);
    ASSERT_TRUE(s.session()->open_lite(s.url("lite.png")));
    EXPECT_TRUE(s.session()->inq_lite_mode());
    EXPECT_FALSE(s.session()->inq_modified());
    BodySculpting::BodyModelProject* project = s.session()->inq_project();
    ASSERT_NE(project, nullptr);
    ASSERT_EQ(project->inq_no_body_models(), 1u);
    ASSERT_EQ(project->inq_no_warped_body_models(), 1u);
    const HLXVisionLib::VRect& face = project->inq_body_model(0)->inq_face()->inq_face_result().rect;
    EXPECT_DOUBLE_EQ(face.center.x, -100000.0);
    EXPECT_DOUBLE_EQ(face.center.y, -100000.0);
    EXPECT_TRUE(face.center.inq_is_set());
    EXPECT_DOUBLE_EQ(face.width, 120.0);
    EXPECT_DOUBLE_EQ(face.height, 120.0);
    EXPECT_DOUBLE_EQ(face.angle, 0.0);
    EXPECT_TRUE(project->inq_body_model(0)->inq_has_skin_map());
    ASSERT_NE(s.main()->inq_right_mode(), nullptr);
    EXPECT_EQ(s.main()->inq_right_mode()->inq_handle(), "EDIT_TOOLS");
    ASSERT_GE(titles->count(), 1);
    EXPECT_EQ(std::get<0>(titles->calls.back()), " (Lite Mode)");
    ASSERT_GE(configure->count(), 1);
    EXPECT_TRUE(std::get<0>(configure->calls.back()));

    // The flag travels in the project file; a project carrying it opens in
    // lite mode.
    ASSERT_TRUE(s.session()->save_project(s.url("lite.kyw")));
    EXPECT_EQ(payload_of(file_bytes(s.path("lite.kyw")), 0x2500), (std::vector<unsigned char>{1}));
    SessionFixture full;
    full.make_document(write_picture(full.dir, "full.png", 400, 320, false));
    ASSERT_TRUE(full.session()->save_project(full.url("full.kyw")));
    write_file(s.path("flagged.kyw"), replaced(file_bytes(full.path("full.kyw")), 0x2500, {1}));
    ASSERT_TRUE(s.session()->open(s.url("flagged.kyw")));
    EXPECT_TRUE(s.session()->inq_lite_mode());
    EXPECT_EQ(std::get<0>(titles->calls.back()).toStdString(), (s.path("flagged.kyw") + " (Lite Mode)").toStdString());

    // Made a full document: a new photograph of the project's picture.
    s.session()->newFromLiteMode();
    EXPECT_FALSE(s.session()->inq_lite_mode());
    ASSERT_NE(s.session()->inq_project(), nullptr);
    EXPECT_EQ(s.session()->inq_project()->inq_no_body_models(), 0u);
    const QString temporary = s.session()->inq_image_path().to_q_string();
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith("KYB-")) << temporary.toStdString();
    EXPECT_TRUE(temporary.endsWith(".png"));
    EXPECT_EQ(s.main()->inq_right_mode()->inq_handle(), "MARKUP_FACE");
    const cv::Mat original = cv::imread(full.path("full.png").toStdString(), cv::IMREAD_COLOR);
    const cv::Mat written = cv::imread(temporary.toStdString(), cv::IMREAD_COLOR);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(cv::norm(original, written, cv::NORM_INF), 0.0);
    QFile::remove(temporary);

    // From a photograph the photograph itself is reused.
    ASSERT_TRUE(s.session()->open_lite(s.url("lite.png")));
    s.session()->newFromLiteMode();
    EXPECT_EQ(s.session()->inq_image_path().to_q_string(), s.path("lite.png"));
    EXPECT_FALSE(s.session()->inq_lite_mode());
}

// A lite document from a project file made full: the new document is its
// picture written to a "KYB-" file, which the start-up clean-up of another
// running copy leaves, however long ago it was written, while the document
// is open (its saves still find the photograph); once closed it goes with
// the next clean-up.
TEST(KYBodySessionLite, TheFullDocumentsPictureStaysThroughACleanUpWhileOpen)
{
    QTemporaryDir temporary_folder;
    ASSERT_TRUE(temporary_folder.isValid());
    kytest::EnvRestorer tmpdir{"TMPDIR"};
    tmpdir.set(temporary_folder.path().toStdString());
    SessionFixture s;
    SessionFixture full;
    full.make_document(write_picture(full.dir, "full.png", 400, 320, false));
    ASSERT_TRUE(full.session()->save_project(full.url("full.kyw")));
    write_file(s.path("flagged.kyw"), replaced(file_bytes(full.path("full.kyw")), 0x2500, {1}));
    ASSERT_TRUE(s.session()->open(s.url("flagged.kyw")));
    ASSERT_TRUE(s.session()->inq_lite_mode());

    s.session()->newFromLiteMode();
    ASSERT_NE(s.session()->inq_project(), nullptr);
    const QString picture = s.session()->inq_image_path().to_q_string();
    ASSERT_EQ(QFileInfo(picture).dir().canonicalPath(), QDir(temporary_folder.path()).canonicalPath())
        << picture.toStdString();
    ASSERT_TRUE(QFileInfo(picture).fileName().startsWith("KYB-"));
    const QByteArray written = [&] {
        QFile f(picture);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(written.isEmpty());
    // Written a month ago, as far as its time says.
    const time_t month_ago = static_cast<time_t>(QDateTime::currentSecsSinceEpoch() - 30 * 86400);
    const struct timespec times[2] = {{month_ago, 0}, {month_ago, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(picture).constData(), times, 0), 0);

    EXPECT_EQ(Cleanup::delete_temporary_files("KYB-", false), 0);
    ASSERT_TRUE(QFileInfo::exists(picture));
    ASSERT_TRUE(s.session()->save_project(s.url("made-full.kyw")));
    const std::vector<unsigned char> stored = payload_of(file_bytes(s.path("made-full.kyw")), 0x1100);
    const std::string bytes(written.constData(), static_cast<size_t>(written.size()));
    EXPECT_NE(std::string(stored.begin(), stored.end()).find(bytes), std::string::npos)
        << "the project does not hold the picture's " << written.size() << " bytes";

    s.session()->close();
    EXPECT_EQ(Cleanup::delete_temporary_files("KYB-", false), 1);
    EXPECT_FALSE(QFileInfo::exists(picture));
}

// A lite document saved and opened again: its one person far outside the
// picture comes back as it was written, and the document stays in lite mode.
TEST(KYBodySessionLite, ASavedLiteDocumentOpensAgain)
{
    SessionFixture s;
    write_picture(s.dir, "lite.png", 1200, 900, false);
    ASSERT_TRUE(s.session()->open_lite(s.url("lite.png")));
    ASSERT_TRUE(s.session()->save_project(s.url("lite.kyw")));
    const std::vector<unsigned char> saved = file_bytes(s.path("lite.kyw"));

    SessionFixture again;
    ASSERT_TRUE(again.session()->open(s.url("lite.kyw")));
    EXPECT_TRUE(again.session()->inq_lite_mode());
    ASSERT_NE(again.session()->inq_project(), nullptr);
    ASSERT_EQ(again.session()->inq_project()->inq_no_body_models(), 1u);
    const HLXVisionLib::VRect& face = again.session()->inq_project()->inq_body_model(0)->inq_face()->inq_face_result().rect;
    EXPECT_DOUBLE_EQ(face.center.x, -100000.0);
    EXPECT_DOUBLE_EQ(face.center.y, -100000.0);
    ASSERT_TRUE(again.session()->save_project(again.url("again.kyw")));
    // Opened and saved again, the file stays the same, the slider tree lite
    // mode built included, and so on every later cycle.
    const std::vector<unsigned char> second = file_bytes(again.path("again.kyw"));
    EXPECT_EQ(payload_of(second, 0x2200), payload_of(saved, 0x2200));
    EXPECT_EQ(second, saved);
    ASSERT_TRUE(again.session()->open(again.url("again.kyw")));
    ASSERT_TRUE(again.session()->save_project(again.url("third.kyw")));
    EXPECT_EQ(file_bytes(again.path("third.kyw")), second);
}

TEST(KYBodySessionLite, ATooSmallPhotographIsRefused)
{
    SessionFixture s;
    write_picture(s.dir, "tiny.png", 200, 200, false);
    auto dialogs = modetest::spy(s.main()->inq_signals(), &KYBodySignals::showMessageDialog);
    auto home = modetest::spy(s.main()->inq_signals(), &KYBodySignals::showHomePage);
    EXPECT_FALSE(s.session()->open_lite(s.url("tiny.png")));
    EXPECT_FALSE(s.session()->inq_file_is_open());
    EXPECT_FALSE(s.session()->inq_lite_mode());
    ASSERT_EQ(dialogs->count(), 1);
    EXPECT_TRUE(std::get<1>(dialogs->calls[0]).endsWith("Image is too small.  Must be at least 300x300 pixels"));
    EXPECT_EQ(home->count(), 1);
}

namespace {

// A tutorial folder in the data folder before the controller reads it:
// "markup2" with a project, "overview" without one.
struct TutorialSetup
{
    retexturetest::ExemplarFolder exemplars;
    std::vector<unsigned char> project;

    explicit TutorialSetup(const std::vector<unsigned char>& project_bytes) : project(project_bytes)
    {
        const QString root = exemplars.path().to_q_string() + "/TutorialData";
        put(root + "/tutorials.json",
            R"({"groups": [{"title": "Markup", "tutorials": ["markup2", "overview"]}, {"title": "More", "tutorials": []}]})");
        put(root + "/markup2/tutorial.json",
            R"({"title": "Marking up", "session_type": 1, "session_filename": "markup2.kyw", "steps": []})");
        put(root + "/overview/tutorial.json", R"({"title": "Overview", "session_type": 0, "steps": []})");
        QFile f(root + "/markup2/markup2.kyw");
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(project.data()), static_cast<qint64>(project.size()));
    }
    static void put(const QString& path, const char* text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

}  // namespace

TEST(KYBodySessionTutorial, OpenedFromTheTutorialFolder)
{
    std::vector<unsigned char> bytes;
    {
        SessionFixture maker;
        maker.make_document(write_picture(maker.dir, "t.png", 400, 320, false));
        ASSERT_TRUE(maker.session()->save_project(maker.url("t.kyw")));
        bytes = file_bytes(maker.path("t.kyw"));
    }
    TutorialSetup setup(bytes);
    DataFolder data(setup.exemplars.path());
    modetest::MainFixture f;
    auto items = f.connect_items();
    KYBodySession* session = f.main->inq_session();
    KYBodyTutorial* markup2 = f.main->inq_tutorial_manager()->inq_tutorial("markup2");
    KYBodyTutorial* overview = f.main->inq_tutorial_manager()->inq_tutorial("overview");
    ASSERT_NE(markup2, nullptr);
    ASSERT_NE(overview, nullptr);

    EXPECT_FALSE(session->open_tutorial("no-such-tutorial"));
    EXPECT_FALSE(session->open_tutorial("overview"));
    EXPECT_FALSE(overview->inq_progress()->inq_session_opened());
    EXPECT_FALSE(session->inq_file_is_open());

    auto titles = modetest::spy(f.main->inq_signals(), &KYBodySignals::updateTitleBarFilename);
    auto modified = modetest::spy(f.main->inq_signals(), &KYBodySignals::updateTitleBarModified);
    ASSERT_TRUE(session->open_tutorial("markup2"));
    EXPECT_TRUE(session->using_tutorial());
    EXPECT_TRUE(session->using_markup_tutorial2());
    EXPECT_FALSE(session->using_markup_tutorial());
    EXPECT_TRUE(session->inq_valid_tutorial());
    EXPECT_TRUE(markup2->inq_progress()->inq_session_opened());
    ASSERT_GE(titles->count(), 1);
    EXPECT_EQ(std::get<0>(titles->calls.back()), "Tutorial: Marking up");
    // The modified mark is left alone while a tutorial runs.
    EXPECT_EQ(modified->count(), 0);
    session->set_modified(true);
    EXPECT_EQ(modified->count(), 0);
    // A tutorial with a project that was left open stays open when another
    // cannot be opened.
    EXPECT_FALSE(session->open_tutorial("overview"));
    EXPECT_TRUE(session->inq_file_is_open());
    EXPECT_EQ(session->inq_tutorial_id(), "markup2");

    session->close();
    EXPECT_FALSE(session->using_tutorial());
}
