/*
 * Runs k-means clusterings on synthetic blobs and compares them with sklearn, OpenCV, hand-worked
 * numbers and each other under different thread counts, seeds and masks. Samples are the columns
 * of a matrix, and a cluster's number is the column of its centre. One step by hand is
 * inq_cluster_indices followed by compute_cluster_centers with the same data and mask; train
 * repeats such steps from random starts. The starts draw on the generator that VSRand seeds, so
 * runs to be compared must each be seeded just before.
 */
#include "HLXVisionLib/Models/VDimRedKMeans.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// N samples of D dimensions around K well separated centres.
VArray blobs(unsigned int D, unsigned int N, unsigned int K, unsigned seed, double spread = 1.0)
{
    // The engine is local, so making data does not disturb the generator seeded by VSRand. All
    // centres are drawn before the samples, and sample n belongs to blob n % K: with K = 6, sample
    // 7 comes from blob 1.
    std::mt19937 gen(seed);
    std::normal_distribution<double> g(0.0, 1.0);
    std::vector<std::vector<double>> centres(K, std::vector<double>(D));
    for (auto& c : centres)
        for (double& v : c)
            v = 20.0 * g(gen);
    VArray X(D, N);
    for (unsigned int n = 0; n < N; ++n)
        for (unsigned int d = 0; d < D; ++d)
            *X.inq_data_ptr(d, n) = centres[n % K][d] + spread * g(gen);
    return X;
}

// Copies the chosen samples into a D x idx.size() matrix. The order of idx becomes the numbering
// of the clusters when the result is used as centres.
VArray columns(const VArray& X, std::vector<unsigned int> idx)
{
    VArray C(X.inq_no_rows(), static_cast<unsigned int>(idx.size()));
    for (unsigned int d = 0; d < X.inq_no_rows(); ++d)
        for (size_t j = 0; j < idx.size(); ++j)
            *C.inq_data_ptr(d, static_cast<unsigned int>(j)) = *X.inq_data_ptr(d, idx[j]);
    return C;
}

// The comparison is exact, so it recognises a centre copied from a sample, not one that is merely
// close to it.
bool is_data_column(const VArray& X, const VArray& c)
{
    for (unsigned int n = 0; n < X.inq_no_cols(); ++n)
        if (X.inq_col(n) == c)
            return true;
    return false;
}

// Makes a built element the root of a document and takes it back from there for the readers. The
// document is kept beside the node and declared first, so it outlives the node.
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

// Lloyd steps from given centres against sklearn's KMeans with the same
// start, and a trained clustering's cost against cv2.kmeans.
TEST(VDimRedKMeansTest, LloydStepsMatchSklearnAndCostMatchesOpenCV)
{
    const VArray X = blobs(4, 300, 6, 21, 4.0);
    // Modulo 6 these samples come from blobs 0, 1, 2, 1, 4 and 3: blob 1 has two starts and blob 5
    // none, so the steps begin away from the true grouping.
    const VArray start = columns(X, {0, 7, 14, 25, 100, 201});
    // Both libraries expect samples in rows, hence the transposes. With tol 0 sklearn stops before
    // 5 iterations only once the labels no longer change, and further steps here would then change
    // nothing either. OpenCV clusters single precision data, so its cost is computed again in
    // double precision from its centres.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
import cv2
from sklearn.cluster import KMeans
X, C0 = A[0], A[1]
km = KMeans(n_clusters=6, init=C0.T, n_init=1, algorithm='lloyd', max_iter=5, tol=0.0).fit(X.T)
out(km.labels_, km.cluster_centers_.T)
crit = (cv2.TERM_CRITERIA_EPS + cv2.TERM_CRITERIA_MAX_ITER, 100, 1e-9)
compactness, labels, centres = cv2.kmeans(X.T.astype(np.float32), 10, None, crit, 10, cv2.KMEANS_RANDOM_CENTERS)
d = X.T[:, None, :] - centres.astype(float)[None, :, :]
out([float((d ** 2).sum(axis=2).min(axis=1).sum())])
)",
                                                            {X, start});
    ASSERT_TRUE(ref.ok) << ref.error;
    // The rows are the labels, the centres flattened row by row, and OpenCV's cost.
    ASSERT_EQ(ref.rows.size(), 3u);

    VDimRedKMeans km;
    km.set_cluster_centers(start);
    VArray labels;
    for (int step = 0; step < 5; ++step) {
        labels = km.inq_cluster_indices(X);
        km.compute_cluster_centers(labels, X);
    }
    // The labels from the loop belong to the centres before the last update, while sklearn reports
    // labels for its final centres.
    labels = km.inq_cluster_indices(X);
    for (unsigned int n = 0; n < 300; ++n)
        EXPECT_EQ(labels.inq_data_ptr()[n], ref.rows[0][n]);
    const VArray C = km.inq_all_cluster_centers();
    for (unsigned int i = 0; i < C.inq_no_elements(); ++i)
        EXPECT_NEAR(C.inq_data_ptr()[i], ref.rows[1][i], 1e-9);

    VSRand(4);
    VDimRedKMeans trained;
    trained.set_no_clusters(10);
    EXPECT_EQ(trained.train(X, 10u), 1.0);
    const double ours = trained.inq_cluster_cost(X, trained.inq_cluster_indices(X));
    // The two trainings start from different random samples and may end in different local minima,
    // so costs are compared, not centres, with one percent of slack.
    EXPECT_LE(ours, ref.rows[2][0] * 1.01);
}

