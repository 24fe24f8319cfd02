// Grey crops of scikit-image's astronaut.png (python3-skimage), read by
// OpenCV in Python, for the gradient-descriptor tests.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <string>

namespace visiontest {

// w x h grey values from column x0, row y0; empty without the picture or
// numpy.
inline HLXVisionLib::VArray astronaut_grey_crop(int x0, int y0, int w, int h)
{
    const std::string path = skimage_sample("astronaut.png");
    if (path.empty() || !arraytest::have_numpy())
        return HLXVisionLib::VArray();
    const arraytest::NumpyResult r = arraytest::numpy_run(
        "import cv2\nG = cv2.imread('" + path + "', cv2.IMREAD_GRAYSCALE).astype(float)\nout(G[" + std::to_string(y0) + ":"
        + std::to_string(y0 + h) + ", " + std::to_string(x0) + ":" + std::to_string(x0 + w) + "])\n");
    if (!r.ok || r.rows.size() != 1 || r.rows[0].size() != static_cast<size_t>(w * h))
        return HLXVisionLib::VArray();
    return HLXVisionLib::VArray(r.rows[0].data(), static_cast<unsigned int>(h), static_cast<unsigned int>(w));
}

}  // namespace visiontest
