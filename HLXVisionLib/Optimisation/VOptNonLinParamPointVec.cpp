/*
 * Flattens a point list into one column and rebuilds the points from it. The variable count
 * follows the list's current length, so a column or gradient has to be made for the length the
 * list has when it is used.
 */
#include "HLXVisionLib/Optimisation/VOptNonLinParamPointVec.h"

#include "HLXVisionLib/Geometry/VPoint2DVec.h"

namespace HLXVisionLib {

unsigned int VOptNonLinParamPointVec::inq_no_variables() const
{
    return 2 * member->inq_no_points();
}

VArray VOptNonLinParamPointVec::inq_variables()
{
    const unsigned int N = member->inq_no_points();
    if (N == 0)
        return VArray();
    // Points (1, 2) and (3, 4) become 1, 3, 2, 4, so the y of point i sits N places after its x.
    VArray v(2 * N, 1);
    for (unsigned int i = 0; i < N; ++i) {
        v.inq_data_ptr()[i] = member->inq(i).x;
        v.inq_data_ptr()[N + i] = member->inq(i).y;
    }
    return v;
}

void VOptNonLinParamPointVec::update(const VArray& variables)
{
    const unsigned int N = member->inq_no_points();
    // A column that is too short leaves all points as they were, since the y half would be read
    // past its end.
    if (variables.inq_no_elements() < 2 * N)
        return;
    for (unsigned int i = 0; i < N; ++i)
        member->inq(i) = VPoint2D(variables.inq_data_ptr()[i], variables.inq_data_ptr()[N + i]);
}

VArray VOptNonLinParamPointVec::inq_gradients()
{
    const unsigned int n = inq_no_variables();
    if (!gradient_set || n == 0 || gradient.inq_no_elements() < n)
        return VArray();
    return VArray(gradient.inq_data_ptr(), n);
}

void VOptNonLinParamPointVec::inq_opt_param(void* out)
{
    VPoint2DVec* target = static_cast<VPoint2DVec*>(out);
    if (target != member)
        *target = *member;
}

}  // namespace HLXVisionLib
