// The swatch_model program itself: what it does when it cannot make a model.
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/tools/swatch_model/SwatchModelToolTestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <opencv2/imgcodecs.hpp>

#include <string>

namespace {

// A missing file reads as empty, so a deleted output fails the comparison with the old text just
// as a shortened one does.
QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SwatchModelToolRun, FailuresLeaveTheOutputAsItWas)
{
    REQUIRE_SWATCH_INPUT(swatchtooltest::sampler().inq_installed(), "dlib's shape predictor");
    QTemporaryDir dir;
    const QString output = dir.filePath("col.zd"), flat = dir.filePath("flat.png");
    // One even colour, so the picture can be read but has no face in it.
    ASSERT_TRUE(cv::imwrite(flat.toStdString(), cv::Mat(48, 64, CV_8UC3, cv::Scalar(90, 120, 160))));
    const QString data = QString::fromStdString(kytest::data_dir());
    struct Case {
        const char* what;
        QStringList arguments;
        int code;
    };
    // Exit code 2 stands for a call without pictures, 1 for pictures from which no model can be
    // made.
    const Case cases[] = {
        {"no pictures", {data, output}, 2},
        {"a picture that cannot be read", {data, output, flat, dir.filePath("missing.png")}, 1},
        {"a picture without faces: no regions", {data, output, flat}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The old text is written anew for each case, so damage done by one case cannot show
            // up in the next; the block closes the file before the program starts.
            QFile f(output);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the model before");
        }
        const visiontest::ProcessResult r = visiontest::run_process(KY_SWATCH_MODEL, c.arguments);
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(read_all(output), QByteArray("the model before"));
        // No partly written file may stay behind beside the output either.
        EXPECT_FALSE(QFile::exists(output + ".tmp"));
    }
}

TEST(SwatchModelToolRun, WithoutThePredictorNothingIsWritten)
{
    QTemporaryDir dir, data;
    const QString output = dir.filePath("col.zd"), flat = dir.filePath("flat.png");
    ASSERT_TRUE(cv::imwrite(flat.toStdString(), cv::Mat(48, 64, CV_8UC3, cv::Scalar(90, 120, 160))));
    const visiontest::ProcessResult r = visiontest::run_process(KY_SWATCH_MODEL, {data.path(), output, flat});
    ASSERT_TRUE(r.started);
    // A data folder without the predictor does not count as a failure: the program says so on
    // standard output and returns 0.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("not installed"), std::string::npos) << r.out;
    EXPECT_FALSE(QFile::exists(output));
}

}  // namespace
