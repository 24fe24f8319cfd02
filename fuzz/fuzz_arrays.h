// Feeds arbitrary bytes to the array readers: the array file (read,
// read_as_float, load_binary; of the double, float and int arrays), the
// stream form of the array, the point and the rectangle, and delimited text. Shared by the three libFuzzer harnesses
// and the regression test over their corpora. Any inconsistency aborts.
#pragma once

#include "fuzz/fuzz_support.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_arrays_detail {

using HLXVisionLib::VArray;
using HLXVisionLib::VFile;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VRect;
using HLXVisionLib::VString;

using fuzz_support::check;
using fuzz_support::quiet_messages;
using fuzz_support::write_file;

// The product of the dimensions as the array reports them.
inline long long shape_product(const VArray& a)
{
    long long p = 1;
    for (unsigned int i = 0; i < 5; ++i)
        p *= a.inq_dims(i);
    return p;
}

// After a read: either the array holds exactly its dimensions' product of
// elements, no more than the bytes could carry, or (refused) it is empty or
// unchanged.
inline void check_read(bool ok, const VArray& a, size_t size, int element_size, const VArray& before)
{
    if (ok) {
        check(static_cast<long long>(a.inq_no_elements()) == shape_product(a));
        check(24 + static_cast<long long>(a.inq_no_elements()) * element_size <= static_cast<long long>(size));
    } else {
        check(a.inq_is_empty() || a == before);
    }
}

inline void file_one(const uint8_t* data, size_t size, const std::string& path)
{
    write_file(path, data, size);
    const VArray before(2, 2);
    {
        VArray a = before;
        VFile f(VString(path.c_str()), VFile::READ);
        const bool ok = a.read(&f);
        check_read(ok, a, size, 8, before);
        if (ok) {
            // What was read writes back as the bytes it came from.
            const std::string copy = path + ".copy";
            {
                VFile w(VString(copy.c_str()), VFile::WRITE);
                check(a.write(&w));
            }
            FILE* c = std::fopen(copy.c_str(), "rb");
            check(c != nullptr);
            std::string bytes(24 + static_cast<size_t>(a.inq_no_elements()) * 8, '\0');
            check(std::fread(&bytes[0], 1, bytes.size(), c) == bytes.size());
            std::fclose(c);
            std::remove(copy.c_str());
            check(std::memcmp(bytes.data(), data, bytes.size()) == 0 || a.inq_is_empty());
        }
    }
    {
        VArray a = before;
        VFile f(VString(path.c_str()), VFile::READ);
        check_read(a.read_as_float(&f), a, size, 4, before);
    }
    {
        VArray a = before;
        const bool ok = a.load_binary(VString(path.c_str()));
        if (ok)
            check_read(ok, a, size, 8, before);
        else
            check(a.inq_is_empty());
    }
}

// The float and int arrays read the same file with their own header (one
// count and inq_max_no_dims() dimensions) and 4-byte elements; what they
// read writes back as the bytes it came from.
template <class A>
void typed_file_one(const uint8_t* data, size_t size, const std::string& path)
{
    const long long header = 4 + 4LL * A().inq_max_no_dims();
    A before;
    before.zeros(2, 2, 1);
    for (int how = 0; how < 2; ++how) {
        A a;
        a = before;
        bool ok;
        if (how == 0) {
            VFile f(VString(path.c_str()), VFile::READ);
            ok = a.read(&f);
        } else {
            ok = a.load_binary(VString(path.c_str()));
        }
        if (!ok) {
            check(a.inq_is_empty() || a == before);
            continue;
        }
        long long product = 1;
        for (unsigned int i = 0; i < a.inq_max_no_dims(); ++i)
            product *= a.inq_dims(i);
        check(static_cast<long long>(a.inq_no_elements()) == product);
        check(header + static_cast<long long>(a.inq_no_elements()) * 4 <= static_cast<long long>(size));
        const std::string copy = path + ".typed";
        check(a.save_binary(VString(copy.c_str()), true));
        FILE* c = std::fopen(copy.c_str(), "rb");
        check(c != nullptr);
        std::string bytes(static_cast<size_t>(header) + static_cast<size_t>(a.inq_no_elements()) * 4, '\0');
        check(std::fread(&bytes[0], 1, bytes.size(), c) == bytes.size());
        check(std::fgetc(c) == EOF);
        std::fclose(c);
        std::remove(copy.c_str());
        check(std::memcmp(bytes.data(), data, bytes.size()) == 0);
    }
}

inline void stream_one(const uint8_t* data, size_t size)
{
    const ZData bytes(data, static_cast<int>(size));
    {
        ZRMemory s(bytes);
        VArray a(2, 2);
        const VArray before = a;
        a.read_from_stream(s);
        check(static_cast<long long>(a.inq_no_elements()) == shape_product(a) || a.inq_is_empty());
        check(24 + static_cast<long long>(a.inq_no_elements()) * 4 <= static_cast<long long>(size) || a.inq_is_empty() ||
              a == before);
    }
    {
        ZRMemory s(bytes);
        VPoint2D p(3, 4);
        p.read_from_stream(s);
        check(size >= 9 || (!p.set_flag && p == VPoint2D(0, 0)));
    }
    {
        ZRMemory s(bytes);
        VRect r(5, 6);
        r.read_from_stream(s);
        check(size >= 21 || r == VRect());
    }
}

inline void text_one(const uint8_t* data, size_t size, const std::string& path)
{
    write_file(path, data, size);
    // One row per non-empty line, one column per field of the widest line:
    // neither can exceed the bytes.
    for (const char* delimiter : {",", " "}) {
        const VArray a = VArray::dlm_read(VString(path.c_str()), VString(delimiter), false);
        check(static_cast<unsigned long long>(a.inq_no_elements()) ==
              static_cast<unsigned long long>(a.inq_no_rows()) * a.inq_no_cols());
        check(a.inq_is_empty() || (a.inq_no_rows() <= size && a.inq_no_cols() <= size));
    }
}

}  // namespace fuzz_arrays_detail

inline QtMessageHandler fuzz_arrays_silence()
{
    return qInstallMessageHandler(fuzz_arrays_detail::quiet_messages);
}

inline void fuzz_array_file_one(const uint8_t* data, size_t size, const std::string& path)
{
    fuzz_arrays_detail::file_one(data, size, path);
    fuzz_arrays_detail::typed_file_one<HLXVisionLib::VArrayF>(data, size, path);
    fuzz_arrays_detail::typed_file_one<HLXVisionLib::VArrayInt>(data, size, path);
}

inline void fuzz_array_stream_one(const uint8_t* data, size_t size)
{
    fuzz_arrays_detail::stream_one(data, size);
}

inline void fuzz_array_text_one(const uint8_t* data, size_t size, const std::string& path)
{
    fuzz_arrays_detail::text_one(data, size, path);
}
