/*
 * Tests the matcher that pairs a descriptor of a first set with the nearest one of a second set,
 * among those whose position falls within a window, and accepts it by a ratio test. Small
 * descriptors made by hand have distances that can be worked out on paper, and one larger test
 * compares the accepted pairs with cv2's. A call to match replaces first_points, second_points and
 * strengths, which run in parallel, so a test must read or copy them before it calls match again.
 */
#include "HLXVisionLib/Features/VKeypointMatcher.h"

#include "HLXVisionLib/Features/VKeypointDescriptorBRIEF.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstring>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// A bit string of n bytes whose first `ones` bits are set.
VKeypointDescriptor bits(double x, double y, unsigned int n, unsigned int ones)
{
    // Bits are filled from the lowest of the first byte upwards: ten ones give the bytes 255 and
    // 3. As the set bits are always a leading run, two such strings of equal length differ in
    // exactly the difference of their counts. The count must not exceed 8 times n, or the loop
    // would write past the buffer.
    std::vector<unsigned char> b(n, 0);
    for (unsigned int i = 0; i < ones; ++i)
        b[i / 8] |= static_cast<unsigned char>(1u << (i % 8));
    return VKeypointDescriptor(VKeypoint(VPoint2D(x, y), 1, 7, 0, 0), VImage(b.data(), n, 1, 1));
}

// Doubles make a real-valued descriptor, which is compared by L1 and not by Hamming distance.
VKeypointDescriptor real(double x, double y, std::vector<double> v)
{
    return VKeypointDescriptor(VKeypoint(VPoint2D(x, y), 1, 7, 0, 0),
                               VArray(v.data(), static_cast<unsigned int>(v.size()), 1));
}

}  // namespace

// The ratio test on negated distances: the best is accepted when its
// distance is under 0.8 times the runner-up's.
TEST(VKeypointMatcherTest, RatioTestAndWindow)
{
    struct Case {
        unsigned int d1, d2;
        bool accepted;
    };
    // The limit itself is rejected: 0.8 times 40 is 32, so 32 fails and 31 passes. With two
    // distances of 0 the test reads 0 < 0 and fails, so two perfect candidates count as ambiguous,
    // while 0 against 1 passes.
    const Case cases[] = {{30, 40, true}, {35, 40, false}, {32, 40, false}, {31, 40, true}, {0, 0, false}, {0, 1, true}};
    for (const Case& c : cases) {
        VKeypointMatcher m;
        // The first descriptor has no bits set, so d1 and d2 are the distances themselves. The
        // nearer candidate stands second in the list, which would expose a matcher that simply
        // took the first one.
        m.match({bits(10, 10, 32, 0)}, {bits(20, 10, 32, c.d2), bits(12, 14, 32, c.d1)});
        ASSERT_EQ(m.first_points.inq_no_points(), c.accepted ? 1u : 0u) << c.d1 << ' ' << c.d2;
        if (c.accepted) {
            EXPECT_EQ(m.second_points.inq(0).x, 12.0);
            EXPECT_EQ(m.second_points.inq(0).y, 14.0);
            EXPECT_TRUE(m.second_points.inq(0).inq_is_set());
            // The strength is the exponential of minus the distance over the length in bytes, so a
            // distance of 0 gives 1 and a larger one falls towards 0.
            EXPECT_NEAR(m.strengths.inq_data_ptr()[0], std::exp(-double(c.d1) / 32), 1e-15);
        }
    }
    // Distance 16 over 32 bytes: exp(-0.5); a single candidate is accepted.
    VKeypointMatcher m;
    m.match({bits(0, 0, 32, 0)}, {bits(5, 5, 32, 16)});
    ASSERT_EQ(m.strengths.inq_no_elements(), 1u);
    EXPECT_NEAR(m.strengths.inq_data_ptr()[0], std::exp(-0.5), 1e-15);
    // An x offset equal to the tolerance is outside; nothing in the window,
    // nothing accepted.
    m.match({bits(0, 0, 32, 0)}, {bits(50, 0, 32, 0)});
    EXPECT_EQ(m.first_points.inq_no_points(), 0u);
    EXPECT_EQ(m.strengths.inq_no_elements(), 0u);
    // Just inside the window on both axes, one offset positive and one negative. The bits are
    // equal, so only the position decides.
    m.match({bits(0, 0, 32, 0)}, {bits(49.5, -49.5, 32, 0)});
    EXPECT_EQ(m.first_points.inq_no_points(), 1u);
    // Empty sets leave every result empty.
    m.match({}, {bits(0, 0, 32, 0)});
    EXPECT_EQ(m.second_points.inq_no_points(), 0u);
    // The call with an offset of 49.5 left one match behind; the two calls with an empty set must
    // clear it and not return early with old results.
    m.match({bits(0, 0, 32, 0)}, {});
    EXPECT_EQ(m.first_points.inq_no_points(), 0u);
    EXPECT_EQ(m.strengths.inq_no_elements(), 0u);
    // A shift by (100, 0): the keypoint 100 to the right is in the window, the
    // one at the same place is not.
    VTransform2DEuc shift(0.0, 100.0, 0.0);
    // The window is centred on the transformed point, (110, 10). The candidate at (10, 10) has
    // identical bits but lies 100 away, so the one at distance 3 is taken. The first point is
    // still reported where it was, at x = 10.
    m.match({bits(10, 10, 32, 0)}, {bits(10, 10, 32, 0), bits(110, 10, 32, 3)}, &shift);
    ASSERT_EQ(m.second_points.inq_no_points(), 1u);
    EXPECT_EQ(m.second_points.inq(0).x, 110.0);
    EXPECT_EQ(m.first_points.inq(0).x, 10.0);
}

