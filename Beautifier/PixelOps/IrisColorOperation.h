// IrisColorOperation<T>: recolours one iris (colour driver, quartic
// weight): f = the iris ring weight (Iris::inq_in_iris) times the strength
// and the walk's weight, times the mask's protect factor; the pixel keeps
// its value max(B, G, R) and takes the target colour's hue and saturation:
// target_c = floor(colour_c value / max), reached fully when f >= 1, else
// c + (target_c - c) f rounded with halves down.
//
// s_target_colour turns a colour position, saturation and depth into the
// target: a hue and base chroma along a path of iris colours (blue-grey,
// green, hazel, brown), the chroma raised by half the saturation, as an HSV
// colour of value 1.
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"

class Iris;

template <class T>
class IrisColorOperation : public PixelOperation<T, 3, 0>
{
public:
    typedef PixelOperationBase::Extra Extra;

    // colour: blue, green, red in 0 .. max. The caller gives a usable iris.
    IrisColorOperation(const Iris* iris, double strength, const int colour[3], const ZGeneralPixelMap* mask)
        : m_iris(iris), m_strength(strength), m_colour{colour[0], colour[1], colour[2]}, m_mask(mask)
    {
    }

    // The target of colour position p and saturation s: blue, green, red as
    // trunc(ceil(v max - 0.5)). Hue h and chroma c = b + 0.5 s, b from p.
    static void s_target_colour(double p, double s, int max, int out[3]);
    // The hue and base chroma of a colour position.
    static void s_hue_and_chroma(double p, double* hue, double* base_chroma);

    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

private:
    const Iris* m_iris;
    double m_strength;
    int m_colour[3];
    const ZGeneralPixelMap* m_mask;
};

extern template class IrisColorOperation<unsigned char>;
extern template class IrisColorOperation<unsigned short>;
