// VLineDetection: straight line segments of an image. Edge pixels are
// grouped by gradient orientation (each bin with its two circular
// neighbours), the groups are split into 8-connected components, and every
// component that is large and elongated enough becomes one segment along
// the principal axis of its pixels. join_similar_detected_lines merges
// nearly collinear segments that come close.
//
//   VLineDetection d;
//   d.set_min_line_pixels(40);
//   VLineSegment2DVec lines;
//   VArrayInt labels = d.detect_lines(photo, &lines, nullptr);
//   VLineSegment2DVec joined = VLineDetection::join_similar_detected_lines(lines, 40.0, 0.17452);
//
// The orientation is that of the Sobel gradient of the blurred grey image
// over the full circle, so the two sides of a thin bright line, whose
// gradients point apart, fall into opposite bins and become two segments.
// A detector must not be used from two threads at once: the first call may
// store the derived min_line_pixels.
#pragma once

#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VProjLineSegment2D.h"

#include <vector>

namespace HLXVisionLib {

class VArray;

class VLineDetection
{
public:
    // 8 bins, min_line_pixels -1 (derived from the image size), elongation
    // 400, blur sigma 1.5 with a 7-pixel kernel, Canny low threshold 30 and
    // ratio 3, gradient threshold 0 (Canny edges).
    VLineDetection() = default;

    // The label image (rows x columns of the image): the pixels of the k-th
    // accepted component carry k, all others 0. The segments, one per
    // accepted component in acceptance order, go to whichever vector is
    // given; both are emptied first (with a message when they were not
    // empty). A bin count below 1 warns and gives an all-zero label image.
    VArrayInt detect_lines(const VArray& image, VLineSegment2DVec* lines,
                           std::vector<VProjLineSegment2D>* projective_lines);

    // Each result segment is an input segment extended over the later
    // segments joined to it (collinear within max_angle, an end within
    // max_distance of one of its ends); its direction never changes. A
    // segment of zero length joins nothing.
    static VLineSegment2DVec join_similar_detected_lines(const VLineSegment2DVec& lines, double max_distance,
                                                         double max_angle);

    int inq_n_orientation_bins() const { return n_orientation_bins; }
    int inq_min_line_pixels() const { return min_line_pixels; }
    double inq_min_elongation() const { return min_elongation; }
    double inq_blur_sigma() const { return blur_sigma; }
    int inq_blur_kernel_size() const { return blur_kernel_size; }
    int inq_canny_low_threshold() const { return canny_low_threshold; }
    int inq_canny_ratio() const { return canny_ratio; }
    double inq_gradient_threshold() const { return gradient_threshold; }

    void set_n_orientation_bins(int n) { n_orientation_bins = n; }
    void set_min_line_pixels(int n) { min_line_pixels = n; }
    void set_min_elongation(double e) { min_elongation = e; }
    void set_blur_sigma(double s) { blur_sigma = s; }
    void set_blur_kernel_size(int k) { blur_kernel_size = k; }
    void set_canny_low_threshold(int t) { canny_low_threshold = t; }
    void set_canny_ratio(int r) { canny_ratio = r; }
    void set_gradient_threshold(double t) { gradient_threshold = t; }

    // The settings the automatic line constraints use: 8 bins, 40 pixels,
    // elongation 70, sigma 0.75 with a 7-pixel kernel, Canny 3 and ratio 2.
    void set_application_settings();

private:
    int n_orientation_bins = 8;
    int min_line_pixels = -1;
    double min_elongation = 400.0;
    double blur_sigma = 1.5;
    int blur_kernel_size = 7;
    int canny_low_threshold = 30;
    int canny_ratio = 3;
    double gradient_threshold = 0.0;
};

}  // namespace HLXVisionLib
