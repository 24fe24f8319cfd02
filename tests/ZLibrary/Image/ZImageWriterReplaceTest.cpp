// Every file writer of the image family over an existing picture: the old
// file survives byte for byte whatever goes wrong (a disk that fills
// part-way, a folder that refuses new files, a link planted at the
// temporary name), and a successful write replaces it. Pipes still take the
// streamed formats.
#include "ZLibrary/Image/ZExifData.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZImageMetaData.h"
#include "ZLibrary/Image/ZImageRWError.h"
#include "ZLibrary/Image/ZJpgImageWriter.h"
#include "ZLibrary/Image/ZPngImageWriter.h"
#include "ZLibrary/Image/ZRExifMemory.h"
#include "ZLibrary/Image/ZTiffImageWriter.h"
#include "tests/ZLibrary/Core/FileTestHelpers.h"
#include "tests/ZLibrary/Image/ExifTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using kyfiletest::exists_on_disk;
using kyfiletest::loc;
using kyfiletest::pattern_bytes;
using kyfiletest::read_bytes;
using kyfiletest::write_bytes;

namespace {

std::shared_ptr<ZImageMetaData> camera_metadata()
{
    exiftest::Tiff t;
    t.ifds = {{exiftest::ascii(271, "Nimbrel Cameras"), exiftest::ascii(272, "NC-1")}};
    const exiftest::Bytes b = t.build();
    ZRExifMemory s(b.data(), int(b.size()));
    auto exif = std::make_shared<ZExifData>();
    unsigned char two[2];
    EXPECT_TRUE(exif->read_header(s, two) && exif->read_ifds(s));
    auto meta = std::make_shared<ZImageMetaData>();
    meta->set_exif_data(exif);
    return meta;
}

struct WriterCase
{
    const char* name;
    const char* file;
    std::function<std::unique_ptr<ZImageWriter>()> make;
    int create_failed;  // the writer's code when the file cannot be made
    int write_failed;   // and when its bytes cannot be written
    std::string magic;  // the format's first bytes
    bool streamed;      // written front to back, so a pipe can take it
};

// Failure messages name the writer instead of dumping the case's bytes.
void PrintTo(const WriterCase& c, std::ostream* os)
{
    *os << c.name;
}

const WriterCase k_writers[] = {
    {"jpeg", "photo.jpg", [] { return std::unique_ptr<ZImageWriter>(new ZJpgImageWriter(95)); },
     ZImageRWError::jpeg_create_failed, ZImageRWError::jpeg_create_failed, "\xFF\xD8\xFF", true},
    {"png", "photo.png", [] { return std::unique_ptr<ZImageWriter>(new ZPngImageWriter); },
     ZImageRWError::png_create_failed, ZImageRWError::png_write_failed, "\x89PNG", true},
    {"tiff", "photo.tif", [] { return std::unique_ptr<ZImageWriter>(new ZTiffImageWriter(false)); },
     ZImageRWError::tiff_create_failed, ZImageRWError::tiff_write_failed, std::string("II*\0", 4), false},
    {"tiff_exif", "photo.tif",
     [] {
         std::unique_ptr<ZImageWriter> w(new ZTiffImageWriter(true));
         w->set_meta_data(camera_metadata());
         return w;
     },
     ZImageRWError::tiff_create_failed, ZImageRWError::tiff_write_failed, std::string("II*\0", 4), false},
};

// A noisy colour picture, which no format squeezes much.
ZGeneralPixelMap noisy_picture(int size)
{
    ZGeneralPixelMap m(size, size, zpf_bgra8);
    const std::string noise = pattern_bytes(size_t(m.inq_bytes_per_row()) * size_t(size), 5);
    std::copy(noise.begin(), noise.end(), m.inq_data());
    return m;
}

class ImageWriterReplaceTest : public ::testing::TestWithParam<WriterCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(scratch.ok()); }

    std::string target() const { return scratch.file(GetParam().file); }

    // The writer's code, 0 on success.
    static int write_code(const std::string& path, const ZGeneralPixelMap& m)
    {
        try {
            GetParam().make()->write_image(loc(path), &m);
        } catch (const ZImageRWError& e) {
            return int(e.inq_code());
        }
        return 0;
    }

    QStringList entries() const
    {
        return QDir(QString::fromStdString(scratch.path()))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    bool starts_with_magic(const std::string& bytes) const { return bytes.rfind(GetParam().magic, 0) == 0; }

    kytest::ScratchDir scratch;
};

}  // namespace

