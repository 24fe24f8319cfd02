// The overlap stage in the two markup tutorials, fixtures of our own: each
// tutorial's description stores the depth order of its prepared project.
// In "markup1" the stage decides everything from it and moves on to the
// markup review; in "markup2" a click on the wrong picture decides nothing
// and shows "Hint!" on the other canvas, fading over the hint's time line.
#include "Source/Modes/KYBodyModeMarkupOcclusionSingle.h"

#include "BodySculpting/Model/BodyModelsBonePriorities.h"
#include "Source/Canvas/VQLabelHTMLDraw.h"
#include "tests/Source/Modes/OcclusionStageTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeLine>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

namespace {

using occlusiontest::Stage;

// The crossed-arms person's intended depth, back-most first: the right
// forearm (7) and upper arm (5) behind the torso (8), the left upper arm
// (4) and forearm (6) in front of it.
const char* const s_order = "[7, 5, 0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 8, 4, 6]";

// An application folder holding the data files of the build's folder
// (linked) and the tutorials "markup1" and "markup2" on a small photograph.
struct TutorialFolder {
    QTemporaryDir dir;

    TutorialFolder()
    {
        QDir root(dir.path());
        const QDir data(QString::fromStdString(kytest::data_dir()));
        for (const QFileInfo& entry : data.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
            QFile::link(entry.absoluteFilePath(), root.filePath(entry.fileName()));
        root.mkpath("TutorialData/markup1");
        root.mkpath("TutorialData/markup2");
        write("TutorialData/tutorials.json",
              R"({"groups": [{"title": "markup", "description": "", "sequenced": true, "tutorials": ["markup1", "markup2"]},
                             {"title": "edit", "description": "", "sequenced": false, "tutorials": []}]})");
        for (const char* id : {"markup1", "markup2"}) {
            write(QString("TutorialData/%1/tutorial.json").arg(id),
                  QByteArray(R"({"title": "overlaps", "session_type": 1, "session_filename": "photo.png", "steps": [],
                                 "markup_priority": )") +
                      s_order + "}");
            QImage photo(400, 700, QImage::Format_RGB32);
            photo.fill(QColor(90, 120, 150));
            photo.save(root.filePath(QString("TutorialData/%1/photo.png").arg(id)));
        }
    }
    void write(const QString& relative, const QByteArray& text) const
    {
        QFile f(QDir(dir.path()).filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString photo(const char* id) const
    {
        return QUrl::fromLocalFile(QDir(dir.path()).filePath(QString("TutorialData/%1/photo.png").arg(id))).toString();
    }
    HLXVisionLib::VString path() const { return HLXVisionLib::VString(dir.path()); }
};

// The stage on the crossed-arms person, with the tutorial running.
struct TutorialStage {
    TutorialFolder folder;
    Stage s;

    explicit TutorialStage(const char* id)
        : s(occlusiontest::stripes(), {occlusiontest::crossed_arms()}, folder.path())
    {
        EXPECT_TRUE(s.session()->open(folder.photo(id), false, QString::fromLatin1(id)));
        // The prepared project: the person of the fixture.
        s.set_people(occlusiontest::stripes(), {occlusiontest::crossed_arms()});
    }
};

}  // namespace

TEST(KYBodyModeMarkupOcclusionTutorial, FirstTutorialDecidesEverythingAndMovesOn)
{
    TutorialStage t("markup1");
    Stage& s = t.s;
    ASSERT_TRUE(s.session()->using_markup_tutorial());
    ASSERT_TRUE(s.enter());
    // Nothing was asked; the review follows at once, with no finish dialog.
    EXPECT_EQ(s.current->count(), 0);
    EXPECT_EQ(s.finish_dialog->count(), 0);
    EXPECT_EQ(s.right_mode(), "MARKUP_VIEW");
    EXPECT_NE(s.main()->inq_left_mode(), s.left());
    EXPECT_FALSE(s.mode->inq_ready_to_draw());
    EXPECT_FALSE(s.left()->inq_ready_to_draw());
    EXPECT_EQ(s.left()->inq_occlusion_polygon(), nullptr);
    EXPECT_EQ(s.stack()->count(), 0);
    const HLXVisionLib::VPriority stored = s.project()->inq_bone_priorities()->inq();
    for (auto [front, back] : {std::pair{6, 8}, {8, 7}, {4, 8}, {8, 5}, {6, 7}})
        EXPECT_GT(stored.inq_priority(front), stored.inq_priority(back)) << front << " over " << back;
}

TEST(KYBodyModeMarkupOcclusionTutorial, FirstTutorialAfterTheEditSectionsStaysInThePreview)
{
    TutorialStage t("markup1");
    Stage& s = t.s;
    s.progress()->set_been_in_editing_mode(true);
    ASSERT_TRUE(s.enter());
    EXPECT_EQ(s.right_mode(), "MARKUP_OCCLUSIONS_SINGLE");
    EXPECT_TRUE(s.mode->inq_in_preview());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(s.decision(k), k % 2 == 0 ? -1 : 1) << k;
}

TEST(KYBodyModeMarkupOcclusionTutorial, SecondTutorialHintsOnTheOtherCanvasAndDecidesNothing)
{
    TutorialStage t("markup2");
    Stage& s = t.s;
    ASSERT_TRUE(s.session()->using_markup_tutorial2());
    ASSERT_TRUE(s.enter());
    ASSERT_EQ(s.current_index(), 0);
    VQLabelHTMLDraw* left_hint = s.left()->inq_hint_label();
    VQLabelHTMLDraw* right_hint = s.mode->inq_hint_label();
    ASSERT_NE(left_hint, nullptr);
    ASSERT_NE(right_hint, nullptr);
    EXPECT_FALSE(left_hint->m_visible);
    EXPECT_FALSE(right_hint->m_visible);
    EXPECT_TRUE(right_hint->text.to_q_string().contains("Hint!"));
    QTimeLine* timeline = s.mode->inq_hint_timeline();
    EXPECT_EQ(timeline->duration(), 2000);
    EXPECT_EQ(timeline->updateInterval(), 100);

    // The tutorial has the left forearm in front: the right picture is
    // wrong, and the hint shows on the left canvas at the view's centre.
    s.click_right();
    EXPECT_EQ(s.decision(0), 0);
    EXPECT_EQ(s.stack()->count(), 0);
    EXPECT_TRUE(left_hint->m_visible);
    EXPECT_FALSE(right_hint->m_visible);
    EXPECT_EQ(timeline->state(), QTimeLine::Running);
    const HLXVisionLib::VRect view = s.items->right->inq_canvas()->inq_view_rect();
    EXPECT_DOUBLE_EQ(left_hint->position.x, view.center.x);
    EXPECT_DOUBLE_EQ(left_hint->position.y, view.center.y);
    // It fades, and is hidden once past 0.8.
    s.mode->fade_hint_tick(0.5);
    EXPECT_EQ(left_hint->background_alpha, 127);
    EXPECT_TRUE(left_hint->m_visible);
    s.mode->fade_hint_tick(0.8);
    // (1 - 0.8) x 255 falls just short of 51 in doubles.
    EXPECT_EQ(left_hint->background_alpha, 50);
    EXPECT_TRUE(left_hint->m_visible);
    s.mode->fade_hint_tick(0.81);
    EXPECT_FALSE(left_hint->m_visible);
    timeline->stop();

    // The right answer decides; on the next overlap the torso is in front,
    // so the left picture is wrong and the hint shows on the right canvas.
    s.click_left();
    EXPECT_EQ(s.decision(0), -1);
    ASSERT_EQ(s.current_index(), 1);
    s.click_left();
    EXPECT_EQ(s.decision(1), 0);
    EXPECT_TRUE(right_hint->m_visible);
    s.mode->fade_hint_tick(0.25);
    EXPECT_EQ(right_hint->background_alpha, 191);
    // The end of the time line hides both.
    s.mode->fade_hint_hide();
    EXPECT_FALSE(right_hint->m_visible);
    EXPECT_FALSE(left_hint->m_visible);
    timeline->stop();
    s.click_right();
    EXPECT_EQ(s.decision(1), 1);
    EXPECT_EQ(s.stack()->count(), 2);
}

// The hint's time line runs on the GUI thread's event loop: over its two
// seconds the hint fades and is gone at the end.
TEST(KYBodyModeMarkupOcclusionTutorial, HintFadesOutOverItsTimeLine)
{
    TutorialStage t("markup2");
    Stage& s = t.s;
    ASSERT_TRUE(s.enter());
    s.click_right();
    VQLabelHTMLDraw* hint = s.left()->inq_hint_label();
    ASSERT_TRUE(hint->m_visible);
    QTimeLine* timeline = s.mode->inq_hint_timeline();
    // Shortened, so the test does not wait the whole two seconds.
    timeline->stop();
    timeline->setDuration(300);
    timeline->setUpdateInterval(20);
    timeline->start();
    QElapsedTimer clock;
    clock.start();
    while (timeline->state() == QTimeLine::Running && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(hint->m_visible);
    EXPECT_LT(hint->background_alpha, 255);
}
