/*
 * Turns joint, bone and curve set numbers, mode names and constraint names into colours. Each
 * lookup ends either in a fixed hex or RGB value or in a key read from ApplicationProperties.
 * Nothing is cached, so a changed property shows at the next call, and callers may create an
 * object just for one lookup.
 */
#include "Source/Canvas/KYBodyColorDefs.h"

#include "Source/Application/ApplicationProperties.h"

QColor KYBodyColorDefs::named(const char* hex)
{
    QColor c;
    // Text that Qt cannot parse as a colour gives an invalid QColor.
    c.setNamedColor(QString::fromLatin1(hex));
    return c;
}

QColor KYBodyColorDefs::property(const char* key)
{
    const ApplicationProperties* properties = ApplicationProperties::instance();
    return properties ? properties->color(key) : QColor();
}

QColor KYBodyColorDefs::inq_vertex_color(int vertex) const
{
    // Joints and bones are numbered differently but share the limb keys, so a limb bone has the
    // colour of its far joint: RIGHT_UPPER_ARM_COLOR is vertex 7 here and edge 5 in
    // inq_edge_color. Keep the two tables in step.
    switch (vertex) {
    case 3: return named("#ff7f00");
    case 4: return property("LEFT_UPPER_ARM_COLOR");
    case 5: return property("LEFT_LOWER_ARM_COLOR");
    case 6: return named("#056300");
    case 7: return property("RIGHT_UPPER_ARM_COLOR");
    case 8: return property("RIGHT_LOWER_ARM_COLOR");
    case 10: return named("#c91172");
    case 11: return property("LEFT_UPPER_LEG_COLOR");
    case 12: return property("LEFT_LOWER_LEG_COLOR");
    case 13: return named("#153dbc");
    case 14: return property("RIGHT_UPPER_LEG_COLOR");
    case 15: return property("RIGHT_LOWER_LEG_COLOR");
    default: return named("#ffffff");
    }
}

QColor KYBodyColorDefs::inq_edge_color(int edge) const
{
    switch (edge) {
    case 4: return property("LEFT_UPPER_ARM_COLOR");
    case 5: return property("RIGHT_UPPER_ARM_COLOR");
    case 6: return property("LEFT_LOWER_ARM_COLOR");
    case 7: return property("RIGHT_LOWER_ARM_COLOR");
    // Listed on its own because this white differs from the light grey default.
    case 8: return named("#ffffff");
    case 11: return property("LEFT_UPPER_LEG_COLOR");
    case 12: return property("RIGHT_UPPER_LEG_COLOR");
    case 13: return property("LEFT_LOWER_LEG_COLOR");
    case 14: return property("RIGHT_LOWER_LEG_COLOR");
    default: return named("#eaeaea");
    }
}

QColor KYBodyColorDefs::inq_curve_set_color(int set) const
{
    // Limb sets take the colour of the upper bone only; the lower limb keys do not occur here.
    switch (set) {
    case 0: return property("RIGHT_UPPER_ARM_COLOR");
    case 1: return property("LEFT_UPPER_ARM_COLOR");
    case 2: return named("#ffffff");
    case 3: return property("RIGHT_UPPER_LEG_COLOR");
    case 4: return property("LEFT_UPPER_LEG_COLOR");
    default: return named("#eaeaea");
    }
}

QColor KYBodyColorDefs::inq_section_color(const HLXVisionLib::VString& mode_name) const
{
    const QString name = mode_name.to_q_string();
    // A substring test, so every mode name containing MARKUP shares one colour; the names below
    // must match exactly, including case.
    if (name.contains("MARKUP"))
        return property("MARKUP_SECTION_IDENTIFIER_COLOR");
    if (name == "EDIT_SHAPE" || name == "EDIT_TOOLS")
        return property("SHAPE_SECTION_IDENTIFIER_COLOR");
    if (name == "EDIT_FACE")
        return property("FACE_SECTION_IDENTIFIER_COLOR");
    if (name == "EDIT_SKIN")
        return property("SKIN_SECTION_IDENTIFIER_COLOR");
    if (name == "EDIT_CONSTRAINTS")
        return property("CONSTRAINTS_SECTION_IDENTIFIER_COLOR");
    if (name == "EDIT_PICTURE")
        return property("PICTURE_SECTION_IDENTIFIER_COLOR");
    // The same grey as inq_background_color, so an unlisted section has no colour of its own.
    return QColor(45, 45, 45, 255);
}

QColor KYBodyColorDefs::inq_constraint_color(QString type) const
{
    if (type == "Vector")
        return named("#ff7f00");
    if (type == "Rigid")
        return named("#056300");
    if (type == "Affine")
        return named("#7fe25a");
    if (type == "Translation")
        return named("#1c8e04");
    if (type == "Fixed")
        return named("#e88815");
    if (type == "VectorGlobal")
        return named("#e8c558");
    // The only translucent entry, with the same alpha as inq_semi_transparent_brush_alpha;
    // unlisted types become opaque blue.
    if (type == "constrained")
        return QColor(100, 100, 100, 122);
    return QColor(0, 0, 255, 255);
}

QColor KYBodyColorDefs::inq_background_color() const
{
    return QColor(45, 45, 45, 255);
}
