/*
 * Trains the principal-component reduction along its four routes and holds the mean and components
 * against numpy and OpenCV, then checks reduction, storage and refused input. spread_data supplies
 * the samples, one per column, and numpy_run hands them to a script as A[0] and brings the
 * reference back as flat rows. Components are compared through projector, because their signs are
 * arbitrary. The output dimensions have to be set before train, which otherwise learns nothing.
 * Stored models are read into a second instance that must reproduce reduce_dim exactly.
 */
#include "HLXVisionLib/Models/VDimRedPCA.h"

#include "HLXVisionLib/Arrays/VArrayF.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Models/VDimRedKMeans.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <random>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// D x N samples with well separated principal variances along random
// directions, and an offset mean.
VArray spread_data(unsigned int D, unsigned int N, unsigned seed)
{
    // One generator feeds the mixing matrix first and the samples afterwards, so changing the
    // order of the draws changes the data for a given seed.
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    VArray A(D, D);
    for (unsigned int i = 0; i < D * D; ++i)
        A.inq_data_ptr()[i] = g(gen);
    VArray X(D, N);
    for (unsigned int n = 0; n < N; ++n) {
        std::vector<double> z(D);
        // The standard deviations fall by a fifth per source: 10, 8, 6.4 and so on. Such gaps keep
        // the leading subspace well defined; with nearly equal variances two correct solvers could
        // return different components.
        for (unsigned int k = 0; k < D; ++k)
            z[k] = g(gen) * 10.0 * std::pow(0.8, k);
        for (unsigned int d = 0; d < D; ++d) {
            // The mean rises by 0.5 per row, for example 5 in row 4, so a route that forgets to
            // centre the data gives wrong components.
            double v = 3.0 + 0.5 * d;
            for (unsigned int k = 0; k < D; ++k)
                v += *A.inq_data_ptr(d, k) * z[k];
            *X.inq_data_ptr(d, n) = v;
        }
    }
    return X;
}

// C^T C for a K x D component array.
VArray projector(const VArray& C)
{
    // Flipping the sign of a component leaves this D x D matrix unchanged, and so does rotating
    // the components among themselves. It therefore compares the subspaces and not the single
    // vectors.
    return C.inq_premultiply_by_transpose_of(C);
}

// An absolute difference, unlike a relative one, suits projectors, whose entries lie between -1
// and 1. A length mismatch fails the test, and the loop stays within the shorter of the two.
double max_abs_diff(const VArray& a, const std::vector<double>& b)
{
    EXPECT_EQ(a.inq_no_elements(), b.size());
    double m = 0.0;
    for (size_t i = 0; i < b.size() && i < a.inq_no_elements(); ++i)
        m = std::max(m, std::fabs(a.inq_data_ptr()[i] - b[i]));
    return m;
}

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

// A built element placed in a document of its own, where it reads back.
struct Readable {
    VXmlDoc doc;
    VXmlNode node;
    explicit Readable(const VXmlNode& built)
    {
        doc.set_root(built);
        node = doc.inq_root();
    }
};

}  // namespace

