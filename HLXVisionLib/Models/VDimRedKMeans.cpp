/*
 * Clusters the columns of X with k-means, with or without a mask M whose nonzero entries mark
 * missing values. Training goes through initialise, which draws the centres from the data, and
 * then iterate, which alternates inq_cluster_indices and compute_cluster_centers until the labels
 * settle or max_iterations is reached. The shared state is centres, a D x K array with one centre
 * per column; labels are a 1 x N array of cluster indices, with -1 for no cluster. Once centres
 * exist, from training, a file or set_cluster_centers, reduce_dim labels new data and reconstruct
 * turns labels back into centres.
 */
#include "HLXVisionLib/Models/VDimRedKMeans.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace HLXVisionLib {

namespace {

// Starting value of every nearest-centre search: a centre has to be closer than this to win, so a
// sample whose squared distances are all NaN or at least 1e30 keeps the label -1. It is also the
// cost reported for input of the wrong size.
constexpr double s_no_distance = 1e30;

// The columns of a D x N array as N rows of D contiguous values.
std::vector<double> columns_as_rows(const VArray& A)
{
    const unsigned int R = A.inq_no_rows(), C = A.inq_no_cols();
    std::vector<double> t(static_cast<size_t>(R) * C);
    const double* a = A.inq_data_ptr();
    // The source is stored row by row, so the 2 x 3 array 1 2 3 / 4 5 6 becomes 1 4 2 5 3 6: each
    // sample's values now lie side by side for the distance loops.
    for (unsigned int r = 0; r < R; ++r)
        for (unsigned int c = 0; c < C; ++c)
            t[static_cast<size_t>(c) * R + r] = a[static_cast<size_t>(r) * C + c];
    return t;
}

// Four interleaved partial sums (dimension d into sum d % 4), added in a
// fixed order: the same bits on every thread and in every caller.
inline double squared_distance(const double* a, const double* b, unsigned int D)
{
    double s[4] = {0.0, 0.0, 0.0, 0.0};
    unsigned int d = 0;
    for (; d + 4 <= D; d += 4)
        for (unsigned int j = 0; j < 4; ++j) {
            const double e = a[d + j] - b[d + j];
            s[j] += e * e;
        }
    // The remaining dimensions follow the same rule: with D = 6, dimensions 4 and 5 go into sums 0
    // and 1.
    for (; d < D; ++d) {
        const double e = a[d] - b[d];
        s[d % 4] += e * e;
    }
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// The label at column n as a cluster index, or -1 when it names none.
inline long long label_at(const VArray& labels, unsigned int n, unsigned int K)
{
    const double l = labels.inq_data_ptr()[n];
    // The negated test also catches NaN, which fails every comparison. The range is checked before
    // the cast because converting a double that does not fit the integer type is undefined. A
    // fraction is cut off, so 2.7 names cluster 2.
    if (!(l >= 0.0) || l >= static_cast<double>(K))
        return -1;
    return static_cast<long long>(l);
}

}  // namespace

VDimRedKMeans::VDimRedKMeans() = default;

// Trains at once. The result of train is dropped, so after a refused training the object exists
// with empty centres and only the warning tells. The iteration count is capped at INT_MAX because
// the member is a signed int.
VDimRedKMeans::VDimRedKMeans(const VArray& X, unsigned int K, unsigned int iterations)
    : no_clusters(K), max_iterations(static_cast<int>(std::min<unsigned int>(iterations, INT_MAX)))
{
    train(X);
}

VDimRedKMeans::VDimRedKMeans(const VArray& X, const VArray& M, unsigned int K, unsigned int iterations)
    : no_clusters(K), max_iterations(static_cast<int>(std::min<unsigned int>(iterations, INT_MAX)))
{
    train(X, M);
}

VDimRedKMeans::~VDimRedKMeans() = default;

VXmlNode VDimRedKMeans::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VDimRedKMeans");
    node.add_property("no_clusters", VString::format("%u", no_clusters));
    node.add_property("max_iterations", VString::format("%u", static_cast<unsigned int>(std::max(max_iterations, 0))));
    return node;
}

