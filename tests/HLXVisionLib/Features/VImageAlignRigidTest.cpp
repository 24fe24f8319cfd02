// Rigid image alignment: fits of exact synthetic pairs against the exact
// motion and OpenCV's estimateAffinePartial2D and estimateAffine2D, the robust projective fit
// of ORB matches between OpenCV's graf1.png and graf3.png against the
// ground truth H1to3p.xml and cv2.findHomography, pre-transformed robust
// fits, configuration, parameter search and the component XML round trip.
#include "HLXVisionLib/Features/VImageAlignRigid.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "HLXVisionLib/Transforms/VTransform2DProj.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// Reads a flat list x0, y0, x1, y1 and so on. The test on i + 1 drops a single trailing value
// instead of reading past the end.
std::vector<VPoint2D> points_of(const std::vector<double>& xy)
{
    std::vector<VPoint2D> p;
    for (size_t i = 0; i + 1 < xy.size(); i += 2)
        p.emplace_back(xy[i], xy[i + 1]);
    return p;
}

// Applies a homography stored row by row and divides by the third coordinate, which must not be 0.
// With the matrix of the round-trip test below, (23, 0) has w = 1.0023 and goes to about (32.62,
// -5.14).
VPoint2D map_h(const std::vector<double>& H, const VPoint2D& p)
{
    const double w = H[6] * p.x + H[7] * p.y + H[8];
    return VPoint2D((H[0] * p.x + H[1] * p.y + H[2]) / w, (H[3] * p.x + H[4] * p.y + H[5]) / w);
}

}  // namespace

TEST(VImageAlignRigid, NewAlignmentAppliesTheIdentityWithoutWarning)
{
    VImageAlignRigid align;
    // Unlike the non-rigid kind, which starts with none, this alignment holds a transform from
    // construction, so it can be applied, measured and written before any fit.
    ASSERT_NE(align.inq_transform(), nullptr);
    EXPECT_EQ(align.inq_transform()->inq_type(), V_TRANSFORM_EUCLIDEAN);
    VArray image(12, 15);
    // Neighbouring pixels differ by at least 37, so a warp that is off by a pixel cannot pass the
    // tolerance of 1e-6.
    for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
        image.inq_data_ptr()[i] = (i * 37) % 251;
    Messages m;
    const VArray out = align.apply(image, V_CLIP_NONE);
    // The count covers all messages, so the warning about assuming the identity must not appear:
    // this identity is a real transform.
    EXPECT_EQ(m.count(), 0u);
    ASSERT_EQ(out.inq_no_cols(), 15u);
    ASSERT_EQ(out.inq_no_rows(), 12u);
    // The last row and the last column are left out of the comparison; the size checks above still
    // include them.
    for (unsigned int y = 0; y < 11; ++y)
        for (unsigned int x = 0; x < 14; ++x)
            EXPECT_NEAR(out.inq_data_ptr()[y * 15 + x], image.inq_data_ptr()[y * 15 + x], 1e-6);
    // A configured type replaces the identity by one of its own kind.
    align.set_transform_type(V_TRANSFORM_AFFINE);
    EXPECT_EQ(align.inq_transform()->inq_type(), V_TRANSFORM_AFFINE);
}

TEST(VImageAlignRigid, ExactPairsGiveTheFitsOfOpenCv)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no numpy");
    // Seeded points and motions; cv2's fits of the same pairs map probe
    // points that our fits must map alike.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import cv2
rng = np.random.default_rng(7)
P = rng.uniform(0, 300, (12, 2))
probe = rng.uniform(-50, 350, (5, 2))
def mp(M, X):
    return X @ M[:, :2].T + M[:, 2]
