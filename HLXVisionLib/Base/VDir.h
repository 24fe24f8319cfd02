// VDir: the files and subdirectories of a directory, recursively when asked,
// and path operations on folders. Hidden entries, symbolic links, "." and
// ".." never appear in a listing; names are sorted without regard to case.
#pragma once

#include "HLXVisionLib/Base/VString.h"

#include <QDir>
#include <QFileInfoList>

#include <vector>

namespace HLXVisionLib {

class VDir
{
public:
    // Bits of read_directory's flags.
    enum { FILES = 1, DIRECTORIES = 2 };

    explicit VDir(VString path);
    ~VDir();
    VDir(const VDir&) = delete;
    VDir& operator=(const VDir&) = delete;

    // Lists the entries of the kinds in flags whose names match the
    // wildcard filter (any case); returns their number, 0 for a missing
    // directory.
    int read_directory(VString filter, unsigned char flags);
    // The name of entry i of the last listing; out of range: a warning and
    // an empty string.
    VString inq_name(unsigned int i);
    // The path, "/" and the name of every subdirectory.
    std::vector<VString> inq_subdirectories();
    // Every subdirectory at any depth, breadth first.
    std::vector<VString> inq_subdirectories_recursive();
    bool exists();

    static bool exists(VString path);
    // False when the directory exists; otherwise creates it with its
    // missing parents.
    static bool mkdir(VString path);
    // The path ending in "/" (or a backslash); "/" for an empty path.
    static VString add_slash(const VString& path);
    // The canonical path with a trailing "/"; "/" for a missing directory.
    static VString inq_abs_dir_name(VString path);
    // The canonical name of dir occurs in that of other. A text test, not a
    // containment guarantee: "/x/" occurs in "/a/x/".
    static bool is_subdirectory(VString& dir, VString& other);
    // Without a trailing slash.
    static VString inq_working_directory();
    static std::vector<VString> inq_subdirectories(VString path);
    static std::vector<VString> inq_subdirectories_recursive(VString path);
    static std::vector<VString> inq_filenames(const VString& path, VString filter);
    static std::vector<VString> inq_filenames(const VString& path);
    static std::vector<VString> inq_full_filenames(const VString& path, VString filter);
    static std::vector<VString> inq_full_filenames(const VString& path);
    static VString inq_first_filename(const VString& path, VString filter);
    static VString inq_first_full_filename(const VString& path, VString filter);
    // The files of every subdirectory, breadth first, then those of path.
    static std::vector<VString> inq_filenames_recursive(const VString& path, VString filter);
    static std::vector<VString> inq_full_filenames_recursive(const VString& path, VString filter);
    // The second-to-last component of the canonical path (b for /a/b/c);
    // empty when it has fewer than two components.
    static VString inq_child_directory(const VString& path);

private:
    VString path;
    QFileInfoList* entries;
    QDir* dir;
};

}  // namespace HLXVisionLib