bool VDimRedKMeans::read_config_from_xml(const VXmlNode& node)
{
    // The locals start from the current settings, so an absent property keeps its value. Both
    // members are assigned only after both properties pass, so one bad value leaves the pair
    // unchanged.
    long long K = no_clusters, iterations = max_iterations;
    bool ok = true;
    if (node.inq_field_exists("no_clusters") &&
        (!VDimRedFunctions::read_int(node, "no_clusters", &K) || K < 0 || K > INT_MAX))
        ok = false;
    if (node.inq_field_exists("max_iterations") &&
        (!VDimRedFunctions::read_int(node, "max_iterations", &iterations) || iterations < 0 || iterations > INT_MAX))
        ok = false;
    if (!ok) {
        VWarn("VDimRedKMeans::read_config_from_xml -- the settings cannot be read\n");
        return false;
    }
    no_clusters = static_cast<unsigned int>(K);
    max_iterations = static_cast<int>(iterations);
    return true;
}

VXmlNode VDimRedKMeans::write_params_to_xml(VXmlDoc& doc, VString path)
{
    VXmlNode node(doc, "VDimRedKMeansParams");
    // The centres go to a binary file beside the XML: model.xml gives model_kmeans.bin. The node
    // holds only that name, which read_params_from_xml later opens as it stands.
    const VString file_name = path.inq_replace_extension("bin").inq_insert_before_extension("_kmeans");
    node.add_property("data_filename", file_name);
    try {
        VFile file(file_name, VFile::WRITE);
        const bool ok = centres.write(&file) && file.flush();
        file.close();
        if (!ok)
            VWarn("VDimRedKMeans::write_params_to_xml -- the centres could not be written\n");
    } catch (const VException& e) {
        VWarn("VDimRedKMeans::write_params_to_xml -- %s\n", e.what());
    }
    return node;
}

bool VDimRedKMeans::read_params_from_xml(const VXmlNode& node)
{
    VString file_name;
    if (!node.inq_field_exists("data_filename") || !node.inq_prop_val("data_filename", &file_name)) {
        VWarn("VDimRedKMeans::read_params_from_xml -- the parameters name no data file\n");
        return false;
    }
    // Reading into a local keeps the present centres intact until the file has been read whole and
    // its shape checked.
    VArray read_centres;
    try {
        VFile file(file_name, VFile::READ);
        if (!file.inq_is_open())
            return false;
        const bool ok = read_centres.read(&file);
        file.close();
        if (!ok) {
            VWarn("VDimRedKMeans::read_params_from_xml -- the centres file is damaged or too short\n");
            return false;
        }
    } catch (const VException& e) {
        VWarn("VDimRedKMeans::read_params_from_xml -- %s\n", e.what());
        return false;
    }
    if (read_centres.inq_no_dims() > 2) {
        VWarn("VDimRedKMeans::read_params_from_xml -- the centres must be a two-dimensional array\n");
        return false;
    }
    centres = std::move(read_centres);
    // The cluster count follows the file, not the settings, so that it agrees with the columns of
    // centres.
    no_clusters = centres.inq_no_cols();
    return true;
}

// Empty centres accept any data of at most two dimensions, so callers that need centres have to
// test for emptiness themselves.
bool VDimRedKMeans::data_fits(const VArray& X, const char* where) const
{
    if (X.inq_no_dims() > 2 || (!centres.inq_is_empty() && X.inq_no_rows() != centres.inq_no_rows())) {
        VWarn("VDimRedKMeans::%s -- the data do not have the dimensions of the centres\n", where);
        return false;
    }
    return true;
}

