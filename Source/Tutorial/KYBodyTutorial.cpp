#include "Source/Tutorial/KYBodyTutorial.h"

#include "Source/Tutorial/KYBodyTutorialProgress.h"
#include "Source/Tutorial/KYBodyTutorialSteps.h"

#include <QDir>
#include <QSettings>

#include <utility>

KYBodyTutorial::KYBodyTutorial(Description description, QString folder, KYBodyTutorialSteps* tutorial_steps,
                               QObject* parent)
    : QObject(parent), desc(std::move(description)), folder(std::move(folder)), steps(tutorial_steps)
{
    if (steps == nullptr)
        steps = new KYBodyTutorialSteps(this);
    steps->setParent(this);
    progress = new KYBodyTutorialProgress(desc.id, desc.session_type != 0, steps->inq_no_steps(), this);
}

QString KYBodyTutorial::in_folder(const QString& name) const
{
    if (name.isEmpty())
        return QString();
    return QDir(folder).filePath(name);
}

QString KYBodyTutorial::inq_session_filepath() const
{
    return desc.session_type != 0 ? in_folder(desc.session_filename) : QString();
}

QString KYBodyTutorial::get_override_model_filepath() const
{
    return in_folder(desc.override_model_filename);
}

QString KYBodyTutorial::inq_video_filepath() const
{
    return in_folder(desc.video_filename);
}

void KYBodyTutorial::read_progress()
{
    QSettings settings;
    progress->read(settings);
}

void KYBodyTutorial::write_progress() const
{
    QSettings settings;
    progress->write(settings);
}
