/*
 * Learns a Gaussian for each row of the aligned shapes and fits points by running one local
 * optimisation per start and keeping the cheapest. The similarity field links the steps: predict
 * writes the image-to-model transform into it, optimise_from copies it as its starting value, and
 * compute_cost_function overwrites it with the optimiser's current one. A predict call therefore
 * has to come directly before each optimise_from. maps keeps the borrowed pointers of the last
 * accepted fit for fit_from.
 */
#include "HLXVisionLib/Models/VShapeIndependent.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VConfidenceMapBase.h"

#include <cmath>
#include <utility>

namespace HLXVisionLib {

VShapeIndependent::VShapeIndependent() = default;

VShapeIndependent::~VShapeIndependent() = default;

VXmlNode VShapeIndependent::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VShapeIndependent");
    node.add_property("shape_data_ratio", shape_data_ratio);
    return node;
}

bool VShapeIndependent::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("shape_data_ratio", &shape_data_ratio);
    return true;
}

VXmlNode VShapeIndependent::write_params_to_xml(VXmlDoc& doc, VString)
{
    VXmlNode node(doc, "VShapeIndependentParams");
    node.add_property("prob_dists", point_models, doc);
    return node;
}

bool VShapeIndependent::read_params_from_xml(const VXmlNode& node)
{
    std::vector<VProbModelGauss> models;
    node.inq_prop_val("prob_dists", &models);
    point_models = std::move(models);
    // Two models make a point, so 10 models give 5 points.
    no_points = static_cast<int>(point_models.size() / 2);
    return true;
}

bool VShapeIndependent::train(const VArray& data)
{
    if (data.inq_no_elements() == 0)
        return false;
    if (data.inq_no_rows() % 2 != 0 || data.inq_no_dims() > 2) {
        VWarn("VShapeIndependent::train -- the training array needs two rows per point\n");
        return false;
    }
    aligner.train(VArray(data));
    const VArray aligned = aligner.align(data);
    // The old models are cleared only after this check, so a failed alignment keeps them.
    if (aligned.inq_no_rows() != data.inq_no_rows() || aligned.inq_no_cols() != data.inq_no_cols())
        return false;
    const unsigned int rows = aligned.inq_no_rows(), cols = aligned.inq_no_cols();
    point_models.clear();
    for (unsigned int r = 0; r < rows; ++r) {
        VArray row(1, cols);
        for (unsigned int c = 0; c < cols; ++c)
            row.inq_data_ptr()[c] = aligned.inq_data_ptr()[static_cast<size_t>(r) * cols + c];
        VProbModelGauss g;
        g.fit_ml(row);
        point_models.push_back(g);
    }
    no_points = static_cast<int>(rows / 2);
    return true;
}

VPoint2DVec VShapeIndependent::inq_mean_positions() const
{
    VPoint2DVec out;
    if (point_models.size() < 2)
        return out;
    // The k + 1 bound leaves out an odd last model, which has no partner: 5 models give 2 points.
    for (size_t k = 0; k + 1 < point_models.size(); k += 2)
        out.push_back(VPoint2D(point_models[k].inq_mean(), point_models[k + 1].inq_mean(), true));
    return out;
}

VPoint2DVec VShapeIndependent::predict(const VPoint2DVec& partial)
{
    const VPoint2DVec mean = inq_mean_positions();
    if (!partial_matches(partial, mean.inq_no_points(), "VShapeIndependent::predict"))
        return VPoint2DVec();
    return complete_from_mean(partial, mean, &similarity);
}

VPoint2DVec VShapeIndependent::predict(VPoint2DVec partial, int i, int j)
{
    const VPoint2DVec mean = inq_mean_positions();
    if (!partial_matches(partial, mean.inq_no_points(), "VShapeIndependent::predict"))
        return VPoint2DVec();
    return place_mean_on_pair(std::move(partial), mean, i, j, &similarity);
}

// Parameters 0 and 1 are the similarity and the points, in the order optimise_from adds them.
// Confidences are looked up at p in the image, densities at q in the model frame. Two points with
// confidence 0.5 each and a ratio of 0 cost -2 log 0.5, about 1.39.
double VShapeIndependent::compute_cost_function()
{
    inq_opt_param(0, &similarity);
    VPoint2DVec p;
    inq_opt_param(1, &p);
    const VPoint2DVec q = similarity.apply(p);
    const unsigned int n = p.inq_no_points();
    // The best cost in fit starts at the same 1e20 and changes only for a lower one, so a run that
    // ends here cannot win.
    if (n > maps.size() || 2 * static_cast<size_t>(n) > point_models.size())
        return 1e20;
    const double r = shape_data_ratio;
    double total = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        total += std::log(maps[i]->inq_confidence(p[i])) + r * point_models[2 * i].inq_log_prob(q[i].x) +
                 r * point_models[2 * i + 1].inq_log_prob(q[i].y);
    return -total;
}

