/*
 * Tests temporary files against the real file system, in a scratch folder that TMPDIR points to
 * for each test. Constructing a ZTmpFile creates the file at once and holds it open until
 * get_wfile hands the stream to the caller or close drops it. The file itself stays on disk after
 * that. The later tests force name collisions, names that cannot be created and a missing folder
 * to check the retry, exception and fallback paths.
 */
#include "ZLibrary/Core/ZTmpFile.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZRandom.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZWFile.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string str(const ZUString& w)
{
    return QString(ZStringQt(w)).toStdString();
}

// A file that cannot be opened also reads as empty, so tests that expect empty content check that
// the file exists as well.
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    // lstat looks at a symbolic link itself and does not follow it, so a link with no target still
    // counts as existing.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Points the platform temporary folder at a scratch folder for the test.
class TmpFolderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        tmpdir.set(scratch.path());
        // Confirms that Qt has picked up the new folder. Otherwise the tests would create their
        // files in the real temporary folder.
        ASSERT_EQ(QDir::tempPath().toStdString(), QDir(QString::fromStdString(scratch.path())).path().toStdString());
    }

    // QDir brings the path into the form Qt uses, for example without a trailing slash, so it can
    // be compared as text with the paths of ZTmpFile.
    std::string folder() const { return QDir(QString::fromStdString(scratch.path())).path().toStdString(); }

    kytest::ScratchDir scratch;
    // Declared after scratch and therefore destroyed before it.
    kytest::EnvRestorer tmpdir{"TMPDIR"};
};

}  // namespace

TEST_F(TmpFolderFixture, TempFolderIsThePlatformOne)
{
    const ZFileLocation dir = ZTmpFile::get_temp_dir_path();
    EXPECT_TRUE(dir.inq_filename().strlen() == 0);
    // With position 0, rfind can only match at the very start, which makes this a prefix test.
    EXPECT_EQ(str(dir.inq_folder_path()).rfind(folder(), 0), 0u) << str(dir.inq_folder_path());
}

TEST_F(TmpFolderFixture, NamesAreUniqueAndWellFormed)
{
    // "jpg" and ".tmp" both end up with a single dot, and an empty extension adds none. Between
    // prefix and extension stand 20 digits or capital letters.
    const struct {
        const char* ext;
        const char* pattern;
    } cases[] = {
        {"jpg", "KYB-[0-9A-Z]{20}\\.jpg"},
        {".tmp", "KYB-[0-9A-Z]{20}\\.tmp"},
        {"", "KYB-[0-9A-Z]{20}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ext);
        ZTmpFile a(ZUString("KYB-"), ZUString(c.ext));
        ZTmpFile b(ZUString("KYB-"), ZUString(c.ext));
        const std::string na = str(a.location.inq_filename());
        const std::string nb = str(b.location.inq_filename());
        EXPECT_TRUE(std::regex_match(na, std::regex(c.pattern))) << na;
        EXPECT_TRUE(std::regex_match(nb, std::regex(c.pattern))) << nb;
        EXPECT_NE(na, nb);
        EXPECT_EQ(str(a.location.inq_path()), folder() + "/" + na);
        // The file must exist as soon as the object does, since creating it is what reserves the
        // name.
        EXPECT_TRUE(exists(str(a.location.inq_path())));
        EXPECT_TRUE(exists(str(b.location.inq_path())));
    }
}

TEST_F(TmpFolderFixture, FilenameCharactersCoverDigitsAndLetters)
{
    ZTmpFile t(ZUString("x"), ZUString("bin"));
    std::set<char> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string name = str(t.generate_filename(ZUString(""), ZUString("")));
        ASSERT_EQ(name.size(), 20u);
        seen.insert(name.begin(), name.end());
    }
    // 200 names of 20 characters make 4000 draws, about 111 for each of the 36 characters, so a
    // missing one points to a gap in the range and not to chance.
    EXPECT_EQ(seen.size(), 36u);
    EXPECT_EQ(str(t.generate_filename(ZUString("p"), ZUString(".e"))).size(), 1u + 20u + 2u);
}

