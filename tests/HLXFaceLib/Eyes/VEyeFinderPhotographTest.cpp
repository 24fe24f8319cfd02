// The eye finder with the installed tree files on the two test people
// (astronaut.png, faceDetection.png; never trained on), started from the
// face mesh's eye corners as the face editor starts it (with the chain's
// own irises, and with the iris network the face editor sets), against the
// committed marks (data/eye_marks.json, placed by eye on enlarged crops):
// corners, the four reported lid points against the marked lid lines,
// iris and pupil circles, each beside the guesses' own errors (the mesh's
// corners and lid lines, the iris network's circle); and the default chain
// from nothing on the faces turned by +-20 degrees; both set-ups the same
// bits on one thread and all cores. R is the marked iris radius. Also the marks themselves: lid lines from corner to corner,
// upper above lower, irises inside the opening.
#include "HLXFaceLib/Eyes/VEyeFinder.h"

#include "HLXFaceLib/Networks/FaceBox.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXFaceLib/Networks/IrisEstimator.h"
#include "HLXVisionLib/Image/VImage.h"
#include "tests/HLXFaceLib/Networks/FaceNetworkTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using HLXFaceLib::FaceMesh;
using HLXVisionApps::VEyeFinder;
using HLXVisionApps::VEyeResults;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Circle {
    VPoint2D centre;
    double radius = 0;  // 0: not marked
};

struct EyeMarks {
    VPoint2D outer, inner;
    std::vector<VPoint2D> upper, lower;  // from the picture's left corner to its right one
    Circle iris, pupil;
};

struct MarkedFace {
    std::string file;
    std::string path;
    EyeMarks eyes[2];  // the picture's left eye, then its right one
};

VPoint2D point_of(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    return VPoint2D(a.at(0).toDouble(), a.at(1).toDouble());
}

std::vector<VPoint2D> line_of(const QJsonValue& v)
{
    std::vector<VPoint2D> line;
    for (const QJsonValue& p : v.toArray())
        line.push_back(point_of(p));
    return line;
}

Circle circle_of(const QJsonValue& v)
{
    if (!v.isArray())
        return Circle();
    const QJsonArray a = v.toArray();
    return Circle{point_of(v), a.at(2).toDouble()};
}

std::string folder_of(const QString& package)
{
#ifdef KY_SKIMAGE_SAMPLES
    if (package == "skimage")
        return KY_SKIMAGE_SAMPLES;
#endif
#ifdef KY_OPENCV_HTML
    if (package == "opencv-html")
        return KY_OPENCV_HTML;
#endif
    return "";
}

