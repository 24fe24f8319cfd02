/*
 * Checks that a directory iterator lists the plain files of one folder whose names match a
 * pattern, sorted by name and each with its folder. The fixture fills a scratch folder with files,
 * a subfolder and a symbolic link, and pattern() joins that folder and a filter into the location
 * an iterator is built from. Tests either drain the iterator through names_of or step it by hand.
 */
#include "ZLibrary/Core/ZDirectoryIterator.h"

#include "tests/TestSupport.h"
#include "tests/ZLibrary/Core/FileTestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using kyfiletest::loc;
using kyfiletest::u8;
using kyfiletest::write_bytes;

namespace {

// Takes the iterator by reference and leaves it at its end. The postfix step hands out the current
// entry before moving on, so the first name is not lost.
std::vector<std::string> names_of(ZDirectoryIterator& it)
{
    std::vector<std::string> out;
    while (!it.is_end())
        out.push_back(u8((it++).inq_filename()));
    return out;
}

class ZDirectoryIteratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        write_bytes(scratch.file("b.txt"), "b");
        write_bytes(scratch.file("A.txt"), "A");
        write_bytes(scratch.file(".hidden"), "h");
        write_bytes(scratch.file("photo.jpg"), "j");
        // The folder's name matches "*.txt", so its absence from the results comes from its type.
        // The file inside it would show up if subfolders were searched.
        ASSERT_EQ(::mkdir(scratch.file("sub.txt").c_str(), 0755), 0);
        write_bytes(scratch.file("sub.txt/inner.txt"), "i");
        // The link points to a regular file and still appears in none of the expected lists.
        ASSERT_EQ(::symlink(scratch.file("b.txt").c_str(), scratch.file("link.txt").c_str()), 0);
    }
    ZFileLocation pattern(const char* filter) const
    {
        // The filter travels in the filename part of the location, the folder in the rest.
        ZFileLocation p = loc(scratch.path(), true);
        p.set_filename(kyfiletest::zu(filter));
        return p;
    }

    kytest::ScratchDir scratch;
};

TEST_F(ZDirectoryIteratorTest, FilesOnlySortedByNameCaseSensitive)
{
    ZDirectoryIterator it(pattern("*"));
    // Order follows character codes: the dot comes before "A", and capitals come before small
    // letters.
    EXPECT_EQ(names_of(it), (std::vector<std::string>{".hidden", "A.txt", "b.txt", "photo.jpg"}));
    EXPECT_TRUE(it.is_end());
    EXPECT_TRUE((*it).inq_is_empty());
    // Stepping past the end is allowed and keeps returning an empty location.
    EXPECT_TRUE((++it).inq_is_empty());
}

TEST_F(ZDirectoryIteratorTest, NameFilter)
{
    ZDirectoryIterator txt(pattern("*.txt"));
    EXPECT_EQ(names_of(txt), (std::vector<std::string>{"A.txt", "b.txt"}));
    ZDirectoryIterator jpg(pattern("*.jpg"));
    EXPECT_EQ(names_of(jpg), (std::vector<std::string>{"photo.jpg"}));
    ZDirectoryIterator dotted(pattern("*.*"));
    EXPECT_EQ(names_of(dotted), (std::vector<std::string>{".hidden", "A.txt", "b.txt", "photo.jpg"}));
}

TEST_F(ZDirectoryIteratorTest, LocationsKeepThePatternFolder)
{
    ZDirectoryIterator it(pattern("*.txt"));
    const ZFileLocation first = *it;
    EXPECT_EQ(u8(first.inq_path()), scratch.file("A.txt"));
    // Prefix increment returns the new current location.
    const ZFileLocation second = ++it;
    EXPECT_EQ(u8(second.inq_path()), scratch.file("b.txt"));
    EXPECT_FALSE(it.is_end());
    // Postfix returns the current one, then drops it.
    const ZFileLocation last = it++;
    EXPECT_EQ(u8(last.inq_path()), scratch.file("b.txt"));
    EXPECT_TRUE(it.is_end());
}

TEST_F(ZDirectoryIteratorTest, ListingIsTakenOnce)
{
    ZDirectoryIterator it(pattern("*.txt"));
    // The folder changes after construction, yet the list does not. An entry may thus name a file
    // that is already gone, as b.txt is here.
    write_bytes(scratch.file("0-new.txt"), "n");
    ::unlink(scratch.file("b.txt").c_str());
    EXPECT_EQ(names_of(it), (std::vector<std::string>{"A.txt", "b.txt"}));
}

TEST_F(ZDirectoryIteratorTest, MissingFolderIsAtItsEnd)
{
    ZFileLocation p = loc(scratch.file("missing"), true);
    p.set_filename(kyfiletest::zu("*"));
    ZDirectoryIterator it(p);
    EXPECT_TRUE(it.is_end());
    EXPECT_TRUE((*it).inq_is_empty());
    EXPECT_TRUE((it++).inq_is_empty());
}

TEST_F(ZDirectoryIteratorTest, NonLatinNames)
{
    const std::string name = "\xCE\xA9-\xE2\x82\xAC.txt";
    write_bytes(scratch.file(name), "x");
    ZDirectoryIterator it(pattern("*.txt"));
    EXPECT_EQ(names_of(it), (std::vector<std::string>{"A.txt", "b.txt", name}));
}

}  // namespace
