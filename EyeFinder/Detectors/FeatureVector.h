// FeatureVector: the byte vector a stage's trees read at one pixel: the
// edge-feature bytes of every pyramid level (55 each), then the stage's
// trailing bytes (the caller's extra bytes and the stage's own position or
// side bytes). The buffer is at least 256 bytes and zero behind the vector,
// so a tree may name any feature a tree file can hold (0 .. 254) without
// reading past it. The one place where the stages and the tree tool build
// their vectors.
#pragma once

#include "EyeFinder/Support/EdgeFeatures.h"

#include <algorithm>
#include <vector>

namespace IrisDetector {

class FeatureVector
{
public:
    // A vector for `features` with `tailBytes` trailing bytes.
    FeatureVector(const EdgeFeatures& features, std::size_t tailBytes)
        : features_(&features),
          levelBytes_(features.levels.size() * EdgeFeatures::kBytesPerLevel),
          bytes_(std::max<std::size_t>(256, levelBytes_ + tailBytes), 0)
    {
        normalized_.reserve(features.levels.size());
        for (const EdgeFeatures::PyrLevel& level : features.levels)
            normalized_.push_back(level.gradients.type() == CV_32FC3);
    }

    // The level bytes of pixel (x, y) of the feature image.
    void setPixel(int x, int y)
    {
        unsigned char* out = bytes_.data();
        for (std::size_t i = 0; i < normalized_.size(); ++i, out += EdgeFeatures::kBytesPerLevel) {
            const EdgeFeatures::PyrLevel& level = features_->levels[i];
            if (normalized_[i])
                EdgeFeatures::getFeatureVectorSingleLevelNormalized(level, x, y, out);
            else
                EdgeFeatures::getFeatureVectorSingleLevelAbsolute(level, x, y, out);
        }
    }

    // The same read at feature scale `scale`: the distances of levels with
    // 8-bit gradients multiplied by it (the scaled read-out) when it is not
    // 1; levels with float gradients are always read plainly.
    void setPixelScaled(int x, int y, double scale)
    {
        if (scale == 1.0) {
            setPixel(x, y);
            return;
        }
        unsigned char* out = bytes_.data();
        for (std::size_t i = 0; i < normalized_.size(); ++i, out += EdgeFeatures::kBytesPerLevel) {
            const EdgeFeatures::PyrLevel& level = features_->levels[i];
            if (normalized_[i])
                EdgeFeatures::getFeatureVectorSingleLevelNormalized(level, x, y, out);
            else
                EdgeFeatures::getFeatureVectorSingleLevelAbsoluteScaled(level, x, y, out, scale);
        }
    }

    // The level bytes turned into those of the left-right mirrored pixel.
    void mirror() { features_->mirrorFeatures(bytes_.data()); }

    // Trailing byte i (0: the first byte after the level bytes).
    unsigned char* tail() { return bytes_.data() + levelBytes_; }
    void setTail(const unsigned char* bytes, std::size_t count)
    {
        std::copy(bytes, bytes + count, tail());
    }

    const unsigned char* data() const { return bytes_.data(); }
    std::size_t levelBytes() const { return levelBytes_; }
    std::size_t bufferBytes() const { return bytes_.size(); }

    // The sum of the outputs of every tree of the list.
    template <typename Tree>
    int sum(const std::vector<Tree>& trees) const
    {
        int s = 0;
        for (const Tree& t : trees)
            s += t.evaluate(bytes_.data());
        return s;
    }

private:
    const EdgeFeatures* features_;
    std::size_t levelBytes_;
    std::vector<unsigned char> bytes_;
    std::vector<bool> normalized_;
};

}  // namespace IrisDetector
