// The automatic constraints' worker on opencv-doc's building.jpg (half
// size) under a hand-made warp (a disc of control points pulled in by a
// tenth, as a slimmed waist): lines found on a thread and taken over only
// on the owner's thread; an estimate on copies that ends in the same
// regions as the estimator working on the live set (the twin below); the
// body mask respected; cancelled work left untaken; a restored state
// equal to the saved one byte for byte; and estimates that change nothing
// without lines, mask or warp.
#include "BodySculpting/Manipulation/AutomaticConstraintWorker.h"

#include "BodySculpting/Manipulation/ImageWarpConstraintManagerInterface.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VTransform2DConstrainedMLSAff.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/ChildProcessSupport.h"
#include "tests/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

using namespace HLXVisionLib;
using BodySculpting::AutomaticConstraintWorker;
using BodySculpting::ImageWarpConstraintManagerInterface;

namespace {

// building.jpg at half size, grey; empty when opencv-doc is missing.
cv::Mat building()
{
    const std::string path = visiontest::opencv_sample("building.jpg");
    const cv::Mat full = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_GRAYSCALE);
    cv::Mat half;
    if (!full.empty())
        cv::resize(full, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    return half;
}

VImage image_of(const cv::Mat& grey)
{
    VArray a;
    a.from_cv_mat(grey);
    return VImage(a);
}

// The "body": a disc of radius 60 about the picture's middle.
constexpr double kRadius = 60.0;

// A warp over the picture: 24 control points on the disc's rim moved a
// tenth towards its centre, the picture's corners and edge middles held;
// the mesh a 10 px grid.
struct Scene
{
    cv::Mat grey = building();
    ImageWarpConstraintManagerInterface constraints{
        VRect(VPoint2D(grey.cols / 2.0, grey.rows / 2.0), grey.cols, grey.rows, 0)};
    std::shared_ptr<VTransform2DConstrainedMLSAff> transform;
    VPoint2D centre{grey.cols / 2.0, grey.rows / 2.0};

    explicit Scene(bool with_mask = true, bool with_warp = true)
    {
        if (grey.empty())
            return;
        constraints.install_detected_lines(ImageWarpConstraintManagerInterface::s_find_lines(image_of(grey), 1.0));
        if (with_mask) {
            VArray mask = VArray::zeros_array(static_cast<unsigned int>(grey.rows), static_cast<unsigned int>(grey.cols));
            for (int r = 0; r < grey.rows; ++r)
                for (int c = 0; c < grey.cols; ++c)
                    if (std::hypot(c - centre.x, r - centre.y) <= kRadius + 2.0)
                        *mask.inq_data_ptr(static_cast<unsigned int>(r), static_cast<unsigned int>(c)) = 1.0;
            constraints.set_exclusion_mask(mask);
        }
        transform = std::make_shared<VTransform2DConstrainedMLSAff>(constraints.inq_warp_constraint_manager());
        constraints.set_transformation_pointer(transform);
        if (!with_warp)
            return;
        VPoint2DVec in, out;
        for (int k = 0; k < 24; ++k) {
            const double a = 2.0 * M_PI * k / 24.0;
            const VPoint2D rim(centre.x + kRadius * std::cos(a), centre.y + kRadius * std::sin(a));
            in.push_back(rim);
            out.push_back(VPoint2D(centre.x + 0.9 * kRadius * std::cos(a), centre.y + 0.9 * kRadius * std::sin(a)));
        }
        const double w = grey.cols - 1, h = grey.rows - 1;
        for (const VPoint2D& p : {VPoint2D(0, 0), VPoint2D(w, 0), VPoint2D(0, h), VPoint2D(w, h), VPoint2D(w / 2, 0),
                                  VPoint2D(w / 2, h), VPoint2D(0, h / 2), VPoint2D(w, h / 2)}) {
            in.push_back(p);
            out.push_back(p);
        }
        VPoint2DVec mesh;
        for (int r = 0; r <= grey.rows; r += 10)
            for (int c = 0; c <= grey.cols; c += 10)
                mesh.push_back(VPoint2D(std::min(c, grey.cols - 1), std::min(r, grey.rows - 1)));
        transform->set_control_points(in, out);
        transform->set_input_mesh_points(mesh);
        transform->preprocess();
        transform->inq_output_mesh_points();
    }

