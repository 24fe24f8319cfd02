// The face editor's finder over the face-finder engine: the face record it
// makes of a found face (named points from the landmarks, mesh points,
// mouth index lists), its refusals, and on astronaut.png the named points
// against the marks placed by eye (the person's right eye and mouth corner
// on the picture's left).
#include "Beautifier/FaceEditor/AutoMarkupDlgNoUi.h"
#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"
#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Beautifier/FaceEditor/KYSimpleFaceFinder.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/FaceFinder/FaceFinderFace.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <set>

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

}  // namespace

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
}
