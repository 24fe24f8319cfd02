#include "ZLibrary/Core/ZScramble2.h"
#include "ZLibrary/Core/ZData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> sample(int n)
{
    std::vector<unsigned char> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<unsigned char>((i * 37 + 11) & 0xff);
    return v;
}

}  // namespace

TEST(ZScramble2Test, KeystreamIsTheGeneratorsByteSequence)
{
    std::vector<unsigned char> zeros(10, 0);
    ZScramble2 s(1);
    s.scramble(zeros.data(), static_cast<int>(zeros.size()));
    ZRandom r(1);
    for (unsigned char b : zeros)
        EXPECT_EQ(b, r.get_rand8());
    EXPECT_EQ(zeros[0], 167);
    EXPECT_EQ(zeros[1], 65);
    EXPECT_EQ(zeros[2], 0);
    EXPECT_EQ(zeros[3], 0xF1);
}

TEST(ZScramble2Test, SameSeedRestoresTheData)
{
    const std::vector<unsigned char> plain = sample(1000);
    std::vector<unsigned char> buf = plain;
    ZScramble2 writer(20190704);
    writer.scramble(buf.data(), static_cast<int>(buf.size()));
    int changed = 0;
    for (size_t i = 0; i < buf.size(); ++i)
        changed += buf[i] != plain[i];
    EXPECT_GT(changed, 900);

    ZScramble2 reader(20190704);
    reader.scramble(buf.data(), static_cast<int>(buf.size()));
    EXPECT_EQ(buf, plain);

    std::vector<unsigned char> other = plain;
    ZScramble2 wrong(20190705);
    writer.set_seed(20190704);
    writer.scramble(other.data(), static_cast<int>(other.size()));
    wrong.scramble(other.data(), static_cast<int>(other.size()));
    EXPECT_NE(other, plain);
}

TEST(ZScramble2Test, KeystreamContinuesAcrossCalls)
{
    const std::vector<unsigned char> plain = sample(101);
    std::vector<unsigned char> whole = plain;
    ZScramble2 one(555);
    one.scramble(whole.data(), 101);

    std::vector<unsigned char> parts = plain;
    ZScramble2 split(555);
    split.scramble(parts.data(), 1);
    split.scramble(parts.data() + 1, 49);
    split.scramble(parts.data() + 50, 0);
    split.scramble(parts.data() + 50, 51);
    EXPECT_EQ(parts, whole);
}

TEST(ZScramble2Test, BuffersAndEmptyInput)
{
    const std::vector<unsigned char> plain = sample(64);
    ZData data(plain.data(), 64);
    ZScramble2 a(9);
    a.scramble(&data);
    std::vector<unsigned char> raw = plain;
    ZScramble2 b(9);
    b.scramble(raw.data(), 64);
    ASSERT_EQ(data.inq_nbytes(), 64);
    EXPECT_EQ(std::memcmp(data.inq_data(), raw.data(), 64), 0);

    // Nothing to do: the keystream does not move.
    ZScramble2 c(9);
    c.scramble(static_cast<ZData*>(nullptr));
    c.scramble(nullptr, 10);
    c.scramble(raw.data(), -3);
    ZData empty;
    c.scramble(&empty);
    std::vector<unsigned char> again = plain;
    c.scramble(again.data(), 64);
    EXPECT_EQ(again, raw);
}

TEST(ZScramble2Test, EffectiveSeedRebuildsTheKeystream)
{
    ZScramble2 fixed(static_cast<int>(0x80000021u));
    EXPECT_EQ(fixed.inq_seed(), 0x21);

    ZScramble2 clock(0);
    const int seed = clock.inq_seed();
    EXPECT_NE(seed, 0);
    const std::vector<unsigned char> plain = sample(40);
    std::vector<unsigned char> buf = plain;
    clock.scramble(buf.data(), 40);
    ZScramble2 reader(seed);
    reader.scramble(buf.data(), 40);
    EXPECT_EQ(buf, plain);

    EXPECT_EQ(clock.set_seed(77), 77);
    EXPECT_EQ(clock.inq_seed(), 77);
    std::vector<unsigned char> x(5, 0);
    clock.scramble(x.data(), 5);
    std::vector<unsigned char> y(5, 0);
    ZScramble2(77).scramble(y.data(), 5);
    EXPECT_EQ(x, y);
}