a, s = 0.3, 1.0
E = np.array([[np.cos(a), -np.sin(a), 12.5], [np.sin(a), np.cos(a), -7.25]])
a, s = -0.45, 1.3
S = np.array([[s * np.cos(a), -s * np.sin(a), -20.0], [s * np.sin(a), s * np.cos(a), 33.0]])
F = np.array([[1.1, 0.2, 5.0], [-0.15, 0.9, -3.0]])
for M, fit in ((E, cv2.estimateAffinePartial2D), (S, cv2.estimateAffinePartial2D), (F, cv2.estimateAffine2D)):
    Q = mp(M, P)
    K, _ = fit(P.astype(np.float64), Q.astype(np.float64), method=cv2.LMEDS)
    out(P, Q, probe, mp(K, probe), mp(M, probe))
)");
    ASSERT_TRUE(r.ok) << r.error;
    // Each of the three motions delivers five rows: source points, destination points, probes, the
    // probes mapped by OpenCV's fit and the probes mapped by the exact motion.
    ASSERT_EQ(r.rows.size(), 15u);
    // The order must match the loop over E, S and F in the script. OpenCV's partial fit also
    // allows a scale, but on the exact Euclidean pairs that scale comes out as 1, so both can be
    // compared.
    const VTransformType types[] = {V_TRANSFORM_EUCLIDEAN, V_TRANSFORM_SIMILARITY, V_TRANSFORM_AFFINE};
    for (int k = 0; k < 3; ++k) {
        // Motion k owns rows 5k to 5k + 4; the similarity, k = 1, uses rows 5 to 9.
        const std::vector<VPoint2D> src = points_of(r.rows[5 * k]), dst = points_of(r.rows[5 * k + 1]);
        const std::vector<VPoint2D> probe = points_of(r.rows[5 * k + 2]), opencv = points_of(r.rows[5 * k + 3]);
        const std::vector<VPoint2D> exact = points_of(r.rows[5 * k + 4]);
        // The same pairs go through both routes, the direct least-squares fit and the robust one,
        // and both must end at the same motion.
        VImageAlignRigid direct, robust;
        direct.set_transform_type(types[k]);
        robust.set_transform_type(types[k]);
        ASSERT_TRUE(direct.compute(src, dst));
        EXPECT_EQ(direct.inq_source_points().size(), 12u);
        // Seeded for each motion, so that a result does not depend on how many random numbers the
        // earlier ones used.
        VSRand(11);
        EXPECT_EQ(robust.compute_robust(src, dst, nullptr), 1.0) << k;
        // Every exact pair is an inlier, stored in order.
        ASSERT_EQ(robust.inq_source_points().size(), 12u);
        for (size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(robust.inq_source_points()[i].x, src[i].x);
            EXPECT_EQ(robust.inq_destination_points()[i].y, dst[i].y);
        }
        // The probes lie between -50 and 350 while the pairs lie between 0 and 300, so the fits
        // are also tested a little outside the points that made them.
        for (size_t i = 0; i < probe.size(); ++i)
            for (const VImageAlignRigid* a : {&direct, &robust}) {
                // OpenCV fits in single precision: a few millionths of a
                // pixel off the exact motion, which our fits reproduce.
                const VPoint2D p = a->inq_transform()->apply(probe[i]);
                EXPECT_NEAR(p.x, exact[i].x, 1e-8) << k;
                EXPECT_NEAR(p.y, exact[i].y, 1e-8) << k;
                EXPECT_NEAR(p.x, opencv[i].x, 1e-4) << k;
                EXPECT_NEAR(p.y, opencv[i].y, 1e-4) << k;
            }
    }
}

