// The seeds of the brush harness (stored masks inside, off every side, at a
// quarter-pixel corner, wholly outside and empty; dabs of odd radii,
// softnesses and places; saturating soft dabs) and every finding kept so far
// go through it on every test run; an inconsistency aborts.
#include "fuzz/fuzz_brush_map.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"

#include <gtest/gtest.h>

TEST(VQBrushDrawFuzzCorpus, SeedsAndFindingsStayInsideTheMap)
{
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_brush_map", [](const QByteArray& bytes) {
        fuzz_brush_map_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    });
    EXPECT_GE(files, 7);
}
