/*
 * Trains VKProcrustes on digit shapes and on noisy copies of two five-point shapes, then aligns
 * shapes and compares the cluster numbers, templates and logged messages with what is expected.
 * The synthetic examples come interleaved from one helper, so the kind of an example follows from
 * whether its index is even or odd. Templates from a trained object also travel through XML into a
 * second one, which gives the tie test a template order it can rely on.
 */
#include "HLXVisionLib/Features/VKProcrustes.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Features/VProcrustes.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Features/DigitShapes.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Noisy copies of a few base shapes, turned, scaled and moved at random.
std::vector<VArray> jittered(const std::vector<std::vector<VPoint2D>>& bases, unsigned int per, unsigned seed)
{
    // The fixed seed repeats the same shapes from run to run. Another standard library may draw
    // other values from it, since the standard leaves the algorithms of the distributions open.
    std::mt19937 gen(seed);
    std::normal_distribution<double> noise(0.0, 0.02);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<VArray> out;
    // The bases are the inner loop, so two bases give square, kite, square, kite and so on, per *
    // 2 shapes in all. The pair check in TrainingSizeLimitsAndPruning needs this order.
    for (unsigned int k = 0; k < per; ++k)
        for (const auto& b : bases) {
            // The scale lies between 0.5 and 2.5, so a shape cannot collapse to a point or flip
            // over, and the angle stays within one radian either way. The draws happen in the
            // order written, because a declaration finishes one variable before the next.
            const double a = u(gen), s = 1.5 + u(gen), dx = 5 * u(gen), dy = 5 * u(gen);
            VArray x(2, static_cast<unsigned int>(b.size()));
            for (unsigned int i = 0; i < b.size(); ++i) {
                const double px = b[i].x + noise(gen), py = b[i].y + noise(gen);
                // The 2 x n matrix holds its x values first and its y values after them. With five
                // points, point 2 has x in element 2 and y in element 7.
                x.inq_data_ptr()[i] = s * (std::cos(a) * px - std::sin(a) * py) + dx;
                x.inq_data_ptr()[b.size() + i] = s * (std::sin(a) * px + std::cos(a) * py) + dy;
            }
            out.push_back(x);
        }
    return out;
}

const std::vector<VPoint2D> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0}};
const std::vector<VPoint2D> kite = {{0, 0}, {2, 0.2}, {0.3, 0.4}, {0.1, 3}, {1, 0.5}};

}  // namespace

// Digits 0, 1 and 7: three templates, each holding mostly one digit.
TEST(VKProcrustesTest, DigitClustersSeparateTheDigits)
{
    std::vector<std::vector<VPoint2D>> shapes;
    std::vector<int> digit;
    for (const int d : {0, 1, 7}) {
        const auto s = visiontest::digit_shapes(d, 0, 150);
        for (const auto& x : s) {
            shapes.push_back(x);
            digit.push_back(d);
        }
    }
    KYTEST_REQUIRE(!(shapes.size() < 400), "opencv-doc's digits.png is not installed");
    VSRand(48);
    VKProcrustes k;
    k.min_examples_per_cluster = 60;
    k.train(shapes);
    ASSERT_GE(k.inq_no_templates(), 2u);
    std::vector<unsigned int> clusters;
    k.align(shapes, &clusters);
    std::map<unsigned int, std::map<int, int>> table;
    for (size_t i = 0; i < shapes.size(); ++i)
        ++table[clusters[i]][digit[i]];
    // pure adds up the largest digit count of each cluster. With clusters holding 130 of 150, 140
    // of 150 and 145 of 150 it is 415, or 92 percent of 450, which clears the 80 percent asked for
    // below.
    int pure = 0;
    std::map<int, int> majority_of;
    for (const auto& c : table) {
        int best = 0, total = 0, which = -1;
        for (const auto& d : c.second) {
            total += d.second;
            if (d.second > best) {
                best = d.second;
                which = d.first;
            }
        }
        EXPECT_GE(total, 60);
        pure += best;
        ++majority_of[which];
    }
    EXPECT_GT(pure, 0.8 * shapes.size());
    // Every template is normalised.
    for (unsigned int c = 0; c < k.inq_no_templates(); ++c) {
        const VArray t = k.inq_template_array(c);
        double s = 0;
        for (unsigned int i = 0; i < t.inq_no_elements(); ++i)
            s += t.inq_data_ptr()[i] * t.inq_data_ptr()[i];
        EXPECT_NEAR(s, 1.0, 1e-9);
    }
}