TEST_F(TmpFolderFixture, FilesAreOwnerOnlyWhateverTheUmask)
{
    // A mask of 0 takes no permission away, so the owner-only mode must come from the way the file
    // is created. The mask belongs to the whole process and is restored right after the
    // constructor.
    const mode_t old_mask = ::umask(0);
    ZTmpFile t(ZUString("secret-"), ZUString("raw"));
    ::umask(old_mask);
    struct stat st;
    ASSERT_EQ(::stat(str(t.location.inq_path()).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // 07777 keeps the permission and special bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(0600));
}

TEST_F(TmpFolderFixture, HandedOutStreamWritesTheFile)
{
    std::string path;
    {
        ZTmpFile t(ZUString("w-"), ZUString("dat"));
        path = str(t.location.inq_path());
        std::unique_ptr<ZWFile> f = t.get_wfile();
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->is_open());
        // The stream is handed out once; after that the caller owns it and later requests get
        // null.
        EXPECT_FALSE(t.get_wfile());
        const unsigned char bytes[] = {'p', 'i', 'x', 0, 'e', 'l'};
        f->write_data(bytes, 6);
        f->close(true);
        t.close();   // nothing held: nothing happens
    }
    // The explicit length is needed because the text contains a NUL, where a plain literal would
    // be cut after "pix".
    EXPECT_EQ(read_all(path), std::string("pix\0el", 6));
}

TEST_F(TmpFolderFixture, CloseAndDestructionKeepTheFile)
{
    std::string closed_path;
    std::string held_path;
    {
        ZTmpFile closed(ZUString("c-"), ZUString(""));
        closed_path = str(closed.location.inq_path());
        closed.close();
        // close gives up the stream, so there is nothing left to hand out. A second close is
        // allowed and does nothing.
        EXPECT_FALSE(closed.get_wfile());
        closed.close();

        ZTmpFile held(ZUString("h-"), ZUString(""));
        held_path = str(held.location.inq_path());
    }
    EXPECT_TRUE(exists(closed_path));
    EXPECT_TRUE(exists(held_path));
    EXPECT_EQ(read_all(held_path), "");
}

TEST_F(TmpFolderFixture, GeneratePathMovesToANewFile)
{
    ZTmpFile t(ZUString("g-"), ZUString("a"));
    const std::string first = str(t.location.inq_path());
    // Moves location to a newly created file and leaves the first one on disk, empty. The stream
    // handed out next must belong to the new file, which the two reads at the end confirm.
    EXPECT_TRUE(t.generate_path(ZUString("g2-"), ZUString("b")));
    const std::string second = str(t.location.inq_path());
    EXPECT_NE(first, second);
    EXPECT_TRUE(exists(first));
    EXPECT_TRUE(exists(second));
    std::unique_ptr<ZWFile> f = t.get_wfile();
    ASSERT_TRUE(f);
    f->write_data(reinterpret_cast<const unsigned char*>("second"), 6);
    f->close(true);
    EXPECT_EQ(read_all(second), "second");
    EXPECT_EQ(read_all(first), "");
}

TEST_F(TmpFolderFixture, TakenNamesAndLinksAreNeverOpened)
{
    ZRandom& global = ZRandom::inq_global();
    // The tests share this global generator, so its state is copied here and put back once the
    // names have been drawn.
    const ZRandom saved = global;

    // Predict the first name drawn for a seed, then occupy it with a link
    // to a file that must stay untouched.
    global.set_seed(424242);
    ZTmpFile probe_owner(ZUString("probe-"), ZUString(""));
    // Seeds again because constructing probe_owner has already drawn a name. The next call then
    // gives the first name for this seed, with the same prefix and extension as the file created
    // later.
    global.set_seed(424242);
    const std::string taken = folder() + "/" + str(probe_owner.generate_filename(ZUString("L-"), ZUString("x")));
    const std::string victim = folder() + "/victim";
    {
        std::ofstream v(victim);
        v << "keep";
    }
    ASSERT_EQ(::symlink(victim.c_str(), taken.c_str()), 0);

    // With the same seed the constructor first tries the occupied name. It must refuse that name,
    // link or not, and go on to another one.
    global.set_seed(424242);
    ZTmpFile t(ZUString("L-"), ZUString("x"));
    global = saved;

    EXPECT_NE(str(t.location.inq_path()), taken);
    std::unique_ptr<ZWFile> f = t.get_wfile();
    ASSERT_TRUE(f);
    f->write_data(reinterpret_cast<const unsigned char*>("data"), 4);
    f->close(true);
    // Opening the link would have written "data" into this file.
    EXPECT_EQ(read_all(victim), "keep");
    EXPECT_EQ(read_all(str(t.location.inq_path())), "data");
}

TEST_F(TmpFolderFixture, NoFreeNameThrowsAfterAllAttempts)
{
    // Longer than any file name the folder accepts: every attempt fails.
    const std::string prefix(300, 'n');
    try {
        ZTmpFile t(ZUString(prefix.c_str()), ZUString("x"));
        FAIL() << "no exception: " << str(t.location.inq_path());
    } catch (const ZFileException& e) {
        // The exception carries the error id and the location of an attempted file, so a caller
        // can report both name and folder.
        EXPECT_EQ(e.error_id, static_cast<int>(ZFileException::tmp_file_failed));
        const std::string name = str(e.location.inq_filename());
        // The prefix consists only of the letter n, so it can go into the pattern without
        // escaping.
        EXPECT_TRUE(std::regex_match(name, std::regex(prefix + "[0-9A-Z]{20}\\.x"))) << name;
        EXPECT_EQ(str(e.location.inq_folder_path()).rfind(folder(), 0), 0u);
    }
}

TEST_F(TmpFolderFixture, MissingTempFolderFallsBackToTmp)
{
    // Qt reports no temporary folder when TMPDIR names none; the files must
    // not land in the current folder.
    const std::string missing = folder() + "/does-not-exist";
    // Replaces the value set by the fixture and must come before the constructor, which looks up
    // the folder.
    setenv("TMPDIR", missing.c_str(), 1);
    ZTmpFile t(ZUString("kytest-fallback-"), ZUString("x"));
    const std::string path = str(t.location.inq_path());
    EXPECT_TRUE(t.location.inq_is_absolute_path()) << path;
    EXPECT_EQ(path.rfind("/tmp/", 0), 0u) << path;
    EXPECT_TRUE(exists(path));
    // This file lies in /tmp, outside the scratch folder, so the test has to delete it itself.
    t.close();
    ::unlink(path.c_str());
    // The fallback must not create the missing folder either.
    EXPECT_FALSE(exists(missing));
}
