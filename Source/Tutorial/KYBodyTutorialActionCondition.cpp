#include "Source/Tutorial/KYBodyTutorialActionCondition.h"

#include <utility>

KYBodyTutorialActionCondition::KYBodyTutorialActionCondition(QString property, QVariant value, QObject* parent)
    : QObject(parent), property(std::move(property)), value(std::move(value))
{
}

namespace {

bool is_number(const QVariant& v)
{
    switch (static_cast<QMetaType::Type>(v.type()))
    {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool KYBodyTutorialActionCondition::is_satisfied_by(const QVariant& actual) const
{
    if (!actual.isValid() || !value.isValid())
        return false;
    if (is_number(actual) && is_number(value))
        return actual.toDouble() == value.toDouble();
    if (actual.type() != value.type())
        return false;
    return actual == value;
}
