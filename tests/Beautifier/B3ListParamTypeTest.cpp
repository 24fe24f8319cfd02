// The list parameter types and the words of the fixed lists.
#include "Beautifier/B3ListParamType.h"

#include "Beautifier/Makeup/MakeupFaceGroup.h"

#include <gtest/gtest.h>

TEST(B3ListParamTypeTest, TypesAreNumberedAsStored)
{
    // Stored presets and projects carry the number, so the numbering is fixed.
    EXPECT_EQ(0, int(LIST_RECOLOUR_STYLE));
    EXPECT_EQ(1, int(LIST_MAKEUP_TEXTURE));
    EXPECT_EQ(10, int(LIST_FACE_SHAPE));
    EXPECT_EQ(11, int(LIST_UPPER_EYESHADOW_MASK));
    EXPECT_EQ(12, int(LIST_LOWER_EYESHADOW_MASK));
    EXPECT_EQ(13, int(LIST_DIMENSION_STYLE));
    EXPECT_EQ(14, int(LIST_GREASE));
}

TEST(B3ListParamTypeTest, ValidOnlyFromZeroToFourteen)
{
    // Both neighbours of the valid range, -1 and 15, stand beside the limits 0 and 14. The
    // smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int before the
    // minus sign is applied.
    const struct { int type; bool valid; } cases[] = {
        {-1, false}, {0, true}, {1, true}, {9, true}, {10, true}, {14, true}, {15, false}, {-2147483647 - 1, false}, {2147483647, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.valid, B3ListParams::s_inq_valid(c.type)) << c.type;
}

TEST(B3ListParamTypeTest, TextureTypesNameTheMakeupGroupsInOrder)
{
    const char* const groups[] = {"Lipstick", "Lip Liner", "Lower Inner", "Upper Inner", "Lower Outer",
                                  "Upper Outer", "Upper Eyeliner", "Lower Eyeliner", "Mascara"};
    for (int type = 1; type <= 9; ++type) {
        // A group is the type less one: type 1 gives group 0, "Lipstick", and type 9 gives group
        // 8, "Mascara". Reordering either numbering alone breaks the name check.
        const int group = B3ListParams::s_inq_makeup_group(type);
        EXPECT_EQ(type - 1, group);
        EXPECT_STREQ(groups[type - 1], MakeupFaceGroup::s_group_name(group)) << type;
    }
    // The answer -1 means no makeup group; it covers valid types outside 1 to 9, such as 0 and 14,
    // as well as invalid ones.
    for (int type : {-1, 0, 10, 11, 12, 13, 14, 15})
        EXPECT_EQ(-1, B3ListParams::s_inq_makeup_group(type)) << type;
}

TEST(B3ListParamTypeTest, FixedListsAndDefaults)
{
    const struct { int type; QStringList words; QString fallback; } cases[] = {
        {LIST_FACE_SHAPE, {"Heart", "Oval", "Round", "Square"}, "Oval"},
        {LIST_DIMENSION_STYLE, {"Dimension", "Extreme Dimension", "Flat"}, "Dimension"},
        {LIST_GREASE, {"Grease"}, "Grease"},
        {LIST_RECOLOUR_STYLE, {}, ""},
        {LIST_MAKEUP_TEXTURE, {}, ""},
        {9, {}, ""},
        {LIST_UPPER_EYESHADOW_MASK, {}, ""},
        {LIST_LOWER_EYESHADOW_MASK, {}, ""},
        {-1, {}, ""},
        {15, {}, ""},
    };
    // Types without a fixed list, and invalid types, must answer an empty list and an empty
    // default. QString compares null and empty strings as equal, so either passes.
    for (const auto& c : cases) {
        EXPECT_EQ(c.words, B3ListParams::s_inq_fixed_list(c.type)) << c.type;
        EXPECT_EQ(c.fallback, B3ListParams::s_inq_default_value(c.type)) << c.type;
        // A default is always a word of its own list.
        if (!c.fallback.isEmpty()) {
            EXPECT_TRUE(B3ListParams::s_inq_fixed_list(c.type).contains(c.fallback, Qt::CaseSensitive)) << c.type;
        }
    }
    EXPECT_EQ(QString("Highlighter"), B3ListParams::s_inq_highlighter_name());
}
