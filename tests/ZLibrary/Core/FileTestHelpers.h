// Helpers shared by the tests of file locations, files and file streams.
#pragma once

#include "ZLibrary/Core/ZFileLocation.h"
#include "ZLibrary/Core/ZStringQt.h"
#include "ZLibrary/Core/ZUString.h"

#include <QString>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace kyfiletest {

// UTF-8 text of a wide string, for comparisons and messages.
inline std::string u8(const ZUString& s)
{
    QString q;
    ZStringQt::convert(s, &q);
    return q.toUtf8().toStdString();
}

// Wide string from UTF-8 source text.
inline ZUString zu(const std::string& utf8)
{
    ZUString out;
    ZStringQt::convert(QString::fromUtf8(utf8.c_str()), &out);
    return out;
}

inline ZFileLocation loc(const std::string& utf8_path, bool is_folder = false)
{
    return ZFileLocation(QString::fromUtf8(utf8_path.c_str()), is_folder);
}

inline void write_bytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists_on_disk(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// n bytes of a repeating pattern that differs between neighbouring blocks.
inline std::string pattern_bytes(size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    unsigned v = seed;
    for (size_t i = 0; i < n; ++i) {
        v = v * 1103515245u + 12345u;
        s[i] = static_cast<char>((v >> 16) & 0xFF);
    }
    return s;
}

}  // namespace kyfiletest
