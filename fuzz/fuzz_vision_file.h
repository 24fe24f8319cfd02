// Feeds arbitrary bytes to the vision file stream (as a file, read as bools,
// ints, doubles, chars, strings, a mix chosen by the bytes, and text lines)
// and to the string-list stream reader. Shared by the libFuzzer harness and
// the regression test over its corpus. Any inconsistency aborts.
#pragma once

#include "HLXVisionLib/Base/VStringVector.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_vision_file_detail {

using HLXVisionLib::VFile;
using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Reads values of one kind until a read fails; each success moves on by the
// value's width, and no more values can be read than the file holds.
template <typename T>
void read_all(const std::string& path, long long size, long width)
{
    VFile f(VString(path), VFile::READ);
    T value{};
    long long reads = 0;
    long pos = f.inq_pos();
    while (f.read(&value)) {
        check(f.inq_pos() == pos + width);
        pos = f.inq_pos();
        check(++reads <= size);
    }
}

// Strings until a read fails: each takes its count and at most the bytes
// left; a failed read leaves the target as it was.
inline void read_strings(const std::string& path, long long size)
{
    VFile f(VString(path), VFile::READ);
    long long reads = 0;
    for (;;) {
        const long before = f.inq_pos();
        const long long left = f.inq_nbytes_left();
        VString target("unchanged");
        if (!f.read(&target)) {
            check(target == VString("unchanged"));
            break;
        }
        const long used = f.inq_pos() - before;
        check(used >= 4 && used <= left);
        check(++reads <= size);
    }
}

// A mix of reads, the kind of each taken from the bytes in turn.
inline void read_mixed(const std::string& path, const uint8_t* data, size_t size)
{
    VFile f(VString(path), VFile::READ);
    for (size_t i = 0; i < size; ++i) {
        bool ok = false;
        switch (data[i] % 7) {
        case 0: { bool v; ok = f.read(&v); break; }
        case 1: { int v; ok = f.read(&v); break; }
        case 2: { unsigned int v; ok = f.read(&v); break; }
        case 3: { double v; ok = f.read(&v); break; }
        case 4: { char v; ok = f.read(&v); break; }
        case 5: { VString v; ok = f.read(&v); break; }
        default: {
            unsigned char raw[16];
            ok = f.read(raw, 1 + data[i] % 4, 1 + (data[i] >> 4) % 4);
            break;
        }
        }
        if (!ok)
            break;
    }
}

// Text lines until the end: no more lines than line ends plus one.
inline void read_lines(const std::string& path, long long size)
{
    VFile f(VString(path), VFile::READ_TEXT);
    VString line;
    long long lines = 0;
    while (f.read(&line))
        check(++lines <= size + 1);
    VStringVector list;
    list.read_from_text_file(VString(path));
    check(list.inq_no_strings() == lines);
}

// A string list from the bytes: an accepted list has no more strings than
// bytes, and writing it gives bytes that read back as the same list.
inline void read_string_vector(const uint8_t* data, size_t size)
{
    ZData in(const_cast<unsigned char*>(data), static_cast<int>(size), true);
    ZRMemory r(in);
    VStringVector v("old");
    if (!v.read_from_stream(r)) {
        check(v.inq_no_strings() == 0);
        return;
    }
    check(v.inq_no_strings() <= size);
    ZData out;
    {
        ZWMemory w(&out);
        v.write_to_stream(w);
    }
    ZRMemory again(out);
    VStringVector back;
    check(back.read_from_stream(again));
    check(back.inq_no_strings() == v.inq_no_strings());
    for (unsigned int i = 0; i < v.inq_no_strings(); ++i)
        check(back.inq(i) == v.inq(i));
}

inline void quiet_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace fuzz_vision_file_detail

// Runs every reader over the bytes, with the file at path as scratch space.
inline void fuzz_vision_file_one(const uint8_t* data, size_t size, const std::string& path)
{
    using namespace fuzz_vision_file_detail;
    if (size > (1u << 16))
        return;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    const long long n = static_cast<long long>(size);
    read_all<bool>(path, n, 4);
    read_all<int>(path, n, 4);
    read_all<unsigned int>(path, n, 4);
    read_all<double>(path, n, 8);
    read_all<char>(path, n, 1);
    read_strings(path, n);
    read_mixed(path, data, size);
    read_lines(path, n);
    read_string_vector(data, size);
    std::remove(path.c_str());
}

// Sends the library's warnings nowhere; returns the handler it replaced.
inline QtMessageHandler fuzz_vision_file_silence()
{
    return qInstallMessageHandler(fuzz_vision_file_detail::quiet_messages);
}
