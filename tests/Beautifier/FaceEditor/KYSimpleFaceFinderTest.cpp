// The face editor's finder over the face-finder engine: the face record it
// makes of a found face (named points from the landmarks, the nose tip
// from the face mesh, mesh points, mouth index lists), its refusals, on
// astronaut.png the named points against the marks placed by eye (the
// person's right eye and mouth corner on the picture's left), and on
// astronaut.png and messi5.jpg all 21 named points against a table marked
// by eye and the face project the finder fills (class, markup shape,
// irides).
#include "Beautifier/Beautifier3.h"
#include "Beautifier/FaceEditor/AutoMarkupDlgNoUi.h"
#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"
#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Beautifier/FaceEditor/KYSimpleFaceFinder.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/FaceFinder/FaceFinderFace.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Networks/FaceBox.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"

#include "HLXVisionLib/Geometry/VEllipse.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using HLXFaceLib::FaceFinderFace;
using HLXVisionLib::VPoint2D;

namespace {

// A found face whose landmark i lies at (10 + i, 300 - 2 i), bottom-up.
FaceFinderFace found_face(int locations)
{
    FaceFinderFace f(ZIntRect(ZIntVector2(5, 150), ZIntVector2(120, 310)));
    for (int i = 0; i < locations; ++i)
        f.set_location(i, ZVector2(10.0 + i, 300.0 - 2.0 * i));
    return f;
}

// The table of named points marked by eye: per picture, its package and
// the 21 points (top-down).
struct MarkedNamedPoints
{
    std::string package;
    VPoint2D points[KYSimpleFaceEditor::no_points];
    int no_marked = 0;
};

std::map<std::string, MarkedNamedPoints> named_point_marks()
{
    std::map<std::string, MarkedNamedPoints> out;
    std::ifstream in(kytest::source_dir() + "/tests/Beautifier/FaceEditor/data/named_face_points.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string file, package;
        int point = -1;
        double x = 0, y = 0;
        if (!(fields >> file >> package >> point >> x >> y) || point < 0 || point >= KYSimpleFaceEditor::no_points)
            continue;
        MarkedNamedPoints& m = out[file];
        m.package = package;
        m.points[point] = VPoint2D(x, y);
        ++m.no_marked;
    }
    return out;
}

// The photograph's one face found into the editor (false when the picture
// is missing, no single face is detected or the finder refuses).
bool find_the_face(const std::string& file, const std::string& package, KYSimpleFaceEditor* editor, int* height)
{
    const QImage picture(QString::fromStdString(facemarks::picture_path(file, package)));
    if (picture.isNull())
        return false;
    *height = picture.height();
    auto map = std::make_shared<ZGeneralPixelMap>(picture.convertToFormat(QImage::Format_RGB888));
    editor->load_image(map);
    const HLXVisionLib::VImage image(*map);
    HLXFaceLib::VMultiViewFaceDLib detector{HLXVisionLib::VString(kytest::data_dir())};
    const std::vector<HLXFaceLib::VFaceResult> faces = detector.find_faces_mview_verify(image, -0.25, 0.0, true);
    if (faces.size() != 1u)
        return false;
    KYSimpleFaceFinder finder(editor);
    AutoMarkupDlgNoUi reporter;
    return finder.find_features(reporter, faces[0], true);
}

// The eye finder's tree files, which the face's irises come from (the
// build's eye_tree_files target writes them into the data folder).
bool eye_trees_installed()
{
    const QDir eif(QString::fromStdString(kytest::data_dir() + "/eif"));
    return eif.exists() && !eif.entryList(QDir::Files).isEmpty();
}

}  // namespace

