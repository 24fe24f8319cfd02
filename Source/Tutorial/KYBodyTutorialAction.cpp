#include "Source/Tutorial/KYBodyTutorialAction.h"

#include "Source/Tutorial/KYBodyTutorialActionCondition.h"

#include <utility>

KYBodyTutorialAction::KYBodyTutorialAction(QString type, QString target, QObject* parent)
    : QObject(parent), type(std::move(type)), target(std::move(target))
{
}

void KYBodyTutorialAction::add_condition(KYBodyTutorialActionCondition* condition)
{
    conditions.add(this, condition);
}

bool KYBodyTutorialAction::conditions_met(const QVariantList& values) const
{
    if (values.size() < inq_no_conditions())
        return false;
    for (int i = 0; i < inq_no_conditions(); ++i)
        if (!conditions.at(i)->is_satisfied_by(values[i]))
            return false;
    return true;
}
