// The face-roll stage of the eye and iris detector: every pixel of the
// picture, scaled to the stage's eye distance, is passed through pairs of
// X and Y trees over its difference features; each pair votes for the
// doubled roll angle as a 2-vector, once on the pixel's features, once on
// their mirror pattern, and twice more on the transposed picture, each vote
// turned back into the picture's frame (so that features that do not tell
// the roll cancel out). The votes are normalised, the pixel's sum
// normalised again, weighted by a window favouring the picture's centre
// and summed; the roll is half the direction of the sum, in [-pi/2, pi/2].
//
// The rows are shared among threads; the sums are added in row order, so
// the angle is the same on one thread and on all cores.
#pragma once

#include "EyeFinder/Chain/SourceImage.h"
#include "EyeFinder/Trees/ParametersAll.h"

#include <opencv2/core.hpp>

#include <vector>

namespace IrisDetector {

constexpr double pi = 3.14159265358979323846;

// The margins actually used for a working picture of `size`: the larger
// one along the longer side (a square picture gets the smaller one along
// x), each at most (side - 1) / 2.
cv::Point orientationMargins(const cv::Size& size, int marginX, int marginY);

// The window-weighted sum (Sx, Sy) of the pixel vectors of the working
// picture whose difference features are `a`, `b` those of its transpose;
// validity: the picture's alpha (a pixel below 128 is skipped). step 2
// evaluates every second row and column. *field (when given) receives the
// pixel vectors, CV_64FC2 of the picture's size, (0, 0) where nothing was
// evaluated. The tree lists must be equally long and not empty.
template <typename Features, typename Tree>
cv::Vec2d orientationSums(const Features& a, const Features& b, const cv::Mat& validity,
                          const std::vector<unsigned char>& extraFeatures, const ParametersOrientation& params,
                          const std::vector<Tree>& treesX, const std::vector<Tree>& treesY, int step,
                          cv::Mat* field);

// Tints a B, G, R pixel by a vector (gain 1): its direction picks a hue
// (red at -pi/3 .. pi/3 through green to blue), its length, up to 1, how far
// the pixel moves to it. Nothing for a zero vector.
void tintByVector(cv::Vec3b& pixel, const cv::Vec2d& v);

// The roll of the face in `image`, radians. With a canvas: the working
// picture in colour, every evaluated pixel tinted by its vector and a line
// along the roll through the centre. An image that scales to nothing gives
// 0.
template <typename Features, typename Tree>
double detectOrientation(const SourceImage& image, const ParametersOrientation& params,
                         const std::vector<Tree>& treesX, const std::vector<Tree>& treesY, cv::Mat* canvas);

}  // namespace IrisDetector
