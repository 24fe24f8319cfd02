// The tutorial manager built from description files: the two default
// groups, a full description read back, descriptions that are refused, the
// check of an opened tutorial project, and what QML reads of it.
#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialAction.h"
#include "Source/Tutorial/KYBodyTutorialActionCondition.h"
#include "Source/Tutorial/KYBodyTutorialGroup.h"
#include "Source/Tutorial/KYBodyTutorialManager.h"
#include "Source/Tutorial/KYBodyTutorialManagerCreator.h"
#include "Source/Tutorial/KYBodyTutorialProgress.h"
#include "Source/Tutorial/KYBodyTutorialStep.h"
#include "Source/Tutorial/KYBodyTutorialSteps.h"

#include "tests/Source/Tutorial/TutorialTestSupport.h"
#include "tests/ZLibrary/Core/QtLogCapture.h"
#include "ZLibrary/Core/ZDataPath.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml>

#include <memory>
#include <string>
#include <vector>

namespace {

using tutorialtest::TutorialFixture;

// The project file's bytes and their MD5 (printf 'KYW tutorial project\n' | md5sum).
const QByteArray s_project_bytes = "KYW tutorial project\n";
// Must be worked out afresh whenever s_project_bytes changes, or the validation test turns down
// its own unchanged project.
const char* const s_project_md5 = "05467b644f2f58a70f5f580a962a6034";

// Each id is also the name of the folder that holds the tutorial's description. The second group
// leaves out "sequenced", which is read as false.
const QByteArray s_groups = R"({"groups": [
  {"title": "Getting started", "description": "The basics", "sequenced": true,
   "tutorials": ["overview", "markup1"]},
  {"title": "Learn more", "description": "More tools", "tutorials": ["lite-mode"]}
]})";

// markup1_description() swaps @MD5@ for the checksum, and another test cuts the whole
// "session_md5" entry out by its exact text, so keep its spacing. Video, project and two steps
// make four parts of progress.
const QByteArray s_markup1 = R"({"title": "Marking up", "description": "Mark up a body",
  "session_type": 1, "session_filename": "markup1.kyw", "session_md5": "@MD5@",
  "override_model": "fit.kbm", "video": "markup1.mp4", "video_duration": 42, "new": true,
  "steps": [
    {"title": "Find the face", "text": "Click on the face", "highlight": "MainUI.RightCanvas",
     "actions": [{"type": "click", "target": "MainUI.RightCanvas",
                  "conditions": [{"property": "enabled", "value": true}, {"property": "stage", "value": 2}]}]},
    {"title": "Done", "text": "Press next", "highlight": ""}
  ]})";

// The checksum given in capitals: the check ignores the case of hex digits.
QByteArray markup1_description()
{
    QByteArray text = s_markup1;
    return text.replace("@MD5@", QByteArray(s_project_md5).toUpper());
}

// With no project and no steps, the video is the only part, so watching it takes the progress
// straight to 1.0.
const QByteArray s_overview = R"({"title": "Overview", "session_type": 0, "video": "overview.mp4"})";
const QByteArray s_lite = R"({"title": "Lite mode", "session_type": 0})";

int warnings_with(const spinetest::QtLogCapture& capture, const std::string& part)
{
    int n = 0;
    for (const auto& m : capture.messages())
        if (m.text.find(part) != std::string::npos)
            ++n;
    return n;
}

std::vector<QString> ids_of(const KYBodyTutorialGroup* group)
{
    std::vector<QString> ids;
    for (int i = 0; i < group->inq_no_tutorials(); ++i)
        ids.push_back(group->inq_tutorial(i)->inq_id());
    return ids;
}

// Each test lays out description files in the fixture's folder and then builds a manager from it.
// After changing a description the tests build a new manager; a changed project file is noticed by
// the existing one at its next validation.
class TutorialManager : public TutorialFixture
{
protected:
    // The video and the override model named by markup1 are not written: the tutorial is listed,
    // and its paths are given, without those files existing.
    void write_full_set()
    {
        write("tutorials.json", s_groups);
        write("markup1/tutorial.json", markup1_description());
        write("markup1/markup1.kyw", s_project_bytes);
        write("overview/tutorial.json", s_overview);
        write("lite-mode/tutorial.json", s_lite);
    }

