// The detector pool: one detector per caller at a time, kept and lent again
// (a second detector only while the first is out), a folder without a bank
// refused each time with nothing kept, a lease that outlives its pool, and
// a lent detector brought back to the state of a new one. Then the reuse
// itself: a detector that searched another photograph, given the same
// picture object holding a new one, finds exactly what a new detector
// finds; one OpenCV thread or all of them find the same.
#include "HLXFaceLib/Detection/VFaceDetectorPool.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"

#include "HLXVisionLib/Base/VException.h"
#include "tests/HLXFaceLib/Detection/FaceDetectorTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>

#include <QTemporaryDir>

#include <memory>
#include <string>
#include <vector>

using HLXFaceLib::VFaceDetectorPool;
using HLXFaceLib::VFaceResult;
using HLXFaceLib::VMultiViewFaceDLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VString;
using namespace facedetect;

namespace {

VImage picture_of(const Mark& m)
{
    return VImage(cv::imread(path_of(m), cv::IMREAD_COLOR), true);
}

// Every field of two search answers, face by face.
void expect_same(const std::vector<VFaceResult>& a, const std::vector<VFaceResult>& b, const std::string& what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(a[i] == b[i]) << what << ", face " << i << ": centre (" << a[i].rect.center.x << ", "
                                  << a[i].rect.center.y << ") against (" << b[i].rect.center.x << ", "
                                  << b[i].rect.center.y << "), faciness " << a[i].faciness << " against "
                                  << b[i].faciness;
    }
}

// OpenCV's thread count for one scope.
struct Threads {
    int before = cv::getNumThreads();
    explicit Threads(int n) { cv::setNumThreads(n); }
    ~Threads() { cv::setNumThreads(before); }
};

}  // namespace

TEST(VFaceDetectorPool, LendsEachDetectorToOneCallerAndKeepsIt)
{
    REQUIRE_BANK();
    VFaceDetectorPool pool{VString(data_dir())};
    EXPECT_EQ(pool.inq_no_made(), 0);
    const VMultiViewFaceDLib* first = nullptr;
    {
        VFaceDetectorPool::Lease lease = pool.acquire();
        ASSERT_TRUE(lease);
        first = lease.get();
        EXPECT_GT(lease->inq_no_filters(), 0);
        EXPECT_EQ(pool.inq_no_made(), 1);
        EXPECT_EQ(pool.inq_no_idle(), 0);
    }
    EXPECT_EQ(pool.inq_no_idle(), 1);
    {
        // The kept detector comes back; a second caller meanwhile gets a
        // detector of its own.
        VFaceDetectorPool::Lease again = pool.acquire();
        EXPECT_EQ(again.get(), first);
        VFaceDetectorPool::Lease other = pool.acquire();
        ASSERT_TRUE(other);
        EXPECT_NE(other.get(), again.get());
        EXPECT_EQ(pool.inq_no_made(), 2);
        // A moved lease gives its detector back once.
        VFaceDetectorPool::Lease moved = std::move(other);
        EXPECT_FALSE(other);
        EXPECT_TRUE(moved);
    }
    EXPECT_EQ(pool.inq_no_idle(), 2);
    EXPECT_EQ(pool.inq_no_made(), 2);
}

TEST(VFaceDetectorPool, AFolderWithoutABankIsRefusedEachTime)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    VFaceDetectorPool pool{VString(empty.path().toStdString())};
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(pool.acquire(), HLXVisionLib::VException) << attempt;
        EXPECT_EQ(pool.inq_no_made(), 0);
        EXPECT_EQ(pool.inq_no_idle(), 0);
    }
}

TEST(VFaceDetectorPool, ALeaseOutlivesItsPool)
{
    REQUIRE_BANK();
    auto pool = std::make_unique<VFaceDetectorPool>(VString(data_dir()));
    VFaceDetectorPool::Lease lease = pool->acquire();
    ASSERT_TRUE(lease);
    pool.reset();
    // The detector is still the caller's, and its end frees it.
    EXPECT_GT(lease->inq_no_filters(), 0);
    EXPECT_TRUE(lease->find_faces_simple(VImage()).empty());
}

TEST(VFaceDetectorPool, ALentDetectorStartsAsANewOne)
{
    REQUIRE_BANK();
    const std::string path = path_of(astronaut_mark);
    KYTEST_REQUIRE(!path.empty(), "no python3-skimage");
    const VImage image = picture_of(astronaut_mark);
    VFaceDetectorPool pool{VString(data_dir())};
    bool boxes_when_new = false;
    {
        VFaceDetectorPool::Lease lease = pool.acquire();
        boxes_when_new = lease->inq_has_face_boxes();
        EXPECT_EQ(lease->inq_remembered_face_size(), 0);
        lease->find_face_from_click(image, astronaut_mark.middle(), 0, nullptr);
        EXPECT_GT(lease->inq_remembered_face_size(), 0);
        lease->set_max_search_pixels(1000.0);
        lease->set_face_boxes(false);
    }
    VFaceDetectorPool::Lease lease = pool.acquire();
    ASSERT_EQ(pool.inq_no_made(), 1);
    EXPECT_EQ(lease->inq_remembered_face_size(), 0);
    EXPECT_EQ(lease->inq_max_search_pixels(), VMultiViewFaceDLib::s_default_max_search_pixels);
    EXPECT_EQ(lease->inq_has_face_boxes(), boxes_when_new);
    EXPECT_EQ(boxes_when_new, have_face_boxes());
}

