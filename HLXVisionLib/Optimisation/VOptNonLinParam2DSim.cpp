/*
 * Reads a 2D similarity transform out as a four-element vector, rebuilds it from such a vector and
 * brings a handed-over gradient into the same layout. The matrix form of the gradient is mapped
 * using the member's current angle and scale, so update must already have written the values at
 * which the gradient was taken.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParam2DSim.h"

#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <cmath>

namespace HLXVisionLib {

VArray VOptNonLinParam2DSim::inq_variables()
{
    const double v[4] = {member->angle, member->scale, member->x_offset, member->y_offset};
    return VArray(v, 4u);
}

void VOptNonLinParam2DSim::update(const VArray& variables)
{
    if (variables.inq_no_elements() < 4)
        return;
    const double* v = variables.inq_data_ptr();
    *member = VTransform2DSim(v[0], v[1], v[2], v[3]);
}

VArray VOptNonLinParam2DSim::inq_gradients()
{
    if (!gradient_set)
        return VArray();
    if (gradient.inq_no_elements() == 4)
        return VArray(gradient.inq_data_ptr(), 4u);
    // Of a longer gradient only the first six values count; a shorter one, unless it has four,
    // gives an empty array.
    if (gradient.inq_no_elements() < 6)
        return VArray();
    const double t = member->angle, s = member->scale;
    const double c = std::cos(t), n = std::sin(t);
    // Rows are variables, columns matrix elements. At angle 0 and scale 2, g = (1, 0, 0, 0, 1, 0)
    // gives 0 for the angle and 1 + 1 = 2 for the scale.
    const double J[4][6] = {{-s * n, -s * c, 0, s * c, -s * n, 0},
                            {c, -n, 0, n, c, 0},
                            {0, 0, 1, 0, 0, 0},
                            {0, 0, 0, 0, 0, 1}};
    const double* g = gradient.inq_data_ptr();
    VArray out(4, 1);
    for (int r = 0; r < 4; ++r) {
        double sum = 0.0;
        for (int k = 0; k < 6; ++k)
            sum += J[r][k] * g[k];
        out.inq_data_ptr()[r] = sum;
    }
    return out;
}

void VOptNonLinParam2DSim::inq_opt_param(void* out)
{
    VTransform2DSim* target = static_cast<VTransform2DSim*>(out);
    if (target != member)
        target->set(member->angle, member->scale, member->x_offset, member->y_offset);
}

}  // namespace HLXVisionLib
