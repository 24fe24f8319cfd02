// KYPreset: the record of one named face-settings preset: its file inside
// its presets folder, display name, section, origin and the faces it is
// offered to. A session preset holds its face-stream bytes itself.
#pragma once

#include "Beautifier/FaceEditor/KYFaceTypes.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZUString.h"

#include <QString>

#include <cstdint>

class KYPreset
{
public:
    // 0 holds the session presets.
    enum section_t : int32_t {
        section_none = 0,
        section_global = 1,
        section_shape = 2,
        section_skin = 3,
        section_eye = 4,
        section_teeth = 5,
        section_lighting = 6,
        section_hair = 7,
        section_picture = 8,
        section_makeup = 9
    };
    enum type_t : int32_t { type_user = 0, type_builtin = 1, type_builtin_deleted = 2 };
    enum filter_gender_t : int32_t { filter_gender_none = 0, filter_gender_female = 1, filter_gender_male = 2 };
    enum filter_age_t : int32_t { filter_age_none = 0, filter_age_adult = 1, filter_age_child = 2 };

    struct word_t
    {
        const char* word;
        section_t section;
    };
    static const int no_section_words = 9;
    // Section words of the index file ("GLOBAL" ...) and of preset file
    // names ("global" ...), sections 1 to 9 in order.
    static const word_t s_section_index_words[no_section_words];
    static const word_t s_section_file_words[no_section_words];
    // The word of a section; null outside 1 to 9.
    static const char* s_section_index_word(int section);
    static const char* s_section_file_word(int section);

    KYPreset();
    KYPreset(const ZUString& filename, const QString& name, section_t section, type_t type);
    // Copies everything but the data.
    KYPreset(const KYPreset& other);
    KYPreset& operator=(const KYPreset& other);

    // Empties the name and zeroes section, type and filters; the file name
    // and data stay.
    void clear();

    void set_filename(const ZUString& f) { filename = f; }
    void set_name(const QString& n) { name = n; }
    void set_section(section_t s) { section = s; }
    void set_type(type_t t) { type = t; }
    void set_filter_gender(filter_gender_t f) { filter_gender = f; }
    void set_filter_age(filter_age_t f) { filter_age = f; }
    void set_data(const ZData& d) { data = d; }

    const ZUString& inq_filename() const { return filename; }
    const QString& inq_name() const { return name; }
    section_t inq_section() const { return section; }
    type_t inq_type() const { return type; }
    filter_gender_t inq_filter_gender() const { return filter_gender; }
    filter_age_t inq_filter_age() const { return filter_age; }
    const ZData& inq_data() const { return data; }
    ZData& inq_data() { return data; }

    // A built-in preset without a file.
    bool inq_is_reset_to_original() const;
    // Whether the preset is offered for a face: for children the gender
    // filter does not count; an adult of unknown gender sees no
    // gender-filtered preset.
    bool inq_show_preset(gender_t gender, bool child) const;
    // Same section and file name, and both user presets or both not.
    bool inq_is_same_preset(const KYPreset& other) const;

    // Whether a file name may stand in a presets folder: empty, or a plain
    // name (no "/", no NUL, not "." or "..").
    static bool s_is_plain_filename(const ZUString& filename);

private:
    ZUString filename;
    QString name;
    section_t section = section_none;
    type_t type = type_user;
    filter_gender_t filter_gender = filter_gender_none;
    filter_age_t filter_age = filter_age_none;
    ZData data;
};
