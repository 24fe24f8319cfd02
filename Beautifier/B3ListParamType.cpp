/*
 * Answers questions about a list type number from constants and switches alone, keeping no state;
 * an unknown number gets false, -1 or an empty result.
 */
#include "Beautifier/B3ListParamType.h"

// no_list_types is a separate constant, so a new last type needs it raised.
bool B3ListParams::s_inq_valid(int type)
{
    return type >= 0 && type < no_list_types;
}

// Type 9 gives group 8, type 10 gives -1.
int B3ListParams::s_inq_makeup_group(int type)
{
    if (type >= LIST_MAKEUP_TEXTURE && type < LIST_MAKEUP_TEXTURE + no_makeup_texture_types)
        return type - LIST_MAKEUP_TEXTURE;
    return -1;
}

QStringList B3ListParams::s_inq_fixed_list(int type)
{
    switch (type) {
    case LIST_FACE_SHAPE:
        return {QStringLiteral("Heart"), QStringLiteral("Oval"), QStringLiteral("Round"), QStringLiteral("Square")};
    case LIST_DIMENSION_STYLE:
        return {QStringLiteral("Dimension"), QStringLiteral("Extreme Dimension"), QStringLiteral("Flat")};
    case LIST_GREASE:
        return {QStringLiteral("Grease")};
    default:
        return {};
    }
}

// Each default is also a word of that type's fixed list; keep both switches in step.
QString B3ListParams::s_inq_default_value(int type)
{
    switch (type) {
    case LIST_FACE_SHAPE:
        return QStringLiteral("Oval");
    case LIST_DIMENSION_STYLE:
        return QStringLiteral("Dimension");
    case LIST_GREASE:
        return QStringLiteral("Grease");
    default:
        return {};
    }
}

QString B3ListParams::s_inq_highlighter_name()
{
    return QStringLiteral("Highlighter");
}
