/*
 * Builds the rotation by one of two formulas, chosen by the dot product of the unit inputs. Away
 * from the extremes a closed form uses the cross product; near them, where that product vanishes,
 * two reflections are combined. The matrix entry point normalises its own copies, has the array
 * version fill a local 3 x 3 and copies that out.
 */
#include "HLXVisionLib/Arrays/VFromToRotation.h"

#include <cmath>

namespace HLXVisionLib {

void fromToRotation(const double from[3], const double to[3], double mtx[3][3])
{
    const double e = from[0] * to[0] + from[1] * to[1] + from[2] * to[2];
    if (std::fabs(e) > 0.999999) {
        // Nearly parallel or opposite: reflect twice through the coordinate
        // axis of the smallest component of from (ties to the later axis).
        double x[3] = {0, 0, 0};
        // The smallest component of a unit vector is at most 0.577 in size, so x stays clear of
        // from and to, and neither divisor below can be zero.
        const double ax = std::fabs(from[0]), ay = std::fabs(from[1]), az = std::fabs(from[2]);
        if (ax < ay)
            x[ax < az ? 0 : 2] = 1;
        else
            x[ay < az ? 1 : 2] = 1;
        double u[3], v[3];
        for (int i = 0; i < 3; ++i) {
            u[i] = x[i] - from[i];
            v[i] = x[i] - to[i];
        }
        const double c1 = 2.0 / (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        const double c2 = 2.0 / (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // The matrix is the product of two reflections, from to x and then x to to. With from (0,
        // 0, 1) and to (0, 0, -1), c3 is 0 and the result is diag(1, -1, -1), a half turn.
        const double c3 = c1 * c2 * (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                mtx[i][j] = -c1 * u[i] * u[j] - c2 * v[i] * v[j] + c3 * v[i] * u[j];
            mtx[i][i] += 1.0;
        }
        return;
    }
    const double v[3] = {from[1] * to[2] - from[2] * to[1], from[2] * to[0] - from[0] * to[2],
                         from[0] * to[1] - from[1] * to[0]};
    // Equals 1 / (1 + e), since |v|^2 = 1 - e^2. Turning x to y gives e = 0, v = (0, 0, 1) and h =
    // 1.
    const double h = (1.0 - e) / (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double hvx = h * v[0], hvz = h * v[2];
    const double hvxy = hvx * v[1], hvxz = hvx * v[2], hvyz = hvz * v[1];
    mtx[0][0] = e + hvx * v[0];
    mtx[0][1] = hvxy - v[2];
    mtx[0][2] = hvxz + v[1];
    mtx[1][0] = hvxy + v[2];
    mtx[1][1] = e + h * v[1] * v[1];
    mtx[1][2] = hvyz - v[0];
    mtx[2][0] = hvxz - v[1];
    mtx[2][1] = hvyz + v[0];
    mtx[2][2] = e + hvz * v[2];
}

ZMatrix create_rotation_matrix(ZVector3 from, ZVector3 to)
{
    from.normalise();
    to.normalise();
    const double f[3] = {from.x, from.y, from.z};
    const double t[3] = {to.x, to.y, to.z};
    double mtx[3][3];
    fromToRotation(f, t, mtx);
    ZMatrix r(3, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r(i, j) = mtx[i][j];
    return r;
}

}  // namespace HLXVisionLib