TEST(KYSimpleFaceFinder, ModelRowOfTheClass)
{
    using F = FaceInfo;
    struct Case
    {
        gender_t gender;
        bool child;
        F::orientation_t turn;
        model_t model;
    };
    // The rows of the model table: women 1-3 and 7-8, men 4-6 and 9-10,
    // children 11-15; an unknown gender is a woman's row.
    const Case cases[] = {
        {gender_female, false, F::ORIENT_FRONT, 1},        {gender_female, false, F::ORIENT_LEFT, 2},
        {gender_female, false, F::ORIENT_RIGHT, 3},        {gender_male, false, F::ORIENT_FRONT, 4},
        {gender_male, false, F::ORIENT_LEFT, 5},           {gender_male, false, F::ORIENT_RIGHT, 6},
        {gender_female, false, F::ORIENT_PROFILE_LEFT, 7}, {gender_female, false, F::ORIENT_PROFILE_RIGHT, 8},
        {gender_male, false, F::ORIENT_PROFILE_LEFT, 9},   {gender_male, false, F::ORIENT_PROFILE_RIGHT, 10},
        {gender_male, true, F::ORIENT_FRONT, 11},          {gender_female, true, F::ORIENT_LEFT, 12},
        {gender_unknown, true, F::ORIENT_RIGHT, 13},       {gender_male, true, F::ORIENT_PROFILE_LEFT, 14},
        {gender_female, true, F::ORIENT_PROFILE_RIGHT, 15}, {gender_unknown, false, F::ORIENT_FRONT, 1},
        {gender_male, false, static_cast<F::orientation_t>(7), 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KYSimpleFaceFinder::s_model(c.gender, c.child, c.turn), c.model)
            << c.gender << " " << c.child << " " << c.turn;
}

TEST(KYSimpleFaceFinder, IrisFromTheEllipses)
{
    // An iris 20 x 10 pixels turned by 30 degrees at (50, 30) of a picture
    // 100 high, its pupil 8 x 4: centre (50, 70) upwards, the pupil ratio
    // 0.4, the first axis (10 cos 30, -10 sin 30) with y turned.
    const double t = M_PI / 6;
    const HLXVisionLib::VEllipse iris(VPoint2D(50, 30), 20, 10, t), pupil(VPoint2D(50, 30), 8, 4, t);
    const Iris r = KYSimpleFaceFinder::s_iris(iris, pupil, 100);
    ASSERT_TRUE(r.inq_usable());
    EXPECT_DOUBLE_EQ(r.inq_centre().x, 50);
    EXPECT_DOUBLE_EQ(r.inq_centre().y, 70);
    EXPECT_NEAR(r.inq_pupil_ratio(), 0.4, 1e-12);
    EXPECT_NEAR(r.inq_axis_a().x, 10 * std::cos(t), 1e-12);
    EXPECT_NEAR(r.inq_axis_a().y, -10 * std::sin(t), 1e-12);
    EXPECT_NEAR(r.inq_determinant(), 50.0, 1e-9);
    // A pixel on the first axis's end (picture (50 + 10 cos t, 30 + 10 sin
    // t), upwards y 70 - 10 sin t) lies on the iris edge.
    EXPECT_NEAR(r.inq_ellipse_radius2(10 * std::cos(t), -10 * std::sin(t)), 1.0, 1e-12);
    EXPECT_NEAR(r.inq_ellipse_radius2(-5 * std::sin(t), -5 * std::cos(t)), 1.0, 1e-12);
    // No area, or not finite: no iris.
    EXPECT_FALSE(KYSimpleFaceFinder::s_iris(HLXVisionLib::VEllipse(), pupil, 100).inq_usable());
    EXPECT_FALSE(KYSimpleFaceFinder::s_iris(HLXVisionLib::VEllipse(VPoint2D(NAN, 3), 4, 4, 0), pupil, 100).inq_usable());
    // Without a pupil the ratio is 0.
    EXPECT_EQ(KYSimpleFaceFinder::s_iris(iris, HLXVisionLib::VEllipse(), 100).inq_pupil_ratio(), 0.0);
}

TEST(KYSimpleFaceFinder, NamedPointsAndProjectOnPhotographs)
{
    REQUIRE_FACE_FINDER();
    KYTEST_REQUIRE(eye_trees_installed(), "the eye tree files are not in " + kytest::data_dir() + "/eif");
    const std::map<std::string, MarkedNamedPoints> marks = named_point_marks();
    ASSERT_EQ(marks.size(), 2u);
    KYFaceFinderEngine::start(HLXVisionLib::VString(kytest::data_dir()));
    ASSERT_EQ(KYFaceFinderEngine::inq_engine()->inq_init_status(), 0);
    for (const auto& [file, m] : marks) {
        SCOPED_TRACE(file);
        ASSERT_EQ(m.no_marked, KYSimpleFaceEditor::no_points);
        KYTEST_REQUIRE(QFileInfo::exists(QString::fromStdString(facemarks::picture_path(file, m.package))),
                       file + " is not installed");
        KYSimpleFaceEditor editor(beautyculture_western);
        int H = 0;
        ASSERT_TRUE(find_the_face(file, m.package, &editor, &H));
        ASSERT_EQ(editor.inq_no_faces(), 1);
        // The face width: between the marked ears. Each point lies on its
        // part of the face (within a quarter of the face width of its
        // mark); the distances are printed.
        const double width = facemarks::distance(m.points[KYSimpleFaceEditor::left_ear],
                                                 m.points[KYSimpleFaceEditor::right_ear]);
        double worst = 0, sum = 0;
        for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p) {
            const ZVector2 v = editor.inq_point_position(KYSimpleFaceEditor::point_t(p));
            const double e = facemarks::distance(VPoint2D(v.x, H - v.y), m.points[p]) / width;
            std::printf("[ figures  ] %s named point %d at (%.1f, %.1f): %.3f of the face width from its mark\n",
                        file.c_str(), p, v.x, H - v.y, e);
            EXPECT_LT(e, 0.25) << "point " << p;
            worst = std::max(worst, e);
            sum += e;
        }
        std::printf("[ figures  ] %s named points: mean %.3f, worst %.3f of the face width\n", file.c_str(),
                    sum / KYSimpleFaceEditor::no_points, worst);
        // The project follows the editor face's flags and the head turn.
        const KYSimpleFaceEditor::Face& face = *editor.inq_face(0);
        const KYProject* project = face.project.get();
        ASSERT_NE(project, nullptr);
        if (face.is_female) {
            EXPECT_EQ(project->inq_gender(), gender_female);
        } else {
            EXPECT_NE(project->inq_gender(), gender_female);
        }
        EXPECT_EQ(project->inq_is_child(), face.is_child);
        const FaceInfo info = project->inq_face_info();
        EXPECT_EQ(project->inq_model(),
                  KYSimpleFaceFinder::s_model(project->inq_gender(), face.is_child, info.inq_orientation()));
        // By eye astronaut.png's face looks straight at the camera.
        if (file == "astronaut.png") {
            EXPECT_EQ(info.inq_orientation(), FaceInfo::ORIENT_FRONT);
        }
        // The markup shape: every markup point of the class, finite, a
        // markup point at the found landmark of the nose's base (the markup
        // is placed from the landmarks, not from the named points).
        EXPECT_TRUE(project->inq_markup_set());
        const ZVector& shape = project->inq_markup_shape();
        ASSERT_GT(shape.inq_size(), 0);
        for (int i = 0; i < shape.inq_size(); ++i)
            EXPECT_TRUE(std::isfinite(shape[i])) << i;
        const ZVector2 nose = face.mesh_points[22];
        double nearest = 1e9;
        for (int i = 0; i + 1 < shape.inq_size(); i += 2)
            nearest = std::min(nearest, std::hypot(shape[i] - nose.x, shape[i + 1] - nose.y));
        EXPECT_LT(nearest, 0.5);
        // The named nose tip (the mesh's) lies above the nose's base on
        // both upright faces (bottom-up y), between the mouth corners.
        const ZVector2 tip = editor.inq_point_position(KYSimpleFaceEditor::nose_tip);
        EXPECT_GT(tip.y, nose.y);
        EXPECT_GT(tip.x, m.points[KYSimpleFaceEditor::right_corner_mouth].x);
        EXPECT_LT(tip.x, m.points[KYSimpleFaceEditor::left_corner_mouth].x);
        // Irides where they can be seen (messi5.jpg's eyes are slits two
        // pixels high): each between its eye's marked corners, its radius
        // between a sixth and a half of the marked eye width.
        if (file != "astronaut.png")
            continue;
        // The iris centres placed by eye on the enlarged eyes (top-down).
        const VPoint2D iris_marks[2] = {VPoint2D(203.0, 101.0), VPoint2D(246.5, 102.0)};
        const int corners[2][2] = {{KYSimpleFaceEditor::outer_corner_right_eye, KYSimpleFaceEditor::inner_corner_right_eye},
                                   {KYSimpleFaceEditor::inner_corner_left_eye, KYSimpleFaceEditor::outer_corner_left_eye}};
        for (int eye = 0; eye < 2; ++eye) {
            const Iris& iris = project->inq_iris(eye);
            ASSERT_TRUE(iris.inq_usable()) << eye;
            const VPoint2D a = m.points[corners[eye][0]], b = m.points[corners[eye][1]];
            const double eye_width = facemarks::distance(a, b);
            const VPoint2D c(iris.inq_centre().x, H - iris.inq_centre().y);
            const double radius = std::hypot(iris.inq_axis_a().x, iris.inq_axis_a().y);
            std::printf("[ figures  ] %s iris %d at (%.1f, %.1f), radius %.2f\n", file.c_str(), eye, c.x, c.y, radius);
            EXPECT_GT(c.x, a.x);
            EXPECT_LT(c.x, b.x);
            EXPECT_LT(std::fabs(c.y - 0.5 * (a.y + b.y)), 0.25 * eye_width);
            EXPECT_LT(facemarks::distance(c, iris_marks[eye]), 0.1 * eye_width);
            EXPECT_GT(radius, eye_width / 6);
            EXPECT_LT(radius, eye_width / 2);
        }
    }
}

