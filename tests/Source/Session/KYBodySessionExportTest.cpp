// Exporting over the photograph being edited (as plug-in mode does, and as
// a user may choose in the save dialog): the export replaces the file, and
// the document's original stays the photograph as it was opened, in every
// later project save and in the project reopened.
#include "Source/Session/KYBodySession.h"

#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VMessageBox.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

using namespace sessiontest;

namespace {

// The error boxes of a test, kept rather than shown.
struct KeptBoxes
{
    std::vector<std::pair<QString, QString>> boxes;
    KeptBoxes()
    {
        VSetTitledMessageWindowHook([this](const QString& t, const QString& m) { boxes.emplace_back(t, m); });
    }
    ~KeptBoxes() { VSetTitledMessageWindowHook(nullptr); }
};

// The pixels of a picture file as OpenCV reads them.
cv::Mat pixels_of(const QString& path)
{
    return cv::imread(path.toStdString(), cv::IMREAD_UNCHANGED);
}

bool same_pixels(const cv::Mat& a, const cv::Mat& b)
{
    return !a.empty() && a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

TEST(KYBodySessionExport, ExportOverThePhotographKeepsTheOriginalInTheProject)
{
    // Reached by its own name, and through a link to its folder (another
    // path, the same file).
    for (const bool by_link : {false, true}) {
        SCOPED_TRACE(by_link ? "through a link to the folder" : "the photograph's own name");
        SessionFixture s;
        ScratchHome home;
        KeptBoxes kept;
        s.make_document(write_picture(s.dir, "photo.png", 400, 320, false));
        const std::vector<unsigned char> photograph = file_bytes(s.path("photo.png"));
        const cv::Mat photograph_pixels = pixels_of(s.path("photo.png"));
        ASSERT_FALSE(photograph_pixels.empty());
        const char* target = "photo.png";
        if (by_link) {
            ASSERT_EQ(::symlink(s.dir.path().toLocal8Bit().constData(), s.path("alias").toLocal8Bit().constData()),
                      0);
            target = "alias/photo.png";
        }

        ASSERT_TRUE(s.session()->export_image_as(s.url(target), 90, true));
        EXPECT_TRUE(kept.boxes.empty());
        // The edited picture is in the file now (the document brightens it).
        const cv::Mat exported = pixels_of(s.path("photo.png"));
        ASSERT_FALSE(exported.empty());
        EXPECT_FALSE(same_pixels(exported, photograph_pixels));

        // The project saved afterwards holds the photograph as opened.
        const ZData held = s.session()->inq_project()->inq_image_data()->inq_original_image_data();
        EXPECT_TRUE(bytes_of(held) == photograph);
        ASSERT_TRUE(s.session()->save_project(s.url("photo.kyw")));
        s.session()->close();
        ASSERT_TRUE(s.session()->open(s.url("photo.kyw")));
        BodySculpting::ImageData* reopened = s.session()->inq_project()->inq_image_data();
        EXPECT_TRUE(bytes_of(reopened->inq_original_image_data()) == photograph);
        // And the picture it shows as the original is the photograph's.
        const ZGeneralPixelMap* original = reopened->inq_p_original_image_z();
        ASSERT_NE(original, nullptr);
        EXPECT_EQ(original->inq_width(), photograph_pixels.cols);
        EXPECT_EQ(original->inq_height(), photograph_pixels.rows);
        // Row 0 of a pixel map is the bottom row; blue, green, red, alpha.
        int differing = 0;
        for (int y = 0; y < photograph_pixels.rows; ++y) {
            const unsigned char* row = original->inq_row(photograph_pixels.rows - 1 - y);
            for (int x = 0; x < photograph_pixels.cols; ++x) {
                const cv::Vec3b& p = photograph_pixels.at<cv::Vec3b>(y, x);
                for (int c = 0; c < 3; ++c)
                    differing += row[4 * x + c] != p[c];
            }
        }
        EXPECT_EQ(differing, 0);
        s.session()->close();
    }
}

// An export to another file leaves the document's original where it was:
// the photograph's own file, read again at every save.
TEST(KYBodySessionExport, ExportElsewhereLeavesTheOriginalFileAlone)
{
    SessionFixture s;
    ScratchHome home;
    KeptBoxes kept;
    s.make_document(write_picture(s.dir, "photo.png", 400, 320, false));
    const std::vector<unsigned char> photograph = file_bytes(s.path("photo.png"));
    ASSERT_TRUE(s.session()->export_image_as(s.url("edited.png"), 90, true));
    EXPECT_TRUE(file_bytes(s.path("photo.png")) == photograph);
    EXPECT_FALSE(file_bytes(s.path("edited.png")).empty());
    const BodySculpting::ImageData* data = s.session()->inq_project()->inq_image_data();
    EXPECT_EQ(QFileInfo(data->inq_original_file_name().to_q_string()).canonicalFilePath(),
              QFileInfo(s.path("photo.png")).canonicalFilePath());
    EXPECT_TRUE(bytes_of(data->inq_original_image_data()) == photograph);
}

// Where the photograph's bytes cannot be copied aside (the disk full), an
// export over it is refused with the error box: the photograph and the
// document stay as they were.
TEST(KYBodySessionExport, ExportOverThePhotographIsRefusedWhenItCannotBeCopiedAside)
{
    SessionFixture s;
    ScratchHome home;
    KeptBoxes kept;
    s.make_document(write_picture(s.dir, "photo.png", 400, 320, false));
    const std::vector<unsigned char> photograph = file_bytes(s.path("photo.png"));
    const QString original_name = s.session()->inq_project()->inq_image_data()->inq_original_file_name().to_q_string();
    ASSERT_GT(photograph.size(), 2000u);
    {
        // No file may grow to the photograph's size: its copy fails.
        FileSizeLimit cut(static_cast<rlim_t>(photograph.size() / 2));
        ASSERT_TRUE(cut.ok);
        EXPECT_FALSE(s.session()->export_image_as(s.url("photo.png"), 90, true));
    }
    ASSERT_EQ(kept.boxes.size(), 1u);
    EXPECT_EQ(kept.boxes[0].first, "Error");
    EXPECT_TRUE(kept.boxes[0].second.startsWith("Failed to export image to " + s.path("photo.png") + "\n"))
        << kept.boxes[0].second.toStdString();
    EXPECT_TRUE(file_bytes(s.path("photo.png")) == photograph);
    EXPECT_EQ(s.session()->inq_project()->inq_image_data()->inq_original_file_name().to_q_string(), original_name);
    EXPECT_EQ(QDir(s.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"photo.png"});
    // With room again, the same export goes through.
    EXPECT_TRUE(s.session()->export_image_as(s.url("photo.png"), 90, true));
    EXPECT_FALSE(file_bytes(s.path("photo.png")) == photograph);
    EXPECT_TRUE(bytes_of(s.session()->inq_project()->inq_image_data()->inq_original_image_data()) == photograph);
}