    std::unique_ptr<KYBodyTutorialManager> create()
    {
        return std::unique_ptr<KYBodyTutorialManager>(KYBodyTutorialManagerCreator::create(folder.path()));
    }
};

}  // namespace

TEST_F(TutorialManager, NoDescriptionFilesGiveTwoEmptyGroupsQuietly)
{
    // The capture has to be in place before the manager is built, or warnings from reading would
    // be missed.
    spinetest::QtLogCapture capture;
    auto manager = create();
    EXPECT_TRUE(capture.messages().empty());
    ASSERT_EQ(manager->inq_no_tutorial_groups(), 2);
    EXPECT_EQ(manager->inq_tutorial_group(0)->inq_title(), "getting started");
    EXPECT_EQ(manager->inq_tutorial_group(1)->inq_title(), "learn more");
    EXPECT_TRUE(manager->inq_tutorial_group(0)->inq_sequenced());
    for (int g = 0; g < 2; ++g)
    {
        EXPECT_EQ(manager->inq_tutorial_group(g)->inq_no_tutorials(), 0);
        // Nothing to watch: done, with no progress to show.
        EXPECT_TRUE(manager->inq_tutorial_group(g)->inq_completed());
        EXPECT_EQ(manager->inq_tutorial_group(g)->inq_progress_fraction(), 0.0);
        EXPECT_EQ(manager->inq_tutorial_group(g)->inq_tutorial(0), nullptr);
    }
    EXPECT_EQ(manager->inq_tutorial_group(2), nullptr);
    EXPECT_EQ(manager->inq_tutorial_group(-1), nullptr);
    EXPECT_EQ(manager->inq_tutorial("markup1"), nullptr);
    EXPECT_EQ(manager->inq_tutorial(""), nullptr);
    EXPECT_FALSE(manager->validate_tutorial("markup1", path("markup1/markup1.kyw")));
}

TEST_F(TutorialManager, ReadsGroupsTutorialsStepsActionsAndConditions)
{
    write_full_set();
    auto manager = create();
    ASSERT_EQ(manager->inq_no_tutorial_groups(), 2);
    const KYBodyTutorialGroup* first = manager->inq_tutorial_group(0);
    EXPECT_EQ(first->inq_title(), "Getting started");
    EXPECT_EQ(first->inq_description(), "The basics");
    EXPECT_TRUE(first->inq_sequenced());
    EXPECT_EQ(ids_of(first), (std::vector<QString>{"overview", "markup1"}));
    EXPECT_FALSE(manager->inq_tutorial_group(1)->inq_sequenced());
    EXPECT_EQ(ids_of(manager->inq_tutorial_group(1)), (std::vector<QString>{"lite-mode"}));

    const KYBodyTutorial* t = manager->inq_tutorial("markup1");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->inq_title(), "Marking up");
    EXPECT_EQ(t->inq_description(), "Mark up a body");
    EXPECT_EQ(t->inq_session_type(), 1);
    EXPECT_EQ(t->inq_session_filename(), "markup1.kyw");
    EXPECT_EQ(t->inq_video_duration(), 42);
    EXPECT_TRUE(t->inq_is_new());
    EXPECT_EQ(t->inq_session_filepath(), path("markup1/markup1.kyw"));
    EXPECT_EQ(t->get_override_model_filepath(), path("markup1/fit.kbm"));
    EXPECT_EQ(t->inq_video_filepath(), path("markup1/markup1.mp4"));

    const KYBodyTutorialSteps* steps = t->inq_steps();
    ASSERT_EQ(steps->inq_no_steps(), 2);
    const KYBodyTutorialStep* step = steps->inq_step(0);
    EXPECT_EQ(step->inq_title(), "Find the face");
    EXPECT_EQ(step->inq_text(), "Click on the face");
    EXPECT_EQ(step->inq_highlight(), "MainUI.RightCanvas");
    ASSERT_EQ(step->inq_no_actions(), 1);
    const KYBodyTutorialAction* action = step->inq_action(0);
    EXPECT_EQ(action->inq_type(), "click");
    EXPECT_EQ(action->inq_target(), "MainUI.RightCanvas");
    ASSERT_EQ(action->inq_no_conditions(), 2);
    EXPECT_EQ(action->inq_condition(0)->inq_property(), "enabled");
    EXPECT_EQ(action->inq_condition(1)->inq_property(), "stage");
    // Values are matched to the conditions by position: the first against "enabled", the second
    // against "stage", which must be 2. A list too short to cover both conditions does not meet
    // them.
    EXPECT_TRUE(action->conditions_met({true, 2}));
    EXPECT_FALSE(action->conditions_met({true, 3}));
    EXPECT_FALSE(action->conditions_met({true}));
    EXPECT_EQ(action->inq_condition(2), nullptr);
    EXPECT_EQ(steps->inq_step(1)->inq_no_actions(), 0);
    EXPECT_EQ(steps->inq_step(2), nullptr);
    EXPECT_EQ(step->inq_action(1), nullptr);

    const KYBodyTutorial* overview = manager->inq_tutorial("overview");
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(overview->inq_session_type(), 0);
    // With no file named, the path stays empty instead of pointing at the tutorial's folder.
    EXPECT_TRUE(overview->inq_session_filepath().isEmpty());
    EXPECT_TRUE(overview->get_override_model_filepath().isEmpty());
    EXPECT_FALSE(overview->inq_is_new());
    EXPECT_EQ(overview->inq_steps()->inq_no_steps(), 0);
}

