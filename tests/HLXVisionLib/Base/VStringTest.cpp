/*
 * Pins the behaviour of VString by comparing results as UTF-8 text, as QString or as raw bytes
 * from streams and files. Two helpers serve many of the tests: written gives the stream bytes of
 * one string, and texts turns a list into plain strings so that a whole result is compared at
 * once. File tests work in a scratch directory, and a Messages object collects what the library
 * reports while it lives. The chooser test swaps the buffer of std::cin and must put it back. The
 * clipboard test goes through QApplication, so an application object has to exist before it runs.
 */
#include "HLXVisionLib/Base/VString.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <QApplication>
#include <QClipboard>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <algorithm>
#include <string>
#include <vector>

using HLXVisionLib::VString;
using visiontest::bytes;
using visiontest::file_bytes;
using visiontest::Messages;

namespace {

// The three samples differ in how they are encoded: U+00E9 fits Latin-1, U+0436 does not but is
// one UTF-16 unit, and U+1D11E lies outside the basic plane. Their UTF-8 forms take 2, 2 and 4
// bytes.
const QString e_acute = QString(QChar(0x00E9));
const QString zhe = QString(QChar(0x0436));
// The length 1 counts code points, yet the QString holds two units, the surrogate pair D834 DD1E.
// Code that counts units as characters shows up with this sample.
const QString clef = QString::fromUcs4(std::u32string(U"\U0001D11E").c_str(), 1);

// Works on its own copy, so writing cannot alter the string of the caller.
QByteArray written(VString s)
{
    ZData data;
    {
        // The block ends the life of the writer before data is read below.
        ZWMemory w(&data);
        s.write_to_stream(w);
    }
    // The size is passed because the stream form contains a zero byte; a constructor given the
    // pointer alone would stop there and hide it.
    return QByteArray(reinterpret_cast<const char*>(data.inq_data()), data.inq_nbytes());
}

std::vector<std::string> texts(const std::vector<VString>& v)
{
    std::vector<std::string> out;
    for (const VString& s : v)
        out.push_back(s.to_std_string());
    return out;
}

TEST(VStringTest, ConstructionFromEachSource)
{
    // The cast selects the const char* constructor; a bare nullptr would fit the QString* one used
    // below just as well.
    EXPECT_TRUE(VString(static_cast<const char*>(nullptr)).inq_is_empty());
    EXPECT_STREQ(VString(static_cast<const char*>(nullptr)).to_char(), "");
    EXPECT_EQ(VString("caf\xC3\xA9").to_q_string(), QString("caf") + e_acute);
    // The explicit 5 keeps the bytes after the zero in the std::string, so the expected "ab" shows
    // that the text ends at the first zero byte.
    EXPECT_EQ(VString(std::string("ab\0cd", 5)).to_q_string(), QString("ab"));
    // Core 8-bit strings are Latin-1, wide ones code points.
    EXPECT_EQ(VString(ZString("caf\xE9")).to_q_string(), QString("caf") + e_acute);
    EXPECT_EQ(VString(ZStringQt(zhe + clef).operator ZUString()).to_q_string(), zhe + clef);
    // The heap string is handed to the constructor and is not deleted here.
    QString* owned = new QString("owned");
    VString taken(owned);
    EXPECT_EQ(taken.to_q_string(), QString("owned"));
}

TEST(VStringTest, CopiesAndMovesAreIndependent)
{
    VString a("alpha");
    VString b(a);
    // Appending to the copy would show up in a if the two shared their text.
    b.append(VString("!"));
    EXPECT_EQ(a.to_std_string(), "alpha");
    EXPECT_EQ(b.to_std_string(), "alpha!");

    VString c("gamma");
    VString d(std::move(c));
    EXPECT_EQ(d.to_std_string(), "gamma");
    c = VString("again");  // a moved-from string takes a new value by move assignment
    EXPECT_EQ(c.to_std_string(), "again");

    // Self-assignment goes through a reference, first by copy and then by move. An assignment that
    // dropped the old text before reading the source would lose "gamma".
    VString& self = d;
    d = self;
    EXPECT_EQ(d.to_std_string(), "gamma");
    d = std::move(self);
    EXPECT_EQ(d.to_std_string(), "gamma");
}

TEST(VStringTest, ToCharGivesLatin1WithQuestionMarks)
{
    VString s(QString("Caf") + e_acute);
    const char* bytes8 = s.to_char();
    ASSERT_EQ(std::strlen(bytes8), 4u);
    // The é is the single byte E9, not the UTF-8 pair C3 A9, hence the length of 4. The fifth byte
    // brings the terminator into the comparison.
    const unsigned char expected[] = {0x43, 0x61, 0x66, 0xE9, 0x00};
    EXPECT_EQ(std::memcmp(bytes8, expected, 5), 0);

    // U+20AC lies above 0xFF and so has no Latin-1 byte; a question mark takes its place.
    VString euro(QString("1") + QChar(0x20AC));
    EXPECT_STREQ(euro.to_char(), "1?");
    // Each call builds a new buffer from the current text.
    euro.from_q_string("now");
    EXPECT_STREQ(euro.to_char(), "now");

    // Unlike the result of to_char, this buffer belongs to the caller and is released with
    // delete[].
    char* copy = s.to_char_new();
    EXPECT_EQ(std::memcmp(copy, expected, 5), 0);
    delete[] copy;
}

TEST(VStringTest, ConversionsToCoreTypes)
{
    // The code points, not the Latin-1 bytes: Cyrillic and characters outside
    // the basic plane survive.
    VString s(QString("a") + zhe + clef + e_acute);
    const ZUString w = s.to_z_u_string();
    // The QString has five UTF-16 units, as the clef takes two, but four code points; the wide
    // string counts the latter.
    ASSERT_EQ(w.strlen(), 4);
    EXPECT_EQ(w.inq_char_at(0), L'a');
    EXPECT_EQ(w.inq_char_at(1), static_cast<wchar_t>(0x0436));
    // This needs a wchar_t of more than 16 bits, which would otherwise cut the value to 0xD11E.
    EXPECT_EQ(w.inq_char_at(2), static_cast<wchar_t>(0x1D11E));
    EXPECT_EQ(w.inq_char_at(3), static_cast<wchar_t>(0x00E9));

    const ZFileLocation loc = VString("/data/models/face.bin").to_z_file_location();
    EXPECT_EQ(QString(ZStringQt(loc.inq_filename())), QString("face.bin"));
    // The directory keeps its trailing slash, so directory and file name joined give the path
    // again.
    EXPECT_EQ(QString(ZStringQt(loc.inq_directory())), QString("/data/models/"));
    EXPECT_EQ(VString(QString("x") + e_acute).to_std_string(), std::string("x\xC3\xA9"));
}

TEST(VStringTest, StreamsAsZeroTerminatedUtf8)
{
    EXPECT_EQ(written(VString("abc")), bytes({0x61, 0x62, 0x63, 0x00}));
    EXPECT_EQ(written(VString(zhe)), bytes({0xD0, 0xB6, 0x00}));

    // The length 6 is needed to get past the embedded zero byte and keep "de" as a second,
    // unterminated text.
    ZData data(QByteArray("abc\0de", 6));
    ZRMemory r(data);
    VString s("old");
    // The 4 counts the zero byte as well as "abc", and the next read starts at the "d".
    EXPECT_EQ(s.read_from_stream(r), 4);
    EXPECT_EQ(s.to_std_string(), "abc");
    // "de" has no zero byte: the text is emptied and 1 returned.
    EXPECT_EQ(s.read_from_stream(r), 1);
    EXPECT_TRUE(s.inq_is_empty());
}

TEST(VStringTest, Comparisons)
{
    EXPECT_TRUE(VString("abc") == "abc");
    EXPECT_FALSE(VString("abc") == "ab");
    EXPECT_FALSE(VString("ab") == "abc");
    EXPECT_TRUE(VString("") == "");
    // Only ASCII compares equal: neither the UTF-8 nor the Latin-1 bytes of é.
    EXPECT_FALSE(VString("\xC3\xA9") == "\xC3\xA9");
    EXPECT_FALSE(VString(e_acute) == "\xE9");

    EXPECT_TRUE(VString("abc") == VString("abc"));
    EXPECT_TRUE(VString("abc") != VString("Abc"));
    // Order goes by character code, not by alphabet: B is 0x42 and a is 0x61.
    EXPECT_TRUE(VString("B") < VString("a"));
    EXPECT_TRUE(VString("ab") < VString("abc"));
    EXPECT_FALSE(VString("b") < VString("a"));
}

TEST(VStringTest, ConcatenationAndContainment)
{
    VString a("ab");
    const VString sum = a + VString("cd");
    EXPECT_EQ(sum.to_std_string(), "abcd");
    EXPECT_EQ(a.to_std_string(), "ab");
    a += VString("x");
    EXPECT_EQ(a.to_std_string(), "abx");
    // Lower-casing reaches beyond ASCII: U+0416 becomes U+0436.
    EXPECT_EQ(VString(QString("A") + QChar(0x0416)).inq_lower_case().to_q_string(), QString("a") + zhe);
    EXPECT_TRUE(VString("haystack").inq_contains(VString("ays")));
    EXPECT_FALSE(VString("haystack").inq_contains(VString("AYS")));
    // An empty text counts as contained.
    EXPECT_TRUE(VString("haystack").inq_contains(VString("")));

    const std::vector<VString> list = {VString("abc"), VString("def")};
    EXPECT_TRUE(VString("ABC").inq_in_string_vector_no_case(list));
    EXPECT_FALSE(VString("ABC").inq_in_string_vector(list));
    EXPECT_TRUE(VString("def").inq_in_string_vector(list));
}

TEST(VStringTest, InqCharReadsLocalBytesAndWarnsOutOfRange)
{
    VString s("abc");
    EXPECT_EQ(s.inq_char(1), 'b');
    Messages messages;
    // The length, 3 here, is the first index out of range. The call gives a zero character and a
    // message instead of reading past the end.
    EXPECT_EQ(s.inq_char(static_cast<unsigned int>(s.inq_length())), '\0');
    EXPECT_TRUE(messages.has("VString::inq_char -- index is not valid"));
    // Indices count bytes of the UTF-8 form.
    VString t(e_acute + QString("/"));
    // The bytes are C3 A9 2F, so index 1 is the second half of é and not the slash. The cast
    // matters where plain char is signed, as 0xA9 would then compare as a negative number.
    EXPECT_EQ(static_cast<unsigned char>(t.inq_char(1)), 0xA9);
}

TEST(VStringTest, Numbers)
{
    // Blanks around the number are accepted, but the rest has to be a number as a whole: "2.5x"
    // gives 0.0, not 2.5.
    EXPECT_DOUBLE_EQ(VString(" 2.5 ").to_double(), 2.5);
    EXPECT_DOUBLE_EQ(VString("1e3").to_double(), 1000.0);
    EXPECT_EQ(VString("2.5x").to_double(), 0.0);

    struct IntCase { const char* text; int value; };
    // The first run of digits is the result. A minus sign is not part of it, so "-42" gives 42,
    // and later runs are ignored, so "a1b22" gives 1. Without digits the answer is -1, and a
    // number too large for int is held at 2147483647.
    const IntCase ints[] = {{"frame_0042.png", 42}, {"none", -1}, {"-42", 42}, {"a1b22", 1},
                            {"99999999999999999999", 2147483647}};
    for (const IntCase& c : ints)
        EXPECT_EQ(VString(c.text).inq_integer(), c.value) << c.text;

    struct DoubleCase { const char* text; double value; };
    // The cases fit a search for digits, one character other than a newline, then digits, with the
    // leading number of that match as the result. "12x5" gives 12 and "1.5e3" gives 1.5. "123"
    // passes because its middle digit can serve as the character between, while "7" is too short
    // and gives -1.
    const DoubleCase doubles[] = {{"3.25", 3.25},   {"12x5", 12.0},   {"1.5e3", 1.5}, {"7", -1.0},
                                  {"v 10,5 s", 10.0}, {"x 123 y", 123.0}, {"12\n5", -1.0},
                                  {"a1.5b2.75", 1.5}, {"", -1.0}};
    for (const DoubleCase& c : doubles)
        EXPECT_DOUBLE_EQ(VString(c.text).inq_double(), c.value) << c.text;
}

TEST(VStringTest, ReplaceAndExtensions)
{
    EXPECT_EQ(VString("a-b-c").inq_replace(VString("-"), VString("+")).to_std_string(), "a+b+c");
    VString s("aaa");
    // Matches do not overlap: the first two letters become "b", and the single "a" left over is no
    // match.
    s.replace(VString("aa"), VString("b"));
    EXPECT_EQ(s.to_std_string(), "ba");

    struct Case { const char* text; const char* ext; const char* result; };
    // The dot and extension are replaced wherever they occur, not just at the end, so "a.jpg.jpg"
    // becomes "a.png.png". A text without a dot comes back unchanged.
    const Case cases[] = {{"/data/img.jpg", "png", "/data/img.png"},
                          {"a.jpg.jpg", "png", "a.png.png"},
                          {"dir.bak/readme", "txt", "dir.txtbak/readme"},
                          {"plain", "txt", "plain"}};
    for (const Case& c : cases) {
        EXPECT_EQ(VString(c.text).inq_replace_extension(VString(c.ext)).to_std_string(), c.result);
        // The in-place form runs on the same cases and has to agree with the form that returns a
        // new string.
        VString in_place(c.text);
        in_place.replace_extension(VString(c.ext));
        EXPECT_EQ(in_place.to_std_string(), c.result);
    }
    EXPECT_EQ(VString("img.png").inq_insert_before_extension(VString("_mask")).to_std_string(), "img_mask.png");
    VString t("img.png");
    t.insert_before_extension(VString("_2"));
    EXPECT_EQ(t.to_std_string(), "img_2.png");
}

TEST(VStringTest, CutOutBetween)
{
    VString s("a<x>old</x>b");
    // Only the text between the markers goes; the markers themselves stay.
    s.cut_out_between(VString("<x>"), VString("</x>"));
    EXPECT_EQ(s.to_std_string(), "a<x></x>b");
    // An end marker that comes before the start marker cuts nothing, and neither does a missing
    // one.
    VString reversed("a</x>old<x>b");
    reversed.cut_out_between(VString("<x>"), VString("</x>"));
    EXPECT_EQ(reversed.to_std_string(), "a</x>old<x>b");
    VString missing("a<x>old");
    missing.cut_out_between(VString("<x>"), VString("</x>"));
    EXPECT_EQ(missing.to_std_string(), "a<x>old");
}

TEST(VStringTest, TokeniseDropsEmptyPiecesForBothFlags)
{
    for (bool flag : {false, true}) {
        // Splitting gives "a", "", "b" and "", and the two empty pieces are dropped whichever flag
        // is passed.
        EXPECT_EQ(texts(VString("a,,b,").tokenise(VString(","), flag)), (std::vector<std::string>{"a", "b"}));
        EXPECT_TRUE(VString("").tokenise(VString(","), flag).empty());
        EXPECT_TRUE(VString(",").tokenise(VString(","), flag).empty());
        // An empty separator splits the text into its characters.
        EXPECT_EQ(texts(VString("abc").tokenise(VString(""), flag)), (std::vector<std::string>{"a", "b", "c"}));
        // The separator is matched as a whole, not as a set of single characters.
        EXPECT_EQ(texts(VString("x::y").tokenise(VString("::"), flag)), (std::vector<std::string>{"x", "y"}));
    }
}

TEST(VStringTest, BeforeAfterAndFindSubstring)
{
    struct Case { const char* text; const char* before; const char* after; int found; };
    // The columns hang together: found is the length of the first non-empty piece between
    // separators, or -1 when there is none, and after begins one separator length beyond it. For
    // "=a=b" the piece is "a", found is 1, and the text from index 2 is "=b". "abc" is one piece
    // of length 3 with nothing after it.
    const Case cases[] = {{"key=value", "key", "value", 3},
                          {"abc", "abc", "", 3},
                          {"=a=b", "a", "=b", 1},
                          {"=", "", "=", -1},
                          {"", "", "", -1}};
    for (const Case& c : cases) {
        VString s(c.text);
        EXPECT_EQ(s.inq_before(VString("=")).to_std_string(), c.before) << c.text;
        EXPECT_EQ(s.inq_after(VString("=")).to_std_string(), c.after) << c.text;
        EXPECT_EQ(s.find_substring(VString("=")), c.found) << c.text;
    }
}

TEST(VStringTest, Substring)
{
    const VString s("abcdef");
    // Both indices are inclusive, so 2 to 4 gives three characters. A last index beyond the end is
    // cut back to it.
    EXPECT_EQ(s.inq_substring(2, 4).to_std_string(), "cde");
    EXPECT_EQ(s.inq_substring(4, 10).to_std_string(), "ef");
    EXPECT_EQ(s.inq_substring(7, 9).to_std_string(), "");
    // The count is last - first + 1, here 0, so the result is empty. In the next call it is -2,
    // and a negative count gives the rest of the text.
    EXPECT_EQ(s.inq_substring(3, 2).to_std_string(), "");
    EXPECT_EQ(s.inq_substring(3, 0).to_std_string(), "def");
}

TEST(VStringTest, FormatUsesAGrowingBuffer)
{
    EXPECT_EQ(VString::format("%d", 5).to_std_string(), "5");
    EXPECT_EQ(VString::format("%s-%.2f", "x", 1.5).to_std_string(), "x-1.50");
    // Longer than either buffer below, so the length of the result reveals the size of the buffer.
    const std::string long_arg(5000, 'q');
    // A short format gets 1000 bytes: the result is cut to 999.
    EXPECT_EQ(VString::format("%s", long_arg.c_str()).inq_length(), 999);
    // A format of 150 bytes gets 1500.
    const std::string fmt = std::string(148, '-') + "%s";
    // One of the 1500 bytes is the terminator. The 1499 characters are 148 dashes and the first
    // 1351 of the 5000 letters.
    EXPECT_EQ(VString::format(fmt.c_str(), long_arg.c_str()).inq_length(), 1499);
    EXPECT_EQ(VString::format("%s", "\xD0\xB6").to_q_string(), zhe);
}

TEST(VStringTest, DateTimeHasTheAsctimeLayout)
{
    // Compared with the C library's own text; retried when the second changes
    // in between.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Equal times before and after the call mean that the text was made within that one
        // second, so it can be compared exactly.
        const std::time_t before = std::time(nullptr);
        const std::string ours = VString::inq_date_time().to_std_string();
        const std::time_t after = std::time(nullptr);
        if (before != after)
            continue;
        const std::string reference = std::asctime(std::localtime(&before));
        EXPECT_EQ(ours, reference);
        // Twenty-four characters of date and time plus the newline that asctime puts at the end.
        EXPECT_EQ(ours.size(), 25u);
        EXPECT_EQ(ours.back(), '\n');
        return;
    }
    // Reached only when all three attempts crossed a second; the test then fails rather than
    // passing without a comparison.
    ADD_FAILURE() << "the clock moved on during every attempt";
}

