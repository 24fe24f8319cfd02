/*
 * Pins the behaviour of VStringVector, a list of VString with checked access, searches,
 * concatenation, a stream form and reading from text files. The texts overloads turn lists into
 * plain strings for comparison, while written and read_back carry a list to bytes and back.
 * Messages objects live in small scopes so that each collects just the reports of its own calls.
 * Much of the weight is on bad input: indices out of range, damaged counts, short streams and
 * missing files.
 */
#include "HLXVisionLib/Base/VStringVector.h"

#include "HLXVisionLib/Base/VException.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;
using visiontest::bytes;
using visiontest::Messages;

namespace {

std::vector<std::string> texts(const std::vector<VString>& v)
{
    std::vector<std::string> out;
    for (const VString& s : v)
        out.push_back(s.to_std_string());
    return out;
}

std::vector<std::string> texts(const VStringVector& v)
{
    std::vector<std::string> out;
    // Stays below the count, so the checked access adds no message of its own to those a test is
    // collecting.
    for (unsigned int i = 0; i < v.inq_no_strings(); ++i)
        out.push_back(v.inq(i).to_std_string());
    return out;
}

using Strings = std::vector<std::string>;

QByteArray written(VStringVector v)
{
    ZData data;
    {
        // The writer is gone before the bytes are copied out below.
        ZWMemory w(&data);
        v.write_to_stream(w);
    }
    return QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
}

// The list read from the bytes, and whether the read was accepted.
bool read_back(const QByteArray& b, VStringVector* v)
{
    // The size comes from the array, as the test data contains zero bytes.
    ZData data(reinterpret_cast<const unsigned char*>(b.constData()), b.size());
    ZRMemory r(data);
    return v->read_from_stream(r);
}

TEST(VStringVectorTest, ConstructionAndCheckedAccess)
{
    const VStringVector five("a", "b", "c", "d", "e");
    EXPECT_EQ(five.inq_no_strings(), 5u);
    EXPECT_EQ(texts(VStringVector("1", "2", "3", "4", "5", "6", "7", "8", "9", "10")),
              (Strings{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(texts(VStringVector(std::vector<VString>{"x", "y"})), (Strings{"x", "y"}));
    EXPECT_EQ(VStringVector().inq_no_strings(), 0u);

    {
        Messages messages;
        EXPECT_TRUE(five.inq(5).inq_is_empty());
        EXPECT_TRUE(five[7].inq_is_empty());
        // The const operator[] reports under the name of inq, so both calls leave the same text,
        // including the blanks around the newline.
        EXPECT_EQ(messages.texts(), (Strings{"VStringVector::inq -- index is out of range \n ",
                                             "VStringVector::inq -- index is out of range \n "}));
    }
    EXPECT_EQ(five[4].to_std_string(), "e");
    // Both ends are inclusive: 1 to 3 gives three strings.
    EXPECT_EQ(texts(five.inq(1, 3)), (Strings{"b", "c", "d"}));
    EXPECT_EQ(texts(five.inq(4, 4)), (Strings{"e"}));
    // Reversed, starting past the end, and ending one past the last index, 4. Each range is
    // refused as a whole, not cut to fit.
    for (auto range : {std::pair<unsigned, unsigned>{3, 1}, {5, 6}, {2, 5}}) {
        Messages messages;
        EXPECT_TRUE(five.inq(range.first, range.second).empty());
        EXPECT_EQ(messages.texts(), (Strings{"VStringVector::inq -- indices not suitable\n"}));
    }

    VStringVector v("a", "b", "c");
    // On a non-const list operator[] gives access to the element itself, so this assignment
    // changes the list.
    v[1] = VString("B");
    EXPECT_TRUE(v.set(2, "C"));
    {
        Messages messages;
        EXPECT_FALSE(v.set(3, "D"));
        EXPECT_FALSE(v.erase(3));
        // One message comes from set and one from erase; neither call changes the list.
        EXPECT_EQ(messages.count(), 2u);
        EXPECT_TRUE(messages.has("VStringVector::set -- array out of range\n"));
    }
    EXPECT_EQ(texts(v), (Strings{"a", "B", "C"}));
    EXPECT_TRUE(v.erase(0));
    EXPECT_EQ(texts(v), (Strings{"B", "C"}));
    v.push_back("z");
    // Replaces the whole content, including the "z" just added.
    v.set(std::vector<VString>{"p", "q"});
    EXPECT_EQ(texts(v), (Strings{"p", "q"}));
}

TEST(VStringVectorTest, SearchesJoinsAndPrints)
{
    VStringVector v("alpha", "beta", "alphabet", "beta");
    EXPECT_TRUE(v.inq_contains("beta"));
    EXPECT_FALSE(v.inq_contains("Beta"));
    EXPECT_EQ(v.inq_index("beta"), 1);
    EXPECT_EQ(v.inq_index("gamma"), -1);
    // Gives the positions of strings that contain the text, not just of equal ones, and case
    // counts.
    EXPECT_EQ(v.inq_strings_that_contain("alpha"), (std::vector<int>{0, 2}));
    EXPECT_EQ(v.inq_strings_that_contain("ALPHA"), (std::vector<int>{}));
    EXPECT_EQ(VStringVector("a", "b", "c").concatenate_with_spaces().to_std_string(), "a b c");
    EXPECT_EQ(VStringVector("a").concatenate_with_spaces().to_std_string(), "a");
    EXPECT_TRUE(VStringVector().concatenate_with_spaces().inq_is_empty());
    EXPECT_EQ(VStringVector("x", "y").to_qstringlist(), (QStringList{"x", "y"}));

    Messages messages;
    VStringVector("first", "50% off").print();
    // The percent sign has to come through untouched, which would fail if the text were used as a
    // format string.
    EXPECT_EQ(messages.texts(), (Strings{"0 first", "1 50% off"}));
}

TEST(VStringVectorTest, OperatorsAndPrefixEquality)
{
    VStringVector a("a", "b");
    const VStringVector b("c");
    const VStringVector sum = a + b;
    EXPECT_EQ(texts(a), (Strings{"a", "b"}));
    EXPECT_EQ(texts(sum), (Strings{"a", "b", "c"}));
    EXPECT_EQ(texts(a + VString("d")), (Strings{"a", "b", "d"}));
    EXPECT_EQ(texts(a), (Strings{"a", "b"}));
    const VStringVector copy = (a += b);
    EXPECT_EQ(texts(a), (Strings{"a", "b", "c"}));
    EXPECT_EQ(texts(copy), (Strings{"a", "b", "c"}));
    a += VString("e");
    EXPECT_EQ(texts(a), (Strings{"a", "b", "c", "e"}));
    VStringVector self("s");
    // Source and target are the same list. A loop that ran up to the growing size would not end,
    // and growth could move the elements while they are read.
    self += self;
    EXPECT_EQ(texts(self), (Strings{"s", "s"}));

    // A prefix test: an empty list equals any list; a longer list is never
    // equal to a shorter one, whose end is not read past.
    VStringVector ab("a", "b");
    VStringVector abc("a", "b", "c");
    VStringVector empty;
    // The comparison is not symmetric: ab == abc holds and abc == ab does not, so it matters which
    // list stands on the left.
    EXPECT_TRUE(ab == abc);
    EXPECT_TRUE(empty == ab);
    EXPECT_TRUE(ab == ab);
    EXPECT_FALSE(abc == ab);
    EXPECT_FALSE(ab == empty);
    EXPECT_FALSE(VStringVector("a", "x") == abc);
}

TEST(VStringVectorTest, StreamsAsCountAndZeroTerminatedUtf8)
{
    // The count takes four bytes, highest first, unlike the file form of VString::save, which puts
    // the lowest first.
    EXPECT_EQ(written(VStringVector("a", "bc")), bytes({0, 0, 0, 2, 0x61, 0, 0x62, 0x63, 0}));
    const QString zhe(QChar(0x0436));
    // The empty string in the middle is a lone zero byte and must come back as an element of its
    // own.
    VStringVector original(VString("x"), VString(""), VString(zhe));
    VStringVector back("old");
    ASSERT_TRUE(read_back(written(original), &back));
    ASSERT_EQ(back.inq_no_strings(), 3u);
    EXPECT_EQ(back.inq(0).to_std_string(), "x");
    EXPECT_TRUE(back.inq(1).inq_is_empty());
    EXPECT_EQ(back.inq(2).to_q_string(), zhe);

    // Strings missing from a short stream, or cut off before their zero
    // byte, come back empty.
    VStringVector shorter;
    // Three bytes follow a count of 3, just enough for three strings of one zero byte each, so the
    // count is accepted although the data then runs out.
    ASSERT_TRUE(read_back(bytes({0, 0, 0, 3, 'a', 0, 'b'}), &shorter));
    EXPECT_EQ(texts(shorter), (Strings{"a", "", ""}));
}

TEST(VStringVectorTest, BadCountsLeaveTheListEmpty)
{
    struct Case {
        QByteArray data;
        const char* what;
    };
    // A string takes at least its zero byte, so a count of 3 with two bytes left cannot be right.
    // Four bytes of FF read as -1.
    const Case cases[] = {
        {bytes({0, 0}), "count cut short"},
        {bytes({}), "no count"},
        {bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}), "negative"},
        {bytes({0, 0, 0, 3, 'a', 0}), "more strings than bytes left"},
        {bytes({0x7F, 0xFF, 0xFF, 0xFF}), "huge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list starts with two strings, so a refused read has to clear it and not just leave
        // it alone.
        VStringVector v("kept", "not");
        Messages messages;
        EXPECT_FALSE(read_back(c.data, &v));
        EXPECT_EQ(v.inq_no_strings(), 0u);
        EXPECT_EQ(messages.count(), 1u);
    }
}

TEST(VStringVectorTest, CountsAboveTheLimitAreRefusedOnStreamsOfUnknownLength)
{
    // A stream that cannot tell how much it holds.
    class Unsized : public ZRMemory
    {
    public:
        using ZRMemory::ZRMemory;
        // With -1 for an unknown length, the count cannot be checked against the bytes left, and a
        // fixed limit has to refuse it.
        long long inq_known_nbytes_left() override { return -1; }
    };
    // The count is 0x01000001, or 16777217, with just two bytes behind it.
    const QByteArray over = bytes({0x01, 0x00, 0x00, 0x01, 'a', 0});
    ZData data(reinterpret_cast<const unsigned char*>(over.constData()), over.size());
    Unsized r(data);
    VStringVector v("kept");
    Messages messages;
    EXPECT_FALSE(v.read_from_stream(r));
    EXPECT_EQ(v.inq_no_strings(), 0u);

    const QByteArray two = bytes({0, 0, 0, 2, 'a', 0, 'b', 0});
    ZData two_data(reinterpret_cast<const unsigned char*>(two.constData()), two.size());
    Unsized r2(two_data);
    // A small count passes without a known length, and the list is usable again after the refusal.
    EXPECT_TRUE(v.read_from_stream(r2));
    EXPECT_EQ(texts(v), (Strings{"a", "b"}));
}

TEST(VStringVectorTest, TextFileLinesKeepEmptyOnesAndSpaces)
{
    kytest::ScratchDir dir;
    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("l.txt"), QByteArray("a\n\n b \n# not a comment\r\nlast")));
    VStringVector v("old");
    v.read_from_text_file(VString(dir.file("l.txt")));
    // Blank lines, outer spaces and a leading # are kept, \r\n ends a line like \n, and the last
    // line needs no line end.
    EXPECT_EQ(texts(v), (Strings{"a", "", " b ", "# not a comment", "last"}));

    ASSERT_TRUE(visiontest::put_file_bytes(dir.file("s.txt"), QByteArray("a\n\nb\n")));
    v.read_from_text_file(VString(dir.file("s.txt")));
    // The newline at the end closes "b" and does not add an empty fourth line.
    EXPECT_EQ(texts(v), (Strings{"a", "", "b"}));

    VStringVector missing("old");
    EXPECT_THROW(missing.read_from_text_file(VString(dir.file("none.txt"))), HLXVisionLib::VException);
    // The old content is gone even though the read threw.
    EXPECT_EQ(missing.inq_no_strings(), 0u);
}

}  // namespace
