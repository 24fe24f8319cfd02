// The user interface's properties object for the tests: a QML object whose
// properties() returns the interface's table of colours and sizes, loaded
// into ApplicationProperties once per test run.
#pragma once

#include "Source/Application/ApplicationProperties.h"

#include <QByteArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

#include <string>

namespace propertiestest {

// The object, made by the engine; the caller deletes it.
inline QObject* make_properties_object(QQmlEngine& engine, const QByteArray& table_js, std::string* error = nullptr)
{
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\nQtObject {\n    objectName: \"properties\"\n"
                      "    function properties() { return " +
                          table_js + "; }\n}\n",
                      QUrl::fromLocalFile("ApplicationProperties.qml"));
    QObject* object = component.create();
    if (!object && error)
        *error = component.errorString().toStdString();
    return object;
}

// The interface's colours (as the interface's own table has them) and two
// sizes.
inline const QByteArray& interface_table()
{
    static const QByteArray table =
        "{ \"BACKGROUND_COLOR\": \"#2d2d2d\", \"SECTION_COLOR\": \"#3d3d3d\","
        " \"MARKUP_SECTION_IDENTIFIER_COLOR\": \"#699797\", \"SHAPE_SECTION_IDENTIFIER_COLOR\": \"#c5966a\","
        " \"FACE_SECTION_IDENTIFIER_COLOR\": \"#905665\", \"SKIN_SECTION_IDENTIFIER_COLOR\": \"#63796b\","
        " \"CONSTRAINTS_SECTION_IDENTIFIER_COLOR\": \"#8c5119\", \"PICTURE_SECTION_IDENTIFIER_COLOR\": \"#9e7C9f\","
        " \"LEFT_UPPER_ARM_COLOR\": \"#e88815\", \"LEFT_LOWER_ARM_COLOR\": \"#e8c558\","
        " \"RIGHT_UPPER_ARM_COLOR\": \"#1c8e04\", \"RIGHT_LOWER_ARM_COLOR\": \"#7fe25a\","
        " \"LEFT_UPPER_LEG_COLOR\": \"#d84c99\", \"LEFT_LOWER_LEG_COLOR\": \"#e77bdb\","
        " \"RIGHT_UPPER_LEG_COLOR\": \"#1585ca\", \"RIGHT_LOWER_LEG_COLOR\": \"#5bd1ec\","
        " \"NAMED_COLOR\": \"steelblue\", \"PANEL_WIDTH\": 129.12, \"NAVIGATOR_SECTION_HEIGHT\": 66.0 }";
    return table;
}

// ApplicationProperties made from the interface table (once); the QML
// object and its engine go at once, the table being a copy.
inline bool ensure_properties(std::string* error = nullptr)
{
    if (!ApplicationProperties::instance()) {
        QQmlEngine engine;
        QObject* object = make_properties_object(engine, interface_table(), error);
        if (!object)
            return false;
        ApplicationProperties::initialise(object);
        delete object;
    }
    return ApplicationProperties::instance() != nullptr;
}

}  // namespace propertiestest
