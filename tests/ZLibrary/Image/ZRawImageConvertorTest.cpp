// The camera RAW convertor against small stand-in converters written by
// the tests into a scratch application folder: where the converter is
// looked for, its command lines and arguments, exit codes, crashes and
// time-outs, the extension list and the version text.
#include "ZLibrary/Core/ZBase64Encoder.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Image/ZRawImageConvertor.h"
#include "ZLibrary/Image/ZRawImageException.h"
#include "tests/TestSupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <sys/types.h>

namespace {

// The flag is false for the files of these tests; SetUp passes true for the application folder.
ZFileLocation file_location(const std::string& utf8_path)
{
    return ZFileLocation(QString::fromStdString(utf8_path), false);
}

// A file that cannot be opened gives the same empty string as an empty file. converter_gone relies
// on that when it polls for a process number that may not be written yet.
std::string read_file(const std::string& path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return std::string();
    const QByteArray all = f.readAll();
    return std::string(all.constData(), static_cast<size_t>(all.size()));
}

// The Base64 form the converter must receive: the UTF-8 bytes, with CR LF
// after every 76 characters.
std::string expected_argument(const std::string& utf8_path)
{
    const QByteArray plain = QByteArray::fromStdString(utf8_path).toBase64();
    std::string out;
    for (int i = 0; i < plain.size(); ++i) {
        // The break goes in front of characters 76, 152 and so on, so nothing follows the last
        // line. A name of 57 bytes encodes to exactly 76 characters and gets no break; 58 bytes
        // give 80 characters and one break.
        if (i > 0 && i % 76 == 0)
            out += "\r\n";
        out += plain[i];
    }
    return out;
}

class ZRawImageConvertorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(app.ok());
        // The old folder must be read before it is replaced. ZDataPath keeps this setting outside
        // the fixture, so without the restore in TearDown later tests would look in the scratch
        // folder.
        saved_app_folder = ZDataPath::inq_app_folder_path();
        ZDataPath::set_app_folder_path(ZFileLocation(QString::fromStdString(app.path()), true));
    }
    void TearDown() override { ZDataPath::set_app_folder_path(saved_app_folder); }

    // A stand-in converter: a shell script with the body, made executable,
    // at folder/ZRawLoader inside the application folder ("" for the
    // application folder itself).
    void write_converter(const std::string& body, const std::string& folder = "zrawloader")
    {
        const std::string dir = folder.empty() ? app.path() : app.file(folder);
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
        QFile f(QString::fromStdString(dir + "/ZRawLoader"));
        // Truncate lets a loop of cases write one script after another without the tail of a
        // longer earlier body remaining.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A body without an exit command ends with the status of its last command, so a plain
        // printf counts as a successful run.
        const std::string text = "#!/bin/sh\n" + body + "\n";
        ASSERT_EQ(static_cast<qint64>(text.size()), f.write(text.data(), static_cast<qint64>(text.size())));
        // The script must be flushed and closed before it is run; a system may refuse to execute a
        // file that is still open for writing.
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // The code and location of the exception of a conversion, or -1 when
    // it returned normally.
    int conversion_code(ZRawImageConvertor* c, const ZFileLocation& raw, ZRawImageException* caught = nullptr)
    {
        // The TIFF name is fixed because the tests that use this helper look only at the code. The
        // -1 cannot be mistaken for an exit code, which lies between 0 and 255.
        try {
            c->convert_raw_to_tiff(raw, file_location(app.file("out.tiff")));
        } catch (const ZRawImageException& e) {
            // The exception object ends with the handler, so its code and location are copied out
            // for the caller.
            if (caught)
                *caught = e;
            return e.error_id;
        }
        return -1;
    }

    // The wide strings of an extension list.
    static std::vector<std::wstring> entries(const wchar_t* const* exts)
    {
        std::vector<std::wstring> out;
        // A null list and a list without entries both give an empty vector, so a caller that must
        // tell them apart checks the pointer first.
        for (const wchar_t* const* p = exts; p && *p; ++p)
            out.emplace_back(*p);
        return out;
    }

    kytest::ScratchDir app;
    ZFileLocation saved_app_folder;
};

// No program is written here: the existence of the zrawloader folder alone decides the path. The
// second call sees the folder made after the first, so the path is not remembered between calls.
TEST_F(ZRawImageConvertorTest, ConverterIsLookedForInItsFolderThenInTheApplicationFolder)
{
    const QString folder = QString::fromStdString(app.path());
    EXPECT_EQ(folder + "/ZRawLoader", ZRawImageConvertor::find_raw_loader_path());
    ASSERT_TRUE(QDir().mkpath(folder + "/zrawloader"));
    EXPECT_EQ(folder + "/zrawloader/ZRawLoader", ZRawImageConvertor::find_raw_loader_path());
}

