/*
 * Checks how a path text is split into root, directory and filename, and how these parts are
 * edited and joined again. The root is a drive such as "D:" or a server such as "//srv", and a
 * directory that is not empty ends in a slash. Many tests edit one location step by step, so each
 * expectation depends on the calls before it. The last test moves the process-wide current
 * directory and has to put it back.
 */
#include "ZLibrary/Core/ZFileLocation.h"

#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/FileTestHelpers.h"

#include <gtest/gtest.h>

#include <QString>

#include <ostream>

#include <unistd.h>

using kyfiletest::u8;
using kyfiletest::zu;

namespace {

// The first two fields are the constructor's input, the other three the expected parts.
struct SplitCase {
    const char* path;
    bool is_folder;
    const char* root;
    const char* directory;
    const char* filename;
};

// Readable, stable test names under ctest.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << '"' << c.path << '"' << (c.is_folder ? " folder" : "");
}

class ZFileLocationSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ZFileLocationSplit, SplitsIntoRootDirectoryAndName)
{
    const SplitCase& c = GetParam();
    const ZFileLocation l(c.path, c.is_folder);
    EXPECT_EQ(u8(l.inq_root()), c.root) << c.path;
    EXPECT_EQ(u8(l.inq_directory()), c.directory) << c.path;
    EXPECT_EQ(u8(l.inq_filename()), c.filename) << c.path;
}

// The folder flag decides where the last component goes: "/Users" as a file gives directory "/"
// and name "Users", as a folder directory "/Users/" and no name. A closing slash has the same
// effect without the flag. "D:y.txt" has a root but no directory, a doubled slash inside a path is
// kept, and "//" without a server name leaves all three parts empty.
INSTANTIATE_TEST_SUITE_P(
    Paths, ZFileLocationSplit,
    ::testing::Values(SplitCase{"photo.jpg", false, "", "", "photo.jpg"},
                      SplitCase{"/Users/a/photo.jpg", false, "", "/Users/a/", "photo.jpg"},
                      SplitCase{"/Users", false, "", "/", "Users"},
                      SplitCase{"/Users", true, "", "/Users/", ""},
                      SplitCase{"models/face/", false, "", "models/face/", ""},
                      SplitCase{"D:/x/y.txt", false, "D:", "/x/", "y.txt"},
                      SplitCase{"D:y.txt", false, "D:", "", "y.txt"},
                      SplitCase{"//srv/share/f", false, "//srv", "/share/", "f"},
                      SplitCase{"//srv", false, "//srv", "", ""},
                      SplitCase{"//", false, "", "", ""},
                      SplitCase{"a//b", false, "", "a//", "b"},
                      SplitCase{"", false, "", "", ""},
                      SplitCase{"/", false, "", "/", ""},
                      SplitCase{"/", true, "", "/", ""}));

TEST(ZFileLocation, PathRoundTripsThroughSplit)
{
    // These texts survive splitting and joining unchanged. "//" could not be in the list, since it
    // splits into empty parts and the slashes are gone.
    for (const char* p : {"photo.jpg", "/Users/a/photo.jpg", "D:/x/y.txt", "D:y.txt", "//srv/share/f",
                          "a//b", "models/face/"}) {
        const ZFileLocation l(p, false);
        EXPECT_EQ(u8(l.inq_path()), p);
        const ZFileLocation again(l.inq_path(), false);
        EXPECT_TRUE(again == l) << p;
    }
}

TEST(ZFileLocation, PathInsertsSeparatorOnlyAfterServer)
{
    ZFileLocation srv;
    // The server is given without slashes; the root adds them and becomes "//srv".
    srv.set_server(zu("srv"));
    srv.set_directory(zu("share"));
    srv.set_filename(zu("f"));
    // The directory is stored as "share/", with no slash in front. Joining adds one, as
    // "//srvshare/f" would name a different server.
    EXPECT_EQ(u8(srv.inq_path()), "//srv/share/f");
    EXPECT_EQ(u8(srv.inq_folder_path()), "//srv/share");
    // Split again, the inserted separator now belongs to the folder.
    const ZFileLocation again(srv.inq_path(), false);
    EXPECT_EQ(u8(again.inq_directory()), "/share/");

    ZFileLocation drive;
    drive.set_drive(L'D');
    drive.set_directory(zu("x"));
    drive.set_filename(zu("f"));
    // No slash is added after a drive, because "D:x/f" is a valid path relative to the drive's
    // current folder and "D:/x/f" would mean something else.
    EXPECT_EQ(u8(drive.inq_path()), "D:x/f");
    EXPECT_EQ(drive.inq_drive(), L'D');
    EXPECT_EQ(u8(drive.inq_server()), "");
    // Zero stands for no drive when the root is a server.
    EXPECT_EQ(srv.inq_drive(), 0);
    EXPECT_EQ(u8(srv.inq_server()), "srv");

    // An empty server clears the whole root instead of leaving a bare "//".
    srv.set_server(ZUString());
    EXPECT_EQ(u8(srv.inq_root()), "");
}

