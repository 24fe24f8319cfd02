#include "ZLibrary/Core/ZDataList.h"

#include "ZLibrary/Core/ZData.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<const ZData*> contents(const ZDataList& list)
{
    std::vector<const ZData*> v;
    for (ZDataList::iterator it = list.begin(); it != list.end(); ++it)
        v.push_back(*it);
    return v;
}

}  // namespace

TEST(ZDataList, EmptyListHasBeginAtEnd)
{
    ZDataList list;
    EXPECT_TRUE(list.begin() == list.end());
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.size(), 0);
}

TEST(ZDataList, PushBackKeepsOrder)
{
    ZData a("a"), b("b"), c("c");
    ZDataList list;
    list.push_back(&a);
    list.push_back(&b);
    list.push_back(&c);
    EXPECT_EQ(contents(list), (std::vector<const ZData*>{&a, &b, &c}));
    EXPECT_EQ(list.size(), 3);
    EXPECT_FALSE(list.empty());
}

TEST(ZDataList, EraseFirstMiddleAndLast)
{
    ZData a("a"), b("b"), c("c"), d("d");
    ZDataList list;
    for (const ZData* p : {&a, &b, &c, &d})
        list.push_back(p);

    ZDataList::iterator it = list.begin();
    list.erase(it);  // first
    EXPECT_EQ(contents(list), (std::vector<const ZData*>{&b, &c, &d}));

    it = list.begin();
    ++it;
    list.erase(it);  // middle
    EXPECT_EQ(contents(list), (std::vector<const ZData*>{&b, &d}));

    it = list.begin();
    ++it;
    list.erase(it);  // last
    EXPECT_EQ(contents(list), (std::vector<const ZData*>{&b}));

    list.push_back(&a);  // the links behind the erased last element still hold
    EXPECT_EQ(contents(list), (std::vector<const ZData*>{&b, &a}));

    it = list.begin();
    list.erase(it);
    it = list.begin();
    list.erase(it);
    EXPECT_TRUE(list.empty());
    list.push_back(&c);
    EXPECT_EQ(contents(list), (std::vector<const ZData*>{&c}));

    ZDataList::iterator end = list.end();
    list.erase(end);  // the sentinel is not an element
    EXPECT_EQ(list.size(), 1);
}

TEST(ZDataList, DestroyingTheListLeavesTheBuffersAlive)
{
    ZData* a = new ZData("alive");
    {
        ZDataList list;
        list.push_back(a);
        list.push_back(a);
    }
    EXPECT_EQ(a->inq_nbytes(), 5);
    EXPECT_EQ(a->inq_data()[0], 'a');
    delete a;
}
