#include "Source/Application/ApplicationProperties.h"

#include <QJSValue>
#include <QMetaObject>
#include <QObject>

#include <memory>

namespace {

std::unique_ptr<ApplicationProperties>& the_instance()
{
    static std::unique_ptr<ApplicationProperties> p;
    return p;
}

}  // namespace

ApplicationProperties::ApplicationProperties(QObject* qml_properties)
{
    if (!qml_properties)
        return;
    QVariant result;
    if (!QMetaObject::invokeMethod(qml_properties, "properties", Qt::DirectConnection, Q_RETURN_ARG(QVariant, result)))
        return;
    // A JavaScript object may come back as a script value.
    if (result.userType() == qMetaTypeId<QJSValue>())
        result = result.value<QJSValue>().toVariant();
    table = result.toMap();
}

void ApplicationProperties::initialise(QObject* qml_properties)
{
    if (the_instance())
        return;
    the_instance().reset(new ApplicationProperties(qml_properties));
}

ApplicationProperties* ApplicationProperties::instance()
{
    return the_instance().get();
}

QVariant ApplicationProperties::value(const QString& key) const
{
    const auto it = table.constFind(key);
    return it == table.constEnd() ? QVariant() : it.value();
}

QVariant ApplicationProperties::value(const char* key) const
{
    return value(QString::fromUtf8(key));
}

QColor ApplicationProperties::color(const QString& key) const
{
    const QVariant v = value(key);
    QColor c;
    if (v.isValid())
        c.setNamedColor(v.toString());
    return c;
}

QColor ApplicationProperties::color(const char* key) const
{
    return color(QString::fromUtf8(key));
}
