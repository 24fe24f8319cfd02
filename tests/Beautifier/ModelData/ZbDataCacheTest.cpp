#include "Beautifier/ModelData/ZbDataCache.h"

#include "Beautifier/MarkupData.h"
#include "tests/Beautifier/ModelData/ZbFixtureScript.h"
#include "tests/ZLibrary/Core/ZKVDTestSupport.h"

#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileException.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using kvdtest::narrow;

class ZbDataCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixtures.isValid());
        if (!zbtest::run_fixture_script(fixtures.path())) {
            if (std::getenv("CI"))
                FAIL() << "the Python fixture script did not run";
            KYTEST_REQUIRE(false, "no Python for the fixture script");
        }
        ASSERT_TRUE(data.isValid());
    }

    // Copies a fixture in as the model of a face class.
    bool install(const char* fixture, const FaceInfo& info)
    {
        const QString target = data.path() + "/" + QString::fromStdString(narrow(info.inq_model_name())) + ".zb";
        QFile::remove(target);
        return QFile::copy(fixtures.path() + "/" + fixture + ".zb", target);
    }

    ZFileLocation folder() const { return ZFileLocation(data.path().toStdString().c_str(), true); }

    QTemporaryDir fixtures;
    QTemporaryDir data;
};

const FaceInfo s_female;
const FaceInfo s_male_left(FaceInfo::GENDER_MALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_LEFT);

TEST_F(ZbDataCacheTest, OneObjectPerClassUntilCleared)
{
    ASSERT_TRUE(install("full", s_female));
    ASSERT_TRUE(install("end48", s_male_left));
    ZbDataCache cache(folder());
    const std::shared_ptr<ZbData> a = cache.load_zb(s_female);
    ASSERT_TRUE(a);
    EXPECT_EQ(cache.load_zb(FaceInfo(FaceInfo::GENDER_FEMALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_FRONT)), a);
    EXPECT_EQ(cache.inq_no_loads(), 1);
    EXPECT_EQ(a->point_set, 0);
    EXPECT_TRUE(a->eyelids != nullptr);

    const std::shared_ptr<ZbData> b = cache.load_zb(s_male_left);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->point_set, 1);
    EXPECT_FALSE(b->has_extra_areas);
    EXPECT_EQ(cache.inq_no_loads(), 2);

    cache.clear_cache();
    const std::shared_ptr<ZbData> c = cache.load_zb(s_female);
    EXPECT_NE(c, a);
    EXPECT_EQ(cache.inq_no_loads(), 3);
    // The data handed out before lives on.
    ASSERT_TRUE(a->markup);
    EXPECT_EQ(a->markup->inq_no_points(), 3);
}

TEST_F(ZbDataCacheTest, ConcurrentFirstRequestsReadOnce)
{
    ASSERT_TRUE(install("largest_maps", s_female));
    ZbDataCache cache(folder());
    std::vector<std::shared_ptr<ZbData>> got(8);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i]() {
            ++ready;
            while (ready < int(got.size()))
                std::this_thread::yield();
            got[i] = cache.load_zb(s_female);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(cache.inq_no_loads(), 1);
    for (const auto& g : got) {
        ASSERT_TRUE(g);
        EXPECT_EQ(g, got[0]);
    }
}

TEST_F(ZbDataCacheTest, FailedReadsKeepNothing)
{
    ZbDataCache cache(folder());
    const std::string missing = narrow(cache.inq_location(s_female).inq_path());
    try {
        cache.load_zb(s_female);
        ADD_FAILURE() << "loaded";
    } catch (const ZFileException& e) {
        EXPECT_EQ(narrow(e.get_description()), "ZFileException: Missing file: " + missing);
    }
    ASSERT_TRUE(install("triangle_outside", s_female));
    EXPECT_THROW(cache.load_zb(s_female), ZFileException);
    ASSERT_TRUE(install("full", s_female));
    EXPECT_TRUE(cache.load_zb(s_female));
    EXPECT_EQ(cache.inq_no_loads(), 3);
}

TEST(ZbDataCache, GlobalCacheReadsTheAppDataFolder)
{
    ZbDataCache& a = ZbDataCache::inq_global();
    EXPECT_EQ(&a, &ZbDataCache::inq_global());
    ZFileLocation expected = ZDataPath::inq_app_folder_path();
    expected.append_directory(ZUString("data"));
    expected.set_filename(ZUString("childprofileright.zb"));
    const FaceInfo child(FaceInfo::GENDER_MALE, FaceInfo::AGE_CHILD, FaceInfo::ORIENT_PROFILE_RIGHT);
    EXPECT_EQ(narrow(a.inq_location(child).inq_path()), narrow(expected.inq_path()));
}

}  // namespace
