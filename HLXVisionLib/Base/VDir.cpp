/*
 * Lists and names directory entries through Qt, with the path held by the object and the last
 * listing held in entries. Reading a directory replaces that listing, and names are then fetched
 * from it by index. The static functions build a temporary object per folder, and the recursive
 * ones first gather the folder list and then visit each folder. Full names are formed by prefixing
 * the canonical folder name.
 */
#include "HLXVisionLib/Base/VDir.h"

#include "HLXVisionLib/Base/VWarn.h"

namespace HLXVisionLib {

namespace {

// Files, or directories, without symbolic links, "." and "..".
constexpr int files_filter = 0x600A;
// Both masks carry the same exclusion bits, so combining them lists files and directories under
// the same restrictions.
constexpr int directories_filter = 0x6009;

}  // namespace

VDir::VDir(VString path) : path(path), entries(new QFileInfoList), dir(new QDir) {}

VDir::~VDir()
{
    delete dir;
    delete entries;
}

int VDir::read_directory(VString filter, unsigned char flags)
{
    dir->setPath(path.to_q_string());
    int kinds = 0;
    if (flags & FILES)
        kinds |= files_filter;
    if (flags & DIRECTORIES)
        kinds |= directories_filter;
    dir->setFilter(static_cast<QDir::Filters>(kinds));
    // The whole filter string is one pattern; it is not split at spaces or semicolons.
    dir->setNameFilters(QStringList(filter.to_q_string()));
    dir->setSorting(QDir::Name | QDir::IgnoreCase);
    *entries = dir->entryInfoList();
    return entries->size();
}

VString VDir::inq_name(unsigned int i)
{
    // Before the first listing entries is empty, so every index ends here.
    if (i >= static_cast<unsigned int>(entries->size())) {
        VWarn("VDir::inq_name - invalid file index requested");
        return VString();
    }
    return VString(entries->at(static_cast<int>(i)).fileName());
}

std::vector<VString> VDir::inq_subdirectories()
{
    // This replaces the object's current listing, so indices from an earlier read_directory no
    // longer apply.
    const int n = read_directory(VString("*"), DIRECTORIES);
    std::vector<VString> out;
    for (int i = 0; i < n; ++i)
        out.push_back(path + VString("/") + inq_name(static_cast<unsigned int>(i)));
    return out;
}

std::vector<VString> VDir::inq_subdirectories_recursive()
{
    std::vector<VString> out = inq_subdirectories();
    // out doubles as the work queue: folders appended here are visited later by the same loop.
    // With a, b and a/c under the root it grows from a, b to a, b, a/c. Indexing is needed because
    // insert may move the elements, and leaving out symbolic links keeps a link cycle from feeding
    // the queue forever.
    for (size_t i = 0; i < out.size(); ++i) {
        const std::vector<VString> below = inq_subdirectories(out[i]);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}

bool VDir::exists()
{
    // Qt takes an empty path as the working directory, which would report true.
    if (path.inq_is_empty())
        return false;
    return QDir(path.to_q_string()).exists();
}

bool VDir::exists(VString path)
{
    return VDir(path).exists();
}

bool VDir::mkdir(VString path)
{
    // mkpath reports success for a directory that is already there, so this test is what makes the
    // result mean "newly created". False can also mean that creation failed.
    if (exists(path))
        return false;
    return QDir().mkpath(path.to_q_string());
}

VString VDir::add_slash(const VString& path)
{
    const QString text = path.to_q_string();
    if (text.isEmpty())
        return VString("/");
    // The last character itself: the last byte of the UTF-8 form may belong
    // to an earlier one.
    const QChar last = text.at(text.size() - 1);
    if (last == QLatin1Char('/') || last == QLatin1Char('\\'))
        return path;
    return path + VString("/");
}

VString VDir::inq_abs_dir_name(VString path)
{
    // canonicalPath is empty for a missing directory, and add_slash turns that into "/", so the
    // result alone does not tell such a directory from the root.
    return add_slash(VString(QDir(path.to_q_string()).canonicalPath()));
}

bool VDir::is_subdirectory(VString& dir, VString& other)
{
    // The trailing slashes keep "/a/b/" from matching inside "/a/bc/". Two paths to the same
    // directory also give true.
    return inq_abs_dir_name(other).inq_contains(inq_abs_dir_name(dir));
}

VString VDir::inq_working_directory()
{
    return VString(QDir::currentPath());
}

std::vector<VString> VDir::inq_subdirectories(VString path)
{
    return VDir(path).inq_subdirectories();
}

std::vector<VString> VDir::inq_subdirectories_recursive(VString path)
{
    return VDir(path).inq_subdirectories_recursive();
}

std::vector<VString> VDir::inq_filenames(const VString& path, VString filter)
{
    VDir d(path);
    const int n = d.read_directory(filter, FILES);
    std::vector<VString> out;
    for (int i = 0; i < n; ++i)
        out.push_back(d.inq_name(static_cast<unsigned int>(i)));
    return out;
}

std::vector<VString> VDir::inq_filenames(const VString& path)
{
    return inq_filenames(path, VString("*"));
}

std::vector<VString> VDir::inq_full_filenames(const VString& path, VString filter)
{
    std::vector<VString> names = inq_filenames(path, filter);
    if (names.empty())
        return names;
    // The folder is resolved once for all names, and only after a listing with entries has shown
    // that it exists.
    const VString folder = inq_abs_dir_name(path);
    for (VString& name : names)
        name = folder + name;
    return names;
}

std::vector<VString> VDir::inq_full_filenames(const VString& path)
{
    return inq_full_filenames(path, VString("*"));
}

VString VDir::inq_first_filename(const VString& path, VString filter)
{
    // First means first in the case-insensitive name order of the listing; the whole directory is
    // read to find it.
    const std::vector<VString> names = inq_filenames(path, filter);
    return names.empty() ? VString() : names.front();
}

VString VDir::inq_first_full_filename(const VString& path, VString filter)
{
    const std::vector<VString> names = inq_full_filenames(path, filter);
    return names.empty() ? VString() : names.front();
}

std::vector<VString> VDir::inq_filenames_recursive(const VString& path, VString filter)
{
    // The results are bare names, so files of the same name in different folders appear repeatedly
    // and cannot be told apart; the full-name variant keeps the folder.
    std::vector<VString> folders = inq_subdirectories_recursive(path);
    folders.push_back(path);
    std::vector<VString> out;
    for (const VString& folder : folders) {
        const std::vector<VString> names = inq_filenames(folder, filter);
        out.insert(out.end(), names.begin(), names.end());
    }
    return out;
}

std::vector<VString> VDir::inq_full_filenames_recursive(const VString& path, VString filter)
{
    std::vector<VString> folders = inq_subdirectories_recursive(path);
    folders.push_back(path);
    std::vector<VString> out;
    for (const VString& folder : folders) {
        const std::vector<VString> names = inq_full_filenames(folder, filter);
        out.insert(out.end(), names.begin(), names.end());
    }
    return out;
}

VString VDir::inq_child_directory(const VString& path)
{
    // Without this test an empty path would resolve to the working directory and yield a component
    // of that.
    if (path.inq_is_empty())
        return VString();
    const std::vector<VString> pieces = inq_abs_dir_name(path).tokenise(VString("/"), false);
    if (pieces.size() < 2)
        return VString();
    // For /a/b/c the pieces are a, b, c and index 3 - 2 = 1 picks b.
    return pieces[pieces.size() - 2];
}

}  // namespace HLXVisionLib
