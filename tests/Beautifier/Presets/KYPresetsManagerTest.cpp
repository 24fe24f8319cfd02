/*
 * Runs a presets manager on real folders below a temporary directory and checks what it holds in
 * memory as well as what it leaves on disk. Most tests write an index.txt and some preset files,
 * call init, and compare the text that describe() makes of the lists and defaults. The later ones
 * add, delete, rename, save and load presets, then read the user folder back. Files must be in
 * place before init where they are meant to be found by it; files written afterwards stand for
 * names taken behind the manager's back.
 */
#include "Beautifier/Presets/KYPresetsManager.h"

#include "Beautifier/FaceEditor/KYFaceEditor.h"
#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Beautifier/FaceProject/KYProject.h"
#include "Beautifier/FaceProject/KYWriter.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/Beautifier/Presets/PresetsTestSupport.h"
#include "tests/ZLibrary/Core/FileTestHelpers.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using presetstest::read_all;
using presetstest::to_std;

namespace {

// Replaces the whole file, since WriteOnly truncates. The size is passed on its own, so text with
// zero bytes is written whole. A failed open is reported as a test failure but only leaves this
// helper: the calling test goes on.
void write_file(const QString& path, const std::string& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(text.data(), static_cast<qint64>(text.size()));
}

// Each section's list as "section: file|name|type; ..." lines, then the
// defaults by file name.
std::string describe(const KYPresetsManager& m)
{
    std::string out;
    // Covers the list numbers 0 to 9, where 0 holds the session presets. A list that exists but is
    // empty prints nothing, just like one that was never made, so a test that cares about the
    // difference must ask get_presets_list itself.
    for (int s = 0; s <= 9; ++s) {
        KYPresetsManager::presets_list_t list;
        if (!m.get_presets_list(s, &list) || list.empty())
            continue;
        out += std::to_string(s) + ":";
        for (const auto& p : list)
            out += " " + to_std(p->inq_filename()) + "|" + p->inq_name().toStdString() + "|" +
                   std::to_string(p->inq_type()) + ";";
        out += "\n";
    }
    // A missing default prints as "-", so "F=- M=- C=-" means that none of the three was chosen.
    auto name_of = [](const KYPresetsManager::preset_ptr& p) { return p ? to_std(p->inq_filename()) : "-"; };
    out += "F=" + name_of(m.inq_default_female()) + " M=" + name_of(m.inq_default_male()) +
           " C=" + name_of(m.inq_default_child());
    return out;
}

// Two existing, empty folders for one manager. The temporary directory and everything in it go
// away with the object, so it must outlive every use of the manager's files.
struct Folders
{
    QTemporaryDir tmp;
    QString builtin() const { return tmp.path() + "/builtin"; }
    QString user() const { return tmp.path() + "/user"; }
    Folders()
    {
        QDir(tmp.path()).mkdir("builtin");
        QDir(tmp.path()).mkdir("user");
    }
    void init(KYPresetsManager* m) const
    {
        m->init(ZFileLocation(builtin(), true), ZFileLocation(user(), true), beautyculture_eastern);
    }
};

// The record for the entry with an empty file name that init places first in section 1 when the
// built-in index has none. The blank line at its end is part of the format: it is what separates
// records.
const char* reset_record = "filename: \nname: Reset to Original\nsection: GLOBAL\ntype: BUILTIN\n\n";

}  // namespace

