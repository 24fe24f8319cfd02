// Feeds arbitrary bytes to the readers of the probability models: each
// model's vision-file form (one row of the table below per reader: the
// normal, the multivariate Gaussian and a vector of them, the categorical
// model in its own form and as the file layer's record, the factor analyser
// and the low-rank-plus-diagonal Gaussian) and the multivariate Gaussian's
// stream record; every reader sees the same bytes. A refused record must
// leave the model empty or as it was; an accepted one must give a model
// whose arrays agree in shape and whose densities answer one value per
// column. Shared by the libFuzzer harness and the regression test over its
// corpus. Any inconsistency aborts.
#pragma once

#include "fuzz/fuzz_support.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VProbModelCat.h"
#include "HLXVisionLib/Models/VProbModelFactorAnalyser.h"
#include "HLXVisionLib/Models/VProbModelGauss.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
#include "HLXVisionLib/Models/VProbModelMVarGaussSMW.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_prob_model_detail {

using namespace HLXVisionLib;

using fuzz_support::check;
using fuzz_support::quiet_messages;
using fuzz_support::write_file;

// D x n columns of small values.
inline VArray sample_data(unsigned int D, unsigned int n)
{
    VArray X(D, n);
    for (unsigned int i = 0; i < D * n; ++i)
        X.inq_data_ptr()[i] = static_cast<double>((i * 37u) % 11u) * 0.1 - 0.5;
    return X;
}

// A Gaussian that came out of a reader: either empty, or of agreeing
// shapes with densities of the right size.
inline void check_gauss(VProbModelMVarGauss& g, bool accepted)
{
    check(g.inq_shapes_agree());
    const unsigned int D = g.inq_no_dims();
    if (!accepted) {
        check(D == 0);
        return;
    }
    if (D == 0 || D > 64)
        return;
    const VArray lp = g.inq_log_prob(sample_data(D, 3));
    check(lp.inq_no_rows() == 1 && lp.inq_no_cols() == 3);
    g.inq_one_log_prob(sample_data(D, 1));
    g.inq_mahal(sample_data(D, 1));
    const VArray s = g.inq_sample();
    check(s.inq_is_empty() || s.inq_no_elements() == D);
    if (D > 1) {
        VArray mask = VArray::zeros_array(D, 1);
        mask.inq_data_ptr()[0] = 1.0;
        g.inq_one_log_prob_missing(sample_data(D, 1), mask);
        g.inq_conditional_product_matrix(mask);
    }
}

// One reader of the vision-file forms: reads the file and checks the model.
struct FileReader {
    const char* name;
    void (*read)(VFile& file);
};

inline void read_gauss(VFile& file)
{
    VProbModelGauss g(2.0, 3.0);
    if (!file.read(&g)) {
        check(g.inq_mean() == 2.0 && g.inq_variance() == 3.0);
        return;
    }
    g.inq_log_prob(0.5);
}

inline void read_mvar_gauss(VFile& file)
{
    VProbModelMVarGauss g(3, V_GAUSS_FULL);
    const bool ok = g.read(file);
    check_gauss(g, ok);
}

inline void read_mvar_gauss_vector(VFile& file)
{
    std::vector<VProbModelMVarGauss> v;
    file.read(&v);
    for (VProbModelMVarGauss& g : v)
        check_gauss(g, g.inq_no_dims() > 0);
}

inline bool shaped(const VArray& a, unsigned int rows, unsigned int cols)
{
    return a.inq_no_rows() == rows && a.inq_no_cols() == cols && a.inq_no_layers() == 1;
}

