/*
 * Checks reading from memory held in separate ZData chunks, which ZRMemory presents as one
 * continuous stream without owning them. Chunks are added in order, and offsets, line numbers and
 * remaining byte counts run across their edges. ZRMemoryPos records a place in one particular
 * stream; it can be advanced on its own, compared, and handed back to seek. A failed state
 * outlasts any such seek.
 */
#include "ZLibrary/Core/ZRMemory.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemoryPos.h"
#include "tests/ZLibrary/Core/RStreamTestHelpers.h"

#include <gtest/gtest.h>

#include <vector>

using rstest::bytes;
using rstest::to_vector;

TEST(ZRMemory, ReadsChunksInOrderSkippingEmptyOnes)
{
    const ZData a = bytes({1, 2}), empty, b = bytes({3, 4});
    ZRMemory r;
    r.add_data(&a);
    r.add_data(&empty);
    r.add_data(&b);
    EXPECT_EQ(r.inq_nbytes_left(), 4);
    EXPECT_TRUE(r.inq_has_nbytes(4));
    // Asking for more than there is merely answers false; the reads below still succeed, so the
    // query does not put the stream into a failed state.
    EXPECT_FALSE(r.inq_has_nbytes(5));
    std::vector<int> got;
    unsigned char c;
    while (r.get(&c)) {
        got.push_back(c);
        EXPECT_EQ(r.inq_nbytes_left(), 4 - static_cast<int>(got.size()));
    }
    EXPECT_EQ(got, (std::vector<int>{1, 2, 3, 4}));
    // The get that ended the loop failed and did not move the offset.
    EXPECT_EQ(r.inq_offset(), 4);
}

TEST(ZRMemory, EmptyStream)
{
    ZRMemory r;
    EXPECT_EQ(r.inq_nbytes_left(), 0);
    EXPECT_TRUE(r.inq_has_nbytes(0));
    EXPECT_TRUE(r.inq_at_eos());
    unsigned char c;
    EXPECT_FALSE(r.get(&c));
    // Being at the end and having failed are separate: inq_at_eos was already true above, while
    // the eos state is recorded by a read that finds nothing.
    EXPECT_EQ(r.inq_state(), rstreamerr_eos);
}

TEST(ZRMemory, NeverCopiesOrFreesItsChunks)
{
    ZData d = bytes({5, 6, 7});
    {
        ZRMemory r(d);
        unsigned char c;
        r.get(&c);
        d.inq_data()[1] = 60;  // the stream reads the caller's bytes
        r.get(&c);
        EXPECT_EQ(c, 60);
    }
    // The stream is destroyed by now, and the caller's buffer is still whole with its edit in
    // place.
    EXPECT_EQ(to_vector(d), (std::vector<int>{5, 60, 7}));
}

