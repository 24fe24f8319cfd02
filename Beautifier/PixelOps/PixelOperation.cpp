/*
 * Gives functors without their own apply_region the shared walk, which reaches process_pixel
 * through the base type.
 */
#include "Beautifier/PixelOps/PixelOperation_walk.h"

template <class T, int N, int M>
void PixelOperation<T, N, M>::apply_region(ZGeneralPixelMap* map, int x0, int y0, int x1, int y1, double p0,
                                           double p1, const ZVector& points, const int* const curves[2], int n,
                                           Extra extra, int step_divisor)
{
    s_walk(*this, map, x0, y0, x1, y1, p0, p1, points, curves, n, extra, step_divisor);
}

// A functor on another combination of T, N and M needs its own line here, or apply_region is
// undefined at link time.
template class PixelOperation<unsigned char, 0, 0>;
template class PixelOperation<unsigned short, 0, 0>;
template class PixelOperation<unsigned char, 1, 0>;
template class PixelOperation<unsigned char, 1, 1>;
template class PixelOperation<unsigned char, 1, 2>;
template class PixelOperation<unsigned char, 3, 0>;
template class PixelOperation<unsigned short, 3, 0>;