TEST(ZFileLocation, FolderPath)
{
    // The closing slash is dropped from a folder path except here, where dropping it would leave
    // nothing.
    EXPECT_EQ(u8(ZFileLocation("/", true).inq_folder_path()), "/");
    EXPECT_EQ(u8(ZFileLocation("/a/b/", false).inq_folder_path()), "/a/b");
    EXPECT_EQ(u8(ZFileLocation("/a/b/c.txt", false).inq_folder_path()), "/a/b");
    EXPECT_EQ(u8(ZFileLocation().inq_folder_path()), "");
    EXPECT_EQ(u8(ZFileLocation("", false).inq_folder_path()), "");
}

TEST(ZFileLocation, DisplayPath)
{
    EXPECT_EQ(u8(ZFileLocation("/a/b/c.txt", false).inq_display_path()), "c.txt - /a/b/");
    // The root is shown with the folder, after the name.
    EXPECT_EQ(u8(ZFileLocation("D:/x/c", false).inq_display_path()), "c - D:/x/");
}

TEST(ZFileLocation, ExtensionAndNameWithoutExtension)
{
    struct Case { const char* name; const char* ext; const char* stem; };
    // The extension runs from the last dot to the end and includes that dot, even when it is the
    // first or last character. So ".profile" is all extension with an empty stem, and stem plus
    // extension gives the name again in each case.
    const Case cases[] = {{".profile", ".profile", ""},
                          {"archive.tar.gz", ".gz", "archive.tar"},
                          {"README", "", "README"},
                          {"photo.JPG", ".JPG", "photo"},
                          {"trailing.", ".", "trailing"}};
    for (const Case& c : cases) {
        // The folder has a dot of its own, so "README" would get a wrong extension if the search
        // left the filename.
        const ZFileLocation l((std::string("/d.x/") + c.name).c_str(), false);
        EXPECT_EQ(u8(l.inq_extension()), c.ext) << c.name;
        EXPECT_EQ(u8(l.inq_filename_no_ext()), c.stem) << c.name;
    }
    // The dot of a folder does not count.
    EXPECT_EQ(u8(ZFileLocation("old.dir/name", false).inq_extension()), "");
}

TEST(ZFileLocation, SetExtensionAndStrip)
{
    ZFileLocation a("/p/a.jpg", false);
    a.set_extension(zu("png"));
    EXPECT_EQ(u8(a.inq_path()), "/p/a.png");
    // The dot is added when missing and not doubled when given.
    a.set_extension(zu(".tif"));
    EXPECT_EQ(u8(a.inq_path()), "/p/a.tif");
    // An empty extension removes the old one together with its dot.
    a.set_extension(ZUString());
    EXPECT_EQ(u8(a.inq_path()), "/p/a");
    a.set_extension(zu("kyw"));
    a.strip_extension();
    EXPECT_EQ(u8(a.inq_filename()), "a");
    // Without an extension this changes nothing, so repeated calls are harmless.
    a.strip_extension();
    EXPECT_EQ(u8(a.inq_filename()), "a");
    a.set_extension_q(QStringLiteral("jpg"));
    EXPECT_EQ(u8(a.inq_filename()), "a.jpg");
}

TEST(ZFileLocation, DirectorySetters)
{
    ZFileLocation l("/a/f", false);
    // The slash at the joint is not doubled: "/a/" and "/x" give "/a/x/".
    l.append_directory(zu("/x"));
    EXPECT_EQ(u8(l.inq_directory()), "/a/x/");
    l.append_directory(zu("y/z"));
    EXPECT_EQ(u8(l.inq_directory()), "/a/x/y/z/");
    l.append_directory(zu("w/"));
    EXPECT_EQ(u8(l.inq_directory()), "/a/x/y/z/w/");
    EXPECT_EQ(u8(l.inq_filename()), "f");

    ZFileLocation rel;
    rel.append_directory(zu("sub"));
    EXPECT_EQ(u8(rel.inq_directory()), "sub/");
    EXPECT_FALSE(rel.inq_is_absolute_path());
    ZFileLocation empty;
    // Even an empty text is closed with a slash, so an empty location becomes the root folder "/"
    // and is no longer relative.
    empty.append_directory(ZUString());
    EXPECT_EQ(u8(empty.inq_directory()), "/");

    ZFileLocation s;
    s.set_directory(ZUString());
    EXPECT_EQ(u8(s.inq_directory()), "/");
    // Setting replaces the directory, where appending extends it; the closing slash is added in
    // both.
    s.set_directory(zu("/q/r"));
    EXPECT_EQ(u8(s.inq_directory()), "/q/r/");
    EXPECT_TRUE(s.inq_is_absolute_path());
    s.set_directory_q(QStringLiteral("/m/"));
    EXPECT_EQ(u8(s.inq_directory()), "/m/");
    s.append_directory_q(QStringLiteral("n"));
    EXPECT_EQ(u8(s.inq_directory()), "/m/n/");
}

