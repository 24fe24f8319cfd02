// Grey crops of the sample pictures for the region-descriptor tests, read
// by OpenCV in the numpy helper (optionally with a small seeded uniform
// noise, so that no two compared values tie), and a flat element dump for
// comparing XML elements.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <string>

namespace regiontest {

// cols x rows from (x0, y0) of the picture; empty when the picture or numpy
// is missing.
inline HLXVisionLib::VArray grey_crop(const std::string& path, int x0, int y0, int cols, int rows,
                                      int noise_seed = -1)
{
    if (path.empty() || !arraytest::have_numpy())
        return HLXVisionLib::VArray();
    std::string script = "import cv2\nG = cv2.imread('" + path + "', cv2.IMREAD_GRAYSCALE).astype(float)[" +
                         std::to_string(y0) + ":" + std::to_string(y0 + rows) + ", " + std::to_string(x0) + ":" +
                         std::to_string(x0 + cols) + "]\n";
    if (noise_seed >= 0)
        script += "G = G + np.random.default_rng(" + std::to_string(noise_seed) + ").uniform(0, 0.5, G.shape)\n";
    const arraytest::NumpyResult r = arraytest::numpy_run(script + "out(G)\n");
    if (!r.ok || r.rows.size() != 1 || r.rows[0].size() != static_cast<size_t>(rows * cols))
        return HLXVisionLib::VArray();
    return HLXVisionLib::VArray(r.rows[0].data(), static_cast<unsigned int>(rows), static_cast<unsigned int>(cols));
}

inline std::string skimage_crop_path(const char* name)
{
    return visiontest::skimage_sample(name);
}

// The element's name, properties and children as one text.
inline std::string dump(const HLXVisionLib::VXmlNode& node)
{
    if (node.is_empty())
        return "";
    std::string text = "<" + node.inq_name().to_std_string();
    for (const HLXVisionLib::VString& name : node.inq_property_names()) {
        HLXVisionLib::VString value;
        node.inq_prop_val(name, &value);
        text += " " + name.to_std_string() + "=" + value.to_std_string();
    }
    text += ">";
    for (HLXVisionLib::VXmlNode c = node.inq_first_child(); !c.is_empty(); c = c.inq_next_sibling())
        text += dump(c);
    return text + "</>";
}

}  // namespace regiontest
