/*
 * Holds one tutorial's progress, turns it into a fraction and moves it to and from the settings.
 * The setters emit progress_changed only when a value really changes, and read() goes through
 * them, so loaded values are clamped and announced like any others.
 */
#include "Source/Tutorial/KYBodyTutorialProgress.h"

#include <QSettings>

#include <algorithm>
#include <utility>

KYBodyTutorialProgress::KYBodyTutorialProgress(QString tutorial_id, bool has_session, int no_steps, QObject* parent)
    : QObject(parent), tutorial_id(std::move(tutorial_id)), has_session(has_session), no_steps(std::max(0, no_steps))
{
}

void KYBodyTutorialProgress::set_session_opened(bool value)
{
    if (value == session_opened)
        return;
    session_opened = value;
    emit progress_changed();
}

void KYBodyTutorialProgress::set_video_watched(bool value)
{
    if (value == video_watched)
        return;
    video_watched = value;
    emit progress_changed();
}

void KYBodyTutorialProgress::set_steps_completed(int count)
{
    // A stored count of 10 for a tutorial with 4 steps becomes 4. The constructor keeps no_steps
    // from being negative, which std::clamp needs for its upper bound.
    const int clamped = has_session ? std::clamp(count, 0, no_steps) : 0;
    if (clamped == steps_completed)
        return;
    steps_completed = clamped;
    emit progress_changed();
}

double KYBodyTutorialProgress::inq_fraction() const
{
    // With a project and 4 steps there are 6 parts; video watched, project opened and 2 steps done
    // give 4 / 6. Without a project the video is the only part, so the divisor is at least 1.
    const int parts = 1 + (has_session ? 1 + no_steps : 0);
    const int done = (video_watched ? 1 : 0) + (has_session ? (session_opened ? 1 : 0) + steps_completed : 0);
    return static_cast<double>(done) / parts;
}

QString KYBodyTutorialProgress::inq_settings_group() const
{
    return "Tutorials/" + tutorial_id;
}

void KYBodyTutorialProgress::read(QSettings& settings)
{
    settings.beginGroup(inq_settings_group());
    const bool opened = settings.value("session_opened", false).toBool();
    const bool watched = settings.value("video_watched", false).toBool();
    // A value that is not a number reads as 0.
    const int steps = settings.value("steps_completed", 0).toInt();
    // The group is closed before the setters emit, so a slot using the same settings does not run
    // inside it.
    settings.endGroup();
    set_session_opened(opened);
    set_video_watched(watched);
    set_steps_completed(steps);
}

void KYBodyTutorialProgress::write(QSettings& settings) const
{
    settings.beginGroup(inq_settings_group());
    settings.setValue("session_opened", session_opened);
    settings.setValue("video_watched", video_watched);
    settings.setValue("steps_completed", steps_completed);
    settings.endGroup();
}
