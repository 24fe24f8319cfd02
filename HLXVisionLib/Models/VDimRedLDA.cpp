/*
 * Training turns labelled samples into a mean and a projection. The two-argument train checks its
 * input, centres the samples, optionally shortens them with a principal basis, builds the two
 * scatter matrices and solves a generalised eigenproblem. It works on local values and assigns the
 * members once the projection is final, so its earlier refusals leave the model as it was.
 * reduce_dim and reconstruct depend on those members and refuse to run while they are empty.
 * Loading follows the same pattern: read checks local arrays before assigning them, and
 * read_params_from_xml fills a separate model first.
 */
#include "HLXVisionLib/Models/VDimRedLDA.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Models/VDimRedPCA.h"

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/Eigenvalues>

#include <climits>
#include <cmath>
#include <string>

namespace HLXVisionLib {

namespace {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using ConstMap = Eigen::Map<const RowMatrix>;

// The result is a view of the array's own storage, not a copy, so it must not outlive the array.
// Row-major order is part of the type because the elements lie row after row.
ConstMap as_matrix(const VArray& a)
{
    return ConstMap(a.inq_data_ptr(), a.inq_no_rows(), a.inq_no_cols());
}

VArray from_matrix(const Eigen::MatrixXd& m)
{
    VArray out(static_cast<unsigned int>(m.rows()), static_cast<unsigned int>(m.cols()));
    // Assigning through a row-major map reorders the elements, since MatrixXd stores them column
    // by column; a raw memory copy would scramble any matrix with several rows and columns.
    Eigen::Map<RowMatrix>(out.inq_data_ptr(), m.rows(), m.cols()) = m;
    return out;
}

// An empty array counts as finite, so callers test for emptiness themselves.
bool all_finite(const VArray& a)
{
    const double* p = a.inq_data_ptr();
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

// The groups' row count, or -1 when there are no groups, the first is
// empty or the row counts differ.
int group_rows(const std::vector<VArray>& groups)
{
    if (groups.empty() || groups[0].inq_is_empty())
        return -1;
    // The first group sets the row count the others must match, which is why it may not be empty
    // while later ones may.
    const unsigned int rows = groups[0].inq_no_rows();
    for (const VArray& g : groups)
        if (!g.inq_is_empty() && (g.inq_no_rows() != rows || g.inq_no_dims() > 2))
            return -1;
    return static_cast<int>(rows);
}

// An absent key is a success that leaves *value alone, so the caller loads the current setting
// into it beforehand. Values outside 0 to INT_MAX are refused, which keeps the caller's casts to
// int and unsigned int lossless.
bool read_count(const VXmlNode& node, const char* key, long long* value)
{
    if (!node.inq_field_exists(key))
        return true;
    long long v = 0;
    if (!VDimRedFunctions::read_int(node, key, &v) || v < 0 || v > INT_MAX)
        return false;
    *value = v;
    return true;
}

// The leading n principal directions of the centred columns of Z, one per
// row (n x D), in double precision. Up to s_max_svd_columns samples go
// through the principal-component reduction's SVD; beyond, whose SVD would
// hold an N x N factor, through the eigenvectors of the D x D scatter,
// which span the same directions.
constexpr unsigned int s_max_svd_columns = 4096;

VArray principal_basis(const VArray& Z, unsigned int n)
{
    if (Z.inq_no_cols() <= s_max_svd_columns) {
        VDimRedPCA pca;
        pca.set_single_precision(false);
        pca.set_output_dimensions(static_cast<int>(n));
        pca.train(Z);
        return pca.inq_components();
    }
    // The columns must already be centred. The product is not divided by the sample count, because
    // scaling changes the eigenvalues but not the eigenvectors wanted here.
    const ConstMap z = as_matrix(Z);
    const Eigen::MatrixXd scatter = z * z.transpose();
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(scatter);
    // The empty array signals failure; train recognises it by comparing the basis with the shape
    // it expects.
    if (solver.info() != Eigen::Success)
        return VArray();
    const Eigen::Index D = scatter.rows();
    Eigen::MatrixXd B(n, D);
    // The solver sorts eigenvalues in increasing order, so the leading directions are read from
    // the end: with D = 5 and n = 2, rows 0 and 1 come from columns 4 and 3.
    for (unsigned int k = 0; k < n; ++k)
        B.row(k) = solver.eigenvectors().col(D - 1 - k).transpose();
    return from_matrix(B);
}

}  // namespace

VDimRedLDA::VDimRedLDA(const unsigned int& no_dim_pca) : no_dim_pca(no_dim_pca) {}

VDimRedLDA::~VDimRedLDA() = default;

VXmlNode VDimRedLDA::write_config_to_xml(VXmlDoc& doc)
{
    VXmlNode node(doc, "VDimRedLDA");
    node.add_property("no_dim_pca", VString::format("%u", no_dim_pca));
    node.add_property("output_dimensions", VString::format("%d", output_dimensions));
    return node;
}

bool VDimRedLDA::read_config_from_xml(const VXmlNode& node)
{
    long long pca = no_dim_pca;
    long long out = output_dimensions;
    // Both values are parsed before either member is assigned, so a bad second key cannot leave
    // the settings half changed.
    if (!read_count(node, "no_dim_pca", &pca) || !read_count(node, "output_dimensions", &out)) {
        VWarn("VDimRedLDA::read_config_from_xml -- the settings cannot be read\n");
        return false;
    }
    no_dim_pca = static_cast<unsigned int>(pca);
    output_dimensions = static_cast<int>(out);
    return true;
}

VString VDimRedLDA::side_file_name(const VString& path)
{
    std::string p = path.to_std_string();
    const std::string ending = ".xml";
    // The length test comes first, as the subtraction would wrap round for a name shorter than the
    // ending. "a/model.xml" gives "a/model_dr_lda.bin". The match is case-sensitive, so "m.XML"
    // gives "m.XML_dr_lda.bin".
    if (p.size() >= ending.size() && p.compare(p.size() - ending.size(), ending.size(), ending) == 0)
        p.erase(p.size() - ending.size());
    return VString((p + "_dr_lda.bin").c_str());
}

VXmlNode VDimRedLDA::write_params_to_xml(VXmlDoc& doc, VString path)
{
    if (projection.inq_is_empty() || mean.inq_is_empty())
        return VXmlNode();
    VXmlNode node(doc, "VDimRedLDA_params");
    const VString src = side_file_name(path);
    node.add_property("input_dimensions", VString::format("%d", input_dimensions));
    node.add_property("src", src);
    // A failed save warns but the element is still returned, so a non-empty node does not prove
    // that the file was written.
    if (!save(src))
        VWarn("VDimRedLDA::write_params_to_xml -- the parameter file could not be written\n");
    return node;
}

bool VDimRedLDA::read_params_from_xml(const VXmlNode& node)
{
    VString src;
    if (!node.inq_field_exists("src") || !node.inq_prop_val("src", &src)) {
        VWarn("VDimRedLDA::read_params_from_xml -- cannot read the name of the parameter file\n");
        return false;
    }
    // -1 stands for "not stated"; the comparison with the loaded dimensions is then skipped.
    long long stated = -1;
    if (node.inq_field_exists("input_dimensions") &&
        (!VDimRedFunctions::read_int(node, "input_dimensions", &stated) || stated < 0 || stated > INT_MAX)) {
        VWarn("VDimRedLDA::read_params_from_xml -- the input dimensions cannot be read\n");
        return false;
    }
    // Loading into a separate model keeps this one intact until the stated dimensions have been
    // compared too. The setting no_dim_pca belongs to the configuration and is not taken over.
    VDimRedLDA loaded(no_dim_pca);
    if (!loaded.load(src))
        return false;
    if (stated >= 0 && stated != loaded.input_dimensions) {
        VWarn("VDimRedLDA::read_params_from_xml -- the parameter file does not have the stated input dimensions\n");
        return false;
    }
    input_dimensions = loaded.input_dimensions;
    output_dimensions = loaded.output_dimensions;
    mean = std::move(loaded.mean);
    projection = std::move(loaded.projection);
    return true;
}

double VDimRedLDA::train(const VArray&)
{
    VWarn("VDimRedLDA::train -- must supply data identities to train\n");
    return 0.0;
}

double VDimRedLDA::train(const VArray& X, const VArray& ids)
{
    const unsigned int D = X.inq_no_rows();
    const unsigned int N = X.inq_no_cols();
    if (X.inq_is_empty() || X.inq_no_dims() > 2 || ids.inq_no_elements() != N || ids.inq_no_dims() > 2 ||
        (ids.inq_no_rows() != 1 && ids.inq_no_cols() != 1)) {
        VWarn("VDimRedLDA::train -- data matrix must be full and have same number of columns as identities\n");
        return 0.0;
    }
    // This runs before the identities are grouped, since a NaN label equals nothing, not even
    // itself, and would belong to no identity.
    if (!all_finite(X) || !all_finite(ids)) {
        VWarn("VDimRedLDA::train -- the data and identities must be finite numbers\n");
        return 0.0;
    }
    const int K = static_cast<int>(ids.inq_unique().inq_no_elements());
    const VArray m = X.inq_mean(1);
    VArray Z = X.inq_subtract_from_columns(m);

    // Principal-component pre-step. A basis of all D directions is a mere
    // rotation, which changes neither Fisher's criterion nor the projection
    // it gives, so only a true reduction runs.
    VArray basis;
    // The within scatter of N samples in K identities has rank at most N - K, so the reduced size
    // is kept below that. With N = 100 and K = 10 the limit is 89 and a setting of 20 runs; with N
    // = 30 it is 19 and the step is skipped. Signed arithmetic matters because N - K - 1 can be
    // negative.
    if (static_cast<long long>(no_dim_pca) < static_cast<long long>(N) - K - 1 && no_dim_pca > 0 && no_dim_pca < D) {
        basis = principal_basis(Z, no_dim_pca);
        if (basis.inq_no_rows() != no_dim_pca || basis.inq_no_cols() != D) {
            VWarn("VDimRedLDA::train -- the principal-component step failed; the model is unchanged\n");
            return 0.0;
        }
        Z = from_matrix(as_matrix(basis) * as_matrix(Z));
    }
    // From here on d is the working dimension: no_dim_pca after a reduction, otherwise D.
    const unsigned int d = Z.inq_no_rows();

    const std::vector<VArray> groups = Z.inq_ids_to_vector(ids);
    const VArray Sw = compute_within_individual_covariance(groups);
    const VArray Sb = compute_between_individual_covariance(groups);
    // An empty scatter fails this size test because d is at least 1. The scatter functions have
    // already warned about unusable groups.
    if (Sw.inq_no_elements() != static_cast<unsigned int>(d) * d || Sb.inq_no_elements() != Sw.inq_no_elements())
        return 0.0;

    // The centred group means sum to zero, so Sb has rank at most K - 1 and further directions
    // separate nothing. With K = 5, a request for 8 becomes 4.
    int out = output_dimensions;
    if (out > K) {
        VWarn("VDimRedLDA::train -- the number of dimensions exceeds the number of identities; truncating to %d\n",
              K - 1);
        out = K - 1;
    }
    if (out == 0)
        out = static_cast<int>(d);
    // The bound is the working dimension, not D: after a reduction to 20 dimensions, a request for
    // 25 is refused even if the samples have 100 rows.
    if (out < 0 || out > static_cast<int>(d)) {
        VWarn("VDimRedLDA::train -- %d output dimensions asked of data with %u dimensions\n", out, d);
        return 0.0;
    }

    // Sw must be positive definite and not numerically singular.
    const Eigen::MatrixXd sw = as_matrix(Sw);
    const Eigen::MatrixXd sb = as_matrix(Sb);
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> sw_spectrum(sw, Eigen::EigenvaluesOnly);
    const Eigen::LLT<Eigen::MatrixXd> sw_llt(sw);
    // A failed decomposition sets both bounds to 0, which the test below rejects. That test is
    // written with negated comparisons so that NaN is rejected as well. With a largest eigenvalue
    // of 1000, the smallest must exceed 1e-9.
    const double top = sw_spectrum.info() == Eigen::Success ? sw_spectrum.eigenvalues().maxCoeff() : 0.0;
    const double bottom = sw_spectrum.info() == Eigen::Success ? sw_spectrum.eigenvalues().minCoeff() : 0.0;
    if (sw_llt.info() != Eigen::Success || !(top > 0.0) || !(bottom > top * 1e-12) || !sb.allFinite()) {
        VWarn("VDimRedLDA::train -- the within-identity scatter is singular or not positive definite; the model "
              "is unchanged\n");
        return 0.0;
    }
    // The argument order matters: sb is the left-hand matrix and sw the right-hand one, which the
    // solver factorises by Cholesky and which must therefore be positive definite.
    const Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> solver(sb, sw,
                                                                             Eigen::ComputeEigenvectors | Eigen::Ax_lBx);
    if (solver.info() != Eigen::Success || !solver.eigenvectors().allFinite()) {
        VWarn("VDimRedLDA::train -- the discriminant directions could not be found; the model is unchanged\n");
        return 0.0;
    }
    // Eigenvalues come in increasing order: the last columns lead.
    Eigen::MatrixXd P(d, out);
    for (int k = 0; k < out; ++k) {
        // With d = 3 and out = 2 this takes columns 2 and 1. The solver scales its vectors so that
        // v^T Sw v = 1, hence the division to reach unit length.
        Eigen::VectorXd v = solver.eigenvectors().col(static_cast<Eigen::Index>(d) - 1 - k);
        P.col(k) = v / v.norm();
    }
    // This maps the directions from the d reduced coordinates back to the D original ones, so P
    // grows from d to D rows. The basis rows are orthonormal, so the columns keep their unit
    // length.
    if (!basis.inq_is_empty())
        P = as_matrix(basis).transpose() * P;
    // An eigenvector's sign is arbitrary; fixing it makes results comparable between runs. A
    // column (0.6, -0.8) becomes (-0.6, 0.8). This must follow the mapping back, since the largest
    // entry is sought in the original coordinates.
    for (int k = 0; k < out; ++k) {
        Eigen::Index at = 0;
        P.col(k).cwiseAbs().maxCoeff(&at);
        if (P(at, k) < 0.0)
            P.col(k) = -P.col(k);
    }

    // The members change from here on. output_dimensions receives the count actually used, so a
    // setting of 0 becomes d, and a later train starts from that number unless it is set again.
    input_dimensions = static_cast<int>(D);
    output_dimensions = out;
    mean = m;
    projection = from_matrix(P);

    // The score needs the members just assigned, as both calls read them. The projection's columns
    // are unit vectors but in general not orthogonal, so the error need not vanish even when every
    // direction is kept.
    const VArray R = reconstruct(reduce_dim(X));
    if (R.inq_no_elements() != X.inq_no_elements())
        return 0.0;
    return (R - X).inq_square_pointwise().inq_sum_all();
}

VArray VDimRedLDA::reduce_dim(const VArray& X) const
{
    if (projection.inq_is_empty() || mean.inq_is_empty() || X.inq_is_empty() || X.inq_no_dims() > 2 ||
        X.inq_no_rows() != projection.inq_no_rows()) {
        VWarn("VDimRedLDA::reduce_dim -- the model is not trained for data of this size\n");
        return VArray();
    }
    const Eigen::VectorXd mu = as_matrix(mean).col(0);
    const Eigen::MatrixXd centred = as_matrix(X).colwise() - mu;
    // For D = 100, two output dimensions and 5 samples, this is (2 x 100) times (100 x 5), giving
    // 2 x 5.
    return from_matrix(as_matrix(projection).transpose() * centred);
}

VArray VDimRedLDA::reconstruct(const VArray& Y) const
{
    if (projection.inq_is_empty() || mean.inq_is_empty() || Y.inq_is_empty() || Y.inq_no_dims() > 2 ||
        Y.inq_no_rows() != projection.inq_no_cols()) {
        VWarn("VDimRedLDA::reconstruct -- the model is not trained for data of this size\n");
        return VArray();
    }
    const Eigen::VectorXd mu = as_matrix(mean).col(0);
    const Eigen::MatrixXd R = (as_matrix(projection) * as_matrix(Y)).colwise() + mu;
    return from_matrix(R);
}

bool VDimRedLDA::write(VFile& file)
{
    // The order must match read, which takes the two dimensions first, then the mean, then the
    // projection. Writing stops at the first failure, so a partial stream may remain.
    return VDimRedBase::write(file) && mean.write(&file) && projection.write(&file);
}

bool VDimRedLDA::read(VFile& file)
{
    // The stream is read into locals so that a short or inconsistent one leaves the model
    // untouched; the stream position has moved on regardless.
    int in = 0, out = 0;
    VArray m, p;
    if (!file.read(&in) || !file.read(&out) || !m.read(&file) || !p.read(&file))
        return false;
    // Either an untrained model (both arrays empty) or a mean and a
    // projection that fit each other and the stated dimensions.
    bool ok = in >= 0 && out >= 0 && m.inq_no_dims() <= 2 && p.inq_no_dims() <= 2 &&
              m.inq_is_empty() == p.inq_is_empty();
    if (ok && !m.inq_is_empty())
        ok = in > 0 && out > 0 && m.inq_no_rows() == static_cast<unsigned int>(in) && m.inq_no_cols() == 1 &&
             p.inq_no_rows() == static_cast<unsigned int>(in) && p.inq_no_cols() == static_cast<unsigned int>(out);
    if (!ok) {
        VWarn("VDimRedLDA::read -- the sizes of the stored arrays do not agree\n");
        return false;
    }
    input_dimensions = in;
    output_dimensions = out;
    mean = std::move(m);
    projection = std::move(p);
    return true;
}

bool VDimRedLDA::write(VFile* file)
{
    return file != nullptr && write(*file);
}

bool VDimRedLDA::read(VFile* file)
{
    return file != nullptr && read(*file);
}

// The sum is not divided by the sample count. For one-row groups {1, 3} and {5}, the first has
// mean 2 and adds 1 + 1, the second adds 0, so the result is 2. A group of one sample never
// contributes.
VArray VDimRedLDA::compute_within_individual_covariance(const std::vector<VArray>& groups)
{
    const int rows = group_rows(groups);
    if (rows < 0) {
        VWarn("VDimRedLDA::compute_within_individual_covariance -- no data present\n");
        return VArray();
    }
    Eigen::MatrixXd S = Eigen::MatrixXd::Zero(rows, rows);
    for (const VArray& g : groups) {
        if (g.inq_is_empty())
            continue;
        const Eigen::MatrixXd centred = as_matrix(g).colwise() - as_matrix(g).rowwise().mean();
        S.noalias() += centred * centred.transpose();
    }
    return from_matrix(S);
}

VArray VDimRedLDA::compute_between_individual_covariance(const std::vector<VArray>& groups)
{
    const int rows = group_rows(groups);
    if (rows < 0) {
        VWarn("VDimRedLDA::compute_between_individual_covariance -- no data present\n");
        return VArray();
    }
    // The temporary array lives until the end of this statement, so the view must be copied into a
    // matrix here; keeping the map itself would leave it dangling.
    const Eigen::MatrixXd G = as_matrix(inq_mean_array(groups));
    // Group sizes carry no weight. Groups {1, 3} and {5} have means 2 and 5, centred on 3.5 rather
    // than on the sample mean 3, which gives 2.25 + 2.25 = 4.5.
    const Eigen::VectorXd m = G.rowwise().mean();
    const Eigen::MatrixXd centred = G.colwise() - m;
    return from_matrix(centred * centred.transpose());
}

VArray VDimRedLDA::compute_between_individual_covariance(const VArray& data, const VArray& ids)
{
    return compute_between_individual_covariance(data.inq_ids_to_vector(ids));
}

VArray VDimRedLDA::compute_within_individual_matrix(const VArray& data, const VArray& ids)
{
    return compute_within_individual_covariance(data.inq_ids_to_vector(ids));
}

VArray VDimRedLDA::inq_mean_array(const std::vector<VArray>& groups)
{
    const int rows = group_rows(groups);
    if (rows < 0)
        return VArray();
    std::vector<Eigen::VectorXd> means;
    // Skipped groups leave no gap: if the second of three groups is empty, the third group's mean
    // lands in column 1, so a column number is not always a group number.
    for (const VArray& g : groups)
        if (!g.inq_is_empty())
            means.push_back(as_matrix(g).rowwise().mean());
    Eigen::MatrixXd G(rows, static_cast<Eigen::Index>(means.size()));
    for (size_t k = 0; k < means.size(); ++k)
        G.col(static_cast<Eigen::Index>(k)) = means[k];
    return from_matrix(G);
}

VArray VDimRedLDA::compute_between_individual_covariance_dual(const std::vector<VArray>& groups)
{
    if (group_rows(groups) < 0) {
        VWarn("VDimRedLDA::compute_between_individual_covariance_dual -- no data present\n");
        return VArray();
    }
    const Eigen::MatrixXd G = as_matrix(inq_mean_array(groups));
    const Eigen::MatrixXd centred = G.colwise() - G.rowwise().mean();
    // This has the same non-zero eigenvalues as the D x D between scatter but is sized by the
    // number of non-empty groups: 3 groups of 1000-row samples give 3 x 3 instead of 1000 x 1000.
    return from_matrix(centred.transpose() * centred);
}

}  // namespace HLXVisionLib
