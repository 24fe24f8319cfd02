// The fuzzing seeds of the PNG and TIFF readers, and every kept finding, go
// through the readers every way the fuzzers use them in the normal test run.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "ZLibrary/Image/ZPngImageReader.h"
#include "ZLibrary/Image/ZTiffImageReader.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"

namespace {

using kytest::files_in;

// Which of the three ways of reading a file succeeded. The flags are independent: a 16-bit picture
// can have general set and old clear.
struct Outcome
{
    bool header = false;
    bool general = false;
    bool old = false;
};

// Uses one reader for all three ways in turn, so the later reads also run on a reader whose
// earlier call may have thrown. Each way has its own try block: a ZImageRWError leaves that flag
// false and the next way still runs. An exception of another type is not caught here and fails the
// test.
template <class Reader>
Outcome read_all_ways(const std::string& path)
{
    Outcome o;
    Reader reader(ZFileLocation(QString::fromStdString(path), false));
    try {
        reader.read_image_attrs_and_meta_data();
        o.header = true;
    } catch (const ZImageRWError&) {
    }
    try {
        std::unique_ptr<ZGeneralPixelMap> m(reader.read_image_general(0, 0));
        // A reader must either throw or return a map; a null result without an exception counts as
        // a failure.
        EXPECT_TRUE(m) << path;
        if (m) {
            // The attributes are compared after the pixel read, so both must describe the same
            // picture size.
            EXPECT_EQ(m->inq_width(), reader.get_image_attrs()->inq_width()) << path;
            EXPECT_EQ(m->inq_height(), reader.get_image_attrs()->inq_height()) << path;
            o.general = true;
        }
    } catch (const ZImageRWError&) {
    }
    try {
        std::unique_ptr<ZPixelMap> m(reader.read_image(0, 0));
        EXPECT_TRUE(m) << path;
        o.old = m != nullptr;
    } catch (const ZImageRWError&) {
    }
    return o;
}

// The expectation sets hold bare file names, while the readers need the path.
std::string base_name(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).fileName().toStdString();
}

}  // namespace

TEST(PngTiffFuzzCorpus, PngSeedsReadAsExpected)
{
    imgtest::WarnCapture quiet;
    const std::vector<std::string> seeds = files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_png");
    // Without this an empty folder would pass, since the loop would check nothing.
    ASSERT_FALSE(seeds.empty());
    // Seeds the reader refuses on purpose: bit depths below 8.
    const std::set<std::string> refused = {"grey1.png"};
    // 16-bit seeds do not go into the older 8-bit map.
    const std::set<std::string> sixteen = {"rgb16.png", "rgba16.png", "grey_alpha16.png"};
    // A seed named in neither set must read all three ways, so a new seed that is refused or has
    // 16-bit samples needs its name added above. For example, grey1.png gives only a header, and
    // rgb16.png gives header and general but not old.
    for (const std::string& f : seeds) {
        SCOPED_TRACE(f);
        const Outcome o = read_all_ways<ZPngImageReader>(f);
        const std::string name = base_name(f);
        EXPECT_TRUE(o.header);
        EXPECT_EQ(o.general, refused.count(name) == 0);
        EXPECT_EQ(o.old, refused.count(name) == 0 && sixteen.count(name) == 0);
    }
}

TEST(PngTiffFuzzCorpus, TiffSeedsReadAsExpected)
{
    imgtest::WarnCapture quiet;
    const std::vector<std::string> seeds = files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_tiff");
    ASSERT_FALSE(seeds.empty());
    const std::set<std::string> refused = {"tiled.tif", "grey_alpha.tif"};
    const std::set<std::string> sixteen = {"rgb16_lzw.tif", "rgba16_zip.tif", "planar16.tif", "grey16_white.tif"};
    for (const std::string& f : seeds) {
        SCOPED_TRACE(f);
        const Outcome o = read_all_ways<ZTiffImageReader>(f);
        const std::string name = base_name(f);
        // The two refused seeds stop at different points: tiled.tif still yields its header and
        // fails only on the pixels, while grey_alpha.tif is already refused at the header.
        EXPECT_EQ(o.header, name != "grey_alpha.tif");
        EXPECT_EQ(o.general, refused.count(name) == 0);
        EXPECT_EQ(o.old, refused.count(name) == 0 && sixteen.count(name) == 0);
    }
}

// The outcome is ignored because a finding may be refused or read. What counts is that nothing but
// ZImageRWError escapes, and that the checks on null maps and sizes inside read_all_ways hold. The
// folders may be empty, so there is no check for that here.
TEST(PngTiffFuzzCorpus, FindingsFailCleanly)
{
    imgtest::WarnCapture quiet;
    for (const std::string& f : files_in(kytest::source_dir() + "/fuzz/findings/fuzz_png")) {
        SCOPED_TRACE(f);
        read_all_ways<ZPngImageReader>(f);
    }
    for (const std::string& f : files_in(kytest::source_dir() + "/fuzz/findings/fuzz_tiff")) {
        SCOPED_TRACE(f);
        read_all_ways<ZTiffImageReader>(f);
    }
}
