// Feeds arbitrary bytes to the readers of the dimensionality reduction side
// files: the PCA binary file (VDimRedPCA::load, both precisions), the
// k-means centres file named by its parameters element, and the linear
// discriminant's model stream (VDimRedLDA::load) and side file (named by
// its parameters element). A refused file must
// leave the model as it was; an accepted one must give a model whose
// projections have the promised shape. Shared by the libFuzzer harness and
// the regression test over its corpus. Any inconsistency aborts.
#pragma once

#include "fuzz/fuzz_support.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VDimRedKMeans.h"
#include "HLXVisionLib/Models/VDimRedLDA.h"
#include "HLXVisionLib/Models/VDimRedPCA.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_dim_red_detail {

using namespace HLXVisionLib;

using fuzz_support::check;
using fuzz_support::quiet_messages;
using fuzz_support::write_file;

inline VArray sample_data(unsigned int D, unsigned int N)
{
    VArray X(D, N);
    for (unsigned int i = 0; i < D * N; ++i)
        X.inq_data_ptr()[i] = static_cast<double>((i * 37u) % 11u) - 5.0 + 0.01 * i;
    return X;
}

inline void pca_one(const std::string& path, bool single)
{
    const VArray X = sample_data(4, 12);
    VDimRedPCA pca;
    pca.set_single_precision(single);
    pca.set_output_dimensions(2);
    pca.train(X);
    const VArray before = pca.reduce_dim(X);
    if (!pca.load(VString(path.c_str()))) {
        check(pca.reduce_dim(X) == before);
        return;
    }
    const int in = pca.inq_input_dimensions();
    const int out = pca.inq_output_dimensions();
    check(in >= 0 && out >= 0);
    if (!pca.inq_trained() || out == 0 || in > 64 || in == 0)
        return;
    const VArray Y = pca.reduce_dim(sample_data(static_cast<unsigned int>(in), 3));
    check(Y.inq_no_rows() == static_cast<unsigned int>(out) && Y.inq_no_cols() == 3);
    const VArray R = pca.reconstruct(Y);
    check(R.inq_no_rows() == static_cast<unsigned int>(in) && R.inq_no_cols() == 3);
}

inline void kmeans_one(const std::string& path)
{
    const VArray X = sample_data(3, 20);
    VDimRedKMeans km;
    VArray C(3, 2);
    for (unsigned int i = 0; i < 6; ++i)
        C.inq_data_ptr()[i] = static_cast<double>(i);
    km.set_cluster_centers(C);
    VXmlDoc doc;
    VXmlNode params(doc, "VDimRedKMeansParams");
    params.add_property("data_filename", VString(path.c_str()));
    VXmlDoc holder;
    holder.set_root(params);
    if (!km.read_params_from_xml(holder.inq_root())) {
        check(km.inq_all_cluster_centers() == C);
        return;
    }
    const VArray centres = km.inq_all_cluster_centers();
    check(centres.inq_no_dims() <= 2);
    if (centres.inq_is_empty() || centres.inq_no_rows() > 64)
        return;
    const VArray labels = km.reduce_dim(sample_data(centres.inq_no_rows(), 5));
    check(labels.inq_no_elements() == 5);
    for (unsigned int n = 0; n < 5; ++n) {
        const double l = labels.inq_data_ptr()[n];
        check(l == -1.0 || (l >= 0.0 && l < centres.inq_no_cols()));
    }
}

// A trained discriminant reads the bytes as its model stream and as the
// side file of a parameters element: refused, it is unchanged; accepted,
// it projects and reconstructs in the stored shapes.
inline void lda_one(const std::string& path)
{
    const VArray X = sample_data(3, 12);
    VArray ids(1, 12);
    for (unsigned int j = 0; j < 12; ++j)
        ids.inq_data_ptr()[j] = j % 3;
    for (int route = 0; route < 2; ++route) {
        VDimRedLDA lda(20);
        lda.set_output_dimensions(2);
        lda.train(X, ids);
        const VArray before = lda.reduce_dim(X);
        bool read = false;
        if (route == 0) {
            read = lda.load(VString(path.c_str()));
        } else {
            VXmlDoc doc;
            VXmlNode params(doc, "VDimRedLDA_params");
            params.add_property("src", VString(path.c_str()));
            VXmlDoc holder;
            holder.set_root(params);
            read = lda.read_params_from_xml(holder.inq_root());
        }
        if (!read) {
            check(lda.reduce_dim(X) == before);
            continue;
        }
        const int in = lda.inq_input_dimensions();
        const int out = lda.inq_output_dimensions();
        check(in >= 0 && out >= 0);
        const VArray& P = lda.inq_projection();
        check(P.inq_is_empty() == lda.inq_mean().inq_is_empty());
        if (P.inq_is_empty())
            continue;
        check(P.inq_no_rows() == static_cast<unsigned int>(in) && P.inq_no_cols() == static_cast<unsigned int>(out));
        check(lda.inq_mean().inq_no_rows() == static_cast<unsigned int>(in) && lda.inq_mean().inq_no_cols() == 1);
        if (in > 64 || out > 64)
            continue;
        const VArray Y = lda.reduce_dim(sample_data(static_cast<unsigned int>(in), 3));
        check(Y.inq_no_rows() == static_cast<unsigned int>(out) && Y.inq_no_cols() == 3);
        check(lda.reconstruct(Y).inq_no_rows() == static_cast<unsigned int>(in));
    }
}

}  // namespace fuzz_dim_red_detail

inline QtMessageHandler fuzz_dim_red_silence()
{
    return qInstallMessageHandler(fuzz_dim_red_detail::quiet_messages);
}

inline void fuzz_dim_red_files_one(const uint8_t* data, size_t size, const std::string& path)
{
    fuzz_dim_red_detail::write_file(path, data, size);
    fuzz_dim_red_detail::pca_one(path, true);
    fuzz_dim_red_detail::pca_one(path, false);
    fuzz_dim_red_detail::kmeans_one(path);
    fuzz_dim_red_detail::lda_one(path);
}
