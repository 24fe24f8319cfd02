#include "ZLibrary/Image/PngRowPtrs.h"

#include <cstddef>

template <class T>
PngRowPtrs<T>::~PngRowPtrs()
{
    release();
}

template <class T>
void PngRowPtrs<T>::release()
{
    if (rows && owns_rows)
        for (int i = 0; i < row_count; ++i)
            delete[] rows[i];
    delete[] rows;
    rows = nullptr;
    row_count = 0;
    owns_rows = false;
}

template <class T>
bool PngRowPtrs<T>::setup_rows(int width, int height, const void* pixels, int samples_per_pixel,
                               int row_bytes, bool keep_alpha)
{
    release();
    if (width < 0 || height < 0)
        return false;
    row_count = height;
    rows = new T*[size_t(height)]();
    const unsigned char* base = static_cast<const unsigned char*>(pixels);
    if (samples_per_pixel == 1 || (samples_per_pixel == 4 && keep_alpha)) {
        owns_rows = false;
        for (int i = 0; i < height; ++i)
            rows[i] = reinterpret_cast<T*>(const_cast<unsigned char*>(
                base + std::ptrdiff_t(row_bytes) * (height - 1 - i)));
        return true;
    }
    if (samples_per_pixel == 4) {
        owns_rows = true;
        for (int i = 0; i < height; ++i) {
            rows[i] = new T[size_t(width) * 3];
            const T* src = reinterpret_cast<const T*>(base + std::ptrdiff_t(row_bytes) * (height - 1 - i));
            T* dst = rows[i];
            for (int x = 0; x < width; ++x) {
                dst[3 * x] = src[4 * x];
                dst[3 * x + 1] = src[4 * x + 1];
                dst[3 * x + 2] = src[4 * x + 2];
            }
        }
        return true;
    }
    return false;
}

template class PngRowPtrs<unsigned char>;
template class PngRowPtrs<unsigned short>;
