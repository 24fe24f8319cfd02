// DiffFeatures: the grey-level difference features of the orientation
// stage's trees. The picture is converted to B, G, R (contrast-normalised
// and blurred as the settings say), turned grey, and stacked with
// progressively blurred copies (the levels), each padded by `border`
// replicated pixels so that every sample offset is valid at every pixel of
// the picture. A feature of a pixel is computed when a tree asks for it:
//
//   f < P          the difference of two samples of a disc around the pixel
//                  (every pair of disc points, at every level, the disc
//                  spaced firstLevelStep 2^m on level m), plus 127 saturated;
//   P <= f < P + V a sample of the auxiliary plane's stack (when there is one);
//   P + V + 0 .. 2 blue, green, red minus the grey value, plus 127 saturated;
//   P + V + 3      the grey value;
//   P + V + 4 + k  byte k of the caller's extra bytes;
//
// any higher index reads 0. Variant 1 reads the left-right mirrored pattern
// of the pair and auxiliary features, so one tree set serves a picture and
// its mirror image. The feature numbering of trained trees depends on the
// order of the offset lists, which is fixed: by level, then by disc point
// (rows, then columns, ascending), then by the later disc point of a pair.
//
// Built once by the constructor, then only read: featureValue allocates
// nothing and may be called from many threads at once. Preconditions are
// CV_Asserts (cv::Exception).
#pragma once

#include <opencv2/core.hpp>

#include <utility>
#include <vector>

namespace IrisDetector {

class DiffFeatures
{
public:
    struct Parameters {
        // Grey conversion: rint(redWeight R + (1 - blueWeight - redWeight) G
        // + blueWeight B).
        double blueWeight = 0.333;
        double redWeight = 0.333;
        // Contrast clip fractions (both 0: no normalisation).
        double clipBlack = 0;
        double clipWhite = 0;
        // Blur of the colour image before the grey conversion, and the total
        // blur of level 1 (level i >= 1: 2^(i - 1) times it; 0: one level).
        double firstLevelBlur = 0;
        double secondLevelBlur = 0;
        // Sample-grid spacing of level 0 (level m: times 2^m), the sample
        // disc's radius in grid steps and the number of scales.
        int firstLevelStep = 1;
        int windowRad = 1;
        int numLevels = 1;
    };

    // sourceImage: 8-bit, 1 to 4 channels, not empty (isRGB: channels in R,
    // G, B order); roi limits the contrast normalisation (zero area: the
    // whole picture); auxImage: empty or an 8-bit plane of the source's size.
    DiffFeatures(const cv::Mat& sourceImage, bool isRGB, const Parameters& parameters, cv::Rect roi,
                 const cv::Mat& auxImage);

    // Feature `feature` of pixel (x, y) of the source, direct (variant 0) or
    // mirrored (variant 1). 0 for a pixel outside the picture or an index
    // past the extra bytes.
    unsigned char featureValue(int x, int y, int feature, int variant,
                               const std::vector<unsigned char>& extraFeatures) const
    {
        if (x < 0 || y < 0 || x >= cols_ || y >= rows_ || feature < 0)
            return 0;
        const std::size_t stride = pyramidDiff.step[0];
        const std::size_t p = static_cast<std::size_t>(origin) + static_cast<std::size_t>(x) +
                              static_cast<std::size_t>(y) * stride;
        const std::size_t pairs = diffPairs.size() / 2, values = valueOffsets.size() / 2;
        const std::size_t f = static_cast<std::size_t>(feature);
        const std::size_t v = variant ? 1 : 0;
        if (f < pairs) {
            const std::pair<int, int>& o = diffPairs[2 * f + v];
            const int d = static_cast<int>(pyramidDiff.data[p + o.first]) - pyramidDiff.data[p + o.second] + 127;
            return static_cast<unsigned char>(d < 0 ? 0 : (d > 255 ? 255 : d));
        }
        if (f < pairs + values)
            return pyramidValue.data[p + valueOffsets[2 * (f - pairs) + v]];
        const std::size_t k = f - pairs - values;
        const int g = pyramidDiff.data[p];
        if (k < 3) {
            const int d = static_cast<int>(colorImage.ptr<unsigned char>(y)[3 * x + k]) - g + 127;
            return static_cast<unsigned char>(d < 0 ? 0 : (d > 255 ? 255 : d));
        }
        if (k == 3)
            return static_cast<unsigned char>(g);
        if (k - 4 < extraFeatures.size())
            return extraFeatures[k - 4];
        return 0;
    }

    // The number of pair features (P) and of auxiliary features (V).
    int numPairFeatures() const { return static_cast<int>(diffPairs.size() / 2); }
    int numValueFeatures() const { return static_cast<int>(valueOffsets.size() / 2); }

    int border = 0;
    int origin = 0;
    cv::Mat colorImage;
    cv::Mat alpha;
    cv::Mat pyramidDiff;
    cv::Mat pyramidValue;
    std::vector<std::pair<int, int>> diffPairs;
    std::vector<int> valueOffsets;

private:
    int rows_ = 0;
    int cols_ = 0;
};

// Fills the border-wide frame of an 8-bit single-channel block from its
// interior (the side columns of the interior rows, then whole rows). Needs
// a block wider and taller than twice the border.
void extrapolateBorder(cv::Mat& block, int border);

}  // namespace IrisDetector