// The mean and the projector onto the leading components against numpy's
// SVD (and eigh of the covariance for the incremental route) and OpenCV's
// PCACompute, every route in both precisions.
TEST(VDimRedPCATest, EveryRouteMatchesNumpyAndOpenCV)
{
    const unsigned int D = 50, N = 400, K = 10;
    const VArray X = spread_data(D, N, 3);
    // OpenCV expects one sample per row, hence X.T there, while np.cov takes rows as variables and
    // needs no transpose. bias=True divides by N, which scales the eigenvalues but not the
    // eigenvectors. eigh sorts in ascending order, so the columns are reversed before the first
    // ten are taken. The six rows are the mean, projector and U from the SVD, the projector from
    // eigh, and OpenCV's mean and projector.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
import cv2
X = A[0]
k = 10
m = X.mean(axis=1)
U, s, Vt = np.linalg.svd(X - m[:, None], full_matrices=False)
C = U[:, :k].T
out(m, C.T @ C, U)
w, V = np.linalg.eigh(np.cov(X, bias=True))
E = V[:, ::-1][:, :k].T
out(E.T @ E)
mean, ev = cv2.PCACompute(X.T.astype(np.float32), mean=None, maxComponents=k)
ev = ev.astype(float)
out(mean, ev.T @ ev)
)",
                                                            {X});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 6u);
    VArray U_np(D, N < D ? N : D);
    std::copy(ref.rows[2].begin(), ref.rows[2].end(), U_np.inq_data_ptr());

    for (bool single : {false, true}) {
        SCOPED_TRACE(single ? "single precision" : "double precision");
        const double tol = single ? 1e-4 : 1e-9;
        {
            VDimRedPCA pca;
            pca.set_single_precision(single);
            pca.set_output_dimensions(K);
            // The return value does not tell whether anything was learned: training without output
            // dimensions gives 0.0 as well.
            EXPECT_EQ(pca.train(X), 0.0);
            EXPECT_EQ(pca.inq_input_dimensions(), int(D));
            // The means reach about 27.5 in the last row while projector entries stay within 1, so
            // the mean gets ten times the absolute tolerance.
            EXPECT_LT(max_abs_diff(pca.inq_mean(), ref.rows[0]), tol * 10);
            EXPECT_LT(max_abs_diff(projector(pca.inq_components()), ref.rows[1]), tol);
        }
        {
            VDimRedPCA pca;
            pca.set_single_precision(single);
            // The incremental route has a fixed order: init with the dimensions, sample count and
            // components to keep, then one add per sample, then compute. The output dimensions
            // come from init, so set_output_dimensions is not called here.
            ASSERT_TRUE(pca.train_incremental_init(D, N, K));
            for (unsigned int n = 0; n < N; ++n) {
                VArray x = X.inq_col(n);
                ASSERT_TRUE(pca.train_incremental_add(x));
            }
            ASSERT_TRUE(pca.train_incremental_compute());
            EXPECT_EQ(pca.inq_output_dimensions(), int(K));
            EXPECT_LT(max_abs_diff(pca.inq_mean(), ref.rows[0]), single ? 1e-3 : 1e-9);
            // The eigenvectors come from a single-precision solver.
            EXPECT_LT(max_abs_diff(projector(pca.inq_components()), ref.rows[3]), 1e-4);
        }
        {
            VDimRedPCA pca;
            pca.set_single_precision(single);
            pca.set_output_dimensions(K);
            pca.train_opencv_pca(X);
            // OpenCV's own result is the closer reference at 1e-5; numpy's, computed in double
            // precision, is allowed 1e-4.
            EXPECT_LT(max_abs_diff(pca.inq_mean(), ref.rows[4]), 1e-4);
            EXPECT_LT(max_abs_diff(projector(pca.inq_components()), ref.rows[5]), 1e-5);
            EXPECT_LT(max_abs_diff(projector(pca.inq_components()), ref.rows[1]), 1e-4);
        }
        {
            VDimRedPCA pca;
            pca.set_single_precision(single);
            pca.set_output_dimensions(K);
            // All 50 directions are handed in although ten are asked for; the check after training
            // expects the projector of the leading ten.
            pca.set_components(U_np);
            VArrayF Xf(X);
            // Xf is overwritten with its projection and shrinks from 50 rows to 10, so the
            // comparison below has to reduce the untouched X.
            pca.train_and_reduce_dim(&Xf);
            EXPECT_LT(max_abs_diff(projector(pca.inq_components()), ref.rows[1]), 1e-5);
            // The data now hold their projection, which reduce_dim repeats.
            ASSERT_EQ(Xf.inq_no_rows(), K);
            const VArray again = pca.reduce_dim(X);
            // The double result is converted to single precision first, so both sides carry the
            // same rounding of storage.
            EXPECT_TRUE(VArrayF(again).inq_is_close(Xf, 1e-2));
        }
    }
}

