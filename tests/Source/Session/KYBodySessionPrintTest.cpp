// Printing and exporting the edited picture: the fit rule, a PDF page
// rasterised by poppler's pdftoppm with each quadrant of a four-colour
// picture where the rule puts it, and the export's writer chosen by the
// extension in any case.
#include "Source/Session/KYBodySession.h"

#include "HLXVisionLib/Base/VMessageBox.h"
#include "Source/Application/KYBodySignals.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <gtest/gtest.h>

#include <regex>

using namespace sessiontest;

TEST(KYBodySessionPrint, FitRule)
{
    struct Case {
        int w, h, W, H;
        QRect expected;
    } cases[] = {
        {6000, 4000, 4000, 6000, QRect(0, 1667, 4000, 2666)},
        {4000, 6000, 6000, 4000, QRect(1667, 0, 2666, 4000)},
        {100, 100, 300, 200, QRect(50, 0, 200, 200)},
        {300, 200, 300, 200, QRect(0, 0, 300, 200)},
        {0, 10, 300, 200, QRect()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KYBodySession::inq_print_rect(c.w, c.h, c.W, c.H), c.expected) << c.w << "x" << c.h;
}

TEST(KYBodySessionPrint, FourQuadrantsWhereTheFitPutsThem)
{
    const QString pdftoppm = visiontest::find_tool("pdftoppm");
    const QString pdfinfo = visiontest::find_tool("pdfinfo");
    if (pdftoppm.isEmpty() || pdfinfo.isEmpty())
        KYTEST_REQUIRE(false, "poppler-utils missing");
    SessionFixture s;
    // 600 x 400: red, green / blue, white quadrants.
    cv::Mat m(400, 600, CV_8UC3);
    m(cv::Rect(0, 0, 300, 200)).setTo(cv::Scalar(0, 0, 255));
    m(cv::Rect(300, 0, 300, 200)).setTo(cv::Scalar(0, 255, 0));
    m(cv::Rect(0, 200, 300, 200)).setTo(cv::Scalar(255, 0, 0));
    m(cv::Rect(300, 200, 300, 200)).setTo(cv::Scalar(255, 255, 255));
    cv::imwrite(s.path("quad.png").toStdString(), m);
    ASSERT_TRUE(s.session()->open(s.url("quad.png")));

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(s.path("quad.pdf"));
    printer.setPageLayout(QPageLayout(QPageSize(QSizeF(200, 100), QPageSize::Millimeter), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    printer.setFullPage(true);
    ASSERT_TRUE(s.session()->print_to(&printer));

    const visiontest::ProcessResult info = visiontest::run_process(pdfinfo, {s.path("quad.pdf")});
    ASSERT_EQ(info.code, 0) << info.err;
    std::smatch size;
    ASSERT_TRUE(std::regex_search(info.out, size, std::regex("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")));
    EXPECT_NEAR(std::stod(size[1]), 200 / 25.4 * 72, 0.5);
    EXPECT_NEAR(std::stod(size[2]), 100 / 25.4 * 72, 0.5);
    EXPECT_TRUE(std::regex_search(info.out, std::regex("Pages:\\s+1\\n"))) << info.out;

    const visiontest::ProcessResult raster =
        visiontest::run_process(pdftoppm, {"-r", "72", "-singlefile", s.path("quad.pdf"), s.path("page")});
    ASSERT_EQ(raster.code, 0) << raster.err;
    const cv::Mat page = cv::imread(s.path("page.ppm").toStdString(), cv::IMREAD_COLOR);
    ASSERT_FALSE(page.empty());
    // The fit rule in page pixels: full height, width h * 1.5, centred.
    const double W = page.cols, H = page.rows;
    const double drawn = H * 600.0 / 400.0;
    const double left = (W - drawn) / 2;
    const double mid_x = left + drawn / 2, mid_y = H / 2;
    auto at = [&](double x, double y) { return page.at<cv::Vec3b>(static_cast<int>(y), static_cast<int>(x)); };
    auto near = [](const cv::Vec3b& p, int b, int g, int r) {
        return std::abs(p[0] - b) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - r) < 40;
    };
    // Inside each quadrant, two pixels from its edges.
    EXPECT_TRUE(near(at(left + 2, 2), 0, 0, 255));
    EXPECT_TRUE(near(at(mid_x - 2, mid_y - 2), 0, 0, 255));
    EXPECT_TRUE(near(at(mid_x + 2, 2), 0, 255, 0));
    EXPECT_TRUE(near(at(left + drawn - 2, mid_y - 2), 0, 255, 0));
    EXPECT_TRUE(near(at(left + 2, mid_y + 2), 255, 0, 0));
    EXPECT_TRUE(near(at(mid_x - 2, H - 2), 255, 0, 0));
    EXPECT_TRUE(near(at(mid_x + 2, mid_y + 2), 255, 255, 255));
    // The page is white beside the picture; the red edge lies where the
    // rule puts it, within a pixel.
    const int row = static_cast<int>(H / 4);
    int first_red = -1;
    for (int x = 0; x < page.cols && first_red < 0; ++x)
        if (near(page.at<cv::Vec3b>(row, x), 0, 0, 255))
            first_red = x;
    EXPECT_NEAR(first_red, left, 1.0);
    int first_white_after_green = -1;
    for (int x = static_cast<int>(mid_x) + 4; x < page.cols && first_white_after_green < 0; ++x)
        if (near(page.at<cv::Vec3b>(row, x), 255, 255, 255))
            first_white_after_green = x;
    EXPECT_NEAR(first_white_after_green, left + drawn, 1.0);
}

TEST(KYBodySessionPrint, ExportPicksTheWriterByExtensionInAnyCase)
{
    SessionFixture s;
    write_picture(s.dir, "export.png", 320, 320, false);
    EXPECT_FALSE(s.session()->export_image_as(s.url("nothing-open.png")));
    ASSERT_TRUE(s.session()->open(s.url("export.png")));
    struct Case {
        const char* name;
        std::vector<unsigned char> head;
    } cases[] = {
        {"a.JPG", {0xFF, 0xD8, 0xFF}},
        {"b.Jpeg", {0xFF, 0xD8, 0xFF}},
        {"c.TIF", {'I', 'I', 42, 0}},
        {"d.tiff", {'I', 'I', 42, 0}},
        {"e.PNG", {0x89, 'P', 'N', 'G'}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(s.session()->export_image_as(s.url(c.name), 90, true)) << c.name;
        const std::vector<unsigned char> bytes = file_bytes(s.path(c.name));
        ASSERT_GE(bytes.size(), c.head.size());
        EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), bytes.begin())) << c.name;
    }
    const cv::Mat source = cv::imread(s.path("export.png").toStdString(), cv::IMREAD_COLOR);
    EXPECT_EQ(cv::norm(source, cv::imread(s.path("e.PNG").toStdString(), cv::IMREAD_COLOR), cv::NORM_INF), 0.0);
    // An extension no writer serves: the error box, false, no file.
    std::vector<std::pair<QString, QString>> boxes;
    VSetTitledMessageWindowHook([&](const QString& t, const QString& m) { boxes.emplace_back(t, m); });
    EXPECT_FALSE(s.session()->export_image_as(s.url("f.webp")));
    VSetTitledMessageWindowHook({});
    EXPECT_FALSE(QFileInfo::exists(s.path("f.webp")));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Error");
    EXPECT_TRUE(boxes[0].second.startsWith("Failed to export image to " + s.path("f.webp") + "\n"))
        << boxes[0].second.toStdString();
}
