// The image input and output exception: its codes, description, copies and
// rethrow.
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZImageRWError.h"

#include <gtest/gtest.h>

namespace {

TEST(ZImageRWErrorTest, CodesKeepTheirNumbers)
{
    EXPECT_EQ(1, ZImageRWError::unsupported_image_type);
    EXPECT_EQ(3, ZImageRWError::pixel_format_not_writable);
    EXPECT_EQ(11, ZImageRWError::jpeg_open_failed);
    EXPECT_EQ(15, ZImageRWError::png_read_failed);
    EXPECT_EQ(18, ZImageRWError::unsupported_channels);
    EXPECT_EQ(20, ZImageRWError::png_write_failed);
}

TEST(ZImageRWErrorTest, Description)
{
    ZImageRWError e(ZFileLocation("/photos/missing.jpg", false), ZImageRWError::jpeg_open_failed);
    EXPECT_STREQ("IMAGERW", e.tag);
    EXPECT_EQ(11, e.error_id);
    EXPECT_EQ(ZUString(L"ZImageRWError: /photos/missing.jpg, error: 11"), e.get_description());
    ZImageRWError m(ZFileLocation("a.tif", false), ZImageRWError::tiff_read_failed, ZString("bad strip"));
    EXPECT_EQ(ZUString(L"ZImageRWError: a.tif, error: 10, bad strip"), m.get_description());
    EXPECT_EQ(ZString("bad strip"), m.message);
}

TEST(ZImageRWErrorTest, RethrowKeepsTheClassAndCopiesKeepEverything)
{
    ZImageRWError e(ZFileLocation("x.png", false), ZImageRWError::png_create_failed, ZString("disk full"));
    const ZException& base = e;
    try {
        base.rethrow();
        FAIL() << "nothing thrown";
    } catch (const ZImageRWError& c) {
        EXPECT_EQ(16, c.error_id);
        EXPECT_EQ(ZString("disk full"), c.message);
        EXPECT_EQ(ZUString(L"x.png"), c.location.inq_path());
    }
    ZImageRWError a(ZFileLocation("y.jpg", false), ZImageRWError::jpeg_read_failed);
    a = e;
    EXPECT_EQ(16, a.error_id) << "assignment carries the code with the location and message";
    EXPECT_EQ(e.get_description(), a.get_description());
    const ZImageRWError& same = a;
    a = same;
    EXPECT_EQ(ZString("disk full"), a.message);
}

}  // namespace
