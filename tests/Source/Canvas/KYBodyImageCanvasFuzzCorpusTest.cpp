// The seeds of the picture item's conversion harness (one map of each
// format, odd sizes and strides, a format outside the ten, a short stride,
// a map without rows) and every finding kept so far go through it on every
// test run; an inconsistency aborts.
#include "fuzz/fuzz_image_canvas_pixmap.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"

#include <gtest/gtest.h>

TEST(KYBodyImageCanvasFuzzCorpus, SeedsAndFindingsConvertSafely)
{
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_image_canvas_pixmap", [](const QByteArray& bytes) {
        fuzz_image_canvas_pixmap_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    });
    EXPECT_GE(files, 13);
}
