// The retouch engine's drawn data files, written into a scratch folder and
// read back with ImageMagick's identify, libtiff's tiffinfo and OpenCV:
// sizes, 8-bit BGRA with alpha where the engine reads alpha, the lens
// rings' clear pupils and surrounds, the paints in the face model's frame
// (none without the model), and the failures the writer reports.
#include "tools/face_retouch_data/RetouchDataWriter.h"

#include "tests/Beautifier/ModelData/ZbFixtureScript.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <string>

namespace {

// identify's "width height channels depth" of a file; empty without the
// tool or when it fails.
std::string identify(const QString& file)
{
    const QString tool = visiontest::find_tool("identify");
    if (tool.isEmpty())
        return {};
    const visiontest::ProcessResult r = visiontest::run_process(tool, {"-format", "%w %h %[channels] %z", file});
    return r.code == 0 ? r.out : std::string();
}

std::string tiffinfo(const QString& file)
{
    const QString tool = visiontest::find_tool("tiffinfo");
    if (tool.isEmpty())
        return {};
    const visiontest::ProcessResult r = visiontest::run_process(tool, {file});
    return r.code == 0 ? r.out : std::string();
}

QString path_in(const QTemporaryDir& dir, const QString& name)
{
    return QDir(dir.path()).filePath(name);
}

}  // namespace

