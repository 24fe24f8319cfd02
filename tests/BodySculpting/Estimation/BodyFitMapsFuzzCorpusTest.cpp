// The seeds of the body-fit maps fuzz harness (random bytes, a block of
// NaN, infinities and huge values, zeros), and every finding kept, go
// through the fit on every test run: a result with finite joints or an
// exception, never a crash.
#include "fuzz/fuzz_body_fit_maps.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include "ZLibrary/Core/ZDataPath.h"

TEST(BodyFitMapsFuzzCorpus, SeedsAndFindingsFitSafely)
{
    visiontest::Messages quiet;
    const ZFileLocation saved = ZDataPath::inq_app_folder_path();
    const int files = visiontest::replay_fuzz_inputs("fuzz_body_fit_maps", [](const QByteArray& bytes) {
        fuzz_body_fit_maps_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    });
    ZDataPath::set_app_folder_path(saved);
    EXPECT_GE(files, 10);
}