    std::string bytes() const
    {
        ZData data;
        {
            ZWMemory sink(&data);
            constraints.write_to_stream(sink);
        }
        return std::string(reinterpret_cast<const char*>(data.inq_data()), size_t(data.inq_nbytes()));
    }
    AutomaticConstraintWorker& worker() { return constraints.inq_automatic_worker(); }
};

}  // namespace

TEST(AutomaticConstraintWorker, LinesAreFoundOnAThreadAndTakenOverByTheOwner)
{
    const cv::Mat grey = building();
    KYTEST_REQUIRE(!grey.empty(), "opencv-doc's building.jpg is not installed");
    ImageWarpConstraintManagerInterface constraints(VRect(VPoint2D(grey.cols, grey.rows), 2 * grey.cols, 2 * grey.rows, 0));
    AutomaticConstraintWorker& worker = constraints.inq_automatic_worker();
    worker.start_line_detection(image_of(grey), 2.0);
    // Nothing reaches the interface but through its own thread.
    EXPECT_TRUE(worker.inq_lines_pending());
    EXPECT_EQ(constraints.inq_detected_lines().inq_size(), 0u);
    int signalled = 0;
    QObject::connect(&worker, &AutomaticConstraintWorker::lines_detected, [&] { ++signalled; });
    worker.wait_for_lines();
    EXPECT_FALSE(worker.inq_lines_pending());
    EXPECT_EQ(signalled, 1);
    const VLineSegment2DVec direct = ImageWarpConstraintManagerInterface::s_find_lines(image_of(grey), 2.0);
    ASSERT_GT(direct.inq_size(), 3u);
    ASSERT_EQ(constraints.inq_detected_lines().inq_size(), direct.inq_size());
    EXPECT_EQ(constraints.inq_estimator()->inq_detected_lines().inq_size(), direct.inq_size());
    for (unsigned int i = 0; i < direct.inq_size(); ++i)
        EXPECT_TRUE(constraints.inq_detected_lines()[i] == direct[i]) << i;
    // Once per photograph.
    worker.start_line_detection(image_of(grey), 2.0);
    EXPECT_FALSE(worker.inq_lines_pending());
    // A queued take-over after wait_for_lines changes nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(signalled, 1);

    // An empty picture: a warning, no work.
    ImageWarpConstraintManagerInterface other(VRect(VPoint2D(50, 50), 100, 100, 0));
    other.inq_automatic_worker().start_line_detection(VImage(), 1.0);
    EXPECT_FALSE(other.inq_automatic_worker().inq_lines_pending());
    EXPECT_EQ(other.inq_detected_lines().inq_size(), 0u);
}

TEST(AutomaticConstraintWorker, EstimateOnCopiesEndsAsTheLiveEstimate)
{
    Scene live, twin;
    KYTEST_REQUIRE(!live.grey.empty(), "opencv-doc's building.jpg is not installed");
    // The twin: the estimator on the live set, on this thread.
    VArray removed;
    twin.constraints.estimate_automatic_constraints(0.02f, &removed);
    const auto reference = twin.constraints.inq_warp_constraint_manager();
    ASSERT_GT(reference->inq_no_constraints(), 0);

    live.constraints.set_automatic_constraint_threshold(static_cast<double>(0.02f));
    int changed = 0;
    QObject::connect(&live.worker(), &AutomaticConstraintWorker::automatic_constraints_changed, [&] { ++changed; });
    live.worker().request_estimate();
    EXPECT_TRUE(live.worker().inq_estimate_pending());
    // Until it is taken over the live set is untouched.
    EXPECT_EQ(live.constraints.inq_warp_constraint_manager()->inq_no_constraints(), 0);
    live.worker().wait_for_estimate();
    EXPECT_FALSE(live.worker().inq_estimate_pending());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(live.worker().inq_no_estimates_applied(), 1);
    const auto result = live.constraints.inq_warp_constraint_manager();
    ASSERT_EQ(result->inq_no_constraints(), reference->inq_no_constraints());
    for (int i = 0; i < result->inq_no_constraints(); ++i) {
        const VLineSegment2DVec& a = result->inq_constraint(i)->inq_constraint_lines();
        const VLineSegment2DVec& b = reference->inq_constraint(i)->inq_constraint_lines();
        ASSERT_EQ(a.inq_size(), b.inq_size()) << i;
        for (unsigned int k = 0; k < a.inq_size(); ++k)
            EXPECT_TRUE(a[k] == b[k]) << i << ", " << k;
        EXPECT_EQ(result->inq_constraint(i)->inq_manual_constraint_flag(), false);
    }
    EXPECT_EQ(live.constraints.inq_estimator()->inq_detected_lines().inq_size(),
              twin.constraints.inq_estimator()->inq_detected_lines().inq_size());
    EXPECT_EQ(live.constraints.inq_estimator()->inq_constrained_lines().size(),
              twin.constraints.inq_estimator()->inq_constrained_lines().size());
    // No piece runs on the body.
    for (int i = 0; i < result->inq_no_constraints(); ++i)
        for (const VLineSegment2D& s : result->inq_constraint(i)->inq_constraint_lines().inq_vec())
            for (double t = 0.0; t <= 1.0; t += 0.05) {
                const VPoint2D p(s.point_1.x + t * (s.point_2.x - s.point_1.x),
                                 s.point_1.y + t * (s.point_2.y - s.point_1.y));
                EXPECT_GT(p.inq_dist(live.centre), kRadius + 1.0);
            }
    // The mesh lines follow the regions' lines.
    EXPECT_GT(live.constraints.inq_mesh_line_segments().inq_size(), 0u);
}

