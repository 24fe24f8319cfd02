/*
 * Finds the faces in a photograph and takes a set of colour swatches from each usable skin region.
 * sample_regions calls find_faces for the 68 points of each face, has SwatchSkinRegions turn them
 * into masks, and passes picture and mask through s_pixel_map to the swatch extraction. Without an
 * installed predictor find_faces returns nothing, so the sampling yields no swatches either.
 */
#include "tools/swatch_model/SwatchSkinSampler.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ImagingCore/SwatchModel.h"
#include "tools/swatch_model/SwatchSkinRegions.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv.h>
#include <opencv2/imgproc.hpp>

using HLXVisionLib::VPoint2D;

namespace SwatchModelTool {

SwatchSkinSampler::SwatchSkinSampler(const HLXVisionLib::VString& data_folder) : landmarks(data_folder) {}

std::vector<std::vector<VPoint2D>> SwatchSkinSampler::find_faces(const cv::Mat& bgr)
{
    std::vector<std::vector<VPoint2D>> out;
    if (!inq_installed() || bgr.empty() || bgr.type() != CV_8UC3)
        return out;
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    std::vector<dlib::rectangle> boxes = detector(dlib::cv_image<unsigned char>(grey));
    double scale = 1.0;
    // A second search on an enlarged copy runs only when the first finds nothing, to catch faces
    // too small for the detector.
    if (boxes.empty()) {
        cv::Mat larger;
        cv::resize(grey, larger, cv::Size(), enlargement, enlargement, cv::INTER_LINEAR);
        boxes = detector(dlib::cv_image<unsigned char>(larger));
        // Takes boxes found in the enlarged copy back to the coordinates of grey, where the
        // landmarks are predicted.
        scale = 1.0 / enlargement;
    }
    for (const dlib::rectangle& r : boxes) {
        const int left = static_cast<int>(r.left() * scale), top = static_cast<int>(r.top() * scale);
        // dlib's right and bottom edges belong to the box, while cv::Rect takes a size, hence the
        // + 1: left 10 and right 19 make a width of 10.
        const cv::Rect box(left, top, static_cast<int>(r.right() * scale) - left + 1,
                           static_cast<int>(r.bottom() * scale) - top + 1);
        std::vector<VPoint2D> points = landmarks.predict_grey(grey, box);
        // A prediction of another length is dropped here, so it is not counted as a face.
        if (points.size() == 68)
            out.push_back(std::move(points));
    }
    return out;
}

std::vector<ZShortVectorN> SwatchSkinSampler::sample_regions(const cv::Mat& bgr, int* faces)
{
    const std::vector<std::vector<VPoint2D>> found = find_faces(bgr);
    // Set before the early return, so the caller gets a count of 0 when no face is found.
    if (faces)
        *faces = static_cast<int>(found.size());
    std::vector<ZShortVectorN> out;
    if (found.empty())
        return out;
    const ZGeneralPixelMap picture = s_pixel_map(bgr);
    const SwatchModel sampler;
    for (const std::vector<VPoint2D>& points : found)
        for (const cv::Mat& m : SwatchSkinRegions::s_region_masks(points, bgr.cols, bgr.rows)) {
            // Regions that are too small are left out without a placeholder, so a position in the
            // result does not tell which face or region it came from.
            if (m.empty() || cv::countNonZero(m) < least_pixels)
                continue;
            const ZGeneralPixelMap mask = s_pixel_map(m);
            ZShortVectorN swatches;
            sampler.extract_swatches(&picture, &mask, swatches, 0.5, swatches_per_region);
            out.push_back(swatches);
        }
    return out;
}

ZGeneralPixelMap SwatchSkinSampler::s_pixel_map(const cv::Mat& picture)
{
    const bool colour = picture.type() == CV_8UC3;
    if (picture.empty() || (!colour && picture.type() != CV_8UC1)) {
        VWarn("SwatchSkinSampler::s_pixel_map -- an 8-bit BGR or grey picture is needed\n");
        return ZGeneralPixelMap();
    }
    // Colour pictures gain a fourth channel, while a grey mask keeps one byte a pixel.
    ZGeneralPixelMap map(picture.cols, picture.rows, colour ? zpf_bgra8 : zpf_y8);
    for (int y = 0; y < picture.rows; ++y) {
        const unsigned char* s = picture.ptr<unsigned char>(y);
        unsigned char* d = map.inq_row(y);
        if (!colour) {
            std::copy(s, s + picture.cols, d);
            continue;
        }
        for (int x = 0; x < picture.cols; ++x) {
            // The b, g, r order is kept and the alpha is opaque. Pixel x = 2 reads bytes 6 to 8
            // and writes bytes 8 to 11.
            d[4 * x] = s[3 * x];
            d[4 * x + 1] = s[3 * x + 1];
            d[4 * x + 2] = s[3 * x + 2];
            d[4 * x + 3] = 255;
        }
    }
    return map;
}

}  // namespace SwatchModelTool
