// Typed arrays for the tests of the element-type dispatch: a plain byte
// array of the base's layout, and the library's own float and int arrays
// with the same table-friendly constructor.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayBase.h"
#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"

#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace arraytest {

template <typename T, char Code, int MaxDims>
class TypedArray : public HLXVisionLib::VArrayBase
{
public:
    TypedArray() : VArrayBase(MaxDims) {}
    TypedArray(unsigned int rows, unsigned int cols, unsigned int layers, std::vector<T> values)
        : VArrayBase(MaxDims)
    {
        create(rows, cols, layers);
        std::memcpy(buf, values.data(), values.size() * sizeof(T));
    }
    TypedArray(const TypedArray& o) : VArrayBase(MaxDims) { copy(o); }
    ~TypedArray() override { delete_memory(); }

    char inq_type() const override { return Code; }
    void* inq_void_ptr() override { return buf; }
    const void* inq_void_ptr() const override { return buf; }
    unsigned int inq_max_no_dims() const override { return MaxDims; }
    bool zeros(unsigned int r, unsigned int c, unsigned int l) override
    {
        create(r, c, l);
        for (int i = 0; i < count; ++i)
            buf[i] = T(0);
        return true;
    }
    bool ones(unsigned int r, unsigned int c, unsigned int l) override
    {
        create(r, c, l);
        for (int i = 0; i < count; ++i)
            buf[i] = T(1);
        return true;
    }
    bool create_memory(int n) override
    {
        delete_memory();
        if (n > 0)
            buf = new T[static_cast<size_t>(n)];
        return buf != nullptr;
    }
    void delete_memory() override
    {
        delete[] buf;
        buf = nullptr;
    }
    void clear() override
    {
        delete_memory();
        count = 0;
        for (int& d : dims)
            d = 0;
    }
    void from_cv_mat(const cv::Mat&) override {}

    std::vector<T> values() const { return std::vector<T>(buf, buf + count); }
    T* data() { return buf; }

private:
    T* buf = nullptr;
};

// The library's float and int arrays with the test-table constructor and
// accessors of TypedArray, so the cross-type tables run on the real classes.
template <typename Base, typename T>
class RealArray : public Base
{
public:
    RealArray() = default;
    RealArray(unsigned int rows, unsigned int cols, unsigned int layers, std::vector<T> values)
    {
        this->create(rows, cols, layers);
        if (!values.empty())
            std::memcpy(this->inq_data_ptr(), values.data(),
                        std::min<size_t>(values.size(), this->inq_no_elements()) * sizeof(T));
    }
    std::vector<T> values() const
    {
        return std::vector<T>(this->inq_data_ptr(), this->inq_data_ptr() + this->inq_no_elements());
    }
    T* data() { return this->inq_data_ptr(); }
};

using FloatArray = RealArray<HLXVisionLib::VArrayF, float>;
using IntArray = RealArray<HLXVisionLib::VArrayInt, int>;
using ByteArray = TypedArray<unsigned char, 'c', 3>;

// A VArray of the given shape holding values in storage order.
inline HLXVisionLib::VArray make(unsigned int rows, unsigned int cols, std::vector<double> values,
                                 unsigned int layers = 1)
{
    HLXVisionLib::VArray a;
    a.create(rows, cols, layers);
    for (size_t i = 0; i < values.size() && i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = values[i];
    return a;
}

inline std::vector<double> values(const HLXVisionLib::VArray& a)
{
    return std::vector<double>(a.inq_data_ptr(), a.inq_data_ptr() + a.inq_no_elements());
}

inline std::vector<unsigned int> shape(const HLXVisionLib::VArrayBase& a)
{
    std::vector<unsigned int> s;
    for (unsigned int i = 0; i < a.inq_max_no_dims(); ++i)
        s.push_back(a.inq_dims(i));
    return s;
}

// The bytes a writer puts into a memory stream.
template <typename F>
std::string stream_bytes(F&& write)
{
    ZData data;
    {
        ZWMemory sink(&data);
        write(sink);
    }
    return std::string(reinterpret_cast<const char*>(data.inq_data()), static_cast<size_t>(data.inq_nbytes()));
}

// A read stream over bytes (the stream keeps its own copy).
class ByteStream
{
public:
    explicit ByteStream(const std::string& bytes)
        : data(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size())), stream(data)
    {
    }
    ZRStream& operator*() { return stream; }

private:
    ZData data;
    ZRMemory stream;
};

}  // namespace arraytest
