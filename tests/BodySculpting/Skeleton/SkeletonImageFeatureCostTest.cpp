// The skeleton image feature cost: its settings (XML and searchable
// parameters), its training files with the exclusion of joints, its patches
// (against OpenCV's warp), the positive and null training arrays, training
// with one fold and cross-validation with more (a nearest-mean classifier
// over a block descriptor, on drawn figures), and the colour model (against
// scipy's densities).
#include "BodySculpting/Skeleton/SkeletonImageFeatureCostBase.h"

#include "BodySculpting/Curves/BodyCurve.h"
#include "BodySculpting/Model/BodyModels.h"
#include "BodySculpting/Skeleton/SkeletonInitialiser.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Optimisation/VOptControl.h"
#include "tests/BodySculpting/Model/BodyModelTestSupport.h"
#include "tests/BodySculpting/Skeleton/SkeletonImageFeatureCostTestSupport.h"
#include "tests/BodySculpting/Skeleton/SkeletonTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QList>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// The order must match the vertex order of the skeleton, since these values index the point lists,
// the exclusion masks and inq_vertex_position. The patch and descriptor methods count from the
// chest instead, so a joint's entry is its value minus 2: left_elbow is vertex 4 and entry 2,
// right_ankle vertex 15 and entry 13. Forehead and chin have no entry.
enum : unsigned int {
    forehead, chin, chest, left_shoulder, left_elbow, left_wrist, right_shoulder, right_elbow, right_wrist, pelvis,
    left_hip, left_knee, left_ankle, right_hip, right_knee, right_ankle
};

VString vs(const std::string& s)
{
    return VString(s.c_str());
}

using bodytest::QuarterMeans;

// Nearest means: per label the mean training column; the confidence that a
// column shows joint j weighs its distance to joint j's mean against that to
// joint j's null mean.
class NearestMeanCost : public SkeletonImageFeatureCostBase
{
public:
    using SkeletonImageFeatureCostBase::SkeletonImageFeatureCostBase;

    std::vector<VArray> means;
    std::vector<unsigned int> counts;
    // Tally of the latest training, together with trainings the means by which the tests see what
    // the base class handed to the classifier.
    std::vector<unsigned int> last_label_counts;
    int trainings = 0;

protected:
    // Each column of features is one example and labels holds its label at the same index. Means
    // and counts are rebuilt from zero, so successive folds do not leak into one another. Returns
    // false when there are no columns to learn from.
    bool train_classifier(const VArray& features, const VArray& labels) override
    {
        ++trainings;
        const unsigned int L = features.inq_no_rows();
        means.assign(no_descriptor_arrays, VArray(L, 1));
        counts.assign(no_descriptor_arrays, 0);
        for (unsigned int i = 0; i < features.inq_no_cols(); ++i) {
            const unsigned int label = static_cast<unsigned int>(labels.inq_data_ptr()[i]);
            ++counts[label];
            for (unsigned int r = 0; r < L; ++r)
                means[label].inq_data_ptr()[r] += *features.inq_data_ptr(r, i);
        }
        // A label without examples keeps its zero mean, which avoids a division by zero; its count
        // of 0 tells inq_descriptor_confidence not to use that mean.
        for (unsigned int a = 0; a < no_descriptor_arrays; ++a)
            if (counts[a] > 0)
                means[a] = means[a] / counts[a];
        last_label_counts = counts;
        return features.inq_no_cols() > 0;
    }
    // Needs j in 0 ... no_joints - 1, because j indexes counts without a check.
    double inq_descriptor_confidence(const VArray& d, int j) const override
    {
        const unsigned int pos = static_cast<unsigned int>(j), null = pos + no_joints;
        // The empty test must come first: before any training counts is empty too and could not be
        // indexed. Without both means there is nothing to compare, so the answer is the neutral
        // 0.5.
        if (means.empty() || counts[pos] == 0 || counts[null] == 0)
            return 0.5;
        const double dp = (d - means[pos]).inq_norm_squared(), dn = (d - means[null]).inq_norm_squared();
        // A logistic curve of the difference of squared distances: equal distances give 0.5, and a
        // column on the joint's mean with 800 to the null mean gives 1 / (1 + e^-1), about 0.73.
        // The divisor 800 sets how fast the answer saturates.
        return 1.0 / (1.0 + std::exp((dp - dn) / 800.0));
    }
    // Gives the confidence for the joint itself, not its complement: a column near the null mean
    // yields a low value here as well.
    double inq_null_confidence(const VArray& d, int j) const override { return inq_descriptor_confidence(d, j); }
};

// A figure: the skeleton's bones as thick skin-coloured strokes over a dark,
// slightly noisy blue background.
VImage draw_figure(const Skeleton& s, int rows, int cols, unsigned seed)
{
    cv::Mat m(rows, cols, CV_8UC3, cv::Scalar(30, 40, 90));
    for (unsigned int b = 0; b < s.inq_no_edges(); ++b) {
        const SkeletonEdge* e = s.inq_edge(b);
        const VPoint2D p = e->inq_vertex1_position(), q = e->inq_vertex2_position();
        cv::line(m, cv::Point(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))),
                 cv::Point(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y))),
                 cv::Scalar(220, 180, 150), 16);
    }
    // A fixed seed makes the picture repeatable. Noise of at most 6 either way keeps the drawn
    // colours between 24 and 226, so the cast back to a byte cannot wrap round.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-6, 6);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            for (int l = 0; l < 3; ++l)
                m.at<cv::Vec3b>(r, c)[l] = static_cast<unsigned char>(m.at<cv::Vec3b>(r, c)[l] + noise(rng));
    return VImage(m, false);
}

// n jittered standing people drawn in 700 x 700 images.
void drawn_set(unsigned int n, std::vector<VImage>* images, std::vector<Skeleton>* skeletons)
{
    std::mt19937 rng(41);
    for (unsigned int i = 0; i < n; ++i) {
        skeletons->push_back(bodytest::jittered_skeleton(rng, 12.0));
        images->push_back(draw_figure(skeletons->back(), 700, 700, 100 + i));
    }
}

