// ZTmpFile: creates a file with a unique random name in the platform's
// temporary folder and holds it open for writing. The file is readable and
// writable by its owner only (mode 0600), since it may hold photographs or
// session data. The file stays on disk when the object dies.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZUString.h"

#include <memory>

class ZWFile;

class ZTmpFile
{
public:
    // Throws ZFileException (tmp_file_failed) when no file could be created.
    ZTmpFile(const ZUString& prefix, const ZUString& extension);
    // Releases a stream still held (closing it without reporting failures).
    ~ZTmpFile();

    ZTmpFile(const ZTmpFile&) = delete;
    ZTmpFile& operator=(const ZTmpFile&) = delete;

    // Creates a new file exclusively under a fresh name, replacing any
    // stream held before; true on success. After 1,000 failed attempts a
    // ZFileException with the last name tried and tmp_file_failed is thrown.
    bool generate_path(const ZUString& prefix, const ZUString& extension);

    // prefix + 20 random characters of [0-9A-Z], then "." (unless the
    // extension begins with one) and the extension when it is not empty.
    ZUString generate_filename(const ZUString& prefix, const ZUString& extension) const;

    // The platform temporary folder as a folder location.
    static ZFileLocation get_temp_dir_path();

    // Hands the open stream to the caller; null once handed out or closed.
    std::unique_ptr<ZWFile> get_wfile();

    // Closes a stream still held, reporting failures (throws), and releases it.
    void close();

    // The file created.
    ZFileLocation location;

private:
    // Creates the file at location with owner-only access; false when the
    // name is taken or the folder refuses it.
    static bool create_private_file(const ZFileLocation& loc);

    std::unique_ptr<ZWFile> file;
};