TEST(VDimRedKMeansTest, AcceleratedLabelsEqualPlainLabels)
{
    std::mt19937 gen(2);
    std::normal_distribution<double> g(0.0, 1.0);
    // One centre is the edge case in which there is no second nearest centre to compare with. The
    // samples have no cluster structure, so many lie near a border, where a wrong shortcut would
    // change a label.
    for (unsigned int K : {1u, 2u, 17u, 64u}) {
        VArray X(8, 2000);
        for (unsigned int i = 0; i < X.inq_no_elements(); ++i)
            X.inq_data_ptr()[i] = g(gen);
        VArray C(8, K);
        for (unsigned int i = 0; i < C.inq_no_elements(); ++i)
            C.inq_data_ptr()[i] = g(gen);
        VDimRedKMeans km;
        km.set_cluster_centers(C);
        const VArray plain = km.inq_cluster_indices(X);
        EXPECT_TRUE(km.inq_cluster_indices_accelerated(X) == plain);
        EXPECT_TRUE(km.reduce_dim(X) == plain);
        // reconstruct gives every column its nearest centre.
        const VArray back = km.reconstruct(plain);
        for (unsigned int n = 0; n < 2000; n += 97)
            EXPECT_TRUE(back.inq_col(n) == C.inq_col(static_cast<unsigned int>(plain.inq_data_ptr()[n])));
    }
    Messages m;
    VDimRedKMeans empty;
    const VArray none = empty.reduce_dim(VArray(3, 4));
    // Without centres the result still has one label per sample, each -1, which is no valid
    // cluster number.
    EXPECT_TRUE(none == VArray::ones_array(1, 4) * -1.0);
    EXPECT_TRUE(m.has("VDimRedKMeans::inq_cluster_indices_accelerated: cluster centers are empty. K-means should be "
                      "trained before used. \n"));
}

TEST(VDimRedKMeansTest, OneThreadAndManyGiveTheSameResult)
{
    const VArray X = blobs(5, 3000, 12, 8, 6.0);
    const auto run = [&](int threads) {
        omp_set_num_threads(threads);
        // Seeding inside the lambda gives both runs the same random start, leaving the thread
        // count as the only difference.
        VSRand(17);
        VDimRedKMeans km(X, 12, 50);
        return std::make_pair(km.inq_all_cluster_centers(), km.reduce_dim(X));
    };
    // The thread count outlives this test, so it is put back before the expectations for the tests
    // that follow.
    const int saved = omp_get_max_threads();
    const auto one = run(1);
    const auto many = run(8);
    omp_set_num_threads(saved);
    // Equality is exact. Floating-point sums depend on the order of addition, so adding up partial
    // sums per thread in a varying order could break this.
    EXPECT_TRUE(one.first == many.first);
    EXPECT_TRUE(one.second == many.second);
}

