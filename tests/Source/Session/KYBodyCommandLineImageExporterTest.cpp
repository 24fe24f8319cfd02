// The command-line export: a saved project becomes "<name>.tiff" beside
// it, read without a session, checked by libtiff's tiffinfo and against
// the window's own render; a file that cannot be read writes nothing.
#include "Source/Session/KYBodyCommandLineImageExporter.h"

#include "Source/Session/KYBodySession.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace sessiontest;

TEST(KYBodyCommandLineImageExporter, ATiffBesideTheProject)
{
    SessionFixture s;
    s.make_document(write_picture(s.dir, "cli.png", 400, 320, false));
    ASSERT_TRUE(s.session()->save_project(s.url("walk.kyw")));
    s.session()->close();
    ASSERT_TRUE(s.session()->open(s.url("walk.kyw")));
    std::unique_ptr<ZGeneralPixelMap> shown(s.session()->inq_image_manipulator()->render_full_resolution_image());
    ASSERT_NE(shown, nullptr);
    s.session()->close();

    ASSERT_TRUE(KYBodyCommandLineImageExporter::try_export_image(HLXVisionLib::VString(s.path("walk.kyw"))));
    ASSERT_TRUE(QFileInfo::exists(s.path("walk.tiff")));
    const QString tiffinfo = visiontest::find_tool("tiffinfo");
    if (!tiffinfo.isEmpty()) {
        const visiontest::ProcessResult r = visiontest::run_process(tiffinfo, {s.path("walk.tiff")});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find("Image Width: 400 Image Length: 320"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Compression Scheme: None"), std::string::npos) << r.out;
    }
    // The same pixels the window renders for the reopened project (row 0 at
    // the bottom there).
    const cv::Mat written = cv::imread(s.path("walk.tiff").toStdString(), cv::IMREAD_COLOR);
    ASSERT_EQ(written.cols, shown->inq_width());
    ASSERT_EQ(written.rows, shown->inq_height());
    double worst = 0.0;
    for (int y = 0; y < written.rows; ++y) {
        const unsigned char* row = shown->inq_row(shown->inq_height() - 1 - y);
        for (int x = 0; x < written.cols; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(double(written.at<cv::Vec3b>(y, x)[c]) - row[x * 4 + c]));
    }
    EXPECT_EQ(worst, 0.0);

    // Damaged or missing projects: nothing written, no exception.
    const std::vector<unsigned char> whole = file_bytes(s.path("walk.kyw"));
    write_file(s.path("cut.kyw"), std::vector<unsigned char>(whole.begin(), whole.begin() + whole.size() / 3));
    EXPECT_FALSE(KYBodyCommandLineImageExporter::try_export_image(HLXVisionLib::VString(s.path("cut.kyw"))));
    EXPECT_FALSE(QFileInfo::exists(s.path("cut.tiff")));
    KYBodyCommandLineImageExporter::export_image(HLXVisionLib::VString(s.path("missing.kyw")));
    EXPECT_FALSE(QFileInfo::exists(s.path("missing.tiff")));
}
