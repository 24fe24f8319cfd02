/*
 * Checks how bytes written to zout are cut into lines and handed to an exchangeable backend. Data
 * collects in a pending buffer until a line feed arrives, then goes to print_line without that
 * line feed. The fixture swaps a recorder in behind the global zout and puts the former backend
 * back, so tests using it must leave the formatting state clean too.
 */
#include "ZLibrary/Core/ZOut.h"

#include "QtLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using spinetest::QtLogCapture;

namespace {

class LineRecorder : public ZOutOutputBase
{
public:
    void print_line(const ZString& line) override
    {
        // A null pointer is stored as an empty string, since std::string cannot be built from
        // null.
        const char* s = line;
        lines.push_back(s ? s : "");
    }
    std::string pending_text() const
    {
        const char* s = inq_pending();
        return s ? s : "";
    }
    std::vector<std::string> lines;
};

void write(ZOutOutputBase& b, const char* s)
{
    b.write_data(reinterpret_cast<const unsigned char*>(s), int(std::char_traits<char>::length(s)));
}

// Puts a recorder behind zout for one test.
class ZOutFixture : public testing::Test
{
protected:
    void SetUp() override { previous = ZOut::swap_backend(recorder); }
    void TearDown() override
    {
        // The old backend goes back in before the recorder is deleted, so zout does not point at
        // freed memory.
        ZOutOutputBase* mine = ZOut::swap_backend(previous);
        EXPECT_EQ(mine, recorder);
        delete mine;
    }
    LineRecorder* recorder = new LineRecorder;
    ZOutOutputBase* previous = nullptr;
};

}  // namespace

TEST(ZOutOutputBase, SplitsLinesAndKeepsTheRest)
{
    LineRecorder r;
    write(r, "one\ntwo\n\nthr");
    // The double line feed yields an empty line, while "thr" has no line feed yet and stays
    // pending.
    EXPECT_EQ(r.lines, (std::vector<std::string>{"one", "two", ""}));
    EXPECT_EQ(r.pending_text(), "thr");
    write(r, "ee\n");
    EXPECT_EQ(r.lines.back(), "three");
    EXPECT_EQ(r.pending_text(), "");
    // Zero and negative lengths must add neither a line nor pending bytes, even with a valid
    // pointer.
    r.write_data(reinterpret_cast<const unsigned char*>("x"), 0);
    r.write_data(reinterpret_cast<const unsigned char*>("x"), -1);
    EXPECT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.pending_text(), "");
}

TEST_F(ZOutFixture, PendingBytesWaitForTheLineFeed)
{
    const unsigned char first[] = {'a', 'b'};
    const unsigned char second[] = {'c', '\n', 'd'};
    EXPECT_TRUE(zout.write_data(first, 2));
    EXPECT_TRUE(recorder->lines.empty());
    EXPECT_TRUE(zout.write_data(second, 3));
    EXPECT_EQ(recorder->lines, (std::vector<std::string>{"abc"}));
    EXPECT_EQ(recorder->pending_text(), "d");
}

TEST_F(ZOutFixture, TextOperatorsFormatIntoLines)
{
    zout << "value " << 42 << " hex " << hex << 255 << dec << endl;
    zout << setprecision(2) << 1.5 << endl;
    EXPECT_EQ(recorder->lines, (std::vector<std::string>{"value 42 hex FF", "1.50"}));
    // zout is global, so the precision set above would otherwise carry over into later tests.
    zout.reset_numeric();
}

TEST(ZOutQDebugOutput, LinesGoToTheDebugLog)
{
    QtLogCapture log;
    ZOutQDebugOutput out;
    // "next" stays pending, so one message is logged. The percent sign must arrive literally and
    // not be taken as a format directive.
    write(out, "100% done\nnext");
    const auto msgs = log.messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].type, QtDebugMsg);
    EXPECT_EQ(msgs[0].category, "default");
    EXPECT_EQ(msgs[0].text, "100% done");
    EXPECT_FALSE(msgs[0].has_context);
}

TEST(ZOut, HasADefaultBackend)
{
    EXPECT_NE(ZOut::inq_backend(), nullptr);
    EXPECT_NE(dynamic_cast<ZOutQDebugOutput*>(ZOut::inq_backend()), nullptr);
}
