#include "ZLibrary/Core/ZFileLocation.h"

#include "ZLibrary/Core/ZMBString.h"
#include "ZLibrary/Core/ZStringQt.h"

#include <QString>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

ZUString from_q(const QString& q)
{
    ZUString out;
    ZStringQt::convert(q, &out);
    return out;
}

bool ends_with_slash(const ZUString& s)
{
    const int n = s.inq_nchars();
    return n > 0 && s.inq_char_at(n - 1) == L'/';
}

// Position of the "/" before the last component of the folder path s (a
// trailing "/" ignored), -1 when there is none; end is set to the length
// without that trailing "/".
int last_component_slash(const ZUString& s, int& end)
{
    const int n = s.inq_nchars();
    end = ends_with_slash(s) ? n - 1 : n;
    for (int i = end - 1; i >= 0; --i)
        if (s.inq_char_at(i) == L'/')
            return i;
    return -1;
}

bool begins_with_slash(const ZUString& s)
{
    return s.inq_char_at(0) == L'/';
}

// The characters of s from start to the end (null when nothing is left).
ZUString tail(const ZUString& s, int start)
{
    if (start >= s.inq_nchars())
        return ZUString();
    return s.substr(start, -1);
}

// The first n characters of s (null for none).
ZUString head(const ZUString& s, int n)
{
    if (n <= 0)
        return ZUString();
    return s.substr(0, n);
}

}  // namespace

ZFileLocation::ZFileLocation() = default;

ZFileLocation::ZFileLocation(const ZUString& path, bool is_folder)
{
    init_from(path);
    if (is_folder)
        coerce_dir();
}

ZFileLocation::ZFileLocation(const char* path, bool is_folder)
{
    init_from(ZUString(path));
    if (is_folder)
        coerce_dir();
}

ZFileLocation::ZFileLocation(const QString& path, bool is_folder)
{
    init_from(from_q(path));
    if (is_folder)
        coerce_dir();
}

ZFileLocation::ZFileLocation(const ZFileLocation& other)
    : root(other.root), directory(other.directory), filename(other.filename)
{
}

ZFileLocation::ZFileLocation(ZFileLocation&& other) noexcept
    : root(std::move(other.root)),
      directory(std::move(other.directory)),
      filename(std::move(other.filename))
{
}

ZFileLocation::~ZFileLocation() = default;

ZFileLocation& ZFileLocation::operator=(const ZFileLocation& other)
{
    if (this != &other) {
        root = other.root;
        directory = other.directory;
        filename = other.filename;
    }
    return *this;
}

ZFileLocation& ZFileLocation::operator=(const ZFileLocation&& other)
{
    if (this != &other) {
        root = other.root;
        directory = other.directory;
        filename = other.filename;
    }
    return *this;
}

void ZFileLocation::clear()
{
    root = ZUString();
    directory = ZUString();
    filename = ZUString();
}

void ZFileLocation::init_from(const ZUString& path)
{
    root = ZUString();
    directory = ZUString();
    filename = ZUString();

    const int len = path.inq_nchars();
    int s = 0;
    if (len >= 2 && path.inq_char_at(1) == L':') {
        root = head(path, 2);
        s = 2;
    } else if (len >= 2 && path.inq_char_at(0) == L'/' && path.inq_char_at(1) == L'/') {
        int e = path.strpos(L'/', 2);
        if (e < 0)
            e = len;
        if (e > 2)
            root = ZUString(L"//") + path.substr(2, e - 2);
        s = e;
    }

    const int c = path.strrpos(L'/');
    if (c < s) {
        filename = tail(path, s);
    } else if (c > s) {
        directory = path.substr(s, c - s + 1);
        filename = tail(path, c + 1);
    } else {
        directory = ZUString(L"/");
        filename = tail(path, c + 1);
    }
}

ZUString ZFileLocation::path_prefix() const
{
    ZUString out = root;
    if (begins_with_slash(root) && directory.inq_nchars() > 0 && !begins_with_slash(directory))
        out += ZUString(L"/");
    return out;
}

ZUString ZFileLocation::inq_path() const
{
    ZUString out = path_prefix();
    out += directory;
    out += filename;
    return out;
}

ZUString ZFileLocation::inq_folder_path() const
{
    ZUString out = path_prefix();
    const int n = directory.inq_nchars();
    if (n >= 2 && ends_with_slash(directory))
        out += head(directory, n - 1);
    else
        out += directory;
    return out;
}

ZUString ZFileLocation::inq_display_path() const
{
    ZUString out = filename;
    out += ZUString(L" - ");
    out += root;
    out += directory;
    return out;
}

int ZFileLocation::extension_pos() const
{
    return filename.strrpos(L'.');
}

ZUString ZFileLocation::inq_extension() const
{
    const int p = extension_pos();
    if (p < 0)
        return ZUString();
    return tail(filename, p);
}

