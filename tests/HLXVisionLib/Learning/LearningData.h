// Real data sets for the regressor and classifier tests: scikit-learn's
// bundled ones (python3-sklearn's datasets/data, found by the build) read
// through numpy, with one sample per column as the models take them.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"

#include <string>

namespace learningtest {

inline std::string sklearn_data()
{
#ifdef KY_SKLEARN_DATA
    return KY_SKLEARN_DATA;
#else
    return std::string();
#endif
}

inline bool have_sklearn()
{
    return arraytest::have_numpy() && !sklearn_data().empty();
}

// Rows of a numpy result as a rows x cols array (row-major).
inline HLXVisionLib::VArray as_array(const std::vector<double>& v, unsigned int rows, unsigned int cols)
{
    return HLXVisionLib::VArray(v.data(), rows, cols);
}

struct DataSet {
    HLXVisionLib::VArray X;  // features x samples
    HLXVisionLib::VArray Y;  // outputs (or the labels) x samples
};

// Python that leaves the features in X (samples x features) and the
// targets in Y (samples x outputs); D is the data folder.
inline DataSet load(const std::string& python)
{
    DataSet out;
    const arraytest::NumpyResult r = arraytest::numpy_run("D = '" + sklearn_data() + "'\n" + python + R"(
Y = Y.reshape(X.shape[0], -1)
out([X.shape[1], X.shape[0], Y.shape[1]], X.T, Y.T)
)");
    if (!r.ok || r.rows.size() != 3)
        return out;
    const unsigned int d = static_cast<unsigned int>(r.rows[0][0]);
    const unsigned int n = static_cast<unsigned int>(r.rows[0][1]);
    const unsigned int m = static_cast<unsigned int>(r.rows[0][2]);
    out.X = as_array(r.rows[1], d, n);
    out.Y = as_array(r.rows[2], m, n);
    return out;
}

// 569 samples of 30 features; labels 0 (malignant) or 1 (benign).
inline DataSet breast_cancer()
{
    return load(R"(
A = np.loadtxt(D + '/breast_cancer.csv', delimiter=',', skiprows=1)
X, Y = A[:, :30], A[:, 30]
)");
}

// 442 samples of 10 raw features, one target.
inline DataSet diabetes()
{
    return load(R"(
X = np.loadtxt(D + '/diabetes_data_raw.csv.gz')
Y = np.loadtxt(D + '/diabetes_target.csv.gz')
)");
}

// 20 samples of 3 exercise features, 3 physiological targets.
inline DataSet linnerud()
{
    return load(R"(
X = np.loadtxt(D + '/linnerud_exercise.csv', skiprows=1)
Y = np.loadtxt(D + '/linnerud_physiological.csv', skiprows=1)
)");
}

// 178 samples of 13 features; labels 0, 1, 2 (the three cultivars).
inline DataSet wine()
{
    return load(R"(
A = np.loadtxt(D + '/wine_data.csv', delimiter=',', skiprows=1)
X, Y = A[:, :13], A[:, 13]
)");
}

// 150 samples of 4 features; labels 0, 1, 2 (the three species).
inline DataSet iris()
{
    return load(R"(
A = np.loadtxt(D + '/iris.csv', delimiter=',', skiprows=1)
X, Y = A[:, :4], A[:, 4]
)");
}

}  // namespace learningtest