// The defaults follow from claims first. In the case of the deleted entry, the built-in index
// gives FEMALE and MALE to global_A.kyr, but the user index lists that file as BUILTIN_DELETED
// without defaults and gives MALE to global_U.kyr. So male becomes U, child stays with K, and
// female ends as "-", because U is filtered to males and K to children.
TEST(KYPresetsManager, InitMergesIndicesAndFoundFiles)
{
    // One starting state of both folders and what init must make of it. For the index texts null
    // and "" differ: null means that no file is written at all.
    struct Case
    {
        const char* what;
        const char* builtin_index;  // null: none
        const char* user_index;     // null: none
        std::vector<const char*> builtin_files;
        std::vector<const char*> user_files;
        // Expected result of describe(), compared as one string, so the order within a section
        // counts too.
        const char* lists;
        const char* user_index_after;  // null: the user index is left as it was
    };
    const std::string reset = reset_record;
    // Held in a named string because a case keeps only its c_str() pointer, which must stay valid
    // through the loop. The three spaces after "defaults:" are deliberate: a rewritten index has
    // one space there and a blank line at the end, so comparing bytes reveals any rewrite.
    const std::string no_change_index = std::string(reset_record) +
                                        "filename: global_A.kyr\nsection: GLOBAL\ntype: BUILTIN\n"
                                        "defaults:   FEMALE,MALE,CHILD\n";
    // Found files get section and name from the file name. "light_a.b.kyr" splits at the
    // underscore into LIGHTING and "a.b", with only the last extension removed. "shape_.kyr" has
    // an empty name, and the index then has no name line. "foo" is no section word, so
    // "foo_bar.kyr" goes to GLOBAL under its whole base name, and notes.txt is ignored. In the
    // last case the missing blank line makes one record in which the later filename and section
    // win, so a.kyr vanishes and b.kyr remains.
    const Case cases[] = {
        {"nothing at all", nullptr, nullptr, {}, {}, "1: |Reset to Original|1;\nF=- M=- C=-", reset_record},
        {"built-in entries typed USER are built-in",
         "filename: global_A.kyr\nname: A\nsection: GLOBAL\ntype: USER\ndefaults: FEMALE\n\n"
         "filename: skin_B.kyr\nsection: SKIN\n",
         nullptr, {"global_A.kyr", "skin_B.kyr"}, {},
         "1: |Reset to Original|1; global_A.kyr|A|1;\n3: skin_B.kyr||1;\nF=global_A.kyr M=global_A.kyr C=global_A.kyr",
         "filename: \nname: Reset to Original\nsection: GLOBAL\ntype: BUILTIN\n\n"
         "filename: global_A.kyr\nname: A\nsection: GLOBAL\ntype: BUILTIN\ndefaults: FEMALE,MALE,CHILD\n\n"
         "filename: skin_B.kyr\nsection: SKIN\ntype: BUILTIN\n\n"},
        {"a user entry without file or built-in twin disappears", nullptr,
         "filename: eye_Gone.kyr\nname: Gone\nsection: EYE\n\nfilename: eye_Here.kyr\nname: Here\nsection: EYE\n", {},
         {"eye_Here.kyr"}, "1: |Reset to Original|1;\n4: eye_Here.kyr|Here|0;\nF=- M=- C=-",
         "filename: \nname: Reset to Original\nsection: GLOBAL\ntype: BUILTIN\n\n"
         "filename: eye_Here.kyr\nname: Here\nsection: EYE\ntype: USER\n\n"},
        {"found files are named by their section word", nullptr, nullptr, {},
         {"makeup_Night.kyr", "Night.kyr", "foo_bar.kyr", "_x.kyr", "shape_.kyr", "light_a.b.kyr", "notes.txt"},
         "1: |Reset to Original|1; Night.kyr|Night|0; _x.kyr|_x|0; foo_bar.kyr|foo_bar|0;\n"
         "2: shape_.kyr||0;\n6: light_a.b.kyr|a.b|0;\n9: makeup_Night.kyr|Night|0;\n"
         "F=Night.kyr M=Night.kyr C=Night.kyr",
         "filename: \nname: Reset to Original\nsection: GLOBAL\ntype: BUILTIN\n\n"
         "filename: Night.kyr\nname: Night\nsection: GLOBAL\ntype: USER\ndefaults: FEMALE,MALE,CHILD\n\n"
         "filename: _x.kyr\nname: _x\nsection: GLOBAL\ntype: USER\n\n"
         "filename: foo_bar.kyr\nname: foo_bar\nsection: GLOBAL\ntype: USER\n\n"
         "filename: shape_.kyr\nsection: SHAPE\ntype: USER\n\n"
         "filename: light_a.b.kyr\nname: a.b\nsection: LIGHTING\ntype: USER\n\n"
         "filename: makeup_Night.kyr\nname: Night\nsection: MAKEUP\ntype: USER\n\n"},
        {"user defaults replace built-in ones; deleted entries stay",
         "filename: global_A.kyr\nsection: GLOBAL\ndefaults: FEMALE,MALE\n\n"
         "filename: global_K.kyr\nsection: GLOBAL\nfilters: AGE_CHILD\ndefaults: CHILD\n\n",
         "filename: global_K.kyr\nsection: GLOBAL\ntype: BUILTIN\nfilters: AGE_CHILD\ndefaults: CHILD\n\n"
         "filename: global_A.kyr\nsection: GLOBAL\ntype: BUILTIN_DELETED\n\n"
         "filename: global_U.kyr\nsection: GLOBAL\nfilters: GENDER_MALE,AGE_ADULT\ndefaults: MALE\n\n",
         {"global_A.kyr", "global_K.kyr"}, {"global_U.kyr"},
         "1: |Reset to Original|1; global_K.kyr||1; global_A.kyr||2; global_U.kyr||0;\n"
         "F=- M=global_U.kyr C=global_K.kyr",
         "filename: \nname: Reset to Original\nsection: GLOBAL\ntype: BUILTIN\n\n"
         "filename: global_K.kyr\nsection: GLOBAL\ntype: BUILTIN\nfilters: AGE_CHILD\ndefaults: CHILD\n\n"
         "filename: global_A.kyr\nsection: GLOBAL\ntype: BUILTIN_DELETED\n\n"
         "filename: global_U.kyr\nsection: GLOBAL\ntype: USER\nfilters: GENDER_MALE,AGE_ADULT\ndefaults: MALE\n\n"},
        {"nothing changed: the user index is not rewritten",
         "filename: \nname: Reset to Original\nsection: GLOBAL\n\nfilename: global_A.kyr\nsection: GLOBAL\n",
         no_change_index.c_str(), {"global_A.kyr"}, {}, "1: |Reset to Original|1; global_A.kyr||1;\n"
         "F=global_A.kyr M=global_A.kyr C=global_A.kyr", nullptr},
        {"records merged when no blank line parts them", nullptr,
         "filename: a.kyr\nsection: SKIN\nfilename: b.kyr\nsection: EYE\n", {}, {"b.kyr"},
         "1: |Reset to Original|1;\n4: b.kyr||0;\nF=- M=- C=-",
         "filename: \nname: Reset to Original\nsection: GLOBAL\ntype: BUILTIN\n\n"
         "filename: b.kyr\nsection: EYE\ntype: USER\n\n"},
    };
    for (const Case& c : cases) {
        // New folders for each case, so that no file or index of an earlier case is found by a
        // later init.
        Folders f;
        if (c.builtin_index)
            write_file(f.builtin() + "/index.txt", c.builtin_index);
        if (c.user_index)
            write_file(f.user() + "/index.txt", c.user_index);
        // One byte is enough as content: init lists these files by name and does not turn them
        // away for what is in them.
        for (const char* name : c.builtin_files)
            write_file(f.builtin() + "/" + name, "x");
        for (const char* name : c.user_files)
            write_file(f.user() + "/" + name, "x");
        // Must exist before init runs, or messages printed during init would be missed.
        presetstest::ZOutCapture out;
        KYPresetsManager m;
        f.init(&m);
        EXPECT_EQ(describe(m), c.lists) << c.what;
        // A null user_index_after means that the file must still hold the bytes written above. A
        // case therefore has to set at least one of the two texts; with both null the comparison
        // would read a null pointer.
        EXPECT_EQ(read_all(f.user() + "/index.txt"), c.user_index_after ? c.user_index_after : c.user_index)
            << c.what;
        // front() is evaluated only when the check fails, which is when there is at least one
        // line; on an empty list it would be undefined.
        EXPECT_TRUE(out.lines().empty()) << c.what << ": " << out.lines().front();
        EXPECT_EQ(m.inq_beauty_culture(), beautyculture_eastern);
    }
}

