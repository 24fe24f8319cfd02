// The session-data collector: name tables, runs of one command folded into
// one record, the report forms, and the stream form of a record with its
// checks against bad input.
#include "Source/Session/KYBodySessionInfo.h"

#include "tests/ZLibrary/Core/QtLogCapture.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

namespace {

std::vector<std::string> names_of(const VStringVector& table)
{
    std::vector<std::string> out;
    for (unsigned int i = 0; i < table.inq_no_strings(); ++i)
        out.push_back(table.inq(i).to_std_string());
    return out;
}

int warnings_containing(const spinetest::QtLogCapture& capture, const std::string& part)
{
    int n = 0;
    for (const auto& m : capture.messages())
        if (m.text.find(part) != std::string::npos)
            ++n;
    return n;
}

ZData bytes(const std::vector<uint8_t>& b)
{
    return ZData(b.data(), static_cast<int>(b.size()));
}

std::vector<uint8_t> bytes_of(const ZData& d)
{
    return std::vector<uint8_t>(d.inq_data(), d.inq_data() + d.inq_nbytes());
}

}  // namespace

TEST(KYBodySessionInfo, RunsOfOneCommandFoldIntoOneRecordHoldingTheLastReport)
{
    KYBodySessionInfo info(nullptr);
    for (int i = 1; i <= 50; ++i)
        info.add_command("SliderWaist", "SliderVal", 0.01 * i);
    info.add_command("FaceSlider", "slider_id", 3, "value", 0.25);
    info.add_command("SliderWaist", "SliderVal", -0.5);

    const auto& commands = info.inq_commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].repeat_count, 50);
    EXPECT_EQ(commands[1].repeat_count, 1);
    EXPECT_EQ(commands[2].repeat_count, 1);
    EXPECT_EQ(commands[0].command_index, 0);
    EXPECT_EQ(commands[1].command_index, 1);
    EXPECT_EQ(commands[2].command_index, 0);
    EXPECT_DOUBLE_EQ(info.get_param(commands[0], "SliderVal"), 0.01 * 50);
    EXPECT_DOUBLE_EQ(info.get_param(commands[1], "slider_id"), 3.0);
    EXPECT_DOUBLE_EQ(info.get_param(commands[1], "value"), 0.25);
    EXPECT_DOUBLE_EQ(info.get_param(commands[2], "SliderVal"), -0.5);
    EXPECT_EQ(names_of(info.inq_command_names()), (std::vector<std::string>{"SliderWaist", "FaceSlider"}));
    EXPECT_EQ(names_of(info.inq_param_names()), (std::vector<std::string>{"SliderVal", "slider_id", "value"}));
}