TEST(VDimRedPCATest, ReduceThenReconstructRecoversTheData)
{
    const VArray X = spread_data(6, 40, 5);
    for (bool standardise : {false, true})
        for (bool single : {false, true}) {
            VDimRedPCA pca;
            pca.set_single_precision(single);
            pca.set_standardise(standardise);
            // Keeping all six dimensions loses nothing, so reconstruction has to return the data
            // up to rounding, with or without standardising.
            pca.set_output_dimensions(6);
            pca.train(X);
            EXPECT_EQ(pca.inq_std().inq_is_empty(), !standardise);
            const VArray back = pca.reconstruct(pca.reduce_dim(X));
            EXPECT_TRUE(back.inq_is_close(X, single ? 2e-3 : 1e-9));
            // Zero output dimensions turn both directions into a pass-through even on a trained
            // model, so the results are compared exactly.
            pca.set_output_dimensions(0);
            EXPECT_TRUE(pca.reduce_dim(X) == X);
            EXPECT_TRUE(pca.reconstruct(X) == X);
        }
}

TEST(VDimRedPCATest, NoOutputDimensionsMeansNoWork)
{
    VDimRedPCA pca;
    const VArray X = spread_data(4, 10, 1);
    EXPECT_EQ(pca.train(X), 0.0);
    EXPECT_FALSE(pca.inq_trained());
    EXPECT_TRUE(pca.reduce_dim(X) == X);
    VXmlDoc doc;
    // With no output dimensions there is nothing to load, so a parameters element without a file
    // name is accepted. The same element is refused once output dimensions are set.
    const Readable empty(VXmlNode(doc, "dim_red_params"));
    EXPECT_TRUE(pca.read_params_from_xml(empty.node));
}

TEST(VDimRedPCATest, ReduceDimOnManyThreadsMatchesOneThread)
{
    const VArray X = spread_data(20, 300, 9);
    for (bool single : {false, true}) {
        VDimRedPCA pca;
        pca.set_single_precision(single);
        pca.set_output_dimensions(5);
        pca.train(X);
        const VArray one = pca.reduce_dim(X);
        // Sized before the parallel loop so that each thread writes to its own elements and the
        // vector never reallocates. With 8 threads and chunks of one, thread 0 takes 0, 8, 16 and
        // so on, which makes calls on the shared model overlap.
        std::vector<VArray> results(64);
#pragma omp parallel for num_threads(8) schedule(static, 1)
        for (int i = 0; i < 64; ++i)
            results[static_cast<size_t>(i)] = pca.reduce_dim(X);
        for (const VArray& r : results)
            EXPECT_TRUE(r == one);
    }
}

TEST(VDimRedPCATest, TooManyOutputDimensionsAreLoweredToTheRank)
{
    Messages m;
    VDimRedPCA pca;
    pca.set_single_precision(false);
    pca.set_output_dimensions(12);
    const VArray X = spread_data(8, 5, 2);  // min(D, N) = 5
    pca.train(X);
    EXPECT_EQ(pca.inq_output_dimensions(), 5);
    EXPECT_EQ(pca.inq_components().inq_no_rows(), 5u);
    // Five samples span at most four dimensions once the mean is removed, so the fifth component
    // has no variance behind it. It still has to come out as finite numbers.
    EXPECT_TRUE(pca.inq_components().inq_is_finite());
    EXPECT_TRUE(m.has("VDimRedPCA::train -- more output dimensions than min(dimensions, samples); lowered to 5\n"));
}

TEST(VDimRedPCATest, ConstantRowsStandardiseWithoutDividingByZero)
{
    VArray X = spread_data(5, 30, 4);
    // Row 2 has no spread at all, so dividing by its true deviation would be 0 / 0.
    for (unsigned int n = 0; n < 30; ++n)
        *X.inq_data_ptr(2, n) = 7.0;
    VDimRedPCA pca;
    pca.set_single_precision(false);
    pca.set_standardise(true);
    pca.set_output_dimensions(3);
    pca.train(X);
    // The deviation of the constant row is stored as 1e-6, and (7 - 7) / 1e-6 gives 0.
    EXPECT_EQ(pca.inq_std().inq_data_ptr()[2], 1e-6);
    EXPECT_TRUE(pca.inq_components().inq_is_finite());
    EXPECT_TRUE(pca.reduce_dim(X).inq_is_finite());
}

