// EdgeFeatures: the per-pixel edge features the eye detector's tree
// classifiers index. An 8-bit region around the eyes becomes a stack of
// progressively blurred copies (the levels, all of the image's size); on
// each level a gradient image, an edge-strength image and four scan-line
// feature maps (horizontal, vertical, diagonal, anti-diagonal). A pixel's
// feature vector holds 55 bytes per level: per direction the distances to
// the nearest edges along the line through it, the distances from those
// edges to the ones beyond, and the gradients at those four edges; then the
// gradient at the pixel and its colour. mirrorFeatures turns a vector into
// the one the same pixel has in the left-right mirrored image, so one set
// of trees serves both eyes.
//
// Built once by the constructor, then only read: the accessors are const,
// allocate nothing and may be called from many threads at once. The
// preconditions are CV_Asserts (cv::Exception). Results are the same bytes
// on one thread and on all cores. The level planes come from an allocator
// that keeps a few megabytes of freed planes for the next pyramid; they are
// ordinary reference-counted matrices and may outlive the object.
#pragma once

#include <opencv2/core.hpp>

#include <vector>

namespace IrisDetector {

class EdgeFeatures
{
public:
    // The bytes of one level's part of a feature vector.
    static constexpr int kBytesPerLevel = 55;

    struct Parameters {
        // Grey weights of channels 0 (B) and 2 (R); G gets the rest.
        double weight0 = 0.333;
        double weight2 = 0.333;
        // Contrast clip fractions of level 0 (both 0: no normalisation).
        double clipBlack = 0;
        double clipWhite = 0;
        int numLevels = 1;
        // Blur of level 0 (and its edge smoothing); total blur of level 1,
        // level i >= 1 having sigma1 * 2^(i - 1). A zero sigma, or sigma1
        // equal to sigma0, leaves the level unblurred.
        double sigma0 = 0;
        double sigma1 = 0;
        // Least edge strength of a scan-line edge on level 0; level i uses
        // edgeThreshold / sqrt(2)^i.
        double edgeThreshold = 0;
        // Decay per pixel of the non-maximum suppression along a line.
        double suppressionDecay = 0;
        // Radius of the median filter of the feature maps inside roi; 0: none.
        int medianRadius = 0;
        // Float gradients (normalised read-out) instead of 8-bit ones.
        bool floatGradients = false;
    };

    struct PyrLevel {
        cv::Mat image;                 // CV_8UC3 blurred level image
        cv::Mat gradients;             // CV_8UC2 (offset gx, gy) or CV_32FC3 (gx, gy, magnitude)
        cv::Mat edges;                 // CV_32FC1 edge strength
        cv::Mat featuresHorizontal;    // CV_8UC3: previous = left, next = right
        cv::Mat featuresVertical;      // previous = up, next = down
        cv::Mat featuresDiagonal;      // previous = up-left, next = down-right
        cv::Mat featuresAntiDiagonal;  // previous = down-left, next = up-right
    };

    struct ScanLineElement {
        uchar value;  // channel 1 (G) of the level image
        float edge;   // the level's edge strength
    };

    // The pyramid of an 8-bit image of 1 to 4 channels (rgbOrder: channels
    // in R, G, B order) whose feature vectors will be asked for inside roi
    // (area 0: the whole image).
    EdgeFeatures(const cv::Mat& image, bool rgbOrder, const Parameters& params, cv::Rect roi);
    EdgeFeatures(const cv::Mat& image, bool rgbOrder, const Parameters& params);

    // Offset-encoded 3 x 3 Sobel derivatives of the grey image (replicated
    // border): channel k = saturate((g + 512) / 4), CV_8UC2.
    static void calculateGradientsUC(const cv::Mat& image, cv::Mat& gradients, double weight0, double weight2);
    // The derivatives and their magnitude as floats, CV_32FC3.
    static void calculateGradientsF(const cv::Mat& image, cv::Mat& gradients, double weight0, double weight2);
    // Edge strength (CV_32FC1) of a CV_8UC3 image: the 2 x 2 block gradients
    // with their angle doubled (so opposite directions add up), smoothed
    // with a Gaussian of `sigma` (none for 0), summed over the four blocks
    // around each pixel.
    static void calculateEdges(const cv::Mat& image, cv::Mat& edges, double weight0, double weight2, double sigma);
    // The scan-line features of one line: the edges are the local maxima
    // above threshold left after suppression by stronger neighbours decaying
    // by exp(-decay * distance); one entry per sample.
    static void calcFeatures1d(const std::vector<ScanLineElement>& line, std::vector<cv::Vec3b>& features,
                               float threshold, double decay);
    // The level's gradients, edges and four maps from its image, along
    // every line through roi.
    static void calcFeaturesSingleLevel(PyrLevel& level, const cv::Rect& roi, double weight0, double weight2,
                                        float threshold, double decay, double edgeSigma, int medianRadius,
                                        bool floatGradients);
    // The 55 bytes of pixel (x, y) of roi: the absolute variants for 8-bit
    // gradients (distances multiplied by scale in the scaled one), the
    // normalised one for float gradients.
    static void getFeatureVectorSingleLevelAbsolute(const PyrLevel& level, int x, int y, uchar* out);
    static void getFeatureVectorSingleLevelAbsoluteScaled(const PyrLevel& level, int x, int y, uchar* out,
                                                          double scale);
    static void getFeatureVectorSingleLevelNormalized(const PyrLevel& level, int x, int y, uchar* out);

    // Rewrites the first 55 * levels.size() bytes of a feature vector into
    // those of the mirrored pixel; bytes behind them are not touched.
    void mirrorFeatures(uchar* features) const;

    std::vector<PyrLevel> levels;
    cv::Mat alpha;  // CV_8UC1, the input's alpha plane (255 without one)
};

}  // namespace IrisDetector
