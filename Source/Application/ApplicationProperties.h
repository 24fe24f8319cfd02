// ApplicationProperties: the native copy of the user interface's table of
// constants (colours and sizes), taken once from the QML properties object
// through its properties() method. One instance per process, made by
// initialise and kept to the end; later changes on the QML side are not
// followed.
#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QObject;

class ApplicationProperties
{
public:
    // Makes the instance from the object's properties() table, once; later
    // calls do nothing. A null object, or one without a properties() method,
    // gives an empty table.
    static void initialise(QObject* qml_properties);
    // Null before initialise.
    static ApplicationProperties* instance();

    // The table's value; an invalid variant for an absent key.
    QVariant value(const QString& key) const;
    QVariant value(const char* key) const;
    // The value's text read as QColor::setNamedColor reads it ("#rrggbb" or
    // a colour name); invalid for an absent key.
    QColor color(const QString& key) const;
    QColor color(const char* key) const;
    const QVariantMap& inq_table() const { return table; }

private:
    explicit ApplicationProperties(QObject* qml_properties);

    QVariantMap table;
};