TEST(ZFileLocation, CoerceAndUncoerce)
{
    ZFileLocation l("/a/b", false);
    // Moves the filename to the end of the directory; uncoerce_dir below does the reverse, taking
    // the last folder back as the name.
    l.coerce_dir();
    EXPECT_EQ(u8(l.inq_directory()), "/a/b/");
    EXPECT_EQ(u8(l.inq_filename()), "");
    l.coerce_dir();  // no name: unchanged
    EXPECT_EQ(u8(l.inq_directory()), "/a/b/");
    l.uncoerce_dir();
    EXPECT_EQ(u8(l.inq_directory()), "/a/");
    EXPECT_EQ(u8(l.inq_filename()), "b");
    l.uncoerce_dir();
    EXPECT_EQ(u8(l.inq_directory()), "/");
    EXPECT_EQ(u8(l.inq_filename()), "a");

    ZFileLocation rel("a/", false);
    // With a single relative component there is no earlier slash to split at, so the location
    // stays as it was.
    rel.uncoerce_dir();
    EXPECT_EQ(u8(rel.inq_directory()), "a/");
    EXPECT_EQ(u8(rel.inq_filename()), "");
    ZFileLocation none;
    none.uncoerce_dir();
    EXPECT_TRUE(none.inq_is_empty());
}

TEST(ZFileLocation, SetParentDirectory)
{
    ZFileLocation l("/a/b/f.txt", false);
    // Drops the last folder and returns true. At "/" it returns false and changes nothing, which
    // lets a loop climb until the root. The filename is kept, so the location then names a file of
    // that name in the parent folder.
    EXPECT_TRUE(l.set_parent_directory());
    EXPECT_EQ(u8(l.inq_directory()), "/a/");
    EXPECT_TRUE(l.set_parent_directory());
    EXPECT_EQ(u8(l.inq_directory()), "/");
    EXPECT_FALSE(l.set_parent_directory());
    EXPECT_EQ(u8(l.inq_directory()), "/");
    EXPECT_EQ(u8(l.inq_filename()), "f.txt");

    ZFileLocation rel("x/y/", false);
    EXPECT_TRUE(rel.set_parent_directory());
    EXPECT_EQ(u8(rel.inq_directory()), "x/");
    // A relative folder of one component has no parent this location can
    // name: unchanged, whatever the length of the component.
    EXPECT_FALSE(rel.set_parent_directory());
    EXPECT_EQ(u8(rel.inq_directory()), "x/");
    ZFileLocation rel2("ab/", false);
    EXPECT_FALSE(rel2.set_parent_directory());
    EXPECT_EQ(u8(rel2.inq_directory()), "ab/");
    ZFileLocation none;
    EXPECT_FALSE(none.set_parent_directory());
}

TEST(ZFileLocation, EqualityIgnoresCase)
{
    // Paths that differ only in letter case are equal here, even on a file system that keeps such
    // files apart.
    EXPECT_TRUE(ZFileLocation("/Users/A/Photo.JPG", false) == ZFileLocation("/users/a/photo.jpg", false));
    EXPECT_FALSE(ZFileLocation("/Users/A/Photo.JPG", false) == ZFileLocation("/users/b/photo.jpg", false));
    // Parts are compared separately, not the joined path.
    EXPECT_FALSE(ZFileLocation("/a/b", false) == ZFileLocation("/a/b", true));
    EXPECT_TRUE(ZFileLocation() == ZFileLocation("", false));
    EXPECT_TRUE(ZFileLocation("/a", false) != ZFileLocation("/b", false));
}

TEST(ZFileLocation, Suffixes)
{
    ZFileLocation l("/p/photo.jpg", false);
    // The suffix goes between stem and extension; with no extension it simply ends the name.
    l.add_filename_suffix(zu("_2"));
    EXPECT_EQ(u8(l.inq_filename()), "photo_2.jpg");
    ZFileLocation n("/p/README", false);
    n.add_filename_suffix(zu("_2"));
    EXPECT_EQ(u8(n.inq_filename()), "README_2");
    ZFileLocation e("/p/", false);
    e.add_filename_suffix(zu("x"));
    EXPECT_EQ(u8(e.inq_filename()), "x");

    ZFileLocation b("/p/t.tif", false);
    // Unlike add_filename_suffix, this adds its character after the extension, so by the last-dot
    // rule the extension is now ".tif~" and no longer ".tif".
    b.add_backup_file_suffix();
    EXPECT_EQ(u8(b.inq_filename()), "t.tif~");
    ZFileLocation w("/p/t.tif", false);
    w.add_new_file_suffix();
    EXPECT_EQ(u8(w.inq_filename()), "t.tif+");
}

