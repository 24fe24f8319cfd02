/*
 * Checks the printing functions along two paths: the Qt debug messages they produce, and the log
 * file written while logging is on. Messages or QtLogCapture catches the first; the second is read
 * back from a scratch directory once the log is closed. The open log is state shared by the free
 * functions and lasts from call to call, so the fixture closes it after each test.
 */
#include "HLXVisionLib/Base/VWarn.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

using HLXVisionLib::VString;
using visiontest::file_bytes;
using visiontest::Messages;

namespace {

// Every test leaves logging off again.
class VWarnTest : public ::testing::Test
{
protected:
    // Runs before dir is destroyed, so a log left open by a failed assertion is closed first.
    void TearDown() override { logging_off(); }

    std::string log_path(const char* name) const { return dir.file(name); }
    static std::string header_prefix() { return "========================\n"; }
    // The header: the rule, a date line, the rule and an empty line.
    static size_t header_length(const std::string& text)
    {
        // Matching the rule together with the empty line passes over the opening rule, which a
        // date line follows. The result is the offset of the first logged byte, or npos without a
        // header, on which substr throws.
        const std::string end = "========================\n\n";
        const size_t at = text.find(end, header_prefix().size());
        return at == std::string::npos ? std::string::npos : at + end.size();
    }

    kytest::ScratchDir dir;
};

TEST_F(VWarnTest, EachCallIsOneDebugMessage)
{
    Messages messages;
    // Without arguments the text is not a format, so %d survives; the next call has arguments and
    // is formatted.
    VWarn("VThing::run -- plain %d text\n");
    VWarn("VThing::run -- value %d of %s\n", 7, "x");
    VWarn(VString("VThing::run -- ") + VString("%s\n"), "string");
    VPrint("count %d", 3);
    VPrint(VString("named"));
    // The line end that VPrintr adds goes to the log file only, so the expected message has none.
    VPrintr("line %s", "r");
    const std::vector<std::string> texts = messages.texts();
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], "VThing::run -- plain %d text\n");
    EXPECT_EQ(texts[1], "VThing::run -- value 7 of x\n");
    EXPECT_EQ(texts[2], "VThing::run -- string\n");
    EXPECT_EQ(texts[3], "count 3");
    EXPECT_EQ(texts[4], "named");
    EXPECT_EQ(texts[5], "line r");
}

TEST_F(VWarnTest, MessagesComeInTheDefaultCategoryAsDebugOutput)
{
    spinetest::QtLogCapture capture;
    VWarn("x -- y\n");
    const std::vector<spinetest::LoggedMessage> logged = capture.messages();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].type, QtDebugMsg);
    EXPECT_EQ(logged[0].category, "default");
}

TEST_F(VWarnTest, StringFormatsKeepNonAsciiText)
{
    Messages messages;
    const VString name(QString("caf") + QChar(0x00E9) + QChar(0x0436));
    VWarn(VString("VThing::load -- cannot read %s\n"), name.to_std_string().c_str());
    // A string without arguments is not a format: its "%" stays.
    VWarn(VString("VThing::load -- 100% of ") + name);
    // An argument makes this a format again: %d becomes 5 and %% becomes one percent sign.
    VPrint(VString("%d%%"), 5);
    const std::vector<std::string> texts = messages.texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "VThing::load -- cannot read caf\xC3\xA9\xD0\xB6\n");
    EXPECT_EQ(texts[1], "VThing::load -- 100% of caf\xC3\xA9\xD0\xB6");
    EXPECT_EQ(texts[2], "5%");
}

TEST_F(VWarnTest, LongMessagesAreCutAfter16383Bytes)
{
    const std::string long_text(20000, 'w');
    logging_on(VString(log_path("cut.txt")));
    Messages messages;
    // This expands to 20000 bytes, of which the last 3617 are lost in the message and in the file
    // alike.
    VPrint("%s", long_text.c_str());
    logging_off();
    ASSERT_EQ(messages.count(), 1u);
    EXPECT_EQ(messages.texts()[0], std::string(16383, 'w'));
    const std::string file = file_bytes(log_path("cut.txt")).toStdString();
    const size_t header = header_length(file);
    ASSERT_NE(header, std::string::npos);
    EXPECT_EQ(file.substr(header), std::string(16383, 'w'));
}

TEST_F(VWarnTest, PrintOfAnArrayIsOneMessagePerString)
{
    Messages messages;
    // Each element gets its own line end and is not read as a format, so b%d comes through
    // unchanged.
    VPrint(std::vector<VString>{VString("a"), VString("b%d"), VString("c")});
    EXPECT_EQ(messages.texts(), (std::vector<std::string>{"a\n", "b%d\n", "c\n"}));
}

