// The seeds of the hair network harness, and every finding kept, go through
// the network reader on every test run; an inconsistency aborts. The seeds
// are small: bad_no_weights is the whole stack of a network never set up
// (every tensor empty: refused for its empty weights), bad_cut the first 3000 bytes of a random network.
// A whole random network (2.8 MB, too large for a seed) and damaged copies
// of it go through the same check here.
#include "fuzz/fuzz_hair_net.h"

#include "tests/HLXVisionLib/FuzzCorpusReplay.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string construction_error(const std::string& path)
{
    try {
        HLXFaceLib::HairNetInstance net{HLXVisionLib::VString(path)};
    } catch (const HLXVisionLib::VException& e) {
        return e.what();
    }
    return std::string();
}

}  // namespace

TEST(HairNetFuzzCorpus, SeedsAndFindingsReadSafely)
{
    const int files = visiontest::replay_fuzz_inputs_through_file("fuzz_hair_net", fuzz_hair_net_one);
    EXPECT_GE(files, 2);
    const std::string folder = kytest::source_dir() + "/fuzz/corpus/fuzz_hair_net/";
    EXPECT_NE(construction_error(folder + "bad_no_weights.net").find("holds no weights of the stack's size"), std::string::npos);
    EXPECT_NE(construction_error(folder + "bad_cut.net").find("not the hair network's layers"), std::string::npos);
}

TEST(HairNetFuzzCorpus, DamagedNetworksReadSafely)
{
    kytest::ScratchDir dir;
    const std::string good = dir.file("good.net");
    HLXFaceLib::HairNetInstance::s_write_random_network(HLXVisionLib::VString(good), 21);
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 2000000u);
    const std::string path = dir.file("input.net");
    auto one = [&](const std::string& b) {
        fuzz_hair_net_one(reinterpret_cast<const uint8_t*>(b.data()), b.size(), path);
    };
    one(bytes);
    EXPECT_EQ(construction_error(path), "");
    // Cut anywhere in the header, or near the end.
    for (std::size_t n : {1u, 10u, 100u, 500u, 1000u, 1100u, 5000u})
        one(bytes.substr(0, n));
    one(bytes.substr(0, bytes.size() - 4));
    // Header bytes set to the largest sizes: a size byte of eight and 0x7f.
    for (std::size_t at = 0; at < 1100; at += 37) {
        std::string b = bytes;
        b[at] = static_cast<char>(0x08);
        for (std::size_t k = 1; k <= 8 && at + k < b.size(); ++k)
            b[at + k] = static_cast<char>(0x7f);
        one(b);
    }
}
