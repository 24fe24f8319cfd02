// The dense-map family: kinds made by their exact names only, each a
// shared component of the family with its own sub-component name, and the
// base's rounding and rectangle.
#include "HLXVisionLib/Features/VTopoBase.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace HLXVisionLib;
using visiontest::Messages;

TEST(VTopoBase, NewInstanceMakesEachListedKindByItsExactName)
{
    const std::vector<VString> types = VTopoBase::inq_object_types();
    ASSERT_EQ(types, (std::vector<VString>{"VTopoPatch", "VTopoRgbXy", "VTopoFilterBank", "VTopoSIFT2Scale",
                                           "VTopoSIFT"}));
    const int lengths[] = {121, 3, 17, 256, 128};
    for (size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(types[i].to_std_string());
        Messages m;
        const std::shared_ptr<VTopoBase> map = VTopoBase::new_instance(types[i]);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->inq_sub_component_name(), types[i]);
        EXPECT_EQ(map->inq_component_name(), "VTopoBase");
        EXPECT_EQ(map->inq_descriptor_length(), lengths[i]);
        EXPECT_EQ(map->inq_opt_object(), map);
        const VRect r = map->inq_measurement_rect();
        EXPECT_EQ(r.width, 0.0);
        EXPECT_EQ(r.height, 0.0);
        EXPECT_EQ(r.center.x, 0.0);
        EXPECT_EQ(m.count(), 0u);
    }
    for (const char* bad : {"vtoposift", "VTOPOPATCH", "VTopoScaleSift", "VTopoScaleSift2Scale", "VTopoBase", ""}) {
        SCOPED_TRACE(bad);
        Messages m;
        EXPECT_EQ(VTopoBase::new_instance(bad), nullptr);
        EXPECT_TRUE(m.has("VTopoBase::new_instance -- this type of object does not exist\n"));
        EXPECT_EQ(m.count(), 1u);
    }
}

// The colour map records its picture's size; the base's rectangle is that
// size from the origin.
TEST(VTopoBase, MeasurementRectFollowsTheRecordedPicture)
{
    const std::shared_ptr<VTopoBase> map = VTopoBase::new_instance("VTopoRgbXy");
    ASSERT_TRUE(map->compute(VArray(7, 9, 3)));
    const VRect r = map->inq_measurement_rect();
    EXPECT_EQ(r.width, 9.0);
    EXPECT_EQ(r.height, 7.0);
    EXPECT_EQ(r.center.x, 4.5);
    EXPECT_EQ(r.center.y, 3.5);
    // Halves away from zero: (-0.5, 0) is (-1, 0), outside.
    Messages m;
    EXPECT_TRUE(map->inq_descriptor(-0.5, 0.0).inq_is_empty());
    EXPECT_EQ(map->inq_descriptor(8.4, 6.49).inq_no_rows(), 3u);
    EXPECT_EQ(m.count(), 1u);
}

// The component harness's seeds of the maps name kinds the factory makes,
// with their settings read; the hostile ones warn and keep the defaults.
TEST(VTopoBase, HarnessSeedsReadThroughTheComponentFactory)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_component_xml/";
    const struct {
        const char* file;
        const char* kind;
        int length;
        size_t warnings;
    } seeds[] = {
        {"topo_patch_component.xml", "VTopoPatch", 25, 0},
        {"topo_patch_huge_radius.xml", "VTopoPatch", 1, 0},
        {"topo_rgbxy_component.xml", "VTopoRgbXy", 5, 0},
        {"topo_filter_bank_component.xml", "VTopoFilterBank", 17, 0},
        {"topo_sift_component.xml", "VTopoSIFT", 54, 0},
        {"topo_sift_hostile.xml", "VTopoSIFT", 128, 3},
        {"topo_sift2scale_component.xml", "VTopoSIFT2Scale", 64, 0},
    };
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.file);
        Messages m;
        VXmlDoc doc;
        ASSERT_TRUE(doc.load(VString((corpus + s.file).c_str())));
        const auto map =
            std::dynamic_pointer_cast<VTopoBase>(VPipelineComponentBase::read_component_from_xml(doc.inq_root(), false));
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->inq_sub_component_name(), s.kind);
        // (2 * 4294967295 + 1)^2 wraps to 1 in unsigned arithmetic.
        EXPECT_EQ(map->inq_descriptor_length(), s.length);
        EXPECT_EQ(m.count(), s.warnings);
    }
}
