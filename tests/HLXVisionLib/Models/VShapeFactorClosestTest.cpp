/*
 * Trains a shape prior that refits its factor analyser, at prediction time, on the stored shapes
 * nearest to the known points, and checks it against numpy and against its own saved copy. Digit
 * outlines enlarged to image scale serve both as training shapes and as held-out truths, and maps
 * with a bump at the truth points drive the fits. The random generator is shared state, so tests
 * that compare two results reseed it before each. A Messages object collects the warnings raised
 * while it is in scope, which is why many blocks open their own.
 */
#include "HLXVisionLib/Models/VShapeFactorClosest.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/Features/DigitShapes.h"
#include "tests/HLXVisionLib/Models/GaussianBumpConfidenceMap.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::GaussianBumpConfidenceMap;
using visiontest::Messages;

namespace {

// The result holds as many shapes as digit_shapes delivers, so a caller that depends on the number
// has to look at the size, as trained does.
std::vector<VPoint2DVec> digits(int first, int count)
{
    std::vector<VPoint2DVec> out;
    for (const std::vector<VPoint2D>& s : visiontest::digit_shapes(0, first, count)) {
        double minx = 1e30, miny = 1e30;
        for (const VPoint2D& p : s) {
            // Flooring to a multiple of 20 finds the corner of the cell a point lies in. A point
            // at x = 47 in a cell starting at 40 ends up at 8 * 7 + 20 = 76.
            minx = std::min(minx, std::floor(p.x / 20) * 20);
            miny = std::min(miny, std::floor(p.y / 20) * 20);
        }
        VPoint2DVec v;
        for (const VPoint2D& p : s)
            v.push_back(VPoint2D(8 * (p.x - minx) + 20, 8 * (p.y - miny) + 20, true));
        out.push_back(v);
    }
    return out;
}

// Returns null both when too few outlines were found and when training is refused, so callers test
// one pointer. Training takes outlines from index 0 and the tests take their truths from 400
// upwards, which keeps the truths out of the training set.
std::shared_ptr<VShapeFactorClosest> trained(int closest)
{
    const std::vector<VPoint2DVec> shapes = digits(0, 150);
    if (shapes.size() < 100u)
        return nullptr;
    auto prior = std::make_shared<VShapeFactorClosest>();
    prior->no_closest = closest;
    if (!prior->train(shapes))
        return nullptr;
    return prior;
}

// The count may differ from the number of points: the index wraps, so 17 maps for a 16-point truth
// put the last bump on point 0 again. The truth must not be empty, because its size is the
// divisor.
std::vector<std::unique_ptr<GaussianBumpConfidenceMap>> maps_for(const VPoint2DVec& truth, unsigned int count)
{
    std::vector<std::unique_ptr<GaussianBumpConfidenceMap>> maps;
    for (unsigned int i = 0; i < count; ++i) {
        auto m = std::make_unique<GaussianBumpConfidenceMap>();
        m->initialise(VRect(VPoint2D(100, 100, true), 300, 300, 0.0));
        m->add_estimate(truth[i % truth.inq_no_points()].x, truth[i % truth.inq_no_points()].y, 2.0);
        maps.push_back(std::move(m));
    }
    return maps;
}

// The pointers are borrowed, so the vector of maps has to outlive the returned list.
std::vector<VConfidenceMapBase*> raw(const std::vector<std::unique_ptr<GaussianBumpConfidenceMap>>& maps)
{
    std::vector<VConfidenceMapBase*> out;
    for (const auto& m : maps)
        out.push_back(m.get());
    return out;
}

}  // namespace

