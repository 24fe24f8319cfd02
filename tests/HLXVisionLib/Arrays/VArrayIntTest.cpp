/*
 * Checks that the integer array keeps the storage, copy and bounds behaviour of its base while
 * holding whole numbers. The first test writes by row and column and reads the same cell back by
 * flat index and by pointer, then builds arrays from a set and from a double array. The second
 * goes just past the end of a small array and compares the collected warnings with an exact list.
 */
#include "HLXVisionLib/Arrays/VArrayInt.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using HLXVisionLib::VArray;
using HLXVisionLib::VArrayInt;
using visiontest::Messages;

namespace {

TEST(VArrayIntTest, StorageShapesAndContainers)
{
    const VArrayInt empty;
    EXPECT_TRUE(empty.inq_is_empty());
    EXPECT_EQ(empty.inq_no_rows(), 0u);
    EXPECT_EQ(empty.inq_no_layers(), 0u);
    EXPECT_EQ(empty.inq_type(), 'i');
    VArrayInt a(2, 3);
    EXPECT_EQ(a.inq_no_elements(), 6u);
    // Row 1, column 2 of a 2 x 3 array is flat element 1 * 3 + 2 = 5, so the next three reads meet
    // the same cell.
    EXPECT_TRUE(a.set(1u, 2u, 9));
    EXPECT_EQ(a.inq(5u), 9);
    EXPECT_EQ(a.inq(1u, 2u), 9);
    EXPECT_EQ(*a.inq_data_ptr(1, 2), 9);
    const VArrayInt from_set(std::set<int>{5, -1, 3});
    EXPECT_EQ(std::vector<int>(from_set.inq_data_ptr(), from_set.inq_data_ptr() + 3), (std::vector<int>{-1, 3, 5}));
    EXPECT_EQ(from_set.inq_no_rows(), 3u);
    EXPECT_EQ(from_set.inq_no_cols(), 1u);
    // Copies round as the base does.
    const double values[] = {2.5, -2.5, 1e12};
    const VArrayInt rounded{VArray(values, 1, 3)};
    EXPECT_EQ(rounded.inq(0u), 3);
    EXPECT_EQ(rounded.inq(1u), -3);
    VArrayInt copy = a;
    // Writing to the copy must leave a's first element at 0, so the two do not share storage.
    copy.set(0u, 4);
    EXPECT_EQ(a.inq(0u), 0);
    copy.clear();
    EXPECT_EQ(copy.inq_no_cols(), 0u);
}

TEST(VArrayIntTest, CheckedAccessWarns)
{
    VArrayInt a(2, 2, 2);
    Messages messages;
    // A 2 x 2 x 2 array has flat indices 0 to 7, so 8 is the first one outside.
    EXPECT_EQ(a.inq(8u), 0);
    EXPECT_EQ(a.inq(0u, 0u, 2u), 0);
    EXPECT_FALSE(a.set(8u, 1));
    EXPECT_FALSE(a.set(2u, 0u, 1));
    EXPECT_FALSE(a.set(0u, 0u, 2u, 1));
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"VArrayInt::inq(n) - out of bounds\n",
                                                          "VArrayInt::inq(r,c,l) - out of bounds\n",
                                                          "VArrayInt::set -- element exceeds size of array\n",
                                                          "VArrayInt::set(r,c) - element exceeds size of array\n",
                                                          "VArrayInt::set(r,c,l) - element exceeds size of array\n"}));
}

}  // namespace
