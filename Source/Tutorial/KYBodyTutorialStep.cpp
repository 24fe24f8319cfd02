/*
 * Builds a step from its three texts and hands each added action to the child list with the step
 * as its owner.
 */
#include "Source/Tutorial/KYBodyTutorialStep.h"

#include "Source/Tutorial/KYBodyTutorialAction.h"

#include <utility>

KYBodyTutorialStep::KYBodyTutorialStep(QString title, QString text, QString highlight, QObject* parent)
    : QObject(parent), title(std::move(title)), text(std::move(text)), highlight(std::move(highlight))
{
}

void KYBodyTutorialStep::add_action(KYBodyTutorialAction* action)
{
    actions.add(this, action);
}