// Hamming over whole 64-bit words; L1 for real values; descriptors of other
// kinds or lengths are no candidates and never throw inside the loop.
TEST(VKeypointMatcherTest, DistancesAndMixedKinds)
{
    const VKeypointMatcher m;
    // Strengths are negated distances, so a greater value means a better match and the best
    // possible one is 0.
    EXPECT_EQ(m.compute_match_strength_hamming(bits(0, 0, 32, 0), bits(0, 0, 32, 77)), -77);
    // Seven bytes do not fill one 64-bit word, so nothing is counted although 50 bits differ. In
    // the 12 byte case with 60 and 96 ones, only bits 60 to 63 fall in the first word, which gives
    // 4.
    EXPECT_EQ(m.compute_match_strength_hamming(bits(0, 0, 7, 0), bits(0, 0, 7, 50)), 0);
    // Bits 64 .. 95 lie past the last whole word of 12 bytes.
    EXPECT_EQ(m.compute_match_strength_hamming(bits(0, 0, 12, 64), bits(0, 0, 12, 96)), 0);
    EXPECT_EQ(m.compute_match_strength_hamming(bits(0, 0, 12, 60), bits(0, 0, 12, 96)), -4);

    const VKeypointDescriptor a = real(0, 0, {1.0, -2.0, 0.5});
    const VKeypointDescriptor b = real(1, 1, {0.5, 1.0, 0.5});
    // The differences are 0.5, 3 and 0, which add up to 3.5 before the sign is turned.
    EXPECT_DOUBLE_EQ(m.compute_match_strength(a, b), -3.5);
    EXPECT_DOUBLE_EQ(m.compute_match_strength_l1(a, b), -3.5);
    // Called directly, the L1 function throws on a byte descriptor. The general function has to
    // compare kind and length first and return no_candidate, because an exception that leaves an
    // OpenMP loop ends the program.
    EXPECT_THROW(m.compute_match_strength_l1(a, bits(0, 0, 32, 0)), std::bad_cast);
    EXPECT_EQ(m.compute_match_strength(a, bits(0, 0, 32, 0)), VKeypointMatcher::no_candidate);
    EXPECT_EQ(m.compute_match_strength(bits(0, 0, 32, 0), a), VKeypointMatcher::no_candidate);
    EXPECT_EQ(m.compute_match_strength(bits(0, 0, 32, 0), bits(0, 0, 64, 0)), VKeypointMatcher::no_candidate);
    EXPECT_EQ(m.compute_match_strength(a, real(0, 0, {1.0, 2.0})), VKeypointMatcher::no_candidate);

    // Real values match by L1; mixed second sets skip what does not compare.
    VKeypointMatcher r;
    // The byte string is passed over; the two real candidates lie at 0.25 and 12.5. Since 0.25 is
    // below 0.8 times 12.5, which is 10, the one at x = 2 is accepted.
    r.match({a}, {bits(1, 1, 32, 0), real(2, 2, {1.0, -2.0, 0.75}), real(3, 3, {4.0, 4.0, 4.0})});
    ASSERT_EQ(r.second_points.inq_no_points(), 1u);
    EXPECT_EQ(r.second_points.inq(0).x, 2.0);
    // The array needs one element for a descriptor of the second set. Entry i belongs to candidate
    // i, and both a different kind and a position outside the window, here x = 300, are marked
    // with no_candidate.
    VArray out = VArray::zeros_array(3, 1);
    r.compute_match_strength(a, {bits(1, 1, 32, 0), real(2, 2, {1.0, -2.0, 0.75}), real(300, 3, {1, 1, 1})}, &out,
                             nullptr);
    EXPECT_EQ(out.inq_data_ptr()[0], VKeypointMatcher::no_candidate);
    EXPECT_DOUBLE_EQ(out.inq_data_ptr()[1], -0.25);
    EXPECT_EQ(out.inq_data_ptr()[2], VKeypointMatcher::no_candidate);
}

