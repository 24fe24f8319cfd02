// Feeds arbitrary bytes (see fuzz_learning_input.h) to the classifier
// readers: the logistic-regression side file, the boosted RBF-projection
// model file, the boosted arctan side file (through its frame), the
// bagging folder load (the side bytes cut into three member files), the
// Bayesian classifier's side file (alone and through its frame), the
// classification tree file and its node cache (through uncache), the classifier file frame
// (load), the older loader (load_classifier), the OpenCV model files of
// the nearest-neighbour, support vector machine and decision-tree kinds
// (the side bytes as the model file beside a side file our writer wrote),
// and the document as a component element read with its parameters (the
// one-against-all ensembles among them, whose members read the side
// file). A refused read must leave
// the model as it was; an accepted one must classify into two rows. Shared
// by the libFuzzer harness and the regression test over its corpus. Any
// inconsistency aborts.
#pragma once

#include "fuzz/fuzz_learning_input.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Features/VClassifyGMM.h"
#include "HLXVisionLib/Learning/VClassifyBase.h"
#include "HLXVisionLib/Learning/VClassifyBayesian.h"
#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostArcTan.h"
#include "HLXVisionLib/Learning/VClassifyLogBoostRBFProj.h"
#include "HLXVisionLib/Learning/VClassifyLogReg.h"
#include "HLXVisionLib/Learning/VClassifyNearestNeighbour.h"
#include "HLXVisionLib/Learning/VClassifyOAABase.h"
#include "HLXVisionLib/Learning/VClassifySVM.h"
#include "HLXVisionLib/Learning/VClassifyTree.h"
#include "HLXVisionLib/Learning/VTreeDiscreteLogReg.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Learning/VClassifyLogRegBagging.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace fuzz_classifier_detail {

using namespace HLXVisionLib;
using fuzz_support::check;

inline void check_classifies(VClassifyBase& c, unsigned int d)
{
    if (d > 1000000)
        return;
    const VArray p = c.classify_one(VArray(d, 1));
    check(p.inq_no_elements() == 2);
    const VArray q = c.classify_one(VArray());
    check(q.inq_no_elements() == 2);
}

inline void log_reg_side_file(const std::string& path)
{
    VClassifyLogReg lr;
    const double x[] = {0, 1, 2, 3, 1, 0, 1, 0};
    const double l[] = {0, 0, 1, 1};
    check(lr.train_classifier(VArray(x, 2, 4), VArray(l, 1, 4), 2));
    const std::vector<double> w = lr.inq_weights(), s = lr.inq_scales();
    const double b = lr.inq_bias();
    if (!lr.load(VString(path.c_str()))) {
        check(lr.inq_weights() == w && lr.inq_scales() == s && lr.inq_bias() == b && lr.inq_dimensions() == 2);
        return;
    }
    check(lr.inq_weights().size() == lr.inq_dimensions() && lr.inq_scales().size() == lr.inq_dimensions());
    check_classifies(lr, lr.inq_dimensions());
}

inline void rbf_model_file(const std::string& path)
{
    VClassifyLogBoostRBFProj c;
    const double x[] = {0, 1, 2, 3, 1, 0, 1, 0};
    const double l[] = {0, 0, 1, 1};
    c.set_parameter(VClassifyLogBoostRBFProjParam_K, 1);
    c.set_parameter(VClassifyLogBoostRBFProjParam_max_opt_iterations, 3);
    check(c.train_classifier(VArray(x, 2, 4), VArray(l, 1, 4), 2));
    const std::vector<double> w = c.inq_W(), p = c.inq_P();
    if (!c.load(VString(path.c_str()))) {
        check(c.inq_W() == w && c.inq_P() == p && c.inq_D() == 2);
        return;
    }
    check(c.inq_R() >= 2 && c.inq_centres().size() >= static_cast<size_t>(c.inq_R()));
    check(c.inq_W().size() == static_cast<size_t>(c.inq_R()) * c.inq_K());
    check(c.inq_P().size() == static_cast<size_t>(c.inq_D() + 1) * c.inq_K());
    check_classifies(c, c.inq_D());
}

