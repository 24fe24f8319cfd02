// The seeds and findings of fuzz_curve_streams, then random and mutated byte
// strings, through the harness's checks (which abort on a violation).
#include "fuzz/fuzz_curve_streams.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <random>

TEST(CurveFuzzCorpus, SeedsFindingsAndRandomBytes)
{
    visiontest::Messages quiet;
    int files = 0;
    std::vector<QByteArray> seeds;
    for (const std::string sub : {"/fuzz/corpus/", "/fuzz/findings/"})
        for (const std::string& path : kytest::files_in(kytest::source_dir() + sub + "fuzz_curve_streams")) {
            SCOPED_TRACE(path);
            const QByteArray b = visiontest::file_bytes(path);
            fuzz_curve_streams_one(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size()));
            seeds.push_back(b);
            ++files;
        }
    EXPECT_GE(files, 10);
    std::mt19937 rng(5);
    for (int k = 0; k < 400; ++k) {
        // Half mutated seeds, half random bytes behind a random form byte.
        std::vector<uint8_t> bytes;
        if (k % 2 == 0 && !seeds.empty()) {
            const QByteArray& s = seeds[rng() % seeds.size()];
            bytes.assign(s.begin(), s.end());
            for (int flips = 0; flips < 3 && !bytes.empty(); ++flips)
                bytes[rng() % bytes.size()] = static_cast<uint8_t>(rng());
            bytes.resize(rng() % (bytes.size() + 8));
        } else {
            bytes.resize(1 + rng() % 120);
            for (uint8_t& v : bytes)
                v = static_cast<uint8_t>(rng());
        }
        fuzz_curve_streams_one(bytes.data(), bytes.size());
    }
}
