/*
 * Checks small process helpers against outside references where there are any: OpenCV's own type
 * names, the OpenMP runtime, and the C library's qsort. The thread number and the standard streams
 * outlast a single test, so the tests that change them put them back.
 */
#include "HLXVisionLib/Base/VProcessUtilities.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <omp.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <unistd.h>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

TEST(VProcessUtilitiesTest, DoubleComparators)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double a, b;
        int expected;
    };
    // NaN on either side gives -1, even against another NaN, and negative zero equals zero.
    for (const Case& c : {Case{2, 1, 1}, Case{1, 1, 0}, Case{1, 2, -1}, Case{nan, 1, -1}, Case{1, nan, -1},
                          Case{nan, nan, -1}, Case{-0.0, 0.0, 0}}) {
        EXPECT_EQ(VCompareDoubles(&c.a, &c.b), c.expected) << c.a << " " << c.b;
        // The indices differ in each case, so a result of 0 for equal values shows that the index
        // does not break ties.
        VDoubleIntPair p{c.a, 9}, q{c.b, -4};
        EXPECT_EQ(VCompareDoubleIntPairs(&p, &q), c.expected);
    }
    double values[] = {3, -1, 2.5, 0, 10};
    // The comparator has to return a sign, not a truncated difference: 3 - 2.5 cast to int would
    // be 0 and make the two look equal.
    std::qsort(values, 5, sizeof(double), VCompareDoubles);
    EXPECT_EQ(std::vector<double>(values, values + 5), (std::vector<double>{-1, 0, 2.5, 3, 10}));
    VDoubleIntPair pairs[] = {{2, 0}, {1, 1}, {3, 2}};
    std::qsort(pairs, 3, sizeof(VDoubleIntPair), VCompareDoubleIntPairs);
    // The index travels with its value: the smallest value, 1, carried index 1.
    EXPECT_EQ(pairs[0].index, 1);
    EXPECT_EQ(pairs[2].index, 2);
}

TEST(VProcessUtilitiesTest, HexadecimalText)
{
    EXPECT_EQ(VHexStringToInt("ff"), 255);
    EXPECT_EQ(VHexStringToInt("1A"), 26);
    EXPECT_EQ(VHexStringToInt("0x10"), 16);
    EXPECT_EQ(VHexStringToInt("xyz"), 0);
    EXPECT_EQ(VHexStringToInt(""), 0);
    // Zero stands for failure as well as for a real zero. A sign is refused, and nine digits do
    // not fit in 32 bits.
    EXPECT_EQ(VHexStringToInt("-1"), 0);
    EXPECT_EQ(VHexStringToInt("100000000"), 0);
    EXPECT_EQ(VHexStringToInt("7fffffff"), 2147483647);
    // All 32 bits are accepted and reinterpreted as a signed int, so values above 7fffffff come
    // out negative.
    EXPECT_EQ(VHexStringToInt("FFFFFFFF"), -1);
}

// The names OpenCV gives its own types, without "CV_".
TEST(VProcessUtilitiesTest, OpenCVTypeNamesMatchOpenCV)
{
    // Stops at depth 6 because depth 7 is expected as "User" below, while newer OpenCV releases
    // call it 16F.
    for (int depth = 0; depth <= 6; ++depth)
        for (int channels = 1; channels <= 4; ++channels) {
            const int type = CV_MAKETYPE(depth, channels);
            const std::string reference = cv::typeToString(type);
            ASSERT_EQ(reference.substr(0, 3), "CV_");
            EXPECT_EQ(VOpenCVTypeToString(type).to_std_string(), reference.substr(3)) << type;
        }
    // The low three bits are the depth and the bits above hold channels - 1: 16 is depth 0 with 2
    // + 1 = 3 channels.
    EXPECT_EQ(VOpenCVTypeToString(16).to_std_string(), "8UC3");
    EXPECT_EQ(VOpenCVTypeToString(5).to_std_string(), "32FC1");
    EXPECT_EQ(VOpenCVTypeToString(7).to_std_string(), "UserC1");
    // A channel field of 255 would mean 256 channels, but the count is printed as 0.
    EXPECT_EQ(VOpenCVTypeToString(255 << 3).to_std_string(), "8UC0");
    EXPECT_EQ(VOpenCVTypeToString(-1).to_std_string(), "UserC0");
}

TEST(VProcessUtilitiesTest, ThreadSettings)
{
    EXPECT_EQ(VInqNoProcessors(), omp_get_num_procs());
    const int before = VInqMaxThreads();
    VSetThreadNumber(3);
    EXPECT_EQ(VInqMaxThreads(), 3);
    int used = 0;
#pragma omp parallel
    {
#pragma omp single
        // The count has to be read inside the parallel region, as it is 1 outside. One thread
        // alone writes it, so there is no race.
        used = omp_get_num_threads();
    }
    EXPECT_EQ(used, 3);
    {
        Messages messages;
        // Zero and a number too large for an int are each refused with a message, and the earlier
        // setting of 3 stays.
        VSetThreadNumber(0);
        VSetThreadNumber(4000000000u);
        EXPECT_EQ(messages.count(), 2u);
        EXPECT_EQ(VInqMaxThreads(), 3);
    }
    VSetThreadNumber(static_cast<unsigned int>(before));
}

TEST(VProcessUtilitiesTest, WaitReturnsAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    // Neither zero, a large number nor a negative one may cause a real pause; the three calls
    // share one limit of 50 ms.
    VWait(0);
    VWait(100000);
    VWait(-5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

// Standard input and output pointed at files while the object lives.
class RedirectedConsole
{
public:
    RedirectedConsole(const std::string& in_path, const std::string& out_path)
    {
        // Text still buffered must reach the old output before descriptor 1 changes, and the
        // copies from dup are what the destructor restores from.
        std::fflush(stdout);
        saved_in = dup(0);
        saved_out = dup(1);
        EXPECT_NE(std::freopen(in_path.c_str(), "r", stdin), nullptr);
        EXPECT_NE(std::freopen(out_path.c_str(), "w", stdout), nullptr);
    }
    ~RedirectedConsole()
    {
        // Flushed first, so that captured text lands in the file and not on the restored output.
        std::fflush(stdout);
        dup2(saved_in, 0);
        dup2(saved_out, 1);
        close(saved_in);
        close(saved_out);
        // Reading the empty file leaves the end-of-file flag set on stdin, which would spoil later
        // reads.
        clearerr(stdin);
    }

private:
    int saved_in;
    int saved_out;
};

TEST(VProcessUtilitiesTest, WaitForKeyStroke)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("in.txt"), QByteArray("q\n")));
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("empty.txt"), QByteArray()));
    int key = 0;
    int none = 0;
    {
        // The scope ends before the checks, which completes the output file and lets failure
        // reports reach the real output.
        RedirectedConsole console(dir.file("in.txt"), dir.file("out.txt"));
        key = VWaitForKeyStroke();
    }
    {
        RedirectedConsole console(dir.file("empty.txt"), dir.file("out2.txt"));
        none = VWaitForKeyStroke();
    }
    EXPECT_EQ(key, 'q');
    EXPECT_EQ(none, EOF);
    EXPECT_EQ(visiontest::file_bytes(dir.file("out.txt")), QByteArray("Press return to continue...\n"));
}

}  // namespace
