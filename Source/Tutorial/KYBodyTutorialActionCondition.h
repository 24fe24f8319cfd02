// KYBodyTutorialActionCondition: what must hold of an interface item before
// a tutorial action counts as done: a property of the item, addressed by the
// action's dotted component path, and the value it must have.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class KYBodyTutorialActionCondition : public QObject
{
    Q_OBJECT

public:
    KYBodyTutorialActionCondition(QString property, QVariant value, QObject* parent = nullptr);

    Q_INVOKABLE QString inq_property() const { return property; }
    Q_INVOKABLE QVariant inq_value() const { return value; }
    // True when the item's property value equals the expected one (numbers
    // compared as numbers, so 1 and 1.0 are the same).
    Q_INVOKABLE bool is_satisfied_by(const QVariant& actual) const;

private:
    QString property;
    QVariant value;
};
