// Reference values from numpy and scipy: the arrays go to the script on its
// standard input as A[0], A[1], ... (two-dimensional float64 arrays of the
// arrays' first layers), and the script prints its results with out(...),
// which flattens each argument in row-major order, at full precision.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/HLXVisionLib/ExternalTools.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace arraytest {

struct NumpyResult {
    bool ok = false;
    std::string error;
    // One row per out(...) argument.
    std::vector<std::vector<double>> rows;
};

inline bool have_numpy()
{
    return !visiontest::python_with_numpy().isEmpty();
}

inline NumpyResult numpy_run(const std::string& body, const std::vector<HLXVisionLib::VArray>& arrays = {})
{
    NumpyResult result;
    const QString python = visiontest::python_with_numpy();
    if (python.isEmpty()) {
        result.error = "no Python with numpy";
        return result;
    }
    std::string input = std::to_string(arrays.size()) + "\n";
    char buf[40];
    for (const HLXVisionLib::VArray& a : arrays) {
        const unsigned int r = a.inq_no_rows(), c = a.inq_no_cols();
        input += std::to_string(r) + " " + std::to_string(c) + "\n";
        for (unsigned int i = 0; i < r * c; ++i) {
            std::snprintf(buf, sizeof buf, "%.17g ", a.inq_data_ptr()[i]);
            input += buf;
        }
        input += "\n";
    }
    const std::string prelude = R"(
import sys
import numpy as np
_d = sys.stdin.read().split()
_p = 1
A = []
for _k in range(int(_d[0])):
    _r, _c = int(_d[_p]), int(_d[_p + 1])
    _p += 2
    A.append(np.array([float(x) for x in _d[_p:_p + _r * _c]], dtype=float).reshape(_r, _c))
    _p += _r * _c
def out(*xs):
    for x in xs:
        print(' '.join(repr(float(v)) for v in np.ravel(np.asarray(x, dtype=float))))
)";
    const visiontest::ProcessResult r = visiontest::run_process(
        python, {"-c", QString::fromStdString(prelude + body)}, QByteArray::fromStdString(input));
    if (r.code != 0) {
        result.error = r.err;
        return result;
    }
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string w;
        std::vector<double> row;
        while (words >> w)
            row.push_back(std::strtod(w.c_str(), nullptr));
        result.rows.push_back(row);
    }
    result.ok = true;
    return result;
}

}  // namespace arraytest