TEST_F(TutorialManager, UnusableDescriptionsAreReportedAndLeftOut)
{
    // The name serves as both the id in the list and the folder; the warning is a part of the text
    // that has to be logged. "oversized" is well-formed JSON of 2,097,165 bytes, refused for its
    // size rather than its form, while "noproject" shows that session type 1 without a file name
    // is refused as well.
    struct Case
    {
        const char* name;
        QByteArray description;  // empty: no file
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"missing", "", "no description file"},
        {"malformed", "{\"title\": \"x\",", "malformed description file"},
        {"array", "[1, 2]", "malformed description file"},
        {"type7", R"({"session_type": 7, "session_filename": "a.kyw"})", "unknown session type"},
        {"escape", R"({"session_type": 1, "session_filename": "../../outside.kyw"})", "not a plain file name"},
        {"noproject", R"({"session_type": 1})", "not a plain file name"},
        {"videopath", R"({"session_type": 0, "video": "/etc/passwd"})", "not a plain file name"},
        {"oversized", QByteArray("{\"title\": \"") + QByteArray(2 << 20, 'x') + "\"}", "too large"},
    };
    QByteArray list = "[\"overview\"";
    for (const Case& c : cases)
    {
        list += ", \"" + QByteArray(c.name) + "\"";
        if (!c.description.isEmpty())
            write(QString(c.name) + "/tutorial.json", c.description);
    }
    // Ids that are paths, and one listed twice.
    list += ", \"../markup1\", \"a/b\", \"\", \"overview\"]";
    // "../markup1", "a/b" and the empty id make the three "is not a plain name" warnings counted
    // below, and the second "overview" makes the single "listed twice".
    write("tutorials.json", "{\"groups\": [{\"title\": \"G\", \"tutorials\": " + list + "}]}");
    write("overview/tutorial.json", s_overview);

    spinetest::QtLogCapture capture;
    auto manager = create();
    for (const Case& c : cases)
    {
        EXPECT_EQ(manager->inq_tutorial(c.name), nullptr) << c.name;
        // At least one, not exactly one, because cases share texts: two are malformed and three
        // have a file name that is not plain. The null lookup above is what ties the refusal to
        // each case.
        EXPECT_GE(warnings_with(capture, c.warning), 1) << c.name;
    }
    EXPECT_EQ(warnings_with(capture, "is not a plain name"), 3);
    EXPECT_EQ(warnings_with(capture, "listed twice"), 1);
    // The usable tutorial stays, and the missing second group is added.
    ASSERT_EQ(manager->inq_no_tutorial_groups(), 2);
    EXPECT_EQ(ids_of(manager->inq_tutorial_group(0)), (std::vector<QString>{"overview"}));
    EXPECT_EQ(manager->inq_tutorial_group(1)->inq_title(), "learn more");
}

TEST_F(TutorialManager, MalformedGroupFileGivesTheTwoEmptyGroups)
{
    // Unlike a missing file, which is passed over in silence, a group file that is there but
    // broken logs one warning.
    write("tutorials.json", "{\"groups\": [");
    spinetest::QtLogCapture capture;
    auto manager = create();
    EXPECT_EQ(warnings_with(capture, "malformed description file"), 1);
    ASSERT_EQ(manager->inq_no_tutorial_groups(), 2);
    EXPECT_EQ(manager->inq_tutorial_group(0)->inq_no_tutorials(), 0);
}

