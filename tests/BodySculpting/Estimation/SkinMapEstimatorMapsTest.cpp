// The skin-map estimator's other maps: the priority maps against OpenCV's
// polygon fill of the same polygons, the rectangle form against OpenCV's
// nearest-neighbour enlargement of its sample grid, the cross smart blur
// against the plain-loop reference, the histogram estimator against a numpy
// back-projection, and the finder estimator without installed forests.
#include "BodySculpting/Estimation/SkinMapEstimator.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Estimation/PhotometricManipulator.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Skeleton/Skeleton.h"
#include "HLXVisionLib/Graphs/VPriority.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/BodySculpting/Estimation/SkinMapTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/ImagingCore/PixelMapTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using BodySculpting::BodyCurveSet;
using BodySculpting::BodyModel;
using BodySculpting::SkinMapEstimator;
using HLXVisionLib::VArray;
using HLXVisionLib::VContour;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VPriority;
using HLXVisionLib::VRect;

constexpr int kRows = 700, kCols = 420;

using skinmaptest::person;

// The polygon filled by OpenCV (pixel centres at whole coordinates).
cv::Mat filled(const VContour& polygon, int rows, int cols, double dx, double dy, double scale)
{
    cv::Mat m = cv::Mat::zeros(rows, cols, CV_8U);
    if (polygon.inq_no_points() < 3)
        return m;
    std::vector<cv::Point> pts;
    for (unsigned int i = 0; i < polygon.inq_no_points(); ++i) {
        const VPoint2D& p = polygon.inq_point(i);
        pts.emplace_back(static_cast<int>(std::lround((p.x - dx) / scale * 256.0)),
                         static_cast<int>(std::lround((p.y - dy) / scale * 256.0)));
    }
    const std::vector<std::vector<cv::Point>> all{pts};
    cv::fillPoly(m, all, cv::Scalar(1), cv::LINE_8, 8);
    return m;
}

// The label map by cv::fillPoly: the bones of every set at their
// priorities (the higher in front), the area between them at the set's
// smallest, each pixel then the set of the bone whose priority it holds;
// 255 outside. Grid cell (r, c) is the point (dx + c scale, dy + r scale).
cv::Mat reference_labels(const BodyModel& m, const VPriority& pr, int rows, int cols, double dx = 0, double dy = 0,
                         double scale = 1)
{
    cv::Mat prio(rows, cols, CV_32S, cv::Scalar(-1));
    const auto bones = m.inq_skeleton()->inq_edges();
    std::vector<int> set_of(bones.size(), 255);
    auto paint = [&](const cv::Mat& mask, int p) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                if (mask.at<unsigned char>(r, c))
                    prio.at<int>(r, c) = std::max(prio.at<int>(r, c), p);
    };
    for (unsigned int s = 0; s < m.inq_no_curve_sets(); ++s) {
        const BodyCurveSet* set = m.inq_curve_set(s);
        int smallest = -1;
        for (auto* bone : set->inq_bones()) {
            const int k = static_cast<int>(std::find(bones.begin(), bones.end(), bone) - bones.begin());
            const int p = pr.inq_priority(k);
            set_of[static_cast<size_t>(k)] = static_cast<int>(s);
            smallest = smallest < 0 ? p : std::min(smallest, p);
            paint(filled(set->inq_bone_polygon(bone), rows, cols, dx, dy, scale), p);
        }
        if (smallest >= 0)
            paint(filled(set->inq_intervening_polygon(), rows, cols, dx, dy, scale), smallest);
    }
    cv::Mat labels(rows, cols, CV_8U, cv::Scalar(255));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (prio.at<int>(r, c) >= 0)
                labels.at<unsigned char>(r, c) =
                    static_cast<unsigned char>(set_of[static_cast<size_t>(pr.inq_item(prio.at<int>(r, c)))]);
    return labels;
}

// Pixels whose 3 x 3 neighbourhood in the reference holds one label.
bool interior(const cv::Mat& ref, int r, int c)
{
    const unsigned char v = ref.at<unsigned char>(r, c);
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            const int rr = std::clamp(r + dr, 0, ref.rows - 1), cc = std::clamp(c + dc, 0, ref.cols - 1);
            if (ref.at<unsigned char>(rr, cc) != v)
                return false;
        }
    return true;
}