TEST_F(ZRawImageConvertorTest, BeforeTheApplicationFolderIsSetTheProgramFolderCounts)
{
    ZDataPath::set_app_folder_path(ZFileLocation());
    const QString folder = QCoreApplication::applicationDirPath();
    // The folder that holds the test program may or may not have a zrawloader folder of its own,
    // so the expected path follows the same rule as the search.
    const QString expected = QDir(folder + "/zrawloader/").exists() ? folder + "/zrawloader/ZRawLoader"
                                                                    : folder + "/ZRawLoader";
    EXPECT_EQ(expected, ZRawImageConvertor::find_raw_loader_path());
}

TEST_F(ZRawImageConvertorTest, WithoutTheFolderTheApplicationFolderProgramRuns)
{
    write_converter("printf 'beside the application\\n'", "");
    {
        // Each stage takes a new convertor, because an object keeps the version text it has once
        // read.
        ZRawImageConvertor c;
        ASSERT_NE(nullptr, c.inq_raw_loader_version());
        EXPECT_STREQ("beside the application\n", c.inq_raw_loader_version());
        // The script ignores its arguments and exits with 0. That alone makes the conversion a
        // success, although a.cr2 does not exist and no TIFF is written.
        EXPECT_EQ(-1, conversion_code(&c, file_location(app.file("a.cr2"))));
    }
    // Once the folder exists, only its program counts.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(app.file("zrawloader"))));
    {
        ZRawImageConvertor c;
        EXPECT_EQ(nullptr, c.inq_raw_loader_version());
        // The working script still lies in the application folder, yet the result is "not found":
        // an empty zrawloader folder is not passed over in favour of the program beside it.
        EXPECT_EQ(1, conversion_code(&c, file_location(app.file("a.cr2"))));
    }
    write_converter("printf 'in its folder\\n'");
    ZRawImageConvertor c;
    EXPECT_STREQ("in its folder\n", c.inq_raw_loader_version());
}

TEST_F(ZRawImageConvertorTest, MissingConverter)
{
    ZRawImageConvertor c;
    ZRawImageException e(ZRawImageConvertor::err_none);
    EXPECT_EQ(1, conversion_code(&c, file_location(app.file("IMG_1.CR2")), &e));
    // A missing converter says nothing about the RAW file, so the location stays empty and the
    // description ends with a full stop instead of a path.
    EXPECT_TRUE(e.location.inq_is_empty());
    EXPECT_EQ(ZUString(L"ZRawImageException: ZRawLoader not found."), e.get_description());

    // The version query reports a missing converter with null, while the extension list and the
    // RAW test below throw code 1.
    EXPECT_EQ(nullptr, c.inq_raw_loader_version());
    try {
        c.inq_raw_exts();
        ADD_FAILURE() << "no exception for the extension list";
    } catch (const ZRawImageException& x) {
        EXPECT_EQ(1, x.error_id);
        EXPECT_TRUE(x.location.inq_is_empty());
    }
    try {
        // The answer needs the extension list, so the missing converter shows up here as the same
        // exception.
        c.find_is_raw_file(file_location("photo.cr2"));
        ADD_FAILURE() << "no exception for the RAW test";
    } catch (const ZRawImageException& x) {
        EXPECT_EQ(1, x.error_id);
    }
}

TEST_F(ZRawImageConvertorTest, ExitCodeBecomesTheCodeWithTheRawFile)
{
    struct Case {
        int exit_code;
        const wchar_t* text;
    };
    // Exit codes pass through unchanged, with or without a text of their own; 255 is the largest a
    // process can return. Exit code 1 shares its number and text with a missing converter, and
    // only the location, filled here, tells the two apart.
    const Case cases[] = {
        {11, L"Read RAW image file failed"},
        {5, L"Unknown error (id=0x5)"},
        {10, L"File not found"},
        {14, L"Loading Canon image reader failed"},
        {1, L"ZRawLoader not found"},
        {255, L"Unknown error (id=0xff)"},
    };
    const std::string raw = app.file("DSC_0042.NEF");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.exit_code);
        write_converter("exit " + std::to_string(k.exit_code));
        ZRawImageConvertor c;
        ZRawImageException e(ZRawImageConvertor::err_none);
        ASSERT_EQ(k.exit_code, conversion_code(&c, file_location(raw), &e));
        EXPECT_EQ(file_location(raw), e.location);
        EXPECT_EQ(ZUString(L"ZRawImageException: ") + k.text + L" while reading RAW file: " +
                      file_location(raw).inq_path(),
                  e.get_description());
    }
}

