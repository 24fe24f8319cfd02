#include "HLXVisionLib/Features/VPointTrack.h"

#include "fuzz/fuzz_shape_prior_files.h"

#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VPipelineComponentBase.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// One optical-flow answer of the reference: position, status and error per
// point.
struct Flow {
    std::vector<VPoint2D> points;
    std::vector<int> status;
    std::vector<double> errors;
};

bool read_points(std::istream& in, std::vector<VPoint2D>* out)
{
    size_t n = 0;
    if (!(in >> n))
        return false;
    out->clear();
    for (size_t i = 0; i < n; ++i) {
        double x = 0, y = 0;
        if (!(in >> x >> y))
            return false;
        out->emplace_back(x, y);
    }
    return true;
}

bool read_flow(std::istream& in, Flow* out)
{
    size_t n = 0;
    if (!(in >> n))
        return false;
    *out = Flow();
    for (size_t i = 0; i < n; ++i) {
        double x = 0, y = 0, e = 0;
        int s = 0;
        if (!(in >> x >> y >> s >> e))
            return false;
        out->points.emplace_back(x, y);
        out->status.push_back(s);
        out->errors.push_back(e);
    }
    return true;
}

// rows x cols x channels values of a matrix the reference printed, channel
// fastest.
bool read_matrix(std::istream& in, std::vector<int>* shape, std::vector<double>* values)
{
    int r = 0, c = 0, ch = 0;
    if (!(in >> r >> c >> ch))
        return false;
    *shape = {r, c, ch};
    values->resize(static_cast<size_t>(r) * c * ch);
    for (double& v : *values)
        if (!(in >> v))
            return false;
    return true;
}

// Everything the tests compare against, made once by OpenCV's Python
// bindings: the flows of rubberwhale1.png -> rubberwhale2.png from 200 good
// features under three settings, the coarsest derivatives of the second
// image's pyramid, and on basketball1.png shifted twice by cv2.warpAffine
// (frames written to the folder) the 200 features and a two-step chain of
// five points, one of them outside the picture.
const char* k_reference = R"(
import sys, numpy as np, cv2
data, out = sys.argv[1], sys.argv[2]
def grey(bgr):
    b, g, r = [bgr[:, :, k].astype(np.int32) for k in range(3)]
    return ((76 * r + 150 * g + 29 * b) >> 8).astype(np.uint8)
def pts(p):
    p = np.asarray(p, np.float32).reshape(-1, 2)
    print(len(p))
    for q in p:
        print('%.9g %.9g' % (q[0], q[1]))
def flow(a, b, p, win=21, lvl=3, its=30, eps=0.1, flags=0, thr=1e-4):
    p = np.asarray(p, np.float32).reshape(-1, 1, 2)
    crit = (cv2.TERM_CRITERIA_COUNT + cv2.TERM_CRITERIA_EPS, its, eps)
    init = p.copy() if flags & cv2.OPTFLOW_USE_INITIAL_FLOW else None
    n, s, e = cv2.calcOpticalFlowPyrLK(a, b, p, init, winSize=(win, win), maxLevel=lvl, criteria=crit,
                                       flags=flags, minEigThreshold=thr)
    n = n.reshape(-1, 2); s = s.reshape(-1); e = e.reshape(-1)
    print(len(n))
    for k in range(len(n)):
        print('%.9g %.9g %d %.9g' % (n[k, 0], n[k, 1], s[k], e[k]))
    return n, s
def deriv(img, win=21, lvl=3):
    _, pyr = cv2.buildOpticalFlowPyramid(img, (win, win), lvl, withDerivatives=True,
                                         pyrBorder=cv2.BORDER_REFLECT_101, derivBorder=cv2.BORDER_CONSTANT)
    d = pyr[-1]
    print(d.shape[0], d.shape[1], d.shape[2])
    print(' '.join(str(v) for v in d.reshape(-1)))
