// VArray's own file forms: the single-precision array file, the big-endian
// stream form inside object streams, and delimited text.
#include "HLXVisionLib/Arrays/VArray.h"

#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <vector>

namespace HLXVisionLib {

bool VArray::load(const VString& path)
{
    return load_binary(path);
}

bool VArray::save(const VString& path, bool overwrite) const
{
    return save_binary(path, overwrite);
}

bool VArray::write_as_float(VFile* file) const
{
    const int n = 5;
    bool ok = file->write(&n, 4, 1) && file->write(dims.data(), 4, 5);
    std::vector<float> singles(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        singles[static_cast<size_t>(i)] = static_cast<float>(data[i]);
    if (!ok)
        return false;
    return file->write(singles.data(), 4, static_cast<unsigned int>(count));
}

bool VArray::read_as_float(VFile* file)
{
    int k = 0;
    if (!file->read(&k, 4, 1))
        return false;
    if (k != 5) {
        VWarn("VArray::Read - maximum number of dimensions does not agree\n");
        return false;
    }
    std::vector<int> new_dims(5, 0);
    long long n = 0;
    if (!file->read(new_dims.data(), 4, 5) || !dims_acceptable(new_dims, file->inq_nbytes_left(), 4, &n)) {
        clear();
        return false;
    }
    std::vector<float> singles(static_cast<size_t>(n));
    if (!file->read(singles.data(), 4, static_cast<unsigned int>(n))) {
        clear();
        return false;
    }
    clear();
    create_memory(static_cast<int>(n));
    take_dims(new_dims, static_cast<int>(n));
    for (long long i = 0; i < n; ++i)
        data[i] = singles[static_cast<size_t>(i)];
    return true;
}

void VArray::write_to_stream(ZWStream& stream) const
{
    stream.put(static_cast<unsigned int>(5));
    for (int d : dims)
        stream.put(d);
    for (int i = 0; i < count; ++i)
        stream.put(static_cast<float>(data[i]));
}

// Every get is checked: a stream that runs out, or dimensions it cannot
// hold (negative, beyond the int range, more floats than the bytes it is
// known to have left), leave the array empty. Those and a count of
// dimensions of another array kind also put the stream into a failed state,
// so that a reader of a record around the array sees the failure instead of
// reading on from the wrong place.
void VArray::read_from_stream(ZRStream& stream)
{
    unsigned int k = 0;
    if (!stream.get(&k)) {
        clear();
        return;
    }
    if (k != 5) {
        VWarn("VArray::Read - maximum number of dimensions does not agree\n");
        stream.set_state(rstreamerr_bad_int);
        return;
    }
    std::vector<int> new_dims(5, 0);
    for (int& d : new_dims)
        if (!stream.get(&d)) {
            clear();
            return;
        }
    long long n = 0;
    if (!dims_acceptable(new_dims, stream.inq_known_nbytes_left(), 4, &n)) {
        clear();
        stream.set_state(rstreamerr_too_large);
        return;
    }
    // A stream that cannot tell its length is read in pieces, so a false
    // count costs no more memory than the data that really arrives.
    std::vector<double> values;
    values.reserve(static_cast<size_t>(std::min<long long>(n, 1 << 16)));
    for (long long i = 0; i < n; ++i) {
        float f = 0;
        if (!stream.get(&f)) {
            clear();
            return;
        }
        values.push_back(f);
    }
    clear();
    create_memory(static_cast<int>(n));
    take_dims(new_dims, static_cast<int>(n));
    std::copy(values.begin(), values.end(), data);
}

VArray VArray::dlm_read(const VString& path, const VString& delimiter, bool flag)
{
    if (!VFile::exists(path)) {
        VWarn("VArray::dlmread -- the file does not exist\n");
        return VArray();
    }
    const VString text = VString::read_text_file(path);
    if (text.inq_is_empty())
        return VArray();
    const std::vector<VString> lines = text.tokenise(VString("\n"), flag);
    std::vector<std::vector<VString>> fields;
    fields.reserve(lines.size());
    size_t cols = 0;
    for (const VString& line : lines) {
        fields.push_back(line.tokenise(delimiter, flag));
        cols = std::max(cols, fields.back().size());
    }
    // Short lines are padded to the widest one, so rows x columns can far
    // exceed the values the text holds. A grid beyond the array's element
    // count range, or beyond 16 elements a byte of text (at least 2^20
    // elements), is a damaged file and refused rather than allocated.
    const long long grid = static_cast<long long>(fields.size()) * static_cast<long long>(cols);
    const long long text_bound = std::max<long long>(1LL << 20, 16LL * text.inq_length());
    if (grid > s_max_read_elements || grid > text_bound) {
        VWarn("VArray::dlmread -- the file holds more values than an array can\n");
        return VArray();
    }
    VArray r;
    r.zeros(static_cast<unsigned int>(fields.size()), static_cast<unsigned int>(cols), 1);
    for (size_t i = 0; i < fields.size(); ++i)
        for (size_t j = 0; j < fields[i].size(); ++j)
            r.data[i * cols + j] = fields[i][j].to_double();
    return r;
}

}  // namespace HLXVisionLib