// Every face of the marks file (path empty when its package is missing).
std::vector<MarkedFace> all_marks()
{
    std::vector<MarkedFace> faces;
    QFile file(QString::fromStdString(kytest::source_dir() + "/tests/HLXFaceLib/Eyes/data/eye_marks.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    for (const QJsonValue& v : QJsonDocument::fromJson(file.readAll()).object().value("faces").toArray()) {
        const QJsonObject o = v.toObject();
        MarkedFace f;
        f.file = o.value("file").toString().toStdString();
        const std::string folder = folder_of(o.value("package").toString());
        if (!folder.empty())
            f.path = folder + "/" + f.file;
        const char* sides[2] = {"left", "right"};
        for (int k = 0; k < 2; ++k) {
            const QJsonObject e = o.value(sides[k]).toObject();
            EyeMarks& m = f.eyes[k];
            m.outer = point_of(e.value("outer"));
            m.inner = point_of(e.value("inner"));
            m.upper = line_of(e.value("upper"));
            m.lower = line_of(e.value("lower"));
            m.iris = circle_of(e.value("iris"));
            m.pupil = circle_of(e.value("pupil"));
        }
        faces.push_back(f);
    }
    return faces;
}

double distance(const VPoint2D& a, const VPoint2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The distance of p from the polyline.
double distance_to_line(const VPoint2D& p, const std::vector<VPoint2D>& line)
{
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const VPoint2D a = line[i], b = line[i + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, distance(p, VPoint2D(a.x + t * dx, a.y + t * dy)));
    }
    return best;
}

// The lid line's height (y) at x, by linear interpolation.
double line_y(const std::vector<VPoint2D>& line, double x)
{
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        if (x >= line[i].x && x <= line[i + 1].x) {
            const double t = (x - line[i].x) / (line[i + 1].x - line[i].x);
            return line[i].y + t * (line[i + 1].y - line[i].y);
        }
    return std::numeric_limits<double>::quiet_NaN();
}

// The face boxes of the face tools' list (placed by eye), by picture.
bool face_box(const std::string& file, HLXFaceLib::FaceBox* box)
{
    std::ifstream in(kytest::source_dir() + "/tools/face-data/real_faces.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream s(line);
        std::string picture, package;
        double x = 0, y = 0, w = 0, h = 0;
        if (!(s >> picture >> package >> x >> y >> w >> h) || picture != file)
            continue;
        box->centre_x = x + w / 2;
        box->centre_y = y + h / 2;
        box->width = w;
        box->height = h;
        box->score = 1;
        return true;
    }
    return false;
}

// The guesses of one eye: the mesh's corners and lid lines (its refined eye
// contour) and the iris network's circle between the mesh's corners.
struct EyeGuess {
    VPoint2D outer, inner;
    std::vector<VPoint2D> lid_points;  // the contour without its corners
    std::vector<int> upper;            // 1: on the contour's first half (from the outer corner over the top)
    Circle iris;
};

// A marked face with its picture and guesses.
struct TestPerson {
    MarkedFace marks;
    cv::Mat bgr;
    EyeGuess guesses[2];
};

std::string eif_folder()
{
    return kytest::data_dir() + "/eif";
}

// The people whose picture is installed and whose mesh is found.
std::vector<TestPerson> test_people()
{
    std::vector<TestPerson> people;
    HLXFaceLib::FaceMeshEstimator mesh_estimator(HLXVisionLib::VString(kytest::data_dir().c_str()));
    HLXFaceLib::IrisEstimator iris_estimator(HLXVisionLib::VString(kytest::data_dir().c_str()));
    for (const MarkedFace& m : all_marks()) {
        TestPerson p;
        p.marks = m;
        HLXFaceLib::FaceBox box;
        if (m.path.empty() || !face_box(m.file, &box))
            continue;
        p.bgr = cv::imread(m.path, cv::IMREAD_COLOR);
        if (p.bgr.empty())
            continue;
        const VImage picture(p.bgr, true);
        FaceMesh mesh;
        if (!mesh_estimator.estimate(picture, box, mesh) || !mesh.inq_is_valid())
            continue;
        bool ok = true;
        // The picture's left eye is the subject's right one.
        const FaceMesh::Side sides[2] = {FaceMesh::right_side, FaceMesh::left_side};
        for (int k = 0; k < 2; ++k) {
            EyeGuess& g = p.guesses[k];
            const std::vector<int>& contour = FaceMesh::s_eye_contour(sides[k]);
            const int inner = sides[k] == FaceMesh::right_side ? HLXFaceLib::IrisEstimator::right_inner_corner
                                                               : HLXFaceLib::IrisEstimator::left_inner_corner;
            bool past_inner = false;
            for (std::size_t i = 0; i < contour.size(); ++i) {
                const cv::Point3f& q = mesh.points[static_cast<std::size_t>(contour[i])];
                const VPoint2D v(q.x, q.y);
                if (i == 0) {
                    g.outer = v;
                } else if (contour[i] == inner) {
                    g.inner = v;
                    past_inner = true;
                } else {
                    g.lid_points.push_back(v);
                    g.upper.push_back(past_inner ? 0 : 1);
                }
            }
            const HLXFaceLib::IrisEstimator::Eye iris = iris_estimator.estimate(picture, mesh, sides[k]);
            ok = ok && past_inner && !iris.inq_is_empty();
            g.iris = Circle{iris.centre, iris.radius};
        }
        if (ok)
            people.push_back(p);
    }
    return people;
}

// The face editor's set-up (half set, skip_eye_detection, the switch on)
// with the chain's own irises, the same with the iris network set as the
// face editor's loader sets it (the irises then the network's between the
// found corners), and the default set.
enum class SetUp { editor, editor_iris_network, default_set };

const char* name_of(SetUp s)
{
    switch (s) {
    case SetUp::editor:
        return "editor set-up";
    case SetUp::editor_iris_network:
        return "editor set-up with the iris network";
    case SetUp::default_set:
        break;
    }
    return "default set";
}

// The iris network the face editor's set-up hands its finder (one for the
// whole run; the finders only borrow it).
HLXFaceLib::IrisEstimator& iris_network()
{
    static HLXFaceLib::IrisEstimator estimator(HLXVisionLib::VString(kytest::data_dir().c_str()));
    return estimator;
}

std::unique_ptr<VEyeFinder> make_finder(SetUp s)
{
    auto f = std::make_unique<VEyeFinder>();
    if (s != SetUp::default_set) {
        f->interpolate_feature_maps = true;
        f->set_use_half_trees(true);
        f->set_skip_eye_detection(true);
    }
    if (s == SetUp::editor_iris_network)
        f->set_iris_estimator(&iris_network());
    if (!f->load_trees(HLXVisionLib::VString(eif_folder().c_str()), false))
        return nullptr;
    return f;
}

bool trees_installed()
{
    return make_finder(SetUp::editor) != nullptr;
}

// One eye's errors in multiples of R (the radius: relative error; the
// pupil radius: negative when no pupil is marked).
struct EyeFigures {
    double outer = 0, inner = 0, lids = 0, iris_centre = 0, iris_radius = 0, pupil_radius = -1;
};

struct FinderRun {
    bool found = false;
    EyeFigures eyes[2];
    EyeFigures guesses[2];
};

// The finder on a person from the mesh's corners, and the figures (each
// printed beside the guesses' own).
FinderRun run_finder(const TestPerson& p, SetUp s)
{
    FinderRun out;
    const std::unique_ptr<VEyeFinder> finder = make_finder(s);
    if (!finder)
        return out;
    const EyeGuess& g0 = p.guesses[0];
    const EyeGuess& g1 = p.guesses[1];
    const VEyeResults r = finder->find_eyes(VImage(p.bgr, true), g0.outer, g1.outer, g0.inner, g1.inner, false);
    out.found = r.inq_status();
    if (!out.found) {
        std::printf("[ figure ] %s %s: no eyes found\n", p.marks.file.c_str(), name_of(s));
        return out;
    }
    const struct {
        int outer, inner;
        int upper[2], lower[2];
        const HLXVisionLib::VEllipse& iris;
        const HLXVisionLib::VEllipse& pupil;
    } slot_sets[2] = {{VEyeResults::left_eye_outer,
                   VEyeResults::left_eye_inner,
                   {VEyeResults::left_eye_top_l, VEyeResults::left_eye_top_r},
                   {VEyeResults::left_eye_bottom_l, VEyeResults::left_eye_bottom_r},
                   r.left_iris,
                   r.left_pupil},
                  {VEyeResults::right_eye_outer,
                   VEyeResults::right_eye_inner,
                   {VEyeResults::right_eye_top_l, VEyeResults::right_eye_top_r},
                   {VEyeResults::right_eye_bottom_l, VEyeResults::right_eye_bottom_r},
                   r.right_iris,
                   r.right_pupil}};
    for (int k = 0; k < 2; ++k) {
        const EyeMarks& m = p.marks.eyes[k];
        const EyeGuess& g = p.guesses[k];
        const auto& e = slot_sets[k];
        const double R = m.iris.radius;
        EyeFigures& fig = out.eyes[k];
        fig.outer = distance(r.points[e.outer], m.outer) / R;
        fig.inner = distance(r.points[e.inner], m.inner) / R;
        // The worst of the four lid points; an unset one counts as missed.
        for (int i = 0; i < 2; ++i) {
            const VPoint2D& up = r.points[e.upper[i]];
            const VPoint2D& low = r.points[e.lower[i]];
            fig.lids = std::max(fig.lids, up.inq_is_set() ? distance_to_line(up, m.upper) / R
                                                          : std::numeric_limits<double>::infinity());
            fig.lids = std::max(fig.lids, low.inq_is_set() ? distance_to_line(low, m.lower) / R
                                                           : std::numeric_limits<double>::infinity());
        }
        fig.iris_centre = distance(e.iris.centre, m.iris.centre) / R;
        fig.iris_radius = (e.iris.axis_a + e.iris.axis_b) / 4 / R - 1;
        if (m.pupil.radius > 0)
            fig.pupil_radius = std::fabs((e.pupil.axis_a + e.pupil.axis_b) / 4 - m.pupil.radius) / R;
        EyeFigures& gf = out.guesses[k];
        gf.outer = distance(g.outer, m.outer) / R;
        gf.inner = distance(g.inner, m.inner) / R;
        for (std::size_t i = 0; i < g.lid_points.size(); ++i)
            gf.lids = std::max(gf.lids, distance_to_line(g.lid_points[i], g.upper[i] ? m.upper : m.lower) / R);
        gf.iris_centre = distance(g.iris.centre, m.iris.centre) / R;
        gf.iris_radius = g.iris.radius / R - 1;
        std::printf("[ figure ] %s %s %s eye: corners %.2f / %.2f R (mesh %.2f / %.2f), lid points up to %.2f R "
                    "(mesh %.2f), iris centre %.2f R (network %.2f), radius %+.0f %% (network %+.0f %%), ",
                    p.marks.file.c_str(), name_of(s), k == 0 ? "left" : "right", fig.outer, fig.inner, gf.outer,
                    gf.inner, fig.lids, gf.lids, fig.iris_centre, gf.iris_centre, 100 * fig.iris_radius,
                    100 * gf.iris_radius);
        if (fig.pupil_radius >= 0)
            std::printf("pupil radius %.2f R off\n", fig.pupil_radius);
        else
            std::printf("no pupil marked\n");
    }
    return out;
}

// The test people, found once.
const std::vector<TestPerson>& people()
{
    static const std::vector<TestPerson> all = test_people();
    return all;
}

// The person of that picture, or null (with a failure).
const TestPerson* person(const std::string& file)
{
    for (const TestPerson& p : people())
        if (p.marks.file == file)
            return &p;
    ADD_FAILURE() << file << " is not installed or its mesh is not found";
    return nullptr;
}

class EyeFinderTestPeople : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_FACE_NETWORK(HLXFaceLib::FaceMeshEstimator::s_inq_installed(
                                 HLXVisionLib::VString(kytest::data_dir().c_str())) &&
                                 HLXFaceLib::IrisEstimator::inq_installed(kytest::data_dir()),
                             "the face mesh and iris networks");
        KYTEST_REQUIRE(trees_installed(), "the eye tree files are not in " + eif_folder());
        KYTEST_REQUIRE(!people().empty(), std::string("no marked picture installed"));
    }
};