TEST(KYBodySessionInfo, SameNameWithOtherParametersStillMergesAndTheLaterOnesRemain)
{
    KYBodySessionInfo info(nullptr);
    info.add_command("WarpTool", "ToolNo", 1, "x", 10, "y", 20, "radius", 5);
    info.add_command("WarpTool", "ToolNo", 1, "x", 11, "y", 21, "radius", 5, "prev_x", 10, "prev_y", 20);
    ASSERT_EQ(info.inq_commands().size(), 1u);
    const KYBodySessionInfoCommand& c = info.inq_commands()[0];
    EXPECT_EQ(c.repeat_count, 2);
    EXPECT_EQ(c.parameter_indices, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(c.values, (std::vector<double>{1, 11, 21, 5, 10, 20}));

    // A merged command keeps the sum of both counts, whatever each held.
    KYBodySessionInfoCommand folded = c;
    folded.repeat_count = 7;
    info.add_or_merge_command(folded);
    EXPECT_EQ(info.inq_commands().back().repeat_count, 9);
}

TEST(KYBodySessionInfo, EachReportFormRecordsItsPairsInArgumentOrder)
{
    KYBodySessionInfo info(nullptr);
    info.add_command("C1", "a", 1);
    info.add_command("C2", "b", 2, "a", 3);
    info.add_command("C3", "c", 4, "b", 5, "a", 6);
    info.add_command("C4", "d", 7, "c", 8, "b", 9, "a", 10);
    info.add_command("C5", "e", 11, "d", 12, "c", 13, "b", 14, "a", 15);
    info.add_command("C6", "f", 16, "e", 17, "d", 18, "c", 19, "b", 20, "a", 21);
    info.add_command("C7", VStringVector(std::vector<VString>{"g", "f", "e", "d", "c", "b", "a"}),
                     std::vector<double>{22, 23, 24, 25, 26, 27, 28});

    EXPECT_EQ(names_of(info.inq_param_names()), (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
    const auto& commands = info.inq_commands();
    ASSERT_EQ(commands.size(), 7u);
    double next_value = 1;
    for (size_t k = 0; k < commands.size(); ++k)
    {
        SCOPED_TRACE(k + 1);
        const KYBodySessionInfoCommand& c = commands[k];
        EXPECT_EQ(c.command_index, static_cast<int>(k));
        EXPECT_EQ(c.repeat_count, 1);
        ASSERT_EQ(c.parameter_indices.size(), k + 1);
        ASSERT_EQ(c.values.size(), k + 1);
        for (size_t i = 0; i <= k; ++i)
        {
            // The first name of report k is the (k+1)-th letter, counting down.
            EXPECT_EQ(c.parameter_indices[i], static_cast<int>(k - i));
            EXPECT_EQ(c.values[i], next_value++);
        }
    }
}

TEST(KYBodySessionInfo, VectorFormWithTooFewValuesWarnsAndRecordsTheCommonPairs)
{
    KYBodySessionInfo info(nullptr);
    {
        spinetest::QtLogCapture capture;
        info.add_command("LocalCurveSet", VStringVector("CurveNo", "x", "y", "radius"), std::vector<double>{2, 30});
        EXPECT_EQ(warnings_containing(capture, "fewer values than parameters"), 1);
    }
    ASSERT_EQ(info.inq_commands().size(), 1u);
    const KYBodySessionInfoCommand& c = info.inq_commands()[0];
    EXPECT_EQ(c.parameter_indices, (std::vector<int>{0, 1}));
    EXPECT_EQ(c.values, (std::vector<double>{2, 30}));
    // Names past the values are not entered either.
    EXPECT_EQ(names_of(info.inq_param_names()), (std::vector<std::string>{"CurveNo", "x"}));
    EXPECT_DOUBLE_EQ(info.get_param(c, "radius"), -1.0);

    // Extra values are left out without a warning; no names at all give a
    // record without pairs.
    spinetest::QtLogCapture capture;
    info.add_command("BulgeBuster", VStringVector("x", "y", "radius"), std::vector<double>{1, 2, 3, 4});
    info.add_command("SkinTuckBellySlider", VStringVector(), std::vector<double>{});
    EXPECT_EQ(warnings_containing(capture, "fewer values"), 0);
    ASSERT_EQ(info.inq_commands().size(), 3u);
    EXPECT_EQ(info.inq_commands()[1].values, (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(info.inq_commands()[2].values.empty());
}

TEST(KYBodySessionInfo, TablesGrowFirstComeFirstServedAndResetEmptiesThem)
{
    KYBodySessionInfo info(nullptr);
    EXPECT_EQ(info.inq_command_index("CurveSet"), 0);
    EXPECT_EQ(info.inq_command_index("MoveSkeleton"), 1);
    EXPECT_EQ(info.inq_command_index("CurveSet"), 0);
    EXPECT_EQ(info.inq_param_index("x"), 0);
    EXPECT_EQ(info.inq_param_index("y"), 1);
    EXPECT_EQ(info.inq_param_index("x"), 0);
    info.add_command("MoveSkeleton", "vertex", 4, "x", 1, "y", 2);
    EXPECT_EQ(info.inq_commands()[0].command_index, 1);
    EXPECT_EQ(info.inq_commands()[0].parameter_indices, (std::vector<int>{2, 0, 1}));

    info.set_write_type(KYBodySessionInfoWriteRestrictedMarkup);
    info.reset();
    EXPECT_EQ(info.inq_command_names().inq_no_strings(), 0u);
    EXPECT_EQ(info.inq_param_names().inq_no_strings(), 0u);
    EXPECT_TRUE(info.inq_commands().empty());
    info.add_command("SkinSelectSkinSlider", "value", 0.5);
    EXPECT_EQ(info.inq_commands()[0].command_index, 0);
    EXPECT_EQ(info.inq_commands()[0].parameter_indices, (std::vector<int>{0}));
    // The write type belongs to the next packet, not to the document.
    EXPECT_EQ(info.inq_write_type(), KYBodySessionInfoWriteRestrictedMarkup);
}

TEST(KYBodySessionInfo, GetParamFindsTheFirstOfThatNameOrGivesMinusOne)
{
    KYBodySessionInfo info(nullptr);
    info.add_command("SkinMarkupApplyBrush", "x", 3, "y", 4, "x", 5, "brush type", 1);
    info.inq_param_index("radius");
    const KYBodySessionInfoCommand c = info.inq_commands()[0];
    EXPECT_DOUBLE_EQ(info.get_param(c, "x"), 3.0);
    EXPECT_DOUBLE_EQ(info.get_param(c, "brush type"), 1.0);
    // In the table but not in the command, and in neither.
    EXPECT_DOUBLE_EQ(info.get_param(c, "radius"), -1.0);
    EXPECT_DOUBLE_EQ(info.get_param(c, "vertex"), -1.0);
    EXPECT_EQ(info.inq_param_names().inq_no_strings(), 4u);
}

TEST(KYBodySessionInfoCommand, StreamFormIsBigEndianWithNarrowedValues)
{
    KYBodySessionInfoCommand c(2, {3, 0}, {0.5, 0.1});
    c.repeat_count = 4;
    ZData out;
    {
        ZWMemory w(&out);
        c.write_to_stream(w);
    }
    // 0.1 as a big-endian 32-bit float is 3dcccccd, 0.5 is 3f000000
    // (numpy: np.array([0.1, 0.5], dtype='>f4').tobytes().hex()).
    const std::vector<uint8_t> expected = {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 3, 0x3f, 0x00, 0x00, 0x00,
                                           0, 0, 0, 0, 0x3d, 0xcc, 0xcc, 0xcd, 0, 0, 0, 4};
    EXPECT_EQ(bytes_of(out), expected);

    ZRMemory r(out);
    KYBodySessionInfoCommand back;
    ASSERT_TRUE(back.read_from_stream(r));
    EXPECT_EQ(back.command_index, 2);
    EXPECT_EQ(back.repeat_count, 4);
    EXPECT_EQ(back.parameter_indices, (std::vector<int>{3, 0}));
    ASSERT_EQ(back.values.size(), 2u);
    EXPECT_EQ(back.values[0], 0.5);
    EXPECT_EQ(back.values[1], static_cast<double>(0.1f));
    EXPECT_EQ(r.inq_nbytes_left(), 0);
}

TEST(KYBodySessionInfoCommand, BadStreamsAreRefusedAndLeaveTheCommandAsItWas)
{
    KYBodySessionInfoCommand valid(1, {0, 1}, {2.0, 3.0});
    ZData good;
    {
        ZWMemory w(&good);
        valid.write_to_stream(w);
    }
    const std::vector<uint8_t> whole = bytes_of(good);

    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    for (size_t n = 0; n < whole.size(); ++n)
        cases.emplace_back("truncated to " + std::to_string(n), std::vector<uint8_t>(whole.begin(), whole.begin() + n));
    cases.push_back({"negative count", {0, 0, 0, 1, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 1}});
    cases.push_back({"huge count", {0, 0, 0, 1, 0x7f, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}});
    // Two pairs announced, the bytes of one pair and a count present.
    cases.push_back({"count past the bytes", {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0x3f, 0x80, 0, 0, 0, 0, 0, 1}});

    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.first);
        KYBodySessionInfoCommand c(7, {5}, {9.0});
        c.repeat_count = 3;
        ZData data = bytes(item.second);
        ZRMemory r(data);
        spinetest::QtLogCapture capture;
        EXPECT_FALSE(c.read_from_stream(r));
        EXPECT_EQ(warnings_containing(capture, "KYBodySessionInfoCommand::read_from_stream"), 1);
        EXPECT_EQ(c.command_index, 7);
        EXPECT_EQ(c.repeat_count, 3);
        EXPECT_EQ(c.parameter_indices, (std::vector<int>{5}));
        EXPECT_EQ(c.values, (std::vector<double>{9.0}));
    }
}

namespace {

// The collector's tables and records in one comparable form.
std::string describe(const KYBodySessionInfo& info)
{
    std::string out;
    for (const std::string& n : names_of(info.inq_command_names()))
        out += "c:" + n + " ";
    for (const std::string& n : names_of(info.inq_param_names()))
        out += "p:" + n + " ";
    for (const KYBodySessionInfoCommand& c : info.inq_commands())
    {
        out += "[" + std::to_string(c.command_index) + " x" + std::to_string(c.repeat_count);
        for (size_t i = 0; i < c.values.size(); ++i)
            out += " " + std::to_string(c.parameter_indices[i]) + "=" + std::to_string(c.values[i]);
        out += "]";
    }
    return out;
}

ZData command_data(const KYBodySessionInfo& info)
{
    ZData out;
    ZWMemory w(&out);
    info.write_command_data(w);
    return out;
}

}  // namespace

TEST(KYBodySessionInfo, CommandDataIsTheTablesTheCountAndTheRecords)
{
    KYBodySessionInfo info(nullptr);
    info.add_command("A", "x", 1.0);
    info.add_command("A", "x", 1.0);
    const std::vector<uint8_t> expected = {
        0, 0, 0, 1, 'A', 0,                    // command names
        0, 0, 0, 1, 'x', 0,                    // parameter names
        0, 0, 0, 1,                            // one record
        0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,    // command 0, one pair: parameter 0
        0x3f, 0x80, 0, 0, 0, 0, 0, 2};         // = 1.0f, repeated twice
    EXPECT_EQ(bytes_of(command_data(info)), expected);

    // The run of fifty, the face slider and the slider again come back whole.
    KYBodySessionInfo work(nullptr);
    for (int i = 1; i <= 50; ++i)
        work.add_command("SliderWaist", "SliderVal", 0.5 * i);
    work.add_command("FaceSlider", "slider_id", 3, "value", 0.25);
    work.add_command("SliderWaist", "SliderVal", -2.0);
    const ZData data = command_data(work);
    KYBodySessionInfo back(nullptr);
    back.add_command("Stale", "old", 1);
    ZRMemory r(data);
    ASSERT_TRUE(back.read_command_data(r));
    EXPECT_EQ(describe(back), describe(work));
    EXPECT_EQ(r.inq_nbytes_left(), 0);
    // A record read back merges with the next report as a recorded one does.
    back.add_command("SliderWaist", "SliderVal", 1.0);
    EXPECT_EQ(back.inq_commands().back().repeat_count, 2);
    EXPECT_EQ(back.inq_commands().size(), 3u);
}

TEST(KYBodySessionInfo, BadCommandDataIsRefusedAndChangesNothing)
{
    KYBodySessionInfo source(nullptr);
    source.add_command("MoveSkeleton", "vertex", 4, "x", 10.5, "y", 20.25);
    source.add_command("CurveSet", "CurveNo", 2, "x", 1, "y", 2);
    const std::vector<uint8_t> whole = bytes_of(command_data(source));

    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    for (size_t n = 0; n < whole.size(); ++n)
        cases.emplace_back("truncated to " + std::to_string(n),
                           std::vector<uint8_t>(whole.begin(), whole.begin() + n));
    const std::vector<uint8_t> tables = {0, 0, 0, 1, 'A', 0, 0, 0, 0, 1, 'x', 0};
    auto with_tables = [&tables](std::vector<uint8_t> rest) {
        std::vector<uint8_t> b = tables;
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    cases.push_back({"negative record count", with_tables({0xff, 0xff, 0xff, 0xfe})});
    cases.push_back({"record count past the bytes", with_tables({0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})});
    cases.push_back({"huge record count", with_tables({0x7f, 0xff, 0xff, 0xff})});
    cases.push_back({"command beyond the table", with_tables({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1})});
    cases.push_back({"negative command", with_tables({0, 0, 0, 1, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 1})});
    cases.push_back({"parameter beyond the table",
                     with_tables({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5, 0x3f, 0x80, 0, 0, 0, 0, 0, 1})});
    cases.push_back({"huge name count", {0x7f, 0xff, 0xff, 0xff, 'A', 0}});

    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.first);
        KYBodySessionInfo info(nullptr);
        info.add_command("SkinSmoothSkinSlider", "value", 0.75);
        const std::string before = describe(info);
        ZData data = bytes(item.second);
        ZRMemory r(data);
        spinetest::QtLogCapture capture;
        EXPECT_FALSE(info.read_command_data(r));
        EXPECT_GE(capture.messages().size(), 1u);
        EXPECT_EQ(describe(info), before);
    }
}
