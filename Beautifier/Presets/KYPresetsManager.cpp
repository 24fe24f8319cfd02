/*
 * Merges three sources into one list of presets per section: the built-in index, the user's index
 * and the preset files found in the user's folder. init() sets the folders and must run before the
 * rest; it settles which entries survive, fills in the defaults and rewrites the user's index if
 * the merge changed something. The section lists own the presets, while the three defaults are
 * weak pointers into them. Saving and renaming touch the preset's file first and the index
 * afterwards, so the index names files that exist. Loading picks memory, a file or a plain slider
 * reset according to the preset.
 */
#include "Beautifier/Presets/KYPresetsManager.h"

#include "Beautifier/FaceEditor/KYFaceEditor.h"
#include "Beautifier/FaceProject/KYWriter.h"
#include "Beautifier/Presets/KYPresetsIndexFile.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZDataPath.h"
#include "ZLibrary/Core/ZDirectoryIterator.h"
#include "ZLibrary/Core/ZException.h"
#include "ZLibrary/Core/ZFileException.h"
#include "ZLibrary/Core/ZFileSystem.h"
#include "ZLibrary/Core/ZOut.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZSafeFileWriter.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZWMemory.h"

#include <QStandardPaths>

#include <algorithm>
#include <cstdio>

const wchar_t* const KYPresetsManager::s_reset_to_original_name = L"Reset to Original";

namespace {

bool is_empty_name(const ZUString& s)
{
    return s.is_null() || s.strlen() == 0;
}

// Null and empty names are equal, and == is used only when neither side is null.
bool same_filename(const ZUString& a, const ZUString& b)
{
    return (is_empty_name(a) && is_empty_name(b)) || (!a.is_null() && !b.is_null() && a == b);
}

// Entries are dereferenced unchecked, so the lists must hold no null pointers.
bool contains_filename(const KYPresetsManager::presets_list_t& list, const ZUString& filename)
{
    for (const auto& p : list)
        if (same_filename(p->inq_filename(), filename))
            return true;
    return false;
}

void report(const char* what, const ZException& e)
{
    const QByteArray d = QString(ZStringQt(e.get_description())).toUtf8();
    zout << what << d.constData() << "\n";
}

}  // namespace

ZFileLocation KYPresetsManager::s_builtin_folder()
{
    ZFileLocation folder = ZDataPath::inq_app_folder_path();
    folder.set_filename(ZUString(L""));
    folder.append_directory(ZUString(L"Presets"));
    return folder;
}

ZFileLocation KYPresetsManager::s_user_folder()
{
    // Qt returns an empty string when it has no writable location. The folder is then empty too,
    // which find_user_presets() and write_user_presets_index() test for.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty())
        return ZFileLocation();
    return ZFileLocation(base + QStringLiteral("/Presets"), true);
}

// A missing index is an ordinary case and gives false silently; an unreadable one is reported
// first. On false init() ignores the index object, so presets parsed before a failure are not
// used.
bool KYPresetsManager::read_index(KYPresetsIndexFile* index)
{
    if (!ZFileSystem::inq_file_exists(index->inq_location()))
        return false;
    try {
        index->read();
        return true;
    } catch (const ZException& e) {
        report("Error reading presets file: ", e);
    }
    return false;
}

