// KYBodyTutorialStep: one step of a tutorial as the help panel shows it: a
// title, the instruction text, the interface item to highlight (a dotted
// component path, empty for none) and the actions that complete the step.
#pragma once

#include "Source/Tutorial/KYBodyTutorialChildList.h"

#include <QObject>
#include <QString>

class KYBodyTutorialAction;

class KYBodyTutorialStep : public QObject
{
    Q_OBJECT

public:
    KYBodyTutorialStep(QString title, QString text, QString highlight, QObject* parent = nullptr);

    // The step takes ownership.
    void add_action(KYBodyTutorialAction* action);

    Q_INVOKABLE QString inq_title() const { return title; }
    Q_INVOKABLE QString inq_text() const { return text; }
    Q_INVOKABLE QString inq_highlight() const { return highlight; }
    Q_INVOKABLE int inq_no_actions() const { return actions.size(); }
    // Null out of range.
    Q_INVOKABLE KYBodyTutorialAction* inq_action(int i) const { return actions.at(i); }

private:
    QString title;
    QString text;
    QString highlight;
    KYBodyTutorialChildList<KYBodyTutorialAction> actions;
};
