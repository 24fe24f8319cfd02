// Feeds arbitrary bytes to the Gaussian mixture's file reader, then asks
// the mixture for densities. A refused record must leave the mixture
// empty; an accepted one must hold components of one dimension and kind
// with one weight each, and answer one finite-or-floored value per column.
// Shared by the libFuzzer harness and the regression test over its corpus.
// Any inconsistency aborts.
#pragma once

#include "fuzz/fuzz_support.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include <QtGlobal>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_mixture_detail {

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

inline void check_mixture(VProbModelMixGauss& m, bool accepted)
{
    const unsigned int K = m.inq_no_gaussians(), D = m.inq_no_dims();
    if (!accepted) {
        check(K == 0 && D == 0);
        return;
    }
    check(m.inq_weights().inq_no_categories() == K);
    for (unsigned int k = 0; k < K; ++k) {
        const VProbModelMVarGauss g = m.inq_gaussian(k);
        check(g.inq_no_dims() == D && g.inq_shapes_agree());
        check(g.inq_type() == m.inq_gaussian(0).inq_type());
    }
    if (K == 0 || D > 64 || K > 64)
        return;
    const VArray X = sample_data(D, 3);
    const VArray lp = m.inq_log_prob(X);
    check(lp.inq_no_rows() == 1 && lp.inq_no_cols() == 3);
    const double one = m.inq_one_log_prob(X.inq_col(0), 1e-10);
    check(!std::isnan(one));
    const VArray c = m.inq_cluster(X);
    check(c.inq_no_cols() == 3);
    for (unsigned int j = 0; j < 3; ++j)
        check(c.inq_data_ptr()[j] >= 0.0 && c.inq_data_ptr()[j] < K);
    const VArray R = m.inq_responsibilities(X);
    check(R.inq_no_rows() == K && R.inq_no_cols() == 3);
    const VArray g = m.inq_dprob_ddata(X.inq_col(1));
    check(g.inq_no_elements() == D);
    check(m.inq_dprob_dmean(static_cast<int>(K), X.inq_col(1)).inq_is_empty());
    const VArray s = m.inq_sample(2);
    check(s.inq_is_empty() || (s.inq_no_rows() == D && s.inq_no_cols() == 2));
}

}  // namespace fuzz_mixture_detail

inline QtMessageHandler fuzz_mixture_silence()
{
    return qInstallMessageHandler(fuzz_mixture_detail::quiet_messages);
}

inline void fuzz_mixture_file_one(const uint8_t* data, size_t size, const std::string& path)
{
    using namespace fuzz_mixture_detail;
    write_file(path, data, size);
    VProbModelMixGauss m(2, 2, V_GAUSS_FULL);
    VFile file(VString(path.c_str()), VFile::READ);
    const bool ok = m.read(&file);
    check_mixture(m, ok);
}