a = cv2.imread(data + '/rubberwhale1.png'); b = cv2.imread(data + '/rubberwhale2.png')
p = cv2.goodFeaturesToTrack(cv2.cvtColor(a, cv2.COLOR_BGR2GRAY), 200, 0.01, 10)
pts(p)
flow(a, b, p)
flow(grey(a), grey(b), p)
flow(a, b, p, 13, 2, 20, 0.01, cv2.OPTFLOW_LK_GET_MIN_EIGENVALS, 1e-3)
deriv(b)
deriv(grey(b))
f0 = cv2.imread(data + '/basketball1.png', cv2.IMREAD_GRAYSCALE)
h, w = f0.shape
f1 = cv2.warpAffine(f0, np.float64([[1, 0, 2.3], [0, 1, -1.7]]), (w, h))
f2 = cv2.warpAffine(f0, np.float64([[1, 0, 4.6], [0, 1, -3.4]]), (w, h))
cv2.imwrite(out + '/f1.png', f1); cv2.imwrite(out + '/f2.png', f2)
q = cv2.goodFeaturesToTrack(f0, 200, 0.01, 10).reshape(-1, 2)
pts(q)
five = np.float32([q[0], q[1], [-300, 100], q[3], q[4]])
pts(five)
for flags in (0, cv2.OPTFLOW_USE_INITIAL_FLOW):
    n1, s1 = flow(f0, f1, five, flags=flags)
    flow(f1, f2, n1[s1 == 1], flags=flags)
)";

class VPointTrackTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ready = false;
        const QString python = visiontest::python_with_numpy();
        const std::string whale = visiontest::opencv_sample("rubberwhale1.png");
        if (python.isEmpty() || whale.empty() || !QFile::exists(QString::fromStdString(whale)))
            return;
        folder = std::make_unique<QTemporaryDir>();
        const QString data = QFileInfo(QString::fromStdString(whale)).absolutePath();
        const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", k_reference, data, folder->path()});
        ASSERT_EQ(r.code, 0) << r.err;
        std::istringstream in(r.out);
        ASSERT_TRUE(read_points(in, &whale_points));
        ASSERT_TRUE(read_flow(in, &whale_colour));
        ASSERT_TRUE(read_flow(in, &whale_grey));
        ASSERT_TRUE(read_flow(in, &whale_small));
        ASSERT_TRUE(read_matrix(in, &deriv_colour_shape, &deriv_colour));
        ASSERT_TRUE(read_matrix(in, &deriv_grey_shape, &deriv_grey));
        ASSERT_TRUE(read_points(in, &basket_points));
        ASSERT_TRUE(read_points(in, &five));
        ASSERT_TRUE(read_flow(in, &chain1));
        ASSERT_TRUE(read_flow(in, &chain2));
        ASSERT_TRUE(read_flow(in, &chain1_initial));
        ASSERT_TRUE(read_flow(in, &chain2_initial));
        whale1 = VImage(VString(whale));
        whale2 = VImage(VString(visiontest::opencv_sample("rubberwhale2.png")));
        basket0 = VImage(VString(visiontest::opencv_sample("basketball1.png")));
        basket1 = VImage(VString(QDir(folder->path()).filePath("f1.png")));
        basket2 = VImage(VString(QDir(folder->path()).filePath("f2.png")));
        ready = true;
    }
    static void TearDownTestSuite() { folder.reset(); }

    void SetUp() override
    {
        KYTEST_REQUIRE(ready, "no Python with cv2, or opencv-doc's pictures are not installed");
    }

    // Positions, set flags and errors of a whole flow.
    static void expect_flow(const VPoint2DVec& mine, const VArray& errors, const Flow& ref)
    {
        ASSERT_EQ(mine.inq_no_points(), ref.points.size());
        ASSERT_EQ(errors.inq_no_elements(), ref.points.size());
        for (unsigned int i = 0; i < mine.inq_no_points(); ++i) {
            EXPECT_EQ(mine[i].inq_is_set(), ref.status[i] != 0) << "point " << i;
            EXPECT_NEAR(mine[i].x, ref.points[i].x, 1e-4) << "point " << i;
            EXPECT_NEAR(mine[i].y, ref.points[i].y, 1e-4) << "point " << i;
            EXPECT_NEAR(errors.inq_data_ptr()[i], ref.errors[i], 1e-5 * (1.0 + std::fabs(ref.errors[i])));
        }
    }

    static VPoint2DVec as_vec(const std::vector<VPoint2D>& p) { return VPoint2DVec(p); }

    static bool ready;
    static std::unique_ptr<QTemporaryDir> folder;
    static std::vector<VPoint2D> whale_points, basket_points, five;
    static Flow whale_colour, whale_grey, whale_small, chain1, chain2, chain1_initial, chain2_initial;
    static std::vector<int> deriv_colour_shape, deriv_grey_shape;
    static std::vector<double> deriv_colour, deriv_grey;
    static VImage whale1, whale2, basket0, basket1, basket2;
};

