// KYBodyColorDefs: the colours of the body markup (skeleton vertices and
// edges, curve sets), the identifier colour of each section, the constraint
// types, the canvas background and the brush opacities. Limb and section
// colours are read by name from the application properties, so the markup
// follows the user interface's table; before that table exists they are
// invalid colours. Numbers or names outside a table get its last row.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <QColor>
#include <QString>

class KYBodyColorDefs
{
public:
    KYBodyColorDefs() = default;

    QColor inq_vertex_color(int vertex) const;
    QColor inq_edge_color(int edge) const;
    QColor inq_curve_set_color(int set) const;
    QColor inq_section_color(const HLXVisionLib::VString& mode_name) const;
    // Exact, case-sensitive names.
    QColor inq_constraint_color(QString type) const;
    QColor inq_background_color() const;
    int inq_semi_transparent_brush_alpha() const { return 122; }
    int inq_selected_semi_transparent_brush_alpha() const { return 180; }
    int inq_drawing_brush_alpha() const { return 240; }

private:
    static QColor named(const char* hex);
    static QColor property(const char* key);
};
