// The seeds of the project round-trip harness (streams our writer made,
// with their picture: one and two persons, a smoothing record, a stored
// "EDIT_BACKGROUND", a current person of -1, offsets past their count) and
// every finding kept so far: each is read, saved, read again and saved
// again, by the stream reader and by the session's whole opener, and the
// two saves must be the same file; an inconsistency aborts.
#include "fuzz/fuzz_project_round_trip.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/Source/Session/SessionTestSupport.h"

#include <gtest/gtest.h>

namespace {

int replay(bool through_opener)
{
    sessiontest::SessionFixture s;
    visiontest::Messages quiet;
    return visiontest::replay_fuzz_inputs("fuzz_project_round_trip", [&](const QByteArray& bytes) {
        fuzz_project_round_trip_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()), s.main(),
                                    s.dir.path(), through_opener);
    });
}

}  // namespace

TEST(KYBodySessionRoundTripFuzzCorpus, ReadSavedReadAndSavedAgainIsTheSameFile)
{
    EXPECT_GE(replay(false), 6);
}

TEST(KYBodySessionRoundTripFuzzCorpus, OpenedSavedOpenedAndSavedAgainIsTheSameFile)
{
    EXPECT_GE(replay(true), 6);
}
