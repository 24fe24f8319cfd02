// Plug-in mode from start to return: the photograph the plug-in hands over
// is opened as the start-up file, and "Save and Return" from an edit
// section writes the edited picture back over it, as a JPEG of the
// photograph's size and content (OpenCV reads it back); a write that cannot
// be completed (a full disk) leaves the plug-in's file as it was, with no
// partial file beside it, and keeps the window open.
#include "Source/Application/KYBodyMain.h"

#include "HLXVisionLib/Base/VMessageBox.h"
#include "Source/Application/KYBodySettings.h"
#include "Source/Session/KYBodySession.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

using namespace sessiontest;

TEST(KYBodyPluginModeRoundTrip, SaveAndReturnWritesThePhotographBackSafely)
{
    kytest::ScratchSettings store;
    // The error boxes are kept, not shown (one would wait for a click).
    std::vector<QString> boxes;
    VSetTitledMessageWindowHook([&boxes](const QString& title, const QString& text) { boxes.push_back(title + ": " + text); });
    struct Unhook {
        ~Unhook() { VSetTitledMessageWindowHook(nullptr); }
    } unhook;
    retexturetest::ExemplarFolder exemplars;
    DataFolder data(exemplars.path());
    QTemporaryDir dir;
    const std::string photo_path = write_picture(dir, "handed over.png", 400, 320, false);
    const cv::Mat original = cv::imread(photo_path, cv::IMREAD_COLOR);
    ASSERT_FALSE(original.empty());
    // The plug-in hands over a JPEG.
    const QString photo = dir.filePath("handed over.jpg");
    ASSERT_TRUE(cv::imwrite(photo.toStdString(), original, {cv::IMWRITE_JPEG_QUALITY, 95}));
    const cv::Mat handed = cv::imread(photo.toStdString(), cv::IMREAD_COLOR);

    // The items outlive the controller, as in the window.
    auto items = std::make_unique<modetest::CanvasItems>();
    KYBodyMain main(new KYBodySettings, nullptr, HLXVisionLib::VString(photo), true);
    main.init_qml_connections(&items->root);
    ASSERT_TRUE(main.inqPluginMode());
    ASSERT_TRUE(main.loadCommandLineFile());
    for (int i = 0; i < 300 && !main.inq_session()->inq_project(); ++i)
        QTest::qWait(10);
    ASSERT_NE(main.inq_session()->inq_project(), nullptr) << "the handed-over photograph did not open";
    ASSERT_TRUE(main.goto_right_mode("EDIT_SHAPE", true));

    // Full disk: the write stops past 4 KB.
    const std::vector<unsigned char> before = file_bytes(photo);
    const QStringList listing_before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    {
        FileSizeLimit cut(4096);
        ASSERT_TRUE(cut.ok);
        EXPECT_FALSE(main.savePluginImage()) << "a failed write must keep the window open";
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith("Error: Failed to export image to " + photo + "\n")) << boxes[0].toStdString();
    EXPECT_TRUE(file_bytes(photo) == before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), listing_before);

    // Save and Return: the picture comes back as a JPEG of the same size
    // and, with no edit made, the same content (within the two JPEG passes).
    EXPECT_TRUE(main.savePluginImage());
    EXPECT_FALSE(file_bytes(photo) == before);
    const cv::Mat back = cv::imread(photo.toStdString(), cv::IMREAD_COLOR);
    ASSERT_FALSE(back.empty());
    ASSERT_EQ(back.size(), handed.size());
    EXPECT_GT(cv::PSNR(back, handed), 30.0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), listing_before);
    EXPECT_EQ(boxes.size(), 1u) << "the return that worked showed a box";
    main.inq_session()->close();
}
