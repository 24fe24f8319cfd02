/*
 * Checks how KYPresetsIndexFile turns the text of a presets index into presets and back. Most
 * tests feed it text, flatten the resulting list to one line per preset with describe, and compare
 * that and the captured messages with literals. Where the writer is tested too, the expected text
 * comes from Python or from the case table, so reader and writer cannot hide each other's
 * mistakes. Bad input is expected to be reported and skipped, while a file that cannot be read or
 * written throws.
 */
#include "Beautifier/Presets/KYPresetsIndexFile.h"

#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileException.h"
#include "tests/Beautifier/Presets/PresetsTestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using presetstest::read_all;
using presetstest::to_std;

namespace {

// One line per preset: file|name|section|type|gender filter|age filter|defaults.
std::string describe(const KYPresetsIndexFile& index)
{
    // The numbers are the raw enum values: "makeup_Night.kyr|Night|9|0|1|1|" is section makeup,
    // type user, female, adult, and no default. Renumbering an enum therefore breaks the literals
    // below.
    std::string out;
    for (const auto& p : index.inq_presets()) {
        std::string defaults;
        // Compares pointers, so a letter appears only when the default is the very object held in
        // the list, not an equal copy.
        if (index.inq_default_female() == p)
            defaults += "F";
        if (index.inq_default_male() == p)
            defaults += "M";
        if (index.inq_default_child() == p)
            defaults += "C";
        out += to_std(p->inq_filename()) + "|" + p->inq_name().toStdString() + "|" +
               std::to_string(p->inq_section()) + "|" + std::to_string(p->inq_type()) + "|" +
               std::to_string(p->inq_filter_gender()) + "|" + std::to_string(p->inq_filter_age()) + "|" +
               defaults + "\n";
    }
    return out;
}

// The flag is false because these locations are files; the built-in presets test passes true for
// its folders.
ZFileLocation loc_of(const QString& path)
{
    return ZFileLocation(path, false);
}

// The records of the reading test, as Python lays out the plain text and
// the text our writer must give back.
const char* records_script = R"PY(
recs = [
  [('filename', 'global_Natural.kyr'), ('name', 'Natural \u00e9t\u00e9'), ('section', 'GLOBAL'), ('type', 'BUILTIN'),
   ('defaults', 'FEMALE,MALE')],
  [('section', 'SHAPE')],
  [('filename', 'makeup_Night.kyr'), ('name', 'Night'), ('section', 'MAKEUP'), ('filters', 'GENDER_FEMALE,AGE_ADULT')],
  [('filename', 'global_Kid.kyr'), ('section', 'GLOBAL'), ('type', 'USER'), ('filters', 'AGE_CHILD'),
   ('defaults', 'CHILD')],
  [('filename', 'x.kyr'), ('section', 'EYE'), ('type', 'BUILTIN_DELETED'), ('filters', 'GENDER_MALE')],
]
def text(recs, bom=False, crlf=False, pad=False):
    out = ''
    for r in recs:
        for k, v in r:
            line = k + ': ' + v
            if pad: line = ' \t' + k + ' :  ' + v + '  \t'
            out += line + ('\r\n' if crlf else '\n')
        out += ('  \r\n' if pad and crlf else ('\r\n' if crlf else ('   \n' if pad else '\n')))
    b = out.encode('utf-8')
    return (b'\xef\xbb\xbf' if bom else b'') + b
def written(recs):
    out = ''
    for r in recs:
        d = dict(r)
        out += 'filename: ' + d.get('filename', '') + '\n'
        if d.get('name'): out += 'name: ' + d['name'] + '\n'
        out += 'section: ' + d['section'] + '\n'
        out += 'type: ' + d.get('type', 'USER') + '\n'
        if 'filters' in d: out += 'filters: ' + d['filters'] + '\n'
        if 'defaults' in d: out += 'defaults: ' + d['defaults'] + '\n'
        out += '\n'
    return out.encode('utf-8')
for name, b in [('plain', text(recs)), ('bom', text(recs, bom=True)), ('crlf', text(recs, crlf=True)),
                ('padded', text(recs, pad=True)), ('all', text(recs, True, True, True)),
                ('expected', written(recs))]:
    open(os.path.join(folder, name + '.txt'), 'wb').write(b)
)PY";