// The bone order reversed: the front bone goes to the back.
VPriority reversed(const VPriority& p)
{
    std::vector<int> order = p.inq_order();
    std::reverse(order.begin(), order.end());
    return VPriority(VArray(order));
}

// The picture form against OpenCV's fill, boundary pixels excepted, for the
// model's bone order and the reversed one (overlaps change hands); every
// label of a curve set appears, pixels outside every polygon stay 255.
TEST(SkinMapEstimatorPriority, ImageFormMatchesFillPoly)
{
    auto m = person();
    VImage picture(kRows, kCols, 3);
    for (const VPriority& pr : {m->inq_bone_priorities(), reversed(m->inq_bone_priorities())}) {
        const VImage ours = SkinMapEstimator::compute_priority_map(picture, m.get(), pr);
        ASSERT_EQ(static_cast<int>(ours.inq_no_rows()), kRows);
        ASSERT_EQ(static_cast<int>(ours.inq_no_cols()), kCols);
        const cv::Mat ref = reference_labels(*m, pr, kRows, kCols);
        int compared = 0, differ = 0;
        std::vector<int> seen(256, 0);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c) {
                const unsigned char v = ours.inq(static_cast<unsigned int>(r), static_cast<unsigned int>(c));
                ++seen[v];
                if (!interior(ref, r, c))
                    continue;
                ++compared;
                if (v != ref.at<unsigned char>(r, c))
                    ++differ;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(compared, kRows * kCols * 9 / 10);
        for (int s = 0; s < 5; ++s)
            EXPECT_GT(seen[s], 100) << s;
        EXPECT_GT(seen[255], kRows * kCols / 3);
        for (int v = 5; v < 255; ++v)
            EXPECT_EQ(seen[v], 0) << v;
    }
    // The two orders disagree somewhere: where polygons overlap.
    const VImage a = SkinMapEstimator::compute_priority_map(picture, m.get(), m->inq_bone_priorities());
    const VImage b = SkinMapEstimator::compute_priority_map(picture, m.get(), reversed(m->inq_bone_priorities()));
    int changed = 0;
    for (unsigned int i = 0; i < static_cast<unsigned int>(kRows * kCols); ++i)
        changed += a.inq(i) != b.inq(i);
    EXPECT_GT(changed, 50);
}

// The rectangle form: a 250 x 90 rectangle samples every third pixel on an
// 83 x 30 grid, enlarged by nearest neighbours: equal to OpenCV's
// INTER_NEAREST enlargement of OpenCV's fill of the polygons over that
// grid, where the grid's fill is unambiguous.
TEST(SkinMapEstimatorPriority, RectangleFormSamplesAGrid)
{
    auto m = person();
    struct R
    {
        VRect rect;
        int step, rows, cols;
    };
    for (const R& c : {R{VRect(VPoint2D(200, 350), 250, 90, 0), 3, 30, 83},
                       R{VRect(VPoint2D(210.7, 300.2), 80, 300, 0), 3, 100, 26},
                       R{VRect(VPoint2D(200, 420), 64, 50, 0), 1, 50, 64}}) {
        const VImage ours = SkinMapEstimator::compute_priority_map(c.rect, m.get());
        const int w = static_cast<int>(c.rect.width), h = static_cast<int>(c.rect.height);
        ASSERT_EQ(static_cast<int>(ours.inq_no_cols()), w);
        ASSERT_EQ(static_cast<int>(ours.inq_no_rows()), h);
        const int x0 = static_cast<int>(c.rect.inq_min_x()), y0 = static_cast<int>(c.rect.inq_min_y());
        const cv::Mat grid = reference_labels(*m, m->inq_bone_priorities(), c.rows, c.cols, x0, y0, c.step);
        cv::Mat big;
        cv::resize(grid, big, cv::Size(w, h), 0, 0, cv::INTER_NEAREST);
        cv::Mat ok(c.rows, c.cols, CV_8U);
        for (int r = 0; r < c.rows; ++r)
            for (int k = 0; k < c.cols; ++k)
                ok.at<unsigned char>(r, k) = interior(grid, r, k);
        cv::Mat ok_big;
        cv::resize(ok, ok_big, cv::Size(w, h), 0, 0, cv::INTER_NEAREST);
        int compared = 0, differ = 0, labelled = 0;
        for (int r = 0; r < h; ++r)
            for (int k = 0; k < w; ++k) {
                const unsigned char v = ours.inq(static_cast<unsigned int>(r), static_cast<unsigned int>(k));
                labelled += v != 255;
                if (!ok_big.at<unsigned char>(r, k))
                    continue;
                ++compared;
                differ += v != big.at<unsigned char>(r, k);
            }
        EXPECT_EQ(differ, 0) << c.rect.width;
        EXPECT_GT(compared, w * h / 2) << c.rect.width;
        EXPECT_GT(labelled, w * h / 10) << c.rect.width;
    }
}