// Loads the training data and settings but does not train: the tests call train or run_pipeline
// themselves, after seeding or changing the masks. n must be at least 1, as the first picture is
// also the cost's current image.
std::shared_ptr<NearestMeanCost> trained_cost(unsigned int n, int folds, int nulls)
{
    std::vector<VImage> images;
    std::vector<Skeleton> skeletons;
    drawn_set(n, &images, &skeletons);
    auto cost = std::make_shared<NearestMeanCost>(images[0]);
    cost->set_feature_descriptor(std::make_shared<QuarterMeans>());
    cost->set_number_of_folds(folds);
    cost->set_no_null_examples(nulls);
    // One mask per example with 16 entries, one per vertex; 0 keeps a joint and 1 excludes it, so
    // nothing is excluded here.
    std::vector<VArray> masks(n, VArray(16, 1));
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot be used
    // in a function that returns one.
    EXPECT_TRUE(cost->set_training_data(images, skeletons, masks));
    return cost;
}

// The group (0 chest and pelvis, 1 shoulders and hips, 2 limbs) of each of
// the 14 entries by the joint's name.
int group_of(unsigned int entry)
{
    const VString name = SkeletonInitialiser::inq_vertex_data_order()[entry + 2];
    if (name == VString("chest") || name == VString("pelvis"))
        return 0;
    if (name.inq_contains("shoulder") || name.inq_contains("hip"))
        return 1;
    return 2;
}