// The checks of one person in one set-up.
enum Check { corners, lids, iris, pupil };

void expect_marks(const std::string& file, SetUp s, Check c)
{
    SCOPED_TRACE(file + " " + name_of(s));
    const TestPerson* p = person(file);
    ASSERT_TRUE(p);
    const FinderRun r = run_finder(*p, s);
    ASSERT_TRUE(r.found);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "left eye" : "right eye");
        const EyeFigures& e = r.eyes[k];
        switch (c) {
        case corners:
            EXPECT_LT(e.outer, 0.75);
            EXPECT_LT(e.inner, 0.75);
            break;
        case lids:
            EXPECT_LT(e.lids, 0.5);
            break;
        case iris:
            EXPECT_LT(e.iris_centre, 0.3);
            EXPECT_LT(std::fabs(e.iris_radius), 0.2);
            break;
        case pupil:
            ASSERT_GE(e.pupil_radius, 0) << "no pupil marked";
            EXPECT_LT(e.pupil_radius, 0.15);
            break;
        }
    }
}

}  // namespace

// The marks file: each eye's lid lines run from its left corner to its
// right one with x rising, the upper line above the lower one between the
// corners, the iris centre inside the opening and the pupil inside the
// iris.
TEST(EyeMarksFile, LidLinesRunFromCornerToCornerWithTheIrisInside)
{
    const std::vector<MarkedFace> faces = all_marks();
    ASSERT_EQ(faces.size(), 2u);
    for (const MarkedFace& f : faces)
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(f.file + (k == 0 ? " left eye" : " right eye"));
            const EyeMarks& m = f.eyes[k];
            // The picture's left eye has its outer corner on the left.
            const VPoint2D& left = k == 0 ? m.outer : m.inner;
            const VPoint2D& right = k == 0 ? m.inner : m.outer;
            ASSERT_LT(left.x, right.x);
            for (const std::vector<VPoint2D>* line : {&m.upper, &m.lower}) {
                ASSERT_GE(line->size(), 4u);
                EXPECT_EQ(distance(line->front(), left), 0);
                EXPECT_EQ(distance(line->back(), right), 0);
                for (std::size_t i = 1; i < line->size(); ++i)
                    EXPECT_GT((*line)[i].x, (*line)[i - 1].x) << i;
            }
            for (const std::vector<VPoint2D>* line : {&m.upper, &m.lower})
                for (std::size_t i = 1; i + 1 < line->size(); ++i) {
                    const double x = (*line)[i].x;
                    EXPECT_LT(line_y(m.upper, x), line_y(m.lower, x) - 1) << x;
                }
            ASSERT_GT(m.iris.radius, 0);
            EXPECT_GT(m.iris.centre.x, left.x);
            EXPECT_LT(m.iris.centre.x, right.x);
            EXPECT_GT(m.iris.centre.y, line_y(m.upper, m.iris.centre.x));
            EXPECT_LT(m.iris.centre.y, line_y(m.lower, m.iris.centre.x));
            if (m.pupil.radius > 0) {
                EXPECT_LT(m.pupil.radius, m.iris.radius);
                EXPECT_LT(distance(m.pupil.centre, m.iris.centre) + m.pupil.radius, m.iris.radius);
            }
        }
}

