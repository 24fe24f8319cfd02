/*
 * Checks two exceptions that carry a file location: one with a fixed set of error kinds, the other
 * with an errno value. Each builds its description from its class name, a text for the error and
 * the location. Rethrowing through the base and copying must keep the class, the number and the
 * location together.
 */
#include "ZLibrary/Core/ZCrtErrorException.h"
#include "ZLibrary/Core/ZFileException.h"

#include "tests/ZLibrary/Core/FileTestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using kyfiletest::u8;

namespace {

TEST(ZFileException, DescriptionPerKind)
{
    const ZFileLocation where("/data/model.bin", false);
    struct Case { int kind; const char* text; };
    // Kinds 0 to 5 have their own sentence. Any other number tried here falls back to a text that
    // prints it in decimal, with -3 covering the sign and 123 several digits.
    const Case cases[] = {{0, "Missing file: "},
                          {1, "Failed to open file for reading: "},
                          {2, "Failed to open file for writing: "},
                          {3, "Corrupt data in file: "},
                          {4, "Failed to rename file: "},
                          {5, "Failed to generate a temporary file: "},
                          {9, "Unknown error (id=9) with file: "},
                          {-3, "Unknown error (id=-3) with file: "},
                          {123, "Unknown error (id=123) with file: "}};
    for (const Case& c : cases) {
        const ZFileException e(where, static_cast<ZFileException::fileerror_t>(c.kind));
        EXPECT_EQ(u8(e.get_description()), std::string("ZFileException: ") + c.text + "/data/model.bin")
            << c.kind;
    }
}

TEST(ZFileException, TagIdAndLocation)
{
    const ZFileException e(ZFileLocation("/x/y.txt", false), ZFileException::rename_failed);
    EXPECT_STREQ(e.tag, "FILE");
    // The number is the enumerator's value, so reordering the enumeration would change the ids
    // that callers see.
    EXPECT_EQ(e.error_id, 4);
    EXPECT_EQ(u8(e.location.inq_path()), "/x/y.txt");
}

TEST(ZFileException, RethrowKeepsTheMostDerivedClass)
{
    const ZFileException e(ZFileLocation("/x/y.txt", false), ZFileException::corrupt_data);
    // The static type is now the base, so the handler below matches only if rethrow throws the
    // object's real class.
    const ZException& base = e;
    try {
        base.rethrow();
        FAIL() << "rethrow returned";
    } catch (const ZFileException& caught) {
        EXPECT_EQ(caught.error_id, 3);
        EXPECT_EQ(u8(caught.location.inq_path()), "/x/y.txt");
    }
    // The family is caught through the base.
    try {
        throw ZFileException(ZFileLocation("a", false), ZFileException::missing_file);
    } catch (const ZException& caught) {
        EXPECT_EQ(u8(caught.get_description()), "ZFileException: Missing file: a");
    }
}

TEST(ZFileException, CopyAndAssign)
{
    const ZFileException a(ZFileLocation("/a", false), ZFileException::missing_file);
    ZFileException b(ZFileLocation("/b", false), ZFileException::tmp_file_failed);
    // Both parts are replaced: the id goes from tmp_file_failed to missing_file, which is 0, and
    // the path from "/b" to "/a".
    b = a;
    EXPECT_EQ(b.error_id, 0);
    EXPECT_EQ(u8(b.location.inq_path()), "/a");
    b = b;
    EXPECT_EQ(u8(b.location.inq_path()), "/a");
    const ZFileException c(b);
    EXPECT_EQ(u8(c.get_description()), u8(a.get_description()));
}

TEST(ZCrtErrorException, CapturesErrnoAtConstruction)
{
    // The location argument is built after this line and before the exception's constructor runs,
    // so creating it must leave errno untouched.
    errno = ENOENT;
    const ZCrtErrorException e(ZFileLocation("/d/missing.txt", false));
    // Clearing errno shows that the exception stored the value and does not look it up later.
    errno = 0;
    EXPECT_STREQ(e.tag, "CRTERROR");
    EXPECT_EQ(e.error_id, ENOENT);
    // The location appears in display form, name first and folder second, unlike the plain path in
    // ZFileException texts.
    EXPECT_EQ(u8(e.get_description()),
              std::string("ZCrtErrorException: ") + std::strerror(ENOENT) + " missing.txt - /d/");

    // The second constructor takes the code from its argument; errno was cleared above and plays
    // no part.
    const ZCrtErrorException given(ZFileLocation("/d/f", false), EACCES);
    EXPECT_EQ(given.error_id, EACCES);
    EXPECT_EQ(u8(given.get_description()),
              std::string("ZCrtErrorException: ") + std::strerror(EACCES) + " f - /d/");
}

TEST(ZCrtErrorException, RethrowAndCopy)
{
    const ZCrtErrorException e(ZFileLocation("/d/f", false), ENOSPC);
    try {
        // The cast hides the class from the compiler, so the type caught below depends on the
        // object itself.
        static_cast<const ZException&>(e).rethrow();
        FAIL() << "rethrow returned";
    } catch (const ZCrtErrorException& caught) {
        EXPECT_EQ(caught.error_id, ENOSPC);
        EXPECT_EQ(u8(caught.location.inq_path()), "/d/f");
    }
    ZCrtErrorException other(ZFileLocation("/o", false), EIO);
    other = e;
    EXPECT_EQ(other.error_id, ENOSPC);
    EXPECT_EQ(u8(other.location.inq_path()), "/d/f");
}

}  // namespace
