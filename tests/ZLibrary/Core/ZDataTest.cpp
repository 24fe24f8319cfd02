#include "ZLibrary/Core/ZData.h"

#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/ZLibrary/Core/RStreamTestHelpers.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using rstest::bytes;
using rstest::to_vector;

namespace {

ZData ten_bytes()
{
    return bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
}

}  // namespace

TEST(ZData, DefaultIsEmptyAndNotOwning)
{
    ZData d;
    EXPECT_EQ(d.inq_data(), nullptr);
    EXPECT_EQ(d.inq_nbytes(), 0);
    EXPECT_EQ(d.inq_capacity(), 0);
    EXPECT_FALSE(d.inq_owns_data());
}

TEST(ZData, SizedBufferOwnsExactlyThatMuch)
{
    ZData d(17);
    EXPECT_TRUE(d.inq_owns_data());
    EXPECT_EQ(d.inq_nbytes(), 17);
    EXPECT_EQ(d.inq_capacity(), 17);
    ASSERT_NE(d.inq_data(), nullptr);
}

TEST(ZData, NegativeSizeIsReportedAndGivesEmpty)
{
    rstest::WarningRecorder rec;
    ZData d(-5);
    EXPECT_EQ(d.inq_nbytes(), 0);
    EXPECT_EQ(rec.reports.size(), 1u);
}

TEST(ZData, CopyIsOwningExactFit)
{
    ZData src;
    for (int i = 0; i < 10; ++i)
        src.append(static_cast<unsigned char>(i));
    ASSERT_EQ(src.inq_capacity(), 256);
    ZData copy(src);
    EXPECT_TRUE(copy.inq_owns_data());
    EXPECT_EQ(copy.inq_nbytes(), 10);
    EXPECT_EQ(copy.inq_capacity(), 10);
    EXPECT_NE(copy.inq_data(), src.inq_data());
    EXPECT_EQ(copy, src);

    ZData empty;
    ZData empty_copy(empty);
    EXPECT_TRUE(empty_copy.inq_owns_data());
    EXPECT_EQ(empty_copy.inq_nbytes(), 0);
}

TEST(ZData, CopyAssignmentAndSelfAssignment)
{
    ZData a = bytes({1, 2, 3});
    ZData b = bytes({9});
    b = a;
    EXPECT_EQ(to_vector(b), (std::vector<int>{1, 2, 3}));
    const unsigned char* before = b.inq_data();
    ZData& self = b;
    b = self;
    EXPECT_EQ(b.inq_data(), before);
    EXPECT_EQ(to_vector(b), (std::vector<int>{1, 2, 3}));
}

struct SubRangeCase
{
    int pos;
    int n;
    std::vector<int> expected;
};

TEST(ZData, SubRangeConstructorClipsToTheSource)
{
    const ZData src = ten_bytes();
    const std::vector<SubRangeCase> cases = {
        {5, -1, {5, 6, 7, 8, 9}},
        {2, 100, {2, 3, 4, 5, 6, 7, 8, 9}},
        {0, 3, {0, 1, 2}},
        {9, 1, {9}},
        {10, 3, {}},
        {12, 1, {}},
        {3, 0, {}},
    };
    for (const auto& c : cases) {
        ZData part(src, c.pos, c.n);
        EXPECT_EQ(to_vector(part), c.expected) << "pos " << c.pos << " n " << c.n;
        if (c.expected.empty()) {
            EXPECT_FALSE(part.inq_owns_data()) << "pos " << c.pos;
            EXPECT_EQ(part.inq_data(), nullptr);
        } else {
            EXPECT_EQ(part.inq_capacity(), part.inq_nbytes());
        }
    }
}

TEST(ZData, SubRangeWithNegativePositionIsRefused)
{
    rstest::WarningRecorder rec;
    const ZData src = ten_bytes();
    ZData part(src, -3, 2);
    EXPECT_EQ(part.inq_nbytes(), 0);
    EXPECT_EQ(rec.reports.size(), 1u);
}

TEST(ZData, MoveLeavesSourceEmpty)
{
    ZData a = ten_bytes();
    const unsigned char* p = a.inq_data();
    ZData b(std::move(a));
    EXPECT_EQ(b.inq_data(), p);
    EXPECT_EQ(b.inq_nbytes(), 10);
    EXPECT_EQ(a.inq_data(), nullptr);
    EXPECT_EQ(a.inq_nbytes(), 0);
    EXPECT_EQ(a.inq_capacity(), 0);
    EXPECT_FALSE(a.inq_owns_data());

    ZData c = bytes({7});
    c = std::move(b);
    EXPECT_EQ(c.inq_data(), p);
    EXPECT_EQ(b.inq_data(), nullptr);

    ZData& self = c;
    c = std::move(self);
    EXPECT_EQ(c.inq_data(), p);
    EXPECT_EQ(c.inq_nbytes(), 10);
}