TEST(ZFileLocation, CopyMoveAndClear)
{
    ZFileLocation a("//srv/share/f.txt", false);
    ZFileLocation b(a);
    EXPECT_TRUE(b == a);
    b.set_filename(zu("g"));
    EXPECT_EQ(u8(a.inq_filename()), "f.txt");  // independent copies

    // After the move b is not read again; its contents are no longer something to rely on.
    ZFileLocation c(std::move(b));
    EXPECT_EQ(u8(c.inq_path()), "//srv/share/g");

    ZFileLocation d;
    d = a;
    EXPECT_EQ(u8(d.inq_path()), "//srv/share/f.txt");
    d = d;
    EXPECT_EQ(u8(d.inq_path()), "//srv/share/f.txt");
    const ZFileLocation e("/x/y", false);
    // A const object cannot bind to a move assignment's non-const parameter, so std::move has no
    // effect on the source.
    d = std::move(e);
    EXPECT_EQ(u8(d.inq_path()), "/x/y");
    EXPECT_EQ(u8(e.inq_path()), "/x/y");  // the const source is copied

    d.clear();
    EXPECT_TRUE(d.inq_is_empty());
    EXPECT_EQ(u8(d.inq_path()), "");
}

TEST(ZFileLocation, ConstructorsConvertText)
{
    // Bytes are Latin-1: 0xE9 is one character.
    const ZFileLocation latin("/p/caf\xE9", false);
    EXPECT_EQ(latin.inq_filename().inq_nchars(), 4);
    EXPECT_EQ(latin.inq_filename().inq_char_at(3), 0xE9);

    const ZFileLocation q(QString::fromUtf8("/p/\xE2\x82\xAC\xF0\x9F\x98\x80.txt"), false);
    // The euro sign, one emoji and ".txt" make 1 + 1 + 4 = 6 characters. QString stores the emoji
    // as two UTF-16 units, so counting those would give 7.
    EXPECT_EQ(q.inq_filename().inq_nchars(), 6);
    EXPECT_EQ(q.inq_filename().inq_char_at(0), 0x20AC);
    EXPECT_EQ(q.inq_filename().inq_char_at(1), 0x1F600);
    EXPECT_EQ(u8(q.inq_extension()), ".txt");

    // The cast selects the constructor for char text. A null text gives an empty location even
    // with the folder flag set, not "/".
    const ZFileLocation null_text(static_cast<const char*>(nullptr), true);
    EXPECT_TRUE(null_text.inq_is_empty());

    ZFileLocation f;
    f.set_filename_q(QString::fromUtf8("\xCE\xA9.png"));
    EXPECT_EQ(u8(f.inq_filename()), "\xCE\xA9.png");
    f.set_server_q(QStringLiteral("host"));
    EXPECT_EQ(u8(f.inq_root()), "//host");
}

TEST(ZFileLocation, CurrentDirectoryWithNonLatinName)
{
    kytest::ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    const std::string sub = scratch.file("\xCE\xA9mega-\xE2\x82\xAC");
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);

    char saved[4096];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);

    ZFileLocation::set_current_directory(kyfiletest::zu(sub));
    const ZFileLocation cur = ZFileLocation::inq_current_directory();
    char now[4096];
    ASSERT_NE(::getcwd(now, sizeof now), nullptr);
    // Returns before the checks, so the rest of the process does not stay in the scratch folder
    // and the later step starts from a known place.
    ASSERT_EQ(::chdir(saved), 0);

    // getcwd reports a path with symbolic links resolved, so this equality needs a scratch path
    // without any.
    EXPECT_EQ(std::string(now), sub);
    // The name comes back as the characters it has, not as its UTF-8 bytes.
    EXPECT_EQ(u8(cur.inq_path()), sub);
    // The current folder's own name comes back as the filename, not as part of the directory. Code
    // that wants to append a file name must call coerce_dir first.
    EXPECT_EQ(u8(cur.inq_filename()), "\xCE\xA9mega-\xE2\x82\xAC");

    // A folder that does not exist leaves the current directory alone.
    ZFileLocation::set_current_directory(kyfiletest::zu(scratch.file("missing")));
    char after[4096];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_EQ(std::string(after), std::string(saved));
}

}  // namespace