TEST(VKProcrustesTest, TrainingSizeLimitsAndPruning)
{
    VSRand(3);
    {
        // 99 rounds of two bases give 198 shapes; dropping one and copying two back in makes 199,
        // one fewer than the 200 that the next block trains on without the message.
        std::vector<VArray> few = jittered({square, kite}, 99, 1);
        few.pop_back();  // 197
        few.push_back(few[0]);
        few.push_back(few[1]);  // 199
        ASSERT_EQ(few.size(), 199u);
        VKProcrustes k;
        Messages m;
        k.train(few);
        EXPECT_TRUE(m.has("VKProcrustes::train -- insuffient examples for desired cluster size"));
        EXPECT_EQ(k.inq_no_templates(), 0u);
    }
    std::vector<VArray> two = jittered({square, kite}, 100, 2);
    ASSERT_EQ(two.size(), 200u);
    {
        VKProcrustes k;
        k.no_desired_clusters = 2;
        Messages m;
        k.train(two);
        EXPECT_FALSE(m.has("VKProcrustes::train -- insuffient examples for desired cluster size"));
        ASSERT_EQ(k.inq_no_templates(), 2u);
        // The two kinds fall apart, 100 each.
        std::vector<unsigned int> clusters;
        k.align(jittered({square, kite}, 20, 9), &clusters);
        int agree = 0;
        // Elements i and i + 1 are a square and a kite from the same round, so the sum counts the
        // rounds that were split between clusters. Which kind gets index 0 is left open.
        for (size_t i = 0; i < clusters.size(); i += 2)
            agree += clusters[i] != clusters[i + 1];
        EXPECT_EQ(agree, 20);
    }
    {
        VKProcrustes k;
        k.no_iterations = 0;
        k.min_examples_per_cluster = 10;
        k.train(two);
        EXPECT_EQ(k.inq_no_templates(), 0u);
    }
    {
        VKProcrustes k;
        // With no minimum size, four clusters survive although the data holds just two kinds of
        // shape.
        k.min_examples_per_cluster = 0;
        k.no_desired_clusters = 4;
        k.train(two);
        EXPECT_EQ(k.inq_no_templates(), 4u);
    }
    // A count of 0 and a count equal to the 200 examples are both refused, with one message and no
    // templates.
    for (const unsigned int clusters : {0u, 200u}) {
        VKProcrustes k;
        k.min_examples_per_cluster = 0;
        k.no_desired_clusters = clusters;
        Messages m;
        k.train(two);
        EXPECT_EQ(k.inq_no_templates(), 0u);
        EXPECT_EQ(m.count(), 1u);
    }
    VKProcrustes k;
    Messages m;
    k.train(VArray(5, 300));
    k.train(VArray());
    EXPECT_EQ(m.count(), 2u);
}

