/*
 * Exercises VFile on a real file system: the byte layout of binary scalars and strings, line-based
 * text mode, opening and seeking, warnings for misuse, and the static path and copy helpers. Each
 * test works inside the scratch folder of the fixture. Written files are mostly compared as raw
 * bytes through content, and input files are laid down raw with put_file_bytes, so a mistake
 * shared by writer and reader still shows. Writers end with an inner scope or a close before their
 * bytes are compared, except where flush is tested.
 */
#include "HLXVisionLib/InputOutput/VFile.h"

#include "HLXVisionLib/Base/VException.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using HLXVisionLib::VException;
using HLXVisionLib::VFile;
using HLXVisionLib::VString;
using visiontest::bytes;
using visiontest::file_bytes;
using visiontest::Messages;
using visiontest::put_file_bytes;

namespace {

class VFileTest : public ::testing::Test
{
protected:
    VString path(const char* name) const { return VString(dir.file(name)); }
    QByteArray content(const char* name) const { return file_bytes(dir.file(name)); }

    kytest::ScratchDir dir;
};

TEST_F(VFileTest, ScalarsAreLittleEndianWithoutPadding)
{
    {
        // A bool takes four bytes and a char one, so the position after the five writes is 4 + 1 +
        // 4 + 4 + 8 = 21. The inner scope ends the writer before the bytes are compared.
        VFile f(path("s.bin"), VFile::WRITE);
        EXPECT_TRUE(f.inq_is_open());
        EXPECT_TRUE(f.write(true));
        EXPECT_TRUE(f.write('z'));
        EXPECT_TRUE(f.write(-2));
        EXPECT_TRUE(f.write(0x01020304u));
        EXPECT_TRUE(f.write(1.0));
        EXPECT_EQ(f.inq_pos(), 21);
    }
    // Low byte first: -2 is FE FF FF FF, 0x01020304 is 04 03 02 01, and 1.0 is the IEEE double
    // 3FF0000000000000, so its F0 3F comes last.
    EXPECT_EQ(content("s.bin"), bytes({1, 0, 0, 0, 'z', 0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0,
                                       0xF0, 0x3F}));
    VFile f(path("s.bin"), VFile::READ);
    bool b = false;
    char c = 0;
    int i = 0;
    unsigned int u = 0;
    double d = 0;
    EXPECT_TRUE(f.read(&b));
    EXPECT_TRUE(f.read(&c));
    EXPECT_TRUE(f.read(&i));
    EXPECT_TRUE(f.read(&u));
    EXPECT_TRUE(f.read(&d));
    EXPECT_TRUE(b);
    EXPECT_EQ(c, 'z');
    EXPECT_EQ(i, -2);
    EXPECT_EQ(u, 0x01020304u);
    EXPECT_EQ(d, 1.0);
}

TEST_F(VFileTest, AnyNonZeroBoolReadsTrue)
{
    // Three bools of four bytes each. The last has its one set bit in the highest byte, so a
    // reader that looked at the first byte alone would return false for it.
    ASSERT_TRUE(put_file_bytes(dir.file("b.bin"), bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1})));
    VFile f(path("b.bin"), VFile::READ);
    bool v = false;
    EXPECT_TRUE(f.read(&v));
    EXPECT_TRUE(v);
    EXPECT_TRUE(f.read(&v));
    EXPECT_FALSE(v);
    EXPECT_TRUE(f.read(&v));
    EXPECT_TRUE(v);
}

TEST_F(VFileTest, ReadingPastTheEndFailsForEveryScalar)
{
    // Three bytes are one too few for the four-byte types and five too few for a double. The
    // targets start at nonzero values, so the checks below show that a failed read leaves them
    // alone.
    ASSERT_TRUE(put_file_bytes(dir.file("short.bin"), bytes({1, 2, 3})));
    VFile f(path("short.bin"), VFile::READ);
    bool b = true;
    int i = 11;
    unsigned int u = 12;
    double d = 13;
    EXPECT_FALSE(f.read(&b));
    EXPECT_TRUE(b);  // kept: a bool is stored only after all four bytes
    // A failed read may have consumed the bytes that were there. Without going back, the next
    // failure would just show the end of the file.
    f.seek(0);
    EXPECT_FALSE(f.read(&i));
    f.seek(0);
    EXPECT_FALSE(f.read(&u));
    f.seek(0);
    EXPECT_FALSE(f.read(&d));
    EXPECT_EQ(i, 11);
    EXPECT_EQ(u, 12u);
    EXPECT_EQ(d, 13.0);
    char c = 0;
    f.seek(3);
    EXPECT_FALSE(f.read(&c));
    unsigned char raw[4];
    f.seek(0);
    EXPECT_FALSE(f.read(raw, 2, 2));
    f.seek(0);
    EXPECT_TRUE(f.read(raw, 1, 3));
    EXPECT_EQ(raw[2], 3);
}

