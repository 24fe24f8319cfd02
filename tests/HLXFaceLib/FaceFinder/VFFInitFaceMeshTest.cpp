// Initial landmarks from the face mesh: on astronaut.png's detection the
// 49 points lie at the marks placed by eye; crops without a face, empty
// rectangles and missing networks give no points; the result carries the
// mesh its points came from.
#include "HLXFaceLib/FaceFinder/VFFInitFaceMesh.h"

#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/Networks/FaceBox.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXFaceLib/Networks/FaceMeshEstimator.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/HLXFaceLib/Landmarks/CascadeModelSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <string>

using namespace HLXFaceLib;
using HLXVisionLib::VImage;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;

TEST(VFFInitFaceMesh, WithoutTheNetworksNoPoints)
{
    kytest::ScratchDir empty;
    VFFInitFaceMesh init{HLXVisionLib::VString(empty.path())};
    facepictures::WarningTexts warnings;
    init.init();
    EXPECT_FALSE(init.inq_ready());
    EXPECT_GE(warnings.count_containing("not installed"), 1);
    const VImage picture = cascadetest::textured(120, 160, 3);
    EXPECT_EQ(init.init_points(picture, VRect(VPoint2D(80, 60), 50, 50, 0.0)).features.inq_no_points(), 0u);
    EXPECT_EQ(VFFInitFaceMesh::s_external_points(FaceMesh()).inq_no_points(), 0u);
}

TEST(VFFInitFaceMesh, AstronautPointsAtTheMarksAndNoneWithoutAFace)
{
    REQUIRE_FACE_FINDER();
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    const cv::Mat bgr = cv::imread(facemarks::picture_path(m.file, m.package), cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    const VImage picture(bgr, true);
    VFFInitFaceMesh init{HLXVisionLib::VString(kytest::data_dir())};
    init.init();
    ASSERT_TRUE(init.inq_ready());
    HLXFaceLib::VMultiViewFaceDLib detector{HLXVisionLib::VString(kytest::data_dir())};
    const auto faces = detector.find_faces_mview_verify(picture, -0.25, 0.0, true);
    ASSERT_EQ(faces.size(), 1u);
    const VFeaturesResultBase r = init.init_points(picture, faces[0].rect);
    ASSERT_EQ(r.features.inq_no_points(), 49u);
    EXPECT_TRUE(r.attributes.empty());
    const double iod = m.iod();
    for (int k = 0; k < facemarks::no_marks; ++k) {
        const double e = facemarks::distance(r.features[unsigned(facemarks::landmark_of_mark[k])], m.points[size_t(k)]) / iod;
        std::printf("[ figures  ] astronaut.png face mesh, mark %d: %.3f of the eye distance\n", k, e);
        // The scheme's nose point is the base of the nose, below the marked tip.
        if (k != facemarks::nose_tip) {
            EXPECT_LT(e, 0.15) << k;
        }
    }
    // No face in the crop: a plain grey picture and a textured one.
    VImage grey(512, 512, 3);
    for (unsigned i = 0; i < grey.inq_no_elements(); ++i)
        grey.set(i, 128);
    EXPECT_EQ(init.init_points(grey, faces[0].rect).features.inq_no_points(), 0u);
    const VImage texture = cascadetest::textured(512, 512, 3);
    EXPECT_EQ(init.init_points(texture, faces[0].rect).features.inq_no_points(), 0u);
    // Degenerate rectangles.
    for (const VRect& bad : {VRect(VPoint2D(200, 200), 0, 80, 0.0), VRect(VPoint2D(200, 200), 80, 80, NAN)})
        EXPECT_EQ(init.init_points(picture, bad).features.inq_no_points(), 0u);
}

// The result carries the mesh its points were read off: the mesh a face
// mesh estimator of its own gives on the rectangle as a face box, to the
// bit; a crop without a face carries none.
TEST(VFFInitFaceMesh, ResultCarriesTheMeshOfItsPoints)
{
    REQUIRE_FACE_FINDER();
    VFFInitFaceMesh init{HLXVisionLib::VString(kytest::data_dir())};
    init.init();
    ASSERT_TRUE(init.inq_ready());
    FaceMeshEstimator own{HLXVisionLib::VString(kytest::data_dir())};
    HLXFaceLib::VMultiViewFaceDLib detector{HLXVisionLib::VString(kytest::data_dir())};
    int compared = 0;
    for (const char* file : {"astronaut.png", "messi5.jpg"}) {
        SCOPED_TRACE(file);
        const facemarks::MarkedFace m = facemarks::marked_face(file);
        const cv::Mat bgr = cv::imread(facemarks::picture_path(m.file, m.package), cv::IMREAD_COLOR);
        KYTEST_REQUIRE(!bgr.empty(), std::string(file) + " is not installed");
        const VImage picture(bgr, true);
        const auto faces = detector.find_faces_mview_verify(picture, -0.25, 0.0, true);
        ASSERT_EQ(faces.size(), 1u);
        // The detection's rectangle, and the same a whole turn on (the
        // angle taken to -pi..pi as the roll).
        VRect turned = faces[0].rect;
        turned.angle += 2.0 * M_PI;
        for (const VRect& rect : {faces[0].rect, turned}) {
            const VFeaturesResultBase r = init.init_points(picture, rect);
            ASSERT_EQ(r.features.inq_no_points(), 49u);
            ASSERT_TRUE(r.face_mesh);
            FaceBox box;
            box.centre_x = rect.center.x;
            box.centre_y = rect.center.y;
            box.width = rect.width;
            box.height = rect.height;
            box.roll = std::remainder(rect.angle, 2.0 * M_PI);
            FaceMesh expected;
            ASSERT_TRUE(own.estimate(picture, box, expected));
            ASSERT_EQ(r.face_mesh->points.size(), expected.points.size());
            for (size_t i = 0; i < expected.points.size(); ++i) {
                EXPECT_EQ(r.face_mesh->points[i].x, expected.points[i].x) << i;
                EXPECT_EQ(r.face_mesh->points[i].y, expected.points[i].y) << i;
                EXPECT_EQ(r.face_mesh->points[i].z, expected.points[i].z) << i;
            }
            EXPECT_EQ(r.face_mesh->face_score, expected.face_score);
            EXPECT_EQ(r.face_mesh->roll, expected.roll);
            // The points are the carried mesh's.
            const HLXVisionLib::VPoint2DVec external = VFFInitFaceMesh::s_external_points(*r.face_mesh);
            ASSERT_EQ(external.inq_no_points(), 49u);
            for (unsigned i = 0; i < 49; ++i) {
                EXPECT_EQ(external[i].x, r.features[i].x) << i;
                EXPECT_EQ(external[i].y, r.features[i].y) << i;
            }
            // A copy of the result shares the mesh.
            const VFeaturesResultBase copy = r;
            EXPECT_EQ(copy.face_mesh, r.face_mesh);
            ++compared;
        }
        // No face in the crop: no points and no mesh.
        const VImage texture = cascadetest::textured(bgr.rows, bgr.cols, 3);
        const VFeaturesResultBase none = init.init_points(texture, faces[0].rect);
        EXPECT_EQ(none.features.inq_no_points(), 0u);
        EXPECT_FALSE(none.face_mesh);
    }
    EXPECT_EQ(compared, 4);
}