// Two equal templates: the lower index wins; cluster indices need three
// set points and use only those; alignment takes every point.
TEST(VKProcrustesTest, TiesAndPartialShapes)
{
    VKProcrustes k;
    VXmlDoc doc;
    VKProcrustes source;
    // No seed is set for the training here, so the rest of the test refers to the templates of
    // source by index and not to square or kite.
    std::vector<VArray> shapes = jittered({square, kite}, 100, 4);
    source.no_desired_clusters = 2;
    source.train(shapes);
    ASSERT_EQ(source.inq_no_templates(), 2u);
    // Parameters with the second template first and repeated.
    VXmlNode params(doc, "VKProcrustesParams");
    // After loading, indices 0 and 1 of k hold template 1 of source and index 2 holds template 0,
    // which is where the expected 0 and 2 below come from.
    params.add_property("no_templates", 3);
    params.add_property("template_0", source.inq_template(1), doc);
    params.add_property("template_1", source.inq_template(1), doc);
    params.add_property("template_2", source.inq_template(0), doc);
    VXmlDoc holder;
    holder.set_root(params);
    ASSERT_TRUE(k.read_params_from_xml(holder.inq_root()));
    ASSERT_EQ(k.inq_no_templates(), 3u);
    unsigned int c = 99;
    const VArray t1 = source.inq_template_array(1);
    k.align(t1, &c);
    EXPECT_EQ(c, 0u);
    EXPECT_EQ(k.inq_cluster_index(source.inq_template(1)), 0u);
    EXPECT_EQ(k.inq_cluster_index(source.inq_template(0)), 2u);

    // Clearing two of the five points leaves three, just enough. Clearing a third leaves two, and
    // the result falls back to 0; since 0 is also a real cluster, the message is what tells a
    // failure from a match.
    std::vector<VPoint2D> partial = source.inq_template(0);
    partial[0].set_flag = false;
    partial[1].set_flag = false;
    EXPECT_EQ(k.inq_cluster_index(partial), 2u);
    partial[2].set_flag = false;
    {
        Messages m;
        EXPECT_EQ(k.inq_cluster_index(partial), 0u);
        EXPECT_TRUE(m.has("VKProcrustes::inq_cluster_index -- the input vector does not have enough defined points"));
    }
    // Point-form alignment takes the unset points too, and returns them set.
    const std::vector<VPoint2D> aligned = k.align(partial, &c);
    // The shape that inq_cluster_index refused is matched here, because its coordinates are still
    // those of the template and alignment ignores set_flag.
    EXPECT_EQ(c, 2u);
    EXPECT_TRUE(aligned[0].inq_is_set());
    {
        Messages m;
        EXPECT_EQ(k.inq_cluster_index(std::vector<VPoint2D>(3, VPoint2D(1, 1))), 0u);
        EXPECT_TRUE(k.inq_template(3).empty());
        EXPECT_TRUE(k.inq_template_array(3).inq_is_empty());
        // The cast chooses the overload that returns labels in a VArray; a bare nullptr would fit
        // the unsigned int pointer just as well and not compile.
        EXPECT_TRUE(k.align(VArray(4, 2), static_cast<VArray*>(nullptr)).inq_is_empty());
        EXPECT_EQ(m.count(), 4u);
        EXPECT_TRUE(VKProcrustes().inq_cluster_index(partial) == 0u);
    }
    // A data matrix aligned with its labels.
    VArray D(10, 2);
    // D stores one shape per column, with an x row and a y row for each landmark. Landmark 1 of
    // column 0 thus goes to elements 4 and 6. The alignment has to undo the scale of 3 and the
    // shifts of 1 and -2.
    for (unsigned int i = 0; i < 5; ++i)
        for (unsigned int j = 0; j < 2; ++j) {
            const VArray& t = j == 0 ? source.inq_template_array(0) : source.inq_template_array(1);
            D.inq_data_ptr()[(2 * i) * 2 + j] = 3 * t.inq_data_ptr()[i] + 1;
            D.inq_data_ptr()[(2 * i + 1) * 2 + j] = 3 * t.inq_data_ptr()[5 + i] - 2;
        }
    VArray labels;
    const VArray aligned_D = k.align(D, &labels);
    ASSERT_EQ(labels.inq_no_cols(), 2u);
    EXPECT_EQ(labels.inq_data_ptr()[0], 2.0);
    EXPECT_EQ(labels.inq_data_ptr()[1], 0.0);
    // Row 1 of the matrix is the y of landmark 0, element 5 of the 2 x 5 template.
    EXPECT_NEAR(aligned_D.inq_data_ptr()[2], source.inq_template_array(0).inq_data_ptr()[5], 1e-12);
    EXPECT_NEAR(aligned_D.inq_data_ptr()[1], source.inq_template_array(1).inq_data_ptr()[0], 1e-12);
}

TEST(VKProcrustesTest, ComponentElementsRoundTrip)
{
    VSRand(5);
    std::vector<VArray> shapes = jittered({square, kite}, 100, 6);
    const auto k = std::make_shared<VKProcrustes>();
    k->no_desired_clusters = 2;
    k->train(shapes);
    ASSERT_EQ(k->inq_no_templates(), 2u);
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(k->write_component_to_xml(doc, "model.xml"));
    Messages m;
    const auto read = std::dynamic_pointer_cast<VKProcrustes>(
        VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(m.count(), 0u);
    EXPECT_EQ(read->no_desired_clusters, 2u);
    EXPECT_EQ(read->min_examples_per_cluster, 100u);
    ASSERT_EQ(read->inq_no_templates(), 2u);
    for (unsigned int c = 0; c < 2; ++c)
        for (unsigned int i = 0; i < 10; ++i)
            EXPECT_DOUBLE_EQ(read->inq_template_array(c).inq_data_ptr()[i], k->inq_template_array(c).inq_data_ptr()[i]);
    // A count beyond the templates present stops at the first missing one.
    const std::string text = "<VKProcrustesParams no_templates=\"1000000000\"/>";
    VXmlDoc bad;
    ASSERT_TRUE(bad.load_data(text.data(), text.size()));
    Messages w;
    // read held two templates before this call. The failed load leaves none of them, so a caller
    // cannot go on with the old model.
    EXPECT_FALSE(read->read_params_from_xml(bad.inq_root()));
    EXPECT_EQ(read->inq_no_templates(), 0u);
    EXPECT_TRUE(w.has("VKProcrustes::read_params_from_xml -- template_0 is missing\n"));
}