TEST_F(VFileTest, StringsAreCountedUtf8)
{
    const QString e_acute(QChar(0x00E9));
    const QString zhe(QChar(0x0436));
    // U+1D11E does not fit in one QChar, so it is built from UCS-4 and becomes a surrogate pair.
    const QString clef = QString::fromUcs4(std::u32string(U"\U0001D11E").c_str(), 1);
    {
        VFile f(path("str.bin"), VFile::WRITE);
        EXPECT_TRUE(f.write(VString("")));
        EXPECT_TRUE(f.write(VString("abc")));
        EXPECT_TRUE(f.write(VString(e_acute)));
        EXPECT_TRUE(f.write(VString(zhe)));
        EXPECT_TRUE(f.write(VString(clef)));
        // A pointer converts to bool ahead of any class type. Without an overload that takes
        // character pointers, this call would store 01 00 00 00 and not a count of 3 with the
        // text.
        EXPECT_TRUE(f.write("lit"));
    }
    // The count before each string is in UTF-8 bytes, not characters: U+0436 is one character with
    // a count of 2, the clef one character with a count of 4. The empty string is a bare zero
    // count.
    EXPECT_EQ(content("str.bin"), bytes({0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 2, 0, 0, 0, 0xC3, 0xA9, 2, 0, 0,
                                         0, 0xD0, 0xB6, 4, 0, 0, 0, 0xF0, 0x9D, 0x84, 0x9E, 3, 0, 0, 0, 'l', 'i',
                                         't'}));
    VFile f(path("str.bin"), VFile::READ);
    VString s("x");
    ASSERT_TRUE(f.read(&s));
    EXPECT_TRUE(s.inq_is_empty());
    for (const QString& expected : {QString("abc"), e_acute, zhe, clef, QString("lit")}) {
        ASSERT_TRUE(f.read(&s));
        EXPECT_EQ(s.to_q_string(), expected);
    }
    EXPECT_FALSE(f.read(&s));
    EXPECT_EQ(s.to_std_string(), "lit");
}