// WriteOnly empties an existing file first, so a short write over a longer file leaves no old
// tail. The file is closed when f goes out of scope. A failed ASSERT leaves this helper but not
// the test that called it.
void write_bytes(const std::string& path, const QByteArray& bytes)
{
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(SkeletonImageFeatureCost, ConfigurationRoundTripsAndSetsWholeGroups)
{
    // Braces are used because NearestMeanCost cost(VImage()) would be parsed as the declaration of
    // a function.
    NearestMeanCost cost{VImage()};
    EXPECT_EQ(cost.inq_number_of_folds(), 1);
    EXPECT_EQ(cost.inq_no_null_examples(), 1);
    EXPECT_EQ(cost.inq_colour_patch_size(), 5);
    EXPECT_FALSE(cost.inq_has_colour_model());
    EXPECT_EQ(cost.inq_component_name(), "Main application");
    EXPECT_EQ(cost.inq_sub_component_name(), "Main application");
    for (unsigned int j = 0; j < 14; ++j)
        EXPECT_EQ(cost.inq_region_size_factors().inq_data_ptr()[j], 1.0);

    cost.set_number_of_folds(3);
    cost.set_no_null_examples(7);
    // Three distinct values that differ from the default 1.0, so that a swapped or unread group
    // shows up after the round trip.
    cost.set_region_size_face_length_factors(2.0, 1.5, 0.5);
    cost.results_directory = "results/run1";
    VXmlDoc doc;
    ASSERT_TRUE(doc.set_root(cost.write_config_to_xml(doc)));
    const VXmlNode node = doc.inq_root();
    EXPECT_EQ(node.inq_name(), "optimise_image_descriptors_config");
    VXmlDoc params;
    ASSERT_TRUE(params.set_root(cost.write_params_to_xml(params, "f.xml")));
    // The name is compared letter for letter, lower-case f included, so a change of spelling in
    // the writer fails here.
    EXPECT_EQ(params.inq_root().inq_name(), "SkeletonImagefeatureCostBaseParams");

    NearestMeanCost read{VImage()};
    EXPECT_TRUE(read.read_config_from_xml(node));
    // The same configuration node goes through both readers, and the values checked below must
    // hold after the second one.
    EXPECT_TRUE(read.read_params_from_xml(node));
    EXPECT_EQ(read.inq_number_of_folds(), 3);
    EXPECT_EQ(read.inq_no_null_examples(), 7);
    EXPECT_EQ(read.results_directory, "results/run1");
    const double by_group[3] = {2.0, 1.5, 0.5};
    for (unsigned int j = 0; j < 14; ++j)
        EXPECT_EQ(read.inq_region_size_factors().inq_data_ptr()[j], by_group[group_of(j)]) << j;

    // One factor in a file sets its whole group; missing keys keep their
    // values; folds below 1 are refused.
    VXmlDoc partial;
    // One good key beside one refused key: the call returns false for the 0 folds, yet the 2.5 is
    // still applied. A false result therefore does not mean that the object is unchanged.
    const std::string partial_text = "<c region_size_face_length_factor_shoulder_hip=\"2.5\" number_of_folds=\"0\"/>";
    ASSERT_TRUE(partial.load_data(partial_text.data(), partial_text.size()));
    // Messages has to exist before the call whose warnings it is to count.
    Messages m;
    EXPECT_FALSE(read.read_config_from_xml(partial.inq_root()));
    EXPECT_EQ(m.count(), 1u);
    EXPECT_EQ(read.inq_number_of_folds(), 3);
    const double after[3] = {2.0, 2.5, 0.5};
    for (unsigned int j = 0; j < 14; ++j)
        EXPECT_EQ(read.inq_region_size_factors().inq_data_ptr()[j], after[group_of(j)]) << j;

    // Both counts refused at once: each warns with its own value and keeps
    // the one it had; good counts beside them are still taken.
    const struct {
        const char* text;
        int folds, nulls;
        std::vector<std::string> warnings;
    } counts[] = {
        {"<c number_of_folds=\"-2\" no_null_examples=\"0\"/>", 3, 7,
         {"SkeletonImageFeatureCostBase::read_config_from_xml -- -2 folds: keeping 3\n",
          "SkeletonImageFeatureCostBase::read_config_from_xml -- 0 null examples: keeping 7\n"}},
        {"<c number_of_folds=\"4\" no_null_examples=\"0\"/>", 4, 7,
         {"SkeletonImageFeatureCostBase::read_config_from_xml -- 0 null examples: keeping 7\n"}},
        {"<c number_of_folds=\"0\" no_null_examples=\"2\"/>", 3, 2,
         {"SkeletonImageFeatureCostBase::read_config_from_xml -- 0 folds: keeping 3\n"}},
    };
    for (const auto& c : counts) {
        // A new cost for each case, set to 3 and 7, so that a kept value can be told from the
        // defaults of 1 and from what an earlier case read.
        NearestMeanCost cost{VImage()};
        cost.set_number_of_folds(3);
        cost.set_no_null_examples(7);
        VXmlDoc doc;
        ASSERT_TRUE(doc.load_data(c.text, std::strlen(c.text)));
        Messages log;
        EXPECT_FALSE(cost.read_config_from_xml(doc.inq_root())) << c.text;
        EXPECT_EQ(cost.inq_number_of_folds(), c.folds) << c.text;
        EXPECT_EQ(cost.inq_no_null_examples(), c.nulls) << c.text;
        // The exact number together with the texts below rules out extra warnings. It is an ASSERT
        // on the count, so a mismatch ends the test at the case named in the message.
        ASSERT_EQ(log.count(), c.warnings.size()) << c.text;
        for (const std::string& w : c.warnings)
            EXPECT_TRUE(log.has(w)) << c.text << ": " << w;
    }
}

TEST(SkeletonImageFeatureCost, PipelineFileKeepsTheSettings)
{
    kytest::ScratchDir dir;
    const std::string file = dir.file("cost.xml");
    {
        auto cost = std::make_shared<NearestMeanCost>(VImage());
        cost->set_number_of_folds(5);
        cost->set_region_size_face_length_factors(3.0, 0.5, 1.5);
        // The cost is registered as a component of its own pipeline before saving, and the file is
        // then read by a separate object. That object starts with 1 fold and factors of 1.0, so
        // the 5, 3.0 and 1.5 below must come from the file.
        ASSERT_TRUE(cost->add_pipeline_component(cost));
        ASSERT_TRUE(cost->save_pipeline(vs(file)));
    }
    auto read = std::make_shared<NearestMeanCost>(VImage());
    ASSERT_TRUE(read->load_pipeline(vs(file), true));
    EXPECT_EQ(read->inq_number_of_folds(), 5);
    EXPECT_EQ(read->inq_region_size_factors().inq_data_ptr()[0], 3.0);
    // Entry 13 is the right ankle, a limb joint, and so carries the third factor; entry 0 is the
    // chest and carries the first.
    EXPECT_EQ(read->inq_region_size_factors().inq_data_ptr()[13], 1.5);
}

TEST(SkeletonImageFeatureCost, SearchableParametersSpanTheirGrids)
{
    auto cost = std::make_shared<NearestMeanCost>(VImage());
    EXPECT_EQ(cost->inq_opt_no_params(), 4u);
    VOptControl search;
    // The number of parameters is known beforehand, but opt_params is looked at after the object
    // has joined a search.
    ASSERT_TRUE(search.add_opt_object(cost));
    ASSERT_EQ(cost->opt_params.size(), 4u);
    // Name, number of values and both ends of each grid. The ends and counts fit even steps of 0.5
    // for the factors and 5 for the null examples: 1, 6, 11, 16, 21.
    const struct {
        const char* name;
        unsigned int values;
        double first, last;
    } grids[] = {{"region_size_face_length_factor_chest_pelvis", 5, 1.0, 3.0},
                 {"region_size_face_length_factor_shoulder_hip", 6, 0.5, 3.0},
                 {"region_size_face_length_factor_elbow_wrist_knee_ankle", 4, 0.5, 2.0},
                 {"no_null_examples", 5, 1.0, 21.0}};
    for (unsigned int i = 0; i < 4; ++i) {
        SCOPED_TRACE(grids[i].name);
        const VOptParam& p = cost->opt_params[i];
        EXPECT_EQ(p.inq_name(), grids[i].name);
        ASSERT_EQ(p.inq_no_values(), grids[i].values);
        EXPECT_EQ(p.inq_values().front(), grids[i].first);
        EXPECT_EQ(p.inq_values().back(), grids[i].last);
        // Started at one of its values.
        EXPECT_GE(p.inq_state(), 1u);
        EXPECT_LE(p.inq_state(), grids[i].values);
    }
    // State 2 of the first grid is 1.5, state 6 of the second is its last value 3.0, state 1 of
    // the third is 0.5 and state 3 of the fourth is 11.
    ASSERT_TRUE(cost->opt_params[0].set_state_from_opt(2));
    ASSERT_TRUE(cost->opt_params[1].set_state_from_opt(6));
    ASSERT_TRUE(cost->opt_params[2].set_state_from_opt(1));
    ASSERT_TRUE(cost->opt_params[3].set_state_from_opt(3));
    // Setting states alone changes the parameters; this call carries them over into the settings
    // that are checked next.
    ASSERT_TRUE(cost->update_from_opt_parameters());
    const double by_group[3] = {1.5, 3.0, 0.5};
    for (unsigned int j = 0; j < 14; ++j)
        EXPECT_EQ(cost->inq_region_size_factors().inq_data_ptr()[j], by_group[group_of(j)]) << j;
    EXPECT_EQ(cost->inq_no_null_examples(), 11);
}

TEST(SkeletonImageFeatureCost, FullTrainingFileAndItsExclusions)
{
    kytest::ScratchDir dir;
    const std::string file = dir.file("bodymodels_images.bin");
    // Three people over two pictures: the first 300 wide and 700 tall.
    BodyModels models;
    for (int i = 0; i < 3; ++i) {
        models.push_back(bodytest::standing_model().release());
        // Visibility is reset on every curve so that the arm hidden below is the one cause of an
        // exclusion by visibility.
        for (BodyCurveSet* set : models.inq_body_model(i)->inq_curve_sets())
            for (BodyCurve* c : set->inq_curves())
                c->reset_visibility_partition();
    }
    // The second person's right lower arm is hidden over its first half: its
    // elbow is not seen, its wrist is.
    BodyCurve* arm = models.inq_body_model(1)->inq_curve("right_lower_arm", true);
    ASSERT_NE(arm, nullptr);
    ASSERT_TRUE(arm->curve_valid);
    // Starts from a wholly visible curve and then hides a stretch. Positions along the curve are
    // counted in splines, from 0 at the elbow to the number of splines at the wrist, so half that
    // number is the middle of the arm.
    arm->visibility = VPartition(true);
    arm->visibility.set_negative_region(0.0, 0.5 * arm->inq_no_splines());
    // VImage takes rows before columns, so the first picture is 700 tall and 300 wide.
    const std::vector<VImage> images = {VImage(700, 300, 3), VImage(500, 700, 3)};
    // One entry per person naming his or her picture: the second and third person share picture 1.
    const std::vector<unsigned int> indices = {0, 1, 1};
    {
        VFile f(vs(file), VFile::WRITE);
        // Models, pictures and indices must be written in this order, which is the order of the
        // file format. The && chain stops at the first failure, and the flush comes last so that
        // its failure is noticed as well.
        ASSERT_TRUE(models.write_binary(f) && f.write(images) && f.write(indices) && f.flush());
    }
    NearestMeanCost cost{VImage()};
    {
        Messages m;
        ASSERT_TRUE(cost.load_training_data_full(vs(file)));
        // Progress counts people, not pictures: 3 although the file holds two images.
        EXPECT_TRUE(m.has("Processing image 1 of 3\n"));
        EXPECT_TRUE(m.has("Processing image 3 of 3\n"));
    }
    ASSERT_EQ(cost.inq_no_training_examples(), 3u);
    EXPECT_EQ(cost.inq_training_images()[0].inq_no_cols(), 300u);
    // Pictures are looked up per person, so the training images have three entries and the third
    // is the 700 wide one.
    EXPECT_EQ(cost.inq_training_images()[2].inq_no_cols(), 700u);
    for (unsigned int k = 0; k < 3; ++k)
        for (unsigned int j = 0; j < 16; ++j)
            EXPECT_EQ(cost.inq_training_skeletons()[k].inq_vertex_position(static_cast<int>(j)),
                      models.inq_body_model(k)->inq_skeleton()->inq_vertex_position(static_cast<int>(j)));
    // x is compared with the row count and y with the column count: in the
    // picture 300 wide and 700 tall the joints with y of 300 or more count
    // as outside although they lie in it; in the one 700 wide and 500 tall
    // every joint of the standing person (x up to 275, y up to 630) is in.
    const std::vector<VArray>& masks = cost.inq_training_exclusion_masks();
    const std::vector<VPoint2D> p = bodytest::standing_points();
    for (unsigned int j = 0; j < 16; ++j)
        EXPECT_EQ(masks[0].inq_data_ptr()[j], p[j].y >= 300.0 ? 1.0 : 0.0) << j;
    EXPECT_EQ(masks[2].inq_sum_all(), 0.0);
    // In this 500 x 700 picture no joint counts as outside: x up to 275 is below the 500 rows and
    // y up to 630 below the 700 columns. The single 1 thus stems from the hidden half of the arm.
    EXPECT_EQ(masks[1].inq_data_ptr()[right_elbow], 1.0);
    EXPECT_EQ(masks[1].inq_data_ptr()[right_wrist], 0.0);
    EXPECT_EQ(masks[1].inq_sum_all(), 1.0);

    // Every cut of the file is refused with a warning and no training set.
    QFile whole(QString::fromStdString(file));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const std::string cut = dir.file("cut.bin");
    // The lengths cover an empty file, a break inside and just after the first four bytes, breaks
    // further in, and breaks in the index list, which was written last.
    for (int length : {0, 3, 4, 100, bytes.size() / 2, bytes.size() - 4, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        write_bytes(cut, bytes.left(length));
        Messages m;
        EXPECT_FALSE(cost.load_training_data_full(vs(cut)));
        EXPECT_GE(m.count(), 1u);
        // The first cut follows a successful load of three people, so a count of 0 shows that a
        // failed load also discards the earlier training set.
        EXPECT_EQ(cost.inq_no_training_examples(), 0u);
    }
    // An image index beyond the pictures is refused too.
    {
        VFile f(vs(cut), VFile::WRITE);
        // With two pictures the valid indices are 0 and 1, so the 2 lies just past the end. The
        // file is otherwise complete, which leaves the index as the reason for refusal.
        ASSERT_TRUE(models.write_binary(f) && f.write(images) && f.write(std::vector<unsigned int>{0, 2, 1}) &&
                    f.flush());
    }
    Messages m;
    EXPECT_FALSE(cost.load_training_data_full(vs(cut)));
    EXPECT_EQ(cost.inq_no_training_examples(), 0u);
}

TEST(SkeletonImageFeatureCost, MissingTrainingFilesRaiseTheFileError)
{
    kytest::ScratchDir dir;
    const std::string missing = dir.file("bodymodels_images.bin");
    NearestMeanCost cost{VImage()};
    // A file that cannot be opened raises an exception, unlike a damaged one, for which the loader
    // returns false.
    try {
        cost.load_training_data_full(vs(missing));
        FAIL() << "no exception";
    } catch (const VException& e) {
        EXPECT_EQ(std::string(e.what()), "Failed to open file: " + missing);
    }
    // The training constructor reads the file of the working folder.
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path())));
    // The outcome is kept in a flag and checked after the folder is restored. FAIL inside the try
    // block would return at once and leave the process in the scratch folder.
    bool thrown = false;
    try {
        NearestMeanCost training(std::vector<VString>{"tool", "config.xml"});
    } catch (const VException& e) {
        // Just the start of the message is compared, leaving open how the constructor spells the
        // path.
        thrown = std::string(e.what()).find("Failed to open file: ") == 0;
    }
    QDir::setCurrent(saved);
    EXPECT_TRUE(thrown);
}