TEST(VImageAlignRigid, RobustProjectiveFitOfOrbMatchesBetweenGrafPictures)
{
    const std::string g1 = visiontest::opencv_sample("graf1.png"), g3 = visiontest::opencv_sample("graf3.png");
    const std::string truth = visiontest::opencv_sample("H1to3p.xml");
    KYTEST_REQUIRE(!(g1.empty() || !arraytest::have_numpy()), "no OpenCV sample data or numpy");
    // Cross-checking keeps only matches that are each other's best, yet wrong ones remain; sorting
    // them out is the task of the fits under test. The five output rows are the matched points of
    // both pictures, OpenCV's homography, the nine numbers of the ground truth and the width and
    // height of the first picture.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import cv2, re
a = cv2.imread(')" + g1 + R"(', 0); b = cv2.imread(')" + g3 + R"(', 0)
orb = cv2.ORB_create(nfeatures=2000)
ka, da = orb.detectAndCompute(a, None); kb, db = orb.detectAndCompute(b, None)
m = cv2.BFMatcher(cv2.NORM_HAMMING, crossCheck=True).match(da, db)
P = np.array([ka[x.queryIdx].pt for x in m]); Q = np.array([kb[x.trainIdx].pt for x in m])
H, _ = cv2.findHomography(P, Q, cv2.RANSAC, 3.0)
G = np.array([float(v) for v in re.search(r'<data>(.*)</data>', open(')" + truth + R"(').read(), re.S).group(1).split()])
out(P, Q, H, G, [a.shape[1], a.shape[0]])
)");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 5u);
    const std::vector<VPoint2D> src = points_of(r.rows[0]), dst = points_of(r.rows[1]);
    // Fatal, because the limits further down make sense only with a good number of matches to
    // choose from.
    ASSERT_GT(src.size(), 100u);
    VImageAlignRigid align;
    align.set_transform_type(V_TRANSFORM_PROJECTIVE);
    // The same 3-pixel limit that the script gives to OpenCV's RANSAC, so both judge the matches
    // by one measure.
    align.set_ransac_inlier_distance(3.0);
    // A homography needs four pairs. If only a fifth of the matches were right, a random sample of
    // four would be all right with a chance of 0.2^4 = 0.0016, about three times in 2000 draws;
    // far fewer draws could easily miss it.
    align.set_no_ransac_iterations(2000);
    // The seed makes the draws repeatable, so the limits below are always tested on the same
    // outcome.
    VSRand(5);
    const double fraction = align.compute_robust(src, dst, nullptr);
    EXPECT_GT(fraction, 0.2);
    EXPECT_EQ(align.inq_source_points().size(), align.inq_destination_points().size());
    EXPECT_GT(align.inq_source_points().size(), 50u);
    // OpenCV's own least-squares fit of the pairs we kept.
    std::vector<double> kept;
    // Each kept pair is written as four consecutive numbers, source x and y, then destination x
    // and y, which the script's reshape(-1, 4) takes apart again.
    for (size_t i = 0; i < align.inq_source_points().size(); ++i) {
        kept.push_back(align.inq_source_points()[i].x);
        kept.push_back(align.inq_source_points()[i].y);
        kept.push_back(align.inq_destination_points()[i].x);
        kept.push_back(align.inq_destination_points()[i].y);
    }
    // Method 0 is the plain least-squares fit over all given points, without any outlier
    // rejection, so it answers for exactly the pairs kept here.
    const arraytest::NumpyResult refit = arraytest::numpy_run(
        "import cv2\nK = A[0].reshape(-1, 4)\nH, _ = cv2.findHomography(K[:, :2], K[:, 2:], 0)\nout(H)\n",
        {VArray(kept.data(), 1u, static_cast<unsigned int>(kept.size()))});
    ASSERT_TRUE(refit.ok) << refit.error;
    const double w = r.rows[4][0], h = r.rows[4][1];
    // The corners of the first picture, so that the fits are compared at the limits of the image
    // and not only where matches happen to lie.
    for (const VPoint2D& c : {VPoint2D(0, 0), VPoint2D(w, 0), VPoint2D(w, h), VPoint2D(0, h)}) {
        const VPoint2D ours = align.inq_transform()->apply(c);
        const VPoint2D ground = map_h(r.rows[3], c), opencv = map_h(r.rows[2], c), same = map_h(refit.rows[0], c);
        // Distances are in pixels of the second picture. The ground truth is the real standard;
        // the comparisons that follow show how far OpenCV goes with its own inliers and with ours.
        EXPECT_LE(std::hypot(ours.x - ground.x, ours.y - ground.y), 3.0);
        // OpenCV's RANSAC keeps another inlier set; on ours its fit is ours.
        EXPECT_LE(std::hypot(ours.x - opencv.x, ours.y - opencv.y), 4.0);
        EXPECT_LE(std::hypot(ours.x - same.x, ours.y - same.y), 1.5);
    }
}

TEST(VImageAlignRigid, PreTransformedRobustFitMapsTheOriginalPoints)
{
    // The prior transform is deliberately not close to the motion. If the result mapped
    // pre-transformed points instead of the original ones, the probes at the end would be far off.
    const VTransform2DEuc motion(0.2, 30.0, -10.0), pre(-0.15, -25.0, 8.0);
    std::vector<VPoint2D> src, dst;
    for (int k = 0; k < 15; ++k) {
        // x grows by 13 with every point, so no two share it, while y jumps between five levels to
        // keep the points off a single line.
        src.emplace_back(10.0 + 13.0 * k, 5.0 + 29.0 * ((k * 7) % 5));
        dst.push_back(motion.apply(src.back()));
    }
    // Two pairs far off.
    dst[3].x += 40.0;
    dst[9].y -= 55.0;
    VImageAlignRigid align;
    // The robust fit is given a pointer to a modifiable transform, so it gets a copy and the
    // constant original stays as it is.
    VTransform2DEuc pre_copy(pre);
    VSRand(3);
    // All 15 pairs count in the fraction, so without the two moved ones it is 13 / 15, about
    // 0.867.
    EXPECT_NEAR(align.compute_robust(src, dst, &pre_copy), 13.0 / 15.0, 1e-12);
    ASSERT_EQ(align.inq_source_points().size(), 13u);
    // The stored points must be the original ones, not their pre-transformed images. Comparing x
    // alone is enough, since it is different for every point.
    for (const VPoint2D& p : align.inq_source_points())
        EXPECT_FALSE(p.x == src[3].x || p.x == src[9].x);
    for (const VPoint2D& p : {VPoint2D(0, 0), VPoint2D(100, 40), VPoint2D(-30, 200)}) {
        // The result is compared with the motion itself, so the prior transform has to be folded
        // into the final one.
        const VPoint2D a = align.inq_transform()->apply(p), b = motion.apply(p);
        EXPECT_NEAR(a.x, b.x, 1e-8);
        EXPECT_NEAR(a.y, b.y, 1e-8);
    }
}