TEST(AutomaticConstraintWorker, CancelledWorkIsNotTakenAndRestoreIsExact)
{
    Scene s;
    KYTEST_REQUIRE(!s.grey.empty(), "opencv-doc's building.jpg is not installed");
    const std::string empty = s.bytes();
    const AutomaticConstraintWorker::State before = s.worker().inq_state();
    s.constraints.set_automatic_constraint_threshold(0.0);
    s.worker().request_estimate();
    s.worker().cancel_estimate();
    QCoreApplication::processEvents();
    s.worker().wait_for_estimate();
    EXPECT_EQ(s.worker().inq_no_estimates_applied(), 0);
    EXPECT_EQ(s.constraints.inq_warp_constraint_manager()->inq_no_constraints(), 0);

    s.worker().restart_estimate(0.0);
    s.worker().wait_for_estimate();
    ASSERT_GT(s.constraints.inq_warp_constraint_manager()->inq_no_constraints(), 0);
    const std::string held = s.bytes();
    EXPECT_NE(held, empty);
    const AutomaticConstraintWorker::State after = s.worker().inq_state();
    double announced = -1.0;
    QObject::connect(&s.constraints, &ImageWarpConstraintManagerInterface::auto_contraint_threshold_changed,
                     [&](double t) { announced = t; });
    s.worker().restore(before);
    EXPECT_EQ(s.bytes(), empty);
    EXPECT_EQ(s.constraints.inq_automatic_constraint_threshold(), 10.0);
    EXPECT_EQ(announced, 10.0);
    s.worker().restore(after);
    EXPECT_EQ(s.bytes(), held);
    EXPECT_EQ(s.constraints.inq_automatic_constraint_threshold(), 0.0);
    // A state never taken puts nothing back.
    s.worker().restore(AutomaticConstraintWorker::State());
    EXPECT_EQ(s.bytes(), held);

    // A restart takes every piece back first: the same threshold again
    // ends in the same regions, none twice.
    s.worker().restart_estimate(0.0);
    s.worker().wait_for_estimate();
    EXPECT_EQ(s.bytes(), held);
}

TEST(AutomaticConstraintWorker, NothingToMeasureChangesNothing)
{
    {
        // No mask: the bent lines are not used up.
        Scene s(false, true);
        KYTEST_REQUIRE(!s.grey.empty(), "opencv-doc's building.jpg is not installed");
        const unsigned int lines = s.constraints.inq_estimator()->inq_detected_lines().inq_size();
        s.constraints.set_automatic_constraint_threshold(0.0);
        s.worker().request_estimate();
        EXPECT_FALSE(s.worker().inq_estimate_pending());
        EXPECT_EQ(s.constraints.inq_estimator()->inq_detected_lines().inq_size(), lines);
    }
    {
        // No warp yet.
        Scene s(true, false);
        s.constraints.set_automatic_constraint_threshold(0.0);
        s.worker().request_estimate();
        EXPECT_FALSE(s.worker().inq_estimate_pending());
        EXPECT_EQ(s.constraints.inq_warp_constraint_manager()->inq_no_constraints(), 0);
    }
}