TEST(SkeletonImageFeatureCost, TrainingConstructorReadsTheWorkingFolder)
{
    kytest::ScratchDir dir;
    BodyModels models;
    models.push_back(bodytest::standing_model().release());
    {
        VFile f(vs(dir.file("bodymodels_images.bin")), VFile::WRITE);
        ASSERT_TRUE(models.write_binary(f) && f.write(std::vector<VImage>{VImage(700, 400, 3)}) &&
                    f.write(std::vector<unsigned int>{0}) && f.flush());
    }
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.path())));
    // The arguments are laid out like a command line, the program's name first and the
    // configuration file second. No config.xml is written in this test; the constructor still
    // succeeds and keeps the name.
    NearestMeanCost training(std::vector<VString>{"tool", "config.xml"});
    QDir::setCurrent(saved);
    EXPECT_EQ(training.inq_no_training_examples(), 1u);
    // This constructor starts with 4 folds and 5 null examples, whereas the one taking an image
    // starts with 1 of each.
    EXPECT_EQ(training.inq_number_of_folds(), 4);
    EXPECT_EQ(training.inq_no_null_examples(), 5);
    EXPECT_EQ(training.config_file_name, "config.xml");
}

TEST(SkeletonImageFeatureCost, ProjectFolderTrainingFiles)
{
    kytest::ScratchDir dir;
    const std::string folder = dir.file("bodymodelprojects");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const VPoint2DVec joints(bodytest::standing_points());
    for (int i = 0; i < 2; ++i) {
        VFile f(vs(folder + "/p" + std::to_string(i) + ".bin"), VFile::WRITE);
        // A project file is an image followed by its joints. The widths are 400 and 200, so the
        // same joints give two different masks.
        ASSERT_TRUE(f.write(VImage(700, 400 - 200 * i, 1)) && f.write(joints) && f.flush());
    }
    NearestMeanCost cost{VImage()};
    ASSERT_TRUE(cost.load_training_data(vs(folder)));
    ASSERT_EQ(cost.inq_no_training_examples(), 2u);
    EXPECT_EQ(cost.inq_training_skeletons()[1].inq_vertex_position(static_cast<int>(left_ankle)),
              joints.inq(left_ankle));
    // y is compared with the column count: in the 400- and 200-column
    // pictures the joints with y of 400 or 200 and more are outside.
    unsigned int below[2] = {0, 0};
    // Adding the comparison counts the joints that reach the limit, here worked out from the
    // points independently of the loader.
    for (unsigned int j = 0; j < 16; ++j) {
        below[0] += joints.inq(j).y >= 400.0;
        below[1] += joints.inq(j).y >= 200.0;
    }
    // Guards against an empty check: if no joint lay beyond 400, a loader that masks nothing would
    // pass.
    EXPECT_GT(below[0], 0u);
    EXPECT_EQ(cost.inq_training_exclusion_masks()[0].inq_sum_all(), static_cast<double>(below[0]));
    EXPECT_EQ(cost.inq_training_exclusion_masks()[1].inq_sum_all(), static_cast<double>(below[1]));

    // A file with fewer than 16 joints, a cut file and an empty folder are
    // refused.
    {
        VFile f(vs(folder + "/p2.bin"), VFile::WRITE);
        // The two good files are still in the folder, so one bad file is enough to refuse the
        // whole load.
        ASSERT_TRUE(f.write(VImage(10, 10, 1)) && f.write(VPoint2DVec(std::vector<VPoint2D>(3))) && f.flush());
    }
    Messages m;
    EXPECT_FALSE(cost.load_training_data(vs(folder)));
    EXPECT_EQ(cost.inq_no_training_examples(), 0u);
    // The length is given explicitly because the data holds zero bytes; without it QByteArray
    // would stop at the first one and write a single byte.
    write_bytes(folder + "/p2.bin", QByteArray("\x05\x00\x00", 3));
    EXPECT_FALSE(cost.load_training_data(vs(folder)));
    const std::string empty = dir.file("empty");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(empty)));
    EXPECT_FALSE(cost.load_training_data(vs(empty)));
}

