/*
 * Builds the result one column at a time: a copy of the input column loses its projections on the
 * finished columns of q, then is normalised and stored for later columns to use.
 */
#include "ZLibrary/Geometry/ZOrthonormalize.h"

#include <cmath>

#include "ZLibrary/Core/ZProgramErrorOutput.h"
#include "ZLibrary/Core/ZUString.h"
#include "ZLibrary/Geometry/ZMatrix.h"
#include "ZLibrary/Geometry/ZVector.h"

ZMatrix ZOrthonormalize::compute(ZMatrix const& a)
{
    int rows = a.inq_rows();
    int cols = a.inq_cols();
    ZMatrix q(rows, cols);
    bool warned = false;
    for (int i = 0; i < cols; ++i) {
        ZVector ai = a.inq_col(i);
        ZVector v(ai);
        for (int j = 0; j < i; ++j) {
            ZVector qj = q.inq_col(j);
            double c = qj.inq_dot_product(ai);
            v.add_scaled(-c, qj);
        }
        double len = v.length();
        // The negated comparison also catches NaN, so no division by an unusable length takes
        // place.
        if (!(len > 0.0) || !std::isfinite(len)) {
            if (!warned)
                ZProgramErrorOutput::do_warn(ZUString("Orthonormalising a column of length zero."),
                                             "ZOrthonormalize", 31);
            warned = true;
            continue;
        }
        v /= len;
        q.set_col(i, v);
    }
    return q;
}