TEST(VDimRedKMeansTest, RestartsKeepTheLowestCostAndPrintImprovementsOnly)
{
    const VArray X = blobs(3, 400, 8, 5, 5.0);
    Messages m;
    VSRand(3);
    VDimRedKMeans km;
    km.set_no_clusters(8);
    EXPECT_EQ(km.train(X, 6u), 1.0);
    std::vector<double> printed;
    int outer = 0;
    for (const std::string& t : m.texts()) {
        // The costs are known only through the printed messages, so changing their wording leaves
        // printed empty and fails the assertion below.
        double c = 0;
        if (std::sscanf(t.c_str(), "Best Cost: %lf", &c) == 1)
            printed.push_back(c);
        if (t.rfind("kmeans - outer iteration ", 0) == 0)
            ++outer;
    }
    EXPECT_EQ(outer, 6);
    ASSERT_FALSE(printed.empty());
    for (size_t i = 1; i < printed.size(); ++i)
        EXPECT_LT(printed[i], printed[i - 1]);
    // The kept centres are those of the last printed (lowest) cost, whose
    // labels came one assignment before the last update.
    EXPECT_LE(km.inq_cluster_cost(X, km.inq_cluster_indices(X)), printed.back() + 1e-6);
    // A sample of 3 values is reduced to a single number, its cluster's label.
    EXPECT_EQ(km.inq_output_dimensions(), 1);
    EXPECT_EQ(km.inq_input_dimensions(), 3);
    EXPECT_FALSE(km.inq_trained());
}

TEST(VDimRedKMeansTest, RefusedStartsReportFailureAndKeepTheCentres)
{
    const VArray X = blobs(2, 5, 2, 1);
    Messages m;
    VDimRedKMeans km;  // K = 10 >= N = 5
    EXPECT_EQ(km.train(X), 1e30);
    EXPECT_TRUE(m.has("VDimRedKMeans::initialise -- number of clusters is not greater than number of training "
                      "examples\n"));
    // Neither the number of restarts nor a count of zero clusters gets round the check: each
    // refused call returns 1e30, where a successful one returns 1.0.
    EXPECT_EQ(km.train(X, 1u), 1e30);
    EXPECT_EQ(km.train(X, 3u), 1e30);
    km.set_no_clusters(0);
    EXPECT_EQ(km.train(X), 1e30);

    VDimRedKMeans trained;
    trained.set_no_clusters(2);
    ASSERT_EQ(trained.train(X), 1.0);
    const VArray centres = trained.inq_all_cluster_centers();
    // Zero restarts would produce no result to keep, so the call is refused before the existing
    // centres are touched.
    EXPECT_EQ(trained.train(X, 0u), 1e30);
    EXPECT_TRUE(trained.inq_all_cluster_centers() == centres);
    EXPECT_TRUE(m.has("VDimRedKMeans::train -- the number of restarts must be positive\n"));
    // With two clusters the valid indices are 0 and 1; index 2 gives an empty array and a warning.
    EXPECT_TRUE(trained.inq_cluster_center(2).inq_is_empty());
    EXPECT_TRUE(m.has("VDimRedKMeans::inq_cluster_center -- index is out of range\n"));
    EXPECT_TRUE(trained.inq_cluster_center(1) == centres.inq_col(1));
}

TEST(VDimRedKMeansTest, EmptyClustersAndZeroIterationsTakeDataColumns)
{
    const VArray X = blobs(3, 50, 2, 6);
    VDimRedKMeans km;
    VArray C = columns(X, {0, 1});
    C.concat_right(VArray::ones_array(3, 1) * 1e6);  // a centre no sample is near
    km.set_cluster_centers(C);
    EXPECT_EQ(km.inq_max_iterations(), 0);
    const VArray labels = km.inq_cluster_indices(X);
    km.compute_cluster_centers(labels, X);
    // No sample chose the third centre, so there is no mean to take; it is replaced by a sample
    // instead of a division by zero.
    EXPECT_TRUE(is_data_column(X, km.inq_cluster_center(2)));

    // No iterations: the K random samples stay as centres, all distinct.
    km.set_no_clusters(4);
    km.set_max_iterations(0);
    EXPECT_EQ(km.train(X), 1.0);
    const VArray seeds = km.inq_all_cluster_centers();
    ASSERT_EQ(seeds.inq_no_cols(), 4u);
    // The samples are continuous random values, so a set of their coordinates counts how many
    // different samples were drawn.
    std::set<std::vector<double>> distinct;
    for (unsigned int k = 0; k < 4; ++k) {
        const VArray c = seeds.inq_col(k);
        EXPECT_TRUE(is_data_column(X, c));
        distinct.insert(std::vector<double>(c.inq_data_ptr(), c.inq_data_ptr() + 3));
    }
    EXPECT_EQ(distinct.size(), 4u);
}