TEST(ZData, FromTexts)
{
    ZData from_string(ZString("abc"));
    EXPECT_EQ(to_vector(from_string), (std::vector<int>{'a', 'b', 'c'}));
    ZData from_null_string{ZString()};
    EXPECT_EQ(from_null_string.inq_nbytes(), 0);

    ZData from_chars("hello");
    EXPECT_EQ(from_chars.inq_nbytes(), 5);
    ZData from_null(static_cast<const char*>(nullptr));
    EXPECT_EQ(from_null.inq_nbytes(), 0);

    ZData assigned;
    assigned = "xy";
    EXPECT_EQ(to_vector(assigned), (std::vector<int>{'x', 'y'}));
    assigned = ZString("pqr");
    EXPECT_EQ(to_vector(assigned), (std::vector<int>{'p', 'q', 'r'}));
}

TEST(ZData, QByteArrayBothWays)
{
    const QByteArray a("a\0b", 3);
    ZData d(a);
    EXPECT_EQ(to_vector(d), (std::vector<int>{'a', 0, 'b'}));
    const QByteArray back = d;
    EXPECT_EQ(back, a);
    ZData e;
    e = QByteArray("zz");
    EXPECT_EQ(e.inq_nbytes(), 2);
    const QByteArray none = ZData();
    EXPECT_TRUE(none.isEmpty());
}

struct GrowthCase
{
    int start_bytes;  // a full buffer of this size (0: empty)
    int append;
    int expected_capacity;
};

TEST(ZData, AppendGrowthRule)
{
    const std::vector<GrowthCase> cases = {
        {0, 1, 256}, {0, 300, 300}, {1000, 1, 2000}, {100, 50, 356}, {10, 1000, 1010}, {256, 1, 512},
    };
    for (const auto& c : cases) {
        ZData d;
        if (c.start_bytes > 0)
            d = ZData(c.start_bytes);
        std::vector<unsigned char> extra(static_cast<size_t>(c.append), 0x5A);
        if (c.append == 1)
            d.append(static_cast<unsigned char>(0x5A));
        else
            d.append(extra.data(), c.append);
        EXPECT_EQ(d.inq_capacity(), c.expected_capacity) << c.start_bytes << " + " << c.append;
        EXPECT_EQ(d.inq_nbytes(), c.start_bytes + c.append);
        EXPECT_TRUE(d.inq_owns_data());
    }
}

TEST(ZData, AppendsWithinCapacityKeepTheStorage)
{
    ZData d;
    d.append(static_cast<unsigned char>(1));
    const unsigned char* p = d.inq_data();
    for (int i = 0; i < 255; ++i)
        d.append(static_cast<unsigned char>(i));
    EXPECT_EQ(d.inq_data(), p);
    EXPECT_EQ(d.inq_nbytes(), 256);
    d.append(static_cast<unsigned char>(7));
    EXPECT_NE(d.inq_data(), p);
    EXPECT_EQ(d.inq_capacity(), 512);
    EXPECT_EQ(d.inq_data()[0], 1);
    EXPECT_EQ(d.inq_data()[255], 254);
    EXPECT_EQ(d.inq_data()[256], 7);
}

TEST(ZData, AppendOfItselfDoublesTheContent)
{
    ZData d = bytes({1, 2, 3});
    d.append(d);
    EXPECT_EQ(to_vector(d), (std::vector<int>{1, 2, 3, 1, 2, 3}));
    ZData full = ten_bytes();
    ZData exact(full);  // capacity 10: the append must grow
    exact.append(exact, 8, -1);
    EXPECT_EQ(exact.inq_nbytes(), 12);
    EXPECT_EQ(exact.inq_data()[10], 8);
    EXPECT_EQ(exact.inq_data()[11], 9);
}

