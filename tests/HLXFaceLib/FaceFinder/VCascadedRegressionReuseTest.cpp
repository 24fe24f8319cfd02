// The face finder keeps its detectors between searches: every value of the
// faces found (bounds, each location and whether it is set, yaws, yaw model,
// gender, age, attribute probabilities) is the same on a second search of
// the engine, on a second engine, after other searches of the same session,
// and when two threads search with one engine at once. Every search runs
// with one OpenCV thread: the networks' sums come out in the last digits
// otherwise as OpenCV shares them out among its threads (1e-5 pixels).
#include "HLXFaceLib/Detection/VFaceDetectorPool.h"
#include "HLXFaceLib/FaceFinder/FaceFinderResults.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderSessionBase.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace HLXFaceLib;
using HLXVisionLib::VImage;

namespace {

std::shared_ptr<VFaceFinderBase> new_engine()
{
    auto made = VFaceFinderBase::create_face_finder(ZUString(kytest::data_dir().c_str()));
    made->init();
    return made;
}

std::shared_ptr<VFaceFinderBase> engine()
{
    static std::shared_ptr<VFaceFinderBase> e = new_engine();
    return e;
}

// The photographs searched: two with one face each.
const char* const pictures[][2] = {{"astronaut.png", "skimage"}, {"messi5.jpg", "opencv"}};
constexpr int no_pictures = 2;

std::shared_ptr<const VImage> picture(int k)
{
    static std::shared_ptr<const VImage> made[no_pictures];
    if (!made[k]) {
        const std::string path = facemarks::picture_path(pictures[k][0], pictures[k][1]);
        const cv::Mat bgr = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_COLOR);
        made[k] = std::make_shared<const VImage>(bgr.empty() ? VImage() : VImage(bgr, true));
    }
    return made[k];
}

bool have_pictures()
{
    for (int k = 0; k < no_pictures; ++k)
        if (picture(k)->inq_is_empty())
            return false;
    return true;
}

// Every value of two faces found.
void expect_same_face(const FaceFinderFace& a, const FaceFinderFace& b, const std::string& what)
{
    const ZIntRect ba = a.inq_bounds(), bb = b.inq_bounds();
    EXPECT_TRUE(ba.x0 == bb.x0 && ba.y0 == bb.y0 && ba.x1 == bb.x1 && ba.y1 == bb.y1) << what;
    for (int i = 0; i < FaceFinderFace::no_feature_ids; ++i) {
        EXPECT_EQ(a.inq_has_location(i), b.inq_has_location(i)) << what << ", point " << i;
        const ZVector2 pa = a.inq_location(i), pb = b.inq_location(i);
        EXPECT_TRUE(pa.x == pb.x && pa.y == pb.y)
            << what << ", point " << i << ": (" << pa.x << ", " << pa.y << ") against (" << pb.x << ", " << pb.y << ")";
    }
    EXPECT_EQ(a.inq_yaw(), b.inq_yaw()) << what;
    EXPECT_EQ(a.inq_AvYaw(), b.inq_AvYaw()) << what;
    EXPECT_EQ(a.inq_yawID(), b.inq_yawID()) << what;
    EXPECT_EQ(a.inq_gender(), b.inq_gender()) << what;
    EXPECT_EQ(a.inq_age(), b.inq_age()) << what;
    EXPECT_EQ(a.inq_attributes(), b.inq_attributes()) << what;
}

void expect_same(const FaceFinderResults& a, const FaceFinderResults& b, const std::string& what)
{
    ASSERT_EQ(a.inq_n_faces(), b.inq_n_faces()) << what;
    for (int i = 0; i < a.inq_n_faces(); ++i)
        expect_same_face(*a.inq_face(i), *b.inq_face(i), what + ", face " + std::to_string(i));
}

// find_faces of a new session of the engine on picture k.
std::unique_ptr<FaceFinderResults> faces_of(VFaceFinderBase& e, int k)
{
    auto results = std::make_unique<FaceFinderResults>();
    const std::shared_ptr<VFaceFinderSessionBase> s = e.new_session(picture(k));
    if (s)
        s->find_faces(results.get());
    return results;
}

// OpenCV's thread count for one scope.
struct Threads {
    int before = cv::getNumThreads();
    explicit Threads(int n) { cv::setNumThreads(n); }
    ~Threads() { cv::setNumThreads(before); }
};

