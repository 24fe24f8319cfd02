/*
 * Checks KYPreset objects built in memory, with no preset files or manager involved. The first
 * test follows one preset through copying, assignment and clearing to pin down which fields each
 * of them carries over. The others are mostly tables of cases run through one query each: the
 * words for a section, whether two presets are the same, which faces a preset is shown for and
 * which file names are accepted. The index file code depends on several of these answers, so a
 * changed expectation here can also change how an index is read.
 */
#include "Beautifier/Presets/KYPreset.h"

#include "tests/Beautifier/Presets/PresetsTestSupport.h"

#include <gtest/gtest.h>

using presetstest::to_std;

TEST(KYPreset, ConstructionCopyAndClear)
{
    KYPreset a;
    EXPECT_EQ(to_std(a.inq_filename()), "");
    EXPECT_EQ(a.inq_section(), KYPreset::section_none);
    EXPECT_EQ(a.inq_type(), KYPreset::type_user);

    KYPreset b(ZUString(L"eye_Bright.kyr"), QStringLiteral("Bright"), KYPreset::section_eye, KYPreset::type_builtin);
    EXPECT_EQ(b.inq_filter_gender(), KYPreset::filter_gender_none);
    EXPECT_EQ(b.inq_filter_age(), KYPreset::filter_age_none);
    b.set_filter_gender(KYPreset::filter_gender_male);
    b.set_filter_age(KYPreset::filter_age_adult);
    // The sizes tell later whose data a preset holds: 3 bytes for this one, 2 for the assignment
    // target, 0 for the copy.
    b.set_data(ZData(reinterpret_cast<const unsigned char*>("abc"), 3));

    // Copy construction takes over the name, section, type and both filters but leaves the data
    // behind, so the copy starts with none.
    KYPreset c(b);
    EXPECT_EQ(to_std(c.inq_filename()), "eye_Bright.kyr");
    EXPECT_EQ(c.inq_name(), QStringLiteral("Bright"));
    EXPECT_EQ(c.inq_section(), KYPreset::section_eye);
    EXPECT_EQ(c.inq_type(), KYPreset::type_builtin);
    EXPECT_EQ(c.inq_filter_gender(), KYPreset::filter_gender_male);
    EXPECT_EQ(c.inq_filter_age(), KYPreset::filter_age_adult);
    EXPECT_EQ(c.inq_data().inq_nbytes(), 0) << "the data is not copied";

    // The target gets its own data first. Ending with 2 bytes shows that assignment neither brings
    // in the source's 3 nor empties what was there.
    KYPreset d;
    d.set_data(ZData(reinterpret_cast<const unsigned char*>("xy"), 2));
    d = b;
    EXPECT_EQ(d.inq_filter_age(), KYPreset::filter_age_adult);
    EXPECT_EQ(d.inq_data().inq_nbytes(), 2) << "assignment keeps the target's data";

    // Clearing keeps the file name and the data and resets the rest. The type falls back to user,
    // so a cleared built-in preset no longer counts as built-in.
    b.clear();
    EXPECT_EQ(to_std(b.inq_filename()), "eye_Bright.kyr");
    EXPECT_TRUE(b.inq_name().isEmpty());
    EXPECT_EQ(b.inq_section(), KYPreset::section_none);
    EXPECT_EQ(b.inq_type(), KYPreset::type_user);
    EXPECT_EQ(b.inq_filter_gender(), KYPreset::filter_gender_none);
    EXPECT_EQ(b.inq_filter_age(), KYPreset::filter_age_none);
    EXPECT_EQ(b.inq_data().inq_nbytes(), 3);
}

// Each section has two spellings, one for the index and one for file names, and they are not just
// upper and lower case of each other: section 6 is LIGHTING and light, section 8 is PICTURE and
// pic.
TEST(KYPreset, SectionWordTables)
{
    const char* index_words[] = {"GLOBAL", "SHAPE", "SKIN", "EYE", "TEETH", "LIGHTING", "HAIR", "PICTURE", "MAKEUP"};
    const char* file_words[] = {"global", "shape", "skin", "eye", "teeth", "light", "hair", "pic", "makeup"};
    // Sections count from 1 and the tables from 0, so section s sits at s - 1. Each entry also
    // stores its own number, which catches a table put in another order than the sections.
    for (int s = 1; s <= 9; ++s) {
        EXPECT_STREQ(KYPreset::s_section_index_word(s), index_words[s - 1]);
        EXPECT_STREQ(KYPreset::s_section_file_word(s), file_words[s - 1]);
        EXPECT_EQ(KYPreset::s_section_index_words[s - 1].section, s);
        EXPECT_EQ(KYPreset::s_section_file_words[s - 1].section, s);
    }
    // Numbers just outside 1 to 9 give a null pointer, not an empty word, so a caller has to check
    // before using the result as a string.
    EXPECT_EQ(KYPreset::s_section_index_word(0), nullptr);
    EXPECT_EQ(KYPreset::s_section_file_word(10), nullptr);
}

