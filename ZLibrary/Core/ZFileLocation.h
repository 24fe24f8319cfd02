// ZFileLocation: a file or folder path held as root, folder and file name.
#pragma once

#include "ZLibrary/Core/ZUString.h"

class QString;

// A path value split into three wide-string parts:
//  - root:      empty, a drive prefix ("D:") or a server prefix ("//server");
//  - directory: empty or a folder path ending with "/" ("/" first when absolute);
//  - filename:  the last component (name and extension), empty for a folder.
// The only separator is "/". Nothing is normalised: repeated separators,
// "." and ".." stay as they are. No file-system access apart from the two
// current-directory operations.
class ZFileLocation
{
public:
    ZFileLocation();
    ZFileLocation(const ZUString& path, bool is_folder);
    ZFileLocation(const char* path, bool is_folder);     // bytes taken as Latin-1
    ZFileLocation(const QString& path, bool is_folder);
    ZFileLocation(const ZFileLocation& other);
    ZFileLocation(ZFileLocation&& other) noexcept;
    ~ZFileLocation();

    ZFileLocation& operator=(const ZFileLocation& other);
    ZFileLocation& operator=(const ZFileLocation&& other);

    void clear();

    // Queries
    ZUString inq_path() const;
    ZUString inq_folder_path() const;
    ZUString inq_display_path() const;
    ZUString inq_extension() const;
    ZUString inq_filename_no_ext() const;
    wchar_t inq_drive() const;
    ZUString inq_server() const;
    bool inq_is_absolute_path() const;
    bool inq_is_empty() const;
    bool operator==(const ZFileLocation& other) const;
    bool operator!=(const ZFileLocation& other) const { return !(*this == other); }

    const ZUString& inq_root() const { return root; }
    const ZUString& inq_directory() const { return directory; }
    const ZUString& inq_filename() const { return filename; }

    // Setters
    void set_filename(const ZUString& name);
    void set_extension(const ZUString& ext);
    void strip_extension();
    void set_directory(const ZUString& dir);
    void append_directory(const ZUString& dir);
    void set_server(const ZUString& server);
    void set_drive(wchar_t drive);
    void coerce_dir();
    void uncoerce_dir();
    bool set_parent_directory();
    void add_backup_file_suffix();
    void add_new_file_suffix();
    void add_filename_suffix(const ZUString& suffix);

    void set_server_q(const QString& server);
    void set_directory_q(const QString& dir);
    void set_filename_q(const QString& name);
    void set_extension_q(const QString& ext);
    void append_directory_q(const QString& dir);

    // Process-wide current directory
    static void set_current_directory(const ZUString& path);
    static ZFileLocation inq_current_directory();

private:
    void init_from(const ZUString& path);
    ZUString path_prefix() const;
    int extension_pos() const;

    ZUString root;
    ZUString directory;
    ZUString filename;
};
