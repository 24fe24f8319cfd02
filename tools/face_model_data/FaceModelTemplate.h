// FaceModelTemplate: the points of the generated face model's markup and
// where each sits on the face mesh (the 478 points of FaceMesh).
//
// Every point is named "##00" and three digits. The feature-id names
// (find_point_name, ids 0 to 50) sit where the facial point scheme puts the
// feature: ids 0 to 48 on the mesh vertices VFaceMeshPoints reads the
// scheme's point from, ids 49 and 50 on the cheek vertices the side shape
// model uses. Every other name has a committed vertex, or the mean of two,
// chosen on the canonical mesh by its role (lids, lip lines, the mouth's
// middle line, nose lines, the temples and the head outline). The head top
// "##00489" lies off the mesh: it is placed by the centimetre rule
// (FaceTemplatePoints::s_head_top) after alignment. Point 0 is "##00356",
// the first mouth corner (the mouth-interior offset reads point 0); the
// others follow in the order of their numbers.
//
// Each point also has its mirror partner (the point it becomes on a face
// seen in a mirror; midline points are their own partners) and membership
// of the shape model's regions R0 to R9: jaw, cheeks, eyes, brows, nose,
// lips, face centre, forehead, chin tip, ears.
//
// Pure functions of fixed tables: any thread.
#pragma once

#include "HLXFaceLib/Networks/FaceMesh.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <string>
#include <vector>

namespace FaceModelData {

class FaceModelTemplate
{
public:
    static constexpr int no_regions = 10;
    static constexpr const char* head_top_name = "##00489";

    struct Point {
        std::string name;
        // One or two mesh vertices (their mean); empty for the head top.
        std::vector<int> vertices;
        std::string partner;
        int region = -1;  // 0 to 9
    };

    // The template's points in markup order.
    static const std::vector<Point>& s_points();
    static int s_no_points() { return static_cast<int>(s_points().size()); }
    // The index of a name; -1 when the template lacks it.
    static int s_index(const std::string& name);
    // The indices of names, in order (-1 for an absent one).
    static std::vector<int> s_indices(const std::vector<std::string>& names);
    static int s_head_top_index() { return s_index(head_top_name); }
    // Partner indices.
    static std::vector<int> s_mirror_map();
    // The head outline of a frontal markup as point indices (24 points,
    // closed, round the face from the forehead).
    static std::vector<int> s_head_outline();

    // The points of a mesh in picture pixels (y down), in template order;
    // the head top is left unset. Empty when the mesh is not valid.
    static HLXVisionLib::VPoint2DVec s_mesh_points(const HLXFaceLib::FaceMesh& mesh);
};

}  // namespace FaceModelData