// BRIEF descriptors of graf1 and graf3 with windows larger than the
// pictures: the accepted pairs are those cv2's BFMatcher(NORM_HAMMING)
// knnMatch(k=2) gives with d1 < 0.8 d2, on one thread and on many.
TEST(VKeypointMatcherTest, AgreesWithCv2KnnMatchOnAnyThreadCount)
{
    const std::string p1 = visiontest::opencv_sample("graf1.png"), p3 = visiontest::opencv_sample("graf3.png");
    KYTEST_REQUIRE(!(p1.empty() || visiontest::python_with_numpy().isEmpty()), "no opencv-doc or no Python with cv2");
    auto describe = [](const std::string& path) {
        const cv::Mat g = cv::imread(path, cv::IMREAD_GRAYSCALE);
        std::vector<cv::KeyPoint> keys;
        cv::FastFeatureDetector::create(25, true)->detect(g, keys);
        cv::KeyPointsFilter::retainBest(keys, 400);
        VKeypointDescriptorBRIEF brief;
        return brief.inq_descriptors(VImage(g, true), std::vector<VKeypoint>(keys.begin(), keys.end()), nullptr);
    };
    const std::vector<VKeypointDescriptor> d1 = describe(p1), d3 = describe(p3);
    ASSERT_GT(d1.size(), 200u);
    ASSERT_GT(d3.size(), 200u);
    std::ostringstream in;
    in << d1.size() << '\n';
    for (const auto* set : {&d1, &d3})
        for (const VKeypointDescriptor& d : *set) {
            // The cast to int makes the stream print a number and not a character. The width has
            // to be set again for a byte, while the hexadecimal mode stays on; the count is
            // therefore written first, while the stream is still decimal.
            const unsigned char* b = static_cast<const unsigned char*>(d.inq_descriptor()->inq_void_ptr());
            for (int i = 0; i < 32; ++i)
                in << std::hex << std::setw(2) << std::setfill('0') << int(b[i]);
            in << '\n';
        }
    // The first number tells the script where to split the rows into the two sets. The pairs come
    // out in the order of the first set, and the comparison below relies on the matcher keeping
    // that order too.
    const char* script = R"(
import sys, cv2, numpy as np
lines = sys.stdin.read().split()
n = int(lines[0])
rows = np.array([np.frombuffer(bytes.fromhex(l), np.uint8) for l in lines[1:]])
ms = cv2.BFMatcher(cv2.NORM_HAMMING).knnMatch(rows[:n], rows[n:], k=2)
for m in ms:
    if len(m) == 2 and m[0].distance < 0.8 * m[1].distance:
        print(m[0].queryIdx, m[0].trainIdx)
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(visiontest::python_with_numpy(), {"-c", script}, QByteArray::fromStdString(in.str()));
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::pair<int, int>> expected;
    std::istringstream out(r.out);
    int q, t;
    while (out >> q >> t)
        expected.emplace_back(q, t);
    ASSERT_GT(expected.size(), 20u);

    VKeypointMatcher m;
    // cv2 knows nothing of positions, so the window is opened wide enough to make the whole second
    // set a candidate.
    m.set_tol_dist(1e6, 1e6);
    // The thread limit outlasts the test, so it is saved here and put back after both runs.
    const int threads = omp_get_max_threads();
    omp_set_num_threads(1);
    m.match(d1, d3);
    omp_set_num_threads(threads);
    // Copies are needed because the second call to match overwrites these members.
    const VPoint2DVec one_first = m.first_points, one_second = m.second_points;
    const VArray one_strength = m.strengths;
    ASSERT_EQ(one_first.inq_no_points(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(one_first.inq(static_cast<unsigned int>(i)).x, d1[static_cast<size_t>(expected[i].first)].x);
        EXPECT_EQ(one_second.inq(static_cast<unsigned int>(i)).x, d3[static_cast<size_t>(expected[i].second)].x);
        EXPECT_EQ(one_second.inq(static_cast<unsigned int>(i)).y, d3[static_cast<size_t>(expected[i].second)].y);
    }
    // Asks for at least four threads even where the default is lower, so that the work can be
    // divided. The results must then agree exactly, in order and in value, with no tolerance for
    // the strengths.
    omp_set_num_threads(std::max(4, threads));
    m.match(d1, d3);
    omp_set_num_threads(threads);
    ASSERT_EQ(m.first_points.inq_no_points(), one_first.inq_no_points());
    for (unsigned int i = 0; i < one_first.inq_no_points(); ++i) {
        EXPECT_EQ(m.first_points.inq(i).x, one_first.inq(i).x);
        EXPECT_EQ(m.second_points.inq(i).y, one_second.inq(i).y);
        EXPECT_EQ(m.strengths.inq_data_ptr()[i], one_strength.inq_data_ptr()[i]);
    }
}

// The tolerances go through the settings element, the factory and the
// search.
TEST(VKeypointMatcherTest, ComponentXmlAndSearch)
{
    VKeypointMatcher m;
    // Two different values, x first, so that a mix-up of the axes on the way through the XML would
    // show.
    m.set_tol_dist(12.5, 300);
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(m.write_component_to_xml(doc, "matcher.xml"));
    const auto again =
        std::dynamic_pointer_cast<VKeypointMatcher>(VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->x_tolerance, 12.5);
    EXPECT_EQ(again->y_tolerance, 300.0);
    EXPECT_EQ(again->inq_component_name(), VString("VKeypointMatcher"));
    EXPECT_EQ(again->inq_opt_no_params(), 2u);
    ASSERT_TRUE(again->register_opt_parameters());
    EXPECT_EQ(again->opt_params[1].inq_values(), (std::vector<double>{50, 100, 200, 300, 400}));
    // States count from 1: state 5 of the list 50, 100, 200, 300, 400 is 400, and state 2 is 100.
    // Parameter 0 is the x tolerance and parameter 1 the y tolerance; the update then carries the
    // chosen values over into the matcher.
    ASSERT_TRUE(again->opt_params[0].set_state_from_opt(5));
    ASSERT_TRUE(again->opt_params[1].set_state_from_opt(2));
    ASSERT_TRUE(again->update_from_opt_parameters());
    EXPECT_EQ(again->x_tolerance, 400.0);
    EXPECT_EQ(again->y_tolerance, 100.0);
}