// With a folder in the place of index.txt neither reading nor writing can work. The built-in
// entries must still be listed and the defaults chosen, and the failed write must be the last
// thing printed.
TEST(KYPresetsManager, UnreadableUserIndexCountsAsEmptyAndItsWriteFailureIsReported)
{
    Folders f;
    // No global_A.kyr is created: entries of the built-in index are listed without their file
    // being there, unlike entries of the user index.
    write_file(f.builtin() + "/index.txt", "filename: global_A.kyr\nsection: GLOBAL\ndefaults: FEMALE\n");
    // an index that is a folder cannot be read
    ASSERT_TRUE(QDir(f.user()).mkdir("index.txt"));
    presetstest::ZOutCapture out;
    KYPresetsManager m;
    f.init(&m);
    EXPECT_EQ(describe(m), "1: |Reset to Original|1; global_A.kyr||1;\nF=global_A.kyr M=global_A.kyr C=global_A.kyr");
    // An assertion rather than an expectation, because back() on an empty list is undefined.
    ASSERT_FALSE(out.lines().empty());
    // rfind with position 0 can match only at the start, so the result is 0 when the line begins
    // with this text. What follows the prefix, and any earlier line, is left open.
    EXPECT_EQ(out.lines().back().rfind("Error writing presets file: ", 0), 0u) << out.lines().back();
}