TEST(KYPreset, ResetToOriginalAndSamePreset)
{
    // The built-in type matters: the user preset below is not a reset, and neither is a built-in
    // one that names a file.
    const KYPreset reset(ZUString(L""), QStringLiteral("Reset to Original"), KYPreset::section_global,
                         KYPreset::type_builtin);
    EXPECT_TRUE(reset.inq_is_reset_to_original());
    EXPECT_FALSE(KYPreset(ZUString(L""), QString(), KYPreset::section_global, KYPreset::type_user)
                     .inq_is_reset_to_original());
    EXPECT_FALSE(KYPreset(ZUString(L"a.kyr"), QString(), KYPreset::section_global, KYPreset::type_builtin)
                     .inq_is_reset_to_original());

    // Two presets are the same when file name, section and built-in or user origin agree. A
    // deleted built-in still matches its built-in, and the file name is case sensitive. The
    // display names differ in all the cases, so they play no part.
    struct Case { const wchar_t* file; KYPreset::section_t section; KYPreset::type_t type; bool same; };
    const Case cases[] = {
        {L"a.kyr", KYPreset::section_skin, KYPreset::type_builtin, true},
        {L"a.kyr", KYPreset::section_skin, KYPreset::type_builtin_deleted, true},
        {L"a.kyr", KYPreset::section_skin, KYPreset::type_user, false},
        {L"a.kyr", KYPreset::section_eye, KYPreset::type_builtin, false},
        {L"A.kyr", KYPreset::section_skin, KYPreset::type_builtin, false},
    };
    const KYPreset base(ZUString(L"a.kyr"), QStringLiteral("x"), KYPreset::section_skin, KYPreset::type_builtin);
    for (const Case& c : cases) {
        const KYPreset other(ZUString(c.file), QStringLiteral("other name"), c.section, c.type);
        EXPECT_EQ(base.inq_is_same_preset(other), c.same) << to_std(ZUString(c.file)) << " " << c.section << " "
                                                          << c.type;
        // Asked the other way round too, because the answer must not depend on which preset is the
        // caller.
        EXPECT_EQ(other.inq_is_same_preset(base), c.same);
    }
    // The base above is built-in, so this is the one check that user presets can match at all.
    const KYPreset user_a(ZUString(L"a.kyr"), QString(), KYPreset::section_skin, KYPreset::type_user);
    EXPECT_TRUE(user_a.inq_is_same_preset(user_a));
}

// For a child the gender filter is ignored and the age filter alone decides: a female preset is
// shown for a boy, and a male child preset for a girl. For an adult both filters must agree, and a
// face of unknown gender passes neither gender filter.
TEST(KYPreset, ShownForTheFacesItsFiltersAllow)
{
    struct Case { KYPreset::filter_gender_t g; KYPreset::filter_age_t a; gender_t face; bool child; bool shown; };
    const Case cases[] = {
        {KYPreset::filter_gender_none, KYPreset::filter_age_none, gender_unknown, false, true},
        {KYPreset::filter_gender_female, KYPreset::filter_age_none, gender_female, false, true},
        {KYPreset::filter_gender_female, KYPreset::filter_age_none, gender_male, false, false},
        {KYPreset::filter_gender_female, KYPreset::filter_age_none, gender_unknown, false, false},
        {KYPreset::filter_gender_female, KYPreset::filter_age_none, gender_male, true, true},
        {KYPreset::filter_gender_male, KYPreset::filter_age_none, gender_male, false, true},
        {KYPreset::filter_gender_male, KYPreset::filter_age_none, gender_female, false, false},
        {KYPreset::filter_gender_male, KYPreset::filter_age_none, gender_unknown, false, false},
        {KYPreset::filter_gender_male, KYPreset::filter_age_none, gender_unknown, true, true},
        {KYPreset::filter_gender_none, KYPreset::filter_age_adult, gender_female, false, true},
        {KYPreset::filter_gender_none, KYPreset::filter_age_adult, gender_female, true, false},
        {KYPreset::filter_gender_none, KYPreset::filter_age_child, gender_female, true, true},
        {KYPreset::filter_gender_none, KYPreset::filter_age_child, gender_female, false, false},
        {KYPreset::filter_gender_female, KYPreset::filter_age_adult, gender_female, false, true},
        {KYPreset::filter_gender_female, KYPreset::filter_age_adult, gender_female, true, false},
        {KYPreset::filter_gender_male, KYPreset::filter_age_child, gender_female, true, true},
    };
    for (const Case& c : cases) {
        // A new preset for each case, so no filter is left over from the one before.
        KYPreset p(ZUString(L"p.kyr"), QString(), KYPreset::section_makeup, KYPreset::type_user);
        p.set_filter_gender(c.g);
        p.set_filter_age(c.a);
        EXPECT_EQ(p.inq_show_preset(c.face, c.child), c.shown)
            << "filters " << c.g << "," << c.a << " face " << c.face << " child " << c.child;
    }
}

// Any slash makes a name not plain, even a trailing one, and so do exactly "." and "..". Other
// dots are fine, as in "..kyr", and a backslash counts as an ordinary character. The index reader
// drops records whose name fails this kind of check.
TEST(KYPreset, PlainFileNames)
{
    struct Case { const wchar_t* name; bool plain; };
    const Case cases[] = {{L"", true},          {L"shape_Soft look.kyr", true}, {L"..kyr", true},
                          {L"a\\b.kyr", true},  {L".", false},                  {L"..", false},
                          {L"../x", false},     {L"a/b.kyr", false},            {L"/etc/passwd", false},
                          {L"dir/", false}};
    for (const Case& c : cases)
        EXPECT_EQ(KYPreset::s_is_plain_filename(ZUString(c.name)), c.plain) << to_std(ZUString(c.name));
}
