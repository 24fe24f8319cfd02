#include "HLXVisionLib/Arrays/VArrayInt.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"

#include <algorithm>

namespace HLXVisionLib {

VArrayInt::VArrayInt() : VArrayBase(3)
{
    dims = {0, 0, 0};
}

VArrayInt::VArrayInt(const VArrayInt& other) : VArrayInt()
{
    copy_array_into_int(this, other);
}

VArrayInt::VArrayInt(const VArrayBase& other) : VArrayInt()
{
    copy_array_into_int(this, other);
}

VArrayInt::VArrayInt(unsigned int rows, unsigned int cols) : VArrayInt()
{
    zeros(rows, cols, 1);
}

VArrayInt::VArrayInt(unsigned int rows, unsigned int cols, unsigned int layers) : VArrayInt()
{
    zeros(rows, cols, layers);
}

VArrayInt::VArrayInt(const std::vector<int>& values) : VArrayInt()
{
    create(static_cast<unsigned int>(values.size()), 1, 1);
    std::copy(values.begin(), values.end(), data);
}

VArrayInt::VArrayInt(const std::set<int>& values) : VArrayInt()
{
    create(static_cast<unsigned int>(values.size()), 1, 1);
    std::copy(values.begin(), values.end(), data);
}

VArrayInt::~VArrayInt()
{
    delete[] data;
}

VArrayInt& VArrayInt::operator=(const VArrayInt& other)
{
    if (this != &other)
        copy_array_into_int(this, other);
    return *this;
}

VArrayInt& VArrayInt::operator=(const VArrayBase& other)
{
    if (this != &other)
        copy_array_into_int(this, other);
    return *this;
}

bool VArrayInt::create_memory(int n)
{
    delete_memory();
    if (n > 0)
        data = new int[static_cast<size_t>(n)];
    return data != nullptr;
}

void VArrayInt::delete_memory()
{
    delete[] data;
    data = nullptr;
}

void VArrayInt::clear()
{
    delete_memory();
    count = 0;
    std::fill(dims.begin(), dims.end(), 0);
}

bool VArrayInt::zeros(unsigned int rows, unsigned int cols, unsigned int layers)
{
    create(rows, cols, layers);
    std::fill(data, data + count, 0);
    return true;
}

bool VArrayInt::ones(unsigned int rows, unsigned int cols, unsigned int layers)
{
    create(rows, cols, layers);
    std::fill(data, data + count, 1);
    return true;
}

void VArrayInt::from_cv_mat(const cv::Mat& mat)
{
    VArrayIOFunctions::convert_from_cv_mat<int>(mat, this, true);
}

int VArrayInt::inq(unsigned int i) const
{
    if (i >= static_cast<unsigned int>(count)) {
        VWarn("VArrayInt::inq(n) - out of bounds");
        return 0;
    }
    return data[i];
}

int VArrayInt::inq(unsigned int row, unsigned int col, unsigned int layer) const
{
    if (col >= inq_no_cols() || row >= inq_no_rows() || layer >= inq_no_layers()) {
        VWarn("VArrayInt::inq(r,c,l) - out of bounds");
        return 0;
    }
    return data[(static_cast<size_t>(layer) * inq_no_rows() + row) * inq_no_cols() + col];
}

bool VArrayInt::set(unsigned int i, int value)
{
    if (i >= static_cast<unsigned int>(count)) {
        VWarn("VArrayInt::set -- element exceeds size of array");
        return false;
    }
    data[i] = value;
    return true;
}

bool VArrayInt::set(unsigned int row, unsigned int col, int value)
{
    if (col >= inq_no_cols() || row >= inq_no_rows()) {
        VWarn("VArrayInt::set(r,c) - element exceeds size of array");
        return false;
    }
    data[static_cast<size_t>(row) * inq_no_cols() + col] = value;
    return true;
}

bool VArrayInt::set(unsigned int row, unsigned int col, unsigned int layer, int value)
{
    if (col >= inq_no_cols() || row >= inq_no_rows() || layer >= inq_no_layers()) {
        VWarn("VArrayInt::set(r,c,l) - element exceeds size of array");
        return false;
    }
    data[(static_cast<size_t>(layer) * inq_no_rows() + row) * inq_no_cols() + col] = value;
    return true;
}

}  // namespace HLXVisionLib
