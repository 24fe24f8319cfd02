// Components found on runs against OpenCV's pixel-scan labelling (SAUF,
// which numbers components by their first pixel in raster order), four- and
// eight-connected, on seeded random masks: the labels rebuilt from the runs,
// the pixel counts, the zero pixels and the union of two planes taken part,
// on one thread and on many, with a mask large enough to be split into
// stripes of rows.
#include "HLXVisionLib/Processing/VRunComponents.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <random>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Independent pixels, on with probability p, of values 1 .. 255.
cv::Mat random_plane(int rows, int cols, double p, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::uniform_int_distribution<int> value(1, 255);
    cv::Mat m(rows, cols, CV_8U);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            m.at<uchar>(r, c) = u(gen) < p ? static_cast<uchar>(u(gen) < 0.5 ? 1 : value(gen)) : 0;
    return m;
}

// The label image the runs give: each run's pixels carry its component.
cv::Mat labels_of(const VRunComponents& parts)
{
    cv::Mat out(parts.inq_rows(), parts.inq_cols(), CV_32S, cv::Scalar(0));
    for (int r = 0; r < parts.inq_rows(); ++r)
        for (int32_t i = parts.inq_row_first()[r]; i < parts.inq_row_first()[r + 1]; ++i)
            for (int c = parts.inq_runs()[i].c0; c < parts.inq_runs()[i].c1; ++c)
                out.at<int>(r, c) = parts.inq_components()[i];
    return out;
}

void expect_as_opencv(const VRunComponents& parts, const cv::Mat& taking, bool eight, const char* what)
{
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(taking, labels, stats, centroids, eight ? 8 : 4, CV_32S,
                                                   cv::CCL_SAUF);
    ASSERT_EQ(parts.inq_count(), n - 1) << what;
    const cv::Mat ours = labels_of(parts);
    EXPECT_EQ(cv::countNonZero(ours != labels), 0) << what;
    const std::vector<int32_t> size = parts.sizes();
    ASSERT_EQ(size.size(), static_cast<size_t>(n)) << what;
    for (int k = 0; k < n; ++k)
        ASSERT_EQ(size[static_cast<size_t>(k)], stats.at<int>(k, cv::CC_STAT_AREA)) << what << ", label " << k;
}

}  // namespace

TEST(VRunComponents, LabelsAndSizesAsOpenCV)
{
    struct Case {
        int rows, cols;
        double p;
    };
    const std::vector<Case> cases{{1, 1, 1.0},   {1, 29, 0.5},   {29, 1, 0.5},    {17, 9, 0.45},
                                  {64, 67, 0.3}, {64, 67, 0.6},  {150, 211, 0.41}, {1500, 1400, 0.45}};
    const int saved = omp_get_max_threads(), cv_saved = cv::getNumThreads();
    cv::setNumThreads(1);
    unsigned seed = 3;
    for (const Case& k : cases) {
        const cv::Mat a = random_plane(k.rows, k.cols, k.p, seed++);
        const cv::Mat b = random_plane(k.rows, k.cols, 0.1, seed++);
        const cv::Mat on = a != 0, off = a == 0, either = (a != 0) | (b != 0);
        for (bool eight : {false, true})
            for (int team : {1, std::max(saved, 7)}) {
                omp_set_num_threads(team);
                VRunComponents parts;
                parts.build(a.ptr<uchar>(0), k.rows, k.cols, VRunComponents::NonZero, eight);
                VRunComponents zeros;
                zeros.build(a.ptr<uchar>(0), k.rows, k.cols, VRunComponents::Zero, eight);
                VRunComponents both;
                both.build_either(a.ptr<uchar>(0), b.ptr<uchar>(0), k.rows, k.cols, eight);
                omp_set_num_threads(saved);
                SCOPED_TRACE(testing::Message() << k.rows << " x " << k.cols << " p " << k.p << (eight ? ", 8" : ", 4")
                                                << "-connected, " << team << " threads");
                expect_as_opencv(parts, on, eight, "non-zero");
                expect_as_opencv(zeros, off, eight, "zero");
                expect_as_opencv(both, either, eight, "either");
            }
    }
    cv::setNumThreads(cv_saved);
}

// A caller's estimate of much work splits a small plane into stripes too;
// the components stay the same.
TEST(VRunComponents, WorkEstimateKeepsTheComponents)
{
    const cv::Mat a = random_plane(300, 257, 0.55, 41);
    const int saved = omp_get_max_threads();
    omp_set_num_threads(std::max(saved, 7));
    VRunComponents split;
    split.build(a.ptr<uchar>(0), a.rows, a.cols, VRunComponents::NonZero, true, 100000000LL);
    omp_set_num_threads(saved);
    expect_as_opencv(split, a != 0, true, "split");
}

TEST(VRunComponents, EmptyPlanes)
{
    VRunComponents none;
    none.build(nullptr, 0, 0, VRunComponents::NonZero, false);
    EXPECT_EQ(none.inq_count(), 0);
    EXPECT_EQ(none.sizes(), std::vector<int32_t>{0});
    const std::vector<uchar> zero(12, 0);
    VRunComponents blank;
    blank.build(zero.data(), 3, 4, VRunComponents::NonZero, true);
    EXPECT_EQ(blank.inq_count(), 0);
    EXPECT_EQ(blank.sizes(), std::vector<int32_t>{12});
    const VBlobVec b = blank.blobs(std::vector<int32_t>{0}, 0, 4, true);
    ASSERT_EQ(b.inq_size(), 1);
    EXPECT_EQ(b.blobs[0].indices.size(), 12u);
}
