// KYBodyTutorial: one tutorial: a video and, for most, a prepared project
// in its own folder "TutorialData/<id>/" with steps the help panel walks the
// user through. Session type 0 is a video-only tutorial (no project); 1 a
// project that may start from a prepared body model instead of the
// estimator's fit.
#pragma once

#include "Source/Tutorial/KYBodyTutorialMarkup.h"

#include <QObject>
#include <QString>

class KYBodyTutorialProgress;
class KYBodyTutorialSteps;

class KYBodyTutorial : public QObject
{
    Q_OBJECT

public:
    // What the tutorial's description file gives.
    struct Description
    {
        QString id;
        QString title;
        QString description;
        int session_type = 0;
        QString session_filename;
        QString override_model_filename;
        QString video_filename;
        int video_duration = 0;
        bool is_new = false;
        // Hex MD5 of the project file; empty: not checked.
        QString session_md5;
        // What the markup stages of the prepared project settle in advance.
        KYBodyTutorialMarkup markup;
    };

    // folder: the tutorial's own folder. The steps are taken over.
    KYBodyTutorial(Description description, QString folder, KYBodyTutorialSteps* steps, QObject* parent = nullptr);

    Q_INVOKABLE QString inq_id() const { return desc.id; }
    Q_INVOKABLE QString inq_title() const { return desc.title; }
    Q_INVOKABLE QString inq_description() const { return desc.description; }
    Q_INVOKABLE int inq_session_type() const { return desc.session_type; }
    Q_INVOKABLE QString inq_session_filename() const { return desc.session_filename; }
    Q_INVOKABLE int inq_video_duration() const { return desc.video_duration; }
    Q_INVOKABLE bool inq_is_new() const { return desc.is_new; }
    Q_INVOKABLE KYBodyTutorialSteps* inq_steps() const { return steps; }
    Q_INVOKABLE KYBodyTutorialProgress* inq_progress() const { return progress; }

    const QString& inq_folder() const { return folder; }
    const QString& inq_session_md5() const { return desc.session_md5; }
    const KYBodyTutorialMarkup& inq_markup() const { return desc.markup; }
    // The project file in the tutorial's folder; empty without a project.
    QString inq_session_filepath() const;
    // The prepared body-model file; empty when the tutorial has none.
    QString get_override_model_filepath() const;
    // The video file in the tutorial's folder; empty when none is named.
    QString inq_video_filepath() const;

    // The progress to and from the application's settings.
    void read_progress();
    void write_progress() const;

private:
    QString in_folder(const QString& name) const;

    Description desc;
    QString folder;
    KYBodyTutorialSteps* steps;
    KYBodyTutorialProgress* progress;
};