VPoint2DVec VShapeIndependent::optimise_from(const VPoint2DVec& start, double* cost)
{
    initialise(500, -1);
    fd_step = 1e-10;
    // The optimiser works on a copy because compute_cost_function writes to the field itself
    // during the run.
    VTransform2DSim T = similarity;
    VPoint2DVec current = start;
    add_parameter(&T);
    add_parameter(&current);
    compute_cost_function();
    optimise();
    *cost = compute_cost_function();
    return current;
}

VPoint2DVec VShapeIndependent::fit(std::vector<VConfidenceMapBase*> list)
{
    // Both are reset before any check, so a refused fit leaves neither an old cost nor old maps
    // for fit_from.
    fit_cost = 1e20;
    maps.clear();
    if (list.size() < 2) {
        VWarn("VShapeIndependent::fit -- need at least two confidence maps to fit\n");
        return VPoint2DVec();
    }
    if (!maps_match(list, inq_mean_positions().inq_no_points(), "VShapeIndependent::fit"))
        return VPoint2DVec();
    const int n = static_cast<int>(list.size());
    VPoint2DVec initial;
    for (VConfidenceMapBase* m : list)
        initial.push_back(m->inq_max_position());
    maps = std::move(list);

    VPoint2DVec best = initial;
    double best_cost = 1e20;
    // A start of another length, such as the empty list of a refused predict, is skipped.
    const auto run = [&](const VPoint2DVec& start) {
        if (static_cast<int>(start.inq_no_points()) != n)
            return;
        double c = 0.0;
        VPoint2DVec current = optimise_from(start, &c);
        if (c < best_cost) {
            best_cost = c;
            best = std::move(current);
        }
    };
    // predict is evaluated as the argument of run, so similarity already belongs to the start when
    // optimise_from copies it. With 5 maps there are 1 + 10 + 5 = 16 starts, with 3 maps 1 + 3 =
    // 4.
    run(predict(initial));
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            run(predict(initial, i, j));
    // All maxima but one, for each map in turn: starts that one wrong
    // maximum does not pull (with three maps these are the pair starts).
    if (n > 3)
        for (unsigned int k = 0; k < static_cast<unsigned int>(n); ++k) {
            VPoint2DVec partial = initial;
            partial[k].set_flag = false;
            run(predict(partial));
        }
    for (unsigned int k = 0; k < best.inq_no_points(); ++k)
        best[k] = VPoint2D(best[k].x, best[k].y, true);
    fit_cost = best_cost;
    return best;
}

VPoint2DVec VShapeIndependent::fit_from(const VPoint2DVec& start, double* cost)
{
    const unsigned int n = inq_mean_positions().inq_no_points();
    if (n == 0 || maps.size() != n) {
        VWarn("VShapeIndependent::fit_from -- there are no maps of a fit to optimise on\n");
        return VPoint2DVec();
    }
    // Needed even when every point of start is set, since it also sets the similarity that
    // optimise_from begins with.
    const VPoint2DVec completed = predict(start);
    if (completed.inq_no_points() != n)
        return VPoint2DVec();
    double c = 0.0;
    // fit_cost is left alone, so it keeps describing the shape of the last fit.
    VPoint2DVec out = optimise_from(completed, &c);
    for (unsigned int k = 0; k < out.inq_no_points(); ++k)
        out[k] = VPoint2D(out[k].x, out[k].y, true);
    if (cost)
        *cost = c;
    return out;
}

void VShapeIndependent::copy_config(VShapeBase* other)
{
    VShapeIndependent* o = dynamic_cast<VShapeIndependent*>(other);
    // dynamic_cast turns a null pointer into null, so the first test also guards the name call
    // after it.
    if (o == nullptr || other->inq_sub_component_name() != "VShapeIndependent") {
        VWarn("VShapeIndependent::copy_config -- the pointer is not valid\n");
        return;
    }
    shape_data_ratio = o->shape_data_ratio;
}

}  // namespace HLXVisionLib