// Three known points: the analyser is retrained on the no_closest aligned
// shapes nearest over those six rows after the Umeyama similarity of the
// points onto the mean shape (numpy), so its mean is theirs; the known
// points come back where they were.
TEST(VShapeFactorClosestTest, PredictionRetrainsOnTheNearestShapes)
{
    // The 30 must match the slice length in the script's "near" line below.
    const std::shared_ptr<VShapeFactorClosest> prior = trained(30);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    // Training stores the aligned shapes, two rows per point, and leaves the analyser without a
    // mean. The analyser is first filled by predict.
    EXPECT_EQ(prior->inq_training_data().inq_no_rows(), 32u);
    EXPECT_EQ(prior->inq_factor_analyser().inq_mean().inq_no_elements(), 0u);
    const VPoint2DVec truth = digits(400, 1)[0];
    VPoint2DVec partial(16);
    for (const unsigned int i : {1u, 6u, 11u})
        partial[i] = truth[i];
    VSRand(12);
    Messages m;
    const VPoint2DVec out = prior->predict(partial);
    ASSERT_EQ(out.inq_no_points(), 16u);
    for (const unsigned int i : {1u, 6u, 11u}) {
        EXPECT_NEAR(out[i].x, truth[i].x, 1e-9);
        EXPECT_NEAR(out[i].y, truth[i].y, 1e-9);
    }
    const VArray mu = prior->inq_factor_analyser().inq_mean();
    ASSERT_EQ(mu.inq_no_elements(), 32u);

    const QString python = visiontest::python_with_numpy();
    KYTEST_REQUIRE(!python.isEmpty(), "no Python with numpy");
    std::ostringstream input;
    // Seventeen significant digits let a double survive the trip through text unchanged.
    input << std::setprecision(17);
    const VArray& D = prior->inq_training_data();
    // The script receives 32 lines of the matrix, one shape per column, followed by one line per
    // known point with its index, x and y. It tells the two parts apart by the line number 32
    // alone.
    for (unsigned int r = 0; r < 32; ++r)
        for (unsigned int c = 0; c < D.inq_no_cols(); ++c)
            input << D.inq_data_ptr()[r * D.inq_no_cols() + c] << (c + 1 == D.inq_no_cols() ? "\n" : " ");
    for (const unsigned int i : {1u, 6u, 11u})
        input << i << " " << truth[i].x << " " << truth[i].y << "\n";
    // The SVD gives the rotation, and the determinant test flips one axis where the best fit would
    // be a reflection. For points 1, 6 and 11 the compared rows are 2, 3, 12, 13, 22 and 23. The
    // stable sort gives equal distances to the lower column first.
    const char* script = R"(
import sys, numpy as np
lines = sys.stdin.read().strip().split('\n')
D = np.array([l.split() for l in lines[:32]], float)
known = np.array([l.split() for l in lines[32:]], float)
idx = known[:, 0].astype(int)
src = known[:, 1:]
mean = D.mean(1).reshape(16, 2)
dst = mean[idx]
ms, md = src.mean(0), dst.mean(0)
a, b = src - ms, dst - md
U, S, Vt = np.linalg.svd(b.T @ a / len(src))
E = np.eye(2)
if np.linalg.det(U) * np.linalg.det(Vt) < 0: E[1, 1] = -1
R = U @ E @ Vt
s = np.trace(np.diag(S) @ E) / (a ** 2).sum(1).mean()
q = (s * (R @ src.T)).T + md - s * R @ ms
rows = np.ravel([[2 * i, 2 * i + 1] for i in idx])
d = ((D[rows] - q.reshape(-1, 1)) ** 2).sum(0)
near = np.argsort(d, kind='stable')[:30]
print(' '.join('%.17g' % z for z in D[:, near].mean(1)))
)";
    const visiontest::ProcessResult r =
        visiontest::run_process(python, {"-c", script}, QByteArray::fromStdString(input.str()));
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream res(r.out);
    for (unsigned int k = 0; k < 32; ++k) {
        double v = 0;
        res >> v;
        EXPECT_NEAR(mu.inq_data_ptr()[k], v, 1e-9) << k;
    }
    // A failed read leaves the stream in its fail state, so one check after the loop covers a
    // short or non-numeric answer.
    ASSERT_FALSE(res.fail());
}

TEST(VShapeFactorClosestTest, FitsAndRefusesOtherMapCounts)
{
    const std::shared_ptr<VShapeFactorClosest> prior = trained(60);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    const VPoint2DVec truth = digits(410, 1)[0];
    const auto maps = maps_for(truth, 16);
    VSRand(3);
    const VPoint2DVec fitted = prior->fit(raw(maps));
    ASSERT_EQ(fitted.inq_no_points(), 16u);
    double e = 0;
    for (unsigned int i = 0; i < 16; ++i)
        e += std::hypot(fitted[i].x - truth[i].x, fitted[i].y - truth[i].y) / 16;
    EXPECT_LT(e, 1.5);
    // One run starts from the maxima and six from the pairs that four maxima can form.
    EXPECT_EQ(prior->inq_last_no_runs(), 7);
    // One too few, one too many and a single map are refused by both overloads with the same text,
    // hence two equal messages per count.
    for (const unsigned int count : {15u, 17u, 1u}) {
        SCOPED_TRACE(count);
        const auto wrong = maps_for(truth, count);
        Messages m;
        EXPECT_EQ(prior->fit(raw(wrong)).inq_no_points(), 0u);
        EXPECT_EQ(prior->fit(truth, raw(wrong)).inq_no_points(), 0u);
        const std::string w = "VShapeFactorClosest::fit -- the number of confidence maps is wrong\n";
        EXPECT_EQ(m.texts(), (std::vector<std::string>{w, w}));
    }
    // Untrained: no model points.
    VShapeFactorClosest empty;
    Messages m;
    EXPECT_EQ(empty.fit(raw(maps)).inq_no_points(), 0u);
    EXPECT_EQ(empty.predict(truth).inq_no_points(), 0u);
    EXPECT_EQ(m.count(), 2u);
}