TEST(KYPresetsManager, QueriesOverTheLists)
{
    Folders f;
    // The index has no defaults lines, so init picks the defaults by filters: w.kyr for women,
    // m.kyr for men, k.kyr for children. The file name a.kyr appears under SKIN and again under
    // EYE to show which one is kept.
    write_file(f.builtin() + "/index.txt",
               "filename: a.kyr\nsection: SKIN\n\nfilename: a.kyr\nsection: EYE\n\nfilename: c.kyr\nsection: EYE\n\n"
               "filename: b.kyr\nsection: EYE\n\n"
               "filename: m.kyr\nsection: GLOBAL\nfilters: GENDER_MALE\n\nfilename: w.kyr\nsection: GLOBAL\n"
               "filters: GENDER_FEMALE,AGE_ADULT\n\nfilename: k.kyr\nsection: GLOBAL\nfilters: AGE_CHILD\n");
    KYPresetsManager m;
    f.init(&m);
    // a second entry of a file name already listed is not merged in
    EXPECT_EQ(describe(m), "1: |Reset to Original|1; m.kyr||1; w.kyr||1; k.kyr||1;\n3: a.kyr||1;\n"
                           "4: c.kyr||1; b.kyr||1;\nF=w.kyr M=m.kyr C=k.kyr");
    // The second a.kyr that init left out is put in by hand, so that the same file name and type
    // stand in sections 3 and 4. Only then can find_preset show which section it prefers.
    auto eye_a = std::make_shared<KYPreset>(ZUString(L"a.kyr"), QString(), KYPreset::section_eye,
                                            KYPreset::type_builtin);
    // This overload returns a reference to the manager's own list. Both calls must give the same
    // list, since the iterator has to belong to the container it is inserted into. Section 4 is
    // now a, c, b, which makes b.kyr index 2 and index 3 the first one out of range.
    m.get_presets_list(4).insert(m.get_presets_list(4).begin(), eye_a);
    EXPECT_EQ(m.get_preset(4, 2)->inq_filename(), ZUString(L"b.kyr"));
    EXPECT_EQ(m.get_preset(4, 3), nullptr);
    EXPECT_EQ(m.get_preset(4, -1), nullptr);
    // Section 7 has no list at all; asking for a preset in it gives null and does not create one.
    EXPECT_EQ(m.get_preset(7, 0), nullptr);
    // The order of these three lines matters. The overload taking a pointer only reports whether a
    // list exists, and accepts null for the result. The one returning a reference makes an empty
    // list when there is none, which the third line then sees.
    EXPECT_FALSE(m.get_presets_list(7, nullptr));
    EXPECT_TRUE(m.get_presets_list(7).empty());
    EXPECT_TRUE(m.get_presets_list(7, nullptr)) << "made by the first call";
    EXPECT_EQ(m.find_preset(KYPreset::type_builtin, ZUString(L"a.kyr")), eye_a) << "highest section";
    EXPECT_EQ(m.find_preset(KYPreset::type_builtin, ZUString(L"c.kyr")), m.get_preset(4, 1));
    // The type is part of the search: the a.kyr entries are built-in, so none is found as a user
    // preset.
    EXPECT_EQ(m.find_preset(KYPreset::type_user, ZUString(L"a.kyr")), nullptr);
    EXPECT_EQ(m.find_preset_index(m.get_preset(4, 2)), 2);
    // Presets are compared by pointer and not by content, so a caller must pass the very object
    // that is in the list.
    EXPECT_EQ(m.find_preset_index(std::make_shared<KYPreset>(*m.get_preset(4, 2))), -1) << "a copy is another";
    // The second argument asks for a child and outweighs the gender: male with true gives the
    // child default. An unknown gender falls back to the female one.
    EXPECT_EQ(m.inq_default_preset(gender_male, false), m.inq_default_male());
    EXPECT_EQ(m.inq_default_preset(gender_female, false), m.inq_default_female());
    EXPECT_EQ(m.inq_default_preset(gender_unknown, false), m.inq_default_female());
    EXPECT_EQ(m.inq_default_preset(gender_male, true), m.inq_default_child());
    // The preset's type decides the folder: built-in ones resolve below the built-in folder, user
    // ones below the user folder.
    EXPECT_EQ(to_std(m.get_preset_path(*m.get_preset(4, 2)).inq_path()), (f.builtin() + "/b.kyr").toStdString());
    const KYPreset user(ZUString(L"u.kyr"), QString(), KYPreset::section_eye, KYPreset::type_user);
    EXPECT_EQ(to_std(m.get_preset_path(user).inq_path()), (f.user() + "/u.kyr").toStdString());
    // A file name that leads out of its folder gives an empty location instead of a path, so
    // callers have to check for that.
    const KYPreset outside(ZUString(L"../u.kyr"), QString(), KYPreset::section_eye, KYPreset::type_user);
    EXPECT_TRUE(m.get_preset_path(outside).inq_is_empty());

    // add_preset: at the top, below a leading Reset to Original
    auto s = std::make_shared<KYPreset>(ZUString(L"s.kyr"), QString("S"), KYPreset::section_global, KYPreset::type_user);
    m.add_preset(s);
    // Index 1, because the reset entry keeps index 0 in section 1. Section 4 has no such entry, so
    // there the added preset lands at index 0.
    EXPECT_EQ(m.get_preset(1, 1), s);
    auto e = std::make_shared<KYPreset>(ZUString(L"e.kyr"), QString("E"), KYPreset::section_eye, KYPreset::type_user);
    m.add_preset(e);
    EXPECT_EQ(m.get_preset(4, 0), e);
    // The index is read back with no explicit write in between: add_preset has already stored the
    // new entry.
    EXPECT_NE(read_all(f.user() + "/index.txt").find("filename: e.kyr\nname: E\nsection: EYE\n"), std::string::npos);
    EXPECT_FALSE(m.inq_any_session_presets());
    // A session preset has no file name and belongs to section_none, which is list 0.
    m.add_preset(std::make_shared<KYPreset>(ZUString(L""), QString("Session"), KYPreset::section_none,
                                            KYPreset::type_user));
    EXPECT_TRUE(m.inq_any_session_presets());
    EXPECT_EQ(read_all(f.user() + "/index.txt").find("Session"), std::string::npos) << "never written";
    m.clear_session_presets();
    EXPECT_FALSE(m.inq_any_session_presets());
    // Clearing removes list 0 itself and does not merely empty it, so the query for its existence
    // fails again.
    EXPECT_FALSE(m.get_presets_list(0, nullptr));
}

