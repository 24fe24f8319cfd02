// FindWhitePointPixelOperation<T>: the white-point search of a lip or of
// the open mouth (analysis driver, quartic weight). Every pixel of weight
// 0.3 or more proposes the mean colour of the box of max(1, half height / 8)
// pixels around it (cut to the walked extent); a box whose mean's sum
// (blue + green + red) beats the record's score strictly takes the record.
// The record, four ints (blue, green, red, score), comes as the extra
// value (a pointer).
//
// The box sums are carried from one visited pixel to the next along the
// walk (rows or columns that enter the box are added, those that leave it
// taken away), so a pixel costs two box edges instead of a whole box; the
// sums are exact integers, the means those of the box itself. One object
// reads one map as it stands: a map changed between walks needs a fresh
// object.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"

template <class T>
class FindWhitePointPixelOperation : public PixelOperation<T, 0, 0>
{
public:
    typedef PixelOperationBase::Extra Extra;

    static Extra s_record(int* record) { return reinterpret_cast<Extra>(record); }

    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

private:
    // Adds (sign 1) or takes away (-1) the pixels of columns c0..c1, rows
    // r0..r1 (inclusive).
    void add_block(const ZGeneralPixelMap* map, long long c0, long long c1, long long r0, long long r1, int sign);

    const ZGeneralPixelMap* m_map = nullptr;
    bool m_has_box = false;
    long long m_box[4] = {0, 0, 0, 0};  // c0, c1, r0, r1 of the summed box
    long long m_sum[3] = {0, 0, 0};
};

extern template class FindWhitePointPixelOperation<unsigned char>;
extern template class FindWhitePointPixelOperation<unsigned short>;