bool VPointTrackTest::ready = false;
std::unique_ptr<QTemporaryDir> VPointTrackTest::folder;
std::vector<VPoint2D> VPointTrackTest::whale_points, VPointTrackTest::basket_points, VPointTrackTest::five;
Flow VPointTrackTest::whale_colour, VPointTrackTest::whale_grey, VPointTrackTest::whale_small, VPointTrackTest::chain1,
    VPointTrackTest::chain2, VPointTrackTest::chain1_initial, VPointTrackTest::chain2_initial;
std::vector<int> VPointTrackTest::deriv_colour_shape, VPointTrackTest::deriv_grey_shape;
std::vector<double> VPointTrackTest::deriv_colour, VPointTrackTest::deriv_grey;
VImage VPointTrackTest::whale1, VPointTrackTest::whale2, VPointTrackTest::basket0, VPointTrackTest::basket1,
    VPointTrackTest::basket2;

}  // namespace

// Every family tracks the 200 features of the whale pair as OpenCV's own
// flow does: in colour, in grey, and with the other settings and the
// minimum eigenvalue as the error.
TEST_F(VPointTrackTest, WhalePairMatchesOpenCV)
{
    ASSERT_EQ(whale_points.size(), 200u);
    const VPoint2DVec p = as_vec(whale_points);
    {
        SCOPED_TRACE("colour, pyramid call with points");
        VPointTrack t(whale1, VPoint2DVec());
        const VPoint2DVec r = t.track_points(whale2, p);
        // The result leaves the lost points unset at (0, 0); the tracked
        // points keep OpenCV's position.
        expect_flow(t.inq_tracked_points_next(), t.inq_tracking_errors(), whale_colour);
        ASSERT_EQ(r.inq_no_points(), 200u);
        for (unsigned int i = 0; i < 200; ++i) {
            EXPECT_EQ(r[i].inq_is_set(), whale_colour.status[i] != 0);
            if (!r[i].inq_is_set())
                EXPECT_TRUE(r[i].x == 0.0 && r[i].y == 0.0);
            else
                EXPECT_NEAR(r[i].x, whale_colour.points[i].x, 1e-4);
        }
        // The points tracked from, marked as found.
        const VPoint2DVec prev = t.inq_tracked_points_previous();
        ASSERT_EQ(prev.inq_no_points(), 200u);
        for (unsigned int i = 0; i < 200; ++i) {
            EXPECT_NEAR(prev[i].x, whale_points[i].x, 1e-6);
            EXPECT_EQ(prev[i].inq_is_set(), whale_colour.status[i] != 0);
        }
    }
    {
        SCOPED_TRACE("colour, image-only call");
        VPointTrack t(whale1, p);
        {
            const VPoint2DVec r_ = t.track_points(whale2);
            expect_flow(r_, t.inq_tracking_errors(), whale_colour);
        }
    }
    {
        SCOPED_TRACE("colour, keeping call");
        VPointTrack t(whale1, p);
        {
            const VPoint2DVec r_ = t.track_points_keep(whale2);
            expect_flow(r_, t.inq_tracking_errors(), whale_colour);
        }
    }
    {
        SCOPED_TRACE("grey");
        VPointTrack t;
        t.grayscale_flag = std::nan("");
        ASSERT_TRUE(t.initialise(whale1, p));
        {
            const VPoint2DVec r_ = t.track_points_keep(whale2);
            expect_flow(r_, t.inq_tracking_errors(), whale_grey);
        }
    }
    {
        SCOPED_TRACE("window 13, two levels, minimum eigenvalues");
        VPointTrack t;
        t.window_size = 13;
        t.max_pyramid_level = 2;
        t.max_iterations_before_terminate = 20;
        t.min_shift_before_terminate = 0.01;
        t.use_min_eigenvalues = true;
        t.min_eig_threshold = 1e-3;
        ASSERT_TRUE(t.initialise(whale1, p));
        {
            const VPoint2DVec r_ = t.track_points(whale2);
            expect_flow(r_, t.inq_tracking_errors(), whale_small);
        }
        // The pyramid family gives the same answer.
        ASSERT_TRUE(t.initialise(whale1, p));
        {
            const VPoint2DVec r_ = t.track_points_keep(whale2);
            expect_flow(r_, t.inq_tracking_errors(), whale_small);
        }
    }
    // The settings differ enough for the answers to differ.
    unsigned int differ = 0;
    for (size_t i = 0; i < 200; ++i)
        differ += std::fabs(whale_colour.points[i].x - whale_small.points[i].x) > 1e-3;
    EXPECT_GT(differ, 0u);
}

