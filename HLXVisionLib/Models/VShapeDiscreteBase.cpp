/*
 * Trains the mean shape, completes partial shapes and runs the alternating fit for priors that
 * pick one candidate per point. train_mean_shape stores the mean and hands back the aligned array
 * for a derived class to learn from. fit first asks model_ready, then calls solve once per
 * iteration. Points, similarity and chosen states feed each other in that loop, while maps and
 * mean_shape stay fixed throughout it.
 */
#include "HLXVisionLib/Models/VShapeDiscreteBase.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VConfidenceMapBase.h"

#include <cstdio>
#include <utility>

namespace HLXVisionLib {

VShapeDiscreteBase::VShapeDiscreteBase() = default;

VShapeDiscreteBase::~VShapeDiscreteBase() = default;

VXmlNode VShapeDiscreteBase::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, inq_sub_component_name());
    node.add_property("shape_data_ratio", shape_data_ratio);
    node.add_property("no_shape_fit_iterations", no_shape_fit_iterations);
    return node;
}

bool VShapeDiscreteBase::read_config_from_xml(const VXmlNode& node)
{
    // The results are ignored, so a settings element lacking either property still reads
    // successfully.
    node.inq_prop_val("shape_data_ratio", &shape_data_ratio);
    node.inq_prop_val("no_shape_fit_iterations", &no_shape_fit_iterations);
    return true;
}

void VShapeDiscreteBase::copy_config(VShapeBase* other)
{
    VShapeDiscreteBase* o = dynamic_cast<VShapeDiscreteBase*>(other);
    // A null pointer fails the cast, so the name is asked only of a real object; comparing names
    // also refuses a different kind that shares this base.
    if (o == nullptr || other->inq_sub_component_name() != inq_sub_component_name()) {
        VWarn(inq_sub_component_name() + VString("::copy_config -- the pointer is not valid\n"));
        return;
    }
    shape_data_ratio = o->shape_data_ratio;
    no_shape_fit_iterations = o->no_shape_fit_iterations;
}

bool VShapeDiscreteBase::train_mean_shape(const VArray& data, VArray* aligned)
{
    if (data.inq_no_elements() == 0)
        return false;
    if (data.inq_no_rows() % 2 != 0 || data.inq_no_dims() > 2) {
        VWarn(inq_sub_component_name() + VString("::train -- the training array needs two rows per point\n"));
        return false;
    }
    aligner.train(VArray(data));
    *aligned = aligner.align(data);
    if (aligned->inq_no_rows() != data.inq_no_rows() || aligned->inq_no_cols() != data.inq_no_cols())
        return false;
    mean_shape = row_means(*aligned);
    return true;
}

bool VShapeDiscreteBase::read_mean_and_side(const VXmlNode& node, VPoint2DVec* mean, VString* side)
{
    return node.inq_prop_val("mean_shape", mean) && node.inq_prop_val("src", side);
}

VString VShapeDiscreteBase::side_file_path(const VString& path)
{
    // For example models/face.xml becomes models/face.bin and then models/face_probs.bin.
    return path.inq_replace_extension("bin").inq_insert_before_extension("_probs");
}

VPoint2DVec VShapeDiscreteBase::predict(const VPoint2DVec& partial)
{
    const VString who = inq_sub_component_name() + VString("::predict");
    if (!partial_matches(partial, mean_shape.inq_no_points(), who.to_std_string().c_str()))
        return VPoint2DVec();
    VTransform2DSim to_mean;
    return complete_from_mean(partial, mean_shape, &to_mean);
}

VPoint2DVec VShapeDiscreteBase::fit(std::vector<VConfidenceMapBase*> list)
{
    const unsigned int n = mean_shape.inq_no_points();
    const std::string who = (inq_sub_component_name() + VString("::fit")).to_std_string();
    if (!maps_match(list, n, who.c_str()) || !maps_have_estimates(list, who.c_str()) || !model_ready())
        return VPoint2DVec();
    maps = std::move(list);
    VPoint2DVec current;
    // The first similarity is fitted to each map's strongest position, before any estimate is
    // chosen.
    for (const VConfidenceMapBase* m : maps)
        current.push_back(m->inq_max_position());
    VPoint2DVec result;
    double best = -1e30;
    bool improved = true;
    for (int iteration = 0; iteration < no_shape_fit_iterations && improved; ++iteration) {
        std::vector<unsigned int> states;
        double before = 0, after = 0;
        // A failed solve or a state list of the wrong length ends the fit but keeps the best
        // points found so far.
        if (!solve(VTransform2DSim(current, mean_shape), &states, &before, &after) || states.size() != n)
            break;
        std::printf("Log prob before = %f, after = %f\n", before, after);
        for (unsigned int k = 0; k < n; ++k)
            current[k] = maps[k]->inq_estimate_position(states[k]);
        // With values -12, -10 and -10 the third pass does not beat the second, so the second's
        // points are returned; a NaN also ends the loop here.
        if (after > best) {
            best = after;
            result = current;
        } else {
            improved = false;
        }
    }
    return result;
}

}  // namespace HLXVisionLib