// The order of the steps matters. The lists must be filled before defaults can be checked against
// them, and stale defaults must be cleared before auto_set_defaults(), which fills only empty
// ones. The index is written last, when all of this is settled.
void KYPresetsManager::init(const ZFileLocation& builtin, const ZFileLocation& user, beautyculture_t c)
{
    builtin_folder = builtin;
    user_folder = user;
    culture = c;
    sections.clear();
    default_female.reset();
    default_male.reset();
    default_child.reset();

    KYPresetsIndexFile builtin_index(get_builtin_presets_index_path());
    presets_list_t builtin_list;
    if (read_index(&builtin_index)) {
        builtin_list = builtin_index.inq_presets();
        // Whatever type the built-in index states, its entries count as built-in; only the user's
        // index can mark one as deleted.
        for (const auto& p : builtin_list)
            p->set_type(KYPreset::type_builtin);
        default_female = builtin_index.inq_default_female();
        default_male = builtin_index.inq_default_male();
        default_child = builtin_index.inq_default_child();
    }

    KYPresetsIndexFile user_index(get_user_presets_index_path());
    presets_list_t user_list;
    if (read_index(&user_index)) {
        user_list = user_index.inq_presets();
        // The user's choice replaces the built-in default one by one, so a default the user's
        // index does not name keeps the built-in one.
        if (user_index.inq_default_female())
            default_female = user_index.inq_default_female();
        if (user_index.inq_default_male())
            default_male = user_index.inq_default_male();
        if (user_index.inq_default_child())
            default_child = user_index.inq_default_child();
    }

    const presets_list_t found = find_user_presets();

    bool changed = false;
    presets_list_t kept;
    for (const auto& p : user_list) {
        // An entry survives only if the built-in index or a file on disk backs its name. If the
        // user's index names a.kyr and b.kyr but only b.kyr exists, a.kyr is dropped and the index
        // rewritten.
        if (contains_filename(builtin_list, p->inq_filename()) || contains_filename(found, p->inq_filename()))
            kept.push_back(p);
        else
            changed = true;
    }
    const presets_list_t* more_lists[] = {&builtin_list, &found};
    // User entries are already in kept, so their order, names and types win, and a built-in marked
    // deleted there does not come back. What is added here is new: built-ins first, then files no
    // index knew.
    for (const presets_list_t* more : more_lists)
        for (const auto& p : *more)
            if (!contains_filename(kept, p->inq_filename())) {
                kept.push_back(p);
                changed = true;
            }

    init_presets(kept);
    // Defaults naming presets that did not make it into the lists (an index
    // entry dropped or replaced by the user index's) are gone.
    forget_defaults_not_listed();
    if (add_reset_preset_if_needed())
        changed = true;
    if (auto_set_defaults())
        changed = true;
    if (changed)
        write_user_presets_index();
}

void KYPresetsManager::forget_defaults_not_listed()
{
    // Expiry of the weak pointers would not be enough: the local lists in init() still keep
    // unlisted presets alive at this point. An empty default gives index -1 and is simply reset
    // again.
    for (std::weak_ptr<KYPreset>* d : {&default_female, &default_male, &default_child})
        if (find_preset_index(d->lock()) < 0)
            d->reset();
}

void KYPresetsManager::init_presets(const presets_list_t& list)
{
    for (const auto& p : list)
        get_presets_list(p->inq_section()).push_back(p);
}

// Derives presets from file names alone, for files that no index describes. "skin_Soft.kyr"
// becomes "Soft" in the skin section; "my_look.kyr" has no known section word, so it becomes
// "my_look" in the global section.
KYPresetsManager::presets_list_t KYPresetsManager::find_user_presets() const
{
    presets_list_t out;
    if (user_folder.inq_is_empty())
        return out;
    ZFileLocation pattern(user_folder);
    pattern.set_filename(ZUString(L"*.kyr"));
    for (ZDirectoryIterator it(pattern); !it.is_end(); ++it) {
        const ZUString file = (*it).inq_filename();
        // The pattern matches without regard to case; the extension does not.
        const int n = file.strlen();
        // The length test comes first, as substr() would otherwise get a negative start.
        if (n < 4 || !(file.substr(n - 4, 4) == L".kyr"))
            continue;
        KYPreset::section_t section = KYPreset::section_global;
        ZUString name = file;
        const int underscore = file.strpos(L'_', 1);
        if (underscore > 0) {
            const ZUString word = file.substr(0, underscore);
            for (const KYPreset::word_t& w : KYPreset::s_section_file_words)
                if (word == ZUString(w.word)) {
                    section = w.section;
                    name = file.substr(underscore + 1, n - underscore - 1);
                    break;
                }
        }
        if (name.strlen() == 0)
            name = file;
        // Cuts at the last dot only, so dots inside the name stay: "a.b.kyr" gives "a.b".
        const int dot = name.strrpos(L'.');
        if (dot >= 0)
            name = name.substr(0, dot);
        out.push_back(std::make_shared<KYPreset>(file, QString(ZStringQt(name)), section, KYPreset::type_user));
    }
    return out;
}

// Takes the first suitable global preset for each default that is empty and leaves the others
// alone. With a female-only preset A followed by an unfiltered B, the female default is A, the
// male and child defaults B. The result tells init() whether the index has to be written.
bool KYPresetsManager::auto_set_defaults()
{
    if (inq_default_female() && inq_default_male() && inq_default_child())
        return false;
    const auto it = sections.find(KYPreset::section_global);
    if (it == sections.end())
        return false;
    bool set = false;
    for (const auto& p : it->second) {
        // Deleted built-in presets stay listed only to be remembered.
        if (p->inq_is_reset_to_original() || p->inq_type() == KYPreset::type_builtin_deleted)
            continue;
        const auto g = p->inq_filter_gender();
        const auto a = p->inq_filter_age();
        if (!inq_default_female() && a != KYPreset::filter_age_child && g != KYPreset::filter_gender_male) {
            default_female = p;
            set = true;
        }
        if (!inq_default_male() && a != KYPreset::filter_age_child && g != KYPreset::filter_gender_female) {
            default_male = p;
            set = true;
        }
        // The child default serves both genders, so a preset with a gender filter does not
        // qualify.
        if (!inq_default_child() && a != KYPreset::filter_age_adult && g == KYPreset::filter_gender_none) {
            default_child = p;
            set = true;
        }
    }
    return set;
}

