// Pictures and people for the texture exemplar tests: a smooth colour
// pattern sized for the standing test person, and that person moved by a
// similarity.
#pragma once

#include "BodySculpting/Model/BodyModelsTransform.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"

#include <cmath>
#include <memory>

namespace exemplartest {

// Three slow waves, one per layer (about one grey level per pixel at most),
// or a constant grey when level is at least 0.
inline HLXVisionLib::VImage pattern(unsigned int rows, unsigned int cols, int level = -1)
{
    HLXVisionLib::VImage im(rows, cols, 3);
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r < rows; ++r)
            for (unsigned int c = 0; c < cols; ++c) {
                const double v = level >= 0 ? level
                                            : 128.0 + 40.0 * std::sin(c / (45.0 + 7 * l)) * std::cos(r / (50.0 - 6 * l)) +
                                                  25.0 * std::sin((c + r) / 90.0 + l);
                *im.inq_data_ptr(r, c, l) = static_cast<unsigned char>(std::lround(v));
            }
    return im;
}

// The standing person with a belly button and a female face.
inline std::unique_ptr<BodySculpting::BodyModel> person()
{
    return bodytest::shaped_model();
}

inline std::unique_ptr<BodySculpting::BodyModel> moved(const BodySculpting::BodyModel& m,
                                                       const HLXVisionLib::VTransform2DSim& sim)
{
    auto copy = std::make_unique<BodySculpting::BodyModel>(m);
    BodySculpting::BodyModelsTransform::transform(copy.get(), sim);
    return copy;
}

}  // namespace exemplartest
