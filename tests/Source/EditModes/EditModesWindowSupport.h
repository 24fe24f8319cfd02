// What the edit sections' window tests share: the count of pixels two
// screenshots differ in, and a section's QML loaded over the native mode
// with the window's properties and scaling, as the control column holds it.
#pragma once

#include "Source/Application/KYBodyMain.h"
#include "tests/TestSupport.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace editmodestest {

// Pixels of the rectangle whose grey levels differ by more than 2.
inline int changed_pixels(const QImage& a, const QImage& b, const QRect& r)
{
    int n = 0;
    for (int y = std::max(0, r.top()); y <= std::min(a.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(a.width() - 1, r.right()); ++x)
            n += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 2;
    return n;
}

// An item of width x height holding the window's "properties" and "dpi"
// and then `items` (QML of the section under test), with the controller's
// hub, the controller and the mode under mode_name as context properties.
// Null with the component's errors in *error when it does not load.
inline std::unique_ptr<QObject> load_section(QQmlEngine& engine, KYBodyMain* main, const char* mode_name,
                                             QObject* mode, int width, int height, const QString& items,
                                             QString* error)
{
    engine.rootContext()->setContextProperty("ky_signals", main->inq_signals());
    engine.rootContext()->setContextProperty("ky_main", main);
    engine.rootContext()->setContextProperty(mode_name, mode);
    const QString qml = QString::fromStdString(kytest::source_dir()) + "/Qml";
    QQmlComponent component(&engine);
    component.setData(("import QtQuick 2.15\n"
                       "import \"" + QUrl::fromLocalFile(qml + "/Main").toString() + "\"\n"
                       "import \"" + QUrl::fromLocalFile(qml + "/Edit").toString() + "\"\n"
                       "Item {\n"
                       "  width: " + QString::number(width) + "; height: " + QString::number(height) + "\n"
                       "  ApplicationProperties { id: properties }\n"
                       "  KYBodyScaling { id: dpi; pixel_density: 4.0; qmlScaling: 1.0 }\n" +
                       items + "}\n").toUtf8(),
                      QUrl::fromLocalFile(qml + "/Edit/" + mode_name + "_window_test.qml"));
    std::unique_ptr<QObject> root(component.create());
    if (!root && error)
        *error = component.errorString();
    return root;
}

}  // namespace editmodestest
