/*
 * Trains a triangulated shape prior on digit shapes and checks its links, costs, fits and stored
 * form. The links and pair costs are compared with scipy in a child Python process, which takes
 * the numbers as text on standard input and prints its answer as text. Fits run on synthetic
 * confidence maps built around a known true shape, so the error of the returned points can be
 * measured. The maps stay owned by the test, and the prior gets plain pointers to them. Messages
 * objects collect the library's warnings, and several tests compare the collected texts exactly.
 */
#include "HLXVisionLib/Models/VShapeTriangulate.h"

#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Models/VShapeChain.h"
#include "HLXVisionLib/Models/VShapeNone.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Models/ShapePriorTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {


// Only the warnings the loopy schedule gives on the triangulated model.
void expect_only_loopy_warnings(const Messages& m)
{
    // No warning at all passes too, as does either text repeated; another text fails and is
    // printed.
    for (const std::string& t : m.texts())
        EXPECT_TRUE(t == "VFactorGraph::max_product-- the graph is not a tree\n" ||
                    t == "VFactorGraph::max_product_loopy -- did not converge\n")
            << t;
}

}  // namespace

// The links are the edges between shape points of scipy's Delaunay
// triangulation of the mean shape with the four corners of its bounding
// rectangle enlarged 1.5 times.
TEST(VShapeTriangulateTest, LinksAreScipyDelaunayEdges)
{
    const std::unique_ptr<VShapeTriangulate> prior = visiontest::trained_on_zeros<VShapeTriangulate>(150, 12);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec& mean = prior->inq_mean_shape();
    ASSERT_EQ(mean.inq_no_points(), 12u);
    // Each link is stored as (smaller, larger), so a link listed as (7, 3) compares equal to
    // scipy's (3, 7).
    std::set<std::pair<int, int>> ours;
    for (const std::pair<int, int>& e : prior->inq_shape_edges())
        ours.insert(std::minmax(e.first, e.second));
    // The set drops repeats, so equal sizes mean that no link is listed twice, in either
    // direction.
    EXPECT_EQ(ours.size(), prior->inq_shape_edges().size());
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with scipy");
    VRect R(mean, true);
    R.rescale_height_width(1.5);
    // The corners go in first and take scipy's indices 0 to 3, so shape point i has index i + 4.
    // The script depends on this order: it drops each edge with an end below 4 and subtracts 4
    // from the others, so its edge (6, 9) comes back as (2, 5).
    std::vector<double> v;
    for (const VPoint2D& c : {R.inq_corner1(), R.inq_corner2(), R.inq_corner3(), R.inq_corner4()})
        v.insert(v.end(), {c.x, c.y});
    for (unsigned int i = 0; i < 12; ++i)
        v.insert(v.end(), {mean[i].x, mean[i].y});
    const char* script = R"(
import sys, numpy as np
from scipy.spatial import Delaunay
p = np.array(sys.stdin.read().split(), float).reshape(-1, 2)
edges = set()
for s in Delaunay(p).simplices:
    for a, b in ((s[0], s[1]), (s[1], s[2]), (s[2], s[0])):
        if a >= 4 and b >= 4:
            edges.add((min(a, b) - 4, max(a, b) - 4))
print(' '.join('%d %d' % e for e in sorted(edges)))
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(visiontest::numbers_text(v)));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    std::set<std::pair<int, int>> theirs;
    int a = 0, b = 0;
    while (out >> a >> b)
        theirs.insert({a, b});
    // Guards against an empty or cut-off answer. A tree over 12 points has 11 links, so more than
    // 11 also means that the graph has a loop.
    EXPECT_GT(theirs.size(), 11u);
    EXPECT_EQ(ours, theirs);
}

