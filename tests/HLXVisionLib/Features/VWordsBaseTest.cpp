/*
 * Exercises the visual word dictionaries: how pictures and pixels are chosen for learning,
 * whitening, the binary dictionary file, the XML settings and parameters, and the mapping of
 * pixels to words. Throughout, a feature matrix holds one descriptor per column and one dimension
 * per row, and the cluster centres use the same layout. A recording subclass stands in for a real
 * descriptor where the sampling itself is checked, while the dense SIFT and texton kinds cover the
 * rest. Tests that need random numbers seed the shared generator with VSRand first, because both
 * the synthetic data and the sampling can draw from it. One test hands its matrices to a Python
 * process and compares the answers.
 */
#include "HLXVisionLib/Features/VWordsBase.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Features/VWordsDenseSift.h"
#include "HLXVisionLib/Features/VWordsTexton.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Each column is one feature. Odd rows are shifted by 0, 2 or 4 according to the column modulo 3,
// so the columns fall into three groups that clustering can find: at r = 1, c = 5 the value lies
// around 4, at r = 2, c = 5 around 0. Rows from zero_from on stay exactly zero, which gives rows
// without variance; zero_from must not exceed rows.
VArray random_features(unsigned int rows, unsigned int cols, unsigned int zero_from)
{
    VArray f = VArray::zeros_array(rows, cols);
    for (unsigned int r = 0; r < zero_from; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            *f.inq_data_ptr(r, c) = VRandUniform(-1.0, 1.0) + (c % 3) * 2.0 * (r % 2);
    return f;
}

// Writes one text line per row, values separated by blanks. The Python script splits on these line
// ends and transposes, so a column here becomes a sample there.
std::string matrix_text(const VArray& a)
{
    std::ostringstream out;
    // 17 significant digits are enough for a double to survive the trip through text unchanged;
    // the default of 6 would shift the centres by far more than the 1e-9 allowed later.
    out.precision(17);
    for (unsigned int r = 0; r < a.inq_no_rows(); ++r) {
        for (unsigned int c = 0; c < a.inq_no_cols(); ++c)
            out << *a.inq_data_ptr(r, c) << ' ';
        out << '\n';
    }
    return out.str();
}

// A dictionary kind whose descriptor at (x, y) is (the picture's grey value,
// x, y); it records every picture it is given and the positions asked of it.
class RecordingWords : public VWordsBase
{
public:
    // The feature length must match the 3 x 1 arrays of extract_descriptor. Whitening is switched
    // on because it makes learning store the row means, which the test reads back; two clusters
    // and two iterations keep the clustering itself cheap.
    RecordingWords()
    {
        ini_kmeans_settings(2);
        feature_length = 3;
        max_kmean_iterations = 2;
        whitening_flag = true;
    }
    VString inq_sub_component_name() const override { return "RecordingWords"; }
    // The first pixel stands for the whole picture, which works because the test fills each
    // picture with a single grey. Opening a new position list here keeps pictures[k] and
    // positions[k] in step.
    bool ini_descriptors(const VArray& image) override
    {
        grey = image.inq_data_ptr()[0];
        width = static_cast<int>(image.inq_no_cols());
        height = static_cast<int>(image.inq_no_rows());
        pictures.push_back(grey);
        positions.emplace_back();
        return true;
    }
    // Must follow ini_descriptors, since positions.back() needs a list to exist. The bounds check
    // reports a bad position without stopping the run.
    VArray extract_descriptor(int x, int y) override
    {
        EXPECT_TRUE(x >= 0 && x < width && y >= 0 && y < height) << x << " " << y;
        positions.back().emplace_back(x, y);
        VArray d(3, 1);
        d.inq_data_ptr()[0] = grey;
        d.inq_data_ptr()[1] = x;
        d.inq_data_ptr()[2] = y;
        return d;
    }

    double grey = 0;
    int width = 0, height = 0;
    std::vector<double> pictures;
    // Pixels requested for pictures[k], in the order of the calls; repeats are kept so that the
    // test can detect them.
    std::vector<std::vector<std::pair<int, int>>> positions;
};

}  // namespace