TEST(VStringTest, ReadTextFile)
{
    kytest::ScratchDir dir;
    const std::string path = dir.file("t.txt");
    ASSERT_TRUE(visiontest::put_file_bytes(path, QByteArray("line1\r\nline2 \xD0\xB6\n")));
    // The \r\n of the first line arrives as a plain \n, and the bytes D0 B6 are decoded as UTF-8.
    EXPECT_EQ(VString::read_text_file(VString(path)).to_q_string(), QString("line1\nline2 ") + zhe + "\n");
    // A missing file reads as an empty string here, whereas load throws for one.
    EXPECT_TRUE(VString::read_text_file(VString(dir.file("missing.txt"))).inq_is_empty());
}

TEST(VStringTest, SaveAndLoadKeepEveryCharacter)
{
    kytest::ScratchDir dir;
    const VString path(dir.file("s.bin"));
    // ASCII files keep their layout: count, then the bytes.
    ASSERT_TRUE(VString("abc").save(path));
    // The count takes four bytes, lowest first, and no zero byte follows the text.
    EXPECT_EQ(file_bytes(dir.file("s.bin")), bytes({3, 0, 0, 0, 0x61, 0x62, 0x63}));

    for (const QString& text : {e_acute, zhe, clef, QString("mix ") + e_acute + zhe + clef}) {
        ASSERT_TRUE(VString(text).save(path));
        // Starting from other text shows that load replaces the content rather than leaving it
        // alone.
        VString back("old");
        ASSERT_TRUE(back.load(path));
        EXPECT_EQ(back.to_q_string(), text);
    }
    // The count is in bytes of UTF-8.
    ASSERT_TRUE(VString(zhe).save(path));
    EXPECT_EQ(file_bytes(dir.file("s.bin")), bytes({2, 0, 0, 0, 0xD0, 0xB6}));

    // A short or empty file leaves the string as it was and is reported.
    for (const QByteArray& damaged :
         {bytes({9, 0, 0, 0, 'a'}), bytes({1, 0}), bytes({}), bytes({0xFF, 0xFF, 0xFF, 0xFF})}) {
        // In turn: a count of 9 with one byte behind it, a count cut off after two bytes, nothing
        // at all, and a count with all bits set and no text.
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("short.bin"), damaged));
        VString kept("kept");
        EXPECT_FALSE(kept.load(VString(dir.file("short.bin"))));
        EXPECT_EQ(kept.to_std_string(), "kept");
    }

    // A device that takes no bytes is a failed save, not a success.
    EXPECT_FALSE(VString("abc").save(VString("/dev/full")));

    // Written out instead of EXPECT_THROW because the message, which names the file, is checked
    // too.
    try {
        VString("x").load(VString(dir.file("missing.bin")));
        ADD_FAILURE() << "no exception";
    } catch (const HLXVisionLib::VException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open file: " + dir.file("missing.bin"));
    }
}

