/*
 * Checks folder listing, creation, path joining and canonical names against real files and folders
 * that the tests build in a scratch folder. The fixture turns short relative names into absolute
 * paths below the canonical root, so expected texts can be written out literally. Lists are
 * compared as whole vectors, which makes order and count part of what is tested. Where a warning
 * is expected, a Messages object is created just before the call and its texts or count are read
 * afterwards.
 */
#include "HLXVisionLib/Base/VDir.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HLXVisionLib::VDir;
using HLXVisionLib::VString;
using visiontest::Messages;
using visiontest::WorkingDirectory;

namespace {

using Strings = std::vector<std::string>;

// Turns the library's strings into standard ones so that a whole list can be compared with a
// Strings literal, order included.
std::vector<std::string> texts(const std::vector<VString>& v)
{
    std::vector<std::string> out;
    for (const VString& s : v)
        out.push_back(s.to_std_string());
    return out;
}

// googletest builds a new fixture object for each test, so the files one test makes are not seen
// by the next.
class VDirTest : public ::testing::Test
{
protected:
    // The canonical form of the scratch folder (the temporary folder may lie
    // behind a symbolic link).
    std::string root() const { return QDir(QString::fromStdString(dir.path())).canonicalPath().toStdString(); }
    // An empty name gives the root with a slash at its end, which the listing test uses to pass a
    // folder already ending in one.
    std::string at(const std::string& name) const { return root() + "/" + name; }
    // A failed ASSERT in this helper or in folder() leaves the helper alone: the failure is
    // recorded and the calling test goes on.
    void touch(const std::string& name) const { ASSERT_TRUE(visiontest::put_file_bytes(at(name), "x")); }
    void folder(const std::string& name) const { ASSERT_TRUE(QDir().mkpath(QString::fromStdString(at(name)))); }