TEST_F(ZRawImageConvertorTest, SuccessLeavesTheTiffWhereAsked)
{
    // The stand-in decodes its third argument as the real one does.
    write_converter("out=$(printf '%s' \"$3\" | base64 -di) || exit 3\nprintf 'II*' > \"$out\"");
    ZRawImageConvertor c;
    const std::string tiff = app.file("converted picture.tiff");
    ASSERT_NO_THROW(c.convert_raw_to_tiff(file_location(app.file("a.dng")), file_location(tiff)));
    EXPECT_EQ("II*", read_file(tiff));
}

TEST_F(ZRawImageConvertorTest, ArgumentsAreTheOptionAndTheBase64Paths)
{
    // The converter writes each argument followed by a zero byte.
    const std::string record = app.file("args.bin");
    // An argument can hold CR and LF but no zero byte, so the zero bytes mark the boundaries
    // without doubt. The redirection empties the record for each run, so each case reads only its
    // own arguments.
    write_converter("for a in \"$@\"; do printf '%s\\000' \"$a\"; done > '" + record + "'");

    struct Case {
        std::string raw, tiff;
    };
    const std::string dir = app.path();
    // The first three RAW names end in 6, 7 and 8 bytes after the same folder, so their lengths
    // cover all remainders modulo 3, and with them no padding, one and two padding characters.
    const Case cases[] = {
        {dir + "/a.cr2", dir + "/b.tiff"},
        {dir + "/ab.cr2", dir + "/bc.tiff"},
        {dir + "/abc.cr2", dir + "/cde.tiff"},
        // Non-ASCII names travel as their UTF-8 bytes; a long one is
        // broken into lines; shell syntax stays plain text.
        {dir + "/Fotos \xc3\xa9t\xc3\xa9 2026/\xe6\x97\xa5\xe6\x9c\xac/una foto molto lunga con nome lungo.CR2",
         dir + "/$(touch pwned); rm -rf nothing `id` 'q' \"d\".tiff"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.raw);
        ZRawImageConvertor c;
        ASSERT_NO_THROW(c.convert_raw_to_tiff(file_location(k.raw), file_location(k.tiff)));
        const std::string got = read_file(record);
        // The zero bytes are added as single characters; inside a string literal they would end
        // the text early.
        const std::string want =
            std::string("-c") + '\0' + expected_argument(k.raw) + '\0' + expected_argument(k.tiff) + '\0';
        EXPECT_EQ(want, got);
    }
    // This guards the test data: the fourth RAW name has 64 bytes even without the scratch folder,
    // more than the 57 that fit on one line.
    EXPECT_NE(std::string::npos, expected_argument(cases[3].raw).find("\r\n"));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(app.file("pwned"))));
}

TEST_F(ZRawImageConvertorTest, ArgumentsMatchTheLibraryEncoder)
{
    const std::string record = app.file("args.bin");
    write_converter("printf '%s' \"$2\" > '" + record + "'");
    // 74 bytes of file name alone encode to 100 characters, so the argument has a line break
    // whatever the length of the scratch path.
    const std::string raw = app.file(std::string(70, 'x') + ".raf");
    ZRawImageConvertor c;
    ASSERT_NO_THROW(c.convert_raw_to_tiff(file_location(raw), file_location(app.file("o.tiff"))));
    // expected_argument is a second, independent form of the encoding. This compares the argument
    // with the library encoder itself, with its line breaks switched on.
    const ZString encoded = ZBase64Encoder::encode(ZMBString(file_location(raw).inq_path()), true);
    EXPECT_EQ(std::string(static_cast<const char*>(encoded)), read_file(record));
}

TEST_F(ZRawImageConvertorTest, CrashIsAFailedLoad)
{
    // The shell sends the signal to itself, so the process ends without an exit code to pass on.
    // The convertor then reports its own code 2, together with the RAW file.
    write_converter("kill -SEGV $$\nsleep 5");
    ZRawImageConvertor c;
    ZRawImageException e(ZRawImageConvertor::err_none);
    const std::string raw = app.file("x.orf");
    EXPECT_EQ(2, conversion_code(&c, file_location(raw), &e));
    EXPECT_EQ(file_location(raw), e.location);
    EXPECT_EQ(ZUString(L"ZRawImageException: ZRawLoader failed to load while reading RAW file: ") +
                  file_location(raw).inq_path(),
              e.get_description());
}

