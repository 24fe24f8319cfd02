// The body editor's face bridge with the face finder on a photograph: a
// project of astronaut.png with one person whose face the detector found;
// finding all face points fills the face editor with that face, gives the
// body model its feature points, and puts the named points near the marks
// placed by eye.
#include "BodySculpting/Manipulation/FaceManipulator.h"
#include "BodySculpting/Manipulation/ImageManipulator.h"

#include "Beautifier/FaceEditor/KYFaceFinderEngine.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXFaceLib/Detection/VMultiViewFaceDLib.h"
#include "HLXFaceLib/FaceFinder/VFaceFinderBase.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "ZLibrary/Image/ZMipMap.h"
#include "tests/Beautifier/RealFaceEngineSupport.h"
#include "tests/BodySculpting/Manipulation/WarpTestSupport.h"
#include "tests/BodySculpting/Model/BodyModelsTestSupport.h"
#include "tests/HLXFaceLib/FaceFinder/FaceMarksSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace BodySculpting;
using HLXVisionLib::VPoint2D;

namespace {

// A project of the picture (OpenCV's read) with one standing person whose
// one face the detector found, and the face finder started on the data
// folder.
void project_with_found_face(const cv::Mat& bgr, std::unique_ptr<BodyModelProject>* project,
                             std::unique_ptr<BodyModel>* person)
{
    const HLXVisionLib::VImage image(bgr, true);
    *project = std::make_unique<BodyModelProject>(image);
    *person = bodytest::standing_model_at(0.0);
    ASSERT_TRUE((*project)->add_new_body(person->get()));
    HLXFaceLib::VMultiViewFaceDLib detector{HLXVisionLib::VString(kytest::data_dir())};
    const auto faces = detector.find_faces_mview_verify(image, -0.25, 0.0, true);
    ASSERT_EQ(faces.size(), 1u);
    (*project)->inq_body_model(0)->inq_face()->set_face(faces[0]);
    KYFaceFinderEngine::start(HLXVisionLib::VString(kytest::data_dir()));
    ASSERT_EQ(KYFaceFinderEngine::inq_engine()->inq_init_status(), 0);
}

}  // namespace