ZUString ZFileLocation::inq_filename_no_ext() const
{
    const int p = extension_pos();
    if (p < 0)
        return filename;
    return head(filename, p);
}

wchar_t ZFileLocation::inq_drive() const
{
    if (root.inq_nchars() >= 2 && root.inq_char_at(1) == L':')
        return root.inq_char_at(0);
    return 0;
}

ZUString ZFileLocation::inq_server() const
{
    if (root.inq_nchars() >= 2 && root.inq_char_at(0) == L'/' && root.inq_char_at(1) == L'/')
        return tail(root, 2);
    return ZUString();
}

bool ZFileLocation::inq_is_absolute_path() const
{
    return begins_with_slash(directory);
}

bool ZFileLocation::inq_is_empty() const
{
    return root.inq_nchars() == 0 && directory.inq_nchars() == 0 && filename.inq_nchars() == 0;
}

bool ZFileLocation::operator==(const ZFileLocation& other) const
{
    return root.inq_is_equal_no_case(other.root)
        && directory.inq_is_equal_no_case(other.directory)
        && filename.inq_is_equal_no_case(other.filename);
}

void ZFileLocation::set_filename(const ZUString& name)
{
    filename = name;
}

void ZFileLocation::strip_extension()
{
    const int p = extension_pos();
    if (p >= 0)
        filename = head(filename, p);
}

void ZFileLocation::set_extension(const ZUString& ext)
{
    strip_extension();
    if (ext.inq_nchars() == 0)
        return;
    if (ext.inq_char_at(0) != L'.')
        filename += ZUString(L".");
    filename += ext;
}

void ZFileLocation::set_directory(const ZUString& dir)
{
    directory = dir;
    if (!ends_with_slash(directory))
        directory += ZUString(L"/");
}

void ZFileLocation::append_directory(const ZUString& dir)
{
    if (begins_with_slash(dir))
        directory += tail(dir, 1);
    else
        directory += dir;
    if (!ends_with_slash(directory))
        directory += ZUString(L"/");
}

void ZFileLocation::set_server(const ZUString& server)
{
    if (server.inq_nchars() == 0)
        root = ZUString();
    else
        root = ZUString(L"//") + server;
}

void ZFileLocation::set_drive(wchar_t drive)
{
    const wchar_t text[3] = {drive, L':', 0};
    root = ZUString(text, 2);
}

void ZFileLocation::coerce_dir()
{
    if (filename.inq_nchars() == 0)
        return;
    directory += filename;
    directory += ZUString(L"/");
    filename = ZUString();
}

void ZFileLocation::uncoerce_dir()
{
    if (directory.inq_nchars() == 0)
        return;
    int end = 0;
    const int p = last_component_slash(directory, end);
    if (p < 0)
        return;
    filename = directory.substr(p + 1, end - p - 1);
    directory = head(directory, p + 1);
}

bool ZFileLocation::set_parent_directory()
{
    if (directory.inq_nchars() == 0)
        return false;
    int end = 0;
    const int p = last_component_slash(directory, end);
    // "/" itself, and a relative folder of a single component, have no
    // parent that this location could express.
    if (p < 0)
        return false;
    directory = head(directory, p + 1);
    return true;
}

void ZFileLocation::add_backup_file_suffix()
{
    filename += ZUString(L"~");
}

void ZFileLocation::add_new_file_suffix()
{
    filename += ZUString(L"+");
}

void ZFileLocation::add_filename_suffix(const ZUString& suffix)
{
    ZUString name = inq_filename_no_ext();
    name += suffix;
    name += inq_extension();
    filename = name;
}

void ZFileLocation::set_server_q(const QString& server)
{
    set_server(from_q(server));
}

void ZFileLocation::set_directory_q(const QString& dir)
{
    set_directory(from_q(dir));
}

void ZFileLocation::set_filename_q(const QString& name)
{
    set_filename(from_q(name));
}

void ZFileLocation::set_extension_q(const QString& ext)
{
    set_extension(from_q(ext));
}

void ZFileLocation::append_directory_q(const QString& dir)
{
    append_directory(from_q(dir));
}

void ZFileLocation::set_current_directory(const ZUString& path)
{
    ZMBString mb(path);
    const char* p = static_cast<const char*>(mb);
    if (p == nullptr || *p == 0)
        return;
    if (::chdir(p) != 0) {
        // Failure leaves the current directory as it was.
    }
}

ZFileLocation ZFileLocation::inq_current_directory()
{
    // The platform hands the folder back as UTF-8 bytes; longer paths than
    // the usual buffer are fetched with a larger one.
    std::vector<char> buf(1024);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()) != nullptr)
            break;
        if (errno != ERANGE || buf.size() >= (1u << 20))
            return ZFileLocation();
        buf.resize(buf.size() * 2);
    }
    return ZFileLocation(QString::fromUtf8(buf.data()), false);
}
