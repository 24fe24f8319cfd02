#include "HLXVisionLib/Models/VShapeChain.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VConfidenceMapBase.h"
#include "HLXVisionLib/Models/VFactorGraph.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace HLXVisionLib {

namespace {

// Each row of log values shifted by its log-sum-exp (the log of the row
// divided by its sum); a row without a finite entry stays as it is.
void normalise_log_rows(VArray* a)
{
    const unsigned int rows = a->inq_no_rows(), cols = a->inq_no_cols();
    for (unsigned int r = 0; r < rows; ++r) {
        double* row = a->inq_data_ptr() + static_cast<size_t>(r) * cols;
        double top = -std::numeric_limits<double>::infinity();
        for (unsigned int c = 0; c < cols; ++c)
            top = std::max(top, row[c]);
        if (!std::isfinite(top))
            continue;
        double sum = 0.0;
        for (unsigned int c = 0; c < cols; ++c)
            sum += std::exp(row[c] - top);
        const double shift = top + std::log(sum);
        for (unsigned int c = 0; c < cols; ++c)
            row[c] -= shift;
    }
}

}  // namespace

VShapeChain::VShapeChain() = default;

VShapeChain::~VShapeChain() = default;

VXmlNode VShapeChain::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VShapeChain");
    node.add_property("shape_data_ratio", shape_data_ratio);
    node.add_property("no_shape_fit_iterations", no_shape_fit_iterations);
    return node;
}

bool VShapeChain::read_config_from_xml(const VXmlNode& node)
{
    node.inq_prop_val("shape_data_ratio", &shape_data_ratio);
    node.inq_prop_val("no_shape_fit_iterations", &no_shape_fit_iterations);
    return true;
}

VXmlNode VShapeChain::write_params_to_xml(VXmlDoc& doc, VString path)
{
    const VString side = path.inq_replace_extension("bin").inq_insert_before_extension("_probs");
    VXmlNode node(doc, "VShapeChainParams");
    node.add_property("mean_shape", mean_shape, doc);
    node.add_property("src", side);
    if (!write_side_file(side, [this](VFile& file) { return file.write(pair_models); }))
        VWarn(VString("VShapeChain::write_params_to_xml -- cannot write ") + side + VString("\n"));
    return node;
}

bool VShapeChain::read_params_from_xml(const VXmlNode& node)
{
    VPoint2DVec mean;
    VString side;
    if (!node.inq_prop_val("mean_shape", &mean) || !node.inq_prop_val("src", &side))
        return false;
    VFile file(side, VFile::READ);
    std::vector<VProbModelMVarGauss> pairs;
    if (!file.read(&pairs))
        return false;
    const size_t n = mean.inq_no_points();
    if (pairs.size() != (n > 0 ? n - 1 : 0)) {
        VWarn("VShapeChain::read_params_from_xml -- the pair models do not fit the mean shape\n");
        return false;
    }
    for (const VProbModelMVarGauss& g : pairs)
        if (g.inq_no_dims() != 4) {
            VWarn("VShapeChain::read_params_from_xml -- the pair models do not fit the mean shape\n");
            return false;
        }
    mean_shape = mean;
    pair_models = std::move(pairs);
    no_points = static_cast<int>(n);
    return true;
}

bool VShapeChain::train(const VArray& data)
{
    if (data.inq_no_elements() == 0)
        return false;
    if (data.inq_no_rows() % 2 != 0 || data.inq_no_dims() > 2) {
        VWarn("VShapeChain::train -- the training array needs two rows per point\n");
        return false;
    }
    aligner.train(VArray(data));
    const VArray aligned = aligner.align(data);
    if (aligned.inq_no_rows() != data.inq_no_rows() || aligned.inq_no_cols() != data.inq_no_cols())
        return false;
    const unsigned int n = aligned.inq_no_rows() / 2;
    mean_shape = row_means(aligned);
    pair_models.clear();
    for (unsigned int k = 0; k + 1 < n; ++k)
        pair_models.push_back(fit_pair_model(aligned, k, k + 1));
    no_points = static_cast<int>(n);
    return true;
}

VPoint2DVec VShapeChain::predict(const VPoint2DVec& partial)
{
    if (!partial_matches(partial, mean_shape.inq_no_points(), "VShapeChain::predict"))
        return VPoint2DVec();
    VTransform2DSim to_mean;
    return complete_from_mean(partial, mean_shape, &to_mean);
}

std::vector<VArray> VShapeChain::inq_unary_terms() const
{
    std::vector<VArray> out;
    for (const VConfidenceMapBase* m : maps) {
        const unsigned int K = m->inq_no_estimates();
        VArray row(1, K);
        for (unsigned int j = 0; j < K; ++j)
            row.inq_data_ptr()[j] = std::log(m->inq_estimate_confidence(j));
        out.push_back(row);
    }
    return out;
}