TEST(KYSimpleFaceFinder, EditorFaceFromTheLandmarks)
{
    KYSimpleFaceEditor::Face face;
    ASSERT_TRUE(KYSimpleFaceFinder::s_editor_face(found_face(51), &face));
    EXPECT_EQ(face.rect, ZIntRect(ZIntVector2(5, 150), ZIntVector2(120, 310)));
    // Named points: the landmarks of the scheme (the lids the mean of
    // their two points).
    struct Named
    {
        KYSimpleFaceEditor::point_t point;
        double id;  // the landmark id, or the mean of two
    };
    const Named named[] = {
        {KYSimpleFaceEditor::outer_corner_right_eye, 0}, {KYSimpleFaceEditor::outer_corner_left_eye, 6},
        {KYSimpleFaceEditor::inner_corner_right_eye, 1}, {KYSimpleFaceEditor::inner_corner_left_eye, 7},
        {KYSimpleFaceEditor::right_eye_upper, 2.5},      {KYSimpleFaceEditor::right_eye_lower, 4.5},
        {KYSimpleFaceEditor::left_eye_upper, 8.5},       {KYSimpleFaceEditor::left_eye_lower, 10.5},
        {KYSimpleFaceEditor::nose_tip, 22},              {KYSimpleFaceEditor::right_corner_mouth, 23},
        {KYSimpleFaceEditor::left_corner_mouth, 24},     {KYSimpleFaceEditor::top_upper_lip, 25},
        {KYSimpleFaceEditor::bottom_lower_lip, 28},      {KYSimpleFaceEditor::chin, 37},
        {KYSimpleFaceEditor::left_ear, 41},              {KYSimpleFaceEditor::right_ear, 42},
        {KYSimpleFaceEditor::right_cheek, 38},           {KYSimpleFaceEditor::left_cheek, 39},
        {KYSimpleFaceEditor::outline_right, 43},         {KYSimpleFaceEditor::outline_left, 44},
        {KYSimpleFaceEditor::forehead, 40},
    };
    ASSERT_EQ(sizeof named / sizeof named[0], size_t(KYSimpleFaceEditor::no_points));
    for (const Named& n : named) {
        EXPECT_DOUBLE_EQ(face.points[n.point].x, 10.0 + n.id) << n.point;
        EXPECT_DOUBLE_EQ(face.points[n.point].y, 300.0 - 2.0 * n.id) << n.point;
    }
    // Mesh points: the 51 landmarks, all non-rigid.
    ASSERT_EQ(face.mesh_points.size(), 51u);
    EXPECT_EQ(face.mesh_points[50].x, 60.0);
    EXPECT_EQ(face.nonrigid, std::vector<bool>(51, true));
    // Mouth lists: the inner lip line, and the outer one with both corners.
    EXPECT_EQ(face.inner_mouth, (std::vector<int>{23, 45, 26, 46, 24, 48, 27, 47}));
    EXPECT_EQ(face.outer_mouth, (std::vector<int>{23, 29, 30, 25, 31, 32, 24, 36, 35, 28, 34, 33}));
    // The face editor takes it.
    KYSimpleFaceEditor editor(beautyculture_western);
    EXPECT_TRUE(editor.add_face(face));

    // 49 landmarks: mesh points of 49.
    ASSERT_TRUE(KYSimpleFaceFinder::s_editor_face(found_face(49), &face));
    EXPECT_EQ(face.mesh_points.size(), 49u);
    // A landmark a named point needs is missing: refused, the face left.
    FaceFinderFace holed = found_face(51);
    FaceFinderFace partial(holed.inq_bounds());
    for (int i = 0; i < 51; ++i)
        if (i != 37)
            partial.set_location(i, holed.inq_location(i));
    KYSimpleFaceEditor::Face kept = face;
    EXPECT_FALSE(KYSimpleFaceFinder::s_editor_face(partial, &kept));
    EXPECT_EQ(kept.mesh_points.size(), 49u);
    EXPECT_FALSE(KYSimpleFaceFinder::s_editor_face(found_face(30), &kept));
    EXPECT_FALSE(KYSimpleFaceFinder::s_editor_face(found_face(51), nullptr));
}

