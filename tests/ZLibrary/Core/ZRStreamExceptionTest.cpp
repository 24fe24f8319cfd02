/*
 * Pins down the exception that carries stream error codes: the message for each code, and its
 * class surviving both a rethrow and a catch through the ZException base.
 */
#include "ZLibrary/Core/ZRStreamException.h"

#include "tests/ZLibrary/Core/RStreamTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ZRStreamException, DescriptionsByCode)
{
    struct Case
    {
        int code;
        const char* text;
    };
    // Codes 1 to 7 have their own text; 8, 0 and the unlisted 99 share the fallback, so an
    // unexpected code still gives a usable message.
    const std::vector<Case> cases = {
        {1, "Unexpected EOS."},
        {2, "Negative value found when reading unsigned."},
        {3, "Failed to read integer value."},
        {4, "Failed to read floating point value."},
        {5, "Integer value too large."},
        {6, "Memory allocation error"},
        {7, "Data size too large - probably corrupt/invalid stream."},
        {8, "Unknown error reading stream!"},
        {0, "Unknown error reading stream!"},
        {99, "Unknown error reading stream!"},
    };
    for (const auto& c : cases) {
        const ZRStreamException e(c.code);
        EXPECT_EQ(rstest::narrow(e.get_description()), std::string("ZRStreamException: ") + c.text) << c.code;
        EXPECT_EQ(e.error_id, c.code);
        // EXPECT_STREQ compares the characters of the tag, not the pointers.
        EXPECT_STREQ(e.tag, "ZRSTREAM");
    }
}

TEST(ZRStreamException, RethrowKeepsTheClass)
{
    const ZRStreamException e(rstreamerr_eos);
    try {
        const ZException& base = e;
        // A plain throw of base would copy just the ZException part. The call must throw the
        // object's real class, or the handler below would not match.
        base.rethrow();
        FAIL() << "rethrow returned";
    } catch (const ZRStreamException& caught) {
        EXPECT_EQ(caught.error_id, 1);
        EXPECT_EQ(rstest::narrow(caught.get_description()), "ZRStreamException: Unexpected EOS.");
    }
}

TEST(ZRStreamException, CaughtAsAZException)
{
    try {
        throw ZRStreamException(5);
    } catch (const ZException& e) {
        EXPECT_EQ(rstest::narrow(e.get_description()), "ZRStreamException: Integer value too large.");
    }
}
