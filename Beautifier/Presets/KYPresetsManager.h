// KYPresetsManager: every preset of a face-editing session. It merges the
// built-in index (installed with the program) and the user's index with the
// ".kyr" files found in the user folder, keeps one list per section (0 holds
// the session presets, kept only in memory), chooses the female, male and
// child defaults, names, renames and deletes user preset files and applies
// presets to the face editor.
//
// Folders: the built-in one is the data folder's "Presets", the user one
// the writable application data location's "Presets" (made when first
// written); see s_builtin_folder and s_user_folder. The beauty culture is
// the face editor's, only stored. GUI thread only.
//
// File names from an index are plain names (the index file refuses others);
// the name of a new preset is made here from the section word and the
// display name, with the characters of a path replaced. A name for a new
// file is never that of an existing file: when every candidate is taken the
// answer is empty and saving under it is refused.
#pragma once

#include "Beautifier/FaceEditor/KYSimpleFaceEditor.h"
#include "Beautifier/Presets/KYPreset.h"
#include "ZLibrary/Core/ZFileLocation.h"

#include <map>
#include <memory>
#include <vector>

class KYFaceEditor;
class KYPresetsIndexFile;
class KYProject;

class KYPresetsManager
{
public:
    typedef std::shared_ptr<KYPreset> preset_ptr;
    typedef std::vector<preset_ptr> presets_list_t;

    static const wchar_t* const s_reset_to_original_name;  // "Reset to Original"
    static const int s_max_filename_candidates = 1000000;

    // The data folder's "Presets"; the writable application data location's
    // "Presets".
    static ZFileLocation s_builtin_folder();
    static ZFileLocation s_user_folder();

    KYPresetsManager() = default;
    KYPresetsManager(const KYPresetsManager&) = delete;
    KYPresetsManager& operator=(const KYPresetsManager&) = delete;

    void init(const ZFileLocation& builtin_folder, const ZFileLocation& user_folder, beautyculture_t culture);
    beautyculture_t inq_beauty_culture() const { return culture; }
    const ZFileLocation& inq_builtin_folder() const { return builtin_folder; }
    const ZFileLocation& inq_user_folder() const { return user_folder; }

    // The section's list, made empty when missing.
    presets_list_t& get_presets_list(int section);
    // A copy of the section's list; false when the section has none.
    bool get_presets_list(int section, presets_list_t* out) const;
    preset_ptr get_preset(int section, int index) const;
    // The first preset of that type and file name in each section; the
    // highest section's match wins.
    preset_ptr find_preset(KYPreset::type_t type, const ZUString& filename) const;
    // Position of this very preset in its section's list, -1 when absent.
    int find_preset_index(const preset_ptr& preset) const;

    preset_ptr inq_default_female() const { return default_female.lock(); }
    preset_ptr inq_default_male() const { return default_male.lock(); }
    preset_ptr inq_default_child() const { return default_child.lock(); }
    void set_default_female(const preset_ptr& p) { default_female = p; }
    void set_default_male(const preset_ptr& p) { default_male = p; }
    void set_default_child(const preset_ptr& p) { default_child = p; }
    // The child default for a child, the male one for a man, else the female.
    preset_ptr inq_default_preset(gender_t gender, bool child) const;

    // At the top of its section (below a leading "Reset to Original"), then
    // the user index is written.
    void add_preset(const preset_ptr& preset);
    // Removes the preset at index: a built-in one is kept at the list's end
    // as deleted, a user one loses its file. The index is not written.
    void delete_preset(int section, int index);
    // A user preset's file follows its new name (kept when the rename fails).
    void rename_preset(const preset_ptr& preset, const QString& name, bool write);
    // Writes the face's settings of the section as a new user preset file
    // and adds the preset; null, with a warning, when no file name is free
    // or the file cannot be written.
    preset_ptr save_new_preset(const KYProject& face, const QString& name, KYPreset::section_t section);

    // Writes the face's settings of a preset section (KYWriter's section
    // filter) to path, a temporary file renamed over it; false, reported,
    // when it cannot be written.
    static bool s_write_preset_file(const KYProject& face, KYPreset::section_t section, const ZFileLocation& path);

    ZFileLocation get_preset_path(const KYPreset& preset) const;
    ZFileLocation get_builtin_presets_index_path() const;
    ZFileLocation get_user_presets_index_path() const;
    ZUString get_filename_for_new_preset(const QString& name, int section) const;
    // The first of word_name_1.kyr, word_name_2.kyr ... up to max_candidates
    // that is not in the user folder; empty when all are.
    ZUString find_available_filename(const QString& name, int section,
                                     int max_candidates = s_max_filename_candidates) const;
    void write_user_presets_index();

    bool inq_any_session_presets() const;
    void clear_session_presets();

    // Applies the preset in preset mode (shape sections included), then
    // brings the background section back to the session's state. out is
    // passed to the editor unchanged.
    bool load_preset(KYFaceEditor* editor, const preset_ptr& preset, bool* out);

    // Algorithm pieces, public for the tests.
    presets_list_t find_user_presets() const;
    bool auto_set_defaults();
    bool add_reset_preset_if_needed();

private:
    bool read_index(KYPresetsIndexFile* index);
    void init_presets(const presets_list_t& list);
    void preset_deleted(const preset_ptr& preset);
    void preset_renamed(const preset_ptr& preset);
    ZUString base_filename(const QString& name, int section) const;
    bool user_file_exists(const ZUString& filename) const;
    void forget_defaults_not_listed();

    beautyculture_t culture = static_cast<beautyculture_t>(1);
    ZFileLocation builtin_folder;
    ZFileLocation user_folder;
    std::map<int, presets_list_t> sections;
    std::weak_ptr<KYPreset> default_female;
    std::weak_ptr<KYPreset> default_male;
    std::weak_ptr<KYPreset> default_child;
};
