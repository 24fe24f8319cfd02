// Shared helpers of the face model data tool's tests: the harvested face
// shapes of the face tests' data (each face's 49 points as the face mesh
// saw them, each picture also mirrored) and a shape's bounding box.
#pragma once

#include "HLXFaceLib/Landmarks/VFaceLandmarkHarvest.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "tests/TestSupport.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace facemodeltest {

// The harvested faces in picture order, at most limit of them.
inline std::vector<HLXVisionLib::VPoint2DVec> harvested_faces(std::size_t limit = 100000)
{
    const auto targets = HLXFaceLib::VFaceLandmarkHarvest::s_read_targets(
        kytest::source_dir() + "/tests/HLXFaceLib/data/face_points_turned.txt");
    std::vector<HLXVisionLib::VPoint2DVec> faces;
    for (const auto& picture : targets)
        for (const HLXVisionLib::VPoint2DVec& face : picture.second)
            if (faces.size() < limit)
                faces.push_back(face);
    return faces;
}

struct Box {
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
};

inline Box bounds(const HLXVisionLib::VPoint2DVec& p)
{
    Box b{1e300, -1e300, 1e300, -1e300};
    for (unsigned int i = 0; i < p.inq_no_points(); ++i) {
        b.x0 = std::min(b.x0, p[i].x);
        b.x1 = std::max(b.x1, p[i].x);
        b.y0 = std::min(b.y0, p[i].y);
        b.y1 = std::max(b.y1, p[i].y);
    }
    return b;
}

}  // namespace facemodeltest