// Pair model [a][b] is the Gaussian of aligned rows 2a, 2a + 1, 2b, 2b + 1;
// the pair costs are minus scipy's log densities at the estimates taken
// into the model frame, the unary costs minus the log confidences.
TEST(VShapeTriangulateTest, CostsAgreeWithScipyDensities)
{
    std::unique_ptr<VShapeTriangulate> prior = visiontest::trained_on_zeros<VShapeTriangulate>(150, 5);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    // The pair models form a square table, one row and one column per shape point.
    ASSERT_EQ(prior->inq_pair_models().size(), 5u);
    for (const auto& list : prior->inq_pair_models())
        ASSERT_EQ(list.size(), 5u);
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 420, 1, 5)[0];
    VPseudoRandGen gen(3);
    const visiontest::BumpMaps maps = visiontest::decoy_maps(truth, 2.0, true, 20.0, &gen);
    // The cost queries below take no maps, so they price the estimates left by this fit. They have
    // to come after it.
    prior->no_shape_fit_iterations = 1;
    Messages m;
    ASSERT_EQ(prior->fit(visiontest::raw_maps(maps)).inq_no_points(), 5u);
    // The choice of similarity is free, because the values sent to scipy are mapped with the same
    // T.
    const VTransform2DSim T(0.3, 0.008, -0.5, -0.6);
    // Rows are the estimates of point 1 and columns those of point 3, stored row by row: estimate
    // 2 of point 1 with estimate 1 of point 3 is element 2 * 3 + 1 = 7. The script prints its
    // values in the same order.
    const VArray Q = prior->inq_pairwise_cost(T, 1, 3);
    ASSERT_EQ(Q.inq_no_rows(), 3u);
    ASSERT_EQ(Q.inq_no_cols(), 3u);
    const VArray U = prior->inq_unary_cost(2);
    ASSERT_EQ(U.inq_no_rows(), 3u);
    for (unsigned int j = 0; j < 3; ++j)
        EXPECT_EQ(U.inq_data_ptr()[j], -std::log(maps[2]->inq_estimate_confidence(j)));
    // A five-point shape has points 0 to 4, so index 7 gives an empty array.
    EXPECT_EQ(prior->inq_pairwise_cost(T, 1, 7).inq_no_elements(), 0u);
    // Densities that exp would flush to 0 keep finite costs.
    VTransform2DSim blown(T);
    blown.scale *= 200;
    const VArray far = prior->inq_pairwise_cost(blown, 1, 3);
    ASSERT_EQ(far.inq_no_elements(), 9u);
    for (unsigned int e = 0; e < 9; ++e) {
        EXPECT_TRUE(std::isfinite(far.inq_data_ptr()[e]));
        // In double precision exp(-x) becomes 0 a little above x = 745, and minus the log of that
        // would be infinite. Finite costs beyond this limit need the log density worked out
        // directly, without going through the density.
        EXPECT_GT(far.inq_data_ptr()[e], 745.0);
    }
    // Python is asked for only here, so the checks above do not depend on it.
    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with scipy");
    const VProbModelMVarGauss& g = prior->inq_pair_models()[1][3];
    // The text holds 32 numbers: 4 of the mean, 16 of the covariance, then 3 positions of point 1
    // and 3 of point 3. The script cuts it at 4, 20 and 26, so both sides must change together.
    std::vector<double> v(g.inq_mean().inq_data_ptr(), g.inq_mean().inq_data_ptr() + 4);
    const VArray C = g.inq_full_covariance();
    v.insert(v.end(), C.inq_data_ptr(), C.inq_data_ptr() + 16);
    // Point 1 must precede point 3, since the mean and covariance of pair model [1][3] list their
    // coordinates in that order.
    for (const unsigned int k : {1u, 3u})
        for (unsigned int e = 0; e < 3; ++e) {
            const VPoint2D p = T.apply(maps[k]->inq_estimate_position(e));
            v.insert(v.end(), {p.x, p.y});
        }
    const char* script = R"(
