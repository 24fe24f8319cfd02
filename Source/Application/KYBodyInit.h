// KYBodyInit: the start-up object of the program. Here: the rendering-method
// label start-up reports to analytics.
#pragma once

#include <QObject>
#include <QString>

class KYBodySettings;

class KYBodyInit : public QObject
{
    Q_OBJECT

public:
    // "linux" on this platform, whatever "RenderingMethod" holds (the
    // renderer is Qt's choice; the setting only records the user's wish).
    static QString select_render_method(const KYBodySettings* settings);
};
