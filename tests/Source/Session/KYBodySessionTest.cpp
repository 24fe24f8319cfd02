// The session's document model: a fresh session, the current-person
// accessors and their null cases, the modified flag with its title signal,
// the URL helpers, and the estimator that exists only when the data folder
// holds the pose network.
#include "Source/Session/KYBodySession.h"

#include "BodySculpting/Estimation/BodyModelEstimator.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "Source/Application/KYBodySignals.h"
#include "Source/Modes/KYBodyModeProgress.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "tests/Source/Modes/ModeTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

using modetest::MainFixture;

TEST(KYBodySessionTest, FreshSession)
{
    MainFixture f;
    KYBodySession* s = f.main->inq_session();
    EXPECT_EQ(s->inq_main(), f.main.get());
    EXPECT_FALSE(s->inq_file_is_open());
    EXPECT_FALSE(s->inq_modified());
    EXPECT_FALSE(s->inq_can_save());
    EXPECT_TRUE(s->inq_filename().isEmpty());
    EXPECT_FALSE(s->using_tutorial());
    EXPECT_FALSE(s->using_markup_tutorial());
    EXPECT_FALSE(s->using_markup_tutorial2());
    EXPECT_TRUE(s->inq_tutorial_id().isEmpty());
    EXPECT_EQ(s->inq_current_body_index(), 0);
    EXPECT_EQ(s->inq_session_value(), 0);
    EXPECT_NE(s->inq_mode_progress(), nullptr);
    EXPECT_FALSE(s->inq_mode_progress()->inq_processing());
    EXPECT_EQ(s->inq_current_body_model(), nullptr);
    EXPECT_EQ(s->inq_current_skeleton_warped(), nullptr);
    EXPECT_EQ(s->inq_current_face(), nullptr);
    EXPECT_EQ(s->inq_image_manipulator(), nullptr);
    EXPECT_STREQ(KYBodySession::s_level_bones_and_curves, "BonesAndCurves");
}

TEST(KYBodySessionTest, WithoutThePoseNetworkThereIsNoEstimator)
{
    MainFixture f;
    KYBodySession* s = f.main->inq_session();
    // The test data folder holds no "pe.zsd" and no keypoint networks.
    ASSERT_FALSE(BodySculpting::BodyModelEstimator::inq_available(
        HLXVisionLib::VString(ZDataPath::inq_app_folder_path().inq_path()), HLXVisionLib::VString("pe.zsd")));
    EXPECT_EQ(s->inq_body_model_estimator(), nullptr);
    s->set_using_body_model_estimator(true);
    EXPECT_FALSE(s->inq_using_body_model_estimator());
}

TEST(KYBodySessionTest, CurrentPersonAccessors)
{
    MainFixture f;
    f.open_picture();
    KYBodySession* s = f.main->inq_session();
    BodySculpting::BodyModelProject* project = s->inq_project();
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(s->inq_file_is_open());
    // A photograph without people: index 0 equals the count.
    EXPECT_EQ(s->inq_current_body_model(), nullptr);

    BodySculpting::BodyModels models;
    models.push_back(new BodySculpting::BodyModel(project));
    models.push_back(new BodySculpting::BodyModel(project));
    project->set_body_models(models);
    project->set_warped_body_models(models);
    for (int index : {0, 1}) {
        s->set_current_body_index(index);
        ASSERT_NE(s->inq_current_body_model(), nullptr);
        EXPECT_EQ(s->inq_current_body_model(), project->inq_body_models()->inq_body_model(index));
        EXPECT_EQ(s->inq_current_body_model_warped(), project->inq_warped_body_models()->inq_body_model(index));
        EXPECT_EQ(s->inq_current_skeleton(), s->inq_current_body_model()->inq_skeleton());
        EXPECT_EQ(s->inq_current_skeleton_warped(), s->inq_current_body_model_warped()->inq_skeleton());
        EXPECT_EQ(s->inq_current_face(), s->inq_current_body_model()->inq_face());
    }
    for (int index : {2, -1, 1000000000}) {
        s->set_current_body_index(index);
        EXPECT_EQ(s->inq_current_body_model(), nullptr) << index;
        EXPECT_EQ(s->inq_current_body_model_warped(), nullptr) << index;
        EXPECT_EQ(s->inq_current_skeleton(), nullptr) << index;
        EXPECT_EQ(s->inq_current_face(), nullptr) << index;
    }
}