TEST(ZData, AppendVariants)
{
    const ZData src = ten_bytes();
    ZData d;
    d.append(src, 7, 10);
    EXPECT_EQ(to_vector(d), (std::vector<int>{7, 8, 9}));
    d.append(src, 10, 5);  // nothing available
    d.append(src, 0, 0);
    EXPECT_EQ(d.inq_nbytes(), 3);
    d.append(ZString("A"));
    d += ZString("B");
    d += "C";
    d += static_cast<const char*>(nullptr);
    d += QByteArray("D");
    d += bytes({0xFF});
    EXPECT_EQ(to_vector(d), (std::vector<int>{7, 8, 9, 'A', 'B', 'C', 'D', 0xFF}));
    EXPECT_TRUE(d.append(static_cast<const unsigned char*>(nullptr), 4));
    EXPECT_EQ(d.inq_nbytes(), 8);
}

TEST(ZData, ReferringBufferWritesInPlaceUntilItOverflows)
{
    unsigned char memory[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ZData d(memory, 8, true);
    EXPECT_FALSE(d.inq_owns_data());
    EXPECT_EQ(d.inq_data(), memory);
    d.truncate(2);
    d.append(static_cast<unsigned char>(42));
    EXPECT_EQ(memory[2], 42);  // the fit went into the referred memory
    EXPECT_EQ(d.inq_data(), memory);

    const unsigned char more[10] = {0};
    d.append(more, 10);  // no longer fits: the content moves out
    EXPECT_TRUE(d.inq_owns_data());
    EXPECT_NE(d.inq_data(), memory);
    EXPECT_EQ(d.inq_nbytes(), 13);
    EXPECT_EQ(d.inq_data()[2], 42);
    d.inq_data()[0] = 99;
    EXPECT_EQ(memory[0], 1);
    EXPECT_EQ(memory[3], 4);
}

TEST(ZData, CopyIntoReferringBufferLeavesReferredMemoryAlone)
{
    unsigned char* memory = new unsigned char[4]{9, 8, 7, 6};
    {
        ZData d;
        d.init_reference(memory, 4);
        d = bytes({1, 2});
        EXPECT_TRUE(d.inq_owns_data());
        EXPECT_EQ(to_vector(d), (std::vector<int>{1, 2}));
    }
    EXPECT_EQ(memory[0], 9);
    EXPECT_EQ(memory[3], 6);
    delete[] memory;  // still ours: ASan would report a double release
}

TEST(ZData, ExtractData)
{
    ZData owning = bytes({1, 2, 3});
    const unsigned char* p = owning.inq_data();
    unsigned char* taken = owning.extract_data();
    EXPECT_EQ(taken, p);
    EXPECT_EQ(owning.inq_data(), nullptr);
    EXPECT_EQ(owning.inq_nbytes(), 0);
    EXPECT_FALSE(owning.inq_owns_data());
    delete[] taken;

    unsigned char memory[3] = {4, 5, 6};
    ZData referring(memory, 3, true);
    unsigned char* copy = referring.extract_data();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, memory);
    EXPECT_EQ(copy[0], 4);
    EXPECT_EQ(copy[2], 6);
    EXPECT_EQ(memory[1], 5);
    EXPECT_EQ(referring.inq_data(), nullptr);
    delete[] copy;

    ZData empty;
    EXPECT_EQ(empty.extract_data(), nullptr);
}

TEST(ZData, HandoverAndMoveDataFrom)
{
    unsigned char* block = new unsigned char[3]{1, 2, 3};
    ZData d;
    d.init_handover(block, 3);
    EXPECT_TRUE(d.inq_owns_data());
    EXPECT_EQ(d.inq_data(), block);
    EXPECT_EQ(d.inq_nbytes(), 3);

    ZData e = bytes({9, 9});
    e.move_data_from(&d);
    EXPECT_EQ(e.inq_data(), block);
    EXPECT_TRUE(e.inq_owns_data());
    EXPECT_EQ(d.inq_data(), nullptr);
    EXPECT_EQ(d.inq_nbytes(), 0);
    EXPECT_EQ(d.inq_capacity(), 0);
    EXPECT_FALSE(d.inq_owns_data());
}