TEST_F(VFileTest, BadStringCountsFailBeforeAllocating)
{
    struct Case { QByteArray data; const char* what; };
    // Read as little-endian ints, the counts are -1, 2147483647 with a single byte behind it, and
    // 5 with four bytes behind it. The last case stops inside the count itself.
    const Case cases[] = {{bytes({0xFF, 0xFF, 0xFF, 0xFF}), "negative"},
                          {bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a'}), "huge"},
                          {bytes({5, 0, 0, 0, 'a', 'b', 'c', 'd'}), "one byte short"},
                          {bytes({5, 0, 0}), "truncated count"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(put_file_bytes(dir.file("bad.bin"), c.data));
        VFile f(path("bad.bin"), VFile::READ);
        VString s("unchanged");
        EXPECT_FALSE(f.read(&s)) << c.what;
        EXPECT_EQ(s.to_std_string(), "unchanged") << c.what;
    }
}

TEST_F(VFileTest, AppendContinuesAtTheEnd)
{
    {
        VFile f(path("a.bin"), VFile::WRITE);
        f.write(1);
    }
    {
        VFile f(path("a.bin"), VFile::APPEND);
        f.write(2);
    }
    EXPECT_EQ(content("a.bin"), bytes({1, 0, 0, 0, 2, 0, 0, 0}));
    {
        VFile f(path("a.bin"), VFile::WRITE);  // truncates
        f.write('q');
    }
    EXPECT_EQ(content("a.bin"), QByteArray("q"));
}

TEST_F(VFileTest, TextModeWritesStringsAsTheyAre)
{
    {
        // Text mode adds neither a count nor a line end: the three strings run together, and the
        // one newline is the one inside the second string.
        VFile f(path("t.txt"), VFile::WRITE_TEXT);
        EXPECT_TRUE(f.write(VString("a")));
        EXPECT_TRUE(f.write(VString("b\n")));
        EXPECT_TRUE(f.write(VString(QString("c") + QChar(0x0436))));
    }
    EXPECT_EQ(content("t.txt"), QByteArray("ab\nc\xD0\xB6"));

    VFile::write_text_file(path("w.txt"), VString("x\ny"));
    EXPECT_EQ(content("w.txt"), QByteArray("x\ny"));
    // The last line has no terminator and still counts as a line. After it the read returns false
    // and leaves y in place, so a loop must test the result, not the string.
    VFile f(path("w.txt"), VFile::READ_TEXT);
    VString line;
    ASSERT_TRUE(f.read(&line));
    EXPECT_EQ(line.to_std_string(), "x");
    ASSERT_TRUE(f.read(&line));
    EXPECT_EQ(line.to_std_string(), "y");
    EXPECT_FALSE(f.read(&line));
    EXPECT_EQ(line.to_std_string(), "y");
}

TEST_F(VFileTest, TextModeReadsLinesWithoutTerminators)
{
    // Three lines: CRLF loses both characters, the blank line comes back as an empty string with
    // true, and the closing newline does not start a fourth line.
    ASSERT_TRUE(put_file_bytes(dir.file("crlf.txt"), QByteArray("one\r\n\r\ntwo \xD0\xB6\n")));
    VFile f(path("crlf.txt"), VFile::READ_TEXT);
    VString line;
    ASSERT_TRUE(f.read(&line));
    EXPECT_EQ(line.to_std_string(), "one");
    ASSERT_TRUE(f.read(&line));
    EXPECT_EQ(line.to_std_string(), "");
    ASSERT_TRUE(f.read(&line));
    EXPECT_EQ(line.to_q_string(), QString("two ") + QChar(0x0436));
    EXPECT_FALSE(f.read(&line));
}

TEST_F(VFileTest, OpeningAMissingPathThrows)
{
    const VString missing = path("no/such/dir/f.bin");
    try {
        VFile f(missing, VFile::WRITE);
        ADD_FAILURE() << "no exception";
    } catch (const VException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open file: " + missing.to_std_string());
    }
    VFile f;
    EXPECT_FALSE(f.inq_is_open());
    // A failed open leaves the object closed but reusable, as the later opens on the same f show.
    EXPECT_THROW(f.open(path("missing.bin"), VFile::READ), VException);
    EXPECT_FALSE(f.inq_is_open());
    // Opening again closes the open file first.
    f.open(path("one.bin"), VFile::WRITE);
    f.write(1);
    f.open(path("two.bin"), VFile::WRITE);
    f.write(2);
    f.close();
    f.close();
    EXPECT_EQ(content("one.bin"), bytes({1, 0, 0, 0}));
    EXPECT_EQ(content("two.bin"), bytes({2, 0, 0, 0}));
}

TEST_F(VFileTest, EveryModeWarningIsReachable)
{
    // Each block makes its own Messages, so its list covers just that block's calls. The list
    // comparisons are exact in text, order and line end: refused VString writes warn without a
    // newline, the other refused calls with one.
    ASSERT_TRUE(put_file_bytes(dir.file("r.bin"), bytes({1, 0, 0, 0})));
    int i = 0;
    double d = 0;
    VString s;
    {
        VFile closed;
        Messages m;
        EXPECT_FALSE(closed.read(&i));
        EXPECT_FALSE(closed.write(1.0));
        EXPECT_FALSE(closed.write(VString("x")));
        EXPECT_FALSE(closed.read(&s));
        EXPECT_FALSE(closed.seek(0));
        EXPECT_EQ(closed.inq_pos(), 0);
        EXPECT_EQ(m.texts(), (std::vector<std::string>{
                                 "VFile::read - file is not open\n", "VFile::write - file is not open\n",
                                 "VFile::write - file is not open", "VFile::read - file is not open\n",
                                 "VFile::seek - file is not open\n", "VFile::inq_pos - file is not open\n"}));
    }
    {
        VFile w(path("w.bin"), VFile::WRITE);
        Messages m;
        EXPECT_FALSE(w.read(&i));
        EXPECT_FALSE(w.read(&s));
        EXPECT_EQ(m.texts(), (std::vector<std::string>{"VFile::read - file is not in read mode\n",
                                                       "VFile::read - file is not in read mode\n"}));
    }
    {
        VFile r(path("r.bin"), VFile::READ);
        Messages m;
        EXPECT_FALSE(r.write(d));
        EXPECT_FALSE(r.write(VString("x")));
        EXPECT_EQ(m.texts(), (std::vector<std::string>{"VFile::write - file is not in write mode\n",
                                                       "VFile::write - file is not in write mode"}));
        EXPECT_TRUE(r.read(&i));  // the stream stays usable
        EXPECT_EQ(i, 1);
    }
    {
        // A text file takes binary bytes past its stream, after the warning.
        VFile t(path("t.txt"), VFile::WRITE_TEXT);
        Messages m;
        t.write(VString("ab"));
        EXPECT_TRUE(t.write('c'));
        EXPECT_TRUE(m.has("VFile::write - file is not in write mode\n"));
        t.close();
        // The order matters: ab may still sit in the text stream's buffer when c is written past
        // it, and has to reach the file first.
        EXPECT_EQ(content("t.txt"), QByteArray("abc"));
    }
    {
        // Reading is stricter than writing: a scalar read from a text file is refused, where the
        // scalar write above went through after its warning.
        VFile rt(path("r.bin"), VFile::READ_TEXT);
        Messages m;
        EXPECT_FALSE(rt.read(&i));
        EXPECT_FALSE(rt.write(VString("x")));
        EXPECT_EQ(m.texts(), (std::vector<std::string>{"VFile::read - file is not in read mode\n",
                                                       "VFile::write - file is not in write mode"}));
    }
}

TEST_F(VFileTest, FlushReportsBytesTheSystemRefuses)
{
    VFile none;
    EXPECT_FALSE(none.flush());

    {
        VFile f(path("ok.bin"), VFile::WRITE);
        EXPECT_TRUE(f.write(7));
        EXPECT_TRUE(f.flush());
        // The bytes are in the file before it is closed.
        EXPECT_EQ(content("ok.bin"), bytes({7, 0, 0, 0}));
    }
    for (VFile::VFileMode mode : {VFile::WRITE, VFile::WRITE_TEXT}) {
        // /dev/full is a Linux device that opens normally but fails writes with a no-space error.
        // WRITE stores seven bytes here, count included, and WRITE_TEXT three; both amounts stay
        // in the buffer until the flush.
        VFile full(VString("/dev/full"), mode);
        // Buffered: the write itself succeeds, the hand-over fails.
        EXPECT_TRUE(full.write(VString("abc")));
        EXPECT_FALSE(full.flush()) << "mode " << mode;
    }
}

TEST_F(VFileTest, SeekAndPosition)
{
    {
        VFile f(path("p.bin"), VFile::WRITE);
        // 10 fills bytes 0 to 3 and 20 fills bytes 4 to 7, so seeking to 4 lands on the second
        // int, and reading it ends at 8, the file size.
        f.write(10);
        f.write(20);
    }
    VFile f(path("p.bin"), VFile::READ);
    EXPECT_TRUE(f.seek(4));
    EXPECT_EQ(f.inq_pos(), 4);
    int v = 0;
    EXPECT_TRUE(f.read(&v));
    EXPECT_EQ(v, 20);
    EXPECT_EQ(f.inq_pos(), 8);
    EXPECT_EQ(f.inq_nbytes_left(), 0);
}

TEST_F(VFileTest, PathNameQueries)
{
    // The extension starts after the last dot and the base name ends at the first, so neither
    // contains tar.
    EXPECT_EQ(VFile::inq_extension(VString("/x/a.tar.gz")).to_std_string(), "gz");
    EXPECT_EQ(VFile::inq_basename(VString("/x/a.tar.gz")).to_std_string(), "a");
    EXPECT_EQ(VFile::inq_filename_without_extension(VString("/x/a.tar.gz")).to_std_string(), "a");
    EXPECT_EQ(VFile::inq_filename(VString("/x/a.tar.gz")).to_std_string(), "a.tar.gz");
    EXPECT_EQ(VFile::inq_extension(VString("old.dir/name")).to_std_string(), "");

    struct Kind { const char* name; bool jpg, png, tiff, xml, image, movie; };
    // The flags follow the order in Kind. Matching ignores case. a.tif is false in all six
    // columns, as just the spelling tiff counts; pgm and gif are images without a flag of their
    // own; the bare name jpg has no dot and so no extension.
    const Kind kinds[] = {{"a.JPEG", true, false, false, false, true, false},
                          {"a.jpg", true, false, false, false, true, false},
                          {"a.Png", false, true, false, false, true, false},
                          {"a.tiff", false, false, true, false, true, false},
                          {"a.tif", false, false, false, false, false, false},
                          {"a.XML", false, false, false, true, false, false},
                          {"a.pgm", false, false, false, false, true, false},
                          {"a.gif", false, false, false, false, true, false},
                          {"a.MP4", false, false, false, false, false, true},
                          {"a.mpeg", false, false, false, false, false, true},
                          {"jpg", false, false, false, false, false, false}};
    for (const Kind& k : kinds) {
        const VString p(k.name);
        EXPECT_EQ(VFile::inq_is_jpg(p), k.jpg) << k.name;
        EXPECT_EQ(VFile::inq_is_png(p), k.png) << k.name;
        EXPECT_EQ(VFile::inq_is_tiff(p), k.tiff) << k.name;
        EXPECT_EQ(VFile::inq_is_xml(p), k.xml) << k.name;
        EXPECT_EQ(VFile::inq_is_image(p), k.image) << k.name;
        EXPECT_EQ(VFile::inq_is_movie(p), k.movie) << k.name;
    }
}

TEST_F(VFileTest, DirectoryQueries)
{
    // A folder has to exist to be resolved; for a missing one just the closing slash is left. The
    // absolute path query below works although rel does not exist.
    EXPECT_EQ(VFile::inq_directory(path("missing/f.txt")).to_std_string(), "/");
    // Relative paths resolve against the working directory, which has to be the scratch folder for
    // sub/inner to land where dir.file looks.
    visiontest::WorkingDirectory cwd(dir.path());
    const std::string here = QDir::currentPath().toStdString();
    EXPECT_EQ(VFile::inq_directory_absolute_path(VString("rel/name.txt")).to_std_string(), here + "/rel/");
    ASSERT_TRUE(QDir().mkpath("sub/inner"));
    ASSERT_TRUE(put_file_bytes(dir.file("sub/inner/f.txt"), QByteArray("x")));
    // inq_directory gives the canonical form, with links and the .. step resolved, so the expected
    // value needs the same treatment.
    const std::string canonical = QFileInfo(QString::fromStdString(dir.path())).canonicalFilePath().toStdString();
    EXPECT_EQ(VFile::inq_directory(VString("sub/inner/../inner/f.txt")).to_std_string(), canonical + "/sub/inner/");
}

TEST_F(VFileTest, ExistenceAndRemoval)
{
    // Folder and file name both hold a space and a letter beyond Latin-1, so a path squeezed
    // through Latin-1 would miss the file.
    const QString folder = QString::fromStdString(dir.path()) + "/" + QChar(0x00E9) + " " + QChar(0x0436);
    ASSERT_TRUE(QDir().mkpath(folder));
    const VString file(folder + "/f " + QChar(0x0436) + ".bin");
    EXPECT_FALSE(VFile::VFileExists(file));
    EXPECT_FALSE(VFile::exists(file));
    {
        VFile f(file, VFile::WRITE);
        f.write(1);
    }
    EXPECT_TRUE(VFile::VFileExists(file));
    EXPECT_TRUE(VFile::exists(file));
    EXPECT_TRUE(VFile::remove_file(file));
    EXPECT_FALSE(VFile::exists(file));
    EXPECT_FALSE(VFile::remove_file(file));
}

TEST_F(VFileTest, CopyAndMove)
{
    ASSERT_TRUE(put_file_bytes(dir.file("src"), QByteArray("source")));
    ASSERT_TRUE(put_file_bytes(dir.file("dst"), QByteArray("old")));
    // The third argument allows overwriting. Without it an existing destination makes the copy
    // fail and both files stay as they were.
    EXPECT_FALSE(VFile::copy_file(path("src"), path("dst"), false));
    EXPECT_EQ(content("dst"), QByteArray("old"));
    EXPECT_EQ(content("src"), QByteArray("source"));
    EXPECT_TRUE(VFile::copy_file(path("src"), path("dst"), true));
    EXPECT_EQ(content("dst"), QByteArray("source"));
    EXPECT_TRUE(VFile::copy_file(path("src"), path("fresh"), false));
    EXPECT_EQ(content("fresh"), QByteArray("source"));

    // A failed copy leaves the source in place.
    EXPECT_FALSE(VFile::move_file(path("src"), path("dst"), false));
    EXPECT_TRUE(VFile::exists(path("src")));
    EXPECT_TRUE(VFile::move_file(path("src"), path("moved"), false));
    EXPECT_FALSE(VFile::exists(path("src")));
    EXPECT_EQ(content("moved"), QByteArray("source"));
}

TEST_F(VFileTest, OverwritingCopyNeverLosesTheOnlyCopy)
{
    ASSERT_TRUE(put_file_bytes(dir.file("only"), QByteArray("precious")));
    // Onto itself, also through another spelling of the path.
    EXPECT_FALSE(VFile::copy_file(path("only"), path("only"), true));
    // Comparing the path strings would miss that this is the same file, and clearing the
    // destination first would then delete the source as well.
    EXPECT_FALSE(VFile::move_file(path("only"), VString(dir.file("./only")), true));
    EXPECT_EQ(content("only"), QByteArray("precious"));
    // From a missing source: the destination stays.
    EXPECT_FALSE(VFile::copy_file(path("missing"), path("only"), true));
    EXPECT_EQ(content("only"), QByteArray("precious"));
}

}  // namespace