TEST(KYBodySessionTest, ReplacingTheProjectDropsTheManipulatorFirst)
{
    MainFixture f;
    f.open_picture();
    ASSERT_NE(f.main->inq_image_manipulator(), nullptr);
    f.open_picture(320, 320);
    // A new manipulator is made over the new project (ASan: nothing reads the old one).
    ASSERT_NE(f.main->inq_image_manipulator(), nullptr);
    f.main->inq_session()->set_project(nullptr);
    EXPECT_EQ(f.main->inq_image_manipulator(), nullptr);
    EXPECT_FALSE(f.main->inq_session()->inq_file_is_open());
}

TEST(KYBodySessionTest, ModifiedFlagAndTitle)
{
    MainFixture f;
    f.open_picture();
    KYBodySession* s = f.main->inq_session();
    auto title = modetest::spy(f.main->inq_signals(), &KYBodySignals::updateTitleBarModified);
    s->set_modified(true);
    EXPECT_TRUE(s->inq_modified());
    EXPECT_TRUE(s->inq_can_save());
    s->set_modified(false);
    EXPECT_FALSE(s->inq_can_save());
    ASSERT_EQ(title->count(), 2);
    EXPECT_TRUE(std::get<0>(title->calls[0]));
    EXPECT_FALSE(std::get<0>(title->calls[1]));
}

TEST(KYBodySessionTest, UrlHelpers)
{
    MainFixture f;
    KYBodySession* s = f.main->inq_session();
    EXPECT_EQ(s->url_to_local_path(QStringLiteral("file:///tmp/a%20b.kyw")), QStringLiteral("/tmp/a b.kyw"));
    EXPECT_EQ(s->local_path_to_url(QStringLiteral("/tmp/a b.kyw")), QStringLiteral("file:///tmp/a b.kyw"));
    EXPECT_TRUE(s->url_to_local_path(QStringLiteral("https://example.org/x.jpg")).isEmpty());
}

namespace {

// Collects the internal-error reports while it lives.
class ErrorSink : public ZProgramErrorOutput
{
public:
    ErrorSink() { ZProgramErrorOutput::set_output(this); }
    ~ErrorSink() override { ZProgramErrorOutput::set_output(nullptr); }
    int warn_impl(const ZUString& text, const char* file, int line) override
    {
        reports.push_back(std::string(file) + ":" + std::to_string(line) + " " +
                          QString::fromWCharArray(static_cast<const wchar_t*>(text)).toStdString());
        return 0;
    }
    std::vector<std::string> reports;
};

// The process's data folder pointed elsewhere while it lives.
class DataFolder
{
public:
    explicit DataFolder(const std::string& path) : saved(ZDataPath::inq_app_folder_path())
    {
        ZDataPath::set_app_folder_path(ZFileLocation(path.c_str(), true));
    }
    ~DataFolder() { ZDataPath::set_app_folder_path(saved); }

private:
    ZFileLocation saved;
};

}  // namespace

TEST(KYBodySessionTest, AnUnusablePoseNetworkLeavesNoEstimator)
{
    kytest::ScratchDir folder;
    {
        QFile network(QString::fromStdString(folder.file("pe.zsd")));
        ASSERT_TRUE(network.open(QIODevice::WriteOnly));
        network.write("not a compute graph");
    }
    DataFolder data(folder.path());
    ASSERT_TRUE(BodySculpting::BodyModelEstimator::inq_available(HLXVisionLib::VString(folder.path()),
                                                                 HLXVisionLib::VString("pe.zsd")));
    ErrorSink sink;
    MainFixture f;
    KYBodySession* s = f.main->inq_session();
    EXPECT_EQ(s->inq_body_model_estimator(), nullptr);
    EXPECT_FALSE(s->inq_using_body_model_estimator());
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].rfind("Source/Session/KYBodySession:148 ", 0), 0u) << sink.reports[0];
}