// One result for all five input forms. The second record has just a section, so its other fields
// show their defaults, with type 0 for user. The accented name is spelled as UTF-8 bytes.
const char* expected_description =
    "global_Natural.kyr|Natural \xC3\xA9t\xC3\xA9|1|1|0|0|FM\n"
    "||2|0|0|0|\n"
    "makeup_Night.kyr|Night|9|0|1|1|\n"
    "global_Kid.kyr||1|0|0|2|C\n"
    "x.kyr||4|2|2|0|\n";

}  // namespace

TEST(KYPresetsIndexFile, ByteOrderMarkCrLfAndPaddingReadLikeThePlainText)
{
    QTemporaryDir tmp;
    std::string err;
    SHAPETEST_REQUIRE(presetstest::python_files(tmp.path(), records_script, &err), err);
    // Python's own rendering of the records, in the fixed key order filename, name, section, type,
    // filters, defaults, with the type always written out.
    const std::string expected = read_all(tmp.path() + "/expected.txt");
    // Each form changes one thing about the plain text, and "all" combines them. None of it may
    // reach the presets, cause a message or survive into the written text.
    for (const char* form : {"plain", "bom", "crlf", "padded", "all"}) {
        presetstest::ZOutCapture out;
        KYPresetsIndexFile index(loc_of(tmp.path() + "/" + form + ".txt"));
        index.read();
        EXPECT_EQ(describe(index), expected_description) << form;
        EXPECT_TRUE(out.lines().empty()) << form << ": " << (out.lines().empty() ? "" : out.lines()[0]);
        EXPECT_EQ(index.inq_text().toStdString(), expected) << form;

        // A second index gets the same preset objects and defaults and writes them to disk, so the
        // file is checked as well as the text in memory.
        KYPresetsIndexFile copy(loc_of(tmp.path() + "/" + form + "_out.txt"));
        for (const auto& p : index.inq_presets())
            copy.add(p);
        copy.set_defaults(index.inq_default_female(), index.inq_default_male(), index.inq_default_child());
        copy.write();
        EXPECT_EQ(read_all(tmp.path() + "/" + form + "_out.txt"), expected) << form;
    }
}

TEST(KYPresetsIndexFile, RecordEdgeCases)
{
    // The input text, the presets expected from it as describe prints them, and the text the index
    // gives back for them.
    struct Case { const char* text; const char* presets; const char* written; };
    // Things the rows show together: the end of the text closes a record even without a line end,
    // a missing type is written back as USER, and an empty name is accepted but not written. Of
    // two filters of one kind the later wins, so GENDER_MALE, GENDER_FEMALE ends as female.
    const Case cases[] = {
        // only a byte order mark and empty lines
        {"\xEF\xBB\xBF\n\n  \n\r\n", "", ""},
        {"", "", ""},
        // records not separated by an empty line merge, later keys winning
        {"filename: a.kyr\nsection: SKIN\nfilename: b.kyr\nname: B\nsection: EYE\n", "b.kyr|B|4|0|0|0|\n",
         "filename: b.kyr\nname: B\nsection: EYE\ntype: USER\n\n"},
        // without a section a record is dropped
        {"filename: a.kyr\nname: A\n\nsection: SHAPE\n", "||2|0|0|0|\n",
         "filename: \nsection: SHAPE\ntype: USER\n\n"},
        // the dropped record's keys do not reach the next one
        {"filename: a.kyr\nname: A\ntype: BUILTIN\n\nsection: SHAPE", "||2|0|0|0|\n",
         "filename: \nsection: SHAPE\ntype: USER\n\n"},
        {"section: SKIN\nfilters: AGE_CHILD\n", "||3|0|0|2|\n",
         "filename: \nsection: SKIN\ntype: USER\nfilters: AGE_CHILD\n\n"},
        {"section: SKIN\nfilters: GENDER_MALE, GENDER_FEMALE ,AGE_CHILD,AGE_ADULT\n", "||3|0|1|1|\n",
         "filename: \nsection: SKIN\ntype: USER\nfilters: GENDER_FEMALE,AGE_ADULT\n\n"},
        {"section: HAIR\ndefaults: MALE, CHILD\n", "||7|0|0|0|MC\n",
         "filename: \nsection: HAIR\ntype: USER\ndefaults: MALE,CHILD\n\n"},
        {"section: TEETH\nname:\n", "||5|0|0|0|\n", "filename: \nsection: TEETH\ntype: USER\n\n"},
        // a line without ":" or starting with one is ignored; the value keeps later colons
        {"section: PICTURE\nno colon here\n: name: x\nname: a: b\n", "|a: b|8|0|0|0|\n",
         "filename: \nname: a: b\nsection: PICTURE\ntype: USER\n\n"},
        // a later section line overwrites; a repeated record-ending blank is harmless
        {"section: GLOBAL\nsection: LIGHTING\ntype: BUILTIN\n\n\n\nsection: MAKEUP\ntype: USER\n",
         "||6|1|0|0|\n||9|0|0|0|\n",
         "filename: \nsection: LIGHTING\ntype: BUILTIN\n\nfilename: \nsection: MAKEUP\ntype: USER\n\n"},
    };
    for (const Case& c : cases) {
        presetstest::ZOutCapture out;
        // This path need not exist, because read_text parses the bytes it is given; the path
        // serves to label messages.
        KYPresetsIndexFile index(loc_of("/nowhere/index.txt"));
        index.read_text(QByteArray(c.text));
        EXPECT_EQ(describe(index), c.presets) << c.text;
        EXPECT_EQ(index.inq_text().toStdString(), c.written) << c.text;
        EXPECT_TRUE(out.lines().empty()) << c.text;
    }
}