// Deletion depends on the type. A user preset leaves the list and its file is removed; a built-in
// one stays in its list as type 2 (deleted), so that a later init knows not to offer it again.
TEST(KYPresetsManager, DeletingPresets)
{
    Folders f;
    // Only FEMALE is claimed here. a.kyr also becomes the male and child default, as the first
    // entry after the reset one whose missing filters let it qualify for both.
    write_file(f.builtin() + "/index.txt",
               "filename: a.kyr\nsection: GLOBAL\ndefaults: FEMALE\n\nfilename: m.kyr\nsection: GLOBAL\n"
               "filters: GENDER_MALE\n\nfilename: b.kyr\nsection: GLOBAL\n\nfilename: e.kyr\nsection: EYE\n");
    write_file(f.user() + "/eye_Mine.kyr", "x");
    KYPresetsManager m;
    f.init(&m);
    ASSERT_EQ(describe(m), "1: |Reset to Original|1; a.kyr||1; m.kyr||1; b.kyr||1;\n"
                           "4: e.kyr||1; eye_Mine.kyr|Mine|0;\nF=a.kyr M=a.kyr C=a.kyr");
    // Section 1 has the indices 0 to 3 and section 8 has no list. Each of these calls must change
    // nothing, which the next describe() confirms.
    m.delete_preset(1, 4);
    m.delete_preset(1, -1);
    m.delete_preset(8, 0);
    // the built-in female (and male and child) default: kept at the end as deleted, the next
    // qualifying presets chosen
    m.delete_preset(1, 1);
    // The search runs in list order with filters applied: m.kyr is filtered to males, so it
    // becomes the male default but is passed over for female and child, which both go to b.kyr.
    // The deleted a.kyr is not considered, although it is still listed.
    EXPECT_EQ(describe(m), "1: |Reset to Original|1; m.kyr||1; b.kyr||1; a.kyr||2;\n"
                           "4: e.kyr||1; eye_Mine.kyr|Mine|0;\nF=b.kyr M=m.kyr C=b.kyr");
    // deleting a deleted one again leaves it deleted at the end
    m.delete_preset(1, 3);
    // Index 3 is a.kyr both before and after the second deletion, as it already stood last.
    EXPECT_EQ(m.get_preset(1, 3)->inq_type(), KYPreset::type_builtin_deleted);
    // a user preset loses its file; a built-in one keeps its file
    m.delete_preset(4, 1);
    EXPECT_FALSE(QFile::exists(f.user() + "/eye_Mine.kyr"));
    // Index 0 is still e.kyr, because the entry removed just before stood behind it.
    m.delete_preset(4, 0);
    EXPECT_EQ(describe(m), "1: |Reset to Original|1; m.kyr||1; b.kyr||1; a.kyr||2;\n4: e.kyr||2;\n"
                           "F=b.kyr M=m.kyr C=b.kyr");
    // Puts the current state on disk before the second manager reads the same folders; the
    // comparison below is only meaningful after this write.
    m.write_user_presets_index();
    KYPresetsManager again;
    f.init(&again);
    EXPECT_EQ(describe(again), describe(m)) << "deletions are remembered";
}