// Mean of each row of X over its observed entries, refused when the data are too sparse.
// initialise uses it on the whole data set and the masked compute_cluster_centers on the members
// of one cluster. The output is assigned only on success.
bool VDimRedKMeans::observed_mean(const VArray& X, const VArray& M, VArray* mean)
{
    if (X.inq_no_dims() > 2) {
        VWarn("VProbModeMVarGauss::fit_ml_missing -- data is more than two dimensional\n");
        return false;
    }
    if (!X.inq_same_size(M)) {
        VWarn("VProbModelMVarGauss::fit_ml_missing -- data and missing matrix must be the same size\n");
        return false;
    }
    const unsigned int D = X.inq_no_rows(), N = X.inq_no_cols();
    const double* x = X.inq_data_ptr();
    const double* m = M.inq_data_ptr();
    // Every pair of dimensions (the diagonal included) must be observed in
    // at least one sample together.
    std::vector<char> seen(static_cast<size_t>(D) * D, 0);
    std::vector<unsigned int> present;
    for (unsigned int n = 0; n < N; ++n) {
        present.clear();
        for (unsigned int d = 0; d < D; ++d)
            if (m[static_cast<size_t>(d) * N + n] == 0.0)
                present.push_back(d);
        for (unsigned int a : present)
            for (unsigned int b : present)
                seen[static_cast<size_t>(a) * D + b] = 1;
    }
    // This asks for more than the mean needs: if one sample has only dimension 0 and another only
    // dimension 1, both means exist, yet the pair (0, 1) was never seen together and the data are
    // refused. D == 0 is tested separately because an empty table holds no zero to find.
    if (D == 0 || std::find(seen.begin(), seen.end(), 0) != seen.end()) {
        VWarn("VProbModelMVarGauss::fit_ml_missing -- too much data missing to estimate with maximum likelihood");
        return false;
    }
    VArray out(D, 1);
    for (unsigned int d = 0; d < D; ++d) {
        double s = 0.0;
        unsigned int c = 0;
        for (unsigned int n = 0; n < N; ++n)
            if (m[static_cast<size_t>(d) * N + n] == 0.0) {
                s += x[static_cast<size_t>(d) * N + n];
                ++c;
            }
        // c is at least 1 here, since the diagonal of the table showed that each dimension was
        // observed at least once.
        out.inq_data_ptr()[d] = s / c;
    }
    *mean = std::move(out);
    return true;
}

namespace {

bool enough_examples(unsigned int no_clusters, const VArray& X)
{
    // The comparison is strict: 5 clusters need at least 6 columns. This also keeps every index
    // that random_columns takes from its permutation within range.
    if (no_clusters == 0 || no_clusters >= X.inq_no_cols() || X.inq_no_dims() > 2) {
        VWarn("VDimRedKMeans::initialise -- number of clusters is not greater than number of training examples\n");
        return false;
    }
    return true;
}

// K centres taken from distinct random columns of X; with a mask, the
// entries it marks missing take the observed mean mu instead.
VArray random_columns(const VArray& X, unsigned int K, const VArray* M, const VArray* mu)
{
    const unsigned int D = X.inq_no_rows();
    VArray c = VArray::zeros_array(D, K);
    // A permutation gives distinct columns, though not distinct values. Of two equal centres the
    // later one never wins a sample, because the search keeps the lower index, so
    // compute_cluster_centers finds it empty and seeds it again.
    const VRandPerm perm(X.inq_no_cols());
    for (unsigned int k = 0; k < K; ++k) {
        const unsigned int g = perm.inq(k);
        for (unsigned int d = 0; d < D; ++d)
            *c.inq_data_ptr(d, k) =
                M && *M->inq_data_ptr(d, g) != 0.0 ? mu->inq_data_ptr()[d] : *X.inq_data_ptr(d, g);
    }
    return c;
}

}  // namespace

bool VDimRedKMeans::initialise(const VArray& X)
{
    if (!enough_examples(no_clusters, X))
        return false;
    centres = random_columns(X, no_clusters, nullptr, nullptr);
    return true;
}

bool VDimRedKMeans::initialise(const VArray& X, const VArray& M)
{
    if (!enough_examples(no_clusters, X))
        return false;
    // The mean of the whole data set fills the gaps of the drawn columns. If it is refused,
    // centres stay as they were.
    VArray mu;
    if (!observed_mean(X, M, &mu))
        return false;
    centres = random_columns(X, no_clusters, &M, &mu);
    return true;
}

VArray VDimRedKMeans::inq_cluster_indices(const VArray& X)
{
    const unsigned int N = X.inq_no_cols();
    VArray labels = VArray::zeros_array(1, N);
    double* l = labels.inq_data_ptr();
    // Filled before the checks, so that each early return hands back a full row of "no cluster"
    // labels.
    std::fill(l, l + N, -1.0);
    if (!data_fits(X, "inq_cluster_indices") || centres.inq_is_empty())
        return labels;
    const unsigned int D = X.inq_no_rows(), K = centres.inq_no_cols();
    const std::vector<double> xt = columns_as_rows(X);
    const std::vector<double> ct = columns_as_rows(centres);
#pragma omp parallel for schedule(static)
    for (long long n = 0; n < static_cast<long long>(N); ++n) {
        const double* x = xt.data() + static_cast<size_t>(n) * D;
        double best = s_no_distance;
        double label = -1.0;
        for (unsigned int k = 0; k < K; ++k) {
            const double dist = squared_distance(x, ct.data() + static_cast<size_t>(k) * D, D);
            // The strict comparison gives a tie to the lower cluster index and never accepts a NaN
            // distance.
            if (dist < best) {
                best = dist;
                label = k;
            }
        }
        // Each iteration writes only its own element, so the loop needs no lock and the labels do
        // not depend on the number of threads.
        l[n] = label;
    }
    return labels;
}