TEST(ZData, ResizeKeepsThePrefix)
{
    ZData d = ten_bytes();
    d.resize(4);
    EXPECT_EQ(to_vector(d), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(d.inq_capacity(), 4);
    d.resize(6);
    EXPECT_EQ(d.inq_nbytes(), 6);
    EXPECT_EQ(d.inq_data()[3], 3);

    unsigned char memory[5] = {1, 2, 3, 4, 5};
    ZData ref(memory, 5, true);
    ref.resize(5);  // same count and capacity: stays a reference
    EXPECT_EQ(ref.inq_data(), memory);
    EXPECT_FALSE(ref.inq_owns_data());
    ref.resize(3);
    EXPECT_TRUE(ref.inq_owns_data());
    EXPECT_NE(ref.inq_data(), memory);
    EXPECT_EQ(to_vector(ref), (std::vector<int>{1, 2, 3}));

    ZData spare;
    spare.append(static_cast<unsigned char>(1));  // 1 byte in 256
    spare.resize(1);
    EXPECT_EQ(spare.inq_capacity(), 1);
}

TEST(ZData, TruncateEmptySetZero)
{
    const ZData src = ten_bytes();
    ZData d(src);  // exact fit: capacity 10
    const unsigned char* p = d.inq_data();
    d.truncate(20);
    EXPECT_EQ(d.inq_nbytes(), 10);
    d.truncate(6);
    EXPECT_EQ(d.inq_nbytes(), 6);
    EXPECT_EQ(d.inq_capacity(), 10);
    d.set_zero();
    EXPECT_EQ(to_vector(d), (std::vector<int>(6, 0)));
    d.empty_data();
    EXPECT_EQ(d.inq_nbytes(), 0);
    EXPECT_EQ(d.inq_data(), p);
    EXPECT_EQ(d.inq_capacity(), 10);
}

TEST(ZData, DynamicResizeAlwaysReallocates)
{
    ZData d = bytes({1, 2});
    ZData exact(d);
    const unsigned char* p = exact.inq_data();
    exact.dynamic_resize(1);
    EXPECT_NE(exact.inq_data(), p);
    EXPECT_EQ(exact.inq_capacity(), 2 + 256);
    EXPECT_EQ(to_vector(exact), (std::vector<int>{1, 2}));
    exact.dynamic_resize(1000);
    EXPECT_EQ(exact.inq_capacity(), 258 + 1000);
    exact.dynamic_resize(0);
    EXPECT_EQ(exact.inq_capacity(), 2 * 1258);
}

TEST(ZData, IncrementNbytesStaysInsideReservedRoom)
{
    ZData d;
    d.dynamic_resize(10);  // 256 bytes of room
    std::memset(d.inq_data(), 7, 5);
    EXPECT_TRUE(d.increment_nbytes(5));
    EXPECT_EQ(d.inq_nbytes(), 5);
    EXPECT_TRUE(d.increment_nbytes(251));
    EXPECT_EQ(d.inq_nbytes(), 256);

    rstest::WarningRecorder rec;
    EXPECT_FALSE(d.increment_nbytes(1));
    EXPECT_EQ(d.inq_nbytes(), 256);  // never beyond the storage
    EXPECT_EQ(rec.reports.size(), 1u);
    ZData copy(d);  // would read past the storage otherwise
    EXPECT_EQ(copy.inq_nbytes(), 256);
}

struct CompareCase
{
    const char* a;
    const char* b;
    int n;
    bool expected;
};

TEST(ZData, EqualityAndPrefixComparison)
{
    EXPECT_TRUE(ZData("abc") == ZData("abc"));
    EXPECT_FALSE(ZData("abc") == ZData("abd"));
    EXPECT_FALSE(ZData("abc") == ZData("abcd"));
    EXPECT_TRUE(ZData() == ZData(0));
    const std::vector<CompareCase> cases = {
        {"abcdef", "abcxyz", 4, false}, {"abcdef", "abcxyz", 3, true}, {"abc", "abc", 10, true},
        {"abc", "abcd", 10, false},     {"abc", "xyz", 0, true},       {"abc", "xyz", -2, true},
        {"", "", 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZData(c.a).ncmp(ZData(c.b), c.n), c.expected) << c.a << " / " << c.b << " / " << c.n;
}

TEST(ZData, StoreWritesCountAndBytes)
{
    ZData out;
    {
        ZWMemory w(&out);
        bytes({0xAA, 0xBB, 0xCC}).store(w);
        ZData().store(w);
    }
    EXPECT_EQ(to_vector(out), (std::vector<int>{0, 0, 0, 3, 0xAA, 0xBB, 0xCC, 0, 0, 0, 0}));
}

TEST(ZData, LoadReadsAStoredBufferBack)
{
    ZData stored;
    {
        ZWMemory w(&stored);
        rstest::text_bytes("payload").store(w);
        ZData().store(w);
    }
    ZRMemory r(stored);
    ZData a, b = bytes({1});
    EXPECT_TRUE(a.load(r));
    EXPECT_EQ(a, rstest::text_bytes("payload"));
    EXPECT_TRUE(b.load(r));
    EXPECT_EQ(b.inq_nbytes(), 0);
    EXPECT_TRUE(r.is_good());
    EXPECT_TRUE(r.inq_at_eos());
}

struct RefusedCount
{
    std::vector<int> head;
    const char* what;
};

TEST(ZData, LoadRefusesImpossibleCountsBeforeAllocating)
{
    // Counts: 10,000,000; -1; INT_MIN; 5 with only 2 bytes behind it.
    const std::vector<RefusedCount> cases = {
        {{0x00, 0x98, 0x96, 0x80}, "above the limit"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, "negative"},
        {{0x80, 0x00, 0x00, 0x00}, "most negative"},
        {{0x00, 0x00, 0x00, 0x05, 'a', 'b'}, "more than the data holds"},
    };
    for (const auto& c : cases) {
        ZData src;
        for (int b : c.head)
            src.append(static_cast<unsigned char>(b));
        src.append(static_cast<unsigned char>('z'));
        ZRMemory r(src);
        ZData target = bytes({1, 2, 3});
        const unsigned char* p = target.inq_data();
        EXPECT_FALSE(target.load(r)) << c.what;
        EXPECT_EQ(target.inq_data(), p) << c.what;
        EXPECT_EQ(to_vector(target), (std::vector<int>{1, 2, 3})) << c.what;
        EXPECT_EQ(r.inq_offset(), 4) << c.what;  // nothing read past the count
    }
}

TEST(ZData, LoadAcceptsTheLargestCount)
{
    const int n = ZData::s_max_load_nbytes;
    ASSERT_EQ(n, 9999999);
    ZData src(4 + n);
    src.set_zero();
    src.inq_data()[1] = 0x98;
    src.inq_data()[2] = 0x96;
    src.inq_data()[3] = 0x7F;
    src.inq_data()[4 + n - 1] = 0x33;
    ZRMemory r(src);
    ZData target;
    EXPECT_TRUE(target.load(r));
    EXPECT_EQ(target.inq_nbytes(), n);
    EXPECT_EQ(target.inq_data()[n - 1], 0x33);
}

TEST(ZData, LoadOfTruncatedDataFailsAtEveryLength)
{
    const ZData full = bytes({0, 0, 0, 3, 'x', 'y', 'z'});
    for (int len = 0; len < full.inq_nbytes(); ++len) {
        const ZData cut(full, 0, len);
        for (int chunk = 1; chunk <= 3; ++chunk) {
            auto parts = rstest::split(cut, chunk);
            ZRMemory r;
            for (const auto& p : parts)
                r.add_data(p.get());
            ZData target;
            EXPECT_FALSE(target.load(r)) << "length " << len << " chunk " << chunk;
            EXPECT_EQ(r.inq_state(), rstreamerr_eos) << "length " << len << " chunk " << chunk;
        }
    }
    ZRMemory r(full);
    ZData target;
    EXPECT_TRUE(target.load(r));
    EXPECT_EQ(to_vector(target), (std::vector<int>{'x', 'y', 'z'}));
}

TEST(ZData, InitCopy)
{
    ZData d;
    EXPECT_TRUE(d.init_copy(nullptr, 12));  // allocation only
    EXPECT_TRUE(d.inq_owns_data());
    EXPECT_EQ(d.inq_nbytes(), 12);
    EXPECT_EQ(d.inq_capacity(), 12);

    ZData own = ten_bytes();
    own.init_copy(own.inq_data() + 6, 3);  // from its own storage
    EXPECT_EQ(to_vector(own), (std::vector<int>{6, 7, 8}));

    unsigned char memory[2] = {1, 2};
    ZData ref(memory, 2, true);
    ref.init_copy(memory, 2);
    EXPECT_TRUE(ref.inq_owns_data());
    EXPECT_NE(ref.inq_data(), memory);
    EXPECT_EQ(to_vector(ref), (std::vector<int>{1, 2}));
}

TEST(ZData, ReferenceWithoutCopy)
{
    unsigned char memory[3] = {1, 2, 3};
    ZData copy(memory, 3, false);
    EXPECT_TRUE(copy.inq_owns_data());
    EXPECT_NE(copy.inq_data(), memory);
    ZData ref;
    ref.init_reference(memory, 3);
    memory[1] = 20;
    EXPECT_EQ(ref.inq_data()[1], 20);
    EXPECT_EQ(copy.inq_data()[1], 2);
    ref.clear();
    EXPECT_EQ(ref.inq_data(), nullptr);
    EXPECT_EQ(memory[0], 1);
}