bool KYPresetsManager::add_reset_preset_if_needed()
{
    presets_list_t& global = get_presets_list(KYPreset::section_global);
    for (const auto& p : global)
        if (p->inq_is_reset_to_original())
            return false;
    // Placed first, where add_preset() looks for it when it chooses the spot for a new preset.
    global.insert(global.begin(),
                  std::make_shared<KYPreset>(ZUString(L""), QString::fromWCharArray(s_reset_to_original_name),
                                             KYPreset::section_global, KYPreset::type_builtin));
    return true;
}

KYPresetsManager::presets_list_t& KYPresetsManager::get_presets_list(int section)
{
    // Creates an empty list for a section not seen before; the const overload below returns false
    // instead and adds nothing.
    return sections[section];
}

bool KYPresetsManager::get_presets_list(int section, presets_list_t* out) const
{
    const auto it = sections.find(section);
    if (it == sections.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

// Gives null for an unknown section or an index outside the list, so callers can pass a selection
// unchecked.
KYPresetsManager::preset_ptr KYPresetsManager::get_preset(int section, int index) const
{
    const auto it = sections.find(section);
    if (it == sections.end() || index < 0 || index >= static_cast<int>(it->second.size()))
        return nullptr;
    return it->second[static_cast<size_t>(index)];
}

KYPresetsManager::preset_ptr KYPresetsManager::find_preset(KYPreset::type_t type, const ZUString& filename) const
{
    preset_ptr found;
    // The type must match exactly: a built-in marked deleted is not found when asking for
    // type_builtin.
    for (const auto& s : sections)
        for (const auto& p : s.second)
            if (p->inq_type() == type && same_filename(p->inq_filename(), filename)) {
                found = p;
                break;
            }
    return found;
}

int KYPresetsManager::find_preset_index(const preset_ptr& preset) const
{
    if (!preset)
        return -1;
    // Looks only in the list of the preset's own section and compares pointers, so an equal copy
    // gives -1.
    const auto it = sections.find(preset->inq_section());
    if (it == sections.end())
        return -1;
    const auto at = std::find(it->second.begin(), it->second.end(), preset);
    return at == it->second.end() ? -1 : static_cast<int>(at - it->second.begin());
}

KYPresetsManager::preset_ptr KYPresetsManager::inq_default_preset(gender_t gender, bool child) const
{
    if (child)
        return inq_default_child();
    if (gender == gender_male)
        return inq_default_male();
    // A face of unknown gender gets the female default.
    return inq_default_female();
}

void KYPresetsManager::add_preset(const preset_ptr& preset)
{
    if (!preset)
        return;
    presets_list_t& list = get_presets_list(preset->inq_section());
    auto at = list.begin();
    // A new preset goes to the top of its section, but below the reset preset if that leads the
    // list.
    if (at != list.end() && (*at)->inq_is_reset_to_original())
        ++at;
    list.insert(at, preset);
    write_user_presets_index();
}

// Takes the preset out of its list before preset_deleted() runs, because that may choose new
// defaults from the lists and must not find this one. A built-in returns at the end of the list as
// deleted, so the user's index can remember it and init() does not offer it again.
void KYPresetsManager::delete_preset(int section, int index)
{
    const auto it = sections.find(section);
    if (it == sections.end() || index < 0 || index >= static_cast<int>(it->second.size()))
        return;
    // A copy of the pointer, not a reference into the list: it keeps the preset alive after the
    // erase.
    const preset_ptr preset = it->second[static_cast<size_t>(index)];
    it->second.erase(it->second.begin() + index);
    preset_deleted(preset);
    if (preset->inq_type() == KYPreset::type_builtin_deleted)
        get_presets_list(section).push_back(preset);
}

// A built-in is only marked, as its file belongs to the built-in folder; a user preset loses its
// file.
void KYPresetsManager::preset_deleted(const preset_ptr& preset)
{
    if (preset->inq_type() == KYPreset::type_builtin) {
        preset->set_type(KYPreset::type_builtin_deleted);
    } else if (preset->inq_type() == KYPreset::type_user && !is_empty_name(preset->inq_filename())) {
        const ZFileLocation path = get_preset_path(*preset);
        // get_preset_path() gives an empty path for a name that is not plain, and nothing is
        // removed then. If removal fails the file stays on disk, and find_user_presets() finds it
        // at the next init().
        if (!path.inq_is_empty() && !ZFileSystem::remove_file(path))
            VWarn("KYPresetsManager::preset_deleted -- the preset's file could not be deleted\n");
    }
    bool cleared = false;
    for (std::weak_ptr<KYPreset>* d : {&default_female, &default_male, &default_child})
        if (d->lock() == preset) {
            d->reset();
            cleared = true;
        }
    // Runs after all three are checked, since one preset may have held several defaults.
    if (cleared)
        auto_set_defaults();
}

void KYPresetsManager::rename_preset(const preset_ptr& preset, const QString& name, bool write)
{
    if (!preset || preset->inq_name() == name)
        return;
    // The new name is set first because preset_renamed() builds the file name from it. Built-ins
    // change only their displayed name, which the user's index keeps.
    preset->set_name(name);
    if (preset->inq_type() == KYPreset::type_user && !is_empty_name(preset->inq_filename()))
        preset_renamed(preset);
    // A caller that passes false has to see to writing the index itself.
    if (write)
        write_user_presets_index();
}

// Moves the file to a name made from the new display name. If no name is free or the move fails,
// the preset keeps its new display name with the old file.
void KYPresetsManager::preset_renamed(const preset_ptr& preset)
{
    const ZUString filename = get_filename_for_new_preset(preset->inq_name(), preset->inq_section());
    if (is_empty_name(filename)) {
        VWarn("KYPresetsManager::preset_renamed -- no free file name; the preset keeps its file\n");
        return;
    }
    ZFileLocation to(user_folder);
    to.set_filename(filename);
    // The record takes the new file name only after the move succeeded, so it keeps pointing at a
    // file that exists.
    if (ZFileSystem::rename(get_preset_path(*preset), to))
        preset->set_filename(filename);
    else
        VWarn("KYPresetsManager::preset_renamed -- the preset's file could not be renamed\n");
}

// Writes the file before listing the preset, so a failure leaves the lists and the index
// unchanged. An index entry without its file would be dropped by the next init(). Returns null
// when nothing was saved.
KYPresetsManager::preset_ptr KYPresetsManager::save_new_preset(const KYProject& face, const QString& name,
                                                              KYPreset::section_t section)
{
    const ZUString filename = get_filename_for_new_preset(name, section);
    if (is_empty_name(filename)) {
        VWarn("KYPresetsManager::save_new_preset -- every file name for the preset is taken; not saved\n");
        return nullptr;
    }
    ZFileLocation path(user_folder);
    path.set_filename(filename);
    // The user's folder need not exist before the first preset is saved.
    ZFileSystem::make_dir_path(user_folder);
    if (!s_write_preset_file(face, section, path)) {
        VWarn("KYPresetsManager::save_new_preset -- the preset file could not be written; not saved\n");
        return nullptr;
    }
    const auto preset = std::make_shared<KYPreset>(filename, name, section, KYPreset::type_user);
    add_preset(preset);
    return preset;
}

// Serialises the face into memory first, restricted to the control section that belongs to the
// preset's section, and opens the file only when the bytes are complete. File errors are reported
// and returned as false.
bool KYPresetsManager::s_write_preset_file(const KYProject& face, KYPreset::section_t section,
                                           const ZFileLocation& path)
{
    ZData bytes;
    {
        KYWriter writer(&face);
        writer.set_section_to_write(KYWriter::s_control_section_of_preset(section));
        ZWMemory out(&bytes);
        writer.write_stream(&out);
    }
    try {
        ZSafeFileWriter file(path);
        file.open();
        FILE* f = file.inq_stream();
        const size_t n = static_cast<size_t>(bytes.inq_nbytes());
        // Thrown into the handler below, so a short write skips commit() and ends as false.
        if (n > 0 && std::fwrite(bytes.inq_data(), 1, n, f) != n)
            throw ZFileException(path, ZFileException::open_write_failed);
        file.commit();
    } catch (const ZException& e) {
        report("Error writing preset file: ", e);
        return false;
    }
    return true;
}

ZFileLocation KYPresetsManager::get_preset_path(const KYPreset& preset) const
{
    // A name that is not plain never reaches the file system.
    if (!KYPreset::s_is_plain_filename(preset.inq_filename()))
        return ZFileLocation();
    // Built-ins marked deleted resolve to the built-in folder as well; only type_user leads to the
    // user's folder.
    ZFileLocation path(preset.inq_type() == KYPreset::type_user ? user_folder : builtin_folder);
    path.set_filename(preset.inq_filename());
    return path;
}

ZFileLocation KYPresetsManager::get_builtin_presets_index_path() const
{
    ZFileLocation path(builtin_folder);
    path.set_filename(ZUString(L"index.txt"));
    return path;
}

ZFileLocation KYPresetsManager::get_user_presets_index_path() const
{
    ZFileLocation path(user_folder);
    path.set_filename(ZUString(L"index.txt"));
    return path;
}

// Gives "skin_Soft" for "Soft" in the skin section, the form find_user_presets() takes apart
// again. A section without a word gives "_Soft".
ZUString KYPresetsManager::base_filename(const QString& name, int section) const
{
    const char* word = KYPreset::s_section_file_word(section);
    ZUString base(word ? word : "");
    base += L"_";
    base += ZUString(ZStringQt(name));
    return base;
}

bool KYPresetsManager::user_file_exists(const ZUString& filename) const
{
    ZFileLocation path(user_folder);
    path.set_filename(filename);
    return ZFileSystem::inq_exists(path);
}

// Prefers the plain form, "skin_Soft.kyr", and numbers it when taken: "skin_Soft_1.kyr". An empty
// name becomes "skin_unnamed_1.kyr". Only the file name is altered; the display name stays as
// typed.
ZUString KYPresetsManager::get_filename_for_new_preset(const QString& name, int section) const
{
    if (name.isEmpty())
        return find_available_filename(QStringLiteral("unnamed"), section);
    for (const QChar c : name)
        if (QStringLiteral("/:*?\"<>|").contains(c) || c == QChar(0))
            return find_available_filename(QStringLiteral("preset"), section);
    // "." and ".." cannot be a name's file: the base always has the section
    // word or "_" before the name.
    const ZUString file = base_filename(name, section) + L".kyr";
    if (!user_file_exists(file))
        return file;
    return find_available_filename(name, section);
}

// Tries the numbers from 1 up to max_candidates and returns an empty name when all are taken,
// which callers must treat as failure.
ZUString KYPresetsManager::find_available_filename(const QString& name, int section, int max_candidates) const
{
    const ZUString base = base_filename(name, section);
    for (int i = 1; i <= max_candidates; ++i) {
        ZUString file = base;
        file += L"_";
        file << i;
        file += L".kyr";
        if (!user_file_exists(file))
            return file;
    }
    return ZUString(L"");
}

// Rebuilds the whole index from the lists. Errors are reported and not passed on, so the change in
// memory stands even if it could not be stored.
void KYPresetsManager::write_user_presets_index()
{
    try {
        // Without a user folder the exception goes to the handler below and is reported like a
        // failed write.
        if (user_folder.inq_is_empty())
            throw ZFileException(user_folder, ZFileException::open_write_failed);
        ZFileSystem::make_dir_path(user_folder);
        KYPresetsIndexFile index(get_user_presets_index_path());
        // The index recognises defaults by pointer, which works because the same objects are added
        // from the lists below.
        index.set_defaults(inq_default_female(), inq_default_male(), inq_default_child());
        for (const auto& s : sections)
            for (const auto& p : s.second)
                index.add(p);
        index.write();
    } catch (const ZException& e) {
        report("Error writing presets file: ", e);
    }
}

bool KYPresetsManager::inq_any_session_presets() const
{
    const auto it = sections.find(KYPreset::section_none);
    return it != sections.end() && !it->second.empty();
}

void KYPresetsManager::clear_session_presets()
{
    // Drops the lists' ownership; a session preset that is still held elsewhere lives on.
    sections.erase(KYPreset::section_none);
}

// Session presets load from their own bytes and the reset preset needs no data at all; all others
// load from their file. out is passed on to the editor's load, and the reset leaves it alone.
bool KYPresetsManager::load_preset(KYFaceEditor* editor, const preset_ptr& preset, bool* out)
{
    if (editor == nullptr || !preset) {
        VWarn("KYPresetsManager::load_preset -- no editor or no preset\n");
        return false;
    }
    bool ok = true;
    if (preset->inq_section() == KYPreset::section_none) {
        ZRMemory in(preset->inq_data());
        ok = editor->load_preset(in, true, out);
    } else if (preset->inq_is_reset_to_original()) {
        editor->reset_sliders();
    } else {
        const ZFileLocation path = get_preset_path(*preset);
        // An empty path marks a refused file name and counts as a failed load without calling the
        // editor.
        ok = !path.inq_is_empty() && editor->load_preset(path, true, out);
    }
    // Runs after a failed load as well, and after a reset.
    editor->update_background_section_enabled_state();
    return ok;
}