// The gradient image is the coarsest derivative level of the current
// pyramid, as cv2.buildOpticalFlowPyramid builds it.
TEST_F(VPointTrackTest, GradientImageIsThePyramidsCoarsestDerivatives)
{
    VPointTrack empty;
    EXPECT_EQ(empty.inq_gradient_image().inq_no_elements(), 0u);
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey" : "colour");
        VPointTrack t;
        t.grayscale_flag = grey ? 1.0 : 0.0;
        ASSERT_TRUE(t.initialise(whale1, VPoint2DVec()));
        t.track_points(whale2, as_vec(whale_points));
        const std::vector<int>& shape = grey ? deriv_grey_shape : deriv_colour_shape;
        const std::vector<double>& ref = grey ? deriv_grey : deriv_colour;
        const VArray g = t.inq_gradient_image();
        ASSERT_EQ(g.inq_no_rows(), static_cast<unsigned int>(shape[0]));
        ASSERT_EQ(g.inq_no_cols(), static_cast<unsigned int>(shape[1]));
        ASSERT_EQ(g.inq_no_layers(), static_cast<unsigned int>(shape[2]));
        const unsigned int rows = g.inq_no_rows(), cols = g.inq_no_cols(), layers = g.inq_no_layers();
        unsigned int wrong = 0, nonzero = 0;
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned int c = 0; c < cols; ++c)
                for (unsigned int l = 0; l < layers; ++l) {
                    const double v = ref[(static_cast<size_t>(r) * cols + c) * layers + l];
                    wrong += g.inq_data_ptr()[(static_cast<size_t>(l) * rows + r) * cols + c] != v;
                    nonzero += v != 0;
                }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(nonzero, rows * cols);
    }
}

// A known sub-pixel shift of a real picture is recovered.
TEST_F(VPointTrackTest, ShiftedBasketballIsRecovered)
{
    ASSERT_EQ(basket_points.size(), 200u);
    VPointTrack t(basket0, as_vec(basket_points));
    const VPoint2DVec r = t.track_points_keep(basket1);
    ASSERT_EQ(r.inq_no_points(), 200u);
    std::vector<double> err;
    for (unsigned int i = 0; i < 200; ++i)
        if (r[i].inq_is_set())
            err.push_back(r[i].inq_dist(basket_points[i] + VPoint2D(2.3, -1.7)));
    ASSERT_GT(err.size(), 180u);
    std::nth_element(err.begin(), err.begin() + err.size() / 2, err.end());
    EXPECT_LE(err[err.size() / 2], 0.05);
    RecordProperty("median_error_px", std::to_string(err[err.size() / 2]));
}

