// The labels tool of the finder's training (tools/shf_labels): a
// corrections line that does not parse stops it with a message naming the
// line, before anything is written; on two training portraits with the
// face networks, a goatee and moustache marked by eye come out as hair and
// a shaven man's lower face as skin; a correction that relabels skin inside
// a polygon changes that skin only; the dark suit at a man's shoulders,
// beside his face below the eyes, is not hair while his hair above is.
#include "tests/TestSupport.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using Polygons = std::vector<std::vector<cv::Point>>;

struct ToolRun
{
    int status = 0;
    std::string message;
};

// shf_labels on a picture list and corrections written into root, with the
// build's data folder and the two picture roots.
ToolRun run_tool(const fs::path& root, const std::string& pictures, const std::string& corrections)
{
    std::ofstream(root / "list.txt") << pictures;
    std::ofstream(root / "corrections.txt") << corrections;
    fs::create_directories(root / "out");
    const std::string command = "OMP_NUM_THREADS=2 OMP_WAIT_POLICY=passive " + std::string(KY_SHF_LABELS) + " " +
                                kytest::data_dir() + " " + (root / "list.txt").string() + " " +
                                (root / "corrections.txt").string() + " " + (root / "out").string() +
                                " dlib=" + KY_DLIB_EXAMPLES + "/.. html=" + KY_OPENCV_HTML + " 2>" +
                                (root / "err.txt").string();
    ToolRun run;
    run.status = std::system(command.c_str());
    std::ifstream err(root / "err.txt");
    run.message.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
}

