// KYBodyTutorialSteps: the ordered steps of one tutorial.
#pragma once

#include "Source/Tutorial/KYBodyTutorialChildList.h"

#include <QObject>

class KYBodyTutorialStep;

class KYBodyTutorialSteps : public QObject
{
    Q_OBJECT

public:
    explicit KYBodyTutorialSteps(QObject* parent = nullptr);

    // The list takes ownership.
    void add_step(KYBodyTutorialStep* step);

    Q_INVOKABLE int inq_no_steps() const { return steps.size(); }
    // Null out of range.
    Q_INVOKABLE KYBodyTutorialStep* inq_step(int i) const { return steps.at(i); }

private:
    KYBodyTutorialChildList<KYBodyTutorialStep> steps;
};
