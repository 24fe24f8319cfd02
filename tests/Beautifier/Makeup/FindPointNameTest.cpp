#include "Beautifier/Makeup/FindPointName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Names the shape model finds points by, with the feature id each belongs to.
struct NamedId
{
    int id;
    const char* name;
};

const NamedId s_named_ids[] = {
    {0, "##00426"},  {1, "##00423"},  {6, "##00438"},  {7, "##00424"},  {20, "##00412"},
    {21, "##00413"}, {22, "##00398"}, {23, "##00356"}, {24, "##00359"}, {25, "##00394"},
    {26, "##00387"}, {27, "##00360"}, {28, "##00364"}, {37, "##00345"}, {38, "##00372"},
    {39, "##00371"}, {40, "##00496"}, {41, "##00416"}, {42, "##00422"}, {43, "##00343"},
    {44, "##00347"},
};

TEST(FindPointName, RoleNamesUnderTheirIds)
{
    for (const NamedId& n : s_named_ids) {
        const char* got = find_point_name(n.id, 255);
        ASSERT_NE(got, nullptr) << "id " << n.id;
        EXPECT_STREQ(got, n.name) << "id " << n.id;
    }
}

// The group of each id: 0 for the ids every set holds, else the set bit.
int expected_group(int id)
{
    if ((id >= 29 && id <= 36) || (id >= 45 && id <= 48))
        return 1;
    if ((id >= 1 && id <= 5) || (id >= 7 && id <= 11))
        return 2;
    if (id == 12 || id == 13 || (id >= 15 && id <= 17) || id == 19)
        return 4;
    if (id >= 40 && id <= 44)
        return 8;
    return 0;
}

TEST(FindPointName, EachSetBitAddsItsGroupOnly)
{
    for (int set : {0, 1, 2, 4, 8, 3, 12, 15, 255, 16, 240}) {
        for (int id = 0; id < 51; ++id) {
            const int group = expected_group(id);
            const bool expected = group == 0 || (group & set) != 0;
            EXPECT_EQ(find_point_name(id, set) != nullptr, expected) << "id " << id << " set " << set;
        }
    }
}

TEST(FindPointName, AllNamesDistinctAndWellFormed)
{
    std::set<std::string> seen;
    for (int id = 0; id < 51; ++id) {
        const char* name = find_point_name(id, 15);
        ASSERT_NE(name, nullptr) << "id " << id;
        ASSERT_EQ(std::strlen(name), 7u) << name;
        EXPECT_EQ(std::string(name, 4), "##00") << name;
        for (int k = 4; k < 7; ++k)
            EXPECT_TRUE(name[k] >= '0' && name[k] <= '9') << name;
        EXPECT_TRUE(seen.insert(name).second) << "repeated " << name;
        EXPECT_STREQ(find_point_name(id, 255), name);
    }
    // The top of the head and the face centres are no feature points.
    for (const char* other : {"##00489", "##00404", "##00418", "##00420", "##00397"})
        EXPECT_EQ(seen.count(other), 0u) << other;
}

TEST(FindPointName, IdsOutsideTheTableHaveNoName)
{
    for (int id : {-1, 51, 52, 1000, -1000})
        EXPECT_EQ(find_point_name(id, 255), nullptr) << id;
}

}  // namespace

// The detail ids' names are entries of the shape model's lid, brow and lip
// lists (digits after "##00"), at the places the 68-point scheme's points
// take: lid points beside the corners, brow ends, the lip-line points
// beside the corners and the middles. A name from some other list would
// make one point answer two roles.
TEST(FindPointName, DetailNamesFollowTheShapeModelsLists)
{
    struct Case {
        int id;
        std::vector<int> list;  // the shape model's list the name belongs to
        int place;              // its place in that list
    };
    const std::vector<int> upper_lid_0 = {426, 429, 427, 430, 423}, lower_lid_0 = {426, 428, 425, 431, 423};
    const std::vector<int> upper_lid_1 = {424, 433, 434, 437, 438}, lower_lid_1 = {424, 432, 435, 436, 438};
    const std::vector<int> brow_upper_0 = {465, 466, 449, 450, 451, 464}, brow_lower_0 = {465, 448, 447, 446, 464};
    const std::vector<int> brow_upper_1 = {459, 460, 461, 462, 463, 455}, brow_lower_1 = {459, 458, 457, 456, 455};
    const std::vector<int> upper_outer = {356, 396, 395, 394, 393, 392, 359};
    const std::vector<int> lower_outer = {356, 367, 363, 364, 365, 366, 359};
    const std::vector<int> upper_inner = {356, 389, 388, 387, 390, 391, 359};
    const std::vector<int> lower_inner = {356, 357, 362, 360, 361, 358, 359};
    const Case cases[] = {
        // image-left eye from its outer corner; image-right eye from its inner corner
        {2, upper_lid_0, 1}, {3, upper_lid_0, 3}, {4, lower_lid_0, 1}, {5, lower_lid_0, 3},
        {8, upper_lid_1, 1}, {9, upper_lid_1, 3}, {10, lower_lid_1, 1}, {11, lower_lid_1, 3},
        // brow ends: outer end first on the image-left brow, inner end on the other
        {12, brow_upper_0, 0}, {13, brow_upper_0, 5}, {16, brow_upper_1, 5}, {17, brow_upper_1, 0},
        {15, brow_lower_0, 3}, {19, brow_lower_1, 1},
        // outer lip line beside the corners and the middles
        {29, upper_outer, 1}, {30, upper_outer, 2}, {31, upper_outer, 4}, {32, upper_outer, 5},
        {33, lower_outer, 1}, {34, lower_outer, 2}, {35, lower_outer, 4}, {36, lower_outer, 5},
        // inner lip line next to the middles
        {45, upper_inner, 2}, {46, upper_inner, 4}, {47, lower_inner, 2}, {48, lower_inner, 4},
    };
    for (const Case& c : cases) {
        const char* got = find_point_name(c.id, 255);
        ASSERT_NE(got, nullptr) << "id " << c.id;
        EXPECT_EQ(std::string(got), "##00" + std::to_string(c.list[static_cast<size_t>(c.place)])) << "id " << c.id;
    }
    // The two brow tops lie on the upper edges, between the ends.
    for (const auto& top : {std::make_pair(14, brow_upper_0), std::make_pair(18, brow_upper_1)}) {
        const std::string got = find_point_name(top.first, 255);
        bool inside = false;
        for (size_t k = 1; k + 1 < top.second.size(); ++k)
            inside = inside || got == "##00" + std::to_string(top.second[k]);
        EXPECT_TRUE(inside) << "id " << top.first << " " << got;
    }
}
