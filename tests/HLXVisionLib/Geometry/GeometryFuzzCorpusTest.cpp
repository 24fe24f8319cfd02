// The seeds of the geometry fuzz harnesses, and every finding kept so far,
// go through all their readers on every test run; an inconsistency aborts.
#include "fuzz/fuzz_geometry.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

TEST(GeometryFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    EXPECT_GE(visiontest::replay_fuzz_inputs("fuzz_geometry_streams",
                     [](const QByteArray& b) {
                         fuzz_geometry_streams_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size()));
                     }),
              5);
    EXPECT_GE(visiontest::replay_fuzz_inputs("fuzz_xml_properties",
                     [](const QByteArray& b) { fuzz_xml_properties_one(visiontest::fuzz_bytes(b), static_cast<size_t>(b.size())); }),
              2);
}