// Five points over two shifted frames, the third outside the picture: the
// keeping call keeps it unset in its place, the image-only call drops it,
// and both follow the four others as OpenCV's flow does.
TEST_F(VPointTrackTest, LostPointsInBothFamilies)
{
    ASSERT_EQ(five.size(), 5u);
    ASSERT_EQ(chain1.status[2], 0);
    for (int k : {0, 1, 3, 4})
        ASSERT_NE(chain1.status[k], 0);
    ASSERT_EQ(chain2.points.size(), 4u);
    const VPoint2DVec p = as_vec(five);
    {
        SCOPED_TRACE("keeping call");
        VPointTrack t(basket0, p);
        const VPoint2DVec r1 = t.track_points_keep(basket1);
        expect_flow(r1, t.inq_tracking_errors(), chain1);
        // refine_point_vector keeps the caller's entries of the found points.
        const VPoint2DVec labels(std::vector<VPoint2D>{{10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}});
        const VPoint2DVec kept = t.refine_point_vector(labels);
        ASSERT_EQ(kept.inq_no_points(), 4u);
        EXPECT_EQ(kept[0].x, 10);
        EXPECT_EQ(kept[1].x, 11);
        EXPECT_EQ(kept[2].x, 13);
        EXPECT_EQ(kept[3].x, 14);

        const VPoint2DVec r2 = t.track_points_keep(basket2);
        ASSERT_EQ(r2.inq_no_points(), 5u);
        EXPECT_FALSE(r2[2].inq_is_set());
        EXPECT_EQ(r2[2].x, r1[2].x);
        EXPECT_EQ(r2[2].y, r1[2].y);
        const VArray e2 = t.inq_tracking_errors();
        ASSERT_EQ(e2.inq_no_elements(), 5u);
        const unsigned int alive[] = {0, 1, 3, 4};
        for (unsigned int f = 0; f < 4; ++f) {
            const unsigned int k = alive[f];
            EXPECT_EQ(r2[k].inq_is_set(), chain2.status[f] != 0);
            EXPECT_NEAR(r2[k].x, chain2.points[f].x, 1e-4);
            EXPECT_NEAR(r2[k].y, chain2.points[f].y, 1e-4);
            EXPECT_NEAR(e2.inq_data_ptr()[k], chain2.errors[f], 1e-5 * (1 + chain2.errors[f]));
        }
        // The points tracked from: the first call's answers, the lost point
        // unset and nothing read past the points tracked.
        const VPoint2DVec prev = t.inq_tracked_points_previous();
        ASSERT_EQ(prev.inq_no_points(), 5u);
        EXPECT_FALSE(prev[2].inq_is_set());
        for (unsigned int k : alive) {
            EXPECT_TRUE(prev[k].inq_is_set());
            EXPECT_NEAR(prev[k].x, chain1.points[k].x, 1e-4);
            EXPECT_NEAR(prev[k].y, chain1.points[k].y, 1e-4);
        }
        const VPoint2DVec next = t.inq_tracked_points_next();
        ASSERT_EQ(next.inq_no_points(), 5u);
        EXPECT_EQ(next[2].x, r1[2].x);
    }
    {
        SCOPED_TRACE("image-only call");
        VPointTrack t(basket0, p);
        const VPoint2DVec r1 = t.track_points(basket1);
        expect_flow(r1, t.inq_tracking_errors(), chain1);
        const VPoint2DVec r2 = t.track_points(basket2);
        expect_flow(r2, t.inq_tracking_errors(), chain2);
        EXPECT_EQ(t.inq_tracking_errors().inq_no_rows(), 1u);
        EXPECT_EQ(t.inq_tracking_errors().inq_no_cols(), 4u);
        EXPECT_EQ(t.inq_tracked_points_previous().inq_no_points(), 4u);
    }
    {
        SCOPED_TRACE("pyramid call with points");
        VPointTrack t(basket0, VPoint2DVec());
        const VPoint2DVec r = t.track_points(basket1, p);
        ASSERT_EQ(r.inq_no_points(), 5u);
        EXPECT_FALSE(r[2].inq_is_set());
        expect_flow(t.inq_tracked_points_next(), t.inq_tracking_errors(), chain1);
    }
}