// The first search of each picture by the shared engine, one thread.
const FaceFinderResults& reference(int k)
{
    static std::unique_ptr<FaceFinderResults> found[no_pictures];
    if (!found[k]) {
        Threads one(1);
        found[k] = faces_of(*engine(), k);
    }
    return *found[k];
}

}  // namespace

TEST(FaceFinderReuse, SameFacesOnASecondSearchAndASecondEngine)
{
    REQUIRE_FACE_FINDER();
    KYTEST_REQUIRE(have_pictures(), "astronaut.png (python3-skimage) or messi5.jpg (opencv-doc) is missing");
    ASSERT_EQ(engine()->inq_init_status(), 0);
    Threads one(1);
    for (int k = 0; k < no_pictures; ++k)
        ASSERT_EQ(reference(k).inq_n_faces(), 1) << pictures[k][0];
    // The engine searched both pictures once: its detector serves again.
    const int made = engine()->inq_detector_pool()->inq_no_made();
    EXPECT_GE(made, 1);
    for (int k = no_pictures - 1; k >= 0; --k)
        expect_same(*faces_of(*engine(), k), reference(k), std::string("again, ") + pictures[k][0]);
    EXPECT_EQ(engine()->inq_detector_pool()->inq_no_made(), made);
    const std::shared_ptr<VFaceFinderBase> second = new_engine();
    ASSERT_EQ(second->inq_init_status(), 0);
    EXPECT_NE(second->inq_detector_pool(), engine()->inq_detector_pool());
    for (int k = 0; k < no_pictures; ++k)
        expect_same(*faces_of(*second, k), reference(k), std::string("second engine, ") + pictures[k][0]);
}

TEST(FaceFinderReuse, OneSessionsSearchesAgreeWithNewSessions)
{
    REQUIRE_FACE_FINDER();
    KYTEST_REQUIRE(have_pictures(), "astronaut.png (python3-skimage) or messi5.jpg (opencv-doc) is missing");
    ASSERT_EQ(engine()->inq_init_status(), 0);
    Threads one(1);
    const std::shared_ptr<VFaceFinderSessionBase> used = engine()->new_session(picture(0));
    ASSERT_TRUE(used);
    // A click search first, whose detector remembers a face size.
    FaceFinderResults click;
    const ZIntRect b = reference(0).inq_face(0)->inq_bounds();
    ASSERT_TRUE(used->find_face(&click, ZVector2(0.5 * (b.x0 + b.x1), 0.5 * (b.y0 + b.y1))));
    FaceFinderResults faces;
    ASSERT_TRUE(used->find_faces(&faces));
    expect_same(faces, reference(0), "after a click search");
    // The big faces after the session's search of all faces, against a
    // new session's.
    FaceFinderResults big, big_new;
    ASSERT_TRUE(used->find_big_face(&big));
    const std::shared_ptr<VFaceFinderSessionBase> fresh = engine()->new_session(picture(0));
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->find_big_face(&big_new));
    expect_same(big, big_new, "big faces");
    FaceFinderResults click_again;
    ASSERT_TRUE(fresh->find_face(&click_again, ZVector2(0.5 * (b.x0 + b.x1), 0.5 * (b.y0 + b.y1))));
    expect_same(click_again, click, "click on a new session");
}

TEST(FaceFinderReuse, TwoThreadsOnOneEngineFindWhatOneThreadFinds)
{
    REQUIRE_FACE_FINDER();
    KYTEST_REQUIRE(have_pictures(), "astronaut.png (python3-skimage) or messi5.jpg (opencv-doc) is missing");
    ASSERT_EQ(engine()->inq_init_status(), 0);
    Threads one(1);
    for (int k = 0; k < no_pictures; ++k)
        ASSERT_EQ(reference(k).inq_n_faces(), 1) << pictures[k][0];
    // Each thread searches both pictures, in opposite orders.
    std::unique_ptr<FaceFinderResults> found[2][no_pictures];
    auto search = [&found](int t) {
        for (int n = 0; n < no_pictures; ++n) {
            const int k = t == 0 ? n : no_pictures - 1 - n;
            found[t][k] = faces_of(*engine(), k);
        }
    };
    std::thread first(search, 0), second(search, 1);
    first.join();
    second.join();
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < no_pictures; ++k)
            expect_same(*found[t][k], reference(k), "thread " + std::to_string(t) + ", " + pictures[k][0]);
    EXPECT_GE(engine()->inq_detector_pool()->inq_no_made(), 1);
    EXPECT_LE(engine()->inq_detector_pool()->inq_no_made(), 2);
}
