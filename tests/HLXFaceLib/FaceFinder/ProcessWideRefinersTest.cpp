// The process-wide lip finder and mouth-closed classifier: empty until one
// is published, cleared by an empty reference, and a replaced instance kept
// alive by the copies taken before.
#include "HLXFaceLib/FaceFinder/MouthClosedClassifierBase.h"
#include "HLXFaceLib/FaceFinder/VLipFinderBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace HLXFaceLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VString;

namespace {

// Moves every point by a fixed step; counts its calls.
class ShiftingLipFinder : public VLipFinderBase
{
public:
    explicit ShiftingLipFinder(double step) : step(step) {}
    bool init(const VString&) override { return true; }
    VPoint2DVec find_lip_contours(const VImage&, const VPoint2DVec& points, bool) override
    {
        ++calls;
        VPoint2DVec out = points;
        for (unsigned i = 0; i < out.inq_no_points(); ++i)
            out[i] = VPoint2D(out[i].x + step, out[i].y);
        return out;
    }
    double step;
    std::atomic<int> calls{0};
};

class FixedMouthClassifier : public MouthClosedClassifierBase
{
public:
    explicit FixedMouthClassifier(bool closed) : closed(closed) {}
    bool init(const VString&) override { return true; }
    bool inq_mouth_closed(const VPoint2DVec&, const VImage&) const override { return closed; }
    bool closed;
};

// Leaves both instances empty for the next test.
class ProcessWideRefiners : public ::testing::Test
{
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        VLipFinderBase::set_global(nullptr);
        MouthClosedClassifierBase::set_global(nullptr);
    }
};

}  // namespace

TEST_F(ProcessWideRefiners, EmptyUntilPublishedAndClearedByEmptyReference)
{
    EXPECT_EQ(VLipFinderBase::inq_global(), nullptr);
    EXPECT_EQ(MouthClosedClassifierBase::inq_global(), nullptr);

    auto finder = std::make_shared<ShiftingLipFinder>(2.0);
    auto classifier = std::make_shared<FixedMouthClassifier>(true);
    VLipFinderBase::set_global(finder);
    MouthClosedClassifierBase::set_global(classifier);
    EXPECT_EQ(VLipFinderBase::inq_global().get(), finder.get());
    EXPECT_EQ(MouthClosedClassifierBase::inq_global().get(), classifier.get());
    // The process-wide instance is one more owner.
    EXPECT_EQ(finder.use_count(), 2);

    VLipFinderBase::set_global(nullptr);
    EXPECT_EQ(VLipFinderBase::inq_global(), nullptr);
    // Clearing one leaves the other.
    EXPECT_EQ(MouthClosedClassifierBase::inq_global().get(), classifier.get());
    MouthClosedClassifierBase::set_global(std::shared_ptr<MouthClosedClassifierBase>());
    EXPECT_EQ(MouthClosedClassifierBase::inq_global(), nullptr);
    EXPECT_EQ(finder.use_count(), 1);
}

TEST_F(ProcessWideRefiners, ReplacedInstanceLivesWhileACopyIsHeld)
{
    std::weak_ptr<VLipFinderBase> first_alive;
    {
        auto first = std::make_shared<ShiftingLipFinder>(1.0);
        first_alive = first;
        VLipFinderBase::set_global(std::move(first));
    }
    std::shared_ptr<VLipFinderBase> taken = VLipFinderBase::inq_global();
    VLipFinderBase::set_global(std::make_shared<ShiftingLipFinder>(5.0));
    ASSERT_FALSE(first_alive.expired());

    // The copy still answers as the first finder did.
    const VPoint2DVec moved = taken->find_lip_contours(VImage(4, 4, 3), VPoint2DVec(std::vector<VPoint2D>{VPoint2D(3, 4)}), true);
    ASSERT_EQ(moved.inq_no_points(), 1u);
    EXPECT_EQ(moved[0].x, 4.0);
    // And the published one is the replacement.
    const VPoint2DVec now = VLipFinderBase::inq_global()->find_lip_contours(VImage(4, 4, 3), VPoint2DVec(std::vector<VPoint2D>{VPoint2D(3, 4)}), true);
    EXPECT_EQ(now[0].x, 8.0);

    taken.reset();
    EXPECT_TRUE(first_alive.expired());
}

TEST_F(ProcessWideRefiners, ReadersOnManyThreadsWhileTheInstanceIsReplaced)
{
    // Readers take copies while one thread keeps publishing new classifiers;
    // every copy taken is whole (either empty or a live classifier).
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop.load()) {
                auto c = MouthClosedClassifierBase::inq_global();
                if (c && !c->inq_mouth_closed(VPoint2DVec(), VImage()))
                    ++bad;
            }
        });
    for (int i = 0; i < 2000; ++i)
        MouthClosedClassifierBase::set_global(i % 3 == 2 ? nullptr : std::make_shared<FixedMouthClassifier>(true));
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(bad.load(), 0);
}
