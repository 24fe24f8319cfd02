/*
 * Checks that the exception turns its message into a plain Latin-1 C string, cut at a fixed length
 * or at the first unit that cannot be kept, and that what() still gives that text after copying
 * and throwing.
 */
#include "HLXVisionLib/Base/VException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using HLXVisionLib::VException;
using HLXVisionLib::VString;

namespace {

TEST(VExceptionTest, KeepsTheMessageAsLatin1Text)
{
    const VException e(VString("Failed to open file: /x"));
    EXPECT_STREQ(e.what(), "Failed to open file: /x");
    const VException latin(VString(QString("caf") + QChar(0x00E9)));
    // One byte, E9, where UTF-8 would have two.
    EXPECT_STREQ(latin.what(), "caf\xE9");
    // Caught as the standard base, copies keep the text.
    try {
        throw VException(VString("thrown"));
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "thrown");
    }
    const VException copy = e;
    EXPECT_STREQ(copy.what(), e.what());
}

TEST(VExceptionTest, LongMessagesKeep4095Units)
{
    const VException e(VString(std::string(5000, 'm')));
    // With the closing zero that is 4096 bytes.
    EXPECT_EQ(std::strlen(e.what()), 4095u);
    EXPECT_EQ(std::string(e.what()), std::string(4095, 'm'));
}

TEST(VExceptionTest, UnitAbove255EndsTheMessage)
{
    const QString text = QString("0123456789") + QChar(0x0100) + QString("rest");
    // U+0100 has no Latin-1 form; what follows it is dropped as well.
    EXPECT_STREQ(VException(VString(text)).what(), "0123456789");
    const QString with_zero = QString("ab") + QChar(0) + QString("cd");
    // A zero inside the text ends a C string early.
    EXPECT_STREQ(VException(VString(with_zero)).what(), "ab");
}

TEST(VExceptionTest, MovedFromStringGivesTheEmptyMessage)
{
    VString source("gone");
    VString taken(std::move(source));
    EXPECT_STREQ(VException(source).what(), "");  // NOLINT(bugprone-use-after-move)
    EXPECT_STREQ(VException(taken).what(), "gone");
}

}  // namespace