TEST(KYSimpleFaceFinder, NoseTipFromTheMesh)
{
    using HLXFaceLib::FaceMesh;
    // The landmark called the nose tip is the 68-point markup's point 34
    // (0-based 33), the nose's base; the mesh's vertex of that markup point
    // is not the named nose tip.
    const int landmark = KYSimpleFaceFinder::s_named_point_landmarks()[KYSimpleFaceEditor::nose_tip][0];
    EXPECT_EQ(HLXVisionLib::VFaceFeatures::ibug_to_internal_index(landmark), 33);
    const int tip = KYSimpleFaceFinder::s_nose_tip_vertex();
    EXPECT_NE(FaceMesh::s_ibug68_indices()[33], tip);
    // The named nose tip is the mesh's nose tip: its 68-point view's point
    // 31 (0-based 30), the last of the bridge points (27-30) ...
    EXPECT_EQ(FaceMesh::s_ibug68_indices()[30], tip);
    for (int i = 27; i < 30; ++i)
        EXPECT_NE(FaceMesh::s_ibug68_indices()[size_t(i)], tip) << i;
    // ... on the mesh's nose line, which runs down the bridge to the tip and
    // then round the nostrils.
    const std::vector<int>& nose = FaceMesh::s_nose();
    EXPECT_NE(std::find(nose.begin(), nose.end(), tip), nose.end());

    // Taken into a face: vertex i of the mesh at (3 + i, 2 i) top-down.
    FaceMesh mesh;
    for (int i = 0; i < FaceMesh::no_points; ++i)
        mesh.points.emplace_back(3.0f + float(i), 2.0f * float(i), 0.0f);
    mesh.face_score = 0.9;
    KYSimpleFaceEditor::Face face;
    ASSERT_TRUE(KYSimpleFaceFinder::s_editor_face(found_face(51), &face));
    const KYSimpleFaceEditor::Face before = face;
    ASSERT_TRUE(KYSimpleFaceFinder::s_take_mesh_nose_tip(mesh, 500, &face));
    EXPECT_DOUBLE_EQ(face.points[KYSimpleFaceEditor::nose_tip].x, 3.0 + tip);
    EXPECT_DOUBLE_EQ(face.points[KYSimpleFaceEditor::nose_tip].y, 500.0 - 2.0 * tip);
    for (int p = 0; p < KYSimpleFaceEditor::no_points; ++p)
        if (p != KYSimpleFaceEditor::nose_tip) {
            EXPECT_EQ(face.points[p].x, before.points[p].x) << p;
            EXPECT_EQ(face.points[p].y, before.points[p].y) << p;
        }
    // A mesh that is not valid (empty, or a point not finite): the face kept.
    face = before;
    EXPECT_FALSE(KYSimpleFaceFinder::s_take_mesh_nose_tip(FaceMesh(), 500, &face));
    mesh.points[5].x = NAN;
    EXPECT_FALSE(KYSimpleFaceFinder::s_take_mesh_nose_tip(mesh, 500, &face));
    EXPECT_EQ(face.points[KYSimpleFaceEditor::nose_tip].x, before.points[KYSimpleFaceEditor::nose_tip].x);
    EXPECT_EQ(face.points[KYSimpleFaceEditor::nose_tip].y, before.points[KYSimpleFaceEditor::nose_tip].y);
    EXPECT_FALSE(KYSimpleFaceFinder::s_take_mesh_nose_tip(FaceMesh(), 500, nullptr));
}

