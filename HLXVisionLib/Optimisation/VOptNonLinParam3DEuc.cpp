/*
 * Converts a rigid transform to and from a seven-element vector and maps a matrix gradient onto
 * that vector. Reading and writing the variables both store the quaternion, and inq_gradients
 * works at that stored value, so it relies on one of them having run for the current point.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParam3DEuc.h"

#include "HLXVisionLib/Optimisation/VOptNonLinParam3DRot.h"
#include "HLXVisionLib/Transforms/VTransform3DEuc.h"

namespace HLXVisionLib {

VArray VOptNonLinParam3DEuc::inq_variables()
{
    const VArray v = member->to_quat_trans();
    for (unsigned int i = 0; i < 4; ++i)
        quaternion[i] = v.inq_data_ptr()[i];
    return v;
}

void VOptNonLinParam3DEuc::update(const VArray& variables)
{
    if (variables.inq_no_elements() < 7)
        return;
    const double* v = variables.inq_data_ptr();
    // Keeps the quaternion at the length the minimiser gave it: the Jacobian depends on that
    // length, which a rotation matrix cannot give back.
    for (unsigned int i = 0; i < 4; ++i)
        quaternion[i] = v[i];
    member->set(VArray(v, 7u));
}

VArray VOptNonLinParam3DEuc::inq_gradients()
{
    if (!gradient_set || gradient.inq_no_elements() != 12 || gradient.inq_no_cols() != 4)
        return VArray();
    VArray dR(9, 1), out(7, 1);
    // Row-by-row flattening matches the Jacobian's columns: element (1, 2) goes to 3 * 1 + 2 = 5.
    for (unsigned int i = 0; i < 3; ++i)
        for (unsigned int j = 0; j < 3; ++j)
            dR.inq_data_ptr()[3 * i + j] = gradient.inq_new(i, j);
    const VArray dq = VOptNonLinParam3DRot::rotation_jacobian(quaternion) * dR;
    for (unsigned int a = 0; a < 4; ++a)
        out.inq_data_ptr()[a] = dq.inq_data_ptr()[a];
    for (unsigned int i = 0; i < 3; ++i)
        out.inq_data_ptr()[4 + i] = gradient.inq_new(i, 3);
    return out;
}

void VOptNonLinParam3DEuc::inq_opt_param(void* out)
{
    *static_cast<VTransform3DEuc*>(out) = *member;
}

}  // namespace HLXVisionLib