// The file name is built as section word, underscore, preset name and ".kyr". Whether it is free
// is decided by looking in the folder, not in the lists: the taken files are written after init,
// and the manager has no entries for them.
TEST(KYPresetsManager, NamesForNewPresetFiles)
{
    Folders f;
    KYPresetsManager m;
    f.init(&m);
    // The section number chooses the word in front; the taken files are created in the user folder
    // before the name is asked for.
    struct Case { const char* name; int section; std::vector<const char*> taken; const char* file; };
    // A taken "shape_Soft.kyr" leads to _1, and with that taken too to _2. An empty name becomes
    // "unnamed" and one with a slash becomes "preset"; both are numbered from 1 at once, with no
    // plain form tried. The name ".." is harmless behind its prefix and gives "eye_" + ".." +
    // ".kyr". Sections 0 and 12 have no word, which leaves just the underscore.
    const Case cases[] = {
        {"Soft look", 2, {}, "shape_Soft look.kyr"},
        {"Soft look", 2, {"shape_Soft look.kyr"}, "shape_Soft look_1.kyr"},
        {"Soft", 2, {"shape_Soft.kyr", "shape_Soft_1.kyr"}, "shape_Soft_2.kyr"},
        {"", 2, {}, "shape_unnamed_1.kyr"},
        {"a/b", 4, {}, "eye_preset_1.kyr"},
        {"a/b", 4, {"eye_preset_1.kyr"}, "eye_preset_2.kyr"},
        {"a\\b", 4, {}, "eye_a\\b.kyr"},
        {"..", 4, {}, "eye_...kyr"},
        {"x", 6, {}, "light_x.kyr"},
        {"x", 0, {}, "_x.kyr"},
        {"x", 12, {}, "_x.kyr"},
    };
    // One such character replaces the whole name with "preset"; it is not cut out or exchanged by
    // itself.
    for (const char* bad : {":", "*", "?", "\"", "<", ">", "|"}) {
        const std::string got = to_std(m.get_filename_for_new_preset(QString("a") + bad, 9));
        EXPECT_EQ(got, "makeup_preset_1.kyr") << bad;
    }
    for (const Case& c : cases) {
        // Empties the folder between cases, or the taken files of one case would shift the numbers
        // of the next. It has to be made again because write_file does not create folders.
        QDir(f.user()).removeRecursively();
        QDir().mkpath(f.user());
        for (const char* t : c.taken)
            write_file(f.user() + "/" + t, "x");
        EXPECT_EQ(to_std(m.get_filename_for_new_preset(QString::fromUtf8(c.name), c.section)), c.file) << c.name;
    }
    // every candidate taken: no name, never an existing file's
    write_file(f.user() + "/skin_Full_1.kyr", "x");
    // One 3 in the calls below is the section (skin), the other the highest number tried, itself
    // included. With 1 and 2 taken the result is _3; once that is taken as well, it is an empty
    // name. The free plain "skin_Full.kyr" is not offered, since this method tries numbered names
    // only.
    write_file(f.user() + "/skin_Full_2.kyr", "x");
    EXPECT_EQ(to_std(m.find_available_filename("Full", 3, 3)), "skin_Full_3.kyr");
    write_file(f.user() + "/skin_Full_3.kyr", "x");
    EXPECT_EQ(to_std(m.find_available_filename("Full", 3, 3)), "");
}

// For a user preset the file moves along with the name; for a built-in one only the name in the
// index changes. The last argument of rename_preset says whether the user index is written at
// once.
TEST(KYPresetsManager, RenamingPresets)
{
    Folders f;
    write_file(f.builtin() + "/index.txt", "filename: b.kyr\nname: B\nsection: SKIN\n");
    write_file(f.user() + "/skin_Old.kyr", "old");
    write_file(f.user() + "/skin_Taken.kyr", "taken");
    KYPresetsManager m;
    f.init(&m);
    // Index 1, as the built-in b.kyr comes first and skin_Old.kyr sorts before skin_Taken.kyr. The
    // pointer is kept because rename_preset changes this same object, so its new file name can be
    // read from it afterwards.
    const auto user = m.get_preset(3, 1);
    ASSERT_EQ(to_std(user->inq_filename()), "skin_Old.kyr");
    m.rename_preset(user, "New", false);
    EXPECT_EQ(to_std(user->inq_filename()), "skin_New.kyr");
    EXPECT_EQ(read_all(f.user() + "/skin_New.kyr"), "old");
    EXPECT_FALSE(QFile::exists(f.user() + "/skin_Old.kyr"));
    EXPECT_EQ(read_all(f.user() + "/index.txt").find("New"), std::string::npos) << "not written";
    // skin_Taken.kyr belongs to another preset, so the file gets the next free name,
    // skin_Taken_1.kyr, while the visible name stays "Taken" without a number.
    m.rename_preset(user, "Taken", true);
    EXPECT_EQ(to_std(user->inq_filename()), "skin_Taken_1.kyr");
    EXPECT_EQ(read_all(f.user() + "/skin_Taken.kyr"), "taken");
    EXPECT_NE(read_all(f.user() + "/index.txt").find("filename: skin_Taken_1.kyr\nname: Taken\n"), std::string::npos);
    // a failing rename keeps the file name
    QFile::remove(f.user() + "/skin_Taken_1.kyr");
    // With the file gone, the move fails. The name becomes "Lost" all the same, but the file name
    // is kept, so the two no longer match.
    m.rename_preset(user, "Lost", false);
    EXPECT_EQ(user->inq_name(), QString("Lost"));
    EXPECT_EQ(to_std(user->inq_filename()), "skin_Taken_1.kyr");
    // built-in presets keep their files
    const auto builtin = m.get_preset(3, 0);
    m.rename_preset(builtin, "Other", true);
    EXPECT_EQ(to_std(builtin->inq_filename()), "b.kyr");
    // The new name of a built-in preset is recorded in the user index; the built-in folder is not
    // where changes are stored.
    EXPECT_NE(read_all(f.user() + "/index.txt").find("filename: b.kyr\nname: Other\n"), std::string::npos);
}

