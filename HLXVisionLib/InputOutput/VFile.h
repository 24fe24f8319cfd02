// VFile: the file stream of the vision library. Binary files have no header:
// they are the values written, in order, little-endian and without padding
// (bool and int 4 bytes, char 1, double 8; a string is a 32-bit byte count
// and its UTF-8 bytes). Two text modes write strings as they are and read
// them line by line.
//
// Only opening throws (VException, "Failed to open file: " and the path);
// every other failure is a false result, after a VWarn where a mode or a
// closed file is the cause.
#pragma once

#include "HLXVisionLib/Base/VString.h"

class QFile;
class QTextStream;

namespace HLXVisionLib {

class VFile
{
public:
    enum VFileMode { READ = 0, WRITE = 1, APPEND = 2, WRITE_TEXT = 3, READ_TEXT = 4 };

    VFile();
    VFile(const VString& path, VFileMode mode);
    ~VFile();
    VFile(const VFile&) = delete;
    VFile& operator=(const VFile&) = delete;

    // Closes any open file first; throws VException when path cannot be
    // opened in mode.
    void open(const VString& path, VFileMode mode);
    void close();
    // Hands buffered bytes to the system; false when none is open or the
    // system refuses them (a full disk shows here, not in write).
    bool flush();
    bool inq_is_open() const;
    VFileMode inq_mode() const { return mode; }
    // True whenever a file is open (the move itself is not checked).
    bool seek(long pos);
    long inq_pos() const;

    // Raw bytes: size times count.
    bool write(const void* data, unsigned int size, unsigned int count);
    bool read(void* data, unsigned int size, unsigned int count);

    bool write(bool value);
    bool write(char value);
    bool write(int value);
    bool write(unsigned int value);
    bool write(double value);
    // Binary modes: the UTF-8 byte count and bytes; WRITE_TEXT: the text
    // as it is, without a line end.
    bool write(const VString& text);
    // A text literal is a string, not a bool.
    bool write(const char* text) { return write(VString(text)); }

    bool read(bool* value);
    bool read(char* value);
    bool read(int* value);
    bool read(unsigned int* value);
    bool read(double* value);
    // READ: a string as written (a count above the bytes left fails before
    // anything is allocated); READ_TEXT: the next line without its end.
    // The target is unchanged on failure.
    bool read(VString* text);

    // The bytes between the position and the end of the file; 0 when none
    // is open.
    long long inq_nbytes_left() const;

    // File utilities.
    static bool VFileExists(const VString& path);
    static bool exists(const VString& path);
    static bool remove_file(const VString& path);
    // False without copying when dst exists and overwrite is false, when
    // src is missing, or when both name the same file.
    static bool copy_file(const VString& src, const VString& dst, bool overwrite);
    static bool move_file(const VString& src, const VString& dst, bool overwrite);
    static VString inq_extension(const VString& path);
    static VString inq_basename(const VString& path);
    static VString inq_filename_without_extension(const VString& path);
    static VString inq_filename(const VString& path);
    static VString inq_directory(const VString& path);
    static VString inq_directory_absolute_path(const VString& path);
    static bool inq_is_jpg(const VString& path);
    static bool inq_is_png(const VString& path);
    static bool inq_is_tiff(const VString& path);
    static bool inq_is_xml(const VString& path);
    static bool inq_is_image(const VString& path);
    static bool inq_is_movie(const VString& path);
    static void write_text_file(const VString& path, const VString& text);

private:
    bool can_read();
    bool can_write();
    bool write_bytes(const void* data, long long n);
    bool read_bytes(void* data, long long n);

    QFile* file = nullptr;
    QTextStream* text_stream = nullptr;
    VFileMode mode = READ;
};

}  // namespace HLXVisionLib
