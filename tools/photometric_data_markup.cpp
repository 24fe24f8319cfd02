// photometric_data_markup: makes one annotated body project for the torso
// exemplars by the program's own automatic markup, as the markup mode runs
// it: the face rectangle from a forehead and chin marked by eye, the body
// found on the vision image, the person taken into the project and its
// curves fitted to the photograph. Writes the older project in its XML form
// (OUT.xml, the form that keeps the person's sex, with OUT_bwp.png beside
// it) and an overlay of the torso outline (red), its bone polygons (green)
// and the belly button (blue) to check it by eye.
//
//   photometric_data_markup DATA PICTURE FX FY CX CY female|male OUT.xml OVERLAY.png [BX BY]
//
// DATA is the application's data folder (networks, statistics); FX FY and
// CX CY the forehead and chin in picture pixels; BX BY a belly button marked
// by eye, stored with the person when given.
#include "BodySculpting/Curves/BodyCurveSet.h"
#include "BodySculpting/Estimation/BodyModelEstimator.h"
#include "BodySculpting/Model/BodyModel.h"
#include "BodySculpting/Model/BodyModelFace.h"
#include "BodySculpting/Project/BodyModelProject.h"
#include "BodySculpting/Project/ImageData.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <QString>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;

namespace {

void draw(cv::Mat* canvas, const VContourVec& contours, const cv::Scalar& colour, bool closed)
{
    for (const VContour& c : contours.inq_vec()) {
        std::vector<cv::Point> points;
        for (unsigned i = 0; i < c.inq_no_points(); ++i)
            points.emplace_back(int(std::lround(c.inq_point(i).x)), int(std::lround(c.inq_point(i).y)));
        if (points.size() >= 2)
            cv::polylines(*canvas, std::vector<std::vector<cv::Point>>{points}, closed, colour, 1, cv::LINE_AA);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 10 && argc != 12) {
        std::fprintf(stderr, "usage: photometric_data_markup DATA PICTURE FX FY CX CY female|male OUT.xml "
                             "OVERLAY.png [BX BY]\n");
        return 2;
    }
    const std::string data(argv[1]), picture_path(argv[2]), sex(argv[7]), out(argv[8]), overlay(argv[9]);
    const VPoint2D forehead_px(std::atof(argv[3]), std::atof(argv[4]), true);
    const VPoint2D chin_px(std::atof(argv[5]), std::atof(argv[6]), true);
    const bool female = sex == "female";
    try {
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(data), true));
        // Three layers, a grey picture repeated.
        const cv::Mat bgr = cv::imread(picture_path, cv::IMREAD_COLOR);
        if (bgr.empty()) {
            std::fprintf(stderr, "photometric_data_markup: cannot read %s\n", picture_path.c_str());
            return 1;
        }
        const VImage picture(bgr, true);
        BodyModelProject project(picture);
        BodyModelEstimator estimator(VString(data), VString("pe.zsd"), true, 8, 48.0);
        ImageData* image_data = project.inq_image_data();
        const VImage vision = image_data->inq_image_for_vision();
        const double factor = image_data->inq_scale_factor_vision_to_original();
        const VPoint2D forehead = forehead_px / factor, chin = chin_px / factor;
        VRect face;
        face.set_by_top_bottom_centers(forehead, chin, forehead.inq_dist(chin));
        estimator.preprocess(vision, face, factor);
        const std::shared_ptr<BodyModel> found = estimator.find_body(female, false);
        if (found == nullptr || !project.initialize_body_model(found.get())) {
            std::fprintf(stderr, "photometric_data_markup: no body found in %s\n", picture_path.c_str());
            return 1;
        }
        if (!estimator.fit_curves_to_photograph(&project))
            std::fprintf(stderr, "photometric_data_markup: the curve fit reported a failure\n");
        BodyModel* person = project.inq_body_model(0);
        // The sex as the markup's male/female question gives it.
        if (person->inq_face() != nullptr)
            person->inq_face()->set_female(female);
        if (argc == 12)
            person->set_belly_button(VPoint2D(std::atof(argv[10]), std::atof(argv[11]), true), true);
        if (!project.save_binary_xml_old(VString(out))) {
            std::fprintf(stderr, "photometric_data_markup: cannot write %s\n", out.c_str());
            return 1;
        }
        cv::Mat canvas = picture.to_cv_mat_uchar(true);
        const BodyCurveSet* torso = person->inq_curve_set(2);
        draw(&canvas, torso->inq_bone_and_intervening_polygons(), cv::Scalar(0, 200, 0), true);
        draw(&canvas, torso->inq_body_contours(), cv::Scalar(0, 0, 255), false);
        if (person->inq_belly_button().inq_is_set())
            cv::circle(canvas,
                       cv::Point(int(std::lround(person->inq_belly_button().x)),
                                 int(std::lround(person->inq_belly_button().y))),
                       3, cv::Scalar(255, 0, 0), 1);
        cv::imwrite(overlay, canvas);
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        const VContourVec outline = torso->inq_body_contours();
        for (const VContour& c : outline.inq_vec())
            for (unsigned i = 0; i < c.inq_no_points(); ++i) {
                x0 = std::min(x0, c.inq_point(i).x), x1 = std::max(x1, c.inq_point(i).x);
                y0 = std::min(y0, c.inq_point(i).y), y1 = std::max(y1, c.inq_point(i).y);
            }
        std::printf("photometric_data_markup: %s torso %.0f,%.0f to %.0f,%.0f\n", out.c_str(), x0, y0, x1, y1);
    } catch (const VException& e) {
        std::fprintf(stderr, "photometric_data_markup: %s\n", e.what());
        return 1;
    }
    return 0;
}
