#include "tools/face_model_data/FaceModelTemplate.h"

#include "Beautifier/Makeup/FindPointName.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceMeshPoints.h"
#include "HLXFaceLib/Landmarks/VFaceSideShapeModelBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <map>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace FaceModelData {

namespace {

// The names without a feature id: number, vertices, partner's number. The
// vertices are those of the canonical face mesh (the subject's right side,
// the picture's left in a frontal face, has the lower numbers of each pair).
struct RolePoint {
    int number;
    std::vector<int> vertices;
    int partner;
};

const RolePoint s_role_points[] = {
    // jaw beside the chin, cheekbones, below the chin's tip, lower-lip chin
    {344, {148}, 346}, {346, {377}, 344}, {348, {50}, 351}, {351, {280}, 348},
    {352, {175}, 352}, {369, {200}, 369},
    // lower inner lip beside the corners
    {357, {95}, 358}, {358, {324}, 357},
    // the mouth's middle line: halfway between the inner lips
    {382, {80, 88}, 386}, {383, {81, 178}, 385}, {384, {13, 14}, 384}, {385, {311, 402}, 383},
    {386, {310, 318}, 382},
    // upper inner lip beside the corners
    {389, {191}, 391}, {391, {415}, 389},
    // nose: base, the upper nostril line, the nostril rims, the columella
    {397, {2, 164}, 397}, {399, {327, 1}, 400}, {400, {98, 1}, 399}, {401, {97}, 402}, {402, {326}, 401},
    {523, {94}, 523},
    // below the eyes' inner corners, the face centres, below the nose
    {403, {121}, 408}, {408, {350}, 403}, {404, {197}, 404}, {405, {164}, 405}, {418, {5}, 418},
    {420, {195}, 420},
    // beside the nose bridge and up to the brows
    {414, {122}, 411}, {411, {351}, 414}, {444, {193}, 440}, {440, {417}, 444}, {453, {55}, 442},
    {442, {285}, 453},
    // lid middles
    {427, {159}, 434}, {425, {145}, 435}, {434, {386}, 427}, {435, {374}, 425},
    // brows: the upper edge and the underside between the named points
    {466, {63}, 463}, {449, {105}, 462}, {451, {66, 107}, 460}, {448, {53}, 456}, {447, {52}, 457},
    {463, {293}, 466}, {462, {334}, 449}, {460, {296, 336}, 451}, {456, {283}, 448}, {457, {282}, 447},
    // under the eyes
    {471, {117}, 468}, {470, {119}, 467}, {468, {346}, 471}, {467, {348}, 470},
    // the head outline round the forehead and temples
    {495, {109}, 497}, {494, {67}, 498}, {486, {103}, 492}, {478, {54}, 475}, {477, {21}, 474},
    {476, {162}, 473}, {472, {127}, 469}, {497, {338}, 495}, {498, {297}, 494}, {492, {332}, 486},
    {475, {284}, 478}, {474, {251}, 477}, {473, {389}, 476}, {469, {356}, 472},
    // forehead midline, between the brows
    {479, {151}, 479}, {493, {9}, 493},
    // the head top (placed off the mesh)
    {489, {}, 489},
};

// R0 jaw, R1 cheeks, R2 eyes, R3 brows, R4 nose, R5 lips, R6 face centre,
// R7 forehead, R8 chin tip, R9 ears (and the outline beside them).
int region_of(int number)
{
    static const std::map<int, int> table = [] {
        std::map<int, int> t;
        const std::vector<std::vector<int>> regions = {
            {343, 344, 346, 347, 371, 372},
            {348, 351, 368, 370, 403, 408, 467, 468, 470, 471},
            {423, 424, 425, 426, 427, 428, 429, 430, 431, 432, 433, 434, 435, 436, 437, 438},
            {446, 447, 448, 449, 450, 451, 455, 456, 457, 458, 459, 460, 461, 462, 463, 464, 465, 466},
            {397, 398, 399, 400, 401, 402, 411, 412, 413, 414, 440, 442, 444, 453, 523},
            {356, 357, 358, 359, 360, 361, 362, 363, 364, 365, 366, 367, 382, 383, 384, 385, 386, 387, 388,
             389, 390, 391, 392, 393, 394, 395, 396},
            {404, 405, 418, 420},
            {479, 486, 489, 492, 493, 494, 495, 496, 497, 498},
            {345, 352, 369},
            {416, 422, 469, 472, 473, 474, 475, 476, 477, 478},
        };
        for (size_t r = 0; r < regions.size(); ++r)
            for (int n : regions[r])
                t[n] = static_cast<int>(r);
        return t;
    }();
    const auto it = table.find(number);
    return it == table.end() ? -1 : it->second;
}

std::string name_of(int number) { return "##00" + std::to_string(number); }

int number_of(const char* name) { return std::atoi(name + 4); }

std::vector<FaceModelTemplate::Point> make_points()
{
    std::map<int, FaceModelTemplate::Point> by_number;
    for (int e = 0; e < no_feature_ids; ++e) {
        const char* name = find_point_name(e, FEATURE_SET_ALL);
        FaceModelTemplate::Point p;
        p.name = name;
        if (e < 49) {
            p.vertices = HLXVisionLib::VFaceMeshPoints::inq_mesh_indices(
                HLXVisionLib::VFaceFeatures::ky_to_stasm_feature_index(e));
            p.partner = find_point_name(HLXVisionLib::VFaceFeatures::inq_ky_external_index_flipped(e), FEATURE_SET_ALL);
        } else {
            using HLXFaceLib::VFaceSideShapeModelBuilder;
            p.vertices = {e == 49 ? VFaceSideShapeModelBuilder::cheek_vertex_image_left
                                  : VFaceSideShapeModelBuilder::cheek_vertex_image_right};
            p.partner = find_point_name(e == 49 ? 50 : 49, FEATURE_SET_ALL);
        }
        by_number[number_of(name)] = p;
    }
    for (const RolePoint& r : s_role_points) {
        FaceModelTemplate::Point p;
        p.name = name_of(r.number);
        p.vertices = r.vertices;
        p.partner = name_of(r.partner);
        by_number[r.number] = p;
    }
    std::vector<FaceModelTemplate::Point> out;
    for (auto& entry : by_number) {
        entry.second.region = region_of(entry.first);
        if (entry.first == 356)
            out.insert(out.begin(), entry.second);
        else
            out.push_back(entry.second);
    }
    return out;
}

}  // namespace