TEST(VImageAlignRigid, RobustFitRefusesUnequalPointLists)
{
    VImageAlignRigid align;
    // Sets up a known state: three pairs shifted by (1, 0), under which (3, 3) goes to (4, 3). The
    // refusals below must leave it untouched.
    align.compute({VPoint2D(0, 0), VPoint2D(5, 1), VPoint2D(2, 7)}, {VPoint2D(1, 0), VPoint2D(6, 1), VPoint2D(3, 7)});
    const VPoint2D before = align.inq_transform()->apply(VPoint2D(3, 3));
    // Three source points meet first a shorter and then a longer destination list, since a check
    // in one direction alone would let the other through.
    for (size_t n : {size_t(2), size_t(4)}) {
        std::vector<VPoint2D> src(3, VPoint2D(1, 1)), dst(n, VPoint2D(2, 2));
        Messages m;
        EXPECT_EQ(align.compute_robust(src, dst, nullptr), 0.0);
        EXPECT_TRUE(
            m.has("VImageAlignRigid::compute_robust -- the source and destination point vectors must be the same size\n"));
        EXPECT_EQ(align.inq_source_points().size(), 3u);
        // Both the stored pairs and the transform must still be those of the earlier fit, so the
        // size check has to come before any change.
        EXPECT_EQ(align.inq_transform()->apply(VPoint2D(3, 3)).x, before.x);
    }
}

TEST(VImageAlignRigid, ConfigurationAndSearchParameters)
{
    VImageAlignRigid align;
    align.set_no_ransac_iterations(123);
    align.set_ransac_inlier_distance(2.5);
    align.set_transform_type(V_TRANSFORM_SIMILARITY);
    VXmlDoc doc, holder, bare_holder;
    holder.set_root(align.write_config_to_xml(doc));
    const VXmlNode node = holder.inq_root();
    EXPECT_EQ(node.inq_name().to_std_string(), "image_align_rigid_config");
    VString name;
    // The type is stored as its readable name, so renaming a type would make files written earlier
    // fall back to Euclidean.
    ASSERT_TRUE(node.inq_prop_val("transform_type", &name));
    EXPECT_EQ(name.to_std_string(), "Similarity");
    VImageAlignRigid back;
    EXPECT_TRUE(back.read_config_from_xml(node));
    EXPECT_EQ(back.inq_no_ransac_iterations(), 123u);
    EXPECT_EQ(back.inq_ransac_inlier_distance(), 2.5);
    EXPECT_EQ(back.inq_transform_type(), V_TRANSFORM_SIMILARITY);
    // Reading a configuration also replaces the transform by one of the configured kind, so type
    // and transform never disagree afterwards.
    EXPECT_EQ(back.inq_transform()->inq_type(), V_TRANSFORM_SIMILARITY);
    // Without the type the reader takes the Euclidean kind; unknown names too.
    VXmlNode bare(doc, "image_align_rigid_config");
    // The node holds nothing but an unknown type name.
    bare.add_property("transform_type", "Shear");
    bare_holder.set_root(bare);
    EXPECT_TRUE(back.read_config_from_xml(bare_holder.inq_root()));
    EXPECT_EQ(back.inq_transform_type(), V_TRANSFORM_EUCLIDEAN);
    // Values absent from the node keep what the object had, here the 123 read before; only the
    // type falls back to a default.
    EXPECT_EQ(back.inq_no_ransac_iterations(), 123u);

    ASSERT_TRUE(align.register_opt_parameters());
    // Fatal, because the entries are picked by position below: iterations, inlier distance, type.
    ASSERT_EQ(align.opt_params.size(), 3u);
    EXPECT_EQ(align.opt_params[0].inq_name().to_std_string(), "no_ransac_iterations");
    EXPECT_EQ(align.opt_params[0].inq_no_values(), 5u);
    EXPECT_EQ(align.opt_params[1].inq_no_values(), 5u);
    EXPECT_EQ(align.opt_params[2].inq_text_values().size(), 4u);
    ASSERT_TRUE(align.update_from_opt_parameters());
    VString chosen;
    align.opt_params[2].inq_current_val(&chosen);
    // Choosing a type through the search must exchange the transform as well, just as setting the
    // type directly does.
    EXPECT_EQ(align.inq_transform()->inq_type(), VTransform2DBase::inq_transform_type(chosen));
    double distance = 0.0;
    align.opt_params[1].inq_current_val(&distance);
    EXPECT_EQ(align.inq_ransac_inlier_distance(), distance);
}