fs::path fresh_root(const char* what)
{
    const fs::path root = fs::temp_directory_path() / (std::string("shf_labels_test_") + what + "_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    return root;
}

// Pixels of each label (0 unknown, 1 background, 2 skin, 3 hair) inside the polygons.
std::array<int, 4> label_counts(const cv::Mat& labels, const Polygons& polygons)
{
    cv::Mat inside = cv::Mat::zeros(labels.size(), CV_8UC1);
    cv::fillPoly(inside, polygons, 255);
    std::array<int, 4> counts{0, 0, 0, 0};
    for (int r = 0; r < labels.rows; ++r)
        for (int c = 0; c < labels.cols; ++c)
            if (inside.at<unsigned char>(r, c) && labels.at<unsigned char>(r, c) < 4)
                ++counts[labels.at<unsigned char>(r, c)];
    return counts;
}

TEST(SkinHairFinderLabelsTool, RefusesMalformedCorrectionsAndWritesNothing)
{
    struct Case
    {
        const char* what;
        const char* line;
    };
    const Case cases[] = {
        {"a polygon of two corners", "portrait 3 10 10 20 20"},
        {"a polygon with an odd coordinate", "portrait 3 10 10 20 20 30 30 40"},
        {"a relabelling in a polygon of two corners", "portrait 3 from 2 10 10 20 20"},
        {"a relabelling in a polygon with a word after it", "portrait 3 from 2 10 10 20 20 30 30 beard"},
        {"a label out of range", "portrait 4 from 2"},
        {"a source label out of range", "portrait 3 from 7"},
        {"no source label", "portrait 3 from"},
    };
    for (const Case& c : cases) {
        const fs::path root = fresh_root("corrections");
        const ToolRun run = run_tool(root, "portrait dlib faces/bald_guys.jpg\n",
                                 std::string("# checked by eye\nportrait 0 from 3\n") + c.line + "\n");
        EXPECT_NE(run.status, 0) << c.what;
        EXPECT_NE(run.message.find("corrections line 3"), std::string::npos) << c.what << ": " << run.message;
        EXPECT_TRUE(fs::is_empty(root / "out")) << c.what;
        fs::remove_all(root);
    }
}

TEST(SkinHairFinderLabelsTool, FacialHairIsHairAndShavenSkinStaysSkin)
{
    const std::string goatee = std::string(KY_OPENCV_HTML) + "/230501201_1.jpg";
    const std::string shaven = std::string(KY_DLIB_EXAMPLES) + "/../johns/John_Savage/000264_01099001.jpg";
    KYTEST_REQUIRE(fs::exists(goatee), "no " << goatee << " (opencv-doc is missing)");
    KYTEST_REQUIRE(fs::exists(shaven), "no " << shaven << " (libdlib19.1 is missing)");
    const fs::path root = fresh_root("portraits");
    const std::string pictures = "goatee html 230501201_1.jpg\nshaven dlib johns/John_Savage/000264_01099001.jpg\n";
    const ToolRun run = run_tool(root, pictures, "");
    if (run.status != 0 && run.message.find("not installed") != std::string::npos) {
        fs::remove_all(root);
        KYTEST_REQUIRE(false, "the face networks are not built: " << run.message);
    }
    ASSERT_EQ(run.status, 0) << run.message;
    const cv::Mat goatee_labels = cv::imread((root / "out" / "goatee.png").string(), cv::IMREAD_UNCHANGED);
    const cv::Mat shaven_labels = cv::imread((root / "out" / "shaven.png").string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(goatee_labels.size(), cv::Size(584, 824));
    ASSERT_EQ(shaven_labels.size(), cv::Size(150, 150));

    // Marked by eye on the photographs: the goatee's two sides and its
    // lower edge, the moustache's two halves; the shaven man's cheeks
    // beside the mouth and his chin.
    const Polygons facial_hair = {{{230, 522}, {252, 522}, {258, 582}, {242, 582}},
                                  {{350, 510}, {374, 510}, {370, 572}, {350, 574}},
                                  {{262, 588}, {340, 588}, {335, 602}, {268, 602}},
                                  {{248, 466}, {280, 462}, {280, 476}, {250, 480}},
                                  {{325, 462}, {360, 466}, {362, 480}, {325, 476}}};
    const Polygons shaven_skin = {{{30, 95}, {45, 95}, {45, 120}, {32, 118}},
                                  {{105, 95}, {120, 95}, {118, 118}, {105, 120}},
                                  {{55, 120}, {95, 120}, {92, 138}, {58, 138}}};
    const std::array<int, 4> hair_marks = label_counts(goatee_labels, facial_hair);
    const int marked = hair_marks[0] + hair_marks[1] + hair_marks[2] + hair_marks[3];
    // Where the tool is sure, the beard is hair; it may leave the sparse
    // parts unknown, but not most of it.
    EXPECT_GT(hair_marks[3], 2 * hair_marks[2]) << "hair " << hair_marks[3] << ", skin " << hair_marks[2];
    EXPECT_GE(hair_marks[3], marked / 5) << "hair " << hair_marks[3] << " of " << marked;
    EXPECT_EQ(hair_marks[1], 0);
    const std::array<int, 4> skin_marks = label_counts(shaven_labels, shaven_skin);
    const int marked_skin = skin_marks[0] + skin_marks[1] + skin_marks[2] + skin_marks[3];
    EXPECT_EQ(skin_marks[3], 0);
    EXPECT_GE(skin_marks[2], marked_skin * 9 / 10) << "skin " << skin_marks[2] << " of " << marked_skin;

    // Skin inside a relabelling polygon becomes hair, and the facial hair
    // rule, which comes after, leaves it so; the lips inside it stay
    // unknown, and nothing outside it changes.
    const std::vector<cv::Point> lower_face = {{15, 88}, {135, 88}, {135, 150}, {15, 150}};
    std::string correction = "shaven 3 from 2";
    for (const cv::Point& p : lower_face)
        correction += " " + std::to_string(p.x) + " " + std::to_string(p.y);
    const fs::path again = fresh_root("relabelled");
    const ToolRun relabelled = run_tool(again, "shaven dlib johns/John_Savage/000264_01099001.jpg\n", correction + "\n");
    ASSERT_EQ(relabelled.status, 0) << relabelled.message;
    const cv::Mat after = cv::imread((again / "out" / "shaven.png").string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(after.size(), shaven_labels.size());
    cv::Mat inside = cv::Mat::zeros(after.size(), CV_8UC1);
    cv::fillPoly(inside, Polygons{lower_face}, 255);
    int made_hair = 0, unknown_kept = 0, wrong = 0;
    for (int r = 0; r < after.rows; ++r)
        for (int c = 0; c < after.cols; ++c) {
            const int before = shaven_labels.at<unsigned char>(r, c), now = after.at<unsigned char>(r, c);
            const bool in = inside.at<unsigned char>(r, c) != 0;
            if (in && before == 2) {
                wrong += now != 3;
                made_hair += now == 3;
            } else if (in && before == 0) {
                wrong += now != 0 && now != 3;  // unknown, or hair the rule had left unknown
                unknown_kept += now == 0;
            } else {
                wrong += now != before;
            }
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(made_hair, 1000);
    EXPECT_GT(unknown_kept, 100);  // the mouth
    fs::remove_all(root);
    fs::remove_all(again);
}

// Marked by eye on the 150 x 150 crop: the dark suit at both shoulders
// (beside the cheeks, above the mouth line, inside the head zone) and the
// grey hair at both temples. The person matte takes the suit in and it is
// far from the skin's colour; it is not joined to the hair above the eyes.
TEST(SkinHairFinderLabelsTool, ClothesAtTheShouldersAreNotHair)
{
    const std::string suit = std::string(KY_DLIB_EXAMPLES) + "/../johns/John_Shimkus/000373_03228153.jpg";
    KYTEST_REQUIRE(fs::exists(suit), "no " << suit << " (libdlib19.1 is missing)");
    const fs::path root = fresh_root("suit");
    const ToolRun run = run_tool(root, "suit dlib johns/John_Shimkus/000373_03228153.jpg\n", "");
    if (run.status != 0 && run.message.find("not installed") != std::string::npos) {
        fs::remove_all(root);
        KYTEST_REQUIRE(false, "the face networks are not built: " << run.message);
    }
    ASSERT_EQ(run.status, 0) << run.message;
    const cv::Mat labels = cv::imread((root / "out" / "suit.png").string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(labels.size(), cv::Size(150, 150));
    const Polygons shoulders = {{{0, 75}, {6, 75}, {6, 100}, {0, 100}}, {{130, 92}, {149, 88}, {149, 104}, {130, 104}}};
    const Polygons temples = {{{10, 0}, {22, 0}, {20, 22}, {10, 22}}, {{127, 5}, {137, 5}, {138, 30}, {129, 30}}};
    for (const std::vector<cv::Point>& p : shoulders) {
        const std::array<int, 4> n = label_counts(labels, Polygons{p});
        EXPECT_EQ(n[3], 0) << "hair on the suit at " << p[0].x << ", " << p[0].y;
        EXPECT_EQ(n[2], 0) << "skin on the suit at " << p[0].x << ", " << p[0].y;
    }
    for (const std::vector<cv::Point>& p : temples) {
        const std::array<int, 4> n = label_counts(labels, Polygons{p});
        EXPECT_GE(n[3], (n[0] + n[1] + n[2] + n[3]) / 2) << "hair " << n[3] << " at " << p[0].x << ", " << p[0].y;
    }
    fs::remove_all(root);
}

}  // namespace