    kytest::ScratchDir dir;
};

TEST_F(VDirTest, FileListsMatchWithoutCaseAndSortWithoutCase)
{
    touch("b.png");
    touch("A.png");
    touch("c.txt");
    touch(".hidden.png");
    // A folder whose name fits *.png, so a file listing has to go by type as well as by name.
    folder("d.png");
    // The link points at a file that is listed, yet link.png appears in none of the lists below.
    ASSERT_TRUE(QFile::link(QString::fromStdString(at("b.png")), QString::fromStdString(at("link.png"))));
    EXPECT_EQ(texts(VDir::inq_filenames(at(""), "*.png")), (Strings{"A.png", "b.png"}));
    EXPECT_EQ(texts(VDir::inq_filenames(at(""), "*.PNG")), (Strings{"A.png", "b.png"}));
    EXPECT_EQ(texts(VDir::inq_filenames(root())), (Strings{"A.png", "b.png", "c.txt"}));
    EXPECT_EQ(texts(VDir::inq_full_filenames(root(), "?.txt")), (Strings{at("c.txt")}));
    EXPECT_EQ(texts(VDir::inq_full_filenames(root())), (Strings{at("A.png"), at("b.png"), at("c.txt")}));
    EXPECT_EQ(VDir::inq_first_filename(root(), "*.png").to_std_string(), "A.png");
    // Both b.png and c.txt fit the pattern; the first in sorted order is given.
    EXPECT_EQ(VDir::inq_first_full_filename(root(), "[bc]*").to_std_string(), at("b.png"));
    EXPECT_TRUE(VDir::inq_first_filename(root(), "*.jpg").inq_is_empty());
    EXPECT_TRUE(VDir::inq_first_full_filename(root(), "*.jpg").inq_is_empty());
    EXPECT_TRUE(VDir::inq_filenames(at("missing")).empty());

    VDir d(root());
    // Three files and one folder make 4: the hidden file and the link are not counted.
    EXPECT_EQ(d.read_directory("*", VDir::FILES | VDir::DIRECTORIES), 4);
    EXPECT_EQ(d.inq_name(3).to_std_string(), "d.png");
    // A new reading replaces the old listing, so index 0 is now the folder and index 1 lies past
    // the end.
    EXPECT_EQ(d.read_directory("*", VDir::DIRECTORIES), 1);
    EXPECT_EQ(d.inq_name(0).to_std_string(), "d.png");
    Messages messages;
    EXPECT_TRUE(d.inq_name(1).inq_is_empty());
    EXPECT_EQ(messages.texts(), (Strings{"VDir::inq_name - invalid file index requested"}));
}

TEST_F(VDirTest, NameBeforeAnyListingWarns)
{
    VDir d(root());
    Messages messages;
    // Without a listing even index 0 is out of range: an empty name and one warning.
    EXPECT_TRUE(d.inq_name(0).inq_is_empty());
    EXPECT_EQ(messages.count(), 1u);
    EXPECT_EQ(VDir(at("missing")).read_directory("*", VDir::FILES), 0);
}

TEST_F(VDirTest, SubdirectoriesBreadthFirstAndRecursiveFiles)
{
    folder("r/s/t");
    folder("r/u");
    folder("r/.hid");
    touch("r/f1");
    touch("r/s/f2");
    touch("r/s/t/f3");
    touch("r/u/f4");
    touch("r/.hid/f5");
    const std::string r = at("r");
    // One level only: s/t is not listed, and the hidden folder .hid is left out.
    EXPECT_EQ(texts(VDir::inq_subdirectories(r)), (Strings{r + "/s", r + "/u"}));
    // The slash is not checked.
    EXPECT_EQ(texts(VDir::inq_subdirectories(r + "/")), (Strings{r + "//s", r + "//u"}));
    // Both folders of the first level come before s/t, where a depth-first walk would give s, s/t,
    // u.
    EXPECT_EQ(texts(VDir::inq_subdirectories_recursive(r)), (Strings{r + "/s", r + "/u", r + "/s/t"}));
    // Files follow the folder order s, u, s/t, and those of the starting folder come last, hence
    // f1 at the end. f5 is absent because .hid is not entered.
    EXPECT_EQ(texts(VDir::inq_filenames_recursive(r, "f*")), (Strings{"f2", "f4", "f3", "f1"}));
    EXPECT_EQ(texts(VDir::inq_full_filenames_recursive(r, "*")),
              (Strings{r + "/s/f2", r + "/u/f4", r + "/s/t/f3", r + "/f1"}));
    EXPECT_TRUE(VDir::inq_subdirectories_recursive(at("missing")).empty());
    EXPECT_TRUE(VDir::inq_filenames_recursive(at("missing"), "*").empty());
}

TEST_F(VDirTest, ExistenceAndCreation)
{
    EXPECT_TRUE(VDir::exists(root()));
    EXPECT_FALSE(VDir::exists(at("none")));
    // An empty name is not taken to mean the current folder.
    EXPECT_FALSE(VDir::exists(""));
    EXPECT_FALSE(VDir("").exists());
    touch("file");
    EXPECT_FALSE(VDir::exists(at("file")));

    folder("a");
    // False also means that the folder was there already, so a caller cannot read it as "no such
    // folder".
    EXPECT_FALSE(VDir::mkdir(at("a")));
    // The missing parent a/b is created on the way.
    EXPECT_TRUE(VDir::mkdir(at("a/b/c")));
    EXPECT_TRUE(VDir::exists(at("a/b/c")));
    EXPECT_FALSE(VDir::mkdir(at("file/x")));
}

// The last character decides, not the last byte of the UTF-8 form: for
// "é/x" that byte would be "/" (of no use) and for a name ending in "/" after
// a non-ASCII character the slash would be doubled.
TEST_F(VDirTest, AddSlashTestsTheLastCharacter)
{
    EXPECT_EQ(VDir::add_slash("").to_std_string(), "/");
    EXPECT_EQ(VDir::add_slash("a").to_std_string(), "a/");
    EXPECT_EQ(VDir::add_slash("a/").to_std_string(), "a/");
    // A backslash at the end counts as a separator too, so no slash is added.
    EXPECT_EQ(VDir::add_slash("a\\").to_std_string(), "a\\");
    const QString e_acute(QChar(0x00E9));
    const QString zhe(QChar(0x0436));
    // This text has 3 characters but 4 bytes in UTF-8 (C3 A9 2F 78). Byte 2, taken with the
    // character count, is the slash, although the last character is x.
    EXPECT_EQ(VDir::add_slash(VString(e_acute + "/x")).to_q_string(), e_acute + "/x/");
    EXPECT_EQ(VDir::add_slash(VString(zhe + "/")).to_q_string(), zhe + "/");
    EXPECT_EQ(VDir::add_slash(VString("x" + zhe)).to_q_string(), "x" + zhe + "/");

    // A file name joined to such a folder lands inside it.
    folder("\xC3\xA9/x");
    // C3 A9 is the UTF-8 form of U+00E9, so this is the folder that e_acute names below.
    touch("\xC3\xA9/x/f.txt");
    EXPECT_EQ(texts(VDir::inq_full_filenames(VString(QString::fromStdString(root()) + "/" + e_acute + "/x"))),
              (Strings{at("\xC3\xA9/x/f.txt")}));
}

TEST_F(VDirTest, CanonicalNamesAndTheWorkingDirectory)
{
    folder("p/q");
    EXPECT_EQ(VDir::inq_abs_dir_name(at("p/q/../q/.")).to_std_string(), at("p/q/"));
    // A missing folder gives the same text as add_slash does for an empty name.
    EXPECT_EQ(VDir::inq_abs_dir_name(at("missing")).to_std_string(), "/");
    {
        WorkingDirectory cwd(at("p"));
        EXPECT_EQ(VDir::inq_working_directory().to_std_string(), at("p"));
        EXPECT_EQ(VDir::inq_abs_dir_name("q").to_std_string(), at("p/q/"));
        // The listing keeps the folder name as it was given and does not make it canonical.
        EXPECT_EQ(texts(VDir::inq_subdirectories(".")), (Strings{"./q"}));
    }
    // The result is the last component but one: p, not q.
    EXPECT_EQ(VDir::inq_child_directory(at("p/q")).to_std_string(), "p");
    EXPECT_TRUE(VDir::inq_child_directory("").inq_is_empty());
    // Fewer than two components: nothing is read outside the pieces.
    EXPECT_TRUE(VDir::inq_child_directory("/").inq_is_empty());
    EXPECT_TRUE(VDir::inq_child_directory(at("missing")).inq_is_empty());
    // The name resolves to "/" and so has too few components, like the case above.
    EXPECT_TRUE(VDir::inq_child_directory("/tmp/..").inq_is_empty());
}

// A substring test of the canonical names, not a containment test: a
// missing first folder gives "/", which occurs in every name.
TEST_F(VDirTest, IsSubdirectoryIsATextTest)
{
    folder("x");
    folder("a/x");
    folder("a/x/y");
    VString x(at("x")), ax(at("a/x")), axy(at("a/x/y")), missing(at("missing")), a(at("a"));
    EXPECT_TRUE(VDir::is_subdirectory(ax, axy));
    EXPECT_TRUE(VDir::is_subdirectory(ax, ax));
    EXPECT_FALSE(VDir::is_subdirectory(axy, ax));
    // <root>/x/ does not occur in <root>/a/x/, because the text of the root has to be followed
    // directly by /x/.
    EXPECT_FALSE(VDir::is_subdirectory(x, ax));
    EXPECT_TRUE(VDir::is_subdirectory(missing, a));
    // A folder whose canonical name holds the other's text counts, wherever
    // it lies: <root>/x/ occurs in <root>/q<root>/x/.
    folder("q" + root() + "/x");
    VString elsewhere(at("q" + root() + "/x"));
    EXPECT_TRUE(VDir::is_subdirectory(x, elsewhere));
}

}  // namespace
