// Feeds arbitrary bytes, as a vision file, to the readers of the
// categorical model (its own form and the file layer's record), the factor
// analyser and the low-rank-plus-diagonal Gaussian, then asks each model
// that was read for one density. A model that reads back must have the
// shapes its densities index; a refused one must be empty or as it was.
// Shared by the libFuzzer harness and the regression test over its corpus.
// Any inconsistency aborts.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VProbModelCat.h"
#include "HLXVisionLib/Models/VProbModelFactorAnalyser.h"
#include "HLXVisionLib/Models/VProbModelMVarGaussSMW.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_prob_low_rank_detail {

using namespace HLXVisionLib;

inline void check(bool ok)
{
    if (!ok)
        std::abort();
}

inline void quiet_messages(QtMsgType, const QMessageLogContext&, const QString&) {}

inline void write_file(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    if (size > 0)
        check(std::fwrite(data, 1, size, f) == size);
    std::fclose(f);
}

inline bool shaped(const VArray& a, unsigned int rows, unsigned int cols)
{
    return a.inq_no_rows() == rows && a.inq_no_cols() == cols && a.inq_no_layers() == 1;
}

inline void categorical_one(const std::string& path)
{
    VFile f(VString(path.c_str()), VFile::READ);
    VProbModelCat own;
    own.read(&f);
    VProbModelCat record;
    f.read(&record);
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

inline void factor_analyser_one(const std::string& path)
{
    VFile f(VString(path.c_str()), VFile::READ);
    VProbModelFactorAnalyser fa;
    const bool ok = fa.read(f);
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

inline void low_rank_one(const std::string& path)
{
    VFile f(VString(path.c_str()), VFile::READ);
    VProbModelMVarGaussSMW g;
    const bool ok = f.read(&g);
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

}  // namespace fuzz_prob_low_rank_detail

inline QtMessageHandler fuzz_prob_model_files_low_rank_silence()
{
    return qInstallMessageHandler(fuzz_prob_low_rank_detail::quiet_messages);
}

inline void fuzz_prob_model_files_low_rank_one(const uint8_t* data, size_t size, const std::string& path)
{
    fuzz_prob_low_rank_detail::write_file(path, data, size);
    fuzz_prob_low_rank_detail::categorical_one(path);
    fuzz_prob_low_rank_detail::factor_analyser_one(path);
    fuzz_prob_low_rank_detail::low_rank_one(path);
}
