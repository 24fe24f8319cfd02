/*
 * Checks an ordering of integer items in which position 0 is the back and the last position is the
 * front. Tables of moves compare whole orders before and after, a long seeded run compares
 * positions, and the remaining tests cover queries, refused calls and the stream, XML and file
 * forms. Message collectors local to a test or block show which calls report something. Refused
 * calls are checked twice over: for the report or failed result, and for an order left as it was.
 */
#include "HLXVisionLib/Graphs/VPriority.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "ZLibrary/Core/ZRStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using arraytest::ByteStream;
using arraytest::stream_bytes;

namespace {

using Order = std::vector<int>;

// Turns two hex digits at a time into one byte, so "000000" gives three zero bytes. A last digit
// without a partner is dropped by the loop condition.
std::string hex_bytes(const std::string& hex)
{
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Builds an order with exactly these items, back to front. The numbers pass through doubles
// because the constructor used takes a VArray; small integers survive that unchanged.
VPriority from(const Order& items)
{
    std::vector<double> v(items.begin(), items.end());
    return VPriority(VArray(v));
}

const char* not_found = "VPriority::inq_priority -- priority not found\n";

}  // namespace

TEST(VPriorityTest, MovesKeepTheOtherItemsInOrder)
{
    // The move receives the order by reference because some rows replace the whole object, as the
    // subset rows do.
    struct Case {
        Order before;
        std::function<void(VPriority&)> move;
        Order after;
        const char* what;
    };
    // Moves with a list pass the nearest member on that side: in {4, 0, 3, 1, 2}, item 4 with
    // members 2, 4, 1 stops just after 1 and does not reach 2. The subset row expects {0, 1}
    // although positions 1 and 2 hold 1 and 0, so the arguments are not a plain slice of
    // positions. In permute, entry i is the new number of item i: {1, 0} turns 0 into 1 and 1 into
    // 0 and leaves 2 alone. Renaming in place one after another would confuse the two items.
    const Case cases[] = {
        {{0, 1, 2, 3}, [](VPriority& p) { p.send_to_front(1); }, {0, 2, 3, 1}, "to front"},
        {{0, 2, 3, 1}, [](VPriority& p) { p.send_to_back(3); }, {3, 0, 2, 1}, "to back"},
        {{0, 1, 2, 3}, [](VPriority& p) { p.set(0, 2); }, {1, 2, 0, 3}, "set 0 2"},
        {{0, 1, 2, 3}, [](VPriority& p) { p.set(0, 10); }, {1, 2, 3, 0}, "set beyond the front"},
        {{0, 1, 2, 3}, [](VPriority& p) { p.set(3, -5); }, {3, 0, 1, 2}, "set behind the back"},
        {{0, 1, 2, 3}, [](VPriority& p) { p.send_forward(1); }, {0, 2, 1, 3}, "forward"},
        {{0, 1, 2, 3}, [](VPriority& p) { p.send_forward(3); }, {0, 1, 2, 3}, "forward at the front"},
        {{0, 1, 2, 3}, [](VPriority& p) { p.send_backward(2); }, {0, 2, 1, 3}, "backward"},
        {{0, 1, 2, 3}, [](VPriority& p) { p.send_backward(0); }, {0, 1, 2, 3}, "backward at the back"},
        {{0, 1, 2, 3, 4}, [](VPriority& p) { p.send_forward(0, {0, 3}); }, {1, 2, 3, 0, 4}, "past member 3"},
        {{0, 1, 2, 3, 4}, [](VPriority& p) { p.send_backward(4, {1, 4}); }, {0, 4, 1, 2, 3}, "behind member 1"},
        {{0, 1, 2, 3, 4}, [](VPriority& p) { p.send_forward(3, {0, 3}); }, {0, 1, 2, 3, 4}, "frontmost member"},
        {{0, 1, 2, 3, 4}, [](VPriority& p) { p.send_backward(0, {0, 3}); }, {0, 1, 2, 3, 4}, "backmost member"},
        {{4, 0, 3, 1, 2}, [](VPriority& p) { p.send_forward(4, {2, 4, 1}); }, {0, 3, 1, 4, 2}, "nearest member ahead"},
        {{0, 1, 2}, [](VPriority& p) { p.invert(); }, {2, 1, 0}, "invert"},
        {{3, 1, 0, 2}, [](VPriority& p) { p = p.inq_subset(1, 2); }, {0, 1}, "subset"},
        {{0, 1, 2, 3}, [](VPriority& p) { p = p.inq_subset(0, 3); }, {0, 1, 2, 3}, "whole subset"},
        {{0, 1, 2}, [](VPriority& p) { p.permute(VArrayInt(std::vector<int>{1, 0})); }, {1, 0, 2}, "permute"},
        {{2, 0, 1}, [](VPriority& p) { p.permute(VArrayInt(std::vector<int>{2, 0, 1})); }, {1, 2, 0}, "renumber"},
        {{0, 1}, [](VPriority& p) { p.add(2); }, {0, 1, 2, 3}, "add"},
        {{0, 1}, [](VPriority& p) { p.add(-3); }, {0, 1}, "add nothing"},
        {{5, 5}, [](VPriority& p) { p.initialise(3); }, {0, 1, 2}, "initialise"},
        // An item held twice: the moves swap equal entries and still end.
        {{0, 7, 0}, [](VPriority& p) { p.set(0, 2); }, {7, 0, 0}, "set with a duplicate"},
        {{0, 7, 0}, [](VPriority& p) { p.set(0, 0); }, {0, 7, 0}, "set in place"},
    };
    for (const Case& c : cases) {
        VPriority p = from(c.before);
        c.move(p);
        EXPECT_EQ(p.inq_order(), c.after) << c.what;
    }
    EXPECT_EQ(VPriority(4).inq_order(), (Order{0, 1, 2, 3}));
    // A negative count gives an empty order.
    EXPECT_TRUE(VPriority(-2).inq_order().empty());
    // Fractions are cut toward zero: 2.9 becomes 2 and -1.5 becomes -1, where rounding down would
    // give -2. The second value also shows that negative items are kept.
    const double values[] = {2.9, -1.5};
    EXPECT_EQ(VPriority(VArray(values, 2)).inq_order(), (Order{2, -1}));
}

TEST(VPriorityTest, QueriesAndTheirWarnings)
{
    // A fresh order holds item k at position k, so the numbers below serve as both item and
    // position.
    const VPriority p(5);
    visiontest::Messages quiet;
    EXPECT_FALSE(p.inq_can_move_forward(4));
    EXPECT_TRUE(p.inq_can_move_forward(3));
    EXPECT_FALSE(p.inq_can_move_backward(0));
    EXPECT_TRUE(p.inq_can_move_backward(1));
    EXPECT_TRUE(p.inq_can_move_forward(1, {0, 3}));
    EXPECT_FALSE(p.inq_can_move_forward(3, {0, 3}));
    EXPECT_TRUE(p.inq_can_move_backward(3, {0, 3}));
    EXPECT_FALSE(p.inq_can_move_backward(0, {0, 3}));
    EXPECT_EQ(p.inq_priority(3), 3);
    EXPECT_EQ(p.inq_item(4), 4);
    // Being told that a move is impossible is an ordinary answer, so none of the queries above may
    // report anything.
    EXPECT_EQ(quiet.count(), 0u);

    visiontest::Messages messages;
    EXPECT_EQ(VPriority(4).inq_item(5), -1);
    EXPECT_TRUE(messages.has("VPriority::inq_item -- invalid index\n"));
    EXPECT_EQ(p.inq_item(-1), -1);
    EXPECT_EQ(p.inq_priority(9), -1);
    EXPECT_TRUE(messages.has(not_found));
    // An absent item counts as position -1.
    EXPECT_TRUE(p.inq_can_move_forward(9));
    EXPECT_TRUE(p.inq_can_move_backward(9));
    // In an empty order the front position, count minus one, is also -1. It equals the position of
    // an absent item, so the answer turns to false.
    EXPECT_FALSE(VPriority().inq_can_move_forward(9));
    // A count no order can hold is refused before anything is allocated.
    VPriority huge(2);
    // Two items plus 2147483647 more would overflow an int, so the sum must not be formed
    // carelessly before the check.
    huge.add(std::numeric_limits<int>::max());
    EXPECT_EQ(huge.inq_order(), (Order{0, 1}));
    EXPECT_TRUE(messages.has("VPriority::add -- too many items\n"));

    // Valid indices are 0 to 4. The pairs break this by a negative first, a first after the last,
    // a last equal to the count, and both past the end.
    for (std::pair<int, int> bad : {std::make_pair(-1, 2), std::make_pair(2, 1), std::make_pair(0, 5),
                                    std::make_pair(5, 5)}) {
        // A new collector for each pair keeps the message of an earlier pair from satisfying the
        // check.
        visiontest::Messages m;
        EXPECT_TRUE(p.inq_subset(bad.first, bad.second).inq_order().empty());
        EXPECT_TRUE(m.has("VPriority::inq_subset -- arguments not valid\n"));
    }
}

TEST(VPriorityTest, FailedMovesChangeNothing)
{
    const Order start{0, 1, 2, 3};
    // Rows fail because the item is absent, because it is not in the given list, or because the
    // list is empty. Item 7 with members 7 and 2 passes the list test but is still missing from
    // the order.
    const std::function<void(VPriority&)> moves[] = {
        [](VPriority& p) { p.send_forward(7); },      [](VPriority& p) { p.send_backward(7); },
        [](VPriority& p) { p.send_to_front(7); },     [](VPriority& p) { p.send_to_back(7); },
        [](VPriority& p) { p.set(7, 1); },            [](VPriority& p) { p.send_forward(1, {}); },
        [](VPriority& p) { p.send_forward(1, {0, 2}); }, [](VPriority& p) { p.send_backward(1, {}); },
        [](VPriority& p) { p.send_backward(1, {0, 2}); }, [](VPriority& p) { p.send_forward(7, {7, 2}); },
        [](VPriority& p) { p.permute(VArrayInt(std::vector<int>{})); },
    };
    int i = 0;
    for (const auto& move : moves) {
        VPriority p = from(start);
        visiontest::Messages messages;
        move(p);
        EXPECT_EQ(p.inq_order(), start) << i;
        // Rows 0 to 9 must report something. Row 10, the empty permutation, is a valid call that
        // changes nothing, so it has to stay last, and this bound must grow with rows added before
        // it.
        if (i < 10) {
            EXPECT_GE(messages.count(), 1u) << i;
        }
        ++i;
    }
    visiontest::Messages messages;
    VPriority p = from(start);
    p.send_forward(1, {});
    EXPECT_TRUE(messages.has("VPriority::send_forward -- index not in subset\n"));
    // The refused move above left the order at {0, 1, 2, 3}, so 0 becomes 5 and 3 becomes 8. New
    // numbers may exceed the count of items.
    p.permute(VArrayInt(std::vector<int>{5, 6, 7, 8, 9}));
    // Entry 4 is absent: reported and skipped, the rest renumbered.
    EXPECT_EQ(p.inq_order(), (Order{5, 6, 7, 8}));
    EXPECT_TRUE(messages.has(not_found));
}

// Random moves never lose or duplicate an item, and each lands where the
// move says.
TEST(VPriorityTest, RandomMovesKeepAPermutation)
{
    std::mt19937 gen(111);
    // Items 0 to 11 match the 12 held by p, and the literal 11 below is the front position; change
    // them together. Positions run from -2 to 14 so that set is also asked for places beyond both
    // ends.
    std::uniform_int_distribution<int> item(0, 11), move(0, 7), pos(-2, 14);
    VPriority p(12);
    for (int round = 0; round < 2000; ++round) {
        const int a = item(gen), b = item(gen);
        const int m = move(gen);
        // Must be read before the move, since the expected positions are derived from it.
        const int before = p.inq_priority(a);
        switch (m) {
        case 0:
            p.send_forward(a);
            EXPECT_EQ(p.inq_priority(a), std::min(before + 1, 11));
            break;
        case 1:
            p.send_backward(a);
            EXPECT_EQ(p.inq_priority(a), std::max(before - 1, 0));
            break;
        case 2:
            p.send_to_front(a);
            EXPECT_EQ(p.inq_priority(a), 11);
            break;
        case 3:
            p.send_to_back(a);
            EXPECT_EQ(p.inq_priority(a), 0);
            break;
        case 4: {
            const int q = pos(gen);
            p.set(a, q);
            // Out-of-range positions are clamped: 14 lands at 11 and -2 at 0.
            EXPECT_EQ(p.inq_priority(a), std::max(0, std::min(q, 11)));
            break;
        }
        case 5: {
            // The old position of b decides whether a moves at all. The final check asks for b
            // again because b shifts: with a at 2 and b at 5, b drops to 4 and a lands at 5.
            const int pb = p.inq_priority(b);
            p.send_forward(a, {a, b});
            if (a != b && pb > before)
                EXPECT_EQ(p.inq_priority(a), p.inq_priority(b) + 1);
            else
                EXPECT_EQ(p.inq_priority(a), before);
            break;
        }
        case 6: {
            const int pb = p.inq_priority(b);
            // Mirror of the case above, with the list reversed to show that its order does not
            // matter. With a at 5 and b at 2, a takes 2 and b shifts to 3.
            p.send_backward(a, {b, a});
            if (a != b && pb < before)
                EXPECT_EQ(p.inq_priority(a), p.inq_priority(b) - 1);
            else
                EXPECT_EQ(p.inq_priority(a), before);
            break;
        }
        default:
            p.invert();
            // Position k becomes 11 - k, so 3 turns into 8.
            EXPECT_EQ(p.inq_priority(a), 11 - before);
            break;
        }
        Order sorted = p.inq_order();
        std::sort(sorted.begin(), sorted.end());
        // Stops at the first broken round, because later rounds continue from the same order and
        // would fail as a consequence.
        ASSERT_EQ(sorted, VPriority(12).inq_order()) << round;
    }
}

TEST(VPriorityTest, StreamFormIsByteExact)
{
    // Golden bytes: python3 -c "import struct; print(struct.pack('>iiii', 3, 2, 0, 1).hex())"
    const VPriority p = from({2, 0, 1});
    const std::string bytes = stream_bytes([&](ZWStream& s) { p.write_to_stream(s); });
    // The count 3 comes first, then the items 2, 0 and 1 from back to front, each as four bytes
    // with the highest first.
    EXPECT_EQ(bytes, hex_bytes("00000003000000020000000000000001"));
    // Starts with seven items so that a read which appended, or kept old entries, would show.
    VPriority back(7);
    ByteStream in(bytes);
    back.read_from_stream(*in);
    EXPECT_TRUE((*in).is_good());
    EXPECT_EQ(back.inq_order(), p.inq_order());

    // In turn: a count of -1, a huge count with no items, two items promised but one present, a
    // count cut to three bytes, and an item cut to three bytes.
    for (const char* hex : {"ffffffff", "7fffffff", "0000000200000001", "000000", "00000001000000"}) {
        VPriority bad(3);
        ByteStream b(hex_bytes(hex));
        visiontest::Messages messages;
        bad.read_from_stream(*b);
        EXPECT_FALSE((*b).is_good()) << hex;
        EXPECT_EQ(bad.inq_order(), (Order{0, 1, 2})) << hex;
        EXPECT_EQ(messages.count(), 1u) << hex;
    }
}

TEST(VPriorityTest, XmlAndFileForms)
{
    const VPriority p = from({3, 1, 0, 2});
    VXmlDoc doc;
    doc.set_root(p.write_to_xml(doc));
    const VXmlNode root = doc.inq_root();
    EXPECT_EQ(root.inq_name(), VString("priorities"));
    VPriority back;
    EXPECT_TRUE(back.read_from_xml(root));
    EXPECT_EQ(back.inq_order(), p.inq_order());

    VXmlDoc other;
    // The root has the expected name but no content, so the name alone must not be enough for a
    // successful read.
    other.set_root(VXmlNode(other, "priorities"));
    VPriority kept(2);
    visiontest::Messages messages;
    EXPECT_FALSE(kept.read_from_xml(other.inq_root()));
    EXPECT_EQ(kept.inq_order(), (Order{0, 1}));
    EXPECT_GE(messages.count(), 1u);

    kytest::ScratchDir dir;
    const VString path(dir.file("q.bin").c_str());
    // The empty order at the end is stored as its count alone, four bytes.
    const std::vector<VPriority> list{p, VPriority(2), VPriority()};
    {
        VFile f(path, VFile::WRITE);
        // Writing through the order and through the file must give the same record, which the
        // crossed reads below rely on.
        EXPECT_TRUE(p.write(&f));
        EXPECT_TRUE(f.write(p));
        EXPECT_TRUE(f.write(list));
    }
    // Two orders of 4 + 4 * 4 bytes, then the count and three orders.
    EXPECT_EQ(visiontest::file_bytes(path.to_std_string()).size(), 2u * 20 + 4 + 20 + 12 + 4);
    {
        VFile f(path, VFile::READ);
        VPriority a, b;
        EXPECT_TRUE(a.read(&f));
        EXPECT_TRUE(f.read(&b));
        EXPECT_EQ(a.inq_order(), p.inq_order());
        EXPECT_EQ(b.inq_order(), p.inq_order());
        std::vector<VPriority> again;
        EXPECT_TRUE(f.read(&again));
        ASSERT_EQ(again.size(), 3u);
        EXPECT_EQ(again[1].inq_order(), (Order{0, 1}));
        EXPECT_TRUE(again[2].inq_order().empty());
        VPriority c(1);
        // Everything written has been consumed by now, so this read meets the end of the file and
        // must leave c alone.
        EXPECT_FALSE(c.read(&f));
        EXPECT_EQ(c.inq_order(), (Order{0}));
    }
    // A list whose second order is cut short: the reader reports it.
    QByteArray bytes = visiontest::file_bytes(path.to_std_string());
    // Skips the two single orders of 20 bytes, then keeps the list count, the first order and 8 of
    // the second's 12 bytes. Its count of 2 and item 0 remain, while item 1 is gone.
    bytes = bytes.mid(40, 4 + 20 + 8);
    ASSERT_TRUE(visiontest::put_file_bytes(path.to_std_string(), bytes));
    VFile f(path, VFile::READ);
    std::vector<VPriority> cut;
    EXPECT_FALSE(f.read(&cut));
}
