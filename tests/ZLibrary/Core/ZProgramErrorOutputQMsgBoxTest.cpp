/*
 * Checks the error sink that shows a dialog on the GUI thread and writes to the Qt debug log
 * elsewhere. The fixture replaces the dialog with a hook that records title and text, installs the
 * sink, and undoes both afterwards. Messages enter through the static do_warn and do_fatal calls,
 * which forward to whichever sink is current, so restoring that global state matters for the tests
 * that follow.
 */
#include "ZLibrary/Core/ZProgramErrorOutputQMsgBox.h"

#include "QtLogCapture.h"
#include "SpineTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <string>
#include <thread>
#include <vector>

using spinetest::QtLogCapture;

namespace {

struct Shown
{
    std::string title;
    std::string text;
};

// Installs the message-box sink with the dialog replaced by a recorder.
class MsgBoxFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // Taken before install() replaces the current sink, so TearDown can put it back.
        previous = ZProgramErrorOutput::inq_output();
        // The hook captures this fixture, so it must be cleared before the fixture is destroyed.
        ZProgramErrorOutputQMsgBox::set_dialog_hook([this](const QString& title, const QString& text) {
            shown.push_back(Shown{title.toStdString(), text.toStdString()});
        });
        ZProgramErrorOutputQMsgBox::install();
    }
    void TearDown() override
    {
        ZProgramErrorOutputQMsgBox::set_dialog_hook(nullptr);
        ZProgramErrorOutput::set_output(previous);
    }

    std::vector<Shown> shown;
    ZProgramErrorOutput* previous = nullptr;
};

}  // namespace

TEST_F(MsgBoxFixture, GuiThreadShowsRichTextDialog)
{
    auto* sink = dynamic_cast<ZProgramErrorOutputQMsgBox*>(ZProgramErrorOutput::inq_output());
    ASSERT_NE(sink, nullptr);
    EXPECT_TRUE(sink->inq_gui_thread());
    EXPECT_EQ(ZProgramErrorOutput::do_warn("bad value", "ZOpStack", 12), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Program Error");
    EXPECT_EQ(shown[0].text,
              "<p><b>Warning: Internal program error</b></p>"
              "<p>Please contact support for assistance.</p>"
              "<hr><p>ZOpStack:12: bad value</p>");
}

TEST_F(MsgBoxFixture, EmptyTextKeepsTheTextPart)
{
    ZProgramErrorOutput::do_warn(ZUString(), "ZFile", 3);
    ASSERT_EQ(shown.size(), 1u);
    // With no text the location keeps its trailing colon and space, and the paragraph is still
    // closed.
    EXPECT_NE(shown[0].text.find("<p>ZFile:3: </p>"), std::string::npos);
}

TEST_F(MsgBoxFixture, FatalShowsTheLongTextInTheDialog)
{
    ZProgramErrorOutput::do_fatal("oops", "ZData", 5);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Program Error");
    // rfind with position 0 matches at the start only, which makes this a prefix test.
    EXPECT_EQ(shown[0].text.rfind("Warning: Internal program error.  ", 0), 0u);
    EXPECT_NE(shown[0].text.find("(Error at line 5 in 'ZData', oops)."), std::string::npos);
}

TEST_F(MsgBoxFixture, WorkerThreadWritesToTheDebugLog)
{
    QtLogCapture log;
    int result = -1;
    std::thread worker([&] {
        // The same sink object is current on both threads; inq_gui_thread() answers for the
        // calling thread.
        auto* sink = dynamic_cast<ZProgramErrorOutputQMsgBox*>(ZProgramErrorOutput::inq_output());
        EXPECT_FALSE(sink->inq_gui_thread());
        result = ZProgramErrorOutput::do_warn("from worker", "ZLoadBalancer", 77);
    });
    // Joining first makes the worker's write to result visible here and ensures its message has
    // been logged.
    worker.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(shown.empty());
    const auto msgs = log.messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].type, QtDebugMsg);
    EXPECT_EQ(msgs[0].category, "default");
    EXPECT_NE(msgs[0].text.find("Internal program error at ZLoadBalancer:77, from worker"),
              std::string::npos);
    // The log gets the plain wording, not the markup built for the dialog.
    EXPECT_EQ(msgs[0].text.find("<p>"), std::string::npos);
}

TEST_F(MsgBoxFixture, HeadlessWithoutHookLogsInsteadOfBlocking)
{
    // Removes the recorder, so the sink has to choose between a real dialog and the log. On this
    // path the logged text is the rich text one.
    ZProgramErrorOutputQMsgBox::set_dialog_hook(nullptr);
    QtLogCapture log;
    // The tests run on the offscreen platform: a modal box would never close.
    EXPECT_EQ(ZProgramErrorOutput::do_warn("headless", "ZX", 1), 0);
    const auto msgs = log.messages();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_NE(msgs[0].text.find("<p>ZX:1: headless</p>"), std::string::npos);
}

TEST_F(MsgBoxFixture, InstallKeepsOneInstance)
{
    ZProgramErrorOutput* first = ZProgramErrorOutput::inq_output();
    // Detaching does not destroy the installed sink; the next install() must bring back the same
    // instance.
    ZProgramErrorOutput::set_output(nullptr);
    ZProgramErrorOutputQMsgBox::install();
    EXPECT_EQ(ZProgramErrorOutput::inq_output(), first);
}

TEST(ZProgramErrorOutputQMsgBox, DestructorRestoresTheDefaultSink)
{
    ZProgramErrorOutput* def = ZProgramErrorOutput::inq_output();
    {
        ZProgramErrorOutputQMsgBox local;
        ZProgramErrorOutput::set_output(&local);
        EXPECT_EQ(ZProgramErrorOutput::inq_output(), &local);
    }
    // Null selects the default sink, which gives a known pointer to compare with after the next
    // block.
    ZProgramErrorOutput::set_output(nullptr);
    ZProgramErrorOutput* restored_default = ZProgramErrorOutput::inq_output();
    {
        ZProgramErrorOutputQMsgBox local;
        // The sink is still current when it leaves the scope, so its destructor has to put the
        // default back or a dangling pointer would remain.
        ZProgramErrorOutput::set_output(&local);
    }
    EXPECT_EQ(ZProgramErrorOutput::inq_output(), restored_default);
    (void)def;
}