TEST(AutomaticConstraintWorker, ResultsArriveThroughTheEventLoopAndRequestsQueue)
{
    Scene s;
    KYTEST_REQUIRE(!s.grey.empty(), "opencv-doc's building.jpg is not installed");
    s.constraints.set_automatic_constraint_threshold(static_cast<double>(0.02f));
    // A second request while the first runs is served after it, once.
    s.worker().request_estimate();
    s.worker().request_estimate();
    s.worker().request_estimate();
    EXPECT_TRUE(s.worker().inq_estimate_pending());
    // Only the owner's event loop takes them over.
    QElapsedTimer clock;
    clock.start();
    while (s.worker().inq_estimate_pending() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(s.worker().inq_estimate_pending());
    EXPECT_EQ(s.worker().inq_no_estimates_applied(), 2);
    EXPECT_GT(s.constraints.inq_warp_constraint_manager()->inq_no_constraints(), 0);
}

namespace {

using kytest::thread_count;

// The thread count once it is back to the one expected, or after two
// seconds: the OpenMP team a finished thread led leaves on its own a moment
// after the thread is joined.
int settled_thread_count(int expected)
{
    int now = thread_count();
    for (int k = 0; k < 200 && now != expected; ++k) {
        QThread::msleep(10);
        now = thread_count();
    }
    return now;
}

}  // namespace

// A worker ended while its threads work (the program quitting during a line
// search or an estimate) waits for them: once its owner is gone no thread of
// its is left, whether it ends at once or part way through, with an estimate
// running, one cancelled and still running, and a line search. Under the
// address sanitizer this also shows that the threads touch nothing of the
// worker once it is gone (their last step posts to it).
TEST(AutomaticConstraintWorker, AWorkerEndedDuringItsWorkLeavesNoThread)
{
    const cv::Mat grey = building();
    KYTEST_REQUIRE(!grey.empty(), "opencv-doc's building.jpg is not installed");
    // How long one estimate and one line search take here, for the spread of
    // the ends.
    QElapsedTimer clock;
    long long estimate_ms = 0, lines_ms = 0;
    {
        Scene s;
        s.constraints.set_automatic_constraint_threshold(static_cast<double>(0.02f));
        clock.start();
        s.worker().request_estimate();
        s.worker().wait_for_estimate();
        estimate_ms = clock.elapsed();
        ImageWarpConstraintManagerInterface other(VRect(VPoint2D(grey.cols / 2.0, grey.rows / 2.0), grey.cols, grey.rows, 0));
        clock.start();
        other.inq_automatic_worker().start_line_detection(image_of(grey), 1.0);
        other.inq_automatic_worker().wait_for_lines();
        lines_ms = clock.elapsed();
    }
    ASSERT_GT(estimate_ms + lines_ms, 0);
    const long long longest_ms = std::max(estimate_ms, lines_ms);
    // The work of one round: an estimate running (with one cancelled and
    // still running every other round) and a line search beside it, the
    // owners gone after end_after_ms. The first round lets all of it end, so
    // that the threads the libraries keep for good exist before the count.
    int threads_at_start = 0;
    for (int k = -1; k < 6; ++k) {
        const long long end_after_ms = k < 0 ? 3 * longest_ms : (k * longest_ms) / 5;
        {
            auto s = std::make_unique<Scene>();
            s->constraints.set_automatic_constraint_threshold(static_cast<double>(0.02f));
            s->worker().request_estimate();
            if (k % 2 != 0) {
                s->worker().cancel_estimate();
                s->worker().request_estimate();
            }
            ImageWarpConstraintManagerInterface other(VRect(VPoint2D(grey.cols / 2.0, grey.rows / 2.0), grey.cols, grey.rows, 0));
            other.inq_automatic_worker().start_line_detection(image_of(grey), 1.0);
            EXPECT_TRUE(s->worker().inq_estimate_pending());
            EXPECT_TRUE(other.inq_automatic_worker().inq_lines_pending());
            if (k >= 0) {
                EXPECT_GT(thread_count(), threads_at_start);
            }
            QThread::msleep(static_cast<unsigned long>(end_after_ms));
            s.reset();
        }
        if (k < 0) {
            QThread::msleep(200);
            threads_at_start = thread_count();
            continue;
        }
        EXPECT_EQ(settled_thread_count(threads_at_start), threads_at_start) << "ended after " << end_after_ms << " ms";
    }
    // Nothing of them is delivered afterwards.
    QCoreApplication::processEvents();
    std::printf("one estimate %lld ms, one line search %lld ms\n", estimate_ms, lines_ms);
}