const std::vector<FaceModelTemplate::Point>& FaceModelTemplate::s_points()
{
    static const std::vector<Point> points = make_points();
    return points;
}

int FaceModelTemplate::s_index(const std::string& name)
{
    static const std::map<std::string, int> index = [] {
        std::map<std::string, int> m;
        for (size_t i = 0; i < s_points().size(); ++i)
            m[s_points()[i].name] = static_cast<int>(i);
        return m;
    }();
    const auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
}

std::vector<int> FaceModelTemplate::s_indices(const std::vector<std::string>& names)
{
    std::vector<int> out;
    for (const std::string& n : names)
        out.push_back(s_index(n));
    return out;
}

std::vector<int> FaceModelTemplate::s_mirror_map()
{
    std::vector<int> out;
    for (const Point& p : s_points())
        out.push_back(s_index(p.partner));
    return out;
}

std::vector<int> FaceModelTemplate::s_head_outline()
{
    std::vector<std::string> names;
    for (int n : {496, 497, 498, 492, 475, 474, 473, 469, 422, 371, 347, 346,
                  345, 344, 343, 372, 416, 472, 476, 477, 478, 486, 494, 495})
        names.push_back(name_of(n));
    return s_indices(names);
}

VPoint2DVec FaceModelTemplate::s_mesh_points(const HLXFaceLib::FaceMesh& mesh)
{
    VPoint2DVec out;
    if (!mesh.inq_is_valid())
        return out;
    for (const Point& p : s_points()) {
        if (p.vertices.empty()) {
            out.push_back(VPoint2D());
            continue;
        }
        double x = 0.0, y = 0.0;
        for (int v : p.vertices) {
            const VPoint2D q = mesh.inq_point(v);
            x += q.x;
            y += q.y;
        }
        const double n = static_cast<double>(p.vertices.size());
        out.push_back(VPoint2D(x / n, y / n));
    }
    return out;
}

}  // namespace FaceModelData