inline void bayesian_side_file(const std::string& path)
{
    VClassifyBayesian b;
    const double x[] = {0, 1, 2, 3, 1, 0, 1, 0};
    const double l[] = {0, 0, 1, 1};
    check(b.train_classifier(VArray(x, 2, 4), VArray(l, 1, 4), 2));
    const VArray m0 = b.inq_models()[0].inq_mean(), m1 = b.inq_models()[1].inq_mean();
    if (!b.load_models(VString(path.c_str()))) {
        check(b.inq_models().size() == 2 && b.inq_models()[0].inq_mean() == m0 && b.inq_models()[1].inq_mean() == m1);
        return;
    }
    check(!b.inq_models().empty());
    const unsigned int d = b.inq_models()[0].inq_no_dims();
    check(d > 0);
    for (const VProbModelMVarGauss& g : b.inq_models())
        check(g.inq_no_dims() == d && g.inq_shapes_agree());
    if (d <= 1000000) {
        check(b.classify_one(VArray(d, 1)).inq_no_elements() == b.inq_models().size());
        check(b.classify_one(VArray(d + 1, 1)).inq_is_empty());
    }
}

inline void bagging_folder(const std::string& side, const std::string& folder)
{
    FILE* in = std::fopen(side.c_str(), "rb");
    check(in != nullptr);
    std::string bytes;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
        bytes.append(buf, n);
    std::fclose(in);
    const size_t third = bytes.size() / 3;
    for (int i = 0; i < 3; ++i) {
        const std::string part = bytes.substr(i * third, i == 2 ? std::string::npos : third);
        fuzz_support::write_file(folder + "/bag_" + std::to_string(i) + ".bin",
                                 reinterpret_cast<const uint8_t*>(part.data()), part.size());
    }
    auto bag = std::make_shared<VClassifyLogRegBagging>();
    bag->load(VString((folder + "/").c_str()), VString("bag"), 3);
    check(bag->inq_members().size() == 3);
    unsigned int d = 0;
    for (const auto& m : bag->inq_members())
        d = std::max(d, static_cast<const VClassifyLogReg*>(m.get())->inq_dimensions());
    if (d <= 1000000)
        check(bag->clone()->classify_one(VArray(d, 1)).inq_no_elements() == 2);
}

// The tree file through the parameters element: a refused read leaves the
// tree and the node counter as they were.
inline void tree_file(const std::string& path)
{
    VTreeDiscreteLogReg t(2, 100);
    const double x[] = {1.0, 2.0};
    check(t.add_data(VArray(x, 1, 1), 0) && t.add_data(VArray(x + 1, 1, 1), 1));
    VXmlDoc doc;
    VXmlNode node(doc, "VTreeDiscreteLogRegParam");
    node.add_property("data_filename", VString(path.c_str()));
    doc.set_root(node);
    const unsigned int counter = VTreeDiscreteBase::inq_node_counter();
    if (!t.read_params_from_xml(doc.inq_root())) {
        check(VTreeDiscreteBase::inq_node_counter() == counter && t.inq_is_leaf());
        check(t.classify_one(VArray(x, 1, 1)).inq_no_elements() == 2);
        return;
    }
    if (t.inq_dimensionality() <= 100000)
        t.classify_one(VArray(t.inq_dimensionality(), 1));
    VTreeDiscreteBase::set_node_counter(counter);
}

// A node cache replaced by the bytes: a refused read appends nothing.
inline void tree_cache(const std::string& path, const std::string& folder)
{
    VTreeDiscreteLogReg t(3, 100);
    const double x[] = {1.0, 2.0, 4.0};
    for (unsigned int i = 0; i < 3; ++i)
        check(t.add_data(VArray(x + i, 1, 1), i));
    check(t.set_caching_directory(VString(folder.c_str())) && t.cache() && t.inq_cached_count() == 3);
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
    fuzz_support::write_file(t.inq_cache_file_name().to_std_string(), reinterpret_cast<const uint8_t*>(bytes.data()),
                             bytes.size());
    if (!t.uncache()) {
        check(t.inq_samples().empty() && t.inq_cached_count() == 3);
        return;
    }
    check(t.inq_samples().size() == 3 && t.inq_sample_labels().size() == 3 && t.inq_cached_count() == 0);
}

