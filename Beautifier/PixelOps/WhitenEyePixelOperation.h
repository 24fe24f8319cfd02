// WhitenEyePixelOperation<T>: the eye whitening of one eye over its contour
// (colour driver, signed weight profile: -1 at the lower lid, +1 at the
// upper lid of a level eye), p0 the gradient colour strength, p1 the
// tolerance.
//
// A pixel darker than the bright threshold T (D = max(0, 3 T - (B + G + R)))
// counts less; the shape factor g keeps the iris (q < 1) unchanged and
// fades towards the lids and ends, or is the weight itself for an eye
// without a usable iris. The pixel is pulled towards grey at its own value
// by f1 = min(1, strength f0), then towards the eye gradient colour (white
// in the middle, reddish towards the corners, scaled by Sc and Se) by
// f2 = colour strength f0 within half the eye's length of the contour's
// centre; a mask sample m protects by (max - m) / max.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"

class Iris;
struct EyeWhitenData;

template <class T>
class WhitenEyePixelOperation : public PixelOperation<T, 3, 0>
{
public:
    typedef PixelOperationBase::Extra Extra;

    // The eye gradient table, rows of red, green, blue.
    static const int s_gradient[3][3];

    // iris: used only when usable; mask may be null. length: the eye's
    // corner distance L; threshold T; centre and edge scales Sc, Se.
    WhitenEyePixelOperation(const Iris* iris, const ZGeneralPixelMap* mask, double strength, int length,
                            int threshold, double centre_scale, double edge_scale);

    int inq_weight_profile() const override { return 1; }
    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

private:
    const Iris* m_iris;
    const ZGeneralPixelMap* m_mask;
    double m_strength;
    int m_length;
    int m_threshold;
    double m_centre_scale;
    double m_edge_scale;
};

extern template class WhitenEyePixelOperation<unsigned char>;
extern template class WhitenEyePixelOperation<unsigned short>;
