/*
 * Holds the data rules of a preset record: the words that stand for its section, how it is copied
 * and cleared, and the tests other code uses to tell presets apart and to choose which ones a face
 * is offered. The two word tables pair each word with its section, and lookups go by that section
 * value rather than by position. A null file name and an empty one count as the same throughout
 * the tests.
 */
#include "Beautifier/Presets/KYPreset.h"

const KYPreset::word_t KYPreset::s_section_index_words[KYPreset::no_section_words] = {
    {"GLOBAL", section_global}, {"SHAPE", section_shape},       {"SKIN", section_skin},
    {"EYE", section_eye},       {"TEETH", section_teeth},       {"LIGHTING", section_lighting},
    {"HAIR", section_hair},     {"PICTURE", section_picture},   {"MAKEUP", section_makeup}};

const KYPreset::word_t KYPreset::s_section_file_words[KYPreset::no_section_words] = {
    {"global", section_global}, {"shape", section_shape},     {"skin", section_skin},
    {"eye", section_eye},       {"teeth", section_teeth},     {"light", section_lighting},
    {"hair", section_hair},     {"pic", section_picture},     {"makeup", section_makeup}};

namespace {

// Searches by value, so section_none and numbers outside the table end in null; callers must check
// before using the word as text.
const char* word_of(const KYPreset::word_t* table, int section)
{
    for (int i = 0; i < KYPreset::no_section_words; ++i)
        if (table[i].section == section)
            return table[i].word;
    return nullptr;
}

}  // namespace

const char* KYPreset::s_section_index_word(int s) { return word_of(s_section_index_words, s); }
const char* KYPreset::s_section_file_word(int s) { return word_of(s_section_file_words, s); }

KYPreset::KYPreset() : filename(L"")
{
    // clear() leaves the file name alone, which is why the initialiser sets it to an empty,
    // non-null string.
    clear();
}

KYPreset::KYPreset(const ZUString& f, const QString& n, section_t s, type_t t)
    : filename(f), name(n), section(s), type(t)
{
}

// The data member is left out, so a copied session preset starts with empty data.
KYPreset::KYPreset(const KYPreset& other)
    : filename(other.filename),
      name(other.name),
      section(other.section),
      type(other.type),
      filter_gender(other.filter_gender),
      filter_age(other.filter_age)
{
}

KYPreset& KYPreset::operator=(const KYPreset& other)
{
    // As with the copy constructor data is not taken over; the target keeps the bytes it had.
    if (this != &other) {
        filename = other.filename;
        name = other.name;
        section = other.section;
        type = other.type;
        filter_gender = other.filter_gender;
        filter_age = other.filter_age;
    }
    return *this;
}

void KYPreset::clear()
{
    name.clear();
    section = section_none;
    type = type_user;
    filter_gender = filter_gender_none;
    filter_age = filter_age_none;
}

bool KYPreset::inq_is_reset_to_original() const
{
    // A deleted built-in has another type and so never counts as the reset preset, even with an
    // empty file name.
    return type == type_builtin && (filename.is_null() || filename.strlen() == 0);
}

bool KYPreset::inq_show_preset(gender_t gender, bool child) const
{
    if (!child && filter_gender == filter_gender_female && gender != gender_female)
        return false;
    if (!child && filter_gender == filter_gender_male && gender != gender_male)
        return false;
    if (filter_age == filter_age_adult && child)
        return false;
    if (filter_age == filter_age_child && !child)
        return false;
    return true;
}

bool KYPreset::inq_is_same_preset(const KYPreset& other) const
{
    const ZUString a = filename.is_null() ? ZUString(L"") : filename;
    const ZUString b = other.filename.is_null() ? ZUString(L"") : other.filename;
    // Only user against not user matters, so a built-in still matches its record after being
    // marked deleted.
    return section == other.section && a == b && ((type == type_user) == (other.type == type_user));
}

bool KYPreset::s_is_plain_filename(const ZUString& f)
{
    if (f.is_null())
        return true;
    const int n = f.strlen();
    if (f == L"." || f == L"..")
        return false;
    for (int i = 0; i < n; ++i)
        if (f.inq_char_at(i) == L'/')
            return false;
    return true;
}