inline void frames(const std::string& path)
{
    VClassifyBayesian bayes;
    if (static_cast<VClassifyBase&>(bayes).load(VString(path.c_str())) && !bayes.inq_models().empty()) {
        const unsigned int d = bayes.inq_models()[0].inq_no_dims();
        if (d <= 1000000)
            check(bayes.classify_one(VArray(d, 1)).inq_no_elements() == bayes.inq_models().size());
    }
    VClassifyLogReg lr;
    if (static_cast<VClassifyBase&>(lr).load(VString(path.c_str())))
        check_classifies(lr, lr.inq_dimensions());
    std::unique_ptr<VClassifyBase> old(VClassifyBase::load_classifier(VString(path.c_str())));
    if (auto* o = dynamic_cast<VClassifyLogReg*>(old.get()))
        check_classifies(*o, o->inq_dimensions());
    if (auto* o = dynamic_cast<VClassifyLogBoostRBFProj*>(old.get()))
        check_classifies(*o, o->inq_D());
    // The arctan kind answers an empty input with an empty array.
    if (auto* o = dynamic_cast<VClassifyLogBoostArcTan*>(old.get()))
        if (o->inq_D() <= 1000000)
            check(o->classify_one(VArray(o->inq_D() + 1, 1)).inq_no_elements() == 2);
    VClassifyLogBoostArcTan arctan;
    if (static_cast<VClassifyBase&>(arctan).load(VString(path.c_str()))) {
        check(arctan.inq_weights().size() == arctan.inq_K());
        check(arctan.inq_P().size() == static_cast<size_t>(arctan.inq_D() + 1) * arctan.inq_K());
        if (arctan.inq_D() <= 1000000)
            check(arctan.classify_one(VArray(arctan.inq_D() + 1, 1)).inq_no_elements() == 2);
    }
    VClassifyLogBoostRBFProj rbf;
    if (static_cast<VClassifyBase&>(rbf).load(VString(path.c_str())))
        check_classifies(rbf, rbf.inq_D());
    // The two-mixture kind reads its settings only: it is untrained after.
    VClassifyGMM gmm;
    if (static_cast<VClassifyBase&>(gmm).load(VString(path.c_str()))) {
        check(gmm.inq_mixture_0().inq_no_gaussians() == 0 && gmm.inq_mixture_1().inq_no_gaussians() == 0);
        const VArray p = gmm.classify_one(VArray(2, 1));
        check(p.inq_no_elements() == 2 && p.inq_data_ptr()[0] == 0.0 && p.inq_data_ptr()[1] == 0.0);
    }
}

// Three labels in two features, two samples each.
inline VArray three_label_inputs()
{
    const double x[] = {0, 0.2, 3, 3.2, 6, 6.1, 0, 0.3, 1, 1.1, 0, 0.2};
    return VArray(x, 2, 6);
}

inline VArray three_labels()
{
    const double l[] = {0, 0, 1, 1, 2, 2};
    return VArray(l, 1, 6);
}

// The class a one-hot answer names, or -1.
inline int class_of(const VArray& p)
{
    for (unsigned int i = 0; i < p.inq_no_elements(); ++i)
        if (p.inq_data_ptr()[i] == 1.0)
            return static_cast<int>(i);
    return -1;
}