TEST(VDimRedKMeansTest, SeededRunsRepeat)
{
    const VArray X = blobs(4, 200, 5, 12, 8.0);
    VSRand(99);
    VDimRedKMeans a(X, 5, 100);
    // The first run has advanced the generator; without seeding again the second would start from
    // other samples.
    VSRand(99);
    VDimRedKMeans b(X, 5, 100);
    EXPECT_TRUE(a.inq_all_cluster_centers() == b.inq_all_cluster_centers());
}

TEST(VDimRedKMeansTest, MaskedTrainingWithoutGapsEqualsPlainTraining)
{
    const VArray X = blobs(3, 120, 4, 14, 2.0);
    // In a mask 0 marks an observed entry and 1 a missing one, so this mask hides nothing.
    const VArray M = VArray::zeros_array(3, 120);
    VSRand(5);
    VDimRedKMeans plain(X, 4, 100);
    VSRand(5);
    VDimRedKMeans masked(X, M, 4, 100);
    // The centres may differ by rounding between the two ways of computing them, but the labels
    // must agree exactly.
    EXPECT_TRUE(plain.inq_all_cluster_centers().inq_is_close(masked.inq_all_cluster_centers(), 1e-12));
    EXPECT_TRUE(plain.inq_cluster_indices(X) == masked.inq_cluster_indices(X, M));
}

TEST(VDimRedKMeansTest, MaskedStepsUseObservedEntriesOnly)
{
    // Two samples per cluster, one entry of each cluster missing once.
    VArray X(2, 4);
    // The values are stored row by row, so the samples are (0, 0), (1, 99), (10, 10) and (11, 12),
    // and the centres below are (0, 0) and (10, 10).
    const double x[] = {0, 1, 10, 11, 0, 99, 10, 12};
    std::copy(x, x + 8, X.inq_data_ptr());
    VArray M = VArray::zeros_array(2, 4);
    *M.inq_data_ptr(1, 1) = 1;  // the 99 is missing
    VDimRedKMeans km;
    VArray C(2, 2);
    const double c[] = {0, 10, 0, 10};
    std::copy(c, c + 4, C.inq_data_ptr());
    km.set_cluster_centers(C);
    // On x alone sample 1 has squared distances 1 and 81 and goes to cluster 0. Had the 99
    // counted, they would be 9802 and 8002 and it would go to cluster 1.
    const VArray labels = km.inq_cluster_indices(X, M);
    EXPECT_TRUE(labels == VArray(std::vector<double>{0, 0, 1, 1}).inq_transpose());
    km.compute_cluster_centers(labels, X, M);
    const VArray got = km.inq_all_cluster_centers();
    EXPECT_DOUBLE_EQ(*got.inq_data_ptr(0, 0), 0.5);
    EXPECT_DOUBLE_EQ(*got.inq_data_ptr(1, 0), 0.0);  // only the observed 0
    EXPECT_DOUBLE_EQ(*got.inq_data_ptr(1, 1), 11.0);
    // The centres are now (0.5, 0) and (10.5, 11). The four x entries add 0.25 each, the y entries
    // of the second cluster 1 each, and the missing entry nothing, 3 in all.
    EXPECT_DOUBLE_EQ(km.inq_cluster_cost(X, M, labels), 0.25 + 0.25 + 0.25 + 0.25 + 1 + 1);

    // A cluster whose two dimensions are never observed together keeps its
    // centre, with the fit's warning.
    Messages m;
    // Sample 0 lacks its x and sample 1 its y, so cluster 0 has one value in each dimension but no
    // complete sample.
    VArray gaps = VArray::zeros_array(2, 4);
    *gaps.inq_data_ptr(0, 0) = 1;
    *gaps.inq_data_ptr(1, 1) = 1;
    // The step above moved the centres, so they are set back for the comparison with C to show
    // that this step keeps them.
    km.set_cluster_centers(C);
    km.compute_cluster_centers(labels, X, gaps);
    EXPECT_TRUE(km.inq_all_cluster_centers().inq_col(0) == C.inq_col(0));
    EXPECT_TRUE(m.has("VProbModelMVarGauss::fit_ml_missing -- too much data missing to estimate with maximum "
                      "likelihood"));
    VDimRedKMeans refused;
    refused.set_no_clusters(2);
    // The mask has 3 columns for 4 samples.
    EXPECT_EQ(refused.train(X, VArray(2, 3)), 1e30);
    EXPECT_TRUE(m.has("VProbModelMVarGauss::fit_ml_missing -- data and missing matrix must be the same size\n"));
}

