// Feeds arbitrary bytes (see fuzz_learning_input.h) to the regressor
// readers: the least-squares binary read in both layouts, the boosted
// RBF-projection regressor's binary file in both forms, the boosted arctan
// regressor's side file (through the frames), the Gaussian-process side
// file (for each kernel), the regression tree file and its node cache
// (through uncache), the ridge regressor's side file, the
// nearest-neighbour regressor's side file in both layouts, the regressor
// file frame (load) and the loader by type (load_regressor, the
// multi-output wrappers among them). A refused read
// must leave the model as it was; an accepted one must predict in the
// shape it promises. Shared by the libFuzzer harness and the regression
// test over its corpus. Any inconsistency aborts.
#pragma once

#include "fuzz/fuzz_learning_input.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Learning/VRegressBase.h"
#include "HLXVisionLib/Learning/VRegressBoostArcTan.h"
#include "HLXVisionLib/Learning/VRegressBoostRBFProj.h"
#include "HLXVisionLib/Learning/VRegressGPLinear.h"
#include "HLXVisionLib/Learning/VRegressGPRBF.h"
#include "HLXVisionLib/Learning/VRegressKNN.h"
#include "HLXVisionLib/Learning/VRegressLinear.h"
#include "HLXVisionLib/Learning/VRegressSingleToMultiBase.h"
#include "HLXVisionLib/Learning/VTreeContinuousLogReg.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VRegressMultiLinearLeastSquares.h"

#include <QtGlobal>

#include <cstdio>
#include <memory>
#include <string>