TEST(SkinMapEstimatorPriority, RefusedInputs)
{
    auto m = person();
    visiontest::Messages msg;
    EXPECT_TRUE(SkinMapEstimator::compute_priority_map(VImage(5, 5, 1), nullptr, VPriority(15)).inq_is_empty());
    for (const VRect& r : {VRect(VPoint2D(10, 10), 0, 30, 0), VRect(VPoint2D(10, 10), std::nan(""), 30, 0),
                           VRect(VPoint2D(10, 10), 1e7, 30, 0), VRect(VPoint2D(HUGE_VAL, 10), 10, 30, 0)}) {
        EXPECT_TRUE(SkinMapEstimator::compute_priority_map(r, m.get()).inq_is_empty()) << r.width;
    }
    EXPECT_TRUE(SkinMapEstimator::compute_priority_map(VRect(VPoint2D(10, 10), 20, 30, 0), nullptr).inq_is_empty());
    EXPECT_GE(msg.count(), 6u);
    // An empty picture gives an empty map; a rectangle beside the person
    // is all unlabelled.
    EXPECT_TRUE(SkinMapEstimator::compute_priority_map(VImage(), m.get(), m->inq_bone_priorities()).inq_is_empty());
    const VImage beside = SkinMapEstimator::compute_priority_map(VRect(VPoint2D(-500, -500), 40, 30, 0), m.get());
    ASSERT_EQ(beside.inq_no_rows(), 30u);
    for (unsigned int i = 0; i < 30 * 40; ++i)
        ASSERT_EQ(beside.inq(i), 255);
}

// A picture with edges and a one-layer source following them.
void drawn_pair(unsigned int rows, unsigned int cols, unsigned seed, VImage* guide, VImage* source)
{
    std::mt19937 rng(seed);
    *guide = VImage(rows, cols, 3);
    *source = VImage(rows, cols, 1);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            const bool blob = (r - rows / 2.0) * (r - rows / 2.0) + (c - cols / 3.0) * (c - cols / 3.0) < 60;
            for (unsigned int l = 0; l < 3; ++l)
                guide->set(r, c, l, static_cast<unsigned char>((blob ? 200 - 40 * l : 40 + 30 * l) + rng() % 9));
            source->set(r, c, static_cast<unsigned char>((blob ? 180 : 30) + rng() % 50));
        }
}

// The cross smart blur of one-layer sources guided by one- and three-layer
// pictures, radius 3, 10 and 40, equals the plain-loop reference with
// weight 1 and colour tolerance 0.2, bit for bit.
TEST(SkinMapEstimatorCrossBlur, EqualsPlainLoopReference)
{
    const unsigned int rows = 23, cols = 31;
    std::vector<unsigned char> input;
    std::vector<std::vector<unsigned char>> ours;
    unsigned seed = 3;
    for (int layers : {3, 1})
        for (double radius : {3.0, 10.0, 40.0}) {
            VImage guide, source;
            drawn_pair(rows, cols, seed++, &guide, &source);
            if (layers == 1)
                guide = guide.inq_layer(1);
            const VImage out = SkinMapEstimator::cross_smart_blur(guide, source, radius);
            ASSERT_EQ(out.inq_no_rows(), rows);
            ASSERT_EQ(out.inq_no_layers(), 1u);
            const ZGeneralPixelMap g = guide.to_z_general_pixel_map(false, true);
            const ZGeneralPixelMap s = source.to_z_general_pixel_map(false, true);
            ZGeneralPixelMap d(static_cast<int>(cols), static_cast<int>(rows), zpf_y8);
            d.clear();
            using imagingtest::append_f64;
            using imagingtest::append_i32;
            for (int v : {static_cast<int>(cols), static_cast<int>(rows), 1, layers == 3 ? 4 : 1, 1, 0, 0,
                          static_cast<int>(cols), static_cast<int>(rows)})
                append_i32(&input, v);
            append_f64(&input, radius);
            append_f64(&input, 1.0);
            append_f64(&input, 0.2);
            for (const ZGeneralPixelMap* map : std::vector<const ZGeneralPixelMap*>{&g, &s, &d}) {
                const std::vector<unsigned char> b = imagingtest::bytes_of(*map);
                input.insert(input.end(), b.begin(), b.end());
            }
            ours.push_back(imagingtest::bytes_of(out.to_z_general_pixel_map(false, true)));
        }
    std::string error;
    const std::vector<unsigned char> ref =
        imagingtest::run_reference("tests/ImagingCore/cross_smart_blur_reference.py", input, &error);
    KYTEST_REQUIRE(!ref.empty(), error);
    size_t pos = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        ASSERT_LE(pos + ours[i].size(), ref.size());
        EXPECT_TRUE(std::equal(ours[i].begin(), ours[i].end(), ref.begin() + static_cast<long>(pos))) << i;
        pos += ours[i].size();
    }
    EXPECT_EQ(pos, ref.size());
}

