#include "Source/Tutorial/KYBodyTutorialGroup.h"

#include "Source/Tutorial/KYBodyTutorial.h"
#include "Source/Tutorial/KYBodyTutorialProgress.h"

#include <utility>

KYBodyTutorialGroup::KYBodyTutorialGroup(QString title, QString description, bool sequenced, QObject* parent)
    : QObject(parent), title(std::move(title)), description(std::move(description)), sequenced(sequenced)
{
}

void KYBodyTutorialGroup::add_tutorial(KYBodyTutorial* tutorial)
{
    tutorials.add(this, tutorial);
}

bool KYBodyTutorialGroup::inq_completed() const
{
    for (const KYBodyTutorial* t : tutorials)
        if (!t->inq_progress()->inq_video_watched())
            return false;
    return true;
}

double KYBodyTutorialGroup::inq_progress_fraction() const
{
    if (tutorials.empty())
        return 0.0;
    double sum = 0.0;
    for (const KYBodyTutorial* t : tutorials)
        sum += t->inq_progress()->inq_fraction();
    return sum / static_cast<double>(tutorials.size());
}
