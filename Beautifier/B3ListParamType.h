// B3ListParamType: the engine's fifteen list parameters, each of which takes
// one string out of a list, and the words of the lists that are fixed.
//
// Types 1 to 9 choose the texture of one makeup group (type - 1, in
// MakeupFaceGroup's group order); 0 and 11, 12 take their lists from the
// shading model and the makeup set; the face shape (10), dimension style
// (13) and grease (14) lists are fixed and given here with their defaults.
#pragma once

#include <QString>
#include <QStringList>

enum B3ListParamType : int
{
    LIST_RECOLOUR_STYLE = 0,
    LIST_MAKEUP_TEXTURE = 1,  // 1..9, one per makeup group
    LIST_FACE_SHAPE = 10,
    LIST_UPPER_EYESHADOW_MASK = 11,
    LIST_LOWER_EYESHADOW_MASK = 12,
    LIST_DIMENSION_STYLE = 13,
    LIST_GREASE = 14
};

class B3ListParams
{
public:
    enum { no_list_types = 15, no_makeup_texture_types = 9 };

    // True for 0..14.
    static bool s_inq_valid(int type);
    // The makeup group a texture type chooses for (0..8), -1 for any other
    // type.
    static int s_inq_makeup_group(int type);
    // The fixed list of types 10, 13 and 14; empty for every other type.
    static QStringList s_inq_fixed_list(int type);
    // The value the engine's reset gives types 10, 13 and 14 ("Oval",
    // "Dimension", "Grease"); empty for every other type.
    static QString s_inq_default_value(int type);
    // The highlighter paint, which has no list parameter.
    static QString s_inq_highlighter_name();
};