// A line that cannot be used costs only itself. The record keeps what it had, so an unknown second
// section leaves SKIN in place, while a record whose only section is unknown ends up without one
// and is dropped.
TEST(KYPresetsIndexFile, ProblemsAreReportedWithTheLineAndSkipped)
{
    struct Case { const char* text; const char* presets; std::vector<std::string> messages; };
    const std::string at = "Error reading presets index file /nowhere/index.txt:";
    const Case cases[] = {
        {"section: SKIN\ncolour: red\n", "||3|0|0|0|\n", {at + "2: Unknown attribute key: colour"}},
        {"section: SKIN\nsection: skin\n", "||3|0|0|0|\n", {at + "2: Unknown section: skin"}},
        {"section: Skin\n", "", {at + "1: Unknown section: Skin"}},
        {"\n\nsection: EYE\ntype: FACTORY\n", "||4|0|0|0|\n", {at + "4: Unknown type: FACTORY"}},
        {"section: EYE\nfilters: AGE_CHILD, TALL,, GENDER_MALE\n", "||4|0|2|2|\n",
         {at + "2: Unknown filter: AGE_CHILD, TALL,, GENDER_MALE",
          at + "2: Unknown filter: AGE_CHILD, TALL,, GENDER_MALE"}},
        {"section: EYE\nfilters:\n", "||4|0|0|0|\n", {at + "2: Unknown filter: "}},
        {"section: EYE\ndefaults: FEMALE,ADULT\n", "||4|0|0|0|F\n", {at + "2: Unknown default: FEMALE,ADULT"}},
        {"Section: EYE\n", "", {at + "1: Unknown attribute key: Section"}},
    };
    for (const Case& c : cases) {
        presetstest::ZOutCapture out;
        KYPresetsIndexFile index(loc_of("/nowhere/index.txt"));
        index.read_text(QByteArray(c.text));
        EXPECT_EQ(describe(index), c.presets) << c.text;
        // Compares the complete list, so an extra, missing or reordered message fails too.
        EXPECT_EQ(out.lines(), c.messages) << c.text;
    }
}