TEST(SkinMapEstimatorCrossBlur, RefusedInputs)
{
    VImage guide, source;
    drawn_pair(10, 12, 1, &guide, &source);
    visiontest::Messages msg;
    EXPECT_TRUE(SkinMapEstimator::cross_smart_blur(guide, VImage(), 5.0).inq_is_empty());
    EXPECT_TRUE(msg.has("SkinMapEstimator::cross_smart_blur -- empty input image\n"));
    EXPECT_TRUE(SkinMapEstimator::cross_smart_blur(VImage(9, 12, 3), source, 5.0).inq_is_empty());
    EXPECT_TRUE(SkinMapEstimator::cross_smart_blur(VImage(10, 12, 4), source, 5.0).inq_is_empty());
    EXPECT_TRUE(SkinMapEstimator::cross_smart_blur(guide, guide, 5.0).inq_is_empty());
    EXPECT_EQ(msg.count(), 4u);
    // A radius that is not a number blurs nothing.
    const VImage same = SkinMapEstimator::cross_smart_blur(guide, source, std::nan(""));
    ASSERT_EQ(same.inq_no_rows(), 10u);
    for (unsigned int i = 0; i < 120; ++i)
        ASSERT_EQ(same.inq(i), source.inq(i));
}

// numpy: the joint 16-bin histogram of the blurred picture over the inner
// face of an upright face box, looked up at every pixel, rescaled so that
// the smallest becomes 0 and the largest 255 (rounded half up).
const char* kHistogramScript = R"PY(
import sys, numpy as np
data = sys.stdin.buffer.read()
head, raw = data.split(b'\n', 1)
rows, cols, cx, cy, w, h = [float(x) for x in head.split()]
rows, cols = int(rows), int(cols)
im = np.frombuffer(raw, dtype=np.uint8).reshape(3, rows, cols).astype(np.int64)
r, c = np.mgrid[0:rows, 0:cols]
inner = (np.abs(c - cx) <= 0.375 * w) & (np.abs(r - cy) <= 0.375 * h)
b = im // 16
idx = b[0] + 16 * b[1] + 256 * b[2]
hist = np.bincount(idx[inner], minlength=4096).astype(np.float64) / inner.sum()
p = hist[idx]
lo, hi = p.min(), p.max()
f = 255.0 / (hi - lo)
out = np.floor((p - lo) * f + 0.5).astype(np.uint8)
sys.stdout.buffer.write(out.tobytes())
)PY";

