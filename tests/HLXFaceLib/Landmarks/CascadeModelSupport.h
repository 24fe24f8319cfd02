// Landmark cascades of known behaviour for the update and session tests:
// regressors whose weights are zero and whose offsets are given (so every
// iteration moves the points by those offsets, in unit crop coordinates),
// written in the regressor's file form and read back, and a textured
// picture to crop.
#pragma once

#include "HLXFaceLib/Landmarks/VPoseIndexedFeaturesSIFT.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"
#include "tests/TestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

namespace cascadetest {

inline void put_float_array(HLXVisionLib::VFile* f, unsigned rows, unsigned cols, const std::vector<float>& v)
{
    const int head[6] = {5, int(cols), int(rows), 1, 1, 1};
    f->write(head, 4, 6);
    if (!v.empty())
        f->write(v.data(), 4, unsigned(v.size()));
}

// y = b for every input of `inputs` values (W zero).
inline std::shared_ptr<HLXVisionLib::VRegressMultiLinearLeastSquares> constant_regressor(unsigned inputs,
                                                                                      const std::vector<double>& b)
{
    kytest::ScratchDir dir;
    const std::string path = dir.file("r.bin");
    {
        HLXVisionLib::VFile f(path.c_str(), HLXVisionLib::VFile::WRITE);
        f.write(0);
        put_float_array(&f, unsigned(b.size()), inputs, std::vector<float>(b.size() * inputs, 0.0f));
        put_float_array(&f, unsigned(b.size()), 1, std::vector<float>(b.begin(), b.end()));
    }
    auto r = std::make_shared<HLXVisionLib::VRegressMultiLinearLeastSquares>();
    HLXVisionLib::VFile f(path.c_str(), HLXVisionLib::VFile::READ);
    if (!r->read(&f))
        return nullptr;
    return r;
}

// (dx, dy) for each of n points.
inline std::vector<double> shifts(unsigned n, double dx, double dy)
{
    std::vector<double> v;
    for (unsigned i = 0; i < n; ++i) {
        v.push_back(dx);
        v.push_back(dy);
    }
    return v;
}

inline std::shared_ptr<HLXFaceLib::VPoseIndexedFeaturesSIFT> sift() { return std::make_shared<HLXFaceLib::VPoseIndexedFeaturesSIFT>(); }

inline HLXVisionLib::VImage textured(unsigned rows, unsigned cols, unsigned layers = 1)
{
    HLXVisionLib::VImage im(rows, cols, layers);
    for (unsigned l = 0; l < layers; ++l)
        for (unsigned r = 0; r < rows; ++r)
            for (unsigned c = 0; c < cols; ++c)
                im.set(r, c, l,
                       static_cast<unsigned char>(128 + 100 * std::sin(0.21 * c + 0.5 * l) * std::cos(0.17 * r)));
    return im;
}

}  // namespace cascadetest
