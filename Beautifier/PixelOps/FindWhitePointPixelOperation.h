// FindWhitePointPixelOperation<T>: the white-point search of a lip or of
// the open mouth (analysis driver, quartic weight). Every pixel of weight
// 0.3 or more proposes the mean colour of the box of max(1, half height / 8)
// pixels around it (cut to the walked extent); a box whose mean's sum
// (blue + green + red) beats the record's score strictly takes the record.
// The record, four ints (blue, green, red, score), comes as the extra
// value (a pointer).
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
};

extern template class FindWhitePointPixelOperation<unsigned char>;
extern template class FindWhitePointPixelOperation<unsigned short>;