// A reused detector against a new one, on one picture object given one
// photograph after the other: Messi's, then the astronaut's head (a
// 300-pixel square about her face, which the filters see in the reduced
// passes as the face box network does). The first lease searches both (the
// verified multi-view search); the second lease of the same detector
// searches Messi's again and then the head (that search, then a click
// search), as a new detector does. One OpenCV thread keeps the test short
// on a busy machine.
TEST(VMultiViewFaceDLibReuse, AReusedDetectorFindsWhatANewOneFinds)
{
    REQUIRE_BANK();
    REQUIRE_FACE_BOXES();
    const std::string a = path_of(astronaut_mark), m = path_of(messi_mark);
    KYTEST_REQUIRE(!a.empty() && !m.empty(), "no python3-skimage or opencv-doc");
    Threads one(1);
    const cv::Mat messi = cv::imread(m, cv::IMREAD_COLOR), astronaut = cv::imread(a, cv::IMREAD_COLOR);
    ASSERT_GE(astronaut.cols, 380);
    const cv::Mat head = astronaut(cv::Rect(80, 0, 300, 300)).clone();
    Mark head_mark = astronaut_mark;
    head_mark.forehead = astronaut_mark.forehead - VPoint2D(80, 0);
    head_mark.chin = astronaut_mark.chin - VPoint2D(80, 0);
    auto all = [](VMultiViewFaceDLib& d, const VImage& p) { return d.find_faces_mview_verify(p, -0.25, 0.0, true); };
    auto click = [&head_mark](VMultiViewFaceDLib& d, const VImage& p) {
        const VFaceResult r = d.find_face_from_click(p, head_mark.middle(), 0, nullptr);
        return r.inq_is_empty() ? std::vector<VFaceResult>() : std::vector<VFaceResult>{r};
    };
    VMultiViewFaceDLib fresh(data_dir());
    const std::vector<VFaceResult> head_faces = all(fresh, VImage(head, true));
    const std::vector<VFaceResult> head_click = click(fresh, VImage(head, true));
    ASSERT_EQ(head_faces.size(), 1u);
    ASSERT_EQ(head_click.size(), 1u);

    VFaceDetectorPool pool{VString(data_dir())};
    VImage image(messi, true);
    const VMultiViewFaceDLib* first = nullptr;
    std::vector<VFaceResult> messi_faces;
    {
        VFaceDetectorPool::Lease lease = pool.acquire();
        first = lease.get();
        messi_faces = all(*lease, image);
        EXPECT_FALSE(messi_faces.empty());
        image = VImage(head, true);
        expect_same(all(*lease, image), head_faces, "the head after Messi, one lease");
    }
    image = VImage(messi, true);
    VFaceDetectorPool::Lease lease = pool.acquire();
    ASSERT_EQ(lease.get(), first);
    expect_same(all(*lease, image), messi_faces, "Messi after the head, a new lease");
    image = VImage(head, true);
    expect_same(all(*lease, image), head_faces, "the head again");
    expect_same(click(*lease, image), head_click, "a click on the head");
}

// The components of a pass or sweep scan side by side on OpenCV's threads:
// the same faces as one after the other.
TEST(VMultiViewFaceDLibReuse, OneThreadAndAllThreadsFindTheSame)
{
    REQUIRE_BANK();
    const std::string path = path_of(lena_mark);
    KYTEST_REQUIRE(!path.empty(), "no opencv-doc");
    const VImage image = picture_of(lena_mark);
    VMultiViewFaceDLib detector(data_dir());
    std::vector<VFaceResult> serial_thorough, serial_plain;
    {
        Threads one(1);
        serial_thorough = detector.find_faces_thorough(image, -0.5, VMultiViewFaceDLib::s_no_verification);
        serial_plain = detector.find_faces_dlib(image, 0.0);
    }
    ASSERT_FALSE(serial_thorough.empty());
    ASSERT_FALSE(serial_plain.empty());
    Threads all(std::max(4, cv::getNumberOfCPUs()));
    expect_same(detector.find_faces_thorough(image, -0.5, VMultiViewFaceDLib::s_no_verification), serial_thorough,
                "thorough");
    expect_same(detector.find_faces_dlib(image, 0.0), serial_plain, "frontal");
}