// Once every point is lost there is nothing left to track: the keeping call
// still answers one unset point per point, the image-only call and the
// pyramid call with no points an empty list, none of them with a warning.
TEST_F(VPointTrackTest, EveryPointLost)
{
    VPointTrack t;
    // No window of these frames has a minimum eigenvalue this large.
    t.min_eig_threshold = 5.0;
    ASSERT_TRUE(t.initialise(basket0, as_vec(five)));
    visiontest::Messages m;
    const VPoint2DVec r1 = t.track_points_keep(basket1);
    ASSERT_EQ(r1.inq_no_points(), 5u);
    EXPECT_EQ(VPoint2D::inq_no_set(*r1.inq_p_points()), 0u);
    const VPoint2DVec r2 = t.track_points_keep(basket2);
    ASSERT_EQ(r2.inq_no_points(), 5u);
    for (unsigned int k = 0; k < 5; ++k) {
        EXPECT_FALSE(r2[k].inq_is_set());
        EXPECT_EQ(r2[k].x, r1[k].x);
    }
    EXPECT_EQ(t.inq_tracking_errors().inq_no_elements(), 5u);
    EXPECT_EQ(t.track_points(basket1).inq_no_points(), 0u);
    EXPECT_EQ(t.inq_tracking_errors().inq_no_elements(), 0u);
    EXPECT_EQ(t.track_points(basket2, VPoint2DVec()).inq_no_points(), 0u);
    EXPECT_EQ(m.count(), 0u);
    // With nothing to track a picture of another size is still refused.
    EXPECT_EQ(t.track_points_keep(whale1).inq_no_points(), 0u);
    EXPECT_EQ(t.track_points(whale1).inq_no_points(), 0u);
    EXPECT_EQ(m.count(), 2u);
}

// With the initial-flow flag every call hands OpenCV one estimate per point
// it tracks from, also once a point is lost.
TEST_F(VPointTrackTest, InitialFlowAfterALostPoint)
{
    const VPoint2DVec p = as_vec(five);
    for (int family = 0; family < 2; ++family) {
        SCOPED_TRACE(family == 0 ? "keeping call" : "image-only call");
        VPointTrack t;
        t.use_inital_flow_flag = true;
        ASSERT_TRUE(t.initialise(basket0, p));
        visiontest::Messages messages;
        const VPoint2DVec r1 = family == 0 ? t.track_points_keep(basket1) : t.track_points(basket1);
        expect_flow(r1, t.inq_tracking_errors(), chain1_initial);
        const VPoint2DVec r2 = family == 0 ? t.track_points_keep(basket2) : t.track_points(basket2);
        ASSERT_EQ(r2.inq_no_points(), family == 0 ? 5u : 4u);
        const VPoint2DVec found = family == 0 ? t.refine_point_vector(r2) : r2;
        ASSERT_EQ(found.inq_no_points(), 4u);
        for (unsigned int f = 0; f < 4; ++f)
            EXPECT_NEAR(found[f].x, chain2_initial.points[f].x, 1e-4);
        EXPECT_EQ(messages.count(), 0u);
    }
    // The pyramid call with points starts from the given points.
    VPointTrack t;
    t.use_inital_flow_flag = true;
    ASSERT_TRUE(t.initialise(basket0, p));
    const VPoint2DVec r = t.track_points(basket1, p);
    expect_flow(t.inq_tracked_points_next(), t.inq_tracking_errors(), chain1_initial);
    EXPECT_EQ(r.inq_no_points(), 5u);
}

// Keypoints start the tracker at their positions.
TEST_F(VPointTrackTest, KeypointsStartAtTheirPositions)
{
    std::vector<VKeypoint> keys;
    for (const VPoint2D& q : five)
        keys.emplace_back(q, 1.0, 7.0, 45.0, 0);
    VPointTrack t(basket0, keys);
    {
        const VPoint2DVec r_ = t.track_points_keep(basket1);
        expect_flow(r_, t.inq_tracking_errors(), chain1);
    }
}

// set_tracked_points restarts the set: the next call tracks from all of
// them, the lost one included.
TEST_F(VPointTrackTest, SetTrackedPointsRestartsTheSet)
{
    VPointTrack t(basket0, as_vec(five));
    t.track_points_keep(basket1);
    t.set_tracked_points(as_vec(five));
    EXPECT_EQ(t.inq_tracked_points_next().inq_no_points(), 0u);
    EXPECT_EQ(t.inq_tracking_errors().inq_no_elements(), 0u);
    // The images stay: the pyramid of basket1 is the current one, so the
    // next call tracks the five from basket1 into basket2.
    const VPoint2DVec r = t.track_points(basket2);
    EXPECT_EQ(r.inq_no_points(), 5u);
}

