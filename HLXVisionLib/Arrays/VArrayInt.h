// VArrayInt: the array of 32-bit signed integers of the vision library (label
// maps, histograms, index sets, sums), type code 'i', at most three
// dimensions (columns, rows, layers). Element (r, c, l) is at
// c + columns * (r + rows * l). The empty state has every dimension 0.
#pragma once

#include "HLXVisionLib/Arrays/VArrayBase.h"

#include <cstddef>
#include <set>
#include <vector>

namespace HLXVisionLib {

class VArrayInt : public VArrayBase
{
public:
    VArrayInt();
    VArrayInt(const VArrayInt& other);
    // Each element converted into int as the base's copy does.
    VArrayInt(const VArrayBase& other);
    // All 0.
    VArrayInt(unsigned int rows, unsigned int cols);
    VArrayInt(unsigned int rows, unsigned int cols, unsigned int layers);
    // n x 1 columns of the values, a set in ascending order.
    explicit VArrayInt(const std::vector<int>& values);
    explicit VArrayInt(const std::set<int>& values);
    ~VArrayInt() override;

    VArrayInt& operator=(const VArrayInt& other);
    VArrayInt& operator=(const VArrayBase& other);

    char inq_type() const override { return 'i'; }
    void* inq_void_ptr() override { return data; }
    const void* inq_void_ptr() const override { return data; }
    unsigned int inq_max_no_dims() const override { return 3; }
    // Frees the buffer; n > 0 allocates n ints (contents undefined). True
    // when a buffer exists afterwards.
    bool create_memory(int n) override;
    void delete_memory() override;
    void clear() override;
    bool zeros(unsigned int rows, unsigned int cols, unsigned int layers) override;
    bool ones(unsigned int rows, unsigned int cols, unsigned int layers) override;
    // The matrix's channels become layers (three channels reversed from
    // blue, green, red), each value converted into int.
    void from_cv_mat(const cv::Mat& mat) override;

    // Element access. inq(r, c) is not checked; the others warn and give 0
    // or false outside the array.
    int inq(unsigned int i) const;
    int inq(unsigned int row, unsigned int col) const
    {
        return data[static_cast<size_t>(row) * inq_no_cols() + col];
    }
    int inq(unsigned int row, unsigned int col, unsigned int layer) const;
    bool set(unsigned int i, int value);
    bool set(unsigned int row, unsigned int col, int value);
    bool set(unsigned int row, unsigned int col, unsigned int layer, int value);
    int* inq_data_ptr() const { return data; }
    // The address of element (row, col) of layer 0; not checked.
    int* inq_data_ptr(unsigned int row, unsigned int col) const
    {
        return data + static_cast<size_t>(row) * inq_no_cols() + col;
    }

private:
    int* data = nullptr;
};

}  // namespace HLXVisionLib
