// Mouth-closed classifier: the feature column's layout on drawn mouths, the
// batch form and the lengths it refuses, the threshold, answers before and
// without a model, the bagged members read back with Python's struct and
// scored by numpy's logistic against classify_one, and the pipeline
// placeholders.
#include "HLXFaceLib/Lips/MouthClosedClassifier.h"

#include "HLXFaceLib/Lips/VLipFinderFeatureFunctions.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Learning/VClassifyBinaryBase.h"
#include "tests/HLXFaceLib/Lips/LipModelSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace HLXFaceLib;
using namespace HLXVisionLib;

namespace {

// A mouth drawn into a 300 x 240 photograph at twice the canonical size,
// centred on (150, 120): lips red on skin, the interior dark when open.
struct Photo {
    VImage image;
    // Indexed by the internal landmark numbering, so only entries inside 59-76 describe the mouth;
    // coordinates are photograph pixels.
    VPoint2DVec points;
};

Photo photo(double gap)
{
    // The mouth comes in the 100 x 80 canonical frame. Scaling by 2 and shifting by (50, 40) takes
    // the frame's centre (50, 40) to (150, 120), so preprocess_image has a real mapping to undo.
    const VPoint2DVec c = liptest::canonical_mouth(gap);
    Photo out;
    out.points = VPoint2DVec::zeros_point_vec(77);
    for (unsigned int i = 0; i < 77; ++i)
        out.points[i] = VPoint2D(50 + 2 * c[i].x, 40 + 2 * c[i].y);
    // Reads out.points, so it may be called only after the loop above has filled them. Coordinates
    // are cut to whole pixels, and the single polygon is wrapped in an outer vector because
    // fillPoly takes a list of polygons.
    auto poly = [&](std::initializer_list<unsigned int> idx) {
        std::vector<cv::Point> p;
        for (const unsigned int i : idx)
            p.push_back(cv::Point(static_cast<int>(out.points[i].x), static_cast<int>(out.points[i].y)));
        return std::vector<std::vector<cv::Point>>{p};
    };
    cv::Mat rgb(240, 300, CV_8UC3, cv::Scalar(205, 155, 125));
    // The lips are filled as one solid shape over the whole mouth; the interior has to be painted
    // after it, or the lip colour would cover it. With gap 0 that second fill is skipped and the
    // mouth stays lip-coloured throughout.
    cv::fillPoly(rgb, poly({59, 60, 61, 62, 63, 64, 65, 72, 73, 74, 75, 76}), cv::Scalar(170, 60, 70));
    if (gap > 0)
        cv::fillPoly(rgb, poly({59, 68, 67, 66, 65, 71, 70, 69}), cv::Scalar(35, 20, 25));
    out.image = VImage(rgb, false);
    return out;
}

// Twenty members of 37 features with seeded weights, written as the
// logistic-regression side files: uint32 n, bias, n weights, n scales.
bool write_members(const QTemporaryDir& dir, unsigned int seed)
{
    // One generator runs through all twenty members, so they differ from each other while the same
    // seed gives the same files. Changing the order of the draws below changes every member.
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int m = 0; m < 20; ++m) {
        VFile file(VString(dir.filePath(QString("mcc_trained_%1.bin").arg(m)).toStdString()), VFile::WRITE);
        const unsigned int n = MouthClosedClassifier::s_no_features;
        double bias = 0.3 * normal(rng);
        std::vector<double> w(n), s(n);
        for (unsigned int i = 0; i < n; ++i) {
            w[i] = 0.2 * normal(rng);
            // Features 3 and 4 are areas and far larger than the rest, so they are scaled down
            // harder: a draw of 1 gives 1/501 for them and 1/21 for the others. This helps keep
            // the logistic's input moderate; a huge input would push the probability to 0 or 1 and
            // hide differences.
            s[i] = 1.0 / (1.0 + std::fabs(normal(rng)) * (i == 3 || i == 4 ? 500 : 20));
        }
        // The order of the writes fixes the offsets the Python reader relies on: n at 0, bias at
        // 4, weights at 12 and, for n = 37, scales at 12 + 8 * 37 = 308, 604 bytes in all.
        if (!file.write(&n, 4, 1) || !file.write(&bias, 8, 1) || !file.write(w.data(), 8, n) ||
            !file.write(s.data(), 8, n))
            return false;
    }
    return true;
}

}  // namespace