import sys, numpy as np
from scipy.stats import multivariate_normal
v = np.array(sys.stdin.read().split(), float)
g = multivariate_normal(v[:4], v[4:20].reshape(4, 4))
a, b = v[20:26].reshape(3, 2), v[26:32].reshape(3, 2)
print(' '.join('%.17g' % -g.logpdf(np.concatenate([a[i], b[j]])) for i in range(3) for j in range(3)))
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(visiontest::numbers_text(v)));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    for (unsigned int e = 0; e < 9; ++e) {
        double c = 0;
        out >> c;
        // The tolerance is absolute for costs up to 1 and relative above: a cost of 250 may differ
        // by 2.5e-8.
        EXPECT_NEAR(Q.inq_data_ptr()[e], c, 1e-10 * std::max(1.0, std::fabs(c))) << e;
    }
    // A failed read keeps the stream failed, so one check after the loop catches a missing number
    // at any place.
    ASSERT_FALSE(out.fail());
}

// Held-out shapes whose maps hold decoys, two of which outrank the truth:
// the triangulated prior chooses the true estimates within 1.5 px on
// average, where the maxima alone do not.
TEST(VShapeTriangulateTest, FitsHeldOutShapesWhereTheEmptyPriorDoesNot)
{
    const std::unique_ptr<VShapeTriangulate> prior = visiontest::trained_on_zeros<VShapeTriangulate>(300, 16);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const std::vector<VPoint2DVec> held = visiontest::scaled_digit_shapes(0, 400, 6);
    ASSERT_EQ(held.size(), 6u);
    // One seeded generator serves all six shapes, so the maps of a shape depend on those drawn
    // before it.
    VPseudoRandGen gen(17);
    VShapeNone none;
    double ours = 0, maxima = 0;
    // Both priors get the same maps, so the gap between the two averages comes from the choice of
    // estimates alone.
    for (const VPoint2DVec& truth : held) {
        const visiontest::BumpMaps maps = visiontest::held_out_maps(truth, &gen);
        Messages m;
        const VPoint2DVec fitted = prior->fit(visiontest::raw_maps(maps));
        ASSERT_EQ(fitted.inq_no_points(), 16u);
        expect_only_loopy_warnings(m);
        ours += visiontest::mean_point_error(fitted, truth);
        maxima += visiontest::mean_point_error(none.fit(visiontest::raw_maps(maps)), truth);
    }
    EXPECT_LT(ours / held.size(), 1.5);
    EXPECT_GT(maxima / held.size(), 1.5);
}

// A map of one estimate gives a one-state variable, which the MAP leaves
// out: the point takes its estimate and the others are still placed. Maps
// without estimates and lists of another length are refused.
TEST(VShapeTriangulateTest, OneEstimateMapsAndRefusedMaps)
{
    std::unique_ptr<VShapeTriangulate> prior = visiontest::trained_on_zeros<VShapeTriangulate>(100, 6);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 400, 1, 6)[0];
    VPseudoRandGen gen(4);
    visiontest::BumpMaps maps = visiontest::decoy_maps(truth, 2.0, true, 30.0, &gen);
    // Point 2 gets a map with a single estimate, placed 1 px left of the truth and 1 px along y
    // from it. A result at that exact place can only come from the estimate, not from the true
    // shape.
    maps[2] = std::make_unique<visiontest::GaussianBumpConfidenceMap>();
    maps[2]->initialise(VRect(VPoint2D(100, 100, true), 300, 300, 0.0));
    maps[2]->add_estimate(truth[2].x - 1, truth[2].y + 1, 2.0);
    {
        Messages m;
        const VPoint2DVec fitted = prior->fit(visiontest::raw_maps(maps));
        ASSERT_EQ(fitted.inq_no_points(), 6u);
        expect_only_loopy_warnings(m);
        EXPECT_EQ(fitted[2].x, truth[2].x - 1);
        EXPECT_EQ(fitted[2].y, truth[2].y + 1);
        // Point 2 is about 1.41 px off by construction, so a mean below 1 needs the other points
        // to lie closer.
        EXPECT_LT(visiontest::mean_point_error(fitted, truth), 1.0);
    }
    // These are borrowed pointers, so maps must outlive the list.
    std::vector<VConfidenceMapBase*> list = visiontest::raw_maps(maps);
    visiontest::GaussianBumpConfidenceMap empty;
    empty.initialise(VRect(VPoint2D(100, 100, true), 300, 300, 0.0));
    const std::string per_point = "VShapeTriangulate::fit -- need one confidence map per model point\n";
    // The first three lists hold 0, 5 and 7 maps for six points. The last two have the right
    // length but hold a null pointer, which counts as a missing map, or a map without estimates.
    const struct {
        std::vector<VConfidenceMapBase*> maps;
        std::string warning;
    } refused[] = {
        {{}, per_point},
        {{list[0], list[1], list[2], list[3], list[4]}, per_point},
        {{list[0], list[1], list[2], list[3], list[4], list[5], list[0]}, per_point},
        {{list[0], list[1], list[2], nullptr, list[4], list[5]}, per_point},
        {{list[0], &empty, list[2], list[3], list[4], list[5]},
         "VShapeTriangulate::fit -- a confidence map has no estimates\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.maps.size());
        // A new collector per case lets the comparison demand exactly one warning.
        Messages m;
        EXPECT_EQ(prior->fit(c.maps).inq_no_points(), 0u);
        EXPECT_EQ(m.texts(), std::vector<std::string>{c.warning});
    }
    // With no iterations even the valid list gives an empty shape.
    prior->no_shape_fit_iterations = 0;
    EXPECT_EQ(prior->fit(list).inq_no_points(), 0u);
    Messages m;
    // Five points, all set, meet a six-point model: the length alone is the reason to refuse.
    EXPECT_EQ(prior->predict(VPoint2DVec(std::vector<VPoint2D>(5, VPoint2D(1, 1, true)))).inq_no_points(), 0u);
    EXPECT_TRUE(m.has("VShapeTriangulate::predict -- the partial shape must hold one point per model point\n"));
}

