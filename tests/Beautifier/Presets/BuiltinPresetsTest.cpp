// The built-in presets as the build writes them (tools/face_presets) against
// their committed table: the index through the manager, each file applied
// to a face, and each file decoded by Python.
#include "Beautifier/Presets/KYPresetsManager.h"

#include "Beautifier/FaceEditor/KYFaceEditor.h"
#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Beautifier/FaceEditor/ZSliderNode.h"
#include "ZLibrary/Core/ZFileSystem.h"
#include "tests/Beautifier/Presets/PresetsTestSupport.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using presetstest::to_std;

namespace {

// One row of the table. Filters and defaults keep their raw comma lists, with the gender filter
// written before the age filter, since they are compared or split as text later. The values map
// holds just the sliders the row names.
struct Row
{
    std::string file, name, section, filters, defaults;
    std::map<int, int> values;
};

// A table that cannot be opened gives no rows, and one line with a wrong number of fields throws
// away the rows already read. Either way the tests stop at their check for at least 8 rows instead
// of passing on a partial table.
std::vector<Row> table()
{
    std::vector<Row> rows;
    QFile f(QString::fromUtf8(KY_FACE_PRESETS_TABLE));
    if (!f.open(QIODevice::ReadOnly))
        return rows;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // Empty parts are kept here, so a preset without filters or defaults still counts six
        // fields: "a.kyr|A|SKIN|||1961=5" splits into six, two of them empty.
        const QStringList p = line.split('|');
        if (p.size() != 6)
            return {};
        Row r{p[0].toStdString(), p[1].toStdString(), p[2].toStdString(), p[3].toStdString(), p[4].toStdString(), {}};
        // "1961=40 1257=-5" becomes {1961: 40, 1257: -5}. A repeated id keeps its last value, and
        // text that is not a number reads as 0.
        for (const QString& kv : p[5].split(' ', Qt::SkipEmptyParts))
            r.values[kv.section('=', 0, 0).toInt()] = kv.section('=', 1, 1).toInt();
        rows.push_back(r);
    }
    return rows;
}

// The sliders read back from the editor after each load. A table id outside this list is compared
// only by the Python test, so a new slider in the table belongs here too.
const int slider_ids[] = {1961, 1257, 1258, 1001, 1910, 1259, 1801, 1967, 1968, 1974};

// The index alone stands for the whole folder; a missing preset file shows up later, in the test
// that opens it.
bool installed()
{
    return QFile::exists(QString::fromUtf8(KY_FACE_PRESETS) + "/index.txt");
}

// This has to be a macro: FAIL and GTEST_SKIP return from the function they are expanded in, so
// inside a helper they would not end the test. In CI missing presets are a failure, elsewhere a
// skip.
#define REQUIRE_PRESETS()                                                              \
    do {                                                                               \
        if (!installed()) {                                                            \
            if (shapetest::in_ci())                                                    \
                FAIL() << "the built-in presets are not in " << KY_FACE_PRESETS;       \
            GTEST_SKIP() << "the built-in presets are not built (target face_presets_data)"; \
        }                                                                              \
    } while (0)

}  // namespace