TEST(MouthClosedClassifierTest, FeatureColumnLayout)
{
    MouthClosedClassifier c;
    for (const double gap : {10.0, 0.0}) {
        SCOPED_TRACE(gap);
        const Photo p = photo(gap);
        VPoint2DVec P;
        // The points written to P belong to the returned image's frame, so the two must be handed
        // on together; p.points would not match the canonical image.
        const VImage canonical = c.preprocess_image(p.points, p.image, &P);
        ASSERT_EQ(canonical.inq_no_rows(), 80u);
        ASSERT_EQ(canonical.inq_no_cols(), 100u);
        ASSERT_EQ(P.inq_no_points(), 77u);
        const VArray f = c.create_classification_features(P, canonical);
        ASSERT_EQ(f.inq_no_elements(), 37u);
        EXPECT_EQ(f.inq_data_ptr()[0], P[59].y);
        EXPECT_EQ(f.inq_data_ptr()[1], P[65].y);
        const unsigned int gaps[14][2] = {{66, 71}, {61, 68}, {69, 75}, {67, 70}, {62, 67}, {70, 74}, {68, 69},
                                          {63, 66}, {71, 73}, {60, 76}, {61, 75}, {62, 74}, {63, 73}, {64, 72}};
        // The fourteen vertical distances fill entries 23 to 36 and end the column. Each is first
        // minus second, so swapping a pair flips the sign; entry 23 is P[66].y - P[71].y. Exact
        // equality holds because the same subtraction is expected.
        for (unsigned int g = 0; g < 14; ++g)
            EXPECT_EQ(f.inq_data_ptr()[23 + g], P[gaps[g][0]].y - P[gaps[g][1]].y) << g;
        // Areas: the interior exists even for coinciding inner lips (pushed a
        // pixel apart), larger for the open mouth; the lips' area is there.
        EXPECT_GT(f.inq_data_ptr()[3], 0.0);
        EXPECT_GT(f.inq_data_ptr()[4], 100.0);
        // Colour blocks: top and bottom lip alike, the open interior darker.
        for (unsigned int i = 0; i < 3; ++i)
            EXPECT_NEAR(f.inq_data_ptr()[5 + i], f.inq_data_ptr()[17 + i], 0.2 * std::fabs(f.inq_data_ptr()[5]) + 2)
                << i;
        // The colour blocks begin at 5 (top lip), 11 (interior) and 17 (bottom lip). A closed
        // mouth is drawn without a dark interior, so these two comparisons make sense only for the
        // open one.
        if (gap > 0) {
            EXPECT_LT(f.inq_data_ptr()[11], f.inq_data_ptr()[5]);
            EXPECT_GT(f.inq_data_ptr()[2], 0.0);
        }
    }
    auto column = [&](double gap) {
        const Photo p = photo(gap);
        VPoint2DVec P;
        const VImage canonical = c.preprocess_image(p.points, p.image, &P);
        return c.create_classification_features(P, canonical);
    };
    const VArray open = column(10.0), closed = column(0.0);
    EXPECT_GT(open.inq_data_ptr()[3], closed.inq_data_ptr()[3]);
    visiontest::Messages log;
    // Ten points instead of 77 with a usable image: the point count alone must lead to the empty
    // answer and a single message.
    EXPECT_TRUE(c.create_classification_features(VPoint2DVec(10), photo(0).image).inq_is_empty());
    EXPECT_EQ(log.count(), 1u);
}

TEST(MouthClosedClassifierTest, BatchColumnsAndTheLengthsItRefuses)
{
    MouthClosedClassifier c;
    std::vector<VPoint2DVec> points;
    std::vector<VImage> images;
    // Three different gaps, so that columns in the wrong order would show up in the comparison
    // below.
    for (const double gap : {10.0, 0.0, 4.0}) {
        const Photo p = photo(gap);
        VPoint2DVec P;
        // This call fills P, so the image has to be pushed before the points are.
        images.push_back(c.preprocess_image(p.points, p.image, &P));
        points.push_back(P);
    }
    // One sample per column: entry (r, j) is feature r of mouth j.
    const VArray all = c.create_classification_features(points, images);
    ASSERT_EQ(all.inq_no_rows(), 37u);
    ASSERT_EQ(all.inq_no_cols(), 3u);
    for (unsigned int j = 0; j < 3; ++j) {
        const VArray one = c.create_classification_features(points[j], images[j]);
        for (unsigned int r = 0; r < 37; ++r)
            EXPECT_EQ(*all.inq_data_ptr(r, j), one.inq_data_ptr()[r]) << r << " " << j;
    }
    visiontest::Messages log;
    // Three point sets against two images: the lists must pair up one to one.
    EXPECT_TRUE(c.create_classification_features(points, {images[0], images[1]}).inq_is_empty());
    // A later sample whose column has another length fails the call.
    std::vector<VPoint2DVec> short_one = points;
    // Shortening the last sample means two good columns come before the bad one, so the test also
    // shows that no partly filled array is returned.
    short_one[2] = short_one[2].inq(0, 40);
    EXPECT_TRUE(c.create_classification_features(short_one, images).inq_is_empty());
    EXPECT_GE(log.count(), 2u);
}

