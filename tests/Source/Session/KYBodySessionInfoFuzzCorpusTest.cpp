// The seeds of the session-data fuzz harness, and every finding kept so
// far, go through the collector's readers on every test run; an
// inconsistency aborts. The seeds were made with Python's struct module
// (big-endian int32 and float32); those named good are accepted, those
// named bad refused.
#include "fuzz/fuzz_session_info.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <string>

namespace {

std::string corpus_dir()
{
    return kytest::source_dir() + "/fuzz/corpus/fuzz_session_info";
}

// Whether the seed's reader (chosen by its first byte) accepts the rest.
bool accepted(const QByteArray& bytes, KYBodySessionInfo* info)
{
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.constData()) + 1, bytes.size() - 1);
    ZRMemory in(data);
    if (bytes[0] & 1)
    {
        KYBodySessionInfoCommand c;
        return c.read_from_stream(in);
    }
    return info->read_command_data(in);
}

}  // namespace

TEST(KYBodySessionInfoFuzzCorpus, SeedsAndFindingsReadSafely)
{
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_session_info", [](const QByteArray& bytes) {
        fuzz_session_info_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    });
    EXPECT_GE(files, 8);
}

TEST(KYBodySessionInfoFuzzCorpus, GoodSeedsAreAcceptedAndBadOnesRefused)
{
    visiontest::Messages quiet;
    int good = 0, bad = 0;
    for (const std::string& file : kytest::files_in(corpus_dir()))
    {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        SCOPED_TRACE(name);
        const QByteArray bytes = visiontest::file_bytes(file);
        ASSERT_FALSE(bytes.isEmpty());
        KYBodySessionInfo info(nullptr);
        if (name.rfind("good_", 0) == 0)
        {
            EXPECT_TRUE(accepted(bytes, &info));
            ++good;
        }
        else if (name.rfind("bad_", 0) == 0)
        {
            EXPECT_FALSE(accepted(bytes, &info));
            ++bad;
        }
        if (name == "good_work")
        {
            // The fifty slider reports, the face slider, the slider again.
            ASSERT_EQ(info.inq_commands().size(), 3u);
            EXPECT_EQ(info.inq_commands()[0].repeat_count, 50);
            EXPECT_EQ(info.get_param(info.inq_commands()[0], "SliderVal"), 25.0);
            EXPECT_EQ(info.get_param(info.inq_commands()[1], "value"), 0.25);
            EXPECT_EQ(info.inq_commands()[2].repeat_count, 1);
        }
    }
    EXPECT_EQ(good, 4);
    EXPECT_EQ(bad, 4);
}
