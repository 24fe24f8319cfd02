/*
 * Checks a base exception made of a tag and a number, and a derived one that carries a message.
 * The base builds its description from tag and number, while the derived class returns its message
 * instead. Both offer rethrow, which must throw a copy of the object's real class even when called
 * through a base reference.
 */
#include "ZLibrary/Core/ZException.h"

#include "ZLibrary/Core/ZProgramErrorException.h"
#include "SpineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using spinetest::RecordingSink;

TEST(ZException, DescriptionAndFields)
{
    const ZException e("ZMATH", 1);
    EXPECT_STREQ(e.tag, "ZMATH");
    EXPECT_EQ(e.error_id, 1);
    EXPECT_EQ(RecordingSink::utf8(e.get_description()), "ZException: ZMATH, 1");
    ZException f("ZEXIF", -3);
    EXPECT_EQ(RecordingSink::utf8(f.get_description()), "ZException: ZEXIF, -3");
    f.set_error_id(2);
    EXPECT_EQ(f.error_id, 2);
}

TEST(ZException, TagPointerIsKeptNotCopied)
{
    // Exceptions share this pointer instead of copying the text, so a tag has to outlive every
    // exception that carries it; static storage ensures that.
    static const char tag[] = "MYTAG";
    const ZException e(tag, 0);
    EXPECT_EQ(e.tag, tag);
    ZException copy(e);
    EXPECT_EQ(copy.tag, tag);
    ZException other("OTHER", 9);
    other = e;
    EXPECT_EQ(other.tag, tag);
    EXPECT_EQ(other.error_id, 0);
    other = other;
    EXPECT_EQ(other.tag, tag);
}

TEST(ZException, RethrowThrowsACopy)
{
    const ZException e("ZMATH", 2);
    try {
        e.rethrow();
        FAIL() << "rethrow returned";
    } catch (const ZException& caught) {
        // The caught object is separate from e, so a handler may outlive the original.
        EXPECT_NE(&caught, &e);
        EXPECT_STREQ(caught.tag, "ZMATH");
        EXPECT_EQ(caught.error_id, 2);
    }
}

TEST(ZProgramErrorException, MessageIsTheDescription)
{
    const ZProgramErrorException e(ZUString(L"something broke"));
    EXPECT_STREQ(e.tag, "ERROR");
    EXPECT_EQ(e.error_id, 0);
    EXPECT_EQ(RecordingSink::utf8(e.get_description()), "something broke");
}

TEST(ZProgramErrorException, RethrowKeepsTheClassThroughTheBase)
{
    const ZProgramErrorException e(ZUString(L"msg"));
    // A plain throw of this reference would copy just the base part and lose the message.
    const ZException& base = e;
    try {
        base.rethrow();
        FAIL() << "rethrow returned";
    } catch (const ZProgramErrorException& caught) {
        EXPECT_EQ(RecordingSink::utf8(caught.get_description()), "msg");
    } catch (...) {
        FAIL() << "lost its class";
    }
    // Caught as the base, the description still comes from the class.
    try {
        base.rethrow();
    } catch (const ZException& caught) {
        EXPECT_EQ(RecordingSink::utf8(caught.get_description()), "msg");
    }
}

TEST(ZProgramErrorException, CopyAndAssign)
{
    const ZProgramErrorException a(ZUString(L"first"));
    ZProgramErrorException b(a);
    EXPECT_EQ(RecordingSink::utf8(b.get_description()), "first");
    ZProgramErrorException c(ZUString(L"second"));
    c = a;
    EXPECT_EQ(RecordingSink::utf8(c.get_description()), "first");
    // Self-assignment must not release the message before copying it.
    c = c;
    EXPECT_EQ(RecordingSink::utf8(c.get_description()), "first");
}
