// The 3 x 3 rotation that turns one direction into another (Moller and
// Hughes, 1999).
#pragma once

#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector3.h"

namespace HLXVisionLib {

// mtx (row-major, mtx[i][j] row i column j) with mtx * from = to, for unit
// vectors from and to.
void fromToRotation(const double from[3], const double to[3], double mtx[3][3]);
// The same for any two non-zero vectors (normalised first); a zero vector
// throws the core library's ZException "ZMATH".
ZMatrix create_rotation_matrix(ZVector3 from, ZVector3 to);

}  // namespace HLXVisionLib