TEST(RetouchDataWriterTest, CatchLightsAndLenses)
{
    KYTEST_REQUIRE(!(visiontest::find_tool("identify").isEmpty() || visiontest::find_tool("tiffinfo").isEmpty()), "imagemagick or libtiff-tools is not installed");
    QTemporaryDir dir;
    ASSERT_TRUE(RetouchDataWriter::s_write_catch_lights(dir.path().toStdString()));
    ASSERT_TRUE(RetouchDataWriter::s_write_contact_lenses(dir.path().toStdString()));
    for (const char* name : RetouchDataWriter::s_catch_light_names) {
        const QString file = path_in(dir, QString("CatchLights/%1.jpg").arg(name));
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ("64 64 gray 8", identify(file));
        const cv::Mat m = cv::imread(file.toStdString(), cv::IMREAD_GRAYSCALE);
        ASSERT_FALSE(m.empty());
        // Radial: dark corners; the spot and glow bright in the middle, the
        // ring bright at 0.6 of the radius.
        EXPECT_LT(m.at<unsigned char>(0, 0), 10);
        const int middle = m.at<unsigned char>(32, 32), ring = m.at<unsigned char>(32, 32 + 19);
        if (std::string(name) == "Ring") {
            EXPECT_GT(ring, 200);
            EXPECT_LT(middle, 20);
        } else {
            EXPECT_GT(middle, 240);
        }
    }
    for (const char* name : RetouchDataWriter::s_lens_names) {
        const QString file = path_in(dir, QString("ContactLens/%1.tif").arg(name));
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ("128 128 srgba 8", identify(file));
        const std::string info = tiffinfo(file);
        EXPECT_NE(std::string::npos, info.find("Bits/Sample: 8")) << info;
        EXPECT_NE(std::string::npos, info.find("Samples/Pixel: 4")) << info;
        EXPECT_NE(std::string::npos, info.find("Extra Samples: 1<")) << info;
        const cv::Mat m = cv::imread(file.toStdString(), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(4, m.channels());
        EXPECT_EQ(0, m.at<cv::Vec4b>(64, 64)[3]);       // the pupil is clear
        EXPECT_EQ(0, m.at<cv::Vec4b>(0, 0)[3]);         // so is the surround
        EXPECT_EQ(255, m.at<cv::Vec4b>(64, 64 + 40)[3]);  // the ring is solid
    }
    // The lenses differ in colour: blue's blue above its red, hazel's red
    // above its blue.
    const cv::Mat blue = cv::imread(path_in(dir, "ContactLens/Blue.tif").toStdString(), cv::IMREAD_UNCHANGED);
    const cv::Mat hazel = cv::imread(path_in(dir, "ContactLens/Hazel.tif").toStdString(), cv::IMREAD_UNCHANGED);
    EXPECT_GT(blue.at<cv::Vec4b>(64, 100)[0], blue.at<cv::Vec4b>(64, 100)[2]);
    EXPECT_GT(hazel.at<cv::Vec4b>(64, 100)[2], hazel.at<cv::Vec4b>(64, 100)[0]);
}

TEST(RetouchDataWriterTest, SkinAndHairTextures)
{
    KYTEST_REQUIRE(!(visiontest::find_tool("identify").isEmpty() || visiontest::find_tool("tiffinfo").isEmpty()), "imagemagick or libtiff-tools is not installed");
    const std::string patch = kytest::data_dir() + "/skin_patch_85.png";
    KYTEST_REQUIRE(QFile::exists(QString::fromStdString(patch)), "the build's skin patch is missing");
    QTemporaryDir dir;
    ASSERT_TRUE(RetouchDataWriter::s_write_skin_texture(dir.path().toStdString(), patch));
    ASSERT_TRUE(RetouchDataWriter::s_write_hair_textures(dir.path().toStdString()));
    // The tile keeps the patch's size (6 cm at 85 pixels a centimetre).
    const cv::Mat source = cv::imread(patch, cv::IMREAD_COLOR);
    ASSERT_FALSE(source.empty());
    const QString tile = path_in(dir, "SkinTextures/Img0087.jpg");
    EXPECT_EQ(std::to_string(source.cols) + " " + std::to_string(source.rows) + " srgb 8", identify(tile));
    const cv::Mat written = cv::imread(tile.toStdString(), cv::IMREAD_COLOR);
    ASSERT_EQ(source.size(), written.size());
    // The same picture, but for JPEG's loss.
    EXPECT_LT(cv::norm(source, written, cv::NORM_L1) / double(source.total() * 3), 3.0);
    for (int k = 0; k < RetouchDataWriter::no_hair_colours; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ("48 48 srgb 8", identify(path_in(dir, QString("HairTextures/hair%1_swatch.jpg").arg(k))));
        const QString strands = path_in(dir, QString("HairTextures/hair%1.tif").arg(k));
        EXPECT_EQ("64 256 srgba 8", identify(strands));
        const std::string info = tiffinfo(strands);
        EXPECT_NE(std::string::npos, info.find("Samples/Pixel: 4")) << info;
        const cv::Mat m = cv::imread(strands.toStdString(), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(4, m.channels());
        EXPECT_EQ(0, m.at<cv::Vec4b>(0, 10)[3]);      // the strands fade out at their ends
        EXPECT_GT(m.at<cv::Vec4b>(128, 10)[3], 90);   // and are solid in the middle
    }
    // Black hair is darker than blonde.
    const cv::Mat black = cv::imread(path_in(dir, "HairTextures/hair0_swatch.jpg").toStdString());
    const cv::Mat blonde = cv::imread(path_in(dir, "HairTextures/hair4_swatch.jpg").toStdString());
    EXPECT_LT(cv::mean(black)[1] + 50, cv::mean(blonde)[1]);
    EXPECT_FALSE(RetouchDataWriter::s_write_skin_texture(dir.path().toStdString(), patch + ".missing"));
}

TEST(RetouchDataWriterTest, PaintsOnlyWithTheFaceModel)
{
    KYTEST_REQUIRE(!(visiontest::find_tool("identify").isEmpty()), "imagemagick is not installed");
    QTemporaryDir dir;
    EXPECT_FALSE(RetouchDataWriter::s_write_makeup_paints(dir.path().toStdString()));
    EXPECT_FALSE(QDir(path_in(dir, "Makeup")).exists());
    QTemporaryDir fixtures;
    KYTEST_REQUIRE(zbtest::run_fixture_script(fixtures.path()), "no Python to write the model data");
    QDir(dir.path()).mkpath("data");
    ASSERT_TRUE(QFile::copy(path_in(fixtures, "full.zb"), path_in(dir, "data/female.zb")));
    ASSERT_TRUE(RetouchDataWriter::s_write_makeup_paints(dir.path().toStdString()));
    // The paints have the model's cheek map's size ("map_cheeks W H ..."
    // in the fixture's expectations).
    QFile expect(path_in(fixtures, "full.expect"));
    ASSERT_TRUE(expect.open(QIODevice::ReadOnly));
    std::string size;
    for (const QByteArray& line : expect.readAll().split('\n'))
        if (line.startsWith("map_cheeks ")) {
            const QList<QByteArray> f = line.split(' ');
            size = std::to_string(int(f[1].toDouble())) + " " + std::to_string(int(f[2].toDouble()));
        }
    ASSERT_FALSE(size.empty());
    for (const char* name : RetouchDataWriter::s_paint_names)
        EXPECT_EQ(size + " gray 8", identify(path_in(dir, QString("Makeup/%1.png").arg(name)))) << name;
}