TEST_F(ZRawImageConvertorTest, ProgramThatCannotStartIsAFailedLoad)
{
    write_converter("exit 0");
    // Without the execute permission the file is still found but cannot be started. That gives
    // code 2 instead of 1, and null instead of an exception for the list.
    QFile(QString::fromStdString(app.file("zrawloader/ZRawLoader")))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    ZRawImageConvertor c;
    EXPECT_EQ(2, conversion_code(&c, file_location(app.file("x.arw"))));
    EXPECT_EQ(nullptr, c.inq_raw_exts());
    EXPECT_EQ(nullptr, c.inq_raw_loader_version());
}

// The converter notes its process number and then hangs.
class ZRawImageConvertorHangTest : public ZRawImageConvertorTest
{
protected:
    // exec puts sleep in the place of the shell under the same process number. Without it the
    // noted number would be the shell's, and killing the shell could leave sleep running.
    void write_hanging_converter() { write_converter("echo $$ > '" + pid_file() + "'\nexec sleep 60"); }
    std::string pid_file() const { return app.file("pid"); }
    // True when the process noted by the converter has gone. On a loaded
    // machine it may have been killed before it wrote its number; then the
    // number must not appear later either.
    bool converter_gone()
    {
        std::string text = read_file(pid_file());
        // Up to 20 pauses of 100 ms give a late converter about two seconds to write its number.
        for (int i = 0; i < 20 && text.empty(); ++i) {
            QThread::msleep(100);
            text = read_file(pid_file());
        }
        if (text.empty())
            return true;
        const pid_t pid = static_cast<pid_t>(std::stol(text));
        // Signal 0 only asks whether the process exists. ESRCH means it does not; a killed child
        // that nobody has waited for would still count as existing, so the convertor must also
        // collect it.
        return ::kill(pid, 0) != 0 && errno == ESRCH;
    }
};

TEST_F(ZRawImageConvertorHangTest, ConversionTimeOutKillsTheConverter)
{
    write_hanging_converter();
    ZRawImageConvertor c;
    EXPECT_EQ(ZRawImageConvertor::s_default_wait_ms, c.inq_wait_ms());
    // 72,000,000 ms are 20 hours.
    EXPECT_EQ(72000000, c.inq_wait_ms());
    // Two seconds leave the script time to note its number and are far below the 60 seconds of its
    // sleep, so only the time-out can end it.
    c.set_wait_ms(2000);
    ZRawImageException e(ZRawImageConvertor::err_none);
    const std::string raw = app.file("slow.cr3");
    EXPECT_EQ(2, conversion_code(&c, file_location(raw), &e));
    EXPECT_EQ(file_location(raw), e.location);
    EXPECT_TRUE(converter_gone());
}

TEST_F(ZRawImageConvertorHangTest, ListAndVersionTimeOutGiveNull)
{
    write_hanging_converter();
    ZRawImageConvertor c;
    c.set_wait_ms(2000);
    EXPECT_EQ(nullptr, c.inq_raw_exts());
    EXPECT_TRUE(converter_gone());
    // Without the removal the second check could read the number of the first run, which has
    // already gone, and pass without looking at the version run.
    QFile::remove(QString::fromStdString(pid_file()));
    EXPECT_EQ(nullptr, c.inq_raw_loader_version());
    EXPECT_TRUE(converter_gone());
}

TEST_F(ZRawImageConvertorTest, ExtensionListIsTrimmedAndSkipsEmptyLines)
{
    struct Case {
        const char* output;   // printf format of the converter's output
        std::vector<std::wstring> want;
    };
    // White space at the ends goes and a run inside shrinks to one space, so a tab, "a", mixed
    // blanks and "b" give "a b". The single byte \351 becomes U+00E9, as in Latin-1. Output
    // without entries gives an empty list, not null.
    const Case cases[] = {
        {"cr2\\nnef\\n\\n  dng  \\n", {L"cr2", L"nef", L"dng"}},
        {"cr2\\r\\nnef\\r\\n", {L"cr2", L"nef"}},
        {"\\ta \\t  b\\n\\n\\n", {L"a b"}},
        {"arw", {L"arw"}},
        {"\\351x\\n", {L"\u00e9x"}},
        {"", {}},
        {"\\n \\n\\t\\n", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.output);
        // The script fails for an option other than -e, which would turn the list into null. The
        // doubled backslashes reach the shell's printf, which makes the control characters.
        write_converter(std::string("[ \"$1\" = -e ] || exit 7\nprintf '") + k.output + "'");
        ZRawImageConvertor c;
        const wchar_t* const* exts = c.inq_raw_exts();
        ASSERT_NE(nullptr, exts);
        EXPECT_EQ(k.want, entries(exts));
        // The null that ends the list follows the last entry directly; for an empty list it is
        // element 0.
        EXPECT_EQ(nullptr, exts[k.want.size()]);
    }
}

