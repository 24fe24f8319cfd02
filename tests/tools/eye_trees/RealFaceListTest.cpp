// The face list: its entries and optional pupil fields as a table of lines,
// the refusals, the pictures' folders; and the committed list itself:
// dlib's example faces come from its training list only (checked against
// dlib's own faces/training.xml and testing.xml), the test people are the
// two the eye checks measure on, and every listed picture is there.
#include "tests/TestSupport.h"
#include "tools/eye_trees/RealFaceList.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

using EyeTrees::RealFace;
using EyeTrees::RealFaceList;

namespace {

bool read_text(const kytest::ScratchDir& dir, const std::string& text, RealFaceList* list)
{
    const std::string path = dir.file("faces.txt");
    std::ofstream(path) << text;
    return list->read(path);
}

// The image file names of one of dlib's example face lists.
std::set<std::string> dlib_list(const std::string& name)
{
    std::set<std::string> files;
    std::ifstream in(std::string(RealFaceList::s_dlib_examples) + "/faces/" + name);
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const std::regex image("<image file='([^']+)'");
    for (std::sregex_iterator i(s.begin(), s.end(), image), end; i != end; ++i)
        files.insert((*i)[1].str());
    return files;
}

}  // namespace

TEST(RealFaceList, EntriesAndTheirPupils)
{
    const double measured = RealFace::s_measured_pupil, none = RealFace::s_no_pupil;
    const struct {
        const char* line;
        bool test, orientation;
        double left, right;
    } cases[] = {
        {"a.png python3-skimage 1 2 30 40 someone test", true, false, measured, measured},
        {"a.png opencv-doc 1 2 30 40 someone train", false, true, measured, measured},
        {"a.png opencv-doc 1 2 30 40 someone train-eyes", false, false, measured, measured},
        {"a.png opencv-doc 1 2 30 40 someone train pupils=0.27,0.28", false, true, 0.27, 0.28},
        {"a.png opencv-doc 1 2 30 40 someone train-eyes pupils=-,-", false, false, none, none},
        {"a.png opencv-doc 1 2 30 40 someone train pupils=?,0.5", false, true, measured, 0.5},
        {"a.png opencv-doc 1 2 30 40 someone train pupils=-,?", false, true, none, measured},
    };
    kytest::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RealFaceList list;
        ASSERT_TRUE(read_text(dir, std::string("# a comment\n\n") + c.line + "\n", &list));
        ASSERT_EQ(list.faces.size(), 1u);
        const RealFace& f = list.faces[0];
        EXPECT_EQ(f.picture, "a.png");
        EXPECT_EQ(f.person, "someone");
        EXPECT_EQ(f.box, cv::Rect2d(1, 2, 30, 40));
        EXPECT_EQ(f.test, c.test);
        EXPECT_EQ(f.orientation, c.orientation);
        EXPECT_EQ(f.pupils[0], c.left);
        EXPECT_EQ(f.pupils[1], c.right);
    }
}

TEST(RealFaceList, RefusesLinesThatAreNotEntries)
{
    const char* bad[] = {
        "a.png opencv-doc 1 2 30 40 someone",                         // no use
        "a.png opencv-doc 1 2 30 40 someone trained",                 // an unknown use
        "a.png opencv-doc 1 2 0 40 someone train",                    // an empty box
        "a.png opencv-doc 1 2 30 40 someone train pupils=0.3",        // one pupil
        "a.png opencv-doc 1 2 30 40 someone train pupil=0.3,0.3",     // not the field's name
        "a.png opencv-doc 1 2 30 40 someone train pupils=1.2,-",      // outside its iris
        "a.png opencv-doc 1 2 30 40 someone train pupils=0,-",        // none
        "a.png opencv-doc 1 2 30 40 someone train pupils=x,-",        // not a number
        "a.png opencv-doc 1 2 30 40 someone train pupils=0.3x,0.3",   // trailing letters
        "a.png opencv-doc 1 2 30 40 someone train pupils=0.3,",       // an empty second
        "a.png opencv-doc 1 2 30 40 someone train pupils=nan,0.3",    // not finite
    };
    kytest::ScratchDir dir;
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        RealFaceList list;
        EXPECT_FALSE(read_text(dir, std::string("ok.png opencv-doc 1 2 3 4 p train\n") + line + "\n", &list));
        EXPECT_EQ(list.faces.size(), 1u);
    }
    RealFaceList missing;
    EXPECT_FALSE(missing.read(dir.file("none.txt")));
}

TEST(RealFaceList, PicturesFolders)
{
    RealFace f;
    f.picture = "johns/x/y.jpg";
    const struct {
        const char* package;
        std::string path;
    } cases[] = {{"python3-skimage", "/sk/johns/x/y.jpg"},
                 {"opencv-doc", "/html/johns/x/y.jpg"},
                 {"libdlib19.1", "/dlib/johns/x/y.jpg"},
                 {"other", ""}};
    for (const auto& c : cases) {
        f.package = c.package;
        EXPECT_EQ(RealFaceList::s_path(f, "/sk", "/html", "/dlib"), c.path) << c.package;
    }
    f.package = "libdlib19.1";
    EXPECT_EQ(RealFaceList::s_path(f, "/sk", "/html"), std::string(RealFaceList::s_dlib_examples) + "/johns/x/y.jpg");
}

// dlib's held-out faces (faces/testing.xml) are never trained on: every
// dlib picture of the list is one of faces/training.xml or a face chip of
// johns/; the test faces are exactly astronaut.png and faceDetection.png.
TEST(RealFaceList, TheCommittedListTrainsOnNoHeldOutPicture)
{
    RealFaceList list;
    ASSERT_TRUE(list.read(kytest::source_dir() + "/tools/face-data/real_faces.txt"));
    const std::set<std::string> training = dlib_list("training.xml"), testing = dlib_list("testing.xml");
    KYTEST_REQUIRE(!training.empty() && !testing.empty(),
                   "dlib's example face lists (libdlib19.1) are not in " + std::string(RealFaceList::s_dlib_examples));
    std::set<std::string> tests;
    int dlib_faces = 0;
    for (const RealFace& f : list.faces) {
        SCOPED_TRACE(f.picture);
        if (f.test)
            tests.insert(f.picture);
        if (f.package != "libdlib19.1")
            continue;
        ++dlib_faces;
        EXPECT_FALSE(f.test);
        const std::string faces = "faces/";
        if (f.picture.compare(0, faces.size(), faces) == 0) {
            const std::string name = f.picture.substr(faces.size());
            EXPECT_EQ(testing.count(name), 0u);
            EXPECT_EQ(training.count(name), 1u);
        } else {
            EXPECT_EQ(f.picture.compare(0, 6, "johns/"), 0);
        }
        EXPECT_TRUE(std::ifstream(RealFaceList::s_path(f, "", "")).good());
    }
    EXPECT_GT(dlib_faces, 0);
    EXPECT_EQ(tests, (std::set<std::string>{"astronaut.png", "faceDetection.png"}));
}