TEST(SkeletonImageFeatureCost, PatchesFollowTheBoneAsOpenCVWarps)
{
    // A smooth picture: grey = (x + 2 y) / 4, 300 x 200.
    cv::Mat grey(200, 300, CV_8UC1);
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 300; ++c)
            grey.at<unsigned char>(r, c) = static_cast<unsigned char>((c + 2 * r) / 4);
    const VImage image(grey, false);
    NearestMeanCost cost(image);
    cost.set_feature_descriptor(std::make_shared<QuarterMeans>());
    // The elbow belongs to the third group, so its square patches measure 0.5 times the face
    // length of 40, that is 20 pixels a side.
    cost.set_region_size_face_length_factors(1.0, 1.0, 0.5);
    // Forehead-chin distance 40; the left elbow (entry 2) hangs from the
    // shoulder at (150, 80).
    std::vector<VPoint2D> p = bodytest::standing_points();
    p[forehead] = VPoint2D(150, 10);
    p[chin] = VPoint2D(150, 50);
    p[left_shoulder] = VPoint2D(150, 80);
    const Skeleton s = SkeletonInitialiser::make_skeleton_from_points(VPoint2DVec(p));
    // Deliberately not the elbow position stored in the skeleton: the patch is taken at the point
    // passed in, while the parent joint and the face length come from s.
    const VPoint2D point(130, 110);

    // Reference: OpenCV's bilinear warp of the patch grid onto the rotated
    // rectangle (patch pixel centres at +0.5).
    auto reference = [&](const VPoint2D& centre, double w, double h, double angle) {
        const double c = std::cos(angle), sn = std::sin(angle);
        // Image pixels per patch pixel along and across the bone, for a patch of 16 columns by 4
        // rows.
        const double sx = w / 16.0, sy = h / 4.0;
        // Patch (col, row) -> image: centre + R (sx (col + 0.5 - 8), sy (row + 0.5 - 2)).
        cv::Mat M = (cv::Mat_<double>(2, 3) << c * sx, -sn * sy, centre.x + c * sx * (0.5 - 8) - sn * sy * (0.5 - 2),
                     sn * sx, c * sy, centre.y + sn * sx * (0.5 - 8) + c * sy * (0.5 - 2));
        cv::Mat g64;
        // Converted to double so that the warp returns interpolated values instead of rounding
        // them to whole grey levels.
        grey.convertTo(g64, CV_64F);
        cv::Mat out;
        // M already maps patch pixels to image positions, which WARP_INVERSE_MAP states; without
        // the flag OpenCV would invert it first. Samples outside the image read as 0.
        cv::warpAffine(g64, out, M, cv::Size(16, 4), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, 0);
        return out;
    };
    auto compare = [](const VArray& patch, const cv::Mat& ref) {
        ASSERT_EQ(patch.inq_no_rows(), 4u);
        ASSERT_EQ(patch.inq_no_cols(), 16u);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 16; ++c)
                EXPECT_NEAR(*patch.inq_data_ptr(r, c), ref.at<double>(r, c), 0.05) << r << ", " << c;
    };
    const VPoint2D parent = p[left_shoulder];
    // The angle points from the joint to its parent: here atan2(-30, 20), about -0.98 radians,
    // with y running downwards.
    const double angle = std::atan2(parent.y - point.y, parent.x - point.x);
    const double e = std::hypot(parent.x - point.x, parent.y - point.y);
    // The mid patch is centred on the bone at (140, 95) and spans twice its length. With e about
    // 36.1 it is 72.1 long and a quarter of that, 18.0, wide, so its 16 x 4 cells are square.
    compare(cost.calculate_oriented_image_patch_mid(point, 2, s),
            reference(VPoint2D((parent.x + point.x) / 2, (parent.y + point.y) / 2), 2 * e, 4.0 / 16.0 * 2 * e, angle));
    compare(cost.calculate_oriented_image_patch(point, 2, s), reference(point, 20.0, 20.0, angle));
    compare(cost.calculate_image_patch(point, 2, s), reference(point, 20.0, 20.0, 0.0));
    // The descriptor is that of the mid patch.
    EXPECT_TRUE(cost.calculate_feature_descriptor(point, 2, s) ==
                QuarterMeans().compute(cost.calculate_oriented_image_patch_mid(point, 2, s)));

    // Every position is accepted: far outside the picture the patch is cut
    // (all 0), half outside it is 0 where it leaves; only a position without
    // numbers gets the zero patch before sampling.
    Messages m;
    const VArray far = cost.calculate_oriented_image_patch_mid(VPoint2D(-5000, -5000), 2, s);
    EXPECT_EQ(far.inq_no_elements(), 64u);
    EXPECT_EQ(far.inq_max_val(), 0.0);
    // The patch is 20 wide around x = 0, so column 0 samples x = -9.4, outside the picture, and
    // column 15 samples x = 9.4, inside it.
    const VArray edge = cost.calculate_image_patch(VPoint2D(0, 100), 2, s);
    EXPECT_EQ(*edge.inq_data_ptr(2, 0), 0.0);
    EXPECT_GT(*edge.inq_data_ptr(2, 15), 0.0);
    const VArray none = cost.calculate_oriented_image_patch_mid(VPoint2D(NAN, NAN), 2, s);
    EXPECT_EQ(none.inq_no_elements(), 64u);
    EXPECT_EQ(none.inq_max_val(), 0.0);
    EXPECT_EQ(m.count(), 0u);

    // Joint numbers outside 0 ... 13, and no descriptor, give no patch.
    EXPECT_TRUE(cost.calculate_image_patch(point, 14, s).inq_is_empty());
    EXPECT_TRUE(cost.calculate_oriented_image_patch_mid(point, -1, s).inq_is_empty());
    NearestMeanCost bare(image);
    EXPECT_TRUE(bare.calculate_feature_descriptor(point, 2, s).inq_is_empty());
    // Without a descriptor the confidence is 0.0 and the classifier's neutral 0.5 does not come
    // into play.
    EXPECT_EQ(bare.calculate_confidence(point, 2, s), 0.0);
    // Together the four refused calls since the count of 0 above produce four warnings.
    EXPECT_EQ(m.count(), 4u);
}