VArray VDimRedKMeans::inq_cluster_indices(const VArray& X, const VArray& M)
{
    const unsigned int N = X.inq_no_cols();
    VArray labels = VArray::zeros_array(1, N);
    double* l = labels.inq_data_ptr();
    std::fill(l, l + N, -1.0);
    if (!data_fits(X, "inq_cluster_indices") || centres.inq_is_empty())
        return labels;
    if (!X.inq_same_size(M)) {
        VWarn("VDimRedKMeans::inq_cluster_indices -- data and missing matrix must be the same size\n");
        return labels;
    }
    const unsigned int D = X.inq_no_rows(), K = centres.inq_no_cols();
    const std::vector<double> xt = columns_as_rows(X);
    const std::vector<double> mt = columns_as_rows(M);
    const std::vector<double> ct = columns_as_rows(centres);
#pragma omp parallel for schedule(static)
    for (long long n = 0; n < static_cast<long long>(N); ++n) {
        const double* x = xt.data() + static_cast<size_t>(n) * D;
        const double* m = mt.data() + static_cast<size_t>(n) * D;
        double best = s_no_distance;
        double label = -1.0;
        for (unsigned int k = 0; k < K; ++k) {
            const double* c = ct.data() + static_cast<size_t>(k) * D;
            // Only observed dimensions count, and the sum is not scaled by their number: all
            // centres are compared over the same dimensions of one sample, so the ranking is
            // unaffected. A sample with nothing observed is at distance 0 from every centre and
            // gets label 0.
            double dist = 0.0;
            for (unsigned int d = 0; d < D; ++d)
                if (m[d] == 0.0) {
                    const double e = x[d] - c[d];
                    dist += e * e;
                }
            if (dist < best) {
                best = dist;
                label = k;
            }
        }
        l[n] = label;
    }
    return labels;
}

// Finds the nearest centre while skipping those the triangle inequality rules out. If the squared
// distance from x to centre a is below a quarter of the squared distance between a and b, then b
// is farther from x than a. With centres at 0 and 10 the bound is 25: x = 3 has 9 to the first
// centre and skips the second, while x = 6 has 36, so the second is measured, gives 16 and wins.
VArray VDimRedKMeans::inq_cluster_indices_accelerated(const VArray& X) const
{
    const unsigned int N = X.inq_no_cols();
    VArray labels = VArray::zeros_array(1, N);
    double* l = labels.inq_data_ptr();
    std::fill(l, l + N, -1.0);
    if (centres.inq_is_empty()) {
        VWarn("VDimRedKMeans::inq_cluster_indices_accelerated: cluster centers are empty. K-means should be trained "
              "before used. \n");
        return labels;
    }
    if (!data_fits(X, "inq_cluster_indices_accelerated"))
        return labels;
    const unsigned int D = X.inq_no_rows(), K = centres.inq_no_cols();
    const std::vector<double> ct = columns_as_rows(centres);
    std::vector<double> T(static_cast<size_t>(K) * K, 0.0);
#pragma omp parallel for schedule(static)
    for (long long i = 0; i < static_cast<long long>(K); ++i)
        for (unsigned int j = static_cast<unsigned int>(i) + 1; j < K; ++j) {
            const double t = 0.25 * squared_distance(ct.data() + static_cast<size_t>(i) * D,
                                                     ct.data() + static_cast<size_t>(j) * D, D);
            // Each pair is computed once, for i < j, and stored in both mirrored cells. No two
            // iterations share a cell, so the parallel loop needs no lock.
            T[static_cast<size_t>(i) * K + j] = t;
            T[static_cast<size_t>(j) * K + i] = t;
        }
    const std::vector<double> xt = columns_as_rows(X);
#pragma omp parallel for schedule(static)
    for (long long n = 0; n < static_cast<long long>(N); ++n) {
        const double* x = xt.data() + static_cast<size_t>(n) * D;
        double best = s_no_distance;
        long long label = -1;
        // Centre 0 is measured before the loop because skipping needs a current best centre. If
        // this distance is NaN or too large, label stays -1, and the label >= 0 test below keeps
        // it from being used as an index into T.
        const double d0 = squared_distance(x, ct.data(), D);
        if (d0 < best) {
            best = d0;
            label = 0;
        }
        for (unsigned int k = 1; k < K; ++k) {
            if (label >= 0 && T[static_cast<size_t>(label) * K + k] > best)
                continue;
            const double dist = squared_distance(x, ct.data() + static_cast<size_t>(k) * D, D);
            if (dist < best) {
                best = dist;
                label = k;
            }
        }
        l[n] = static_cast<double>(label);
    }
    return labels;
}

