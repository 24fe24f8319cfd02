// KYBodyTutorialProgress: how far the user got with one tutorial: whether
// its video was watched, whether its project was opened and how many of its
// steps were completed. Kept in the settings under "Tutorials/<id>/"; the
// home page's tiles and progress circles show the fraction.
#pragma once

#include <QObject>
#include <QString>

class QSettings;

class KYBodyTutorialProgress : public QObject
{
    Q_OBJECT

public:
    // has_session: the tutorial has a project (and so steps to follow).
    KYBodyTutorialProgress(QString tutorial_id, bool has_session, int no_steps, QObject* parent = nullptr);

    void set_session_opened(bool value);
    void set_video_watched(bool value);
    // Steps 0 to step count as completed; beyond the last step or negative:
    // clamped.
    void set_steps_completed(int count);

    Q_INVOKABLE bool inq_session_opened() const { return session_opened; }
    Q_INVOKABLE bool inq_video_watched() const { return video_watched; }
    Q_INVOKABLE int inq_steps_completed() const { return steps_completed; }
    // Anything done at all (a tutorial not started is shown as new).
    Q_INVOKABLE bool inq_started() const { return session_opened || video_watched || steps_completed > 0; }
    // Done parts over all parts: the video, and for a tutorial with a
    // project the opening and each step. From 0 to 1.
    Q_INVOKABLE double inq_fraction() const;

    // The settings group of the tutorial.
    QString inq_settings_group() const;
    void read(QSettings& settings);
    void write(QSettings& settings) const;

signals:
    void progress_changed();

private:
    QString tutorial_id;
    bool has_session;
    int no_steps;
    bool session_opened = false;
    bool video_watched = false;
    int steps_completed = 0;
};
