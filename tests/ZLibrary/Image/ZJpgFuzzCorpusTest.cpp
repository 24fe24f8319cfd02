// The fuzzing seeds of the JPEG readers, and every kept finding, go through
// the file reader and the in-memory reader in the normal test run.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZJpgDataReader.h"
#include "ZLibrary/Image/ZJpgImageReader.h"
#include "ZLibrary/Image/ZPixelMap.h"
#include "tests/TestSupport.h"
#include "tests/ZLibrary/Image/ImageTestSupport.h"
#include "tests/ZLibrary/Image/JpegTestSupport.h"

namespace {

using kytest::files_in;

struct Outcome
{
    bool header = false;
    bool pixels = false;
};

// Reads a file every way the fuzzer does; failures must be ZImageRWError.
Outcome read_all_ways(const std::string& path)
{
    Outcome o;
    ZJpgImageReader reader(ZFileLocation(QString::fromStdString(path), false));
    try {
        reader.read_image_attrs_and_meta_data();
        o.header = true;
    } catch (const ZImageRWError&) {
    }
    try {
        std::unique_ptr<ZPixelMap> m(reader.read_image(0, 0));
        EXPECT_TRUE(m) << path;
        if (m) {
            EXPECT_EQ(m->inq_width(), reader.get_image_attrs()->inq_width()) << path;
            EXPECT_EQ(m->inq_height(), reader.get_image_attrs()->inq_height()) << path;
            o.pixels = true;
        }
    } catch (const ZImageRWError& e) {
        EXPECT_EQ(e.inq_code() == ZImageRWError::jpeg_read_failed || e.inq_code() == ZImageRWError::jpeg_open_failed,
                  true)
            << path;
    }
    try {
        std::unique_ptr<ZPixelMap> m(reader.read_image(16, 16));
    } catch (const ZImageRWError&) {
    }
    jpgtest::Bytes b = jpgtest::read_file(path);
    ZData bytes(b.data(), int(b.size()));
    ZJpgDataReader memory(bytes);
    if ((long long)memory.inq_width() * memory.inq_height() <= (1LL << 22)) {
        std::unique_ptr<ZPixelMap> m(memory.decompress());
        if (m) {
            EXPECT_TRUE(m->inq_colour()) << path;
            EXPECT_EQ(m->inq_width(), memory.inq_width()) << path;
        }
    }
    return o;
}

TEST(ZJpgFuzzCorpus, SeedsDecodeAsExpected)
{
    std::string folder = kytest::source_dir() + "/fuzz/corpus/fuzz_jpeg";
    std::vector<std::string> files = files_in(folder);
    ASSERT_FALSE(files.empty()) << folder;
    // Seeds the reader must refuse; every other seed is a good picture.
    const std::set<std::string> refused = {"two_components.jpg", "five_components.jpg"};
    imgtest::WarnCapture quiet;
    for (const std::string& f : files) {
        std::string name = QFileInfo(QString::fromStdString(f)).fileName().toStdString();
        Outcome o = read_all_ways(f);
        EXPECT_TRUE(o.header) << name;
        EXPECT_EQ(o.pixels, refused.count(name) == 0) << name;
    }
}

TEST(ZJpgFuzzCorpus, FindingsAreHandled)
{
    std::string folder = kytest::source_dir() + "/fuzz/findings/fuzz_jpeg";
    std::vector<std::string> files = files_in(folder);
    ASSERT_FALSE(files.empty()) << folder;
    // Inputs that once overran the pixel map, allocated without bound or
    // passed for a whole picture: their pixels must be refused.
    const std::set<std::string> refused = {"five-components-overflow", "huge-frame-60000x60000",
                                           "huge-progressive-16000x16000", "truncated-pixel-data"};
    imgtest::WarnCapture quiet;
    const long long old_limit = ZJpgImageReader::s_inq_max_pixels();
    ZJpgImageReader::s_set_max_pixels(1LL << 22);  // as in the fuzzer
    for (const std::string& f : files) {
        std::string name = QFileInfo(QString::fromStdString(f)).fileName().toStdString();
        Outcome o = read_all_ways(f);
        if (refused.count(name)) {
            EXPECT_FALSE(o.pixels) << name;
        }
    }
    ZJpgImageReader::s_set_max_pixels(old_limit);
}

}  // namespace