// The histogram estimator: the numpy back-projection spread by the cross
// smart blur of radius 20, and skin above the background.
TEST(SkinMapEstimatorHistogram, MatchesNumpyBackProjection)
{
    const QString python = visiontest::python_with_numpy();
    ASSERT_FALSE(python.isEmpty());
    auto m = person();
    VImage mask(kRows, kCols, 1);
    for (const VContour& p : m->inq_body_polygons())
        if (p.inq_no_points() > 2)
            p.update_inside_map(&mask, 1);
    std::mt19937 rng(5);
    VImage im(kRows, kCols, 3);
    const int skin[3] = {205, 140, 112}, back[3] = {60, 125, 200};
    for (unsigned int r = 0; r < static_cast<unsigned int>(kRows); ++r)
        for (unsigned int c = 0; c < static_cast<unsigned int>(kCols); ++c)
            for (unsigned int l = 0; l < 3; ++l) {
                const bool in = mask.inq(r, c) || (std::fabs(c - 200.0) < 25 && std::fabs(r - 130.0) < 35);
                im.set(r, c, l, static_cast<unsigned char>((in ? skin[l] : back[l]) + static_cast<int>(rng() % 25) - 12));
            }
    const VImage ours = SkinMapEstimator::compute_skin_map_histograms(im, m.get());
    ASSERT_EQ(static_cast<int>(ours.inq_no_rows()), kRows);
    ASSERT_EQ(ours.inq_no_layers(), 1u);

    const VImage blurred = BodySculpting::PhotometricManipulator::blur_filter(im, 1.0);
    QByteArray input("700 420 200 130 50 70\n");
    input.append(reinterpret_cast<const char*>(blurred.inq_data_ptr()), kRows * kCols * 3);
    const visiontest::ProcessResult r = visiontest::run_process(python, QStringList{"-c", kHistogramScript}, input);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(r.out.size(), static_cast<size_t>(kRows * kCols));
    VImage projected(kRows, kCols, 1);
    std::copy(r.out.begin(), r.out.end(), projected.inq_data_ptr());
    const VImage want = SkinMapEstimator::cross_smart_blur(im, projected, 20.0);
    int differ = 0;
    double on_skin = 0.0, off_skin = 0.0;
    int n_skin = 0, n_off = 0;
    for (unsigned int i = 0; i < static_cast<unsigned int>(kRows * kCols); ++i) {
        differ += ours.inq(i) != want.inq(i);
        if (mask.inq(i)) {
            on_skin += ours.inq(i);
            ++n_skin;
        } else {
            off_skin += ours.inq(i);
            ++n_off;
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(on_skin / n_skin, 3.0 * (off_skin / n_off + 1.0));
}

TEST(SkinMapEstimatorHistogram, RefusedAndEmptyFaces)
{
    auto m = person();
    visiontest::Messages msg;
    EXPECT_TRUE(SkinMapEstimator::compute_skin_map_histograms(VImage(20, 20, 1), m.get()).inq_is_empty());
    EXPECT_TRUE(SkinMapEstimator::compute_skin_map_histograms(VImage(20, 20, 3), nullptr).inq_is_empty());
    EXPECT_EQ(msg.count(), 2u);
    m->inq_face()->set_face_rect(VRect(VPoint2D(200, 130), 2, 2, 0));
    const VImage zero = SkinMapEstimator::compute_skin_map_histograms(VImage(kRows, kCols, 3), m.get());
    ASSERT_EQ(static_cast<int>(zero.inq_no_rows()), kRows);
    for (unsigned int i = 0; i < static_cast<unsigned int>(kRows * kCols); ++i)
        ASSERT_EQ(zero.inq(i), 0);
}

// No forests are installed: the estimator holds no finder, and asking it
// for a skin map warns and gives an all-zero map of the picture's size.
TEST(SkinMapEstimatorFinder, WithoutForestsGivesEmptyMaps)
{
    kytest::ScratchDir dir;
    for (int cfg : {-4, 0, 1, 2, 9}) {
        SkinMapEstimator e(HLXVisionLib::VString(dir.path()), cfg, cfg, false);
        EXPECT_FALSE(e.inq_has_finder());
    }
    SkinMapEstimator e(HLXVisionLib::VString(dir.path()));
    EXPECT_FALSE(e.inq_has_finder());
    EXPECT_FALSE(e.initialise(HLXVisionLib::VString(dir.path())));
    const SkinMapEstimator installed;
    EXPECT_FALSE(installed.inq_has_finder());
    visiontest::Messages msg;
    const VImage map = e.compute_skin_map(VImage(30, 40, 3), VRect(VPoint2D(20, 15), 10, 12, 0.3));
    EXPECT_TRUE(msg.has("SkinMapEstimator::compute_skin_map -- no skin and hair finder is loaded; the skin map is "
                        "empty\n"));
    ASSERT_EQ(map.inq_no_rows(), 30u);
    ASSERT_EQ(map.inq_no_cols(), 40u);
    for (unsigned int i = 0; i < 1200; ++i)
        ASSERT_EQ(map.inq(i), 0);
}

}  // namespace