std::vector<VArray> VShapeChain::inq_pairwise_terms(const VTransform2DSim& T) const
{
    std::vector<VArray> out;
    for (size_t k = 0; k + 1 < maps.size() && k < pair_models.size(); ++k) {
        const VConfidenceMapBase* earlier = maps[k];
        const VConfidenceMapBase* later = maps[k + 1];
        const unsigned int Kj = earlier->inq_no_estimates(), Ki = later->inq_no_estimates();
        VArray P(Ki, Kj);
        for (unsigned int i = 0; i < Ki; ++i)
            for (unsigned int j = 0; j < Kj; ++j)
                P.inq_data_ptr()[static_cast<size_t>(i) * Kj + j] = pair_log_density(
                    pair_models[k], T, earlier->inq_estimate_position(j), later->inq_estimate_position(i));
        normalise_log_rows(&P);
        // A weight of 0 leaves no pair term, even where the density is 0.
        for (unsigned int e = 0; e < P.inq_no_elements(); ++e)
            P.inq_data_ptr()[e] = shape_data_ratio == 0.0 ? 0.0 : shape_data_ratio * P.inq_data_ptr()[e];
        out.push_back(P);
    }
    return out;
}

void VShapeChain::set_up_graphical_model(const std::vector<VArray>& unary, const std::vector<VArray>& pairwise)
{
    chain_model.clear();
    if (unary.empty())
        return;
    chain_model.add_variable(unary[0].inq_no_elements());
    if (unary.size() == 1) {
        chain_model.add_variable(0u, unary[0]);
        return;
    }
    const unsigned int n = static_cast<unsigned int>(unary.size());
    for (unsigned int k = 0; k + 1 < n; ++k) {
        chain_model.add_variable(2 * k, unary[k]);
        chain_model.add_variable(2 * k, k < pairwise.size() ? pairwise[k] : VArray());
    }
    chain_model.add_variable(2 * n - 2, unary[n - 1]);
}

unsigned int VShapeChain::position_variable(unsigned int k) const
{
    return 2 * k;
}

VPoint2DVec VShapeChain::fit(std::vector<VConfidenceMapBase*> list)
{
    const unsigned int n = mean_shape.inq_no_points();
    if (!maps_match(list, n, "VShapeChain::fit") || !maps_have_estimates(list, "VShapeChain::fit"))
        return VPoint2DVec();
    maps = std::move(list);
    VPoint2DVec current;
    for (const VConfidenceMapBase* m : maps)
        current.push_back(m->inq_max_position());
    VPoint2DVec result;
    double best = -1e30;
    bool improved = true;
    for (int iteration = 0; iteration < no_shape_fit_iterations && improved; ++iteration) {
        const VTransform2DSim T(current, mean_shape);
        const std::vector<VArray> unary = inq_unary_terms();
        set_up_graphical_model(unary, inq_pairwise_terms(T));
        // The MAP state of every position variable; a one-estimate map's
        // variable is observed and keeps its estimate.
        const std::vector<unsigned int> by_vertex = VFactorGraph(chain_model).max_product_states();
        if (by_vertex.size() < chain_model.inq_no_vertices())
            break;
        std::vector<double> chosen, independent;
        std::vector<unsigned int> states(n);
        for (unsigned int k = 0; k < n; ++k) {
            states[k] = by_vertex[position_variable(k)];
            if (maps[k]->inq_no_estimates() > 1) {
                chosen.push_back(states[k]);
                independent.push_back(unary[k].inq_arg_max_index());
            }
        }
        const unsigned int free = static_cast<unsigned int>(chosen.size());
        const double after = chain_model.inq_log_prob(free > 0 ? VArray(chosen.data(), free) : VArray());
        const double before = chain_model.inq_log_prob(free > 0 ? VArray(independent.data(), free) : VArray());
        std::printf("Log prob before = %f, after = %f\n", before, after);
        for (unsigned int k = 0; k < n; ++k)
            current[k] = maps[k]->inq_estimate_position(states[k]);
        if (after > best) {
            best = after;
            result = current;
        } else {
            improved = false;
        }
    }
    return result;
}

void VShapeChain::copy_config(VShapeBase* other)
{
    VShapeChain* o = dynamic_cast<VShapeChain*>(other);
    if (o == nullptr || other->inq_sub_component_name() != "VShapeChain") {
        VWarn("VShapeChain::copy_config -- the pointer is not valid\n");
        return;
    }
    shape_data_ratio = o->shape_data_ratio;
    no_shape_fit_iterations = o->no_shape_fit_iterations;
}

}  // namespace HLXVisionLib
