/*
 * Hands each added step to the child list with this object as its owner.
 */
#include "Source/Tutorial/KYBodyTutorialSteps.h"

#include "Source/Tutorial/KYBodyTutorialStep.h"

KYBodyTutorialSteps::KYBodyTutorialSteps(QObject* parent) : QObject(parent)
{
}

void KYBodyTutorialSteps::add_step(KYBodyTutorialStep* step)
{
    steps.add(this, step);
}