// The settings element and the centres' file, checked with Python's struct,
// written and read back; damaged files leave the centres as they were.
TEST(VDimRedKMeansTest, XmlAndCentresFileRoundTrip)
{
    kytest::ScratchDir dir;
    const VArray X = blobs(3, 90, 3, 4, 3.0);
    const auto km = std::make_shared<VDimRedKMeans>(X, 3, 50);
    VXmlDoc doc;
    // Writing the element also saves the centres beside it, in a file named after the XML path:
    // words.xml gives words_kmeans.bin.
    const Readable element(km->write_component_to_xml(doc, VString(dir.file("words.xml").c_str())));
    VString sub;
    EXPECT_TRUE(element.node.inq_prop_val("component_sub_type", &sub));
    EXPECT_EQ(sub, "KMeans");
    // The settings come first and the parameters second; the reading below relies on this order.
    const VXmlNode config = element.node.inq_first_child();
    const VXmlNode params = config.inq_next_sibling();
    VString file;
    ASSERT_TRUE(params.inq_prop_val("data_filename", &file));
    EXPECT_EQ(file.to_std_string(), dir.file("words_kmeans.bin"));

    // The layout is a 32-bit count of dimensions, that many 32-bit sizes, then the values as
    // doubles, all little-endian. Here that is 4 + 20 + 72 = 96 bytes, and the second number
    // returned is the count of bytes left over.
    const arraytest::NumpyResult layout = arraytest::numpy_run(
        "import struct\nb = open('" + dir.file("words_kmeans.bin") + R"(', 'rb').read()
n = struct.unpack_from('<i', b, 0)[0]
dims = struct.unpack_from('<%di' % n, b, 4)
cnt = int(np.prod(dims))
vals = struct.unpack_from('<%dd' % cnt, b, 4 + 4 * n)
out([n, len(b) - (4 + 4 * n + 8 * cnt)], dims, vals)
)");
    ASSERT_TRUE(layout.ok) << layout.error;
    EXPECT_EQ(layout.rows[0], (std::vector<double>{5, 0}));
    EXPECT_EQ(layout.rows[1], (std::vector<double>{3, 3, 1, 1, 1}));
    const VArray centres = km->inq_all_cluster_centers();
    for (unsigned int i = 0; i < 9; ++i)
        EXPECT_EQ(layout.rows[2][i], centres.inq_data_ptr()[i]);

    VDimRedKMeans back;
    // The settings restore the cluster and iteration counts, the parameters the centres.
    EXPECT_TRUE(back.read_config_from_xml(config));
    EXPECT_EQ(back.inq_no_clusters(), 3u);
    EXPECT_EQ(back.inq_max_iterations(), 50);
    EXPECT_TRUE(back.read_params_from_xml(params));
    EXPECT_TRUE(back.inq_all_cluster_centers() == centres);
    EXPECT_TRUE(back.reduce_dim(X) == km->reduce_dim(X));

    const QByteArray bytes = visiontest::file_bytes(dir.file("words_kmeans.bin"));
    QByteArray huge = bytes;
    // Bytes 4 to 7 hold the first size. Changing the lowest and highest turns 3 into 0x7f0000ff,
    // over two thousand million rows.
    huge[4] = char(0xff);
    huge[7] = char(0x7f);
    // The cuts fall inside the count of dimensions, 6 bytes into the first value after the 24-byte
    // header, and just before the last value.
    for (const QByteArray& bad : {bytes.left(3), bytes.left(30), bytes.left(bytes.size() - 8), huge}) {
        ASSERT_TRUE(visiontest::put_file_bytes(dir.file("words_kmeans.bin"), bad));
        Messages m;
        EXPECT_FALSE(back.read_params_from_xml(params));
        EXPECT_GE(m.count(), 1u);
        // The same object is used for every damaged file, so a partial read that replaced its
        // centres would show here.
        EXPECT_TRUE(back.inq_all_cluster_centers() == centres);
    }
    QFile::remove(QString::fromStdString(dir.file("words_kmeans.bin")));
    Messages m;
    EXPECT_FALSE(back.read_params_from_xml(params));
    EXPECT_TRUE(back.inq_all_cluster_centers() == centres);
    VXmlNode bad_config(doc, "VDimRedKMeans");
    bad_config.add_property("no_clusters", "-4");
    // A refused setting must leave the earlier count of 3, not store the negative number.
    EXPECT_FALSE(back.read_config_from_xml(Readable(bad_config).node));
    EXPECT_EQ(back.inq_no_clusters(), 3u);
}
