// Initial landmarks from the face mesh: on astronaut.png's detection the
// 49 points lie at the marks placed by eye; crops without a face, empty
// rectangles and missing networks give no points.
#include "HLXFaceLib/FaceFinder/VFFInitFaceMesh.h"

#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/Networks/FaceMesh.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/HLXFaceLib/Landmarks/CascadeModelSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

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