TEST(VShapeFactorClosestTest, CopiesOnlyItsOwnSetting)
{
    VShapeFactorClosest from;
    from.no_closest = 7;
    // These two settings differ from their defaults of 3 and 1.0, so copying them would show in
    // the checks below.
    from.no_factors = 5;
    from.shape_data_ratio = 0.25;
    VShapeFactorClosest to;
    {
        Messages m;
        to.copy_config(&from);
        EXPECT_EQ(m.count(), 0u);
    }
    EXPECT_EQ(to.no_closest, 7);
    EXPECT_EQ(to.no_factors, 3);
    EXPECT_EQ(to.shape_data_ratio, 1.0);
    VShapeFactor factor;
    // The casts give both entries one type, which the braced list needs. A plain factor prior is
    // refused just like a null pointer, and the default of 100 stays.
    for (VShapeBase* other : {static_cast<VShapeBase*>(&factor), static_cast<VShapeBase*>(nullptr)}) {
        Messages m;
        VShapeFactorClosest fresh;
        fresh.copy_config(other);
        EXPECT_EQ(fresh.no_closest, 100);
        EXPECT_EQ(m.texts(),
                  (std::vector<std::string>{"VShapeFactorClosest::copy_config -- the pointer is not valid\n"}));
    }
    // A factor prior refuses the closest kind's settings.
    Messages m;
    factor.copy_config(&from);
    EXPECT_EQ(factor.no_factors, 3);
    EXPECT_EQ(m.texts(), (std::vector<std::string>{"VShapeFactor::copy_config -- the pointer is not valid\n"}));
}

// The training shapes go to a float side file: a prior read back holds them
// as floats, and one read from its own rewrite predicts and fits exactly as
// it does. A removed side file warns with its path.
TEST(VShapeFactorClosestTest, ComponentElementRoundTrips)
{
    const std::shared_ptr<VShapeFactorClosest> prior = trained(40);
    KYTEST_REQUIRE(prior, "digits.png (opencv-doc) is not installed");
    // The default allows more starts than 2, as the seven runs in the fit test show, so this value
    // has to come from the file.
    prior->max_rand_starts = 2;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The path goes to the writer as well as to save, because the side file takes its name from
    // it: a.xml leads to a_FA_CL.bin.
    auto write_read = [&](const std::shared_ptr<VShapeBase>& p, const char* name) {
        const VString path(QDir(dir.path()).filePath(name));
        VXmlDoc doc;
        EXPECT_TRUE(doc.set_root(p->write_component_to_xml(doc, path)));
        EXPECT_TRUE(doc.save(path));
        VXmlDoc in(path);
        return std::dynamic_pointer_cast<VShapeFactorClosest>(
            VPipelineComponentBase::read_component_from_xml(in.inq_root(), true));
    };
    Messages m;
    const auto a = write_read(prior, "a.xml");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("a_FA_CL.bin")));
    EXPECT_EQ(a->no_closest, 40);
    EXPECT_EQ(a->max_rand_starts, 2);
    const VArray& d0 = prior->inq_training_data();
    const VArray& d1 = a->inq_training_data();
    ASSERT_EQ(d1.inq_no_elements(), d0.inq_no_elements());
    // The stored value is the original rounded once to float; 0.1 would come back as about
    // 0.1000000015.
    for (unsigned int i = 0; i < d0.inq_no_elements(); ++i)
        ASSERT_EQ(d1.inq_data_ptr()[i], static_cast<double>(static_cast<float>(d0.inq_data_ptr()[i])));
    // The values in a are already floats, so a second trip loses nothing. That is why a and b, not
    // prior and a, are compared exactly.
    const auto b = write_read(a, "b.xml");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(m.count(), 0u);

    const VPoint2DVec truth = digits(420, 1)[0];
    VPoint2DVec partial = truth;
    for (unsigned int i = 0; i < 16; i += 2)
        partial[i].set_flag = false;
    const auto maps = maps_for(truth, 16);
    // Both priors get the same seed and run predict before fit, so they draw the same random
    // numbers in the same order.
    VSRand(9);
    const VPoint2DVec pa = a->predict(partial), fa = a->fit(raw(maps));
    VSRand(9);
    const VPoint2DVec pb = b->predict(partial), fb = b->fit(raw(maps));
    ASSERT_EQ(pa.inq_no_points(), 16u);
    ASSERT_EQ(fa.inq_no_points(), 16u);
    ASSERT_EQ(pb.inq_no_points(), 16u);
    ASSERT_EQ(fb.inq_no_points(), 16u);
    for (unsigned int i = 0; i < 16; ++i) {
        EXPECT_EQ(pa[i].x, pb[i].x);
        EXPECT_EQ(pa[i].y, pb[i].y);
        EXPECT_EQ(fa[i].x, fb[i].x);
        EXPECT_EQ(fa[i].y, fb[i].y);
    }

    const QString side = QDir(dir.path()).filePath("b_FA_CL.bin");
    ASSERT_TRUE(QFile::remove(side));
    VXmlDoc in(VString(QDir(dir.path()).filePath("b.xml")));
    VShapeFactorClosest reader;
    Messages w;
    // The parameter element is the root's second child, after the settings. It is handed straight
    // to its reader so that the return value can be checked.
    EXPECT_FALSE(reader.read_params_from_xml(in.inq_root().inq_first_child().inq_next_sibling()));
    EXPECT_EQ(w.texts(), (std::vector<std::string>{"VShapeFactorClosest::read_params_from_xml -- cannot find data "
                                                   "file: " +
                                                   side.toStdString() + "\n"}));
    EXPECT_EQ(reader.inq_training_data().inq_no_elements(), 0u);
}
