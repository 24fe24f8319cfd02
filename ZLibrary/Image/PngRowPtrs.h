// The row table handed to libpng when writing: one pointer per image row,
// top row of the picture first. Rows either point into the caller's pixel
// map (grey, or colour keeping alpha) or are made by the table (colour with
// the alpha sample dropped), in which case the table frees them.
#pragma once

class IPngRowPtrs
{
public:
    virtual ~IPngRowPtrs() = default;
    // pixels: the map's first row in memory (the picture's bottom row),
    // row_bytes apart. False for a sample count other than 1 or 4.
    virtual bool setup_rows(int width, int height, const void* pixels, int samples_per_pixel, int row_bytes,
                            bool keep_alpha) = 0;
    virtual unsigned char** get_rows() = 0;
};

template <class T>
class PngRowPtrs : public IPngRowPtrs
{
public:
    PngRowPtrs() : row_count(0), rows(nullptr), owns_rows(false) {}
    ~PngRowPtrs() override;
    PngRowPtrs(const PngRowPtrs&) = delete;
    PngRowPtrs& operator=(const PngRowPtrs&) = delete;

    bool setup_rows(int width, int height, const void* pixels, int samples_per_pixel, int row_bytes,
                    bool keep_alpha) override;
    unsigned char** get_rows() override { return reinterpret_cast<unsigned char**>(rows); }

    int row_count;
    T** rows;
    bool owns_rows;

private:
    void release();
};

extern template class PngRowPtrs<unsigned char>;
extern template class PngRowPtrs<unsigned short>;