namespace fuzz_regressor_detail {

using namespace HLXVisionLib;
using fuzz_support::check;

inline void check_predicts(const VRegressMultiLinearLeastSquares& r)
{
    if (!r.inq_trained())
        return;
    const unsigned int d = r.inq_W().inq_no_cols(), m = r.inq_W().inq_no_rows();
    check(r.inq_b().inq_no_elements() == m && m > 0 && d > 0);
    if (static_cast<unsigned long long>(d) * m > 4000000ull)
        return;
    check(r.predict(VArray(d, 1), nullptr).inq_no_elements() == m);
    check(r.predict(VArray(d + 1, 1), nullptr).inq_is_empty());
}

inline void least_squares_read(const std::string& path)
{
    // A model held before the read.
    VRegressMultiLinearLeastSquares r;
    const double x[] = {1, 0, 1, 0, 1, 1};
    const double y[] = {1, 2, 3};
    check(r.train_regressor(VArray(x, 2, 3), VArray(y, 1, 3)));
    const VArray W0 = r.inq_W(), b0 = r.inq_b();
    VFile f(VString(path.c_str()), VFile::READ);
    if (!r.read(&f)) {
        check(r.inq_W() == W0 && r.inq_b() == b0);
        return;
    }
    check_predicts(r);
}

inline void boosted_binary(const std::string& path)
{
    VRegressBoostRBFProj r;
    const double x[] = {0, 1, 2, 3, 4, 5, 1, 0, 1, 0, 1, 0};
    const double y[] = {0, 1, 4, 9, 16, 25};
    r.set_parameter(VRegressBoostRBFProjParam_K, 1);
    r.set_parameter(VRegressBoostRBFProjParam_max_iterations, 3);
    check(r.train_regressor(VArray(x, 2, 6), VArray(y, 1, 6)));
    const VArray probe(x, 2, 1);
    const double before = r.predict(probe, nullptr);
    if (!r.load_binary(VString(path.c_str()))) {
        const double after = r.predict(probe, nullptr);
        check(after == before || (after != after && before != before));
        return;
    }
    check(r.inq_trained());
    if (r.inq_D() <= 100000)
        r.predict(VArray(r.inq_D(), 1), nullptr);
}

// The side file through the parameters element; a refused read leaves the
// trained regressor as it was.
inline void gp_side_file(const std::string& path, VRegressGPBase& gp)
{
    const double x[] = {0, 1, 2, 3, 1, 0, 1, 0};
    const double y[] = {0, 1, 3, 2};
    gp.set_optimise_flag(false);
    check(gp.train_regressor(VArray(x, 2, 4), VArray(y, 1, 4)));
    const double before = gp.predict(VArray(x, 2, 1) * 0.5, nullptr);
    VXmlDoc doc;
    VXmlNode node(doc, "VRegressGPBase_params");
    node.add_property("sigma_squared", 0.1);
    node.add_property("data_file", VString(path.c_str()));
    doc.set_root(node);
    if (!gp.read_params_from_xml(doc.inq_root())) {
        check(gp.inq_trained() && gp.predict(VArray(x, 2, 1) * 0.5, nullptr) == before);
        return;
    }
    if (!gp.inq_trained())
        return;
    const unsigned int d = gp.inq_input_means().inq_no_elements();
    check(gp.inq_training_inputs().inq_no_cols() == gp.inq_targets().inq_no_elements());
    if (d <= 100000 && gp.inq_targets().inq_no_elements() <= 4000) {
        gp.predict(VArray(d, 1), nullptr);
        check(gp.predict(VArray(d + 1, 1), nullptr) == 0.0);
    }
}

// The tree file through the parameters element: a refused read leaves the
// tree and the node counter as they were.
inline void tree_file(const std::string& path)
{
    VTreeContinuousLogReg t(0.0, 100);
    const double x[] = {1.0, 2.0};
    check(t.add_data(VArray(x, 1, 1), 3.0, true) && t.add_data(VArray(x + 1, 1, 1), 5.0, true));
    VXmlDoc doc;
    VXmlNode node(doc, "VTreeContinuousLogRegParam");
    node.add_property("data_filename", VString(path.c_str()));
    doc.set_root(node);
    const unsigned int counter = VTreeContinuousBase::inq_node_counter();
    if (!t.read_params_from_xml(doc.inq_root())) {
        check(VTreeContinuousBase::inq_node_counter() == counter && t.inq_is_leaf());
        check(t.predict(VArray(x, 1, 1), nullptr) == 4.0);
        return;
    }
    if (t.inq_dimensionality() <= 100000)
        t.predict(VArray(t.inq_dimensionality(), 1), nullptr);
    VTreeContinuousBase::set_node_counter(counter);
}

// A node cache replaced by the bytes: a refused read appends nothing.
inline void tree_cache(const std::string& path, const std::string& folder)
{
    VTreeContinuousLogReg t(0.0, 100);
    t.set_verbose_flag(false);
    const double x[] = {1.0, 2.0, 4.0};
    for (double v : x)
        check(t.add_data(VArray(&v, 1, 1), v, true));
    check(t.set_caching_directory(VString(folder.c_str())) && t.cache() && t.inq_cached_count() == 3);
    const std::string name = t.inq_cache_file_name().to_std_string();
    std::string bytes;
    {
        FILE* in = std::fopen(path.c_str(), "rb");
        if (!in)
            return;
        char b[4096];
        size_t n;
        while ((n = std::fread(b, 1, sizeof b, in)) > 0)
            bytes.append(b, n);
        std::fclose(in);
    }
    fuzz_support::write_file(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!t.uncache()) {
        check(t.inq_samples().empty() && t.inq_cached_count() == 3);
        return;
    }
    check(t.inq_samples().size() == 3 && t.inq_sample_targets().size() == 3 && t.inq_cached_count() == 0);
}

// Two features, four samples: the model held before a read.
inline VArray small_inputs()
{
    const double x[] = {0, 1, 2, 4, 1, 0, 1, 3};
    return VArray(x, 2, 4);
}

inline VArray small_targets()
{
    const double y[] = {1, 2, 2, 5};
    return VArray(y, 1, 4);
}

inline void linear_side_file(const std::string& path)
{
    VRegressLinear r;
    check(r.train_regressor(small_inputs(), small_targets()));
    const std::vector<double> w = r.inq_weights();
    const double c = r.inq_constant();
    VXmlDoc doc;
    VXmlNode node(doc, "regressor_params");
    node.add_property("src", VString(path.c_str()));
    doc.set_root(node);
    if (!r.read_params_from_xml(doc.inq_root())) {
        check(r.inq_weights() == w && r.inq_constant() == c && r.inq_trained());
        return;
    }
    check(r.inq_trained() && r.inq_weights().size() > 0);
    if (r.inq_weights().size() <= 1000000)
        r.predict(VArray(static_cast<unsigned int>(r.inq_weights().size()), 1), nullptr);
}

inline void knn_side_file(const std::string& path)
{
    VRegressKNN r;
    check(r.train_regressor(small_inputs(), small_targets()));
    const double x[] = {1.5, 0.5};
    const double before = r.predict(VArray(x, 2, 1), nullptr);
    if (!r.load_binary(VString(path.c_str()))) {
        check(r.predict(VArray(x, 2, 1), nullptr) == before && r.inq_dimension() == 2);
        return;
    }
    check(r.inq_trained() && r.inq_dimension() > 0);
    if (r.inq_dimension() <= 100000)
        r.predict(VArray(r.inq_dimension(), 1), nullptr);
}

inline void frame_load(const std::string& path)
{
    VRegressMultiLinearLeastSquares r;
    r.load(VString(path.c_str()));
    check_predicts(r);
    const std::shared_ptr<VRegressBase> any = VRegressBase::load_regressor(VString(path.c_str()));
    if (auto ls = std::dynamic_pointer_cast<VRegressMultiLinearLeastSquares>(any))
        check_predicts(*ls);
    if (auto a = std::dynamic_pointer_cast<VRegressBoostArcTan>(any))
        if (a->inq_trained() && a->inq_D() <= 100000)
            a->predict(VArray(a->inq_D(), 1), nullptr);
    if (auto b = std::dynamic_pointer_cast<VRegressBoostRBFProj>(any))
        if (b->inq_trained() && b->inq_D() <= 100000)
            b->predict(VArray(b->inq_D(), 1), nullptr);
    if (auto l = std::dynamic_pointer_cast<VRegressLinear>(any))
        if (l->inq_trained() && l->inq_weights().size() <= 100000)
            l->predict(VArray(static_cast<unsigned int>(l->inq_weights().size()), 1), nullptr);
    if (auto k = std::dynamic_pointer_cast<VRegressKNN>(any))
        if (k->inq_trained() && k->inq_dimension() <= 100000)
            k->predict(VArray(k->inq_dimension(), 1), nullptr);
    // A wrapper answers one value per regressor it holds.
    if (auto w = std::dynamic_pointer_cast<VRegressSingleToMultiBase>(any))
        check(w->predict(VArray(2, 1), nullptr).inq_no_elements() == w->inq_no_outputs());
}

}  // namespace fuzz_regressor_detail

inline QtMessageHandler fuzz_regressor_models_silence()
{
    return qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_regressor_models_one(const uint8_t* data, size_t size, const std::string& folder)
{
    const fuzz_learning::Files f = fuzz_learning::split_input(data, size, folder);
    fuzz_regressor_detail::least_squares_read(f.side);
    fuzz_regressor_detail::boosted_binary(f.side);
    fuzz_regressor_detail::tree_file(f.side);
    fuzz_regressor_detail::tree_cache(f.side, folder);
    fuzz_regressor_detail::linear_side_file(f.side);
    fuzz_regressor_detail::knn_side_file(f.side);
    {
        HLXVisionLib::VRegressGPLinear linear;
        fuzz_regressor_detail::gp_side_file(f.side, linear);
        HLXVisionLib::VRegressGPRBF radial;
        fuzz_regressor_detail::gp_side_file(f.side, radial);
    }
    fuzz_regressor_detail::frame_load(f.xml);
}
