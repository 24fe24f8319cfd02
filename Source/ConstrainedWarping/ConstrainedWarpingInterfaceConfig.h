// ConstrainedWarpingInterfaceConfig: what the warp fixer's controller asks
// of the application: the constraint types and their display names (the
// first type is the default), the brush radius and line width limits (image
// pixels) and the colours of the pointer hint. The application implements
// it; the controller takes it as a child object.
#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>

class ConstrainedWarpingInterfaceConfig : public QObject
{
    Q_OBJECT

public:
    explicit ConstrainedWarpingInterfaceConfig(QObject* parent = nullptr);
    ~ConstrainedWarpingInterfaceConfig() override;

    Q_INVOKABLE virtual QStringList inq_constraint_types() const = 0;
    Q_INVOKABLE virtual QStringList inq_constraint_names() const = 0;
    Q_INVOKABLE virtual double inq_brush_multiplier() const = 0;
    Q_INVOKABLE virtual double inq_minimum_brush_radius() const = 0;
    Q_INVOKABLE virtual double inq_maximum_brush_radius() const = 0;
    Q_INVOKABLE virtual double inq_minimum_line_width() const = 0;
    Q_INVOKABLE virtual double inq_maximum_line_width() const = 0;
    virtual QColor inq_mouse_text_background_color() const = 0;
    virtual QColor inq_mouse_text_foreground_color() const = 0;
};
