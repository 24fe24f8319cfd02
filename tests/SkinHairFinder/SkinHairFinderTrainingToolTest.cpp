// The build's trainer of the finder's forests (tools/shf_train) on label
// folders it must refuse: a label file of the wrong size, one that is not a
// picture, and a missing one stop it with a message naming the file, and
// the data folder keeps what it held (no shf/ replaced, no scratch left);
// its fold report refuses a malformed setting.
#include "tests/TestSupport.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Case
{
    const char* what;
    const char* label_bytes;  // nullptr: no label file
    bool small_png;           // a well-formed 10 x 10 label picture
};

TEST(SkinHairFinderTrainingTool, RefusesBadLabelFilesAndInstallsNothing)
{
    const std::string picture = std::string(KY_DLIB_EXAMPLES) + "/bald_guys.jpg";
    if (!fs::exists(picture)) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true")
            FAIL() << "no " << picture;
        KYTEST_REQUIRE(false, "no " << picture << " (libdlib19.1 is missing)");
    }
    const Case cases[] = {
        {"wrong size", nullptr, true},
        {"not a picture", "this is not a PNG file", false},
        {"missing", nullptr, false},
    };
    for (const Case& c : cases) {
        const fs::path root = fs::temp_directory_path() / ("shf_train_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "labels");
        fs::create_directories(root / "data" / "shf");
        std::ofstream(root / "data" / "shf" / "kept.txt") << "earlier data\n";
        std::ofstream(root / "list.txt") << "# one picture\nbald_guys dlib faces/bald_guys.jpg\n";
        std::ofstream(root / "labels" / "eyes.txt") << "bald_guys 1533 205 1660 205\n";
        if (c.small_png)
            cv::imwrite((root / "labels" / "bald_guys.png").string(), cv::Mat::zeros(10, 10, CV_8UC1));
        else if (c.label_bytes)
            std::ofstream(root / "labels" / "bald_guys.png") << c.label_bytes;

        const std::string command = std::string(KY_SHF_TRAIN) + " " + (root / "data").string() + " " +
                                    (root / "labels").string() + " " + (root / "list.txt").string() +
                                    " dlib=" + KY_DLIB_EXAMPLES + "/.. 2>" + (root / "err.txt").string();
        const int status = std::system(command.c_str());
        std::ifstream err(root / "err.txt");
        const std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        EXPECT_NE(status, 0) << c.what;
        EXPECT_NE(message.find("bald_guys.png"), std::string::npos) << c.what << ": " << message;
        EXPECT_TRUE(fs::exists(root / "data" / "shf" / "kept.txt")) << c.what;
        EXPECT_FALSE(fs::exists(root / "data" / "shf" / "manifest.txt")) << c.what;
        EXPECT_FALSE(fs::exists(root / "data" / "shf.tmp")) << c.what;
        fs::remove_all(root);
    }
}

// The fold report's setting is seven numbers and a share, optionally
// followed by three more (the joint forests' balance, the random field's
// features mode 2 or 3, the group power); a short, malformed or overlong
// one, or another features mode, stops the tool with a message naming the
// option before it reads anything, and nothing is written into the folder
// it was given.
TEST(SkinHairFinderTrainingTool, FoldReportRefusesMalformedSettings)
{
    const char* settings[] = {"1200,1,16,14,8", "1200,1,16,14,8,0.4,0", "fast", "",
                              "600,0,4,10,10,0.4,0,0.7,1", "600,0,4,10,10,0.4,0,0.7,1,2",
                              "600,0,4,10,10,0.4,0,0.7,1,4,0", "600,0,4,10,10,0.4,0,0.7,1,1,0",
                              "600,0,4,10,10,0.4,0,0.7,1,2,0,5", "600,0,4,10,10,0.4,0,0.7,1,2,0x"};
    for (const char* setting : settings) {
        const fs::path root = fs::temp_directory_path() / ("shf_folds_test_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "scratch");
        const std::string command = std::string(KY_SHF_TRAIN) + " --folds '" + setting + "' " +
                                    (root / "scratch").string() + " " + (root / "labels").string() + " " +
                                    (root / "list.txt").string() + " 2>" + (root / "err.txt").string();
        const int status = std::system(command.c_str());
        std::ifstream err(root / "err.txt");
        const std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        EXPECT_NE(status, 0) << setting;
        EXPECT_NE(message.find("--folds"), std::string::npos) << setting << ": " << message;
        EXPECT_TRUE(fs::is_empty(root / "scratch")) << setting;
        fs::remove_all(root);
    }
}

}  // namespace