// Moves each centre to the mean of the samples that carry its label. Samples labelled -1 enter no
// mean, and a cluster without samples restarts at a randomly drawn column. The number of clusters
// comes from centres, so these have to be set beforehand; input that disagrees in size leaves them
// unchanged.
void VDimRedKMeans::compute_cluster_centers(const VArray& labels, const VArray& X)
{
    const unsigned int N = X.inq_no_cols(), D = X.inq_no_rows();
    const unsigned int K = centres.inq_no_cols();
    if (labels.inq_no_elements() != N || X.inq_no_dims() > 2 || (K > 0 && centres.inq_no_rows() != D)) {
        VWarn("VDimRedKMeans::compute_cluster_centers -- the labels, data and centres do not agree in size\n");
        return;
    }
    if (N == 0 || K == 0)
        return;
    std::vector<unsigned int> counts(K, 0u);
    for (unsigned int n = 0; n < N; ++n) {
        const long long k = label_at(labels, n, K);
        if (k >= 0)
            ++counts[static_cast<size_t>(k)];
    }
    // The columns that re-seed empty clusters, drawn here on the calling
    // thread in cluster order so that seeded runs repeat.
    std::vector<unsigned int> seeds(K, 0u);
    for (unsigned int k = 0; k < K; ++k)
        if (counts[k] == 0)
            seeds[k] = static_cast<unsigned int>(VRandInt(0, static_cast<int>(N) - 1));
    const std::vector<double> xt = columns_as_rows(X);
    std::vector<double> ct(static_cast<size_t>(K) * D, 0.0);
#pragma omp parallel for schedule(static)
    for (long long k = 0; k < static_cast<long long>(K); ++k) {
        double* c = ct.data() + static_cast<size_t>(k) * D;
        if (counts[static_cast<size_t>(k)] == 0) {
            std::copy_n(xt.data() + static_cast<size_t>(seeds[static_cast<size_t>(k)]) * D, D, c);
            continue;
        }
        // Each cluster scans all the labels and adds its members in ascending order of n. That
        // costs K * N tests, but the order of the additions, and so the rounding, is the same for
        // any number of threads.
        for (unsigned int n = 0; n < N; ++n)
            if (label_at(labels, n, K) == k) {
                const double* x = xt.data() + static_cast<size_t>(n) * D;
                for (unsigned int d = 0; d < D; ++d)
                    c[d] += x[d];
            }
        // The count cannot be 0 here, as empty clusters have already left through the continue
        // above.
        const double inv = 1.0 / counts[static_cast<size_t>(k)];
        for (unsigned int d = 0; d < D; ++d)
            c[d] *= inv;
    }
    for (unsigned int k = 0; k < K; ++k)
        for (unsigned int d = 0; d < D; ++d)
            *centres.inq_data_ptr(d, k) = ct[static_cast<size_t>(k) * D + d];
}