namespace {

// A face with nothing but a rectangle set, enough for add_face to accept it.
KYSimpleFaceEditor::Face one_face()
{
    KYSimpleFaceEditor::Face face;
    face.rect = ZIntRect(ZIntVector2(0, 0), 10, 10);
    return face;
}

// Reads a slider from the editor's session, the place where load_preset puts its values. The id
// must exist, because the lookup result is used unchecked.
int tree_value(KYSimpleFaceEditor& editor, int id)
{
    return editor.inq_session().inq_beauty_sliders()->find_slider_with_id(id)->inq_value();
}

}  // namespace

// Follows a preset through the whole editor: saved from a separate project, then loaded into the
// session from its file, from the reset entry and from memory, and at last with its file missing.
TEST(KYPresetsManager, SavingAndApplyingPresets)
{
    Folders f;
    KYSimpleFaceEditor editor(beautyculture_western);
    // The folders have to be set before init, which sets up the manager on them. The user folder
    // "new" does not exist yet, so its index.txt shows that init made it.
    editor.set_presets_folders(ZFileLocation(f.builtin(), true), ZFileLocation(f.user() + "/new", true));
    ZUString error;
    ASSERT_TRUE(editor.init(&error));
    KYPresetsManager* m = editor.inq_presets_manager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->inq_beauty_culture(), beautyculture_western);
    EXPECT_EQ(read_all(f.user() + "/new/index.txt"), reset_record) << "init made the user folder";
    ASSERT_TRUE(editor.add_face(one_face()));
    KYFaceEditor& session = editor.inq_session();

    // A project apart from the editor's session. The 30 found in the session later can therefore
    // only have come through the saved preset.
    KYProject source;
    source.inq_controls()->find_slider_with_id(1001)->set_value(30);
    const auto saved = m->save_new_preset(source, "Smooth", KYPreset::section_global);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(to_std(saved->inq_filename()), "global_Smooth.kyr");
    EXPECT_EQ(m->get_preset(1, 1), saved);
    EXPECT_TRUE(QFile::exists(f.user() + "/new/global_Smooth.kyr"));

    session.set_background_enabled(true);
    BeautySliders* tree = session.inq_beauty_sliders();
    // Switched off before each load, so that finding it on afterwards proves that load_preset
    // turned it on. Without this the later checks would pass by themselves.
    tree->set_background_is_enabled(false);
    // Starts as true, because the load is expected to write false; otherwise an untouched variable
    // would look like success.
    bool seen = true;
    ASSERT_TRUE(m->load_preset(&session, saved, &seen));
    EXPECT_FALSE(seen) << "the caller's pointer reaches the editor";
    EXPECT_EQ(tree_value(editor, 1001), 30);
    EXPECT_TRUE(tree->inq_background_is_enabled()) << "brought back after the preset";

    tree->set_background_is_enabled(false);
    // Index 0 is the reset entry, which has no file name. Loading it succeeds and takes slider
    // 1001 from 30 back to 0.
    ASSERT_TRUE(m->load_preset(&session, m->get_preset(1, 0), nullptr));
    EXPECT_EQ(tree_value(editor, 1001), 0) << "Reset to Original";
    EXPECT_TRUE(tree->inq_background_is_enabled());

    // a session preset applies its own bytes
    auto in_memory = std::make_shared<KYPreset>(ZUString(L""), QString("Mem"), KYPreset::section_none,
                                                KYPreset::type_user);
    {
        // The writer puts the project straight into the preset's own data. The inner scope ends
        // writer and stream before these bytes are loaded.
        KYProject p;
        p.inq_controls()->find_slider_with_id(1001)->set_value(12);
        KYWriter w(&p);
        ZWMemory out(&in_memory->inq_data());
        w.write_stream(&out);
    }
    tree->set_background_is_enabled(false);
    ASSERT_TRUE(m->load_preset(&session, in_memory, nullptr));
    EXPECT_EQ(tree_value(editor, 1001), 12);
    EXPECT_TRUE(tree->inq_background_is_enabled());

    // a missing file fails and still restores the background section
    QFile::remove(f.user() + "/new/global_Smooth.kyr");
    tree->set_background_is_enabled(false);
    EXPECT_FALSE(m->load_preset(&session, saved, nullptr));
    // Still the 12 from the session preset: a failed load leaves the slider values as they were.
    EXPECT_EQ(tree_value(editor, 1001), 12);
    EXPECT_TRUE(tree->inq_background_is_enabled());
    // A null session or a null preset makes the load fail with false, without being dereferenced.
    EXPECT_FALSE(m->load_preset(nullptr, saved, nullptr));
    EXPECT_FALSE(m->load_preset(&session, nullptr, nullptr));
}

