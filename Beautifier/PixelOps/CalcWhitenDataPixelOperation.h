// CalcWhitenDataPixelOperation<T>: the sums of B3PixelOps::calc_eye_data
// over one eye (analysis driver, the quartic weight, a sparse walk).
//
// Every visited pixel of weight 0.3 or more is either white of the eye (its
// iris coordinate q = u^2 + v^2 at least 0.81, i.e. outside 0.9 of the iris
// radius) or iris: the white adds its value (max of B, G, R), its square and
// its colour weighted towards bright pixels; the iris adds its value on the
// 8-bit scale weighted towards dark, saturated pixels, and, outside the
// pupil, its colour weighted by saturation. An eye without a usable iris
// (not valid, or axes spanning no area) counts every pixel as white. T is
// the sample type (zpf_bgra8: unsigned char, zpf_bgra16: unsigned short).
#pragma once

#include "Beautifier/PixelOps/EyeWhitenData.h"
#include "Beautifier/PixelOps/PixelOperation.h"

class Iris;

template <class T>
class CalcWhitenDataPixelOperation : public PixelOperation<T, 0, 0>
{
public:
    typedef PixelOperationBase::Extra Extra;

    CalcWhitenDataPixelOperation(const Iris* iris, EyeWhitenData* data) : m_iris(iris), m_data(data) {}

    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

    // The record's sums into finished values (the record was measured in
    // this call): the means of the white and the iris colours, the white's
    // value mean and spread pulled a fifth of the way to 200 and 20 (times
    // 257 in 16 bits), or those defaults and the default white colour
    // (156, 156, 178) when no white pixel was seen; the iris value's mean,
    // or 64 without iris pixels.
    static void s_finish(EyeWhitenData* data);

private:
    const Iris* m_iris;
    EyeWhitenData* m_data;
};

extern template class CalcWhitenDataPixelOperation<unsigned char>;
extern template class CalcWhitenDataPixelOperation<unsigned short>;