TEST(FaceManipulatorFinder, AstronautFaceFoundAtItsMarks)
{
    REQUIRE_FACE_CLASS_MODELS();
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    const cv::Mat bgr = cv::imread(facemarks::picture_path(m.file, m.package), cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    std::unique_ptr<BodyModelProject> project;
    std::unique_ptr<BodyModel> person;
    ASSERT_NO_FATAL_FAILURE(project_with_found_face(bgr, &project, &person));
    FaceManipulator manipulator(project.get());
    ASSERT_TRUE(manipulator.init());
    EXPECT_FALSE(manipulator.inq_ky_face_editor_initialised());
    manipulator.find_all_face_points();
    EXPECT_TRUE(manipulator.inq_ky_face_editor_initialised());
    ASSERT_EQ(manipulator.inq_face_editor()->inq_no_faces(), 1);
    // The body model's face feature points: the 51 landmarks.
    EXPECT_EQ(manipulator.inq_original_ky_mesh_points().inq_no_points(), 51u);
    EXPECT_EQ(project->inq_body_model(0)->inq_face()->inq_feature_points().inq_no_points(), 51u);

    struct Pair
    {
        KYSimpleFaceEditor::point_t point;
        facemarks::Mark mark;
        bool checked;  // else printed only (see below)
    };
    // The eye corners within a tenth of the eye distance; the mouth corners
    // and the nose tip (the face mesh's tip, or the nose's base when the
    // mesh networks are missing) are printed as figures.
    const double iod = m.iod();
    for (const Pair& p : {Pair{KYSimpleFaceEditor::outer_corner_right_eye, facemarks::left_eye_outer, true},
                          Pair{KYSimpleFaceEditor::inner_corner_right_eye, facemarks::left_eye_inner, true},
                          Pair{KYSimpleFaceEditor::inner_corner_left_eye, facemarks::right_eye_inner, true},
                          Pair{KYSimpleFaceEditor::outer_corner_left_eye, facemarks::right_eye_outer, true},
                          Pair{KYSimpleFaceEditor::right_corner_mouth, facemarks::mouth_left, false},
                          Pair{KYSimpleFaceEditor::left_corner_mouth, facemarks::mouth_right, false},
                          Pair{KYSimpleFaceEditor::nose_tip, facemarks::nose_tip, false}}) {
        const VPoint2D at = manipulator.inq_point_position(p.point);
        const double e = facemarks::distance(at, m.points[size_t(p.mark)]) / iod;
        std::printf("[ figures  ] astronaut.png through the face bridge, named point %d: %.3f of the eye distance\n",
                    int(p.point), e);
        if (p.checked) {
            EXPECT_LT(e, 0.1) << p.point;
        }
    }
}

// On astronaut.png's found face, a change set back in one step gives the
// retextured picture back: "smile" at its end then at its default, and the
// chin moved down 30 pixels then back; each render at the default equals,
// over the face region, the render before the change.
TEST(FaceManipulatorFinder, ChangeSetBackGivesTheRenderedPictureBack)
{
    REQUIRE_FACE_CLASS_MODELS();
    const std::string missing = realface::missing_data(kytest::data_dir());
    KYTEST_REQUIRE(missing.empty(), missing);
    realface::HairOff hair_off;  // as the program runs the engine
    realface::AppFolder app{kytest::data_dir()};
    const facemarks::MarkedFace m = facemarks::marked_face("astronaut.png");
    const cv::Mat bgr = cv::imread(facemarks::picture_path(m.file, m.package), cv::IMREAD_COLOR);
    ASSERT_FALSE(bgr.empty());
    std::unique_ptr<BodyModelProject> project;
    std::unique_ptr<BodyModel> person;
    ASSERT_NO_FATAL_FAILURE(project_with_found_face(bgr, &project, &person));
    FaceManipulator manipulator(project.get());
    ASSERT_TRUE(manipulator.init());
    manipulator.find_all_face_points();
    ASSERT_EQ(manipulator.inq_face_editor()->inq_no_faces(), 1);

    ImageData* data = project->inq_image_data();
    // The retextured picture after a render, and the pixels more than eight
    // levels apart between two such pictures over the whole photograph.
    auto render = [&]() {
        manipulator.render(HLXVisionLib::VRect(), 0);
        return ZGeneralPixelMap(*data->inq_p_retextured_mipmap()->inq_pixmap(0));
    };
    auto apart = [](const ZGeneralPixelMap& p, const ZGeneralPixelMap& q) {
        long long n = 0;
        for (int y = 0; y < p.inq_height(); ++y)
            for (int x = 0; x < p.inq_width(); ++x) {
                bool far = false;
                for (int c = 0; c < 3; ++c)
                    far |= std::abs(int(p.inq_row(y)[4 * x + c]) - int(q.inq_row(y)[4 * x + c])) > 8;
                n += far;
            }
        return n;
    };
    const ZGeneralPixelMap plain = render();
    ASSERT_FALSE(manipulator.inq_face_region(0).inq_is_empty());
    ASSERT_TRUE(manipulator.inq_face_editor()->inq_engine_holds_current_face());
    {
        SCOPED_TRACE("smile");
        manipulator.set_slider_value(0, 1801, 3 * manipulator.inq_slider_max(1801));
        const ZGeneralPixelMap top = render();
        EXPECT_GT(apart(top, plain), 1000) << "the smile changes the face";
        manipulator.set_slider_value(0, 1801, manipulator.inq_default_slider_value(1801));
        const ZGeneralPixelMap back = render();
        EXPECT_EQ(apart(back, plain), 0);
    }
    {
        SCOPED_TRACE("chin");
        const VPoint2D chin = manipulator.inq_point_position(KYSimpleFaceEditor::chin);
        manipulator.set_point_position(KYSimpleFaceEditor::chin, VPoint2D(chin.x, chin.y + 30), true);
        const ZGeneralPixelMap moved = render();
        std::printf("[ figures  ] astronaut.png chin moved 30 pixels through the face bridge: %lld pixels apart\n",
                    apart(moved, plain));
        manipulator.set_point_position(KYSimpleFaceEditor::chin, chin, true);
        const ZGeneralPixelMap back = render();
        EXPECT_EQ(apart(back, plain), 0);
    }
}

namespace {

// A project of a photograph with one person whose face the detector found
// and the face bridge found the points of, as the face section shows it:
// the image manipulator's display of the whole photograph at scale 1, the
// face retouched into it (shown) or the display drawn again without a
// face render (redrawn), both as OpenCV pictures, rows down.
struct ShownFace
{
    // The image warper sets the warp engine's process-wide defaults from
    // the photograph; later tests find them as they were.
    warptest::WarpDefaultsGuard warp_defaults;
    realface::HairOff hair_off;  // as the program runs the engine
    realface::AppFolder app{kytest::data_dir()};
    cv::Mat photo;  // OpenCV's read of the picture
    std::unique_ptr<BodyModelProject> project;
    std::unique_ptr<BodyModel> person;
    std::unique_ptr<ImageManipulator> im;
    FaceManipulator* face = nullptr;
    HLXVisionLib::VRect view, display;

    void set_up(const std::string& file, const std::string& package)
    {
        const std::string path = facemarks::picture_path(file, package);
        photo = path.empty() ? cv::Mat() : cv::imread(path, cv::IMREAD_COLOR);
        KYTEST_REQUIRE(!photo.empty(), file << " (" << package << ") is not installed");
        ASSERT_NO_FATAL_FAILURE(project_with_found_face(photo, &project, &person)) << file;
        im = std::make_unique<ImageManipulator>(project.get());
        face = im->inq_face_manipulator();
        ASSERT_NE(face, nullptr);
        face->find_all_face_points();
        ASSERT_EQ(face->inq_face_editor()->inq_no_faces(), 1) << file;
        view = project->inq_image_data()->inq_original_image_rect();
        display = HLXVisionLib::VRect(view.center, view.width, view.height, 0.0);
        im->render_warped_image_for_display(display, 1.0, view, true);
    }
    cv::Mat picture() const
    {
        const ZGeneralPixelMap* m = project->inq_image_data()->inq_p_warped_image();
        EXPECT_NE(m, nullptr);
        if (!m)
            return cv::Mat();
        cv::Mat out(m->inq_height(), m->inq_width(), CV_8UC3);
        for (int y = 0; y < out.rows; ++y)
            for (int x = 0; x < out.cols; ++x)
                for (int c = 0; c < 3; ++c)
                    out.at<cv::Vec3b>(y, x)[c] = m->inq_row(m->inq_height() - 1 - y)[4 * x + c];
        return out;
    }
    cv::Mat shown()
    {
        im->apply_ky_effects_for_display(view, 0);
        return picture();
    }
    cv::Mat redrawn()
    {
        im->render_warped_image_for_display(display, 1.0, view, true);
        return picture();
    }
};

// Pixels of two pictures of one size with a channel more than `levels`
// apart (OpenCV's absdiff); -1 when the sizes differ.
int pixels_apart(const cv::Mat& a, const cv::Mat& b, int levels)
{
    if (a.empty() || a.size() != b.size() || a.type() != b.type())
        return -1;
    cv::Mat d, channels[3];
    cv::absdiff(a, b, d);
    cv::split(d, channels);
    const cv::Mat largest = cv::max(cv::max(channels[0], channels[1]), channels[2]);
    return cv::countNonZero(largest > levels);
}

}  // namespace

// The same through the display: the image manipulator's face effects into
// the warped display image of the whole photograph, smile at the end of the
// face section's track and then at its default in one step, against the
// display before. The display warps the face with the face editor's warped
// points, which must be those of the render just made, not of the one
// before it.
TEST(FaceManipulatorFinder, SmileSetBackGivesTheDisplayBack)
{
    REQUIRE_FACE_CLASS_MODELS();
    const std::string missing = realface::missing_data(kytest::data_dir());
    KYTEST_REQUIRE(missing.empty(), missing);
    ShownFace s;
    s.set_up("astronaut.png", "skimage");
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
        return;
    FaceManipulator* manipulator = s.face;
    const cv::Mat plain = s.shown();
    ASSERT_FALSE(plain.empty());
    const cv::Mat again = s.shown();
    EXPECT_EQ(pixels_apart(again, plain, 8), 0) << "shown again without a change";
    manipulator->set_slider_value(0, 1801, 3 * manipulator->inq_slider_max(1801));
    const cv::Mat top = s.shown();
    const int changed = pixels_apart(top, plain, 8);
    manipulator->set_slider_value(0, 1801, manipulator->inq_default_slider_value(1801));
    const cv::Mat back = s.shown();
    std::printf("[ figures  ] astronaut.png display: smile at its track's end changes %d pixels, back at the default "
                "%d stay\n", changed, pixels_apart(back, plain, 8));
    EXPECT_GT(changed, 1000);
    EXPECT_EQ(pixels_apart(back, plain, 8), 0);
}


// At the face section's default values the face section shows the
// photograph itself: on messi5.jpg (a man, points found off his mouth and
// chin) and astronaut.png the display with the face retouched into it
// equals OpenCV's read of the picture, pixel for pixel.
TEST(FaceManipulatorFinder, DefaultValuesShowThePhotograph)
{
    REQUIRE_FACE_CLASS_MODELS();
    const std::string missing = realface::missing_data(kytest::data_dir());
    KYTEST_REQUIRE(missing.empty(), missing);
    struct Picture
    {
        const char* file;
        const char* package;
    };
    for (const Picture& p : {Picture{"messi5.jpg", "opencv"}, Picture{"astronaut.png", "skimage"}}) {
        SCOPED_TRACE(p.file);
        ShownFace s;
        s.set_up(p.file, p.package);
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        FaceManipulator& face = *s.face;
        for (const int id : {1961, 1257, 1258, 1259, 1801, 1001, 1910, 1967, 1968, 1974})
            EXPECT_EQ(face.inq_slider_value(id), face.inq_default_slider_value(id)) << id;
        const cv::Mat shown = s.shown();
        EXPECT_FALSE(face.inq_face_region(0).inq_is_empty());
        EXPECT_EQ(pixels_apart(shown, s.photo, 0), 0);
    }
}

// The chin dragged down 30 pixels and undone, as the face markup does it
// (moves of 5 pixels each rendered while the point is dragged, the release
// set and rendered, then the undo's set), on astronaut.png's face: the
// display shows the picture of before the drag again, also when it is
// drawn before the face renders again (an undo made while another section
// is open does not render the face). There the mesh the display warps the
// face with must already be the moved-back one: the last render's warped
// points paired with the moved-back points pulled the skin of the moved
// chin down over the neck in a point. At the default values the display is
// OpenCV's read of the photograph; with "smile", "smooth skin" and
// "modeling light" set, once the face rendered, the display before the drag.
TEST(FaceManipulatorFinder, ChinDraggedAndUndoneShowsThePictureBack)
{
    REQUIRE_FACE_CLASS_MODELS();
    const std::string missing = realface::missing_data(kytest::data_dir());
    KYTEST_REQUIRE(missing.empty(), missing);
    for (const bool retouched : {false, true}) {
        SCOPED_TRACE(retouched ? "smile, smooth skin and modeling light set" : "default values");
        ShownFace s;
        s.set_up("astronaut.png", "skimage");
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        FaceManipulator& face = *s.face;
        if (retouched) {
            face.set_slider_value(0, 1801, face.inq_slider_max(1801));
            face.set_slider_value(0, 1001, 60);
            face.set_slider_value(0, 1968, 60);
        }
        const cv::Mat before = s.shown();
        const VPoint2D chin = face.inq_point_position(KYSimpleFaceEditor::chin);
        for (int i = 1; i <= 6; ++i) {
            face.set_point_position(KYSimpleFaceEditor::chin, VPoint2D(chin.x, chin.y + 5 * i), true);
            s.shown();
        }
        face.set_point_position(KYSimpleFaceEditor::chin, VPoint2D(chin.x, chin.y + 30), false);
        const cv::Mat dragged = s.shown();
        face.set_point_position(KYSimpleFaceEditor::chin, chin, false);
        const cv::Mat undone_unrendered = s.redrawn();
        const cv::Mat undone = s.shown();
        std::printf("[ figures  ] astronaut.png chin dragged 30 pixels (%s): %d pixels more than 8 levels from the "
                    "display before; undone, %d before the face renders, %d after\n",
                    retouched ? "retouched" : "defaults", pixels_apart(dragged, before, 8),
                    pixels_apart(undone_unrendered, before, 8), pixels_apart(undone, before, 8));
        if (!retouched) {
            EXPECT_EQ(pixels_apart(before, s.photo, 0), 0);
            EXPECT_EQ(pixels_apart(undone_unrendered, s.photo, 0), 0) << "drawn before the face renders";
            EXPECT_EQ(pixels_apart(undone, s.photo, 0), 0);
        } else {
            EXPECT_GT(pixels_apart(before, s.photo, 8), 1000) << "the controls retouch the face";
            EXPECT_GT(pixels_apart(dragged, before, 8), 1000) << "the chin drags the smiling face";
            EXPECT_EQ(pixels_apart(undone, before, 8), 0);
        }
    }
}

// A mouth point dragged and undone with "smile" at the end of its track, as
// the face markup does it (moves of 5 pixels each rendered while the point
// is dragged, the release set and rendered, then the undo's set and
// render): the display shows the smiling face of before the drag again.
// The lips decide whether the engine treats the mouth as shut, so each
// mouth point is dragged towards the mouth's middle and back; the lower
// lip also after the chin was dragged and released, the second corrected
// point (before, the shape model then rebuilt the whole face from the two
// moved points: 92704 pixels apart after the undo).
TEST(FaceManipulatorFinder, MouthPointDraggedAndUndoneWithSmileShowsTheSmileBack)
{
    REQUIRE_FACE_CLASS_MODELS();
    const std::string missing = realface::missing_data(kytest::data_dir());
    KYTEST_REQUIRE(missing.empty(), missing);
    struct Drag
    {
        KYSimpleFaceEditor::point_t point;
        int dx, dy;  // the drag in steps of 5 pixels
        bool chin_first;  // the chin dragged down 30 pixels and released before the smile
    };
    for (const Drag& d : {Drag{KYSimpleFaceEditor::bottom_lower_lip, 0, -4, false},
                          Drag{KYSimpleFaceEditor::top_upper_lip, 0, 4, false},
                          Drag{KYSimpleFaceEditor::right_corner_mouth, 4, 0, false},
                          Drag{KYSimpleFaceEditor::bottom_lower_lip, 0, -4, true}}) {
        SCOPED_TRACE(std::to_string(int(d.point)) + (d.chin_first ? " after the chin" : ""));
        ShownFace s;
        s.set_up("astronaut.png", "skimage");
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        FaceManipulator& face = *s.face;
        if (d.chin_first) {
            const VPoint2D chin = face.inq_point_position(KYSimpleFaceEditor::chin);
            for (int i = 1; i <= 6; ++i) {
                face.set_point_position(KYSimpleFaceEditor::chin, VPoint2D(chin.x, chin.y + 5 * i), true);
                s.shown();
            }
            face.set_point_position(KYSimpleFaceEditor::chin, VPoint2D(chin.x, chin.y + 30), false);
            s.shown();
        }
        face.set_slider_value(0, 1801, 3 * face.inq_slider_max(1801));
        const cv::Mat before = s.shown();
        const VPoint2D at = face.inq_point_position(d.point);
        for (int i = 1; i <= 4; ++i) {
            face.set_point_position(d.point, VPoint2D(at.x + 5 * d.dx * i / 4, at.y + 5 * d.dy * i / 4), true);
            s.shown();
        }
        face.set_point_position(d.point, VPoint2D(at.x + 5 * d.dx, at.y + 5 * d.dy), false);
        const cv::Mat dragged = s.shown();
        face.set_point_position(d.point, at, false);
        const cv::Mat undone = s.shown();
        std::printf("[ figures  ] astronaut.png mouth point %d dragged (%d, %d) pixels with smile%s: %d pixels more than "
                    "8 levels from the display before; undone, %d\n",
                    int(d.point), 5 * d.dx, 5 * d.dy, d.chin_first ? " (chin moved first)" : "",
                    pixels_apart(dragged, before, 8), pixels_apart(undone, before, 8));
        EXPECT_GT(pixels_apart(before, s.photo, 8), 1000) << "the smile changes the face";
        EXPECT_EQ(pixels_apart(undone, before, 8), 0);
    }
}