TEST_F(ZRawImageConvertorTest, FailedListGivesNullWithoutException)
{
    // Both bodies print a usable list before they fail, so null shows that the output of a failed
    // run is discarded. The RAW test then answers false instead of throwing.
    for (const char* body : {"printf 'cr2\\n'; exit 1", "printf 'cr2\\n'; kill -KILL $$"}) {
        SCOPED_TRACE(body);
        write_converter(body);
        ZRawImageConvertor c;
        EXPECT_EQ(nullptr, c.inq_raw_exts());
        EXPECT_FALSE(c.find_is_raw_file(file_location("a.cr2")));
    }
}

TEST_F(ZRawImageConvertorTest, ListAndVersionAreAskedOncePerObject)
{
    const std::string runs = app.file("runs.txt");
    // Each run appends its option, so the file counts the runs and shows their order.
    write_converter("printf '%s\\n' \"$1\" >> '" + runs + "'\nprintf 'cr2\\nnef\\n'");
    {
        ZRawImageConvertor c;
        const wchar_t* const* first = c.inq_raw_exts();
        ASSERT_NE(nullptr, first);
        // The pointers are compared, not the contents: the same array must be handed out again.
        EXPECT_EQ(first, c.inq_raw_exts());
        EXPECT_TRUE(c.find_is_raw_file(file_location("x.nef")));
        EXPECT_FALSE(c.find_is_raw_file(file_location("x.jpg")));
        const char* v = c.inq_raw_loader_version();
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(v, c.inq_raw_loader_version());
        // Six calls have led to two runs, because the RAW test shares the list kept for
        // inq_raw_exts.
        EXPECT_EQ("-e\n-v\n", read_file(runs));
    }
    ZRawImageConvertor fresh;
    EXPECT_NE(nullptr, fresh.inq_raw_exts());
    EXPECT_EQ("-e\n-v\n-e\n", read_file(runs));
}

TEST_F(ZRawImageConvertorTest, RawFileTestComparesTheLowerCaseExtension)
{
    struct Case {
        const char* listed;   // printf format of the "-e" output
        const char* name;
        bool raw;
    };
    // Only the name is put into lower case, not the list: PHOTO.CR2 is looked up as "cr2", so a
    // listed "CR2" or ".cr2" does not match. What counts is the text after the last full stop of
    // the file name, so a full stop in a folder name has no effect.
    const Case cases[] = {
        {"cr2\\nnef\\n", "PHOTO.CR2", true},
        {"cr2\\nnef\\n", "/some/dir.d/photo.nef", true},
        {"cr2\\nnef\\n", "archive.tar.nef", true},
        {"cr2\\nnef\\n", "photo.cr2.jpg", false},
        {"cr2\\nnef\\n", "photo.cr", false},
        {"cr2\\nnef\\n", "photo.", false},
        {"cr2\\nnef\\n", "cr2", false},
        {"cr2\\nnef\\n", "dir.cr2/photo", false},
        {".cr2\\nCR2\\n", "photo.cr2", false},
        {".cr2\\nCR2\\n", "PHOTO.CR2", false},
        {"\\n", "photo.cr2", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.listed) + " " + k.name);
        write_converter(std::string("printf '") + k.listed + "'");
        ZRawImageConvertor c;
        EXPECT_EQ(k.raw, c.find_is_raw_file(file_location(k.name)));
    }
}

TEST_F(ZRawImageConvertorTest, VersionIsTheWholeOutputUpToAZeroByte)
{
    struct Case {
        const char* body;
        const char* want;   // null: no version
    };
    // Unlike the list, the version text is not trimmed. Empty output is an empty version, while an
    // exit code other than 0 or a signal gives null whatever was printed.
    const Case cases[] = {
        {"[ \"$1\" = -v ] || exit 7\nprintf 'ZRawLoader 9.9\\n'", "ZRawLoader 9.9\n"},
        {"printf '  two\\nlines  \\n\\n'", "  two\nlines  \n\n"},
        {"printf 'abc\\000def\\n'", "abc"},
        {"printf ''", ""},
        {"printf 'ZRawLoader 9.9\\n'; exit 3", nullptr},
        {"printf 'ZRawLoader 9.9\\n'; kill -TERM $$", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.body);
        write_converter(k.body);
        ZRawImageConvertor c;
        const char* v = c.inq_raw_loader_version();
        if (k.want == nullptr) {
            EXPECT_EQ(nullptr, v);
        } else {
            ASSERT_NE(nullptr, v);
            EXPECT_STREQ(k.want, v);
        }
    }
}

}  // namespace