TEST(BuiltinPresets, IndexLoadsThroughTheManager)
{
    REQUIRE_PRESETS();
    const std::vector<Row> rows = table();
    ASSERT_GE(rows.size(), 8u);
    QTemporaryDir user;
    KYPresetsManager m;
    m.init(ZFileLocation(QString::fromUtf8(KY_FACE_PRESETS), true), ZFileLocation(user.path(), true),
           beautyculture_default);
    // Section 1 is the global one, and its first entry is the reset preset, which has no row in
    // the table.
    ASSERT_NE(m.get_preset(1, 0), nullptr);
    EXPECT_TRUE(m.get_preset(1, 0)->inq_is_reset_to_original());
    EXPECT_EQ(m.get_preset(1, 0)->inq_name().toStdString(), "Reset to Original");
    std::map<std::string, std::string> defaults;
    for (const Row& r : rows) {
        const auto p = m.find_preset(KYPreset::type_builtin, ZStringQt(QString::fromStdString(r.file)));
        ASSERT_NE(p, nullptr) << r.file;
        EXPECT_EQ(p->inq_name().toStdString(), r.name);
        EXPECT_STREQ(KYPreset::s_section_index_word(p->inq_section()), r.section.c_str());
        // Rebuilds the filters in the table's spelling. Female and adult give
        // "GENDER_FEMALE,AGE_ADULT"; adult alone gives "AGE_ADULT", without a leading comma.
        std::string filters;
        if (p->inq_filter_gender() != KYPreset::filter_gender_none)
            filters = p->inq_filter_gender() == KYPreset::filter_gender_female ? "GENDER_FEMALE" : "GENDER_MALE";
        if (p->inq_filter_age() != KYPreset::filter_age_none)
            filters += std::string(filters.empty() ? "" : ",") +
                       (p->inq_filter_age() == KYPreset::filter_age_adult ? "AGE_ADULT" : "AGE_CHILD");
        EXPECT_EQ(filters, r.filters) << r.file;
        // One preset can be the default for several kinds of face: "FEMALE,MALE" adds two entries
        // with the same file.
        for (const QString& d : QString::fromStdString(r.defaults).split(',', Qt::SkipEmptyParts))
            defaults[d.toStdString()] = r.file;
    }
    ASSERT_EQ(defaults.size(), 3u) << "the female, male and child defaults";
    EXPECT_EQ(to_std(m.inq_default_female()->inq_filename()), defaults["FEMALE"]);
    EXPECT_EQ(to_std(m.inq_default_male()->inq_filename()), defaults["MALE"]);
    EXPECT_EQ(to_std(m.inq_default_child()->inq_filename()), defaults["CHILD"]);
    for (const auto& d : {m.inq_default_female(), m.inq_default_male(), m.inq_default_child()})
        EXPECT_EQ(d->inq_section(), KYPreset::section_global);
    // This preset's filters are spelled out here, so a mistake made alike in the table and the
    // index is still noticed.
    const auto makeup = m.find_preset(KYPreset::type_builtin, ZUString(L"makeup_Evening.kyr"));
    ASSERT_NE(makeup, nullptr);
    EXPECT_EQ(makeup->inq_filter_gender(), KYPreset::filter_gender_female);
    EXPECT_EQ(makeup->inq_filter_age(), KYPreset::filter_age_adult);
}

// One editor and one face serve all rows. Each row is loaded, compared and then undone with the
// reset preset, so no row starts from the values of the one before.
TEST(BuiltinPresets, EachFileSetsExactlyItsTableValues)
{
    REQUIRE_PRESETS();
    const std::vector<Row> rows = table();
    ASSERT_GE(rows.size(), 8u);
    QTemporaryDir user;
    KYSimpleFaceEditor editor(beautyculture_default);
    editor.set_presets_folders(ZFileLocation(QString::fromUtf8(KY_FACE_PRESETS), true), ZFileLocation(user.path(), true));
    ASSERT_TRUE(editor.init(nullptr));
    KYPresetsManager* m = editor.inq_presets_manager();
    KYSimpleFaceEditor::Face face;
    face.rect = ZIntRect(ZIntVector2(0, 0), 10, 10);
    face.is_female = true;
    ASSERT_TRUE(editor.add_face(face));
    KYFaceEditor& session = editor.inq_session();
    BeautySliders* tree = session.inq_beauty_sliders();
    // Taken before any preset is loaded. These are the values expected for sliders a row does not
    // name, and for all ten after a reset.
    std::map<int, int> defaults;
    for (int id : slider_ids) {
        ASSERT_NE(tree->find_slider_with_id(id), nullptr) << id;
        defaults[id] = tree->find_slider_with_id(id)->inq_value();
    }
    session.set_background_enabled(true);
    for (const Row& r : rows) {
        const auto p = m->find_preset(KYPreset::type_builtin, ZStringQt(QString::fromStdString(r.file)));
        ASSERT_NE(p, nullptr) << r.file;
        // Switched off before each load, so that finding it on afterwards shows that the load did
        // it.
        tree->set_background_is_enabled(false);
        ASSERT_TRUE(m->load_preset(&session, p, nullptr)) << r.file;
        EXPECT_TRUE(tree->inq_background_is_enabled()) << r.file;
        // A preset replaces the slider state instead of adding to it: a row with just 1961=40
        // expects 40 there and the starting values on the other nine.
        for (int id : slider_ids) {
            const auto named = r.values.find(id);
            EXPECT_EQ(tree->find_slider_with_id(id)->inq_value(), named == r.values.end() ? defaults[id] : named->second)
                << r.file << " slider " << id;
        }
        tree->set_background_is_enabled(false);
        ASSERT_TRUE(m->load_preset(&session, m->get_preset(1, 0), nullptr));
        EXPECT_TRUE(tree->inq_background_is_enabled());
        for (int id : slider_ids)
            EXPECT_EQ(tree->find_slider_with_id(id)->inq_value(), defaults[id]) << "reset after " << r.file;
    }
}