TEST(ZRMemory, ExtractDataTakesTheRest)
{
    const ZData a = bytes({1, 2, 3}), b = bytes({4, 5});
    ZRMemory r;
    r.add_data(a);
    r.add_data(b);
    unsigned char c;
    r.get(&c);
    // Seven bytes of old content, more than the four that remain in the stream, show that the
    // target is replaced and shrunk rather than appended to or partly overwritten.
    ZData rest = bytes({9, 9, 9, 9, 9, 9, 9});
    r.extract_data(&rest);
    EXPECT_EQ(to_vector(rest), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(r.inq_nbytes_left(), 0);
    EXPECT_EQ(r.inq_offset(), 5);
    EXPECT_TRUE(r.inq_at_eos());
    // Draining the stream this way is a success, so the state stays good even at the end.
    EXPECT_TRUE(r.is_good());

    ZRMemory failed(a);
    // Seeking to a number is not supported here and puts the stream into a failed state;
    // extract_data then empties its target instead of leaving the old byte.
    failed.seek(1);
    ZData none = bytes({1});
    failed.extract_data(&none);
    EXPECT_EQ(none.inq_nbytes(), 0);
}

TEST(ZRMemory, SnapshotAndSeekBack)
{
    const ZData a = bytes({'a', 'b', '\n'}), b = bytes({'c', 'd'});
    ZRMemory r;
    r.add_data(a);
    r.add_data(b);
    r.read_char();
    const ZRMemoryPos mark(r);
    EXPECT_EQ(mark.inq_offset(), 1);
    EXPECT_EQ(r.read_char(), 'b');
    EXPECT_EQ(r.read_char(), '\n');
    EXPECT_EQ(r.read_char(), 'c');
    EXPECT_EQ(r.inq_line(), 1);
    // Goes back from the second chunk into the first, and restores the line count along with the
    // offset.
    r.seek(mark);
    EXPECT_EQ(r.inq_offset(), 1);
    EXPECT_EQ(r.inq_line(), 0);
    EXPECT_EQ(r.inq_nbytes_left(), 4);
    std::vector<int> again;
    unsigned char c;
    while (r.get(&c))
        again.push_back(c);
    EXPECT_EQ(again, (std::vector<int>{'b', '\n', 'c', 'd'}));
}

TEST(ZRMemory, SeekKeepsAFailedStateAndIgnoresForeignSnapshots)
{
    const ZData a = bytes({1, 2, 3});
    ZRMemory r(a), other(a);
    const ZRMemoryPos start(r);
    unsigned char c;
    r.get(&c);
    // The other stream reads the same data, but a snapshot belongs to its stream, not to the
    // bytes. Obeying it would have moved the offset to 0.
    r.seek(ZRMemoryPos(other));
    EXPECT_EQ(r.inq_offset(), 1);  // ignored

    r.skip_nbytes(2);
    EXPECT_FALSE(r.get(&c));
    r.seek(start);
    EXPECT_EQ(r.inq_state(), rstreamerr_eos);
    EXPECT_FALSE(r.get(&c));
}

TEST(ZRMemory, SnapshotAdvanceMatchesReading)
{
    const ZData a = bytes({1, 2}), empty, b = bytes({3, 4, 5}), c = bytes({6});
    // The values cover both ends and the chunk edges at 2 and 5, with the empty chunk also sitting
    // at 2.
    for (int n = 0; n <= 6; ++n) {
        ZRMemory r;
        r.add_data(a);
        r.add_data(empty);
        r.add_data(b);
        r.add_data(c);
        ZRMemoryPos pos(r);
        pos += n;
        EXPECT_EQ(pos.inq_offset(), n);
        ASSERT_TRUE(r.skip_nbytes(n));
        // At n = 2 the place could be described as the end of the first chunk, the empty chunk or
        // the start of the next; both ways of getting there must yield equal snapshots.
        EXPECT_TRUE(pos == ZRMemoryPos(r)) << n;

        // Seeking to an advanced snapshot continues at the same byte.
        ZRMemory s;
        s.add_data(a);
        s.add_data(empty);
        s.add_data(b);
        s.add_data(c);
        ZRMemoryPos jump(s);
        jump += n;
        s.seek(jump);
        // The byte at index n has the value n + 1, so a wrong position shows up directly; at 6
        // there is nothing to peek.
        EXPECT_EQ(s.peek_byte(), n < 6 ? n + 1 : -1) << n;
        EXPECT_EQ(s.inq_nbytes_left(), 6 - n);
    }
}

TEST(ZRMemory, SnapshotCannotMovePastTheEnd)
{
    rstest::WarningRecorder rec;
    const ZData a = bytes({1, 2, 3});
    ZRMemory r(a);
    ZRMemoryPos pos(r);
    pos += 10;
    EXPECT_EQ(rec.reports.size(), 1u);
    // The advance is cut to the 3 bytes available and reported once, which leaves a snapshot that
    // seek can still use.
    EXPECT_EQ(pos.inq_offset(), 3);
    r.seek(pos);
    EXPECT_EQ(r.inq_nbytes_left(), 0);
    EXPECT_TRUE(r.inq_at_eos());
}

TEST(ZRMemory, SnapshotEquality)
{
    const ZData a = bytes({1, 2, 3});
    ZRMemory r(a);
    const ZRMemoryPos p0(r);
    EXPECT_TRUE(p0 == ZRMemoryPos(r));
    r.read_char();
    EXPECT_FALSE(p0 == ZRMemoryPos(r));
    EXPECT_TRUE(p0 != ZRMemoryPos(r));
}

TEST(ZRMemory, KnownLengthGuardsBlockCounts)
{
    const ZData a = bytes({0, 0, 0, 2, 'x'}), b = bytes({'y'});
    ZRMemory r;
    r.add_data(a);
    r.add_data(b);
    EXPECT_EQ(r.inq_known_nbytes_left(), 6);
    ZData d;
    // The count 00 00 00 02 asks for two bytes, one in each chunk. The known length therefore has
    // to sum over the chunks, or a valid block would be refused.
    EXPECT_TRUE(d.load(r));
    EXPECT_EQ(d, ZData("xy"));
}