// Masked update: the members of each cluster are copied into a smaller matrix and observed_mean
// gives the new centre. It runs serially, so the random draws for empty clusters come in cluster
// order.
void VDimRedKMeans::compute_cluster_centers(const VArray& labels, const VArray& X, const VArray& M)
{
    const unsigned int N = X.inq_no_cols(), D = X.inq_no_rows();
    const unsigned int K = centres.inq_no_cols();
    if (labels.inq_no_elements() != N || X.inq_no_dims() > 2 || !X.inq_same_size(M) ||
        (K > 0 && centres.inq_no_rows() != D)) {
        VWarn("VDimRedKMeans::compute_cluster_centers -- the labels, data and centres do not agree in size\n");
        return;
    }
    if (N == 0 || K == 0)
        return;
    VArray data_mean;
    bool have_data_mean = false;
    for (unsigned int k = 0; k < K; ++k) {
        std::vector<unsigned int> members;
        for (unsigned int n = 0; n < N; ++n)
            if (label_at(labels, n, K) == k)
                members.push_back(n);
        if (members.empty()) {
            const unsigned int g = static_cast<unsigned int>(VRandInt(0, static_cast<int>(N) - 1));
            // The overall mean is worked out only when some cluster is empty, and is kept for
            // later ones. If it is refused, the missing entries of the drawn column leave the old
            // centre values in place.
            if (!have_data_mean)
                have_data_mean = observed_mean(X, M, &data_mean);
            for (unsigned int d = 0; d < D; ++d) {
                const bool missing = *M.inq_data_ptr(d, g) != 0.0;
                if (!missing)
                    *centres.inq_data_ptr(d, k) = *X.inq_data_ptr(d, g);
                else if (have_data_mean)
                    *centres.inq_data_ptr(d, k) = data_mean.inq_data_ptr()[d];
            }
            continue;
        }
        VArray Xk(D, static_cast<unsigned int>(members.size()));
        VArray Mk(D, static_cast<unsigned int>(members.size()));
        for (unsigned int d = 0; d < D; ++d)
            for (size_t j = 0; j < members.size(); ++j) {
                *Xk.inq_data_ptr(d, static_cast<unsigned int>(j)) = *X.inq_data_ptr(d, members[j]);
                *Mk.inq_data_ptr(d, static_cast<unsigned int>(j)) = *M.inq_data_ptr(d, members[j]);
            }
        // A refusal is easy to reach with small clusters: a single member that lacks one dimension
        // is enough.
        VArray mu;
        // A refused fit keeps the centre of the last successful one.
        if (observed_mean(Xk, Mk, &mu))
            for (unsigned int d = 0; d < D; ++d)
                *centres.inq_data_ptr(d, k) = mu.inq_data_ptr()[d];
    }
}

// Sum of squared distances from each labelled sample to its centre. It is not divided by the
// number of samples, so costs compare only between runs on the same data, as train does with its
// restarts.
double VDimRedKMeans::inq_cluster_cost(const VArray& X, const VArray& labels)
{
    const unsigned int N = X.inq_no_cols(), D = X.inq_no_rows(), K = centres.inq_no_cols();
    if (labels.inq_no_elements() != N || !data_fits(X, "inq_cluster_cost"))
        return s_no_distance;
    double cost = 0.0;
    for (unsigned int n = 0; n < N; ++n) {
        const long long k = label_at(labels, n, K);
        if (k < 0)
            continue;
        for (unsigned int d = 0; d < D; ++d) {
            const double e = *X.inq_data_ptr(d, n) - *centres.inq_data_ptr(d, static_cast<unsigned int>(k));
            cost += e * e;
        }
    }
    return cost;
}

double VDimRedKMeans::inq_cluster_cost(const VArray& X, const VArray& M, const VArray& labels)
{
    const unsigned int N = X.inq_no_cols(), D = X.inq_no_rows(), K = centres.inq_no_cols();
    if (labels.inq_no_elements() != N || !X.inq_same_size(M) || !data_fits(X, "inq_cluster_cost"))
        return s_no_distance;
    double cost = 0.0;
    for (unsigned int n = 0; n < N; ++n) {
        const long long k = label_at(labels, n, K);
        if (k < 0)
            continue;
        // Missing entries add nothing, in line with the distance by which the masked
        // inq_cluster_indices chose the labels.
        for (unsigned int d = 0; d < D; ++d)
            if (*M.inq_data_ptr(d, n) == 0.0) {
                const double e = *X.inq_data_ptr(d, n) - *centres.inq_data_ptr(d, static_cast<unsigned int>(k));
                cost += e * e;
            }
    }
    return cost;
}

