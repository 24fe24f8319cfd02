// A tutorial's progress: the fraction over its parts, the change signal,
// the settings it is kept in; and the conditions of a tutorial action.
#include "Source/Tutorial/KYBodyTutorialActionCondition.h"
#include "Source/Tutorial/KYBodyTutorialProgress.h"

#include "tests/Source/Tutorial/TutorialTestSupport.h"

#include <QSettings>

#include <string>
#include <vector>

using tutorialtest::TutorialFixture;

TEST(KYBodyTutorialProgress, FractionCountsTheVideoTheOpeningAndEachStep)
{
    struct Case
    {
        bool has_session;
        int steps;
        bool watched;
        bool opened;
        int completed;
        double fraction;
    };
    const std::vector<Case> cases = {
        {false, 0, false, false, 0, 0.0},  {false, 0, true, false, 0, 1.0},
        // A video-only tutorial has no opening or steps to count.
        {false, 3, false, true, 3, 0.0},   {true, 0, true, false, 0, 0.5},
        {true, 2, true, true, 2, 1.0},     {true, 2, false, true, 1, 0.5},
        {true, 3, true, false, 9, 0.8},  // clamped to three steps: 4 of 5
        {true, 3, true, true, -4, 0.4},  // clamped to none: 2 of 5
    };
    for (const Case& c : cases)
    {
        KYBodyTutorialProgress p("t", c.has_session, c.steps);
        p.set_video_watched(c.watched);
        p.set_session_opened(c.opened);
        p.set_steps_completed(c.completed);
        EXPECT_DOUBLE_EQ(p.inq_fraction(), c.fraction)
            << c.has_session << " " << c.steps << " " << c.watched << " " << c.opened << " " << c.completed;
    }
}

TEST(KYBodyTutorialProgress, SignalsOncePerChange)
{
    KYBodyTutorialProgress p("t", true, 4);
    int changes = 0;
    QObject::connect(&p, &KYBodyTutorialProgress::progress_changed, [&changes]() { ++changes; });
    EXPECT_FALSE(p.inq_started());
    p.set_session_opened(true);
    p.set_session_opened(true);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(p.inq_started());
    p.set_steps_completed(2);
    p.set_steps_completed(2);
    p.set_steps_completed(4);
    p.set_steps_completed(7);  // clamped to 4: no change
    EXPECT_EQ(changes, 3);
    p.set_video_watched(false);
    EXPECT_EQ(changes, 3);
}

TEST_F(TutorialFixture, ProgressIsKeptUnderItsTutorialsGroup)
{
    {
        KYBodyTutorialProgress p("markup2", true, 5);
        p.set_video_watched(true);
        p.set_steps_completed(3);
        QSettings settings;
        p.write(settings);
    }
    QSettings settings;
    EXPECT_EQ(settings.value("Tutorials/markup2/video_watched").toBool(), true);
    EXPECT_EQ(settings.value("Tutorials/markup2/session_opened").toBool(), false);
    EXPECT_EQ(settings.value("Tutorials/markup2/steps_completed").toInt(), 3);

    KYBodyTutorialProgress back("markup2", true, 5);
    back.read(settings);
    EXPECT_TRUE(back.inq_video_watched());
    EXPECT_FALSE(back.inq_session_opened());
    EXPECT_EQ(back.inq_steps_completed(), 3);

    // Another tutorial's keys are its own; stored nonsense reads as nothing
    // done, and a count beyond the steps is clamped.
    KYBodyTutorialProgress other("markup1", true, 5);
    other.read(settings);
    EXPECT_FALSE(other.inq_started());
    settings.setValue("Tutorials/markup1/steps_completed", "many");
    settings.setValue("Tutorials/markup1/video_watched", "yes please");
    other.read(settings);
    EXPECT_EQ(other.inq_steps_completed(), 0);
    settings.setValue("Tutorials/markup1/steps_completed", 99);
    other.read(settings);
    EXPECT_EQ(other.inq_steps_completed(), 5);
}

TEST(KYBodyTutorialActionCondition, ComparesNumbersAsNumbersAndOtherwiseExactly)
{
    struct Case
    {
        QVariant expected;
        QVariant actual;
        bool satisfied;
    };
    const std::vector<Case> cases = {
        {true, true, true},
        {true, false, false},
        {2, 2.0, true},
        {2, 2.5, false},
        {QString("EDIT_SHAPE"), QString("EDIT_SHAPE"), true},
        {QString("EDIT_SHAPE"), QString("edit_shape"), false},
        // A text is not its number, nor a flag its number.
        {QString("1"), 1, false},
        {true, 1, false},
        {true, QVariant(), false},
        {QVariant(), QVariant(), false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        KYBodyTutorialActionCondition condition("p", cases[i].expected);
        EXPECT_EQ(condition.is_satisfied_by(cases[i].actual), cases[i].satisfied) << "case " << i;
    }
}