TEST(SkeletonImageFeatureCost, NullArraysHoldNoNullExamplesPerExample)
{
    auto cost = trained_cost(10, 1, 5);
    // The third example's left wrist is excluded.
    std::vector<VArray> masks(10, VArray(16, 1));
    masks[2].inq_data_ptr()[left_wrist] = 1.0;
    // Copies, so that the arguments are not the cost's own vectors, which set_training_data is
    // about to replace.
    std::vector<VImage> images(cost->inq_training_images());
    std::vector<Skeleton> skeletons(cost->inq_training_skeletons());
    ASSERT_TRUE(cost->set_training_data(images, skeletons, masks));

    // Null positions are drawn at random, so the seed must be set directly before each extraction
    // that is to be compared.
    VSRand(8);
    const std::vector<VArray> arrays = cost->extract_training_descriptor_features_null();
    ASSERT_EQ(arrays.size(), 28u);
    for (unsigned int a = 0; a < 28; ++a) {
        EXPECT_EQ(arrays[a].inq_no_rows(), 4u);
        // Arrays 0 to 13 have one column per example, arrays 14 to 27 five: 10 x 5 = 50.
        EXPECT_EQ(arrays[a].inq_no_cols(), a < 14 ? 10u : 50u) << a;
    }
    const unsigned int wrist = left_wrist - 2;
    for (unsigned int r = 0; r < 4; ++r) {
        // An excluded joint keeps its columns and has them filled with zeros, so column numbers
        // still tell the example. Example 2 owns null columns 10 to 14.
        EXPECT_EQ(*arrays[wrist].inq_data_ptr(r, 2), 0.0);
        for (unsigned int k = 0; k < 5; ++k)
            EXPECT_EQ(*arrays[14 + wrist].inq_data_ptr(r, 2 * 5 + k), 0.0);
    }
    EXPECT_GT(arrays[wrist].inq_sum_all(), 0.0);
    // The positive columns are the descriptors at the true joints.
    const Skeleton& s0 = cost->inq_training_skeletons()[0];
    // A separate cost holding the first training picture as its current image computes the
    // descriptor by the run-time path, which must agree with the training path.
    NearestMeanCost single(cost->inq_training_images()[0]);
    single.set_feature_descriptor(std::make_shared<QuarterMeans>());
    const VArray at_truth = single.calculate_feature_descriptor(s0.inq_vertex_position(left_wrist), wrist, s0);
    for (unsigned int r = 0; r < 4; ++r)
        EXPECT_DOUBLE_EQ(*arrays[wrist].inq_data_ptr(r, 0), at_truth.inq_data_ptr()[r]);
    // Seeded, the null columns repeat; the positive arrays alone are the
    // first fourteen.
    VSRand(8);
    const std::vector<VArray> again = cost->extract_training_descriptor_features_null();
    for (unsigned int a = 0; a < 28; ++a)
        EXPECT_TRUE(again[a] == arrays[a]) << a;
    const std::vector<VArray> positive = cost->extract_training_descriptor_features();
    ASSERT_EQ(positive.size(), 14u);
    EXPECT_TRUE(positive[5] == arrays[5]);
}

