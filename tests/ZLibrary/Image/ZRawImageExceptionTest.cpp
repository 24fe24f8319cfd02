// The camera RAW exception: code texts, descriptions with and without the
// RAW file, copies and rethrow.
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZRawImageConvertor.h"
#include "ZLibrary/Image/ZRawImageException.h"

#include <gtest/gtest.h>

namespace {

TEST(ZRawImageExceptionTest, CodesKeepTheirNumbers)
{
    // The converter program returns these numbers as exit codes and the convertor passes them on
    // as they are, so a changed number here would no longer match the program.
    EXPECT_EQ(0, ZRawImageConvertor::err_none);
    EXPECT_EQ(1, ZRawImageConvertor::err_raw_loader_not_found);
    EXPECT_EQ(2, ZRawImageConvertor::err_raw_loader_failed);
    EXPECT_EQ(10, ZRawImageConvertor::err_file_not_found);
    EXPECT_EQ(11, ZRawImageConvertor::err_read_raw_failed);
    EXPECT_EQ(14, ZRawImageConvertor::err_canon_reader_failed);
}

TEST(ZRawImageExceptionTest, TextOfEachCode)
{
    struct Case {
        int code;
        const wchar_t* text;
    };
    // Codes without a text show their number in lower-case hexadecimal without leading zeros, so
    // 12 gives 0xc. A negative code is shown as its unsigned 32-bit pattern, so -1 gives
    // 0xffffffff.
    const Case cases[] = {
        {0, L"No error"},
        {1, L"ZRawLoader not found"},
        {2, L"ZRawLoader failed to load"},
        {10, L"File not found"},
        {11, L"Read RAW image file failed"},
        {14, L"Loading Canon image reader failed"},
        {3, L"Unknown error (id=0x3)"},
        {5, L"Unknown error (id=0x5)"},
        {12, L"Unknown error (id=0xc)"},
        {13, L"Unknown error (id=0xd)"},
        {255, L"Unknown error (id=0xff)"},
        {0x1234, L"Unknown error (id=0x1234)"},
        {-1, L"Unknown error (id=0xffffffff)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ZUString(c.text), ZRawImageException::find_error_text(c.code));
        // The cast brings in numbers that have no enumerator, as happens with an unknown exit code
        // of the converter.
        const ZRawImageException e(static_cast<ZRawImageConvertor::err_t>(c.code));
        EXPECT_EQ(ZUString(L"ZRawImageException: ") + c.text + L".", e.get_description());
    }
}

TEST(ZRawImageExceptionTest, DescriptionNamesTheRawFile)
{
    const ZRawImageException missing(ZRawImageConvertor::err_raw_loader_not_found);
    EXPECT_STREQ("ZRAW", missing.tag);
    EXPECT_EQ(1, missing.error_id);
    EXPECT_TRUE(missing.location.inq_is_empty());
    EXPECT_EQ(ZUString(L"ZRawImageException: ZRawLoader not found."), missing.get_description());

    // With a location the description ends in the path itself, without a full stop that could be
    // taken for part of the name.
    const ZRawImageException failed(ZFileLocation("/photos/IMG_0001.CR2", false),
                                    ZRawImageConvertor::err_read_raw_failed);
    EXPECT_STREQ("ZRAW", failed.tag);
    EXPECT_EQ(ZRawImageConvertor::err_read_raw_failed, failed.inq_code());
    EXPECT_EQ(ZUString(L"ZRawImageException: Read RAW image file failed while reading RAW file: "
                       L"/photos/IMG_0001.CR2"),
              failed.get_description());

    const ZRawImageException odd(ZFileLocation("a b.nef", false), static_cast<ZRawImageConvertor::err_t>(5));
    EXPECT_EQ(ZUString(L"ZRawImageException: Unknown error (id=0x5) while reading RAW file: a b.nef"),
              odd.get_description());
}

TEST(ZRawImageExceptionTest, RethrowKeepsTheClassAndCopiesKeepEverything)
{
    const ZRawImageException e(ZFileLocation("/r/x.dng", false), ZRawImageConvertor::err_file_not_found);
    const ZException& base = e;
    try {
        // The call goes through the base class, yet the handler below must match the derived
        // class. A rethrow that threw a plain ZException would lose the location and miss this
        // handler.
        base.rethrow();
        FAIL() << "nothing thrown";
    } catch (const ZRawImageException& c) {
        EXPECT_STREQ("ZRAW", c.tag);
        EXPECT_EQ(10, c.error_id);
        EXPECT_EQ(ZUString(L"/r/x.dng"), c.location.inq_path());
    }

    const ZRawImageException copy(e);
    EXPECT_EQ(e.get_description(), copy.get_description());

    // The target starts with code 2 and no location, so both must change for the checks to pass.
    ZRawImageException a(ZRawImageConvertor::err_raw_loader_failed);
    a = e;
    EXPECT_EQ(10, a.error_id) << "assignment carries the code with the location";
    EXPECT_EQ(ZUString(L"/r/x.dng"), a.location.inq_path());
    EXPECT_EQ(e.get_description(), a.get_description());
    const ZRawImageException& same = a;
    // Assigning an object to itself must leave the code and the location as they were.
    a = same;
    EXPECT_EQ(e.get_description(), a.get_description());
}

}  // namespace