TEST(VDimRedPCATest, FactoryNamesAndSearchParameters)
{
    Messages m;
    // Type names are case-sensitive, and an unknown one gives null with a warning.
    EXPECT_EQ(VDimRedBase::new_instance("vdimredpca"), nullptr);
    EXPECT_TRUE(m.has("VDimRedBase:: new instance -- proposed type is not valid\n"));
    const std::shared_ptr<VDimRedBase> pca = VDimRedBase::new_instance("VDimRedPCA");
    ASSERT_NE(pca, nullptr);
    // Single precision is the default, which is why tests that need tight tolerances or
    // double-precision storage switch it off.
    EXPECT_TRUE(std::dynamic_pointer_cast<VDimRedPCA>(pca)->inq_single_precision());
    EXPECT_EQ(pca->inq_opt_object(), pca);
    EXPECT_EQ(pca->inq_opt_object_name(), "VDimRedPCA");
    EXPECT_EQ(pca->inq_component_name(), "VDimRedBase");
    // The k-means kind calls itself "KMeans"; the factory knows both names.
    const std::shared_ptr<VDimRedBase> km = VDimRedBase::new_instance("VDimRedKMeans");
    ASSERT_NE(km, nullptr);
    // The name a component reports has to be accepted by the factory, since the component element
    // stores it as component_sub_type and rebuilding depends on it.
    ASSERT_NE(VDimRedBase::new_instance(km->inq_sub_component_name()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<VDimRedKMeans>(VDimRedBase::new_instance("KMeans")), nullptr);
    const std::shared_ptr<VDimRedBase> lda = VDimRedBase::new_instance("VDimRedLDA");
    ASSERT_NE(lda, nullptr);
    EXPECT_EQ(lda->inq_sub_component_name(), "VDimRedLDA");

    pca->register_opt_parameters();
    // The parameters are addressed by position below, so their order of registration matters.
    ASSERT_EQ(pca->opt_params.size(), 2u);
    EXPECT_EQ(pca->opt_params[0].inq_name(), "no_out_dim");
    EXPECT_EQ(pca->opt_params[1].inq_name(), "standardise_data");
    // Positions 4 and 2: the values 31 and 1.
    EXPECT_TRUE(pca->opt_params[0].set_state_from_opt(4.0));
    EXPECT_TRUE(pca->opt_params[1].set_state_from_opt(2.0));
    pca->update_from_opt_parameters();
    EXPECT_EQ(pca->inq_output_dimensions(), 31);
    EXPECT_TRUE(std::dynamic_pointer_cast<VDimRedPCA>(pca)->inq_standardise());

    // inq_opt_object hands out a shared pointer to the object itself. That needs an object already
    // owned by a shared_ptr, and one on the stack throws instead.
    VDimRedPCA plain;
    EXPECT_THROW(plain.inq_opt_object(), std::bad_weak_ptr);
}

// The XML settings and the parameter element with its side file, whose
// bytes Python's struct reads back as the table says.
TEST(VDimRedPCATest, XmlAndSideFileRoundTrip)
{
    kytest::ScratchDir dir;
    const VArray X = spread_data(7, 60, 8);
    for (bool standardise : {false, true}) {
        SCOPED_TRACE(standardise);
        const auto pca = std::make_shared<VDimRedPCA>();
        pca->set_single_precision(false);
        pca->set_standardise(standardise);
        pca->set_output_dimensions(3);
        pca->train(X);
        // The index becomes part of the side file name: model.xml with index 1 gives
        // model_dr_1.bin.
        pca->component_index = 1;
        VXmlDoc doc;
        const Readable element(pca->write_component_to_xml(doc, vs(dir.file("model.xml"))));
        VString names[2];
        EXPECT_TRUE(element.node.inq_prop_val("component_name", &names[0]));
        EXPECT_TRUE(element.node.inq_prop_val("component_sub_type", &names[1]));
        EXPECT_EQ(names[0], "VDimRedBase");
        EXPECT_EQ(names[1], "VDimRedPCA");
        // The settings come first and the parameters follow as the next sibling; the navigation
        // relies on that order.
        const VXmlNode config = element.node.inq_first_child();
        const VXmlNode params = config.inq_next_sibling();
        EXPECT_EQ(config.inq_name(), "dim_red_config");
        EXPECT_EQ(params.inq_name(), "dim_red_params");
        VString src;
        ASSERT_TRUE(params.inq_prop_val("src", &src));
        EXPECT_EQ(src.to_std_string(), dir.file("model_dr_1.bin"));

        // Three 4-byte integers are followed by the mean, the components, a flag and, if the flag
        // is set, the deviations. An array is its number of dimensions, the sizes and then the
        // doubles, so 7 values in two dimensions take 4 + 8 + 56 = 68 bytes. The '<' in the
        // formats means little-endian without padding. The last number of the first row counts the
        // bytes left over and must be 0.
        const arraytest::NumpyResult layout = arraytest::numpy_run(
            "import struct\n"
            "b = open('" + dir.file("model_dr_1.bin") + R"(', 'rb').read()
inp, outp, single = struct.unpack_from('<iii', b, 0)
p = 12
arrays = []
def arr(p):
    n = struct.unpack_from('<i', b, p)[0]
    dims = struct.unpack_from('<%di' % n, b, p + 4)
    cnt = int(np.prod(dims))
    vals = struct.unpack_from('<%dd' % cnt, b, p + 4 + 4 * n)
    return p + 4 + 4 * n + 8 * cnt, dims, vals
p, mdims, mean = arr(p)
p, cdims, comps = arr(p)
std_flag = struct.unpack_from('<i', b, p)[0]
p += 4
std = []
if std_flag:
    p, sdims, std = arr(p)
out([inp, outp, single, std_flag, len(b) - p], mdims[:2], cdims[:2], mean, comps, std)
)");
        ASSERT_TRUE(layout.ok) << layout.error;
        EXPECT_EQ(layout.rows[0], (std::vector<double>{7, 3, 0, standardise ? 1.0 : 0.0, 0}));
        EXPECT_EQ(layout.rows[1], (std::vector<double>{1, 7}));  // columns first
        EXPECT_EQ(layout.rows[2], (std::vector<double>{7, 3}));
        EXPECT_EQ(max_abs_diff(pca->inq_mean(), layout.rows[3]), 0.0);
        EXPECT_EQ(max_abs_diff(pca->inq_components(), layout.rows[4]), 0.0);
        // The deviations are in the file just when the flag is set; otherwise that row is empty.
        if (standardise) {
            EXPECT_EQ(max_abs_diff(pca->inq_std(), layout.rows[5]), 0.0);
        }

        VDimRedPCA back;
        // The settings are read before the parameters because they bring the output dimensions,
        // without which a model has nothing to load.
        EXPECT_TRUE(back.read_config_from_xml(config));
        EXPECT_EQ(back.inq_output_dimensions(), 3);
        EXPECT_EQ(back.inq_standardise(), standardise);
        EXPECT_TRUE(back.read_params_from_xml(params));
        // A new model starts in single precision, so false here was restored from what was
        // written.
        EXPECT_FALSE(back.inq_single_precision());
        EXPECT_TRUE(back.reduce_dim(X) == pca->reduce_dim(X));
        EXPECT_EQ(back.inq_std().inq_is_empty(), !standardise);
    }
}

TEST(VDimRedPCATest, SideFileNamesPerComponentAndWithoutXmlExtension)
{
    kytest::ScratchDir dir;
    const VArray X = spread_data(4, 20, 6);
    std::vector<std::string> names;
    for (unsigned int index : {0u, 1u}) {
        VDimRedPCA pca;
        pca.set_output_dimensions(2);
        pca.train(X);
        // The index keeps several reductions in one pipeline from overwriting each other's files.
        pca.component_index = index;
        VXmlDoc doc;
        VString src;
        // The temporary Readable lives until the end of the full expression, so its document still
        // exists while src is read.
        ASSERT_TRUE(Readable(pca.write_params_to_xml(doc, vs(dir.file("pipe.xml")))).node.inq_prop_val("src", &src));
        names.push_back(src.to_std_string());
    }
    EXPECT_EQ(names[0], dir.file("pipe_dr_0.bin"));
    EXPECT_EQ(names[1], dir.file("pipe_dr_1.bin"));
    VDimRedPCA pca;
    pca.set_output_dimensions(2);
    pca.train(X);
    VXmlDoc doc;
    VString src;
    // A name without the .xml extension is used as it stands, with neither index nor suffix added.
    ASSERT_TRUE(Readable(pca.write_params_to_xml(doc, vs(dir.file("plain")))).node.inq_prop_val("src", &src));
    EXPECT_EQ(src.to_std_string(), dir.file("plain"));
    // Untrained: an empty parameters element.
    VDimRedPCA untrained;
    EXPECT_EQ(Readable(untrained.write_params_to_xml(doc, vs(dir.file("u.xml")))).node.inq_name(), "VDimRedPCAParams");
}

// Damaged side files and settings give false and a warning; the model keeps
// what it had.
TEST(VDimRedPCATest, DamagedFilesAreRefusedAndTheModelStays)
{
    kytest::ScratchDir dir;
    const VArray X = spread_data(5, 30, 7);
    VDimRedPCA good;
    good.set_single_precision(false);
    good.set_output_dimensions(2);
    good.train(X);
    ASSERT_TRUE(good.save(vs(dir.file("good.bin"))));
    const QByteArray bytes = visiontest::file_bytes(dir.file("good.bin"));
    const VArray before = good.reduce_dim(X);

    std::vector<QByteArray> damaged;
    // The cuts fall in the first integer, in the third, twice further into the data and one byte
    // before the end, so each stage of reading meets a file that ends too early.
    for (int cut : {3, 11, 20, 40, bytes.size() - 1})
        damaged.push_back(bytes.left(cut));
    QByteArray huge = bytes;
    // The first size of the mean is 1, stored in bytes 16 to 19. Setting the lowest byte to ff and
    // the highest to 7f makes it 0x7f0000ff, about 2.1 billion, which the file cannot possibly
    // hold.
    huge[12 + 4] = char(0xff);  // first dimension of the mean
    huge[12 + 7] = char(0x7f);
    damaged.push_back(huge);
    QByteArray mismatched = bytes;
    // Byte 0 is the low byte of the input dimensions, so 5 becomes 9 while the arrays still have
    // five entries per sample.
    mismatched[0] = 9;  // input dimensions no longer those of the arrays
    damaged.push_back(mismatched);
    for (const QByteArray& b : damaged) {
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("bad.bin"), b));
        Messages m;
        // A new model is trained for each file, with the data and settings of good, so its
        // reduction must equal before exactly unless the failed load changed something.
        VDimRedPCA model;
        model.set_single_precision(false);
        model.set_output_dimensions(2);
        model.train(X);
        EXPECT_FALSE(model.load(vs(dir.file("bad.bin"))));
        EXPECT_GE(m.count(), 1u);
        EXPECT_TRUE(model.reduce_dim(X) == before);
    }
    Messages m;
    VDimRedPCA model;
    EXPECT_FALSE(model.load(vs(dir.file("missing.bin"))));
    // On Linux /dev/full can be opened, but writing to it fails for lack of space; the next path
    // names a folder that does not exist.
    EXPECT_FALSE(model.save(vs("/dev/full")));
    EXPECT_FALSE(model.save(vs(dir.file("no/such/folder/x.bin"))));

    VXmlDoc doc;
    const Readable no_src(VXmlNode(doc, "dim_red_params"));
    // With output dimensions set, a missing src is an error, whereas a model without them accepts
    // the same element.
    good.set_output_dimensions(2);
    EXPECT_FALSE(good.read_params_from_xml(no_src.node));
    EXPECT_TRUE(m.has("VDimRedPCA::write_params_to_xml - Cannot read binary filename"));
    VXmlNode bad(doc, "dim_red_config");
    // Text that is not a number must leave the setting at 2 rather than turn it into 0, which
    // would switch the reduction off.
    bad.add_property("output_dimensions", "lots");
    const Readable bad_config(bad);
    EXPECT_FALSE(good.read_config_from_xml(bad_config.node));
    EXPECT_EQ(good.inq_output_dimensions(), 2);
    EXPECT_TRUE(good.reduce_dim(X) == before);
}
