#include "HLXFaceLib/Landmarks/VDlibFaceLandmarks.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv.h>

#include <fstream>

namespace HLXVisionLib {

struct VDlibFaceLandmarks::Dlib {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::shape_predictor predictor;
};

VDlibFaceLandmarks::VDlibFaceLandmarks(const VString& data_folder) : dlib_parts(new Dlib)
{
    const std::string path = data_folder.to_std_string() + "/shape_predictor_68_face_landmarks.dat";
    if (!std::ifstream(path).good()) {
        VWarn("VDlibFaceLandmarks::VDlibFaceLandmarks -- dlib's shape predictor is not installed\n");
        return;
    }
    try {
        dlib::deserialize(path) >> dlib_parts->predictor;
        loaded = true;
    } catch (const std::exception&) {
        VWarn("VDlibFaceLandmarks::VDlibFaceLandmarks -- dlib's shape predictor cannot be read\n");
    }
}

VDlibFaceLandmarks::~VDlibFaceLandmarks() = default;

namespace {

template <typename Image>
VDlibFaceLandmarks::Face dlib_face(dlib::shape_predictor& predictor, const Image& img, const dlib::rectangle& r,
                                   double scale)
{
    const dlib::full_object_detection shape = predictor(img, r);
    VDlibFaceLandmarks::Face f;
    const int left = static_cast<int>(r.left() * scale), top = static_cast<int>(r.top() * scale);
    f.box = cv::Rect(left, top, static_cast<int>(r.right() * scale) - left + 1,
                     static_cast<int>(r.bottom() * scale) - top + 1);
    for (unsigned long k = 0; k < shape.num_parts(); ++k)
        f.points.emplace_back(shape.part(k).x() * scale, shape.part(k).y() * scale);
    return f;
}

}  // namespace

std::vector<VDlibFaceLandmarks::Face> VDlibFaceLandmarks::find(const cv::Mat& bgr)
{
    std::vector<Face> out;
    if (!loaded || bgr.empty() || bgr.type() != CV_8UC3)
        return out;
    dlib::array2d<dlib::rgb_pixel> img;
    dlib::assign_image(img, dlib::cv_image<dlib::bgr_pixel>(bgr));
    double scale = 1.0;
    if (img.nc() < 400) {
        dlib::pyramid_up(img);
        scale = 0.5;
    }
    for (const dlib::rectangle& r : dlib_parts->detector(img))
        out.push_back(dlib_face(dlib_parts->predictor, img, r, scale));
    return out;
}

std::vector<VDlibFaceLandmarks::Face> VDlibFaceLandmarks::find_grey(const cv::Mat& grey)
{
    std::vector<Face> out;
    if (!loaded || grey.empty() || grey.type() != CV_8UC1)
        return out;
    const dlib::cv_image<unsigned char> view(grey);
    for (const dlib::rectangle& r : dlib_parts->detector(view))
        out.push_back(dlib_face(dlib_parts->predictor, view, r, 1.0));
    return out;
}

std::vector<VPoint2D> VDlibFaceLandmarks::predict_grey(const cv::Mat& grey, const cv::Rect& box)
{
    if (!loaded || grey.empty() || grey.type() != CV_8UC1 || box.empty())
        return {};
    const dlib::cv_image<unsigned char> view(grey);
    const dlib::rectangle r(box.x, box.y, box.x + box.width - 1, box.y + box.height - 1);
    return dlib_face(dlib_parts->predictor, view, r, 1.0).points;
}

}  // namespace HLXVisionLib