// Bad input warns, gives an empty answer and leaves the tracker as it was.
TEST_F(VPointTrackTest, BadInputLeavesTheTrackerAsItWas)
{
    const VPoint2DVec p = as_vec(five);
    {
        VPointTrack t;
        visiontest::Messages m;
        EXPECT_EQ(t.track_points(basket1).inq_no_points(), 0u);
        EXPECT_EQ(t.track_points_keep(basket1).inq_no_points(), 0u);
        EXPECT_EQ(t.track_points(basket1, p).inq_no_points(), 0u);
        EXPECT_EQ(m.count(), 3u);
        EXPECT_FALSE(t.initialise(VImage(), p));
        EXPECT_EQ(m.count(), 4u);
        EXPECT_EQ(t.inq_gradient_image().inq_no_elements(), 0u);
    }
    for (int family = 0; family < 3; ++family) {
        SCOPED_TRACE(family);
        VPointTrack t(basket0, p);
        const auto call = [&](const VImage& img) {
            return family == 0 ? t.track_points_keep(img) : family == 1 ? t.track_points(img) : t.track_points(img, p);
        };
        visiontest::Messages m;
        // Another size, another layer count, an empty image.
        EXPECT_EQ(call(whale2).inq_no_points(), 0u);
        EXPECT_EQ(call(VImage(480u, 640u, 3u)).inq_no_points(), 0u);
        EXPECT_EQ(call(VImage()).inq_no_points(), 0u);
        EXPECT_EQ(m.count(), 3u);
        // Settings the flow refuses.
        for (const unsigned int w : {0u, 2u, 256u, 4000000000u}) {
            t.window_size = w;
            EXPECT_EQ(call(basket1).inq_no_points(), 0u);
        }
        t.window_size = 21;
        t.max_pyramid_level = 4000000000u;
        EXPECT_EQ(call(basket1).inq_no_points(), 0u);
        t.max_pyramid_level = 3;
        EXPECT_EQ(m.count(), 8u);
        // Nothing changed: the next call is the first of the chain.
        {
            const VPoint2DVec r_ = call(basket1);
            EXPECT_EQ(r_.inq_no_points(), 5u);
            expect_flow(t.inq_tracked_points_next(), t.inq_tracking_errors(), chain1);
        }
    }
    // A list shorter than the tracked points.
    VPointTrack t(basket0, p);
    t.track_points_keep(basket1);
    visiontest::Messages m;
    EXPECT_EQ(t.refine_point_vector(VPoint2DVec(4)).inq_no_points(), 0u);
    EXPECT_EQ(m.count(), 1u);
}