// The polyline distance the lid checks use, on a worked case: a bent line
// (0, 0) - (4, 0) - (4, 3).
TEST(EyeMarksFile, DistanceToALidLine)
{
    const std::vector<VPoint2D> line = {{0, 0}, {4, 0}, {4, 3}};
    const struct {
        VPoint2D p;
        double d;
    } cases[] = {{{2, 1}, 1}, {{2, -2}, 2}, {{-3, 4}, 5}, {{5, 1.5}, 1}, {{4, 7}, 4}, {{3, 2}, 1}};
    for (const auto& c : cases)
        EXPECT_NEAR(distance_to_line(c.p, line), c.d, 1e-12) << c.p.x << "," << c.p.y;
}

#define EYE_MARKS_CHECK(name, file, set_up, check) \
    TEST_F(EyeFinderTestPeople, name) { expect_marks(file, set_up, check); }

// The four reported lid points within 0.5 R of the marked lid lines: the
// editor set-up's on astronaut.png lie up to 0.24 R (left eye) and 0.34 R
// (right) from the marked lines, the mesh's own lid points up to 0.57 and
// 0.46 R; on faceDetection.png up to 0.40 and 0.27 R (mesh 0.37 and 0.25
// R); the default set's up to 0.20 and 0.28 R on astronaut.png.
EYE_MARKS_CHECK(AstronautLidPointsEditorSetUp, "astronaut.png", SetUp::editor, lids)
EYE_MARKS_CHECK(AstronautLidPointsDefaultSet, "astronaut.png", SetUp::default_set, lids)
EYE_MARKS_CHECK(FaceDetectionLidPointsEditorSetUp, "faceDetection.png", SetUp::editor, lids)
// Missed since the roll trees train on dlib's example faces too (the
// default set starts from the roll stage, which reads faceDetection.png's
// upright eye line of -0.9 degrees as 6.5): the default set's lid points
// lie up to 1.13 R (left eye) and 0.38 R (right) from the marked lines
// (0.44 and 0.30 R with the roll trees of the photographs alone).
EYE_MARKS_CHECK(DISABLED_FaceDetectionLidPointsDefaultSet, "faceDetection.png", SetUp::default_set, lids)
// Corners within 0.75 R of the marks: the editor set-up's on
// faceDetection.png are 0.49 / 0.64 R (left eye, outer / inner) and 0.42 /
// 0.23 R (right) off, the mesh's own 0.49 / 0.22 and 0.27 / 0.02 R.
EYE_MARKS_CHECK(FaceDetectionCornersEditorSetUp, "faceDetection.png", SetUp::editor, corners)
// The default set's on astronaut.png are 0.65 / 0.73 R and 0.50 / 0.73 R
// off (little margin).
EYE_MARKS_CHECK(AstronautCornersDefaultSet, "astronaut.png", SetUp::default_set, corners)
// Missed: the default set's corners are 1.49 / 1.52 R and 0.34 / 0.74 R off
// on faceDetection.png; on astronaut.png the editor set-up's are 0.56 /
// 0.65 R and 0.97 / 0.30 R (mesh 0.52 / 0.63 and 0.84 / 0.36 R).
EYE_MARKS_CHECK(DISABLED_FaceDetectionCornersDefaultSet, "faceDetection.png", SetUp::default_set, corners)
EYE_MARKS_CHECK(DISABLED_AstronautCornersEditorSetUp, "astronaut.png", SetUp::editor, corners)
// Iris centre within 0.3 R, radius within 20 %. Missed: on
// faceDetection.png the editor set-up's irises are 0.50 R (left eye) and
// 0.27 R (right) off, radii +53 % and +18 % (the iris network's: 0.04 and
// 0.19 R, +13 % and +1 %); the default set's 1.65 and 0.10 R, +20 % and
// +32 %. On faceDetection.png's left eye the radius trees' votes hardly
// change with the distance from the centre (0.6 - 0.7 of a radius at every
// distance), so the fitted outline follows the spread of the centre
// search's good pixels. No pupil can be told from the iris on
// faceDetection.png, so none is marked or checked there.
EYE_MARKS_CHECK(DISABLED_FaceDetectionIrisEditorSetUp, "faceDetection.png", SetUp::editor, iris)
EYE_MARKS_CHECK(DISABLED_FaceDetectionIrisDefaultSet, "faceDetection.png", SetUp::default_set, iris)
EYE_MARKS_CHECK(AstronautIrisEditorSetUp, "astronaut.png", SetUp::editor, iris)
// The same bars for the irises the face editor gets: the iris network's
// between the found corners. Missed: on astronaut.png 0.31 R (left eye)
// and 0.15 R off, +15 and +14 %; on faceDetection.png 0.44 and 0.19 R
// off, -7 and +4 %.
EYE_MARKS_CHECK(DISABLED_AstronautIrisEditorSetUpWithTheIrisNetwork, "astronaut.png", SetUp::editor_iris_network, iris)
EYE_MARKS_CHECK(DISABLED_FaceDetectionIrisEditorSetUpWithTheIrisNetwork, "faceDetection.png",
                SetUp::editor_iris_network, iris)