TEST(SkeletonImageFeatureCost, TrainsWithOneFoldOnly)
{
    auto cost = trained_cost(6, 1, 3);
    std::vector<VArray> masks(6, VArray(16, 1));
    // Two of the six examples lose the right knee, whose columns are then zero. They must not
    // reach the classifier, where they would pull the mean towards zero.
    masks[0].inq_data_ptr()[right_knee] = 1.0;
    masks[4].inq_data_ptr()[right_knee] = 1.0;
    std::vector<VImage> images(cost->inq_training_images());
    std::vector<Skeleton> skeletons(cost->inq_training_skeletons());
    ASSERT_TRUE(cost->set_training_data(images, skeletons, masks));
    VSRand(2);
    ASSERT_TRUE(cost->train());
    EXPECT_EQ(cost->trainings, 1);
    ASSERT_EQ(cost->last_label_counts.size(), 28u);
    const unsigned int knee = right_knee - 2;
    for (unsigned int a = 0; a < 28; ++a) {
        // The remainder by 14 maps a null label to its joint. The knee is left with 4 positive and
        // 3 x 4 = 12 null columns, the other joints with 6 and 18.
        const unsigned int examples = a % 14 == knee ? 4u : 6u;
        EXPECT_EQ(cost->last_label_counts[a], a < 14 ? examples : 3u * examples) << a;
    }
    // With one fold there is no cross-validation result.
    EXPECT_FALSE(cost->run_pipeline().inq_has_score());

    // With more folds train does nothing and succeeds.
    cost->set_number_of_folds(3);
    EXPECT_TRUE(cost->train());
    // Still 1, which also shows that run_pipeline with one fold did not train.
    EXPECT_EQ(cost->trainings, 1);
}

TEST(SkeletonImageFeatureCost, CrossValidationOfANearestMeanClassifier)
{
    auto cost = trained_cost(12, 4, 4);
    VSRand(5);
    const VPipelineResults r = cost->run_pipeline();
    // One training per fold, hence 4 for the 12 examples.
    EXPECT_EQ(cost->trainings, 4);
    ASSERT_TRUE(r.inq_has_score());
    const double pos = r.inq_result("Positive_example_accuracy"), neg = r.inq_result("Negative_example_accuracy");
    // Positive accuracy weighs three times as much as negative: 0.9 and 0.8 would give 0.875.
    EXPECT_NEAR(r.inq_score(), 0.75 * pos + 0.25 * neg, 1e-12);
    // The strokes set true joints apart from points around the parent.
    EXPECT_GT(pos, 0.6);
    EXPECT_GT(neg, 0.6);
    EXPECT_LE(pos, 1.0);
    EXPECT_LE(neg, 1.0);
    // Seeded, the folds and the null examples repeat.
    VSRand(5);
    const VPipelineResults again = cost->run_pipeline();
    EXPECT_EQ(again.inq_score(), r.inq_score());
    // Fewer than two folds, or fewer arrays, are refused.
    double p = -1, n = -1;
    Messages m;
    // The empty list stands for too few folds and must be refused with a single warning.
    EXPECT_FALSE(cost->perform_cross_validation({}, &p, &n));
    EXPECT_EQ(m.count(), 1u);
}