TEST_F(TutorialManager, ValidatesOnlyTheTutorialsOwnUnchangedProject)
{
    write_full_set();
    write("copy/markup1.kyw", s_project_bytes);
    ASSERT_TRUE(QFile::link(path("markup1/markup1.kyw"), path("link.kyw")));
    auto manager = create();

    // A path passes when it leads to the tutorial's own project and, if a checksum is given, the
    // bytes still match it. Three ways of reaching the same file are tried first: direct, through
    // "..", and through a link.
    EXPECT_TRUE(manager->validate_tutorial("markup1", path("markup1/markup1.kyw")));
    EXPECT_TRUE(manager->validate_tutorial("markup1", path("markup1/../markup1/markup1.kyw")));
    EXPECT_TRUE(manager->validate_tutorial("markup1", path("link.kyw")));
    // The same bytes elsewhere are not the tutorial's project.
    EXPECT_FALSE(manager->validate_tutorial("markup1", path("copy/markup1.kyw")));
    EXPECT_FALSE(manager->validate_tutorial("markup1", path("markup1/none.kyw")));
    EXPECT_FALSE(manager->validate_tutorial("markup1", ""));
    // "overview" has no project of its own, so even an existing project file does not pass for it.
    EXPECT_FALSE(manager->validate_tutorial("overview", path("markup1/markup1.kyw")));
    EXPECT_FALSE(manager->validate_tutorial("nosuch", path("markup1/markup1.kyw")));

    // A changed project fails its checksum.
    write("markup1/markup1.kyw", s_project_bytes + "edited");
    // The same manager is asked again, so the checksum is compared with the file as it is now, not
    // as it was when the manager was built.
    EXPECT_FALSE(manager->validate_tutorial("markup1", path("markup1/markup1.kyw")));

    // Without a checksum only the place counts.
    QByteArray no_md5 = s_markup1;
    no_md5.replace(R"("session_md5": "@MD5@",)", "");
    // If the text cut above ever stops matching s_markup1, this fails at once; otherwise the @MD5@
    // marker would stay and the rest would test something else.
    ASSERT_NE(no_md5, s_markup1);
    write("markup1/tutorial.json", no_md5);
    auto unchecked = create();
    EXPECT_TRUE(unchecked->inq_tutorial("markup1")->inq_session_md5().isEmpty());
    // The project still holds the "edited" bytes that were refused above; it passes now because
    // there is no checksum to compare.
    EXPECT_TRUE(unchecked->validate_tutorial("markup1", path("markup1/markup1.kyw")));
}

TEST_F(TutorialManager, ProgressIsReadBackWhenTheManagerIsBuiltAgain)
{
    write_full_set();
    {
        // The first manager is gone at the end of this block, so what the second one reports has
        // to come from what write_progress() stored.
        auto manager = create();
        KYBodyTutorial* t = manager->inq_tutorial("markup1");
        EXPECT_FALSE(t->inq_progress()->inq_started());
        t->inq_progress()->set_session_opened(true);
        t->inq_progress()->set_steps_completed(1);
        t->write_progress();
        manager->inq_tutorial("overview")->inq_progress()->set_video_watched(true);
        manager->inq_tutorial("overview")->write_progress();
        EXPECT_FALSE(manager->inq_tutorial_group(0)->inq_completed());
    }
    auto again = create();
    const KYBodyTutorialProgress* p = again->inq_tutorial("markup1")->inq_progress();
    EXPECT_TRUE(p->inq_session_opened());
    EXPECT_FALSE(p->inq_video_watched());
    EXPECT_EQ(p->inq_steps_completed(), 1);
    // Video, opening and two steps: opened and one step of four parts.
    EXPECT_DOUBLE_EQ(p->inq_fraction(), 0.5);
    EXPECT_DOUBLE_EQ(again->inq_tutorial("overview")->inq_progress()->inq_fraction(), 1.0);
    // The mean over tutorials, (1.0 + 0.5) / 2 = 0.75, not over parts, which would be 3 of 5, or
    // 0.6.
    EXPECT_DOUBLE_EQ(again->inq_tutorial_group(0)->inq_progress_fraction(), 0.75);
    EXPECT_FALSE(again->inq_tutorial_group(0)->inq_completed());
    // This takes markup1 to three parts of four, with one step still open, and yet the group now
    // counts as completed: completion does not wait for every step.
    again->inq_tutorial("markup1")->inq_progress()->set_video_watched(true);
    EXPECT_TRUE(again->inq_tutorial_group(0)->inq_completed());
    EXPECT_FALSE(again->inq_tutorial_group(1)->inq_completed());
}

