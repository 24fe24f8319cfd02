#include "ZLibrary/Core/ZTmpPath.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <regex>
#include <string>
#include <sys/stat.h>

namespace {

std::string str(const ZUString& w)
{
    return QString(ZStringQt(w)).toStdString();
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

class TmpPathFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.ok());
        tmpdir.set(scratch.path());
    }

    kytest::ScratchDir scratch;
    kytest::EnvRestorer tmpdir{"TMPDIR"};
};

}  // namespace

TEST_F(TmpPathFixture, ReservesAnEmptyPrivateFile)
{
    ZTmpPath p(ZUString("KYB-"));
    const std::string path = str(p.location.inq_path());
    EXPECT_TRUE(std::regex_match(str(p.location.inq_filename()), std::regex("KYB-[0-9A-Z]{20}\\.tmp")));
    EXPECT_EQ(path.rfind(QDir(QString::fromStdString(scratch.path())).path().toStdString(), 0), 0u);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(0600));
    EXPECT_FALSE(p.delete_on_destroy);

    ZTmpPath q(ZUString("KYB-"), ZUString("jpg"));
    EXPECT_TRUE(std::regex_match(str(q.inq_location().inq_filename()), std::regex("KYB-[0-9A-Z]{20}\\.jpg")));
    EXPECT_NE(str(q.location.inq_path()), path);
}

TEST_F(TmpPathFixture, DestructionDeletesOnlyWhenAsked)
{
    std::string kept;
    std::string removed;
    {
        ZTmpPath keep(ZUString("k-"));
        kept = str(keep.location.inq_path());
        ZTmpPath drop(ZUString("d-"), ZUString("bin"));
        drop.set_delete_on_destroy(true);
        EXPECT_TRUE(drop.inq_delete_on_destroy());
        removed = str(drop.location.inq_path());
        EXPECT_TRUE(exists(removed));
    }
    EXPECT_TRUE(exists(kept));
    EXPECT_FALSE(exists(removed));
}

TEST_F(TmpPathFixture, DeleteFileRemovesIt)
{
    ZTmpPath p(ZUString("x-"));
    const std::string path = str(p.location.inq_path());
    EXPECT_TRUE(p.delete_file());
    EXPECT_FALSE(exists(path));
    EXPECT_FALSE(p.delete_file());
    p.delete_on_destroy = true;   // nothing left to delete: no harm
}

TEST_F(TmpPathFixture, UnusableNameThrows)
{
    const std::string prefix(300, 'q');
    EXPECT_THROW(ZTmpPath(ZUString(prefix.c_str())), ZFileException);
}