TEST(SkeletonImageFeatureCost, ColourModelOfThePlacedJointsMatchesScipy)
{
    std::vector<VImage> images;
    std::vector<Skeleton> skeletons;
    drawn_set(1, &images, &skeletons);
    NearestMeanCost cost(images[0]);
    // Without a learnt model the answer is 0.0, which is not a low value on this scale: the
    // results further down are logarithms of densities.
    EXPECT_EQ(cost.inq_colour_model_prob(VPoint2D(200, 300)), 0.0);
    Skeleton s = skeletons[0];
    // All pins are cleared first so that the four joints pinned next are the ones that count as
    // placed.
    s.set_vertex_pinned_flag_all(false);
    for (unsigned int j : {forehead, chin, left_elbow, right_knee})
        s.set_vertex_pinned_flag(static_cast<int>(j), true);
    VSRand(4);
    ASSERT_TRUE(cost.learn_colour_model(s));
    ASSERT_TRUE(cost.inq_has_colour_model());
    const VPoint2D on_figure = s.inq_vertex_position(static_cast<int>(left_knee));
    const VPoint2D off_figure(40, 40);
    // The left knee is not pinned, so the model has to recognise the figure's colour away from the
    // joints it was given. A lead of 10 in the logarithm is a factor of about 22000 in density.
    EXPECT_GT(cost.inq_colour_model_prob(on_figure), cost.inq_colour_model_prob(off_figure) + 10.0);
    // Outside the picture there is no pixel to judge, and the result is a large finite negative
    // number instead of minus infinity.
    EXPECT_EQ(cost.inq_colour_model_prob(VPoint2D(-100, -100)), -1e30);

    // The checks above need no Python, so they come before this requirement.
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    // The log of the mean of the mixture density over the 25 pixels, by
    // scipy from the mixture's parameters.
    const VProbModelMixGauss& mix = *cost.inq_colour_model();
    std::ostringstream script;
    // 17 significant digits carry a double through text unchanged; fewer would spoil the
    // comparison to 1e-6.
    script.precision(17);
    script << "import numpy as np\nfrom scipy.stats import multivariate_normal as mvn\n"
              "from scipy.special import logsumexp\ncomps = []\n";
    for (unsigned int k = 0; k < mix.inq_no_gaussians(); ++k) {
        const VProbModelMVarGauss g = mix.inq_gaussian(k);
        script << "comps.append((" << mix.inq_weights().inq_prob(k) << ", np.array([";
        for (unsigned int i = 0; i < 3; ++i)
            script << g.inq_mean().inq_data_ptr()[i] << ",";
        // The nine covariance values are written in storage order; as the matrix is symmetric,
        // reading them by rows or by columns gives the same result.
        script << "]), np.array([";
        for (unsigned int i = 0; i < 9; ++i)
            script << g.inq_covariance().inq_data_ptr()[i] << ",";
        script << "]).reshape(3, 3)))\n";
    }
    const VImage& im = cost.inq_image();
    for (const VPoint2D& c : {on_figure, off_figure}) {
        script << "x = np.array([";
        // The centre is rounded to a pixel, and two pixels on each side give the 5 x 5 patch of
        // the default colour patch size.
        const int cx = static_cast<int>(std::lround(c.x)), cy = static_cast<int>(std::lround(c.y));
        for (int dr = -2; dr <= 2; ++dr)
            for (int dc = -2; dc <= 2; ++dc)
                for (unsigned int l = 0; l < 3; ++l)
                    script << static_cast<int>(im.inq(static_cast<unsigned int>(cy + dr),
                                                      static_cast<unsigned int>(cx + dc), l))
                           << ",";
        // The first logsumexp adds the weighted components for each pixel, the second adds the 25
        // pixels, and subtracting log 25 makes it the mean. It averages densities, not logarithms,
        // and working in logarithms keeps tiny densities from vanishing.
        script << "], dtype=float).reshape(25, 3)\n"
                  "l = logsumexp([np.log(w) + mvn(m, S).logpdf(x) for w, m, S in comps], axis=0)\n"
                  "print(repr(float(logsumexp(l) - np.log(25))))\n";
    }
    const visiontest::ProcessResult r = visiontest::run_process(python, {"-c", QString::fromStdString(script.str())});
    // A failed run whose error output names scipy counts as a missing package; any other failure
    // falls to the assertion below.
    KYTEST_REQUIRE(!(r.code != 0 && r.err.find("scipy") != std::string::npos), "no scipy");
    ASSERT_EQ(r.code, 0) << r.err;
    const QList<QByteArray> lines = QByteArray::fromStdString(r.out).trimmed().split('\n');
    // One printed line per point, in the order of the loop: on the figure, then off it.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_NEAR(cost.inq_colour_model_prob(on_figure), lines[0].toDouble(), 1e-6);
    EXPECT_NEAR(cost.inq_colour_model_prob(off_figure), lines[1].toDouble(), 1e-6);
}

TEST(SkeletonImageFeatureCost, RunTimeQueriesGiveTheSameAnswersFromManyThreads)
{
    auto cost = trained_cost(6, 1, 2);
    VSRand(6);
    ASSERT_TRUE(cost->train());
    const Skeleton s = cost->inq_training_skeletons()[0];
    // The current image must be set before the colour model is learnt, since the model is taken
    // from that image at the joints of s.
    cost->set_image(cost->inq_training_images()[0]);
    ASSERT_TRUE(cost->learn_colour_model(s));
    std::mt19937 rng(12);
    // The range goes 50 pixels beyond the 700 x 700 picture on each side, so the handling of
    // outside points is exercised by the threads too.
    std::uniform_real_distribution<double> d(-50.0, 750.0);
    std::vector<VPoint2D> points(400);
    for (VPoint2D& p : points)
        p = VPoint2D(d(rng), d(rng));
    std::vector<double> conf(points.size()), colour(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // A single-threaded pass gives the reference; i % 14 runs through the joints in turn.
        conf[i] = cost->calculate_confidence(points[i], static_cast<int>(i % 14), s);
        colour[i] = cost->inq_colour_model_prob(points[i]);
    }
    std::vector<double> conf_mt(points.size()), colour_mt(points.size());
    // A const reference restricts the threads to const methods. Each iteration writes its own
    // elements of the result vectors, so no locking is needed, and the order of the iterations
    // does not matter.
    const SkeletonImageFeatureCostBase& shared = *cost;
#pragma omp parallel for schedule(dynamic, 7) num_threads(4)
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        conf_mt[i] = shared.calculate_confidence(points[i], i % 14, s);
        colour_mt[i] = shared.inq_colour_model_prob(points[i]);
    }
    // Exact equality is asked for: the same calculation on the same input must not depend on the
    // thread.
    EXPECT_EQ(conf_mt, conf);
    EXPECT_EQ(colour_mt, colour);
    // The confidence separates the true joints from points around them.
    double at_truth = 0.0;
    for (int j = 0; j < 14; ++j)
        at_truth += cost->calculate_confidence(s.inq_vertex_position(j + 2), j, s) / 14.0;
    EXPECT_GT(at_truth, 0.6);

    // A new image is what the patches sample afterwards.
    const VArray before = cost->calculate_oriented_image_patch_mid(s.inq_vertex_position(left_knee), left_knee - 2, s);
    cost->set_image(VImage(700, 700, 3));
    EXPECT_GT(before.inq_max_val(), 0.0);
    EXPECT_EQ(cost->calculate_oriented_image_patch_mid(s.inq_vertex_position(left_knee), left_knee - 2, s)
                  .inq_max_val(),
              0.0);
}