TEST(KYSimpleFaceFinder, RefusesWithoutAnEngineOrPhotograph)
{
    // An engine on a folder without models: not initialised, told.
    kytest::ScratchDir empty;
    KYFaceFinderEngine::start(HLXVisionLib::VString(empty.path()));
    ASSERT_TRUE(KYFaceFinderEngine::inq_engine());
    EXPECT_EQ(KYFaceFinderEngine::inq_engine()->inq_init_status(), 2);
    KYSimpleFaceEditor editor(beautyculture_western);
    KYSimpleFaceFinder finder(&editor);
    AutoMarkupDlgNoUi reporter;
    HLXFaceLib::VFaceResult face;
    face.rect = HLXVisionLib::VRect(VPoint2D(50, 50), 40, 40, 0.0);
    EXPECT_FALSE(finder.find_features(reporter, face, true));
    EXPECT_TRUE(reporter.inq_last_error().contains(QStringLiteral("not initialised")));
    EXPECT_EQ(editor.inq_no_faces(), 0);
    KYFaceFinderEngine::start(HLXVisionLib::VString(kytest::data_dir()));
}

TEST(KYSimpleFaceFinder, AstronautNamedPointsAtTheMarks)
{
    REQUIRE_FACE_FINDER();
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    const std::string path = facemarks::picture_path(m.file, m.package);
    const QImage picture(QString::fromStdString(path));
    ASSERT_FALSE(picture.isNull()) << path;
    KYFaceFinderEngine::start(HLXVisionLib::VString(kytest::data_dir()));
    ASSERT_EQ(KYFaceFinderEngine::inq_engine()->inq_init_status(), 0);

    KYSimpleFaceEditor editor(beautyculture_western);
    auto map = std::make_shared<ZGeneralPixelMap>(picture.convertToFormat(QImage::Format_RGB888));
    editor.load_image(map);
    const HLXVisionLib::VImage image(*map);
    HLXFaceLib::VMultiViewFaceDLib detector{HLXVisionLib::VString(kytest::data_dir())};
    const std::vector<HLXFaceLib::VFaceResult> faces = detector.find_faces_mview_verify(image, -0.25, 0.0, true);
    ASSERT_EQ(faces.size(), 1u);

    KYSimpleFaceFinder finder(&editor);
    AutoMarkupDlgNoUi reporter;
    ASSERT_TRUE(finder.find_features(reporter, faces[0], true)) << reporter.inq_last_error().toStdString();
    ASSERT_EQ(editor.inq_no_faces(), 1);
    const int H = picture.height();
    auto at = [&](KYSimpleFaceEditor::point_t p) {
        const ZVector2 v = editor.inq_point_position(p);
        return VPoint2D(v.x, H - v.y);
    };
    const double iod = m.iod();
    // The person's right eye and mouth corner on the picture's left.
    struct Pair
    {
        KYSimpleFaceEditor::point_t point;
        facemarks::Mark mark;
    };
    for (const Pair& p : {Pair{KYSimpleFaceEditor::outer_corner_right_eye, facemarks::left_eye_outer},
                          Pair{KYSimpleFaceEditor::inner_corner_right_eye, facemarks::left_eye_inner},
                          Pair{KYSimpleFaceEditor::inner_corner_left_eye, facemarks::right_eye_inner},
                          Pair{KYSimpleFaceEditor::outer_corner_left_eye, facemarks::right_eye_outer},
                          Pair{KYSimpleFaceEditor::right_corner_mouth, facemarks::mouth_left},
                          Pair{KYSimpleFaceEditor::left_corner_mouth, facemarks::mouth_right}}) {
        const double e = facemarks::distance(at(p.point), m.points[size_t(p.mark)]) / iod;
        std::printf("[ figures  ] astronaut.png named point %d: %.3f of the eye distance from its mark\n", int(p.point), e);
        EXPECT_LT(e, 0.15) << p.point;
    }
    // Sides: the ears and cheeks on the sides the outline gives them.
    EXPECT_LT(at(KYSimpleFaceEditor::left_ear).x, at(KYSimpleFaceEditor::nose_tip).x);
    EXPECT_GT(at(KYSimpleFaceEditor::right_ear).x, at(KYSimpleFaceEditor::nose_tip).x);
    EXPECT_LT(at(KYSimpleFaceEditor::right_cheek).x, at(KYSimpleFaceEditor::left_cheek).x);
    // Top to bottom: the forehead, the eyes, the nose, the mouth, the chin.
    EXPECT_LT(at(KYSimpleFaceEditor::forehead).y, at(KYSimpleFaceEditor::outer_corner_right_eye).y);
    EXPECT_LT(at(KYSimpleFaceEditor::right_eye_upper).y, at(KYSimpleFaceEditor::right_eye_lower).y);
    EXPECT_LT(at(KYSimpleFaceEditor::nose_tip).y, at(KYSimpleFaceEditor::top_upper_lip).y);
    EXPECT_LT(at(KYSimpleFaceEditor::top_upper_lip).y, at(KYSimpleFaceEditor::bottom_lower_lip).y);
    EXPECT_LT(at(KYSimpleFaceEditor::bottom_lower_lip).y, at(KYSimpleFaceEditor::chin).y);
    // The face rectangle holds the nose tip (bottom-up).
    const ZIntRect r = editor.inq_face(0)->rect;
    const VPoint2D nose = m.points[facemarks::nose_tip];
    EXPECT_TRUE(r.inq_contains(ZIntVector2(int(nose.x), int(H - nose.y))));
    EXPECT_EQ(editor.inq_face(0)->mesh_points.size(), 51u);
    // The named nose tip is the tip vertex of the detected face's mesh, to
    // the bit as a face mesh estimator of its own gives it on the
    // detection taken as the face box.
    HLXFaceLib::FaceMeshEstimator own{HLXVisionLib::VString(kytest::data_dir())};
    HLXFaceLib::FaceBox box;
    box.centre_x = faces[0].rect.center.x;
    box.centre_y = faces[0].rect.center.y;
    box.width = faces[0].rect.width;
    box.height = faces[0].rect.height;
    box.roll = std::remainder(faces[0].rect.angle, 2.0 * M_PI);
    HLXFaceLib::FaceMesh mesh;
    ASSERT_TRUE(own.estimate(image, box, mesh));
    const cv::Point3f tip = mesh.points[size_t(KYSimpleFaceFinder::s_nose_tip_vertex())];
    const ZVector2 named = editor.inq_point_position(KYSimpleFaceEditor::nose_tip);
    EXPECT_EQ(named.x, double(tip.x));
    EXPECT_EQ(named.y, double(H) - double(tip.y));
}