TEST(VStringTest, CopyToClipboard)
{
    // The temporary string is gone by the next line, so the clipboard cannot depend on it.
    VString(QString("clip ") + zhe).copy_to_clipboard();
    EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Clipboard), QString("clip ") + zhe);
}

}  // namespace

namespace {

using Strings = std::vector<std::string>;

TEST(VStringArrays, BuildersConversionsAndSearches)
{
    EXPECT_EQ(texts(VString::string_vector("a")), (Strings{"a"}));
    EXPECT_EQ(texts(VString::string_vector("a", "b", "c", "d", "e")), (Strings{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(VString::convert_vec_to_qstringlist(VString::string_vector("x", VString(zhe))),
              (QStringList{"x", zhe}));
    // Writable arrays, because a string literal does not convert to char*.
    char prog[] = "prog";
    char arg1[] = "-v";
    char arg2[] = "\xD0\xB6.txt";
    char* argv[] = {prog, arg1, arg2, nullptr};
    // With a count of 1 there is just the program name, which is left out of the result.
    EXPECT_TRUE(VString::parse_command_line(1, argv).empty());
    const std::vector<VString> args = VString::parse_command_line(3, argv);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(args[0].to_std_string(), "-v");
    EXPECT_EQ(args[1].to_q_string(), zhe + ".txt");

    const std::vector<VString> abc = VString::string_vector("a", "b", "c", "b");
    // "b" stands at 1 and 3, and the first position is returned.
    EXPECT_EQ(VString::inq_index(abc, "b"), 1);
    EXPECT_EQ(VString::inq_index(abc, "B"), -1);
    EXPECT_TRUE(VString::inq_is_subset({}, abc));
    EXPECT_TRUE(VString::inq_is_subset({}, {}));
    EXPECT_FALSE(VString::inq_is_subset(VString::string_vector("a"), {}));
    // Repeats do not matter: "c" is asked for twice and is present once.
    EXPECT_TRUE(VString::inq_is_subset(VString::string_vector("c", "a", "c"), abc));
    EXPECT_FALSE(VString::inq_is_subset(VString::string_vector("c", "d"), abc));
}

// Qt's case-sensitive order: by code unit, a prefix first, upper-case ASCII
// before lower-case.
TEST(VStringArrays, SortingFollowsCodeUnitOrder)
{
    // The sign is the reverse of strcmp: 1 means that the first string sorts before the second.
    EXPECT_EQ(VString::compare_strings("a", "b"), 1);
    EXPECT_EQ(VString::compare_strings("b", "a"), -1);
    EXPECT_EQ(VString::compare_strings("a", "a"), 0);
    EXPECT_TRUE(VString::compare_strings_bool("Z", "a"));
    // Equal strings must give false, as std::sort requires of a comparison.
    EXPECT_FALSE(VString::compare_strings_bool("a", "a"));
    EXPECT_TRUE(VString::compare_strings_bool("ab", "abc"));
    HLXVisionLib::VStringIntPair p{"a", 5}, q{"b", 0};
    // Here -1 means that the first pair sorts first, the opposite sign to compare_strings. The
    // numbers 5 and 0 would order the pairs the other way round, so it is the text that decides.
    EXPECT_EQ(VString::compare_string_int_pairs(&p, &q), -1);
    EXPECT_EQ(VString::compare_string_int_pairs(&q, &p), 1);
    EXPECT_EQ(VString::compare_string_int_pairs(&p, &p), 0);

    EXPECT_EQ(texts(VString::sort_string_vector(VString::string_vector("b", "a", "B", "ab", VString(e_acute)))),
              (Strings{"B", "a", "ab", "b", "\xC3\xA9"}));
    // The result is sorted as well as free of repeats, and "A" and "a" count as different.
    EXPECT_EQ(texts(VString::unique(VString::string_vector("b", "a", "b", "A"))), (Strings{"A", "a", "b"}));
    EXPECT_TRUE(VString::unique({}).empty());
    // Entry i is the input position of the i-th string in order: "a" is at 1, "b" at 2 and "c" at
    // 0.
    EXPECT_EQ(VString::sort_string_vector_index(VString::string_vector("c", "a", "b")), (std::vector<int>{1, 2, 0}));
    EXPECT_TRUE(VString::sort_string_vector_index({}).empty());
    // Against the standard sort of the same strings.
    std::vector<VString> many;
    // As 101 is prime, the first 101 values of i give each number from 0 to 100 once, in mixed
    // order. The other 99 repeat some of them, so equal strings are covered too.
    for (int i = 0; i < 200; ++i)
        many.push_back(VString::format("k%d", (i * 37) % 101));
    const std::vector<int> order = VString::sort_string_vector_index(many);
    ASSERT_EQ(order.size(), many.size());
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_FALSE(many[order[i]].to_q_string() < many[order[i - 1]].to_q_string());
    // The neighbour check alone would accept an index that appears twice. Sorted, the indices must
    // be exactly 0 to 199.
    std::vector<int> sorted_indices = order;
    std::sort(sorted_indices.begin(), sorted_indices.end());
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(sorted_indices[i], i);
}

// Standard input for the console chooser while the object lives.
class FakeInput
{
public:
    // The member input is declared before old and is therefore built first, so its buffer exists
    // when std::cin is switched to it. The same rdbuf call returns the previous buffer, which old
    // keeps.
    explicit FakeInput(const std::string& text) : input(text), old(std::cin.rdbuf(input.rdbuf())) {}
    // Runs before the members are destroyed, so std::cin lets go of the buffer while it still
    // exists. Clearing the flags keeps an end of input in one case from spoiling later reads.
    ~FakeInput()
    {
        std::cin.rdbuf(old);
        std::cin.clear();
    }

private:
    std::istringstream input;
    // Not owned, just kept to be put back.
    std::streambuf* old;
};

TEST(VStringArrays, ChooserAsksUntilANumberInRange)
{
    const std::vector<VString> options = VString::string_vector("x", "y");
    {
        FakeInput in("3\n0\n2\n");
        Messages messages;
        EXPECT_EQ(VString::choose_from_string_vector(options, "axis").to_std_string(), "y");
        const Strings menu = {"Choose axis option:\n", "1. x\n", "2. y\n"};
        Strings expected;
        // The menu appears once for each number read: 3 and 0 lie outside 1 to 2, and 2 ends the
        // loop.
        for (int i = 0; i < 3; ++i)
            expected.insert(expected.end(), menu.begin(), menu.end());
        EXPECT_EQ(messages.texts(), expected);
    }
    {
        FakeInput in("1\n");
        EXPECT_EQ(VString::choose_from_string_vector(options, "axis").to_std_string(), "x");
    }
    // The loop ends at the end of the input, on a non-number and without
    // options, with an empty string.
    for (const char* text : {"", "5\n", "abc\n", "7 x\n"}) {
        SCOPED_TRACE(text);
        // The 5 and the 7 are out of range, so the loop asks again and then meets the end of the
        // input or the "x".
        FakeInput in(text);
        Messages messages;
        EXPECT_TRUE(VString::choose_from_string_vector(options, "axis").inq_is_empty());
    }
    {
        FakeInput in("1\n");
        Messages messages;
        EXPECT_TRUE(VString::choose_from_string_vector({}, "axis").inq_is_empty());
        // Without options the function returns before it prints a menu, even though a number is
        // waiting.
        EXPECT_EQ(messages.count(), 0u);
    }
}

}  // namespace
