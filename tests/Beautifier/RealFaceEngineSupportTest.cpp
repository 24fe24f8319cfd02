// The engine set up on the real faces of astronaut.png and face_swapped.jpg:
// the completed shape's eyes and mouth at the marks placed by eye on the
// pictures, the irises inside the marked eyes, both faces turned to the front
// (as the pictures show), the class given (a woman, a man) loaded, a skin
// mask over the nose and not in the picture's corners; and the neutral
// vector's entries.
#include "tests/Beautifier/RealFaceEngineSupport.h"

#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

using HLXVisionLib::VPoint2D;

TEST(RealFaceEngineSupport, NeutralVector)
{
    const auto n = realface::neutral_params();
    for (int i = 0; i < Beautifier3::no_params; ++i) {
        const bool minus_one = i == 25 || i == 26 || i == 27 || i == 32;
        EXPECT_EQ(n[std::size_t(i)], minus_one ? -1.0 : 0.0) << i;
    }
}

TEST(RealFaceEngineSupport, FacesOfThePicturesAtTheirMarks)
{
    struct Case
    {
        const char* file;
        FaceInfo::gender_t gender;  // seen on the picture
    };
    for (const Case c : {Case{"astronaut.png", FaceInfo::GENDER_FEMALE}, Case{"face_swapped.jpg", FaceInfo::GENDER_MALE}}) {
        SCOPED_TRACE(c.file);
        const facemarks::MarkedFace m = facemarks::marked_face(c.file);
        ASSERT_EQ(m.file, c.file) << "the marks table names the picture";
        const std::string path = facemarks::picture_path(m.file, m.package);
        KYTEST_REQUIRE(!path.empty() && QFile::exists(QString::fromStdString(path)), std::string(c.file) + " is not installed");
        const std::string missing = realface::missing_data(kytest::data_dir());
        KYTEST_REQUIRE(missing.empty(), missing);
        realface::FaceEngine f = realface::face_engine(path, kytest::data_dir(), c.gender, false);
        ASSERT_TRUE(f.error.empty()) << f.error;
        const int H = f.picture->inq_height();
        const double iod = m.iod();

        EXPECT_EQ(f.face.info.inq_orientation(), FaceInfo::ORIENT_FRONT);
        EXPECT_EQ(f.engine->inq_face_info().inq_gender(), c.gender);

        // The completed shape (rows up): its eye centres at the marked
        // eyes' centres, its mouth centre between the marked corners.
        B3ShapeModel& shape = f.engine->inq_shape_model();
        ASSERT_EQ(shape.inq_shape_data().inq_size(), shape.inq_markup_shape().inq_size());
        const VPoint2D marked_eye[2] = {m.left_eye_centre(), m.right_eye_centre()};
        for (int k = 0; k < 2; ++k) {
            const ZVector2 e = shape.inq_eye_center(k);
            double nearest = 1e9;
            for (const VPoint2D& p : marked_eye)
                nearest = std::min(nearest, std::hypot(e.x - p.x, H - e.y - p.y));
            std::printf("[ figures  ] %s shape eye %d: %.3f of the eye distance from a marked eye\n", c.file, k,
                        nearest / iod);
            EXPECT_LT(nearest, 0.15 * iod) << k;
        }
        const ZVector2 mouth = shape.inq_mouth_center();
        const VPoint2D marked_mouth(0.5 * (m.points[facemarks::mouth_left].x + m.points[facemarks::mouth_right].x),
                                    0.5 * (m.points[facemarks::mouth_left].y + m.points[facemarks::mouth_right].y));
        EXPECT_LT(std::hypot(mouth.x - marked_mouth.x, H - mouth.y - marked_mouth.y), 0.25 * iod);

        // The irises: one in each marked eye, near the middle of its
        // corners, a radius of a sixth to a half of the corners' distance,
        // the pupil 0.4 of it.
        const VPoint2D corners[2][2] = {{m.points[facemarks::left_eye_outer], m.points[facemarks::left_eye_inner]},
                                        {m.points[facemarks::right_eye_inner], m.points[facemarks::right_eye_outer]}};
        bool eye_taken[2] = {false, false};
        for (int k = 0; k < 2; ++k) {
            const Iris& iris = f.engine->inq_iris(k);
            ASSERT_TRUE(iris.inq_valid()) << k;
            EXPECT_DOUBLE_EQ(iris.inq_pupil_ratio(), 0.4);
            const VPoint2D centre(iris.inq_centre().x, H - iris.inq_centre().y);
            for (int e = 0; e < 2; ++e) {
                const VPoint2D mid(0.5 * (corners[e][0].x + corners[e][1].x), 0.5 * (corners[e][0].y + corners[e][1].y));
                const double length = facemarks::distance(corners[e][0], corners[e][1]);
                if (facemarks::distance(centre, mid) > 0.5 * length)
                    continue;
                EXPECT_FALSE(eye_taken[e]) << "both irises in one eye";
                eye_taken[e] = true;
                std::printf("[ figures  ] %s iris %d: %.3f of the eye length from the corners' middle, radius %.3f\n",
                            c.file, k, facemarks::distance(centre, mid) / length, iris.inq_axis_a().x / length);
                EXPECT_LT(facemarks::distance(centre, mid), 0.25 * length);
                EXPECT_GT(iris.inq_axis_a().x, length / 6);
                EXPECT_LT(iris.inq_axis_a().x, length / 2);
                EXPECT_EQ(iris.inq_axis_a().x, iris.inq_axis_b().y);
            }
        }
        EXPECT_TRUE(eye_taken[0] && eye_taken[1]);

        // The skin mask (rows up, full skin 127) over the cheeks and nose
        // around the nose tip, none in the picture's corners.
        const ZGeneralPixelMap* skin = f.engine->inq_mask(Beautifier3::MASK_SKIN);
        ASSERT_NE(skin, nullptr);
        ASSERT_EQ(skin->inq_width(), f.picture->inq_width());
        ASSERT_EQ(skin->inq_bytes_per_sample(), 1);
        const VPoint2D nose = m.points[facemarks::nose_tip];
        const int r = int(0.3 * iod);
        double sum = 0;
        int n = 0;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy <= r * r)
                    sum += skin->inq_row(H - 1 - int(nose.y) + dy)[int(nose.x) + dx], ++n;
        std::printf("[ figures  ] %s skin mask around the nose tip: mean %.1f of 127\n", c.file, sum / n);
        EXPECT_GE(sum / n, 64.0);
        const int W = skin->inq_width();
        for (const auto& p : {std::array<int, 2>{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}})
            EXPECT_EQ(skin->inq_row(p[1])[p[0]], 0) << p[0] << "," << p[1];
    }
}
