// The seeds of the configuration-reply fuzz harness, and every finding kept
// so far, go through the sender's reply parser on every test run; an
// inconsistency aborts. Seeds named good are accepted, those named bad
// refused (their bodies were written with Python, one byte choosing the
// site first).
#include "fuzz/fuzz_session_config_reply.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(KYBodySessionSenderFuzzCorpus, SeedsAndFindingsParseSafely)
{
    visiontest::Messages quiet;
    const int files = visiontest::replay_fuzz_inputs("fuzz_session_config_reply", [](const QByteArray& bytes) {
        fuzz_session_config_reply_one(visiontest::fuzz_bytes(bytes), static_cast<size_t>(bytes.size()));
    });
    EXPECT_GE(files, 11);
}

TEST(KYBodySessionSenderFuzzCorpus, GoodSeedsAreAcceptedAndBadOnesRefused)
{
    visiontest::Messages quiet;
    int good = 0, bad = 0;
    for (const std::string& file : kytest::files_in(kytest::source_dir() + "/fuzz/corpus/fuzz_session_config_reply"))
    {
        const std::string name = file.substr(file.find_last_of('/') + 1);
        SCOPED_TRACE(name);
        const QByteArray bytes = visiontest::file_bytes(file);
        ASSERT_FALSE(bytes.isEmpty());
        const QUrl site((bytes[0] & 1) ? QStringLiteral("http://127.0.0.1:8080/config/sessiondatasender/")
                                       : QStringLiteral("https://kelvary.example/config/sessiondatasender/"));
        QString endpoint;
        bool enabled = false;
        const bool ok = KYBodySessionInfoSender::parse_configuration(bytes.mid(1), site, &endpoint, &enabled);
        if (name.rfind("good_", 0) == 0)
        {
            EXPECT_TRUE(ok);
            ++good;
        }
        else if (name.rfind("bad_", 0) == 0)
        {
            EXPECT_FALSE(ok);
            ++bad;
        }
    }
    EXPECT_EQ(good, 3);
    EXPECT_EQ(bad, 8);
}