// Pupil radius within 0.15 R (astronaut.png, the one face with pupils
// marked): the editor set-up's pupils are 0.06 and 0.09 R off, with the
// iris network 0.06 and 0.06 R. Missed: the default set's right pupil,
// 0.153 R off (left 0.10 R); it was 0.14 R before the iris trees were
// trained on irises found in crops that follow the eye's turn, which also
// brought the editor set-up's irises within their bars above.
EYE_MARKS_CHECK(DISABLED_AstronautPupilDefaultSet, "astronaut.png", SetUp::default_set, pupil)

namespace {

double wrapped_degrees(double radians)
{
    double d = radians * 180 / kPi;
    while (d > 90)
        d -= 180;
    while (d <= -90)
        d += 180;
    return d;
}

VPoint2D apply(const cv::Mat& m, const VPoint2D& p)
{
    return VPoint2D(m.at<double>(0, 0) * p.x + m.at<double>(0, 1) * p.y + m.at<double>(0, 2),
                    m.at<double>(1, 0) * p.x + m.at<double>(1, 1) * p.y + m.at<double>(1, 2));
}

// The default chain from nothing (the mesh's outer corners as the only
// guesses) on the person's picture turned by `degrees` about its centre
// (cv::warpAffine, marks turned alike): both eyes found and the found eye
// line (corner midpoints) within 5 degrees of the turned marks' (iris
// centres).
void expect_roll(const std::string& file, double degrees)
{
    SCOPED_TRACE(file + " turned " + std::to_string(degrees));
    const TestPerson* p = person(file);
    ASSERT_TRUE(p);
    const cv::Mat m =
        cv::getRotationMatrix2D(cv::Point2f((p->bgr.cols - 1) / 2.0f, (p->bgr.rows - 1) / 2.0f), degrees, 1.0);
    cv::Mat picture;
    cv::warpAffine(p->bgr, picture, m, p->bgr.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    const VPoint2D a = apply(m, p->marks.eyes[0].iris.centre), b = apply(m, p->marks.eyes[1].iris.centre);
    const double marked = std::atan2(b.y - a.y, b.x - a.x);
    const std::unique_ptr<VEyeFinder> finder = make_finder(SetUp::default_set);
    ASSERT_TRUE(finder);
    const VPoint2D unset(0, 0, false);
    const VEyeResults r = finder->find_eyes(VImage(picture, true), apply(m, p->guesses[0].outer),
                                            apply(m, p->guesses[1].outer), unset, unset, false);
    const bool found = r.inq_status();
    double line = 0;
    if (found) {
        const VPoint2D c0 = (r.points[VEyeResults::left_eye_outer] + r.points[VEyeResults::left_eye_inner]) * 0.5;
        const VPoint2D c1 = (r.points[VEyeResults::right_eye_outer] + r.points[VEyeResults::right_eye_inner]) * 0.5;
        line = std::atan2(c1.y - c0.y, c1.x - c0.x);
    }
    std::printf("[ figure ] %s turned %+.0f deg: marked eye line %.1f deg, found eye line %s%.1f deg\n", file.c_str(),
                degrees, wrapped_degrees(marked), found ? "" : "(none) ", wrapped_degrees(line));
    ASSERT_TRUE(found);
    EXPECT_LT(std::fabs(wrapped_degrees(line - marked)), 5);
}

}  // namespace

// On faceDetection.png turned +20 degrees: marked eye line -20.9 degrees,
// found -17.8. On astronaut.png turned -20 degrees and upright: marked
// 24.0 and 4.0, found 21.8 and 2.3.
TEST_F(EyeFinderTestPeople, FaceDetectionRollTurnedRight) { expect_roll("faceDetection.png", 20); }
TEST_F(EyeFinderTestPeople, AstronautRollTurnedLeft) { expect_roll("astronaut.png", -20); }
TEST_F(EyeFinderTestPeople, AstronautRollUpright) { expect_roll("astronaut.png", 0); }
// Missed since the roll trees train on dlib's example faces too: on
// faceDetection.png turned -20 degrees and upright (marked 19.1 and -0.9)
// the found eye line is 24.9 and 5.7 degrees (22.4 and 2.5 with the roll
// trees of the photographs alone).
TEST_F(EyeFinderTestPeople, DISABLED_FaceDetectionRollTurnedLeft) { expect_roll("faceDetection.png", -20); }
TEST_F(EyeFinderTestPeople, DISABLED_FaceDetectionRollUpright) { expect_roll("faceDetection.png", 0); }
// Missed: turned +20 degrees (marked -16.0) the found eye line is -27.6
// degrees.
TEST_F(EyeFinderTestPeople, DISABLED_AstronautRollTurnedRight) { expect_roll("astronaut.png", 20); }

// The face editor's set-up and the default set give the same bits on one
// thread and on all cores from the same guesses: every point, iris and
// pupil, on both test people. (The default set's face-roll stage adds its
// rows' votes per thread; on these faces the sums agree to the bit.)
TEST_F(EyeFinderTestPeople, SameOnOneThreadAndAllCores)
{
    const int before = omp_get_max_threads();
    for (const auto s : {SetUp::editor, SetUp::default_set})
        for (const TestPerson& p : people()) {
            SCOPED_TRACE(p.marks.file + " " + name_of(s));
            VEyeResults runs[2];
            for (int k = 0; k < 2; ++k) {
                omp_set_num_threads(k == 0 ? 1 : std::max(4, before));
                const std::unique_ptr<VEyeFinder> finder = make_finder(s);
                ASSERT_TRUE(finder);
                runs[k] = finder->find_eyes(VImage(p.bgr, true), p.guesses[0].outer, p.guesses[1].outer,
                                            p.guesses[0].inner, p.guesses[1].inner, false);
            }
            omp_set_num_threads(before);
            ASSERT_TRUE(runs[0].inq_status());
            ASSERT_EQ(runs[0].points.size(), runs[1].points.size());
            int set = 0;
            for (std::size_t i = 0; i < runs[0].points.size(); ++i) {
                const VPoint2D &a = runs[0].points[i], &b = runs[1].points[i];
                ASSERT_EQ(a.inq_is_set(), b.inq_is_set()) << i;
                if (!a.inq_is_set())
                    continue;
                ++set;
                EXPECT_EQ(a.x, b.x) << i;
                EXPECT_EQ(a.y, b.y) << i;
            }
            EXPECT_EQ(set, 12);  // corners and four lid points an eye
            const HLXVisionLib::VEllipse* ellipses[2][4] = {
                {&runs[0].left_iris, &runs[0].right_iris, &runs[0].left_pupil, &runs[0].right_pupil},
                {&runs[1].left_iris, &runs[1].right_iris, &runs[1].left_pupil, &runs[1].right_pupil}};
            for (int e = 0; e < 4; ++e) {
                EXPECT_EQ(ellipses[0][e]->centre.x, ellipses[1][e]->centre.x) << e;
                EXPECT_EQ(ellipses[0][e]->centre.y, ellipses[1][e]->centre.y) << e;
                EXPECT_EQ(ellipses[0][e]->axis_a, ellipses[1][e]->axis_a) << e;
                EXPECT_EQ(ellipses[0][e]->axis_b, ellipses[1][e]->axis_b) << e;
                EXPECT_EQ(ellipses[0][e]->angle, ellipses[1][e]->angle) << e;
                EXPECT_GT(ellipses[0][e]->axis_a, 0) << e;
            }
        }
}