TEST_P(ImageWriterReplaceTest, AWriteThatFailsPartWayKeepsTheOldFile)
{
    const ZGeneralPixelMap picture = noisy_picture(256);
    const rlim_t limit = 16384;
    // The new file would be well past the limit.
    kytest::ScratchDir elsewhere;
    const std::string probe = elsewhere.file(GetParam().file);
    ASSERT_EQ(write_code(probe, picture), 0);
    ASSERT_GT(read_bytes(probe).size(), size_t(limit) * 4);

    const std::string old = pattern_bytes(40000, 9);
    write_bytes(target(), old);
    const int result =
        kyfiletest::run_with_file_size_limit(limit, [&] { return write_code(target(), picture); });
    EXPECT_EQ(result, GetParam().write_failed);
    EXPECT_EQ(read_bytes(target()), old);
    EXPECT_EQ(entries(), QStringList{GetParam().file});
}

TEST_P(ImageWriterReplaceTest, ASuccessfulWriteReplacesTheOldFileOrMakesANewOne)
{
    const ZGeneralPixelMap picture = noisy_picture(32);
    const std::string old = pattern_bytes(3000, 9);
    write_bytes(target(), old);
    ASSERT_EQ(write_code(target(), picture), 0);
    const std::string replaced = read_bytes(target());
    EXPECT_TRUE(starts_with_magic(replaced));
    EXPECT_NE(replaced, old);
    EXPECT_EQ(entries(), QStringList{GetParam().file});

    ASSERT_EQ(::unlink(target().c_str()), 0);
    ASSERT_EQ(write_code(target(), picture), 0);
    EXPECT_EQ(read_bytes(target()), replaced);
    EXPECT_EQ(entries(), QStringList{GetParam().file});
}

TEST_P(ImageWriterReplaceTest, AFolderWithoutWritePermissionChangesNothing)
{
    const ZGeneralPixelMap picture = noisy_picture(8);
    write_bytes(target(), "old picture");
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0555), 0);
    int code = 0;
    {
        kyfiletest::UnprivilegedFileAccess guard;
        const bool enforced = guard.active(scratch.path());
        if (!enforced)
            ::chmod(scratch.path().c_str(), 0755);
        KYTEST_REQUIRE(enforced, "permissions cannot be enforced here");
        code = write_code(target(), picture);
    }
    ::chmod(scratch.path().c_str(), 0755);
    EXPECT_EQ(code, GetParam().create_failed);
    EXPECT_EQ(read_bytes(target()), "old picture");
    EXPECT_EQ(entries(), QStringList{GetParam().file});
}

TEST_P(ImageWriterReplaceTest, ALinkAtTheTemporaryNameIsNotFollowed)
{
    const ZGeneralPixelMap picture = noisy_picture(8);
    write_bytes(target(), "old picture");
    write_bytes(scratch.file("victim"), "victim");
    const std::string plus = target() + "+";
    ASSERT_EQ(::symlink(scratch.file("victim").c_str(), plus.c_str()), 0);
    EXPECT_EQ(write_code(target(), picture), GetParam().create_failed);
    EXPECT_EQ(read_bytes(target()), "old picture");
    EXPECT_EQ(read_bytes(scratch.file("victim")), "victim");
    struct stat st;
    ASSERT_EQ(::lstat(plus.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_P(ImageWriterReplaceTest, APipeTakesTheStreamedFormats)
{
    if (!GetParam().streamed)
        GTEST_SKIP() << "the format is not written front to back";
    const std::string fifo = scratch.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Small enough for the pipe's buffer, so that it is read afterwards.
    const ZGeneralPixelMap picture = noisy_picture(16);
    ASSERT_EQ(write_code(fifo, picture), 0);
    std::string got(65536, '\0');
    const ssize_t n = ::read(reader, &got[0], got.size());
    ::close(reader);
    ASSERT_GT(n, 0);
    got.resize(size_t(n));
    EXPECT_TRUE(starts_with_magic(got));
    EXPECT_EQ(entries(), QStringList{"pipe"});
    // The whole file, as a regular one is written.
    ASSERT_EQ(write_code(target(), picture), 0);
    EXPECT_EQ(got, read_bytes(target()));
}

INSTANTIATE_TEST_SUITE_P(Writers, ImageWriterReplaceTest, ::testing::ValuesIn(k_writers),
                         [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });
