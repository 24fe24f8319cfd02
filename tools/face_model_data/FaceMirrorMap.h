// FaceMirrorMap: the template's mirror map (each point's partner on the
// other side of the face) from its point names, and how far a shape is
// from being its own mirror image under a map.
//
// A name's partner is the name with the words "left" and "right" swapped
// (also "Left"/"Right" and "LEFT"/"RIGHT", whole words only); a name with
// neither word is its own partner.
//
// Pure functions: any thread.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <string>
#include <vector>

namespace FaceModelData {

class FaceMirrorMap
{
public:
    // The name with left and right swapped.
    static std::string s_mirrored_name(const std::string& name);
    // Partner indices; empty with a warning when a name repeats, is empty
    // or has no partner among the names.
    static std::vector<int> s_from_names(const std::vector<std::string>& names);
    // The map pairs indices 0 to n-1 and undoes itself.
    static bool s_inq_involution(const std::vector<int>& map, int n);
    // The largest distance between a point and its partner reflected about
    // the shape's best mirror line (the least-squares reflection taking the
    // partners onto the points); -1 with a warning when the map is not an
    // involution of the shape's points or a point is unset or not finite.
    static double s_mirror_error(const HLXVisionLib::VPoint2DVec& shape, const std::vector<int>& map);
    // The shape made its own mirror image: each point averaged with its
    // partner reflected about that best line (a face mesh network's labels
    // are not mirror-symmetric, so a mean over faces and their mirrored
    // pictures is not either). Empty with a warning for the same input.
    static HLXVisionLib::VPoint2DVec s_symmetrised(const HLXVisionLib::VPoint2DVec& shape,
                                                   const std::vector<int>& map);

private:
    // The shape's centroid and best reflection [[c, s], [s, -c]]; false
    // with a warning (from caller) for bad input.
    struct Fit {
        double cx = 0.0, cy = 0.0, c = 1.0, s = 0.0;
    };
    static bool s_fit(const HLXVisionLib::VPoint2DVec& shape, const std::vector<int>& map, const char* caller,
                      Fit* fit);
};

}  // namespace FaceModelData