inline void copy_file(const std::string& from, const std::string& to)
{
    FILE* in = std::fopen(from.c_str(), "rb");
    check(in != nullptr);
    std::string bytes;
    char b[4096];
    for (size_t n; (n = std::fread(b, 1, sizeof b, in)) > 0;)
        bytes.append(b, n);
    std::fclose(in);
    fuzz_support::write_file(to, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A trained classifier's parameters written into the folder, its OpenCV
// model file replaced by the bytes, read back: a refusal keeps the model,
// an acceptance classifies two features into three rows or refuses.
inline void opencv_model_file(VClassifyMultiClassBase& c, const char* model_suffix, const std::string& side,
                              const std::string& folder)
{
    check(c.train_classifier(three_label_inputs(), three_labels(), 3));
    const std::string xml = folder + "/cv_model.xml";
    VXmlDoc doc;
    doc.set_root(c.write_params_to_xml(doc, VString(xml.c_str())));
    copy_file(side, folder + "/cv_model" + model_suffix);
    const double x[] = {3.1, 1.0};
    const int before = class_of(c.classify_one(VArray(x, 2, 1)));
    check(before >= 0);
    if (!c.read_params_from_xml(doc.inq_root())) {
        check(class_of(c.classify_one(VArray(x, 2, 1))) == before);
        return;
    }
    const VArray p = c.classify_one(VArray(x, 2, 1));
    check(p.inq_is_empty() || p.inq_no_elements() == 3);
}

inline void knn_model_file(const std::string& side)
{
    VClassifyNearestNeighbour c;
    check(c.train_classifier(three_label_inputs(), three_labels(), 3));
    VXmlDoc doc;
    VXmlNode node(doc, "VClassifyNearestNeighbour_params");
    node.add_property("knn_src", VString(side.c_str()));
    node.add_property("no_labels", 3u);
    doc.set_root(node);
    const double x[] = {3.1, 1.0};
    const int before = c.closest_class(VArray(x, 2, 1));
    if (!c.read_params_from_xml(doc.inq_root())) {
        check(c.closest_class(VArray(x, 2, 1)) == before);
        return;
    }
    const VArray p = c.classify_one(VArray(x, 2, 1));
    check(p.inq_is_empty() || p.inq_no_elements() == 3);
}

// The document as a component element with its parameters: whatever kind
// it makes classifies a small input safely; the ensembles' probabilities
// sum to 1.
inline void component_load(const std::string& path)
{
    VXmlDoc doc;
    if (!doc.load(VString(path.c_str())))
        return;
    const std::shared_ptr<VPipelineComponentBase> c =
        VPipelineComponentBase::read_component_from_xml(doc.inq_root(), true);
    if (auto oaa = std::dynamic_pointer_cast<VClassifyOAABase>(c)) {
        check(oaa->inq_members().size() >= oaa->inq_n_labels() || oaa->inq_members().empty());
        const VArray p = oaa->classify_one(VArray(2, 1));
        if (!p.inq_is_empty()) {
            double sum = 0;
            for (unsigned int i = 0; i < p.inq_no_elements(); ++i)
                sum += p.inq_data_ptr()[i];
            check(std::fabs(sum - 1.0) < 1e-9);
        }
        return;
    }
    if (auto any = std::dynamic_pointer_cast<VClassifyMultiClassBase>(c))
        any->classify_one(VArray(2, 1));
}

}  // namespace fuzz_classifier_detail

inline QtMessageHandler fuzz_classifier_models_silence()
{
    return qInstallMessageHandler(fuzz_support::quiet_messages);
}

inline void fuzz_classifier_models_one(const uint8_t* data, size_t size, const std::string& folder)
{
    const fuzz_learning::Files f = fuzz_learning::split_input(data, size, folder);
    fuzz_classifier_detail::log_reg_side_file(f.side);
    fuzz_classifier_detail::rbf_model_file(f.side);
    fuzz_classifier_detail::bagging_folder(f.side, folder);
    fuzz_classifier_detail::bayesian_side_file(f.side);
    fuzz_classifier_detail::tree_file(f.side);
    fuzz_classifier_detail::tree_cache(f.side, folder);
    fuzz_classifier_detail::frames(f.xml);
    fuzz_classifier_detail::knn_model_file(f.side);
    {
        HLXVisionLib::VClassifySVM svm;
        fuzz_classifier_detail::opencv_model_file(svm, "_svm.bin", f.side, folder);
        HLXVisionLib::VClassifyTree tree;
        tree.use_surrogates = false;
        tree.cross_validation_folds = 1;
        tree.min_samples_per_node = 1;
        fuzz_classifier_detail::opencv_model_file(tree, "_tree.bin", f.side, folder);
    }
    fuzz_classifier_detail::component_load(f.xml);
}
