#include "ZLibrary/Core/ZStringArray.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

std::string text(const ZString& s)
{
    const char* p = static_cast<const char*>(s);
    return p != nullptr ? std::string(p) : std::string("<null>");
}

ZStringArray make(std::initializer_list<const char*> items)
{
    ZStringArray a(static_cast<int>(items.size()));
    int i = 0;
    for (const char* s : items)
        a[i++] = ZString(s);
    return a;
}

}  // namespace

TEST(ZStringArrayTest, ConstructionGivesNullElements)
{
    ZStringArray none;
    EXPECT_EQ(none.inq_no_elems(), 0);
    ZStringArray three(3);
    ASSERT_EQ(three.inq_no_elems(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(three[i].is_null());
    EXPECT_EQ(ZStringArray(0).inq_no_elems(), 0);
    EXPECT_EQ(ZStringArray(-4).inq_no_elems(), 0);
}

TEST(ZStringArrayTest, ElementsAreAssignableThroughTheIndex)
{
    ZStringArray a(2);
    a[0] = ZString("left");
    a[1] = "right";
    a[1] += ZString("!");
    const ZStringArray& c = a;
    EXPECT_EQ(text(c[0]), "left");
    EXPECT_EQ(text(c[1]), "right!");
}

TEST(ZStringArrayTest, CopiesAreDeep)
{
    ZStringArray a = make({"a", "b", "c"});
    ZStringArray b(a);
    a[1] = ZString("changed");
    EXPECT_EQ(text(b[1]), "b");
    EXPECT_EQ(b.inq_no_elems(), 3);

    ZStringArray c = make({"x"});
    c = b;
    b[0] = ZString("also changed");
    ASSERT_EQ(c.inq_no_elems(), 3);
    EXPECT_EQ(text(c[0]), "a");
    EXPECT_EQ(text(c[2]), "c");

    ZStringArray& self = c;
    c = self;
    ASSERT_EQ(c.inq_no_elems(), 3);
    EXPECT_EQ(text(c[1]), "b");

    c = ZStringArray();
    EXPECT_EQ(c.inq_no_elems(), 0);
}

TEST(ZStringArrayTest, MovesLeaveTheSourceEmpty)
{
    ZStringArray a = make({"p", "q"});
    ZStringArray b(std::move(a));
    EXPECT_EQ(a.inq_no_elems(), 0);
    ASSERT_EQ(b.inq_no_elems(), 2);
    EXPECT_EQ(text(b[1]), "q");
    ZStringArray c;
    c = std::move(b);
    EXPECT_EQ(b.inq_no_elems(), 0);
    EXPECT_EQ(text(c[0]), "p");
}

TEST(ZStringArrayTest, ResizeKeepsTheLeadingElements)
{
    ZStringArray a = make({"a", "b", "c"});
    EXPECT_EQ(a.resize(2), 2);
    ASSERT_EQ(a.inq_no_elems(), 2);
    EXPECT_EQ(text(a[0]), "a");
    EXPECT_EQ(text(a[1]), "b");

    EXPECT_EQ(a.resize(4), 4);
    ASSERT_EQ(a.inq_no_elems(), 4);
    EXPECT_EQ(text(a[0]), "a");
    EXPECT_EQ(text(a[1]), "b");
    EXPECT_TRUE(a[2].is_null());
    EXPECT_TRUE(a[3].is_null());

    EXPECT_EQ(a.resize(0), 0);
    EXPECT_EQ(a.inq_no_elems(), 0);
    EXPECT_EQ(a.resize(-1), -1);
    EXPECT_EQ(a.inq_no_elems(), 0);
    a.resize(1);
    ASSERT_EQ(a.inq_no_elems(), 1);
    EXPECT_TRUE(a[0].is_null());
}

TEST(ZStringArrayTest, Equality)
{
    ZStringArray with_null(2);
    with_null[0] = ZString("same");
    ZStringArray with_empty(2);
    with_empty[0] = ZString("same");
    with_empty[1] = ZString("");
    EXPECT_TRUE(with_null == with_empty);
    EXPECT_FALSE(with_null != with_empty);

    EXPECT_TRUE(make({"a", "b"}) == make({"a", "b"}));
    EXPECT_FALSE(make({"a", "b"}) == make({"a", "B"}));
    EXPECT_FALSE(make({"a", "b"}) == make({"b", "a"}));
    EXPECT_FALSE(make({"a"}) == make({"a", ""}));
    EXPECT_TRUE(ZStringArray() == ZStringArray(0));
}