TEST_F(VWarnTest, LogFileGetsHeaderAndTextsUnchanged)
{
    logging_on(VString(log_path("log1.txt")));
    VWarn("100% sure\n");
    // VPrint adds no line end, so this call and the next share one line of the file.
    VPrint("run ");
    VPrint("on\n");
    VPrintr("one");
    VPrintr("two %d", 2);
    logging_off();
    const std::string file = file_bytes(log_path("log1.txt")).toStdString();
    ASSERT_EQ(file.compare(0, header_prefix().size(), header_prefix()), 0);
    const size_t header = header_length(file);
    // Rule 24 and line end 1, date 24 and line end 1, rule 24 and two line ends: 76 bytes.
    ASSERT_NE(header, std::string::npos);
    // The date line of the header is the asctime layout.
    EXPECT_EQ(header, 24 + 1 + 25 + 24 + 2u);
    EXPECT_EQ(file.substr(header), "100% sure\nrun on\none\ntwo 2\n");
    // Off: the messages reach only the debug output.
    Messages messages;
    VWarn("after\n");
    EXPECT_EQ(messages.count(), 1u);
    EXPECT_EQ(file_bytes(log_path("log1.txt")).toStdString(), file);
}

TEST_F(VWarnTest, AppendKeepsAndOnEmpties)
{
    const std::string path = log_path("keep.txt");
    ASSERT_TRUE(visiontest::put_file_bytes(path, QByteArray("earlier\n")));
    logging_on_append(VString(path));
    VPrint("later\n");
    logging_off();
    std::string file = file_bytes(path).toStdString();
    ASSERT_EQ(file.compare(0, 8, "earlier\n"), 0);
    EXPECT_EQ(file.compare(8, header_prefix().size(), header_prefix()), 0);
    EXPECT_EQ(file.substr(file.size() - 6), "later\n");

    logging_on(VString(path));
    logging_off();
    file = file_bytes(path).toStdString();
    // Nothing was printed, so a header reaching exactly to the end of the file shows that
    // logging_on emptied it first.
    EXPECT_EQ(header_length(file), file.size());
    EXPECT_EQ(file.find("earlier"), std::string::npos);
}

TEST_F(VWarnTest, SecondOpeningClosesTheFirstFile)
{
    logging_on(VString(log_path("first.txt")));
    VPrint("one\n");
    // There is no logging_off in between: this call itself has to end the first log, so that each
    // file holds just its own line.
    logging_on(VString(log_path("second.txt")));
    VPrint("two\n");
    logging_off();
    logging_off();  // nothing open: does nothing
    const std::string first = file_bytes(log_path("first.txt")).toStdString();
    const std::string second = file_bytes(log_path("second.txt")).toStdString();
    EXPECT_EQ(first.substr(header_length(first)), "one\n");
    EXPECT_EQ(second.substr(header_length(second)), "two\n");
}

TEST_F(VWarnTest, DefaultNamesLandInTheWorkingDirectory)
{
    visiontest::WorkingDirectory cwd(dir.path());
    logging_on_append();
    VPrint("appended\n");
    logging_off();
    const std::string appended = file_bytes(log_path("log.txt")).toStdString();
    EXPECT_EQ(appended.substr(header_length(appended)), "appended\n");

    logging_on();
    VPrint("timed\n");
    logging_off();
    const QStringList logs = QDir(QString::fromStdString(dir.path())).entryList({"Log_*.txt"}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    // Cuts the 4 characters of "Log_" and the 4 of ".txt": a name of 11 characters such as
    // Log_123.txt leaves 3, "123".
    const QString digits = logs[0].mid(4, logs[0].size() - 8);
    bool ok = false;
    digits.toLongLong(&ok);
    EXPECT_TRUE(ok) << logs[0].toStdString();
}

TEST_F(VWarnTest, LogPathsOutsideAsciiAreOpened)
{
    const QString folder = QString::fromStdString(dir.path()) + "/" + QChar(0x00E9) + " " + QChar(0x0436);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/log " + QChar(0x0436) + ".txt";
    // Folder and file name both hold a space and a letter outside ASCII. The folder exists
    // already; the file is created here.
    logging_on(VString(path));
    VPrint("unicode\n");
    logging_off();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::string file = f.readAll().toStdString();
    EXPECT_EQ(file.substr(header_length(file)), "unicode\n");
}

TEST_F(VWarnTest, UnopenableLogLeavesLoggingOff)
{
    // A failed opening creates no folders and does not stop later messages from reaching the debug
    // output.
    logging_on(VString(log_path("no/such/folder/log.txt")));
    Messages messages;
    VWarn("still shown\n");
    EXPECT_EQ(messages.count(), 1u);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(log_path("no"))));
}

TEST_F(VWarnTest, ThreadsPrintConcurrently)
{
    logging_on(VString(log_path("threads.txt")));
    Messages messages;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                VPrintr("t%d i%d", t, i);
        });
    // The threads must finish before logging_off, or lines printed after the closing would be
    // missing from the file.
    for (std::thread& th : threads)
        th.join();
    logging_off();
    // 4 threads with 50 calls each make 200 messages and 200 line ends. The order between threads
    // is not fixed, so totals are compared.
    EXPECT_EQ(messages.count(), 200u);
    const std::string file = file_bytes(log_path("threads.txt")).toStdString();
    const std::string body = file.substr(header_length(file));
    EXPECT_EQ(static_cast<size_t>(std::count(body.begin(), body.end(), '\n')), 200u);
}

}  // namespace
