// KYBodyTutorialAction: one thing a tutorial step asks the user to do: the
// kind of action ("click", "drag", "open_section", ...), the interface item
// it concerns as a dotted path of component-map keys ("MainUI.Toolbar.
// ButtonSave"), and the conditions that show it was done.
#pragma once

#include "Source/Tutorial/KYBodyTutorialChildList.h"

#include <QObject>
#include <QString>
#include <QVariantList>

class KYBodyTutorialActionCondition;

class KYBodyTutorialAction : public QObject
{
    Q_OBJECT

public:
    KYBodyTutorialAction(QString type, QString target, QObject* parent = nullptr);

    // The action takes ownership.
    void add_condition(KYBodyTutorialActionCondition* condition);

    Q_INVOKABLE QString inq_type() const { return type; }
    Q_INVOKABLE QString inq_target() const { return target; }
    Q_INVOKABLE int inq_no_conditions() const { return conditions.size(); }
    // Null out of range.
    Q_INVOKABLE KYBodyTutorialActionCondition* inq_condition(int i) const { return conditions.at(i); }
    // Value i is the current value of condition i's property; true when
    // every condition holds (an action without conditions is done when it
    // happens). Fewer values than conditions: false.
    Q_INVOKABLE bool conditions_met(const QVariantList& values) const;

private:
    QString type;
    QString target;
    KYBodyTutorialChildList<KYBodyTutorialActionCondition> conditions;
};