TEST(MouthClosedClassifierTest, ThresholdAndAnswersWithoutAModel)
{
    EXPECT_EQ(MouthClosedClassifier::s_closed_threshold, 0.624895);
    // The comparison is strict: the threshold itself still counts as open, and the next double
    // above it is the first value that counts as closed.
    EXPECT_FALSE(MouthClosedClassifier::s_closed_from_probability(0.624895));
    EXPECT_TRUE(MouthClosedClassifier::s_closed_from_probability(std::nextafter(0.624895, 1.0)));
    EXPECT_FALSE(MouthClosedClassifier::s_closed_from_probability(0.2));
    MouthClosedClassifier c;
    EXPECT_EQ(c.inq_color_error_margin(), 3);
    // A closed mouth on purpose: the "open" answers below then come from having no model, not from
    // what the picture shows.
    const Photo p = photo(0.0);
    // Before init(folder): open.
    EXPECT_FALSE(c.inq_mouth_closed(p.points, p.image));
    EXPECT_FALSE(c.inq_loaded());
    // A folder without the members: false, and still open.
    QTemporaryDir dir;
    visiontest::Messages log;
    EXPECT_FALSE(c.init(VString(dir.path().toStdString())));
    EXPECT_FALSE(c.inq_mouth_closed(p.points, p.image));
    // Without a model the probability is 0, which lies below the threshold and so agrees with the
    // "open" answer.
    EXPECT_EQ(c.inq_closed_probability(p.points, p.image), 0.0);
}

// The members read back with struct; numpy's mean of their logistics is
// the bag's classify_one on the same column.
TEST(MouthClosedClassifierTest, MembersAgainstNumpysLogistic)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    QTemporaryDir dir;
    ASSERT_TRUE(write_members(dir, 7));
    MouthClosedClassifier c;
    ASSERT_TRUE(c.init(VString(dir.path().toStdString())));
    EXPECT_TRUE(c.inq_loaded());
    for (const double gap : {10.0, 0.0}) {
        SCOPED_TRACE(gap);
        const Photo p = photo(gap);
        VArray f;
        // The optional last argument hands back the feature column that was scored, so numpy works
        // on exactly the same input and only the scoring is compared.
        const double prob = c.inq_closed_probability(p.points, p.image, &f);
        ASSERT_EQ(f.inq_no_elements(), 37u);
        // The script receives only numeric arrays, so the folder's path travels as one character
        // code per element and is joined back with chr().
        VArray folder_code(1, static_cast<unsigned int>(dir.path().size()));
        for (int i = 0; i < dir.path().size(); ++i)
            folder_code.inq_data_ptr()[i] = dir.path().at(i).unicode();
        VArray row = f;
        row.reshape(1, 37, 1, 1, 1);
        // The mean is taken over the members' probabilities, not over their sums before the
        // logistic. For two members with sums 0 and 2 that is (0.5 + 0.881) / 2 = 0.690, while the
        // logistic of the mean sum 1 would be 0.731.
        const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
import struct
folder = ''.join(chr(int(v)) for v in A[1].ravel())
x = A[0].ravel()
ps = []
for m in range(20):
    data = open(folder + '/mcc_trained_%d.bin' % m, 'rb').read()
    n, = struct.unpack_from('<I', data, 0)
    b, = struct.unpack_from('<d', data, 4)
    w = np.array(struct.unpack_from('<%dd' % n, data, 12))
    s = np.array(struct.unpack_from('<%dd' % n, data, 12 + 8 * n))
    ps.append(1.0 / (1.0 + np.exp(-(b + np.sum(w * s * x[:n])))))
out(np.mean(ps))
)",
                                                                {row, folder_code});
        ASSERT_TRUE(ref.ok) << ref.error;
        // The tolerance leaves room only for rounding, such as terms being added in another order.
        EXPECT_NEAR(prob, ref.rows[0][0], 1e-12);
        EXPECT_EQ(c.inq_mouth_closed(p.points, p.image), ref.rows[0][0] > 0.624895);
    }
    // init() releases the model.
    c.init();
    EXPECT_FALSE(c.inq_loaded());
    EXPECT_EQ(c.inq_classifier(), nullptr);
}