TEST(KYPresetsManager, SavingIsRefusedWhenNoNameIsFree)
{
    Folders f;
    KYPresetsManager m;
    f.init(&m);
    // The name's own file and its first numbered one taken: the next is used.
    write_file(f.user() + "/eye_E.kyr", "mine");
    KYProject source;
    const auto p = m.save_new_preset(source, "E", KYPreset::section_eye);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(to_std(p->inq_filename()), "eye_E_1.kyr");
    EXPECT_EQ(read_all(f.user() + "/eye_E.kyr"), "mine") << "never overwritten";
    // A user folder that cannot take files: nothing saved, nothing added.
    KYPresetsManager broken;
    // A plain file stands where the user folder should be. No file can be created below it,
    // whatever rights the process has, so the failure does not depend on who runs the tests.
    write_file(f.tmp.path() + "/plainfile", "x");
    broken.init(ZFileLocation(f.builtin(), true), ZFileLocation(f.tmp.path() + "/plainfile", true),
                beautyculture_default);
    EXPECT_EQ(broken.save_new_preset(source, "E", KYPreset::section_eye), nullptr);
    // A preset must enter the list only after its file was written. This overload makes the list
    // if needed, so empty() holds whether or not one existed.
    EXPECT_TRUE(broken.get_presets_list(4).empty());
}

// The disk fills while presets are written (a file-size limit in a forked
// child): a new preset is refused and leaves no file, a change of the
// defaults keeps the old index, and nothing is left beside them.
TEST(KYPresetsManager, WritesCutShortKeepTheOldFiles)
{
    Folders f;
    KYPresetsManager m;
    f.init(&m);
    KYProject source;
    source.inq_controls()->find_slider_with_id(1001)->set_value(30);
    const auto saved = m.save_new_preset(source, "Smooth", KYPreset::section_global);
    ASSERT_NE(saved, nullptr);
    const std::string index = read_all(f.user() + "/index.txt");
    const std::string preset = read_all(f.user() + "/global_Smooth.kyr");
    // Both files must be longer than the 16 bytes allowed below, or writing them might succeed and
    // the test would prove nothing.
    ASSERT_GT(index.size(), 40u);
    ASSERT_GT(preset.size(), 40u);
    // Hidden files are included so that a leftover temporary file with a leading dot would show up
    // too; sorting by name makes the two listings comparable.
    const QStringList before = QDir(f.user()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    ASSERT_EQ(before, (QStringList{"global_Smooth.kyr", "index.txt"}));

    // The child works on its own copy of the manager, and a failed expectation there would not
    // reach the parent. The outcome therefore comes back as a number: 0 for success, 1 if the save
    // went through, 2 if the reports are not as expected.
    const int result = kyfiletest::run_with_file_size_limit(16, [&] {
        presetstest::ZOutCapture out;
        // Refused: its file cannot be written whole.
        if (m.save_new_preset(source, "Second", KYPreset::section_global) != nullptr)
            return 1;
        // The index cannot be written whole: reported, the old one kept.
        m.set_default_female(saved);
        m.write_user_presets_index();
        // Exactly one report of each kind is wanted: one for the refused preset and one for the
        // index. A second index report would mean that another step tried to write it as well.
        int preset_reports = 0;
        int index_reports = 0;
        for (const std::string& line : out.lines()) {
            preset_reports += line.rfind("Error writing preset file: ", 0) == 0;
            index_reports += line.rfind("Error writing presets file: ", 0) == 0;
        }
        return preset_reports == 1 && index_reports == 1 ? 0 : 2;
    });
    EXPECT_EQ(result, 0);
    // Checked in the parent, which shares the disk with the child but not its memory: both files
    // must be unchanged to the byte.
    EXPECT_EQ(read_all(f.user() + "/index.txt"), index);
    EXPECT_EQ(read_all(f.user() + "/global_Smooth.kyr"), preset);
    EXPECT_EQ(QDir(f.user()).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
}
