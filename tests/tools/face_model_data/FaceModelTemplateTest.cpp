// The generated face model's template: every name the shape model, the
// warp, the matte and the face finder look points up by is present once,
// the feature-id names sit where the facial point scheme reads its points
// off the mesh, the mirror partners pair each side with the other, and
// every point belongs to one region.
#include "tools/face_model_data/FaceModelTemplate.h"

#include "Beautifier/Makeup/FindPointName.h"
#include "HLXFaceLib/Landmarks/VFaceFeatures.h"
#include "HLXFaceLib/Landmarks/VFaceMeshPoints.h"
#include "tests/tools/face_model_data/FaceModelDataTestSupport.h"
#include "tools/face_model_data/FaceMirrorMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using FaceModelData::FaceModelTemplate;

namespace {


std::string name_of(int n) { return "##00" + std::to_string(n); }

}  // namespace

TEST(FaceModelTemplate, EveryRoleAndFeatureNameOnce)
{
    std::set<std::string> names;
    for (const FaceModelTemplate::Point& p : FaceModelTemplate::s_points())
        EXPECT_TRUE(names.insert(p.name).second) << "repeated " << p.name;
    for (int n : facemodeltest::kShapeModelNumbers)
        EXPECT_GE(FaceModelTemplate::s_index(name_of(n)), 0) << n;
    for (int id = 0; id < no_feature_ids; ++id)
        EXPECT_GE(FaceModelTemplate::s_index(find_point_name(id, FEATURE_SET_ALL)), 0) << "id " << id;
    // The mouth-interior offset reads markup point 0.
    EXPECT_EQ(FaceModelTemplate::s_index("##00356"), 0);
    EXPECT_EQ(FaceModelTemplate::s_index("##00999"), -1);
}

TEST(FaceModelTemplate, FeatureNamesSitOnTheSchemesVertices)
{
    for (int id = 0; id < 49; ++id) {
        const int i = FaceModelTemplate::s_index(find_point_name(id, FEATURE_SET_ALL));
        ASSERT_GE(i, 0) << id;
        EXPECT_EQ(FaceModelTemplate::s_points()[static_cast<size_t>(i)].vertices,
                  HLXVisionLib::VFaceMeshPoints::inq_mesh_indices(HLXVisionLib::VFaceFeatures::ky_to_stasm_feature_index(id)))
            << "id " << id;
    }
    // The two cheek points below the cheekbones: the canonical mesh's 205 and 425.
    EXPECT_EQ(FaceModelTemplate::s_points()[static_cast<size_t>(FaceModelTemplate::s_index(find_point_name(49, 255)))].vertices,
              std::vector<int>{205});
    EXPECT_EQ(FaceModelTemplate::s_points()[static_cast<size_t>(FaceModelTemplate::s_index(find_point_name(50, 255)))].vertices,
              std::vector<int>{425});
}

TEST(FaceModelTemplate, VerticesInRangeAndPlacesDistinct)
{
    std::set<std::vector<int>> places;
    for (const FaceModelTemplate::Point& p : FaceModelTemplate::s_points()) {
        if (p.name == FaceModelTemplate::head_top_name) {
            EXPECT_TRUE(p.vertices.empty());
            continue;
        }
        ASSERT_GE(p.vertices.size(), 1u) << p.name;
        ASSERT_LE(p.vertices.size(), 2u) << p.name;
        for (int v : p.vertices) {
            EXPECT_GE(v, 0) << p.name;
            EXPECT_LT(v, HLXFaceLib::FaceMesh::no_mesh_points) << p.name;
        }
        std::vector<int> key = p.vertices;
        std::sort(key.begin(), key.end());
        EXPECT_TRUE(places.insert(key).second) << p.name << " shares its place";
    }
}

TEST(FaceModelTemplate, MirrorMapPairsSidesAndKeepsTheMidline)
{
    const std::vector<int> map = FaceModelTemplate::s_mirror_map();
    ASSERT_TRUE(FaceModelData::FaceMirrorMap::s_inq_involution(map, FaceModelTemplate::s_no_points()));
    // Pairs from the shape model's left and right lists, and midline points.
    const std::pair<int, int> pairs[] = {{356, 359}, {426, 438}, {423, 424}, {412, 413}, {416, 422}, {343, 347},
                                         {372, 371}, {476, 473}, {477, 474}, {478, 475}, {472, 469}, {471, 468},
                                         {470, 467}, {403, 408}, {414, 411}, {465, 455}, {464, 459}, {429, 437},
                                         {428, 436}, {396, 392}, {367, 366}, {389, 391}, {357, 358}, {486, 492}};
    for (const auto& pr : pairs) {
        const int a = FaceModelTemplate::s_index(name_of(pr.first)), b = FaceModelTemplate::s_index(name_of(pr.second));
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        EXPECT_EQ(map[static_cast<size_t>(a)], b) << pr.first;
    }
    for (int n : {345, 398, 394, 387, 360, 364, 496, 489, 404, 397, 384})
        EXPECT_EQ(map[static_cast<size_t>(FaceModelTemplate::s_index(name_of(n)))], FaceModelTemplate::s_index(name_of(n)))
            << n;
    // Mirror partners' mesh vertices are the canonical mesh's mirror pairs
    // where the feature scheme knows them.
    for (int id = 0; id < 49; ++id) {
        const int a = FaceModelTemplate::s_index(find_point_name(id, 255));
        const int b = FaceModelTemplate::s_index(
            find_point_name(HLXVisionLib::VFaceFeatures::inq_ky_external_index_flipped(id), 255));
        EXPECT_EQ(map[static_cast<size_t>(a)], b) << "id " << id;
    }
}

TEST(FaceModelTemplate, EveryPointInOneRegionAndOutlineClosed)
{
    for (const FaceModelTemplate::Point& p : FaceModelTemplate::s_points()) {
        EXPECT_GE(p.region, 0) << p.name;
        EXPECT_LT(p.region, FaceModelTemplate::no_regions) << p.name;
    }
    const std::vector<int> outline = FaceModelTemplate::s_head_outline();
    ASSERT_EQ(outline.size(), 24u);
    for (int i : outline)
        EXPECT_GE(i, 0);
    EXPECT_EQ(outline.front(), FaceModelTemplate::s_index("##00496"));
    EXPECT_EQ(outline[12], FaceModelTemplate::s_index("##00345"));
}