// Settings: the element round-trips through the component factory; a
// missing property keeps its setting; the searchable parameters have the
// listed values and are copied back into the settings.
TEST(VPointTrackSettingsTest, ElementAndSearchableParameters)
{
    VPointTrack t;
    EXPECT_EQ(t.inq_component_name(), VString("VPointTrack"));
    EXPECT_EQ(t.inq_sub_component_name(), VString("VPointTrack"));
    t.grayscale_flag = 1;
    t.window_size = 17;
    t.max_pyramid_level = 2;
    t.max_iterations_before_terminate = 40;
    t.min_shift_before_terminate = 0.0123456789;
    t.use_inital_flow_flag = true;
    t.use_min_eigenvalues = true;
    t.min_eig_threshold = 3.5e-5;
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(t.write_component_to_xml(doc, "tracker.xml"));
    const auto again =
        std::dynamic_pointer_cast<VPointTrack>(VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->grayscale_flag, 1.0);
    EXPECT_EQ(again->window_size, 17u);
    EXPECT_EQ(again->max_pyramid_level, 2u);
    EXPECT_EQ(again->max_iterations_before_terminate, 40u);
    EXPECT_NEAR(again->min_shift_before_terminate, 0.0123456789, 1e-12);
    EXPECT_TRUE(again->use_inital_flow_flag);
    EXPECT_TRUE(again->use_min_eigenvalues);
    EXPECT_NEAR(again->min_eig_threshold, 3.5e-5, 1e-15);

    // Only two properties: the rest stays.
    VXmlDoc partial;
    ASSERT_TRUE(partial.load_data(
        R"(<VPointTrack window_size="9" use_min_eigenvalues="false"/>)",
        std::strlen(R"(<VPointTrack window_size="9" use_min_eigenvalues="false"/>)")));
    EXPECT_TRUE(again->read_config_from_xml(partial.inq_root()));
    EXPECT_EQ(again->window_size, 9u);
    EXPECT_FALSE(again->use_min_eigenvalues);
    EXPECT_EQ(again->max_iterations_before_terminate, 40u);
    EXPECT_TRUE(again->use_inital_flow_flag);

    VPointTrack d;
    EXPECT_EQ(d.inq_opt_no_params(), 8u);
    ASSERT_TRUE(d.register_opt_parameters());
    ASSERT_EQ(d.opt_params.size(), 8u);
    struct Expected {
        const char* name;
        std::vector<double> values;
        double initial;
    };
    const Expected table[] = {
        {"grayscale_flag", {0, 1}, 0},
        {"window_size", {13, 17, 21, 25, 29}, 21},
        {"max_pyramid_level", {1, 2, 3, 4}, 3},
        {"max_iterations_before_terminate", {20, 30, 40, 50}, 30},
        {"min_shift_before_terminate", {0.001, 0.01, 0.1}, 0.1},
        {"use_inital_flow_flag", {0, 1}, 0},
        {"use_min_eigenvalues", {0, 1}, 0},
        {"min_eig_threshold", {1e-5, 1e-4, 1e-3}, 1e-4},
    };
    for (unsigned int i = 0; i < 8; ++i) {
        SCOPED_TRACE(table[i].name);
        const VOptParam& o = d.opt_params[i];
        EXPECT_EQ(o.inq_name(), VString(table[i].name));
        EXPECT_TRUE(o.inq_quant_flag());
        ASSERT_EQ(o.inq_values().size(), table[i].values.size());
        for (size_t k = 0; k < table[i].values.size(); ++k)
            EXPECT_NEAR(o.inq_values()[k], table[i].values[k], 1e-12);
        EXPECT_NEAR(o.inq_initial_value(), table[i].initial, 1e-12);
    }
    // The last value of every slot copied into the settings.
    for (VOptParam& o : d.opt_params)
        ASSERT_TRUE(o.set_state_from_opt(o.inq_opt_max()));
    EXPECT_TRUE(d.update_from_opt_parameters());
    EXPECT_EQ(d.grayscale_flag, 1.0);
    EXPECT_EQ(d.window_size, 29u);
    EXPECT_EQ(d.max_pyramid_level, 4u);
    EXPECT_EQ(d.max_iterations_before_terminate, 50u);
    EXPECT_NEAR(d.min_shift_before_terminate, 0.1, 1e-12);
    EXPECT_TRUE(d.use_inital_flow_flag);
    EXPECT_TRUE(d.use_min_eigenvalues);
    EXPECT_NEAR(d.min_eig_threshold, 1e-3, 1e-12);
}

// The tracker seeds of the shape-model harness reach the tracker: a small
// window that tracks, a pyramid level beyond what the tracker hands to the
// flow, and the initial-flow flag with iteration and shift limits OpenCV
// clamps; each runs through the harness without an inconsistency.
TEST(VPointTrackSettingsTest, HarnessSeedsReachTheTracker)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_shape_prior_files/";
    const struct {
        const char* file;
        unsigned int window;
        bool starts;
    } seeds[] = {{"point_track_small_window.xml", 9, true},
                 {"point_track_refused_level.xml", 7, false},
                 {"point_track_initial_flow.xml", 5, true}};
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.file);
        const QByteArray b = visiontest::file_bytes(corpus + s.file);
        ASSERT_GT(b.size(), 1);
        EXPECT_EQ(b[0], 3);
        VXmlDoc doc;
        ASSERT_TRUE(doc.load_data(b.constData() + 1, static_cast<size_t>(b.size() - 1)));
        visiontest::Messages m;
        const auto t =
            std::dynamic_pointer_cast<VPointTrack>(VPipelineComponentBase::read_component_from_xml(doc.inq_root(), true));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->window_size, s.window);
        VImage frame(24u, 32u);
        for (unsigned int i = 0; i < 24 * 32; ++i)
            frame.inq_data_ptr()[i] = static_cast<unsigned char>((i * 37 + (i / 32) * 91) & 255);
        EXPECT_EQ(t->initialise(frame, VPoint2DVec(VPoint2D(10, 10))), s.starts);
        EXPECT_EQ(m.count(), s.starts ? 0u : 1u);
        fuzz_shape_prior_files_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
    }
}