TEST(VImageAlignRigid, ComponentXmlRoundTripKeepsTheTransform)
{
    VImageAlignRigid align;
    align.set_transform_type(V_TRANSFORM_PROJECTIVE);
    // Both perspective terms are non-zero, so a writer or reader that lost the last row would be
    // noticed.
    const std::vector<double> H = {0.9, 0.1, 12.0, -0.05, 1.1, -4.0, 1e-4, -2e-4, 1.0};
    std::vector<VPoint2D> src, dst;
    for (int k = 0; k < 9; ++k) {
        // A 3 x 3 grid pushed sideways by 3 per point: k = 4 gives (32, 25). Nine pairs are more
        // than the four a homography needs.
        src.emplace_back(20.0 * (k % 3) + 3.0 * k, 25.0 * (k / 3));
        dst.push_back(map_h(H, src.back()));
    }
    ASSERT_TRUE(align.compute(src, dst));
    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(align.write_component_to_xml(doc, "/tmp/unused_alignment.xml"));
    // Read through the base class, so that the type recorded in the XML has to select the class.
    // The cast below succeeds only if it chose the rigid alignment.
    const std::shared_ptr<VPipelineComponentBase> read =
        VPipelineComponentBase::read_component_from_xml(holder.inq_root(), true);
    const std::shared_ptr<VImageAlignRigid> back = std::dynamic_pointer_cast<VImageAlignRigid>(read);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->inq_transform()->inq_type(), V_TRANSFORM_PROJECTIVE);
    for (const VPoint2D& p : {VPoint2D(0, 0), VPoint2D(40, 60), VPoint2D(-10, 90)}) {
        const VPoint2D a = align.inq_transform()->apply(p), b = back->inq_transform()->apply(p);
        // The tolerance grows with the coordinate but never falls below 1e-9, so values near 0 are
        // not held to an impossible limit. For a coordinate of 99 it is 1e-7.
        EXPECT_NEAR(a.x, b.x, 1e-9 * (1 + std::fabs(a.x)));
        EXPECT_NEAR(a.y, b.y, 1e-9 * (1 + std::fabs(a.y)));
    }
}

// The transform harness's seeds of the rigid alignment, as its writer made
// them from fits of each type (and a fresh identity): read through the
// factory with their parameters, they write back to their own bytes, so
// every type's numbers survive the round trip to the last digit.
TEST(VImageAlignRigid, SeedDocumentsWriteBackToTheirBytes)
{
    const std::string corpus = kytest::source_dir() + "/fuzz/corpus/fuzz_transform_xml/";
    kytest::ScratchDir dir;
    for (const char* name : {"align_rigid_euclidean.xml", "align_rigid_similarity.xml", "align_rigid_affine.xml",
                             "align_rigid_projective.xml", "align_rigid_identity.xml"}) {
        // Adds the file name to every failure inside the loop, which would otherwise not tell
        // which document broke.
        SCOPED_TRACE(name);
        const QByteArray bytes = visiontest::file_bytes(corpus + name);
        // An absent or unreadable file must fail here and not turn up later as a parse error.
        ASSERT_FALSE(bytes.isEmpty());
        VXmlDoc in;
        ASSERT_TRUE(in.load_data(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())));
        const std::shared_ptr<VImageAlignRigid> align = std::dynamic_pointer_cast<VImageAlignRigid>(
            VPipelineComponentBase::read_component_from_xml(in.inq_root(), true));
        ASSERT_TRUE(align);
        ASSERT_TRUE(align->inq_transform());
        // The configured type and the type of the restored transform come from the same document
        // and have to agree.
        EXPECT_EQ(align->inq_transform()->inq_type(), align->inq_transform_type());
        VXmlDoc out;
        ASSERT_TRUE(out.set_root(align->write_component_to_xml(out, "model.xml")));
        ASSERT_TRUE(out.save(VString(dir.file("back.xml").c_str())));
        // The whole file is compared byte for byte, so even a change in attribute order,
        // indentation or number format fails here. After an intended change of the format the
        // seeds have to be written anew.
        EXPECT_EQ(visiontest::file_bytes(dir.file("back.xml")), bytes);
    }
}