// The categorical model's own form, then the file layer's record from the
// bytes that follow.
inline void read_categorical(VFile& file)
{
    VProbModelCat own;
    own.read(&file);
    VProbModelCat record;
    file.read(&record);
    for (const VProbModelCat* m : {&own, &record}) {
        const unsigned int K = m->inq_no_categories(), n = m->inq_probabilities().inq_no_elements();
        check(n == K || (K == 0 && n <= 1));
        check(m->inq_log_probabilities().inq_no_elements() == n);
        const unsigned int s = m->inq_sample();
        check(K == 0 || s < K);
        const VArray labels = VArray::indexed_row_vector(3);
        check(m->inq_log_prob(labels).inq_no_elements() == 3);
        m->inq_prob(K > 0 ? K - 1 : 0);
    }
}

inline void read_factor_analyser(VFile& file)
{
    VProbModelFactorAnalyser fa;
    const bool ok = fa.read(file);
    const unsigned int D = fa.inq_mean().inq_no_rows(), K = fa.inq_phi().inq_no_cols();
    if (fa.inq_mean().inq_is_empty()) {
        check(!ok);
        check(fa.inq_one_log_prob(VArray(1, 1)) == -1e30);
        return;
    }
    check(shaped(fa.inq_mean(), D, 1) && shaped(fa.inq_phi(), D, K) && shaped(fa.inq_sigma_sq(), D, 1) &&
          shaped(fa.inq_inner_inverse(), K, K) && shaped(fa.inq_reciprocal_noise(), D, 1) &&
          shaped(fa.inq_scaled_loadings(), D, K));
    fa.inq_one_log_prob(VArray(D, 1));
    check(fa.inq_log_prob_deriv(VArray(D, 1)).inq_no_rows() == D);
    check(fa.inq_hidden(VArray(D, 1)).inq_no_rows() == K);
    check(fa.predict_missing_data(VArray(D, 1), VArray::ones_array(D, 1)).inq_no_rows() == D);
}

inline void read_low_rank(VFile& file)
{
    VProbModelMVarGaussSMW g;
    const bool ok = file.read(&g);
    const unsigned int D = g.inq_mean().inq_no_rows(), K = g.inq_W().inq_no_rows();
    if (g.inq_mean().inq_is_empty()) {
        check(!ok);
        check(g.inq_one_log_prob(VArray(1, 1)) == -1e30);
        return;
    }
    check(D > 0 && K > 0);
    check(shaped(g.inq_mean(), D, 1) && shaped(g.inq_a(), D, 1) && shaped(g.inq_W(), K, D) &&
          shaped(g.inq_d(), K, 1) && shaped(g.inq_inner_inverse(), K, K) && shaped(g.inq_B(), D, K));
    g.inq_one_log_prob(VArray(D, 1));
    check(g.inq_log_prob(VArray(D, 2)).inq_no_elements() == 2);
}

// Every model with a vision-file form; each row reads the same bytes from
// the start of the file.
inline const std::vector<FileReader>& file_readers()
{
    static const std::vector<FileReader> readers = {
        {"VProbModelGauss", read_gauss},
        {"VProbModelMVarGauss", read_mvar_gauss},
        {"vector of VProbModelMVarGauss", read_mvar_gauss_vector},
        {"VProbModelCat", read_categorical},
        {"VProbModelFactorAnalyser", read_factor_analyser},
        {"VProbModelMVarGaussSMW", read_low_rank},
    };
    return readers;
}

inline void stream_one(const uint8_t* data, size_t size)
{
    ZData bytes(data, static_cast<int>(size));
    ZRMemory stream(bytes);
    VProbModelMVarGauss g(2, V_GAUSS_DIAGONAL);
    g.read_from_stream(stream);
    check_gauss(g, stream.is_good());
}

}  // namespace fuzz_prob_model_detail

inline QtMessageHandler fuzz_prob_model_silence()
{
    return qInstallMessageHandler(fuzz_prob_model_detail::quiet_messages);
}

inline void fuzz_prob_model_files_one(const uint8_t* data, size_t size, const std::string& path)
{
    using namespace fuzz_prob_model_detail;
    write_file(path, data, size);
    for (const FileReader& r : file_readers()) {
        VFile file(VString(path.c_str()), VFile::READ);
        r.read(file);
    }
    stream_one(data, size);
}
