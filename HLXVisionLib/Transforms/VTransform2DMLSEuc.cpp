/*
 * Runs the rigid kind on the base's table code: transform() checks the control points, rebuilds
 * the four tables when they are stale and evaluates them.
 */
#include "HLXVisionLib/Transforms/VTransform2DMLSEuc.h"

namespace HLXVisionLib {

VTransform2DMLSEuc::~VTransform2DMLSEuc() = default;

bool VTransform2DMLSEuc::preprocess()
{
    return build_rotation_tables("VTransform2DMLSEuc", false, &a11, &a12, &a21, &a22);
}

const std::vector<VPoint2D>* VTransform2DMLSEuc::transform()
{
    if (!control_points_match("VTransform2DMLSEuc"))
        return nullptr;
    if (!preprocessed_flag && !preprocess()) {
        // With an empty mesh preprocess() fails too, but that is no error: an empty list goes back
        // instead of null.
        if (!input_mesh_points.empty())
            return nullptr;
        output_mesh_points.clear();
        return &output_mesh_points;
    }
    return evaluate_rotation_tables("VTransform2DMLSEuc", true, a11, a12, a21, a22);
}

QString VTransform2DMLSEuc::inq_warp_details() const
{
    return QString("Method:  Euclidean Moving Least Squares\n") + VTransform2DMLSBase::inq_warp_details();
}

void VTransform2DMLSEuc::clear_up()
{
    for (std::vector<double>* t : {&a11, &a12, &a21, &a22}) {
        t->clear();
        t->shrink_to_fit();
    }
    // Otherwise the next transform() would evaluate emptied tables.
    preprocessed_flag = false;
}

}  // namespace HLXVisionLib