// Learning from files with the default 100000 examples: 150 files of
// 40 x 30 pixels use a random 100 of them with a quota of 1000 distinct
// random pixels each; 80 files use all of them in order, each with all its
// 1200 pixels in order (the quota of 1250 is more than a picture holds).
// The whitening means show every sampled column reached the clustering.
TEST(VWordsBaseTest, FileChoiceAndQuota)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<VString> files;
    for (int i = 0; i < 150; ++i) {
        QImage picture(40, 30, QImage::Format_Grayscale8);
        // Greys run from 50 to 199, one per file, so a grey identifies its file: file i has grey
        // 50 + i. PNG is lossless, so the value comes back exactly.
        picture.fill(QColor(50 + i, 50 + i, 50 + i));
        const QString path = dir.filePath(QString("p%1.png").arg(i));
        ASSERT_TRUE(picture.save(path));
        files.push_back(VString(path));
    }
    // Files offered, pictures expected to be opened, and columns expected from each picture.
    struct Case {
        size_t files;
        size_t used;
        size_t quota;
    };
    for (const Case& c : {Case{150, 100, 1000}, Case{80, 80, 1200}}) {
        SCOPED_TRACE(c.files);
        VSRand(58);
        RecordingWords words;
        // The expected quotas rest on this default: 100000 / 100 = 1000, and 100000 / 80 = 1250,
        // which is cut to the 1200 pixels a picture has.
        ASSERT_EQ(words.no_training_examples, 100000u);
        ASSERT_TRUE(words.learn_dictionary(std::vector<VString>(files.begin(), files.begin() + c.files)));
        ASSERT_EQ(words.pictures.size(), c.used);
        const std::set<double> distinct(words.pictures.begin(), words.pictures.end());
        EXPECT_EQ(distinct.size(), c.used);
        double grey_sum = 0, x_sum = 0;
        for (size_t k = 0; k < c.used; ++k) {
            // Order is checked when no choice has to be made; a random 100 of 150 has no fixed
            // order, so there the distinct greys are the evidence.
            if (c.used == c.files) {
                EXPECT_EQ(words.pictures[k], 50.0 + k);
            }
            const std::vector<std::pair<int, int>>& taken = words.positions[k];
            ASSERT_EQ(taken.size(), c.quota) << k;
            // A set as large as the list proves that no pixel was drawn twice.
            const std::set<std::pair<int, int>> different(taken.begin(), taken.end());
            EXPECT_EQ(different.size(), c.quota);
            if (c.quota == 1200) {
                // Row by row order: p = 41 must be x = 1, y = 1.
                for (size_t p = 0; p < taken.size(); ++p)
                    ASSERT_EQ(taken[p], std::make_pair(static_cast<int>(p % 40), static_cast<int>(p / 40))) << p;
            }
            grey_sum += words.pictures[k] * static_cast<double>(c.quota);
            for (const std::pair<int, int>& xy : taken)
                x_sum += xy.first;
        }
        // For 80 files this is 96000 columns, with a mean grey of 89.5 and a mean x of 19.5.
        // Dropping or repeating columns on the way to the clustering would generally move these
        // means; the tolerance allows for a different order of summation.
        const double columns = static_cast<double>(c.used * c.quota);
        ASSERT_EQ(words.whitening_means.inq_no_elements(), 3u);
        EXPECT_NEAR(words.whitening_means.inq_data_ptr()[0], grey_sum / columns, 1e-9);
        EXPECT_NEAR(words.whitening_means.inq_data_ptr()[1], x_sum / columns, 1e-9);
        EXPECT_TRUE(words.inq_is_trained());
    }
}

