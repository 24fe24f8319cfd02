#include "ZLibrary/Core/ZScramble3.h"
#include "ZLibrary/Core/ZData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<unsigned char> random_bytes(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<unsigned char> v(static_cast<size_t>(n));
    for (auto& b : v)
        b = static_cast<unsigned char>(gen() & 0xff);
    return v;
}

}  // namespace

// The scrambled form of installed data files: these bytes must never change.
TEST(ZScramble3Test, FixedFormatCheckValue)
{
    const char* plain = "Kelvary scramble";
    std::vector<unsigned char> buf(plain, plain + 16);
    ZScramble3 s;
    s.scramble(buf.data(), 16);
    const std::vector<unsigned char> expected = {0x11, 0x87, 0x5b, 0x4a, 0x92, 0x4e, 0xbf, 0xe5,
                                                 0x0b, 0x3d, 0xd7, 0x19, 0x88, 0x1e, 0xd1, 0xa1};
    EXPECT_EQ(buf, expected);
    EXPECT_EQ(s.inq_state(), 64967);

    ZScramble3 d;
    d.descramble(buf.data(), 16);
    EXPECT_EQ(std::memcmp(buf.data(), plain, 16), 0);
}

TEST(ZScramble3Test, DescrambleUndoesScrambleWhateverTheSplit)
{
    const std::vector<unsigned char> plain = random_bytes(5000, 1);
    std::vector<unsigned char> once = plain;
    ZScramble3 a;
    a.scramble(once.data(), 5000);

    int changed = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        changed += once[i] != plain[i];
    EXPECT_GT(changed, 4800);

    std::vector<unsigned char> pieces = plain;
    ZScramble3 b;
    b.scramble(pieces.data(), 1);
    b.scramble(pieces.data() + 1, 2000);
    b.scramble(pieces.data() + 2001, 0);
    b.scramble(pieces.data() + 2001, 2999);
    EXPECT_EQ(pieces, once);
    EXPECT_EQ(a.inq_state(), b.inq_state());

    ZScramble3 c;
    c.descramble(once.data(), 3000);
    c.descramble(once.data() + 3000, 7);
    c.descramble(once.data() + 3007, 1993);
    EXPECT_EQ(once, plain);
}

TEST(ZScramble3Test, ChangeOnlyAffectsLaterBytes)
{
    const std::vector<unsigned char> plain = random_bytes(300, 2);
    std::vector<unsigned char> x = plain;
    std::vector<unsigned char> y = plain;
    y[120] ^= 0x01;
    ZScramble3().scramble(x.data(), 300);
    ZScramble3().scramble(y.data(), 300);
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(x[static_cast<size_t>(i)], y[static_cast<size_t>(i)]) << i;
    EXPECT_NE(x[120], y[120]);
    int later = 0;
    for (int i = 121; i < 300; ++i)
        later += x[static_cast<size_t>(i)] != y[static_cast<size_t>(i)];
    EXPECT_GT(later, 150);
}

TEST(ZScramble3Test, ResetAndStateCarryOver)
{
    const std::vector<unsigned char> plain = random_bytes(64, 3);
    ZScramble3 s;
    std::vector<unsigned char> first = plain;
    s.scramble(first.data(), 64);
    std::vector<unsigned char> second = plain;
    s.scramble(second.data(), 64);
    EXPECT_NE(first, second);   // the state carried over
    s.reset();
    std::vector<unsigned char> third = plain;
    s.scramble(third.data(), 64);
    EXPECT_EQ(third, first);
    EXPECT_EQ(ZScramble3().inq_state(), 0x5a);
}

TEST(ZScramble3Test, ConstantDataDoesNotGiveAConstantKey)
{
    std::vector<unsigned char> zeros(4096, 0);
    ZScramble3().scramble(zeros.data(), 4096);
    int counts[256] = {};
    for (unsigned char b : zeros)
        ++counts[b];
    int used = 0;
    for (int c : counts)
        used += c > 0;
    EXPECT_GT(used, 200);
}

TEST(ZScramble3Test, BuffersAndEmptyInput)
{
    const std::vector<unsigned char> plain = random_bytes(100, 4);
    ZData data(plain.data(), 100);
    ZScramble3 s;
    s.scramble(&data);
    std::vector<unsigned char> raw = plain;
    ZScramble3().scramble(raw.data(), 100);
    EXPECT_EQ(std::memcmp(data.inq_data(), raw.data(), 100), 0);
    ZScramble3 d;
    d.descramble(&data);
    EXPECT_EQ(std::memcmp(data.inq_data(), plain.data(), 100), 0);

    ZScramble3 idle;
    idle.scramble(static_cast<ZData*>(nullptr));
    idle.descramble(static_cast<ZData*>(nullptr));
    idle.scramble(raw.data(), 0);
    idle.descramble(raw.data(), -1);
    idle.scramble(nullptr, 5);
    ZData empty;
    idle.scramble(&empty);
    EXPECT_EQ(idle.inq_state(), ZScramble3().inq_state());
}