// Unlike an unknown word, a bad file name drops its whole record, including the valid lines after
// it: the name and the FEMALE default must leave no trace. The records before and after it still
// load.
TEST(KYPresetsIndexFile, FileNamesReachingOutOfTheFolderDropTheirRecord)
{
    for (const char* bad : {"../x.kyr", "a/b.kyr", ".", "..", "/etc/passwd", "sub/"}) {
        presetstest::ZOutCapture out;
        KYPresetsIndexFile index(loc_of("/nowhere/index.txt"));
        index.read_text(QByteArray("section: SKIN\nfilename: ok.kyr\n\nsection: EYE\nfilename: ") + bad +
                        "\nname: Bad\ndefaults: FEMALE\n\nfilename: \nsection: GLOBAL\ntype: BUILTIN\n");
        EXPECT_EQ(describe(index), "ok.kyr||3|0|0|0|\n||1|1|0|0|\n") << bad;
        EXPECT_EQ(index.inq_default_female(), nullptr) << bad;
        ASSERT_EQ(out.lines().size(), 1u) << bad;
        EXPECT_NE(out.lines()[0].find("index.txt:5: "), std::string::npos) << out.lines()[0];
        EXPECT_NE(out.lines()[0].find(bad), std::string::npos) << out.lines()[0];
    }
}

TEST(KYPresetsIndexFile, BytesThatAreNotUtf8ReadAsReplacementCharacters)
{
    KYPresetsIndexFile index(loc_of("/nowhere/index.txt"));
    // 0xFF never occurs in UTF-8, and 0xC3 needs a second byte that the line end cuts off. The
    // literal is split because "b" is a hex digit and would otherwise become part of the \xFF
    // escape.
    index.read_text(QByteArray("section: EYE\nname: a\xFF" "b\xC3\n"));
    ASSERT_EQ(index.inq_presets().size(), 1u);
    // Each bad byte turns into one U+FFFD, written here as its bytes EF BF BD, and the letters
    // around it stay.
    EXPECT_EQ(index.inq_presets()[0]->inq_name(), QString::fromUtf8("a\xEF\xBF\xBD" "b\xEF\xBF\xBD"));
}

TEST(KYPresetsIndexFile, LinesAreCountedAcrossReads)
{
    presetstest::ZOutCapture out;
    KYPresetsIndexFile index(loc_of("/nowhere/index.txt"));
    index.read_text(QByteArray("section: EYE\n\n"));
    EXPECT_EQ(index.inq_line(), 2);
    index.read_text(QByteArray("bad: 1\n"));
    EXPECT_EQ(index.inq_line(), 3);
    ASSERT_EQ(out.lines().size(), 1u);
    EXPECT_NE(out.lines()[0].find("index.txt:3: "), std::string::npos);
}

TEST(KYPresetsIndexFile, AddingDefaultsAndFileFailures)
{
    QTemporaryDir tmp;
    KYPresetsIndexFile index(loc_of(tmp.path() + "/index.txt"));
    // A default preset has no section, which is what makes it count as not set. The checked add
    // skips it, as it does a null pointer, while plain add takes it, so the list below holds two
    // entries.
    auto none = std::make_shared<KYPreset>();
    auto eye = std::make_shared<KYPreset>(ZUString(L"eye_\u00c5.kyr"), QStringLiteral("\u00c5"), KYPreset::section_eye,
                                          KYPreset::type_user);
    index.add_preset_if_set(none);
    index.add_preset_if_set(nullptr);
    index.add_preset_if_set(eye);
    index.add(none);  // kept in the list but never written
    EXPECT_EQ(index.inq_presets().size(), 2u);
    // A null pointer means no default of that kind, so the file lists FEMALE and CHILD without
    // MALE.
    index.set_defaults(eye, nullptr, eye);
    index.write();
    EXPECT_EQ(read_all(tmp.path() + "/index.txt"),
              "filename: eye_\xC3\x85.kyr\nname: \xC3\x85\nsection: EYE\ntype: USER\ndefaults: FEMALE,CHILD\n\n");
    // written again over the old one, no temporary left behind
    index.set_defaults(nullptr, nullptr, nullptr);
    index.write();
    EXPECT_EQ(read_all(tmp.path() + "/index.txt"), "filename: eye_\xC3\x85.kyr\nname: \xC3\x85\nsection: EYE\ntype: USER\n\n");
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"index.txt"});

    // The folder itself is missing here. Reading and writing both throw, and writing does not
    // create the folder on the way.
    KYPresetsIndexFile missing(loc_of(tmp.path() + "/none/index.txt"));
    EXPECT_THROW(missing.read(), ZException);
    EXPECT_THROW(missing.write(), ZException);
    EXPECT_FALSE(QFile::exists(tmp.path() + "/none"));
}