// The dictionary file: one array of 5 dimensions (columns, rows, 1, 1, 1)
// and the doubles row by row. 128 x 100 loads into a 100-word dense SIFT
// dictionary without whitening; a texton dictionary refuses it.
TEST(VWordsBaseTest, DictionaryFileKinds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    VSRand(58);
    VWordsDenseSift sift(100);
    // Centres are set directly, so the file test depends on no training run: 128 rows for the
    // dimensions, 100 columns for the words.
    sift.kmeans.set_cluster_centers(random_features(128, 100, 128));
    const VString path(dir.filePath("d.bin"));
    ASSERT_TRUE(sift.save_dictionary_to_file(path));
    QFile file(path.to_q_string());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Six ints (the number of dimensions, then the five sizes) and 12800 doubles make 102424
    // bytes.
    ASSERT_EQ(bytes.size(), 6 * 4 + 128 * 100 * 8);
    int header[6];
    std::memcpy(header, bytes.constData(), sizeof header);
    EXPECT_EQ(header[0], 5);
    EXPECT_EQ(header[1], 100);
    EXPECT_EQ(header[2], 128);
    EXPECT_EQ(header[3], 1);
    double second;
    // Skips the 24 header bytes and the first double. The second double has to be row 0, column 1;
    // a file written column by column would hold row 1, column 0 here.
    std::memcpy(&second, bytes.constData() + 24 + 8, 8);
    EXPECT_EQ(second, *sift.kmeans.inq_all_cluster_centers().inq_data_ptr(0, 1));

    VWordsDenseSift other(100);
    EXPECT_FALSE(other.inq_is_trained());
    ASSERT_TRUE(other.load_dictionary_from_file(path));
    EXPECT_TRUE(other.inq_is_trained());
    EXPECT_EQ(other.kmeans.inq_all_cluster_centers().inq_no_cols(), 100u);
    // Both kinds are built for 100 words, but a whitened dictionary stores the means and
    // deviations as two further columns, so 100 columns do not fit.
    VWordsTexton texton(100);
    visiontest::Messages log;
    EXPECT_FALSE(texton.load_dictionary_from_file(path));
    EXPECT_TRUE(log.has("VWordsBase::load_dictionary_from_file -- Failed to load BoW file -- number of clusters in "
                        "file different from expected\n"));
    VWordsDenseSift fifty(50);
    EXPECT_FALSE(fifty.load_dictionary_from_file(path));
    // A missing file is false, not an exception.
    EXPECT_FALSE(other.load_dictionary_from_file(VString(dir.filePath("none.bin"))));

    // Dimensions 100 x 128 x 1 x 0 x 0 read as an array of no elements whose
    // rows and columns still say 128 x 100: refused, the centres kept.
    const VArray before = other.kmeans.inq_all_cluster_centers();
    // The sizes multiply to 0 elements, so the 24 header bytes alone are a complete file. Looking
    // at rows and columns only would accept it for 100 words of 128 dimensions.
    const int hollow[6] = {5, 100, 128, 1, 0, 0};
    QFile out(dir.filePath("hollow.bin"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(reinterpret_cast<const char*>(hollow), sizeof hollow);
    // Closing flushes the buffered bytes, which must be on disk before the loader opens the file.
    out.close();
    EXPECT_FALSE(other.load_dictionary_from_file(VString(dir.filePath("hollow.bin"))));
    EXPECT_TRUE(log.has("VWordsBase::load_dictionary_from_file -- Failed to load BoW file -- the file holds no matrix "
                        "of centres\n"));
    EXPECT_TRUE(other.kmeans.inq_all_cluster_centers() == before);
}

// Texton features whose last four rows never vary (the empty gradient
// layers) whiten to finite values: those deviations are stored as 1. The
// parameters write model_dict_VWordsTexton.bin of 17 x 102 and read back.
TEST(VWordsBaseTest, WhiteningKeepsConstantRowsFinite)
{
    VSRand(7);
    VWordsTexton texton(10);
    // Rows 13 to 16 are all zero, so their deviation is 0, and whitening with it would compute 0 /
    // 0 and put NaN into the centres.
    const VArray features = random_features(17, 2000, 13);
    ASSERT_TRUE(texton.learn_dictionary_from_descriptors(features));
    ASSERT_TRUE(texton.inq_is_trained());
    ASSERT_EQ(texton.whitening_deviations.inq_no_elements(), 17u);
    for (unsigned int r = 13; r < 17; ++r)
        EXPECT_EQ(texton.whitening_deviations.inq_data_ptr()[r], 1.0);
    const VArray centres = texton.kmeans.inq_all_cluster_centers();
    for (unsigned int i = 0; i < centres.inq_no_elements(); ++i)
        ASSERT_TRUE(std::isfinite(centres.inq_data_ptr()[i]));
    // Deviations against numpy's std (ddof as the library's inq_std).
    const VArray std_rows = features.inq_std(1, features.inq_mean(1));
    for (unsigned int r = 0; r < 13; ++r)
        EXPECT_EQ(texton.whitening_deviations.inq_data_ptr()[r], std_rows.inq_data_ptr()[r]);

    QTemporaryDir dir;
    VXmlDoc doc;
    // The test saves no model.xml; its path supplies the folder and the stem from which the
    // dictionary file name is formed.
    const VString model(dir.filePath("model.xml"));
    VXmlDoc holder;
    holder.set_root(texton.write_params_to_xml(doc, model));
    const VXmlNode params = holder.inq_root();
    const QString expected = dir.filePath("model_dict_VWordsTexton.bin");
    ASSERT_TRUE(QFile::exists(expected));
    // 10 centres, the means and the deviations.
    EXPECT_EQ(QFile(expected).size(), 24 + 17 * 12 * 8);
    VWordsTexton again(10);
    ASSERT_TRUE(again.read_params_from_xml(params));
    // Row 15 is one of the constant rows, so the substituted 1 has to survive the round trip as
    // well.
    EXPECT_EQ(again.whitening_deviations.inq_data_ptr()[15], 1.0);
    EXPECT_EQ(again.kmeans.inq_all_cluster_centers().inq_no_cols(), 10u);
}

// Dense SIFT of skimage's brick.png: sklearn's KMeans started from our
// centres stays put (1e-9) with the same labels, and the word map of a crop
// equals numpy's nearest centres.
TEST(VWordsBaseTest, DenseSiftWordsAgainstSklearn)
{
    const std::string path = visiontest::skimage_sample("brick.png");
    KYTEST_REQUIRE(!(path.empty() || visiontest::python_with_numpy().isEmpty()), "no skimage data or no Python");
    const VArray whole((VString(path)));
    ASSERT_FALSE(whole.inq_is_empty());
    const VArray crop = whole.inq_rows(0, 47).inq_cols(0, 47);
    VSRand(11);
    VWordsDenseSift words(10);
    words.no_training_examples = 2000;
    // Prepares dense_sift for this crop, so it has to come before the descriptors are read from
    // it.
    ASSERT_TRUE(words.ini_descriptors(crop));
    const VArray full = words.dense_sift->inq_descriptor_full();
    ASSERT_EQ(full.inq_no_rows(), 128u);
    // The crop has 48 x 48 = 2304 descriptors, one per pixel. The first 2000 train the dictionary;
    // the other 304 are seen only when words are assigned.
    const VArray features = full.inq_cols(0, 1999);
    ASSERT_TRUE(words.learn_dictionary_from_descriptors(features));
    const VArray centres = words.kmeans.inq_all_cluster_centers();
    const VArray map = words.assign_to_words(crop);
    ASSERT_EQ(map.inq_no_rows(), 48u);
    ASSERT_EQ(map.inq_no_cols(), 48u);

    // Reads three matrices separated by '#': training features, centres and all descriptors. It
    // prints the largest centre movement, then the nearest centre of each descriptor, then how
    // many of sklearn's labels differ from the nearest given centre. A single start from C with
    // tol=0 means centres that had not converged would move.
    const char* script = R"(
import sys, numpy as np
from sklearn.cluster import KMeans
parts = sys.stdin.read().split('#')
X = np.array([[float(v) for v in l.split()] for l in parts[0].strip().split('\n')]).T
C = np.array([[float(v) for v in l.split()] for l in parts[1].strip().split('\n')]).T
F = np.array([[float(v) for v in l.split()] for l in parts[2].strip().split('\n')]).T
km = KMeans(n_clusters=C.shape[0], init=C, n_init=1, max_iter=300, tol=0).fit(X)
print(np.abs(km.cluster_centers_ - C).max())
d = ((F[:, None, :] - C[None, :, :]) ** 2).sum(axis=2)
print(' '.join(str(int(i)) for i in d.argmin(axis=1)))
d0 = ((X[:, None, :] - C[None, :, :]) ** 2).sum(axis=2)
print(int((km.labels_ != d0.argmin(axis=1)).sum()))
)";
    const std::string input = matrix_text(features) + "#" + matrix_text(centres) + "#" + matrix_text(full);
    const visiontest::ProcessResult r = visiontest::run_process(visiontest::python_with_numpy(), {"-c", script},
                                                                QByteArray::fromStdString(input));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    // Starts at a failing value: if the script prints nothing, the extraction leaves 1 and the
    // check below fails.
    double moved = 1;
    out >> moved;
    EXPECT_LT(moved, 1e-9);
    // Labels arrive in pixel order, row by row. All 2304 must be consumed before the final count
    // can be read.
    for (unsigned int p = 0; p < 48 * 48; ++p) {
        int label = -1;
        out >> label;
        ASSERT_EQ(map.inq_data_ptr()[p], label) << p;
    }
    int changed = -1;
    out >> changed;
    EXPECT_EQ(changed, 0);

    // Sampled words: off-grid pixels keep -1.
    const VArray sampled = words.assign_to_words(crop, 4);
    // With step 4, row 4 and column 8 lie on the grid and keep the word of the full map, while row
    // 5 falls between grid rows.
    EXPECT_EQ(*sampled.inq_data_ptr(4, 8), *map.inq_data_ptr(4, 8));
    EXPECT_EQ(*sampled.inq_data_ptr(5, 8), -1.0);
}

// Untrained, empty and missing inputs; training from one image divides the
// example count by 10; 150 files use 100 of them.
TEST(VWordsBaseTest, LearningEdgeCases)
{
    VWordsDenseSift words(100);
    VArray image = VArray::zeros_array(20, 20);
    {
        visiontest::Messages log;
        EXPECT_TRUE(words.assign_to_words(image).inq_is_empty());
        EXPECT_TRUE(log.has("VDimRedKMeans::inq_cluster_center -- index is out of range\n"));
        EXPECT_TRUE(log.has("VWordsBase::feature_map : Bag of words representation should be trained before used.\n"));
        EXPECT_FALSE(words.inq_is_trained());
    }
    {
        visiontest::Messages log;
        EXPECT_FALSE(words.learn_dictionary({}));
        EXPECT_TRUE(log.has("VWordsBase::learn_dictionary -- number of files is zero.\nNo dictionary learned\n"));
        EXPECT_FALSE(words.learn_dictionary_from_descriptors(VArray()));
        EXPECT_TRUE(log.has("VWordsBase::learn_dictionary_features -- no features to learn dictionary from\n"));
    }
    {
        std::vector<VString> files;
        for (int i = 0; i < 150; ++i)
            files.push_back(VString(QString("/nonexistent/k%1.png").arg(i)));
        visiontest::Messages log;
        EXPECT_FALSE(words.learn_dictionary(files));
        // One message per file tried: 100 rather than 150 shows that the choice is made before any
        // file is opened, and that missing files are not replaced by others.
        size_t not_found = 0;
        for (const std::string& t : log.texts())
            not_found += t.find(" not found.") != std::string::npos;
        EXPECT_EQ(not_found, 100u);
    }
    VWordsDenseSift small(3);
    // Seeded before the noise is drawn, so both the picture and the training that follows are
    // repeatable. The picture was all zeros until here.
    VSRand(2);
    for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
        image.inq_data_ptr()[i] = VRandUniform(0, 255);
    EXPECT_TRUE(small.learn_dictionary_from_image(image));
    // 100000 / 10: the reduced count remains in the object after the call.
    EXPECT_EQ(small.no_training_examples, 10000u);
    EXPECT_TRUE(small.inq_is_trained());
}

// Factory names and the settings element.
TEST(VWordsBaseTest, FactoryAndConfig)
{
    ASSERT_EQ(VWordsBase::inq_object_types().size(), 2u);
    const std::shared_ptr<VWordsBase> t = VWordsBase::new_instance("VWordsTexton");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->inq_sub_component_name(), VString("VWordsTexton"));
    EXPECT_EQ(t->no_clusters, 100u);
    EXPECT_TRUE(t->whitening_flag);
    EXPECT_EQ(t->feature_length, 17);
    {
        visiontest::Messages log;
        // Names are matched with their case; an unknown one gives null and exactly one message.
        EXPECT_EQ(VWordsBase::new_instance("vwordstexton"), nullptr);
        EXPECT_EQ(log.count(), 1u);
    }
    VWordsDenseSift s(100);
    s.no_clusters = 50;
    s.no_kmean_attempts = 3;
    s.whitening_flag = true;
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(s.write_config_to_xml(doc));
    EXPECT_EQ(holder.inq_root().inq_name(), VString("VWordsDenseSift_config"));
    // Built with 100 words, so the 50 checked below can come only from the settings element.
    VWordsDenseSift back(100);
    ASSERT_TRUE(back.read_config_from_xml(holder.inq_root()));
    EXPECT_EQ(back.no_clusters, 50u);
    EXPECT_EQ(back.no_kmean_attempts, 3u);
    EXPECT_TRUE(back.whitening_flag);
    EXPECT_EQ(back.max_kmean_iterations, 100u);
    // The folder and stem of the model path are kept, and the extension gives way to "_dict_", the
    // component name and ".bin".
    EXPECT_EQ(back.inq_dictionary_file_name("a/model.xml"), VString("a/model_dict_VWordsDenseSift.bin"));
}
