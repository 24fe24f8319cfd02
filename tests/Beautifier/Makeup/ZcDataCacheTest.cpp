// The shading data cache: one entry per shading name, shared.
#include "Beautifier/Makeup/ZcDataCache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ZcDataCacheTest, OneEntryPerShadingName)
{
    ZcDataCache cache;
    using F = FaceInfo;
    // Left and right three-quarter views share "female34"; both profiles
    // "femaleprofile"; a child's class ignores the gender.
    const auto left = cache.load_zc(F(F::GENDER_FEMALE, F::AGE_ADULT, F::ORIENT_LEFT), nullptr);
    const auto right = cache.load_zc(F(F::GENDER_FEMALE, F::AGE_ADULT, F::ORIENT_RIGHT), nullptr);
    const auto front = cache.load_zc(F(F::GENDER_FEMALE, F::AGE_ADULT, F::ORIENT_FRONT), nullptr);
    const auto profile = cache.load_zc(F(F::GENDER_FEMALE, F::AGE_ADULT, F::ORIENT_PROFILE_RIGHT), nullptr);
    const auto boy = cache.load_zc(F(F::GENDER_MALE, F::AGE_CHILD, F::ORIENT_FRONT), nullptr);
    const auto girl = cache.load_zc(F(F::GENDER_FEMALE, F::AGE_CHILD, F::ORIENT_FRONT), nullptr);
    ASSERT_TRUE(left && right && front && profile && boy && girl);
    EXPECT_EQ(left.get(), right.get());
    EXPECT_EQ(boy.get(), girl.get());
    EXPECT_NE(left.get(), front.get());
    EXPECT_NE(front.get(), profile.get());
    EXPECT_EQ(ZUString("female34"), left->inq_name());
    EXPECT_EQ(ZUString("femaleprofile"), profile->inq_name());
    EXPECT_EQ(ZUString("female"), front->inq_name());
    EXPECT_EQ(ZUString("child"), boy->inq_name());
    EXPECT_EQ(4, cache.inq_no_entries());
}

TEST(ZcDataCacheTest, ClearedEntriesLiveOnWhereHeld)
{
    ZcDataCache cache;
    const FaceInfo info(FaceInfo::GENDER_MALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_FRONT);
    const auto held = cache.load_zc(info, nullptr);
    cache.clear_cache();
    EXPECT_EQ(0, cache.inq_no_entries());
    EXPECT_EQ(ZUString("male"), held->inq_name());
    const auto again = cache.load_zc(info, nullptr);
    EXPECT_NE(held.get(), again.get());
}

TEST(ZcDataCacheTest, ConcurrentFirstRequestsShareOneEntry)
{
    ZcDataCache cache;
    const FaceInfo info(FaceInfo::GENDER_FEMALE, FaceInfo::AGE_ADULT, FaceInfo::ORIENT_FRONT);
    std::vector<std::shared_ptr<const ZcData>> got(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] { got[i] = cache.load_zc(info, nullptr); });
    for (auto& t : threads)
        t.join();
    for (const auto& g : got)
        EXPECT_EQ(got[0].get(), g.get());
    EXPECT_EQ(1, cache.inq_no_entries());
}
