/*
 * Runs the similarity kind on the base's table code; the tables depend on the input side alone, so
 * transform() rebuilds them only when the flag is down.
 */
#include "HLXVisionLib/Transforms/VTransform2DMLSSim.h"

namespace HLXVisionLib {

VTransform2DMLSSim::~VTransform2DMLSSim() = default;

bool VTransform2DMLSSim::preprocess()
{
    return build_rotation_tables("VTransform2DMLSSim", true, &a11, &a12, &a21, &a22);
}

const std::vector<VPoint2D>* VTransform2DMLSSim::transform()
{
    if (!control_points_match("VTransform2DMLSSim"))
        return nullptr;
    if (!preprocessed_flag && !preprocess()) {
        // A failed build counts as a failure only when there were points to move.
        if (!input_mesh_points.empty())
            return nullptr;
        output_mesh_points.clear();
        return &output_mesh_points;
    }
    // With false, F_i keeps its length, which carries the local scale.
    return evaluate_rotation_tables("VTransform2DMLSSim", false, a11, a12, a21, a22);
}

QString VTransform2DMLSSim::inq_warp_details() const
{
    return QString("Method:  Similarity Moving Least Squares\n") + VTransform2DMLSBase::inq_warp_details();
}

void VTransform2DMLSSim::clear_up()
{
    for (std::vector<double>* t : {&a11, &a12, &a21, &a22}) {
        t->clear();
        t->shrink_to_fit();
    }
    // The flag must fall with the tables, or transform() would skip the rebuild.
    preprocessed_flag = false;
}

}  // namespace HLXVisionLib