// Reads the files without the C++ loader. After the 8 checked bytes and two skipped ones come
// chunks of a big-endian 16-bit tag, a packed length and the payload, up to tag 0. The length
// takes one, two or four bytes depending on its first byte: 0x81 0x05 is (1 << 8) | 5 = 261.
TEST(BuiltinPresets, FilesDecodeInPythonToTheTable)
{
    REQUIRE_PRESETS();
    const std::vector<Row> rows = table();
    ASSERT_GE(rows.size(), 8u);
    // Python's reading of each file's slider object (0x1401): id, value pairs up to -1.
    const std::string script = std::string(R"PY(
import struct, sys
def packed(b, pos):
    v = b[pos]
    if v < 0x80: return v, pos + 1
    if v < 0xC0: return ((v & 0x3F) << 8) | b[pos + 1], pos + 2
    return ((v & 0x3F) << 24) | (b[pos + 1] << 16) | (b[pos + 2] << 8) | b[pos + 3], pos + 4
for name in sys.stdin.read().split():
    b = open(folder + '/' + name, 'rb').read()
    assert b[:8] == b'!#KY  \n\0', b[:8]
    pos = 10
    pairs = []
    while True:
        t = struct.unpack('>H', b[pos:pos + 2])[0]
        n, pos = packed(b, pos + 2)
        payload = b[pos:pos + n]
        pos += n
        if t == 0: break
        if t == 0x1401:
            k = 0
            while True:
                i = struct.unpack('>i', payload[k:k + 4])[0]
                if i == -1: break
                pairs += [i, struct.unpack('>i', payload[k + 4:k + 8])[0]]
                k += 8
    print(len(pairs) // 2, ' '.join(str(x) for x in pairs))
)PY");
    // The script splits its input at white space, so a file name in the table must not contain
    // any.
    std::string names;
    for (const Row& r : rows)
        names += r.file + "\n";
    std::string err;
    const std::vector<double> v =
        shapetest::run_python("folder = '" + std::string(KY_FACE_PRESETS) + "'\n" + script, names, &err);
    SHAPETEST_REQUIRE(!v.empty(), err);
    // The output is one flat list in row order, each file giving its count and then its pairs. For
    // "2 1961 40 1257 0" the position moves from 0 to 5, where the next file's count stands.
    size_t at = 0;
    for (const Row& r : rows) {
        ASSERT_LT(at, v.size()) << r.file;
        const int n = static_cast<int>(v[at++]);
        std::map<int, int> stored;
        for (int i = 0; i < n && at + 1 < v.size(); ++i, at += 2)
            stored[static_cast<int>(v[at])] = static_cast<int>(v[at + 1]);
        for (const auto& kv : r.values) {
            ASSERT_TRUE(stored.count(kv.first)) << r.file << " lacks slider " << kv.first;
            EXPECT_EQ(stored[kv.first], kv.second) << r.file << " slider " << kv.first;
        }
        // A file may store more sliders than its row names, but only with the value 0.
        for (const auto& kv : stored) {
            if (!r.values.count(kv.first)) {
                EXPECT_EQ(kv.second, 0) << r.file << " slider " << kv.first << " not in its table row";
            }
        }
    }
}