// Settings, model and side file through the component element; the read
// prior predicts and fits as the written one. The reader refuses elements
// without "mean_shape" or "src", short side files, a list count that is
// not the mean shape's and one larger than the bytes left, and raises
// VFile's error for a missing file.
TEST(VShapeTriangulateTest, ComponentElementRoundTripsAndBadModels)
{
    std::unique_ptr<VShapeTriangulate> prior = visiontest::trained_on_zeros<VShapeTriangulate>(100, 5);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    prior->shape_data_ratio = 0.25;
    // A fresh prior has 3 iterations, so 4 shows that the value really was stored and read.
    prior->no_shape_fit_iterations = 4;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Messages quiet;
    const std::shared_ptr<VShapeBase> read = visiontest::component_round_trip(*prior, dir.path(), "prior.xml");
    // The round trip returns a base pointer; the cast checks that the concrete type was restored.
    const auto back = std::dynamic_pointer_cast<VShapeTriangulate>(read);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(quiet.count(), 0u);
    EXPECT_EQ(back->shape_data_ratio, 0.25);
    EXPECT_EQ(back->no_shape_fit_iterations, 4);
    EXPECT_EQ(back->no_points, 5);
    // The side file lies beside the XML file, and its name is the XML name without extension plus
    // "_probs.bin".
    const QString side = QDir(dir.path()).filePath("prior_probs.bin");
    ASSERT_TRUE(QFile::exists(side));
    const VPoint2DVec truth = visiontest::scaled_digit_shapes(0, 410, 1, 5)[0];
    VPoint2DVec partial = truth;
    // Clearing the flag of point 0 leaves predict one point to fill in.
    partial[0].set_flag = false;
    VPseudoRandGen gen(6);
    const visiontest::BumpMaps maps = visiontest::decoy_maps(truth, 2.0, true, 25.0, &gen);
    const VPoint2DVec p1 = prior->predict(partial), p2 = back->predict(partial);
    const VPoint2DVec f1 = prior->fit(visiontest::raw_maps(maps)), f2 = back->fit(visiontest::raw_maps(maps));
    visiontest::expect_same_results(p1, p2, f1, f2, 5);
    QFile xml(QDir(dir.path()).filePath("prior.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray text = xml.readAll();
    VXmlDoc in;
    ASSERT_TRUE(in.load_data(text.constData(), static_cast<size_t>(text.size())));
    // This is the second child of the root. It is kept intact for the side file cases below, which
    // change only the file on disk.
    const VXmlNode params = in.inq_root().inq_first_child().inq_next_sibling();
    // The replacements cover an attribute as well as an element of that name, for instance src=
    // becoming gone=. The inequality check stops the test if neither form occurred, as the reader
    // would then be given a valid document.
    for (const char* name : {"mean_shape", "src"}) {
        SCOPED_TRACE(name);
        QByteArray renamed = text;
        renamed.replace(QByteArray(" ") + name + "=", " gone=");
        renamed.replace(QByteArray("<") + name + " ", "<gone ");
        renamed.replace(QByteArray("</") + name + ">", "</gone>");
        ASSERT_NE(renamed, text);
        VXmlDoc doc;
        ASSERT_TRUE(doc.load_data(renamed.constData(), static_cast<size_t>(renamed.size())));
        VShapeTriangulate reader;
        EXPECT_FALSE(reader.read_params_from_xml(doc.inq_root().inq_first_child().inq_next_sibling()));
        // A refused read must leave the new prior without points.
        EXPECT_EQ(reader.no_points, 0);
    }
    QFile f(side);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The good content is kept in memory, because the loop below overwrites the file.
    const QByteArray bytes = f.readAll();
    f.close();
    // The count replaced: 4 lists of a 5-point shape, and 2^30 lists.
    QByteArray four = bytes, huge = bytes;
    // The list count is the first four bytes of the file, in the machine's own byte order. Only
    // these bytes change, so the rest of both contents is still well formed.
    const int c4 = 4, ch = 1 << 30;
    four.replace(0, 4, reinterpret_cast<const char*>(&c4), 4);
    huge.replace(0, 4, reinterpret_cast<const char*>(&ch), 4);
    // The half file ends inside the data, two bytes end inside the count itself, and the empty
    // file has no count.
    for (const QByteArray& content : {bytes.left(bytes.size() / 2), bytes.left(2), QByteArray(), four, huge}) {
        SCOPED_TRACE(content.size());
        QFile w(side);
        // The old content must go first, or a short case would keep the tail of the one before.
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write(content);
        // Closing writes out the buffered bytes before the reader opens the same path.
        w.close();
        VShapeTriangulate reader;
        Messages m;
        EXPECT_FALSE(reader.read_params_from_xml(params));
        EXPECT_EQ(reader.no_points, 0);
        // Lists read before the fault was found must not remain in the prior.
        EXPECT_TRUE(reader.inq_pair_models().empty());
    }
    // This case comes last because it removes the file that the others rewrite. A missing file
    // throws, while a damaged one makes the reader return false.
    ASSERT_TRUE(QFile::remove(side));
    VShapeTriangulate reader;
    Messages m;
    EXPECT_THROW(reader.read_params_from_xml(params), VException);
}

// A prior of the same type hands over both settings. A null pointer and a chain prior give the
// same warning and change nothing.
TEST(VShapeTriangulateTest, CopyConfigTakesOnlyTriangulatedPriors)
{
    VShapeTriangulate from;
    from.shape_data_ratio = 3.0;
    from.no_shape_fit_iterations = 7;
    VShapeTriangulate to;
    to.copy_config(&from);
    EXPECT_EQ(to.shape_data_ratio, 3.0);
    EXPECT_EQ(to.no_shape_fit_iterations, 7);
    VShapeChain other;
    // The casts give both list entries the type VShapeBase*, which the braced list needs to have
    // one element type.
    for (VShapeBase* p : {static_cast<VShapeBase*>(nullptr), static_cast<VShapeBase*>(&other)}) {
        VShapeTriangulate fresh;
        Messages m;
        fresh.copy_config(p);
        EXPECT_EQ(m.texts(), std::vector<std::string>{"VShapeTriangulate::copy_config -- the pointer is not valid\n"});
        // 3 is the value a new prior starts with, so the refused copy did not touch it.
        EXPECT_EQ(fresh.no_shape_fit_iterations, 3);
    }
}
