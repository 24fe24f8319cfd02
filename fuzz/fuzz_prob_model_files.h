// Feeds arbitrary bytes to the readers of the probability models: each
// model's vision-file form (one row of the table below per reader) and the
// multivariate Gaussian's stream record. A refused record must leave the
// model empty or as it was; an accepted one must give a model whose arrays
// agree in shape and whose densities answer one value per column. Shared by
// the libFuzzer harness and the regression test over its corpus. Any
// inconsistency aborts.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VString.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VProbModelGauss.h"
#include "HLXVisionLib/Models/VProbModelMVarGauss.h"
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

// Every model with a vision-file form; each row reads the same bytes.
inline const std::vector<FileReader>& file_readers()
{
    static const std::vector<FileReader> readers = {
        {"VProbModelGauss", read_gauss},
        {"VProbModelMVarGauss", read_mvar_gauss},
        {"vector of VProbModelMVarGauss", read_mvar_gauss_vector},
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
