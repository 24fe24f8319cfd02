/*
 * Checks the wording of warnings, fatal errors and plain prints, and how they are routed. The
 * static calls compose a text and pass it to the current sink, whose show_message result becomes
 * the return value. Most tests capture standard output to read what the default sink prints;
 * others install their own sink and must detach it again, because the current sink is global.
 */
#include "ZLibrary/Core/ZProgramErrorOutput.h"

#include "ZLibrary/Core/ZProgramErrorOutputQMsgBox.h"
#include "SpineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using spinetest::RecordingSink;

namespace {

// Runs f with standard output captured and returns what was printed.
template <class F>
std::string captured_stdout(F f)
{
    // Google Test allows one stdout capture at a time, so f must not start another.
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// A sink that keeps the composed message instead of printing it.
class ComposedSink : public ZProgramErrorOutput
{
public:
    int show_message(const ZUString& text) override
    {
        shown = RecordingSink::utf8(text);
        // Differs from the 0 returned by the default sink, so a test can tell that do_warn and
        // do_fatal pass this result through.
        return 17;
    }
    std::string shown;
};

}  // namespace

TEST(ZProgramErrorOutput, DefaultSinkIsCurrent)
{
    ZProgramErrorOutput* def = ZProgramErrorOutput::inq_output();
    ASSERT_NE(def, nullptr);
    {
        // The recording sink makes itself current when constructed and gives the place back when
        // destroyed, which the check after the block relies on.
        RecordingSink rec;
        EXPECT_EQ(ZProgramErrorOutput::inq_output(), &rec);
    }
    EXPECT_EQ(ZProgramErrorOutput::inq_output(), def);
}

TEST(ZProgramErrorOutput, WarnWithEmptyTextPrintsOneLine)
{
    const std::string out = captured_stdout([] {
        EXPECT_EQ(ZProgramErrorOutput::do_warn(ZUString(), "ZOpStack", 42), 0);
    });
    EXPECT_EQ(out, "Warning: Internal program error at ZOpStack:42\n");
}

TEST(ZProgramErrorOutput, WarnWithTextAddsItOnANewLine)
{
    const std::string out = captured_stdout([] {
        ZProgramErrorOutput::do_warn("Bad index", "ZVector", 7);
    });
    EXPECT_EQ(out, "Warning: Internal program error at ZVector:7\nBad index\n");
}

TEST(ZProgramErrorOutput, WideTextReachesStdoutAsUtf8)
{
    const wchar_t text[] = {L'x', 0xE9, 0};
    const std::string out = captured_stdout([&] {
        ZProgramErrorOutput::do_print(ZUString(text));
    });
    // U+00E9 becomes the two bytes C3 A9 in UTF-8. No line feed follows, because do_print adds
    // nothing.
    EXPECT_EQ(out, "x\xC3\xA9");
}

TEST(ZProgramErrorOutput, FatalText)
{
    const std::string prefix =
        "Warning: Internal program error.  "
        "The program may crash or become unstable, so you are advised to quit and restart.  "
        "Press Retry or Ignore to attempt to continue.\n";
    const std::string empty = captured_stdout([] {
        EXPECT_EQ(ZProgramErrorOutput::do_fatal(ZUString(), "ZFile", 9), 0);
    });
    // Without a text the comma and the space in front of it are dropped as well, so the bracket
    // closes right after the file name.
    EXPECT_EQ(empty, prefix + "(Error at line 9 in 'ZFile').\n");
    const std::string full = captured_stdout([] {
        ZProgramErrorOutput::do_fatal("lost", "ZFile", 10);
    });
    EXPECT_EQ(full, prefix + "(Error at line 10 in 'ZFile', lost).\n");
}

TEST(ZProgramErrorOutput, PrintAddsNothing)
{
    const std::string out = captured_stdout([] {
        ZProgramErrorOutput::do_print("abc");
        ZProgramErrorOutput::do_print("def");
    });
    EXPECT_EQ(out, "abcdef");
}

TEST(ZProgramErrorOutput, ComposedTextGoesThroughShowMessage)
{
    ComposedSink sink;
    ZProgramErrorOutput::set_output(&sink);
    EXPECT_EQ(ZProgramErrorOutput::do_warn("t", "F", 1), 17);
    // The composed text has no final line feed, although the same kind of warning printed by the
    // default sink ends with one.
    EXPECT_EQ(sink.shown, "Warning: Internal program error at F:1\nt");
    EXPECT_EQ(ZProgramErrorOutput::do_fatal("", "F", 2), 17);
    EXPECT_NE(sink.shown.find("(Error at line 2 in 'F')."), std::string::npos);
    // The sink is a local object, so it is detached before it goes out of scope.
    ZProgramErrorOutput::set_output(nullptr);
}

TEST(ZProgramErrorOutput, SetOutputNullRestoresStdout)
{
    // Puts a different sink in place first, so the switch back to standard output is a real
    // change.
    ZProgramErrorOutputQMsgBox::install();
    EXPECT_NE(dynamic_cast<ZProgramErrorOutputQMsgBox*>(ZProgramErrorOutput::inq_output()), nullptr);
    ZProgramErrorOutput::set_output(nullptr);
    const std::string out = captured_stdout([] {
        ZProgramErrorOutput::do_warn(ZUString(), "X", 1);
    });
    EXPECT_EQ(out, "Warning: Internal program error at X:1\n");
}
