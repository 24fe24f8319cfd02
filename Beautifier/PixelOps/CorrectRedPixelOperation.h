// CorrectRedPixelOperation<T>: red-eye removal of one eye (colour driver,
// quartic weight): within sqrt(2) pupil radii of the iris centre
// (r = q / (2 pupil ratio^2) < 1) the pixel goes towards the dark neutral
// grey floor(4 min(B, G, R) / 5) by (1 - r^2) w, fully at the pupil centre.
// The caller gives a usable iris (it skips the eye otherwise).
#pragma once

#include "Beautifier/PixelOps/PixelOperation.h"

class Iris;

template <class T>
class CorrectRedPixelOperation : public PixelOperation<T, 3, 0>
{
public:
    typedef PixelOperationBase::Extra Extra;

    explicit CorrectRedPixelOperation(const Iris* iris) : m_iris(iris) {}

    void process_pixel(double w, double end_weight, double p0, double p1, ZGeneralPixelMap* map, int x, int y,
                       int cx, int cy, int half_height, Extra extra, int xa, int xb, int ya, int yb) override;

private:
    const Iris* m_iris;
};

extern template class CorrectRedPixelOperation<unsigned char>;
extern template class CorrectRedPixelOperation<unsigned short>;
