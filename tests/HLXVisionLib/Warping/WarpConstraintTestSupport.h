// Regions, meshes and stream helpers shared by the tests of the warp
// constraint manager, its container and solver, and the constrained warp.
#pragma once

#include "HLXVisionLib/Image/VCharCompressedArray.h"
#include "HLXVisionLib/Image/VImage.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionBase.h"
#include "HLXVisionLib/Warping/VConstrainedWarpRegionLinear.h"
#include "HLXVisionLib/Warping/VWarpConstraintManager.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"

#include <opencv2/imgproc.hpp>

#include <memory>
#include <string>

namespace warptest {

using namespace HLXVisionLib;

inline VCharCompressedArray mask_of(const cv::Mat& m)
{
    const VImage image(m.data, static_cast<unsigned int>(m.rows), static_cast<unsigned int>(m.cols), 1);
    return VCharCompressedArray(image, VRect::image_rect(m.cols, m.rows));
}

// A brushed region of the given kind over a filled rectangle of a w x h
// image (value 255 inside).
inline std::shared_ptr<VConstrainedWarpRegionBase> box_region(int w, int h, cv::Rect box, const char* type,
                                                             double strength = 1.0)
{
    cv::Mat m = cv::Mat::zeros(h, w, CV_8UC1);
    cv::rectangle(m, box, 255, cv::FILLED);
    auto r = VConstrainedWarpRegionBase::create_constraint(mask_of(m), type);
    r->set_overall_constraint_strength(strength);
    return r;
}

// A line-only linear region over the image.
inline std::shared_ptr<VConstrainedWarpRegionBase> line_region(int w, int h, VPoint2D a, VPoint2D b,
                                                              const char* type = "Rigid")
{
    auto r = VConstrainedWarpRegionBase::create_constraint(VRect(w, h), type);
    VLineSegment2DVec lines;
    lines.add(VLineSegment2D(a, b));
    r->set_constraint_lines(lines);
    return r;
}

// An nx x ny grid from (x0, y0) with the given spacing.
inline VPoint2DVec grid(unsigned int nx, unsigned int ny, double spacing, double x0 = 0.0, double y0 = 0.0)
{
    VPoint2DVec g;
    for (unsigned int j = 0; j < ny; ++j)
        for (unsigned int i = 0; i < nx; ++i)
            g.push_back(VPoint2D(x0 + i * spacing, y0 + j * spacing));
    return g;
}

inline std::string hex_bytes(const std::string& hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string manager_bytes(const VWarpConstraintManager& m)
{
    ZData data;
    {
        ZWMemory sink(&data);
        m.write_to_stream(sink);
    }
    return std::string(reinterpret_cast<const char*>(data.inq_data()), static_cast<size_t>(data.inq_nbytes()));
}

inline bool read_manager(VWarpConstraintManager* m, const std::string& bytes, const VPoint2DVec& mesh,
                         unsigned short version)
{
    ZData data(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    ZRMemory stream(data);
    return m->read_from_stream(stream, mesh, version);
}

// True when some debug message contains the text.
inline bool said(const visiontest::Messages& messages, const std::string& text)
{
    for (const std::string& t : messages.texts())
        if (t.find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace warptest