TEST_F(TutorialManager, QmlReadsGroupsAndTutorialsThroughTheManager)
{
    // QML has to know these classes to call methods on the pointers the manager returns.
    // Uncreatable means that QML can use such objects but not make them.
    qmlRegisterUncreatableType<KYBodyTutorialGroup>("com.nimbrel.kybody.test", 1, 0, "KYBodyTutorialGroup", "");
    qmlRegisterUncreatableType<KYBodyTutorial>("com.nimbrel.kybody.test", 1, 0, "KYBodyTutorial", "");
    qmlRegisterUncreatableType<KYBodyTutorialProgress>("com.nimbrel.kybody.test", 1, 0, "KYBodyTutorialProgress",
                                                       "");
    write_full_set();
    auto manager = create();
    manager->inq_tutorial("overview")->inq_progress()->set_video_watched(true);
    QQmlEngine engine;
    // The manager is set before the component is created, because the bindings look up the name as
    // they are evaluated. It is declared before the engine and so outlives it.
    engine.rootContext()->setContextProperty("tutorial_manager", manager.get());
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.0\n"
                      "QtObject {\n"
                      "  property string firstTitle: tutorial_manager.inq_tutorial_group(0).inq_title()\n"
                      "  property int count: tutorial_manager.inq_tutorial_group(0).inq_no_tutorials()\n"
                      "  property string secondId: tutorial_manager.inq_tutorial_group(0).inq_tutorial(1).inq_id()\n"
                      "  property real overview: tutorial_manager.inq_tutorial('overview').inq_progress()"
                      ".inq_fraction()\n"
                      "  property bool none: tutorial_manager.inq_tutorial('nosuch') === null\n"
                      "}\n",
                      QUrl("qrc:/tutorial_test.qml"));
    // The bindings run here. A null result means that the object could not be made, and the error
    // text says why.
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(object->property("firstTitle").toString(), "Getting started");
    EXPECT_EQ(object->property("count").toInt(), 2);
    EXPECT_EQ(object->property("secondId").toString(), "markup1");
    EXPECT_DOUBLE_EQ(object->property("overview").toDouble(), 1.0);
    EXPECT_TRUE(object->property("none").toBool());
}

TEST_F(TutorialManager, TheProgramsManagerComesFromTheDataFoldersTutorialData)
{
    write("TutorialData/tutorials.json", R"({"groups": [{"title": "Start", "tutorials": ["overview"]}]})");
    write("TutorialData/overview/tutorial.json", s_overview);
    // The app folder is a program-wide setting, so it is pointed at the test's folder just for the
    // create() call and put back at once. With no argument the creator looks in TutorialData below
    // it. The checks that follow run after the old value is back, so they also show that the
    // manager keeps its own folder.
    const ZFileLocation previous = ZDataPath::inq_app_folder_path();
    ZDataPath::set_app_folder_path(ZFileLocation(folder.path(), true));
    std::unique_ptr<KYBodyTutorialManager> manager(KYBodyTutorialManagerCreator::create());
    ZDataPath::set_app_folder_path(previous);

    // Canonical paths are taken on both sides, because the test folder may itself be reached
    // through a link.
    EXPECT_EQ(QDir(manager->inq_folder()).canonicalPath(), QDir(path("TutorialData")).canonicalPath());
    ASSERT_NE(manager->inq_tutorial("overview"), nullptr);
    EXPECT_EQ(manager->inq_tutorial_group(0)->inq_title(), "Start");
    // The video file does not exist, and Qt gives an empty canonical path for a missing file, so
    // the name and the folder are compared separately.
    const QFileInfo video(manager->inq_tutorial("overview")->inq_video_filepath());
    EXPECT_EQ(video.fileName(), "overview.mp4");
    EXPECT_EQ(QDir(video.absolutePath()).canonicalPath(), QDir(path("TutorialData/overview")).canonicalPath());
}
