// The lip tool's mouth list and outline rows: the committed list reads,
// names no held-out picture (the test people, libdlib19.1's testing.xml
// pictures); lines that are not entries are refused; polyline rows by
// hand on small lines.
#include "tools/lip_models/LipMouthSamples.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using LipModels::LipMouthSamples;
using LipModels::ListedMouth;

namespace {

// Every call writes the same mouths.txt, so a new list replaces the last one. The stream is a
// temporary that closes at the end of its statement, before the path is handed back to a reader.
std::string write_list(const QTemporaryDir& dir, const std::string& text)
{
    const std::string path = dir.filePath("mouths.txt").toStdString();
    std::ofstream(path) << text;
    return path;
}

}  // namespace

TEST(LipMouthSamplesTest, CommittedListNamesNoHeldOutPicture)
{
    std::vector<ListedMouth> mouths;
    ASSERT_TRUE(LipMouthSamples::s_read_list(kytest::source_dir() + "/tools/lip_models/mouths.txt", &mouths));
    // This count and the count of open mouths at the end belong to the committed list and must be
    // changed along with it.
    ASSERT_EQ(mouths.size(), 10u);
    std::set<std::string> held_out = {"astronaut.png", "faceDetection.png"};
#ifdef KY_DLIB_EXAMPLES
    const std::string dlib = KY_DLIB_EXAMPLES;
    if (!dlib.empty()) {
        std::ifstream testing(dlib + "/testing.xml");
        ASSERT_TRUE(testing.good());
        std::stringstream text;
        text << testing.rdbuf();
        const std::string xml = text.str();
        // The expression and the text need names of their own: the iterator keeps references to
        // both while it runs, so temporaries would be gone too early.
        const std::regex image("file='([^']+)'");
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), image); it != std::sregex_iterator(); ++it)
            held_out.insert((*it)[1].str());
        // The set starts with two names, so more than two shows that the pattern did find pictures
        // in the XML.
        EXPECT_GT(held_out.size(), 2u);
    }
#endif
    unsigned int open = 0;
    for (const ListedMouth& m : mouths) {
        EXPECT_EQ(held_out.count(m.picture), 0u) << m.picture;
        open += m.open_by_eye;
    }
    EXPECT_EQ(open, 5u);
}

TEST(LipMouthSamplesTest, ListLinesThatAreNotEntriesAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<ListedMouth> mouths;
    // Comment and blank lines are skipped. In the entry the four numbers are the box's x, y, width
    // and height.
    ASSERT_TRUE(LipMouthSamples::s_read_list(write_list(dir, "# comment\n\na.jpg html 1 2 30 40 open\n"), &mouths));
    ASSERT_EQ(mouths.size(), 1u);
    EXPECT_EQ(mouths[0].picture, "a.jpg");
    EXPECT_EQ(mouths[0].box, cv::Rect2d(1, 2, 30, 40));
    EXPECT_TRUE(mouths[0].open_by_eye);
    // In turn: an unknown mouth state, an unknown source, a box of no width, and a line that ends
    // too early. One such line is enough for the whole list to be refused.
    const char* bad[] = {"a.jpg html 1 2 30 40 smiling\n", "a.jpg web 1 2 30 40 open\n", "a.jpg html 1 2 0 40 open\n",
                         "a.jpg html 1 2 30\n"};
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(LipMouthSamples::s_read_list(write_list(dir, line), &mouths));
    }
    EXPECT_FALSE(LipMouthSamples::s_read_list(dir.filePath("missing.txt").toStdString(), &mouths));
}

TEST(LipMouthSamplesTest, PolylineRows)
{
    // (0, 10) - (4, 14) - (10, 2), and the same given right to left.
    const VPoint2DVec line(VPoint2D(0, 10), VPoint2D(4, 14), VPoint2D(10, 2));
    const VPoint2DVec back(VPoint2D(10, 2), VPoint2D(4, 14), VPoint2D(0, 10));
    // Between points the row is interpolated: at 5.5 it is 14 - 1.5 * 2 = 11. Beyond either end
    // the end point's row holds, so -3 gives 10 and 12 gives 2. At 2.5 the row is 12.5, which
    // becomes 12 whichever way it rounds, as 13 is clamped to 12.
    const struct {
        double x, row;
        int rounded;
    } cases[] = {{-3, 10, 10}, {0, 10, 10}, {1, 11, 11}, {4, 14, 12}, {5.5, 11, 11},
                 {7, 8, 8},    {10, 2, 2},  {12, 2, 2},  {2.5, 12.5, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_DOUBLE_EQ(LipMouthSamples::s_line_row(line, c.x), c.row);
        EXPECT_DOUBLE_EQ(LipMouthSamples::s_line_row(back, c.x), c.row);
        // Rows are clamped to a frame of 13 rows (0 - 12).
        EXPECT_EQ(LipMouthSamples::s_row_at(line, c.x, 13), c.rounded);
    }
    // A line without points has no row to give, and 0 is returned.
    EXPECT_EQ(LipMouthSamples::s_line_row(VPoint2DVec(), 3.0), 0.0);
    // One row per column from 0 to 10. Columns 3 and 4 would be 13 and 14 and are clamped to 12;
    // column 6 is 14 - 2 * 2 = 10. Mixing both directions shows that the order of the points does
    // not matter.
    const std::array<std::vector<int>, 4> rows =
        LipMouthSamples::s_outlines({line, back, line, back}, 11, 13);
    for (const std::vector<int>& r : rows)
        EXPECT_EQ(r, (std::vector<int>{10, 11, 12, 12, 12, 12, 10, 8, 6, 4, 2}));
}