TEST(MouthClosedClassifierTest, MouthsItCannotMapAreOpen)
{
    QTemporaryDir dir;
    // A complete model is loaded, so the "open" answers below come from the inputs and not from a
    // missing classifier.
    ASSERT_TRUE(write_members(dir, 3));
    MouthClosedClassifier c;
    // The folder is given with a trailing slash here and without one in the test above; init has
    // to accept both.
    ASSERT_TRUE(c.init(VString(dir.path().toStdString() + "/")));
    Photo p = photo(0.0);
    VPoint2DVec flat = p.points;
    // Puts the middle of the lower lip's outline halfway between the mouth's corners, on the line
    // joining them. With corners at (60, 120) and (240, 120) it would land on (150, 120), leaving
    // the bottom lip no depth to map from.
    flat[74] = (flat[59] + flat[65]) * 0.5;
    visiontest::Messages log;
    EXPECT_FALSE(c.inq_mouth_closed(flat, p.image));
    EXPECT_FALSE(c.inq_mouth_closed(p.points.inq(0, 70), p.image));
    EXPECT_FALSE(c.inq_mouth_closed(p.points, VImage()));
    // One message for each refused input: the flat mouth, the shortened points and the empty
    // image. The log is created after init, so it counts just these.
    EXPECT_EQ(log.count(), 3u);
}

TEST(MouthClosedClassifierTest, PipelinePlaceholders)
{
    auto c = std::make_shared<MouthClosedClassifier>();
    EXPECT_TRUE(c->save_every_configuration);
    EXPECT_EQ(c->inq_opt_no_params(), 2u);
    // Succeeds even though no parameters have been registered yet; registration follows on the
    // next line.
    EXPECT_TRUE(c->update_from_opt_parameters());
    ASSERT_TRUE(c->register_opt_parameters());
    // Checked with ASSERT because the lines below index both entries; their order is part of what
    // is tested.
    ASSERT_EQ(c->opt_params.size(), 2u);
    EXPECT_EQ(c->opt_params[0].inq_name().to_std_string(), "sim_transform");
    EXPECT_EQ(c->opt_params[0].inq_no_values(), 2u);
    EXPECT_EQ(c->opt_params[1].inq_name().to_std_string(), "color_error_margin");
    EXPECT_EQ(c->opt_params[1].inq_no_values(), 8u);
    VXmlDoc doc, holder;
    // The node is made with doc but becomes the root of holder, where its name can be read back.
    // It carries no settings: asking for its first child gives a node with an empty name.
    holder.set_root(c->write_config_to_xml(doc));
    EXPECT_EQ(holder.inq_root().inq_name().to_std_string(), "MouthClosedClassifier");
    EXPECT_FALSE(holder.inq_root().inq_first_child().inq_name().to_std_string().size());
    EXPECT_FALSE(c->read_config_from_xml(VXmlNode(doc, "x")));
    EXPECT_FALSE(c->train());
    EXPECT_EQ(c->run_pipeline().inq_no_results(), 0u);
    EXPECT_EQ(c->apply_pipeline().inq_no_results(), 0u);
    EXPECT_EQ(c->perform_k_fold_crossvalidation(), 0);
    c->add_pipeline_options();
    ASSERT_EQ(c->inq_option_names().size(), 1u);
    EXPECT_EQ(c->inq_option_names()[0].to_std_string(), "Classifier Type");
    EXPECT_EQ(c->inq_option_values()[0].size(), VClassifyBinaryBase::inq_object_types().size());
    const std::vector<VString> kinds = VClassifyBinaryBase::inq_object_types();
    ASSERT_FALSE(kinds.empty());
    // Takes one value per option, here the classifier type. Using the first registered type keeps
    // the test independent of any particular name, and the component built must report that same
    // name.
    EXPECT_TRUE(c->create_pipeline_components({kinds[0]}));
    ASSERT_NE(c->inq_classifier(), nullptr);
    EXPECT_EQ(c->inq_classifier()->inq_sub_component_name().to_std_string(), kinds[0].to_std_string());
}
