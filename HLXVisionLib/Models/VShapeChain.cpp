#include "HLXVisionLib/Models/VShapeChain.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VConfidenceMapBase.h"
#include "HLXVisionLib/Models/VFactorGraph.h"

#include <cmath>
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

VXmlNode VShapeChain::write_params_to_xml(VXmlDoc& doc, VString path)
{
    const VString side = side_file_path(path);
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
    if (!read_mean_and_side(node, &mean, &side))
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
    VArray aligned;
    if (!train_mean_shape(data, &aligned))
        return false;
    const unsigned int n = aligned.inq_no_rows() / 2;
    pair_models.clear();
    for (unsigned int k = 0; k + 1 < n; ++k)
        pair_models.push_back(fit_pair_model(aligned, k, k + 1));
    no_points = static_cast<int>(n);
    return true;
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

bool VShapeChain::solve(const VTransform2DSim& T, std::vector<unsigned int>* states, double* before, double* after)
{
    const unsigned int n = static_cast<unsigned int>(maps.size());
    const std::vector<VArray> unary = inq_unary_terms();
    set_up_graphical_model(unary, inq_pairwise_terms(T));
    // The MAP state of every position variable (variable 2k for point k); a
    // one-estimate map's variable is observed and keeps its estimate.
    const std::vector<unsigned int> by_vertex = VFactorGraph(chain_model).max_product_states();
    if (by_vertex.size() < chain_model.inq_no_vertices() || by_vertex.size() < 2 * static_cast<size_t>(n))
        return false;
    std::vector<double> chosen, independent;
    states->assign(n, 0u);
    for (unsigned int k = 0; k < n; ++k) {
        (*states)[k] = by_vertex[2 * k];
        if (maps[k]->inq_no_estimates() > 1) {
            chosen.push_back((*states)[k]);
            independent.push_back(unary[k].inq_arg_max_index());
        }
    }
    const unsigned int free = static_cast<unsigned int>(chosen.size());
    *after = chain_model.inq_log_prob(free > 0 ? VArray(chosen.data(), free) : VArray());
    *before = chain_model.inq_log_prob(free > 0 ? VArray(independent.data(), free) : VArray());
    return true;
}

}  // namespace HLXVisionLib