// The main loop of training, where a null M selects the unmasked versions. The labels handed back
// are those assigned before the last centre update, so the centres are fitted to these labels.
void VDimRedKMeans::iterate(const VArray& X, const VArray* M, VArray* labels)
{
    const unsigned int N = X.inq_no_cols();
    // Starting from zeros means that labels which are all 0 count as unchanged in the first pass.
    // With one cluster this stops after a single update, when the centre is already the mean.
    VArray previous = VArray::zeros_array(1, N);
    bool assigned = false;
    for (int it = 0; it < max_iterations; ++it) {
        *labels = M ? inq_cluster_indices(X, *M) : inq_cluster_indices(X);
        assigned = true;
        bool changed = false;
        for (unsigned int n = 0; n < N && !changed; ++n)
            changed = labels->inq_data_ptr()[n] != previous.inq_data_ptr()[n];
        // Saved before the update and compared in the next pass; the loop ends when an assignment
        // repeats the previous one.
        previous = *labels;
        if (M)
            compute_cluster_centers(*labels, X, *M);
        else
            compute_cluster_centers(*labels, X);
        if (!changed)
            break;
    }
    // Reached with max_iterations at 0: the samples are labelled against the current centres,
    // which do not move.
    if (!assigned)
        *labels = M ? inq_cluster_indices(X, *M) : inq_cluster_indices(X);
}

// The result is a status, not a cost: 1.0 after training, 1e30 when initialise refuses the data.
// In the latter case the centres and dimensions keep their values.
double VDimRedKMeans::train(const VArray& X)
{
    if (!initialise(X))
        return 1e30;
    input_dimensions = static_cast<int>(X.inq_no_rows());
    // One value per sample, the cluster index, whatever the number of clusters.
    output_dimensions = 1;
    VArray labels;
    iterate(X, nullptr, &labels);
    return 1.0;
}

// Here the second argument is the mask of missing values, unlike in the base class, where it is
// ignored.
double VDimRedKMeans::train(const VArray& X, const VArray& M)
{
    if (!initialise(X, M))
        return 1e30;
    input_dimensions = static_cast<int>(X.inq_no_rows());
    output_dimensions = 1;
    VArray labels;
    iterate(X, &M, &labels);
    return 1.0;
}

// Runs the whole training n times from new random centres and keeps the centres of the cheapest
// run. A single run needs no comparison and goes straight to train(X).
double VDimRedKMeans::train(const VArray& X, unsigned int n)
{
    if (n == 1)
        return train(X);
    if (n == 0) {
        VWarn("VDimRedKMeans::train -- the number of restarts must be positive\n");
        return 1e30;
    }
    input_dimensions = static_cast<int>(X.inq_no_rows());
    output_dimensions = 1;
    VArray best_centres;
    double best_cost = 1e100;
    for (unsigned int r = 0; r < n; ++r) {
        // Each restart draws its own columns; without this call the next run would continue from
        // the centres of the previous one.
        if (!initialise(X))
            return 1e30;
        VArray labels;
        iterate(X, nullptr, &labels);
        const double cost = inq_cluster_cost(X, labels);
        if (cost < best_cost) {
            best_centres = centres;
            VPrint("Best Cost: %f\n", cost);
            best_cost = cost;
        }
        VPrint("kmeans - outer iteration %d\n", static_cast<int>(r));
    }
    centres = std::move(best_centres);
    return 1.0;
}

void VDimRedKMeans::set_cluster_centers(VArray c)
{
    centres = std::move(c);
    no_clusters = centres.inq_no_cols();
    // With no iterations left, iterate only assigns labels and does not move centres.
    max_iterations = 0;
}

VArray VDimRedKMeans::inq_cluster_center(unsigned int i)
{
    // Both limits are needed: read_config_from_xml can change no_clusters without touching
    // centres, so the two counts may differ until the next training.
    if (i >= no_clusters || i >= centres.inq_no_cols()) {
        VWarn("VDimRedKMeans::inq_cluster_center -- index is out of range\n");
        return VArray();
    }
    return centres.inq_col(i);
}

// Gives the 1 x N row of cluster indices, not distances; untrained centres give a warning and -1
// throughout.
VArray VDimRedKMeans::reduce_dim(const VArray& X) const
{
    return inq_cluster_indices_accelerated(X);
}

// Looks up the centre for each label, so going through reduce_dim and back yields the nearest
// centre of a sample and not the sample itself.
VArray VDimRedKMeans::reconstruct(const VArray& labels) const
{
    return centres.inq_cols_by_index(labels);
}

}  // namespace HLXVisionLib
