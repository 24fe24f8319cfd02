// Non-rigid image alignment: the moving-least-squares affine fit of a
// global affine motion warps a crop of OpenCV's messi5.jpg like
// cv2.warpAffine inside the mesh; unset and unequal pairs, the mesh with the
// source points, configuration, parameter search and the parameter reader
// of a fresh alignment.
#include "HLXVisionLib/Features/VImageAlignNonRigid.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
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

// Row by row, the 2 x 3 matrix of the motion from source to destination. The tests use it both
// forwards, in affine(), and inverted, to find where a warped pixel came from.
const double kA[6] = {1.03, 0.06, -4.0, -0.04, 0.97, 3.0};

// For example (20, 15) goes to (20.6 + 0.9 - 4, -0.8 + 14.55 + 3) = (17.5, 16.75).
VPoint2D affine(const VPoint2D& p)
{
    return VPoint2D(kA[0] * p.x + kA[1] * p.y + kA[2], kA[3] * p.x + kA[4] * p.y + kA[5]);
}

void grid_pairs(std::vector<VPoint2D>& src, std::vector<VPoint2D>& dst, double w, double h)
{
    // Six columns by five rows make 30 pairs, appended row by row, so pair 6 * j + i is column i
    // of row j. The tests that spoil single pairs count on this size and order. The grid includes
    // both ends, 0 and w or h.
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 5; ++i) {
            src.emplace_back(w * i / 5.0, h * j / 4.0);
            dst.push_back(affine(src.back()));
        }
}

// Hangs a node under a document as its root and hands the root back, ready for a reader. The tests
// give each node a holder of its own, so that no two of them compete for the same root.
VXmlNode rooted(VXmlDoc& holder, const VXmlNode& node)
{
    holder.set_root(node);
    return holder.inq_root();
}

}  // namespace

TEST(VImageAlignNonRigid, AffineMotionWarpsLikeOpenCvWarpAffine)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    KYTEST_REQUIRE(!(path.empty() || !arraytest::have_numpy()), "no OpenCV sample data or numpy");
    // The size must agree with the slice in the script: rows 60 to 132 are 72, columns 250 to 346
    // are 96.
    const unsigned int W = 96, H = 72;
    char matrix[200];
    // Printed with 17 significant digits, the matrix reaches OpenCV as the same doubles that
    // affine() uses.
    std::snprintf(matrix, sizeof matrix, "M = np.array([[%.17g, %.17g, %.17g], [%.17g, %.17g, %.17g]])\n", kA[0],
                  kA[1], kA[2], kA[3], kA[4], kA[5]);
    // The script returns the smoothed crop as well as OpenCV's warp of it, so both warps start
    // from identical pixels. cv2.warpAffine takes the forward matrix and inverts it itself, since
    // no inverse-map flag is given.
    const arraytest::NumpyResult r = arraytest::numpy_run(
        std::string("import cv2\n") + matrix + "G = cv2.imread('" + path
        + "', cv2.IMREAD_GRAYSCALE).astype(float)[60:132, 250:346]\n"
          // OpenCV interpolates at 1/32 pixel: smoothed, its steps stay
          // below a grey level.
          "G = cv2.GaussianBlur(G, (0, 0), 3.0)\n"
          "out(G, cv2.warpAffine(G, M, (G.shape[1], G.shape[0]), flags=cv2.INTER_LINEAR))\n");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 2u);
    ASSERT_EQ(r.rows[0].size(), W * H);
    const VArray image(r.rows[0].data(), H, W);
    std::vector<VPoint2D> src, dst;
    // The grid ends at W - 1 and H - 1, the last column and row, so its pairs span the image from
    // corner to corner.
    grid_pairs(src, dst, W - 1.0, H - 1.0);
    // This constructor fits at once; no separate compute call is needed before the transform can
    // be used.
    VImageAlignNonRigid align(src, dst, V_TRANSFORM_MLS_AFFINE);
    ASSERT_NE(align.inq_transform(), nullptr);
    EXPECT_EQ(align.inq_transform()->inq_type(), V_TRANSFORM_MLS_AFFINE);
    const VArray warped = align.apply(image, V_CLIP_NONE);
    ASSERT_EQ(warped.inq_no_cols(), W);
    ASSERT_EQ(warped.inq_no_rows(), H);
    // Inside the mapped mesh, away from its edge by two pixels.
    int compared = 0;
    double worst = 0.0, total = 0.0;
    for (unsigned int y = 0; y < H; ++y)
        for (unsigned int x = 0; x < W; ++x) {
            // The source position of (x, y) under the affine motion.
            const double det = kA[0] * kA[4] - kA[1] * kA[3];
            // The affine map solved for its source point, with determinant 0.9991 + 0.0024 =
            // 1.0015. Pixel (17.5, 16.75) gives u = 21.5 and v = 13.75, hence sx = 20.03 / 1.0015
            // = 20 and sy = 15.0225 / 1.0015 = 15, the point that affine() maps there.
            const double u = x - kA[2], v = y - kA[5];
            const double sx = (kA[4] * u - kA[1] * v) / det, sy = (-kA[3] * u + kA[0] * v) / det;
            // The source position must be at least 2 pixels from each border: at W = 96 the last
            // column is 95, so sx may reach 93. Beyond the border there is no image content for
            // the two warps to agree on.
            if (sx < 2.0 || sy < 2.0 || sx > W - 3.0 || sy > H - 3.0)
                continue;
            ++compared;
            const double e = std::fabs(warped.inq_data_ptr()[y * W + x] - r.rows[1][y * W + x]);
            worst = std::max(worst, e);
            total += e;
        }
    // More than 3456 of the 6912 pixels must take part, so the limits below cannot be met by a
    // loop that skipped nearly everything.
    EXPECT_GT(compared, static_cast<int>(W * H / 2));
    // Our warp rounds its values; OpenCV interpolates at 1/32 pixel.
    EXPECT_LE(worst, 2.0);
    EXPECT_LE(total / compared, 0.35);
}

TEST(VImageAlignNonRigid, PairsWithAnUnsetPointAreLeftOut)
{
    std::vector<VPoint2D> src, dst;
    grid_pairs(src, dst, 50.0, 40.0);
    // This point has proper coordinates and is unset only through its flag, so the fit must go by
    // the flag and not by the values.
    src[4] = VPoint2D(7.0, 7.0, false);
    // A default-constructed point counts as unset as well; this time it is the destination side
    // that spoils the pair.
    dst[11] = VPoint2D();
    VImageAlignNonRigid align;
    align.set_transform_type(V_TRANSFORM_MLS_AFFINE);
    EXPECT_TRUE(align.compute(src, dst));
    const std::vector<VPoint2D> kept = align.inq_source_points();
    ASSERT_EQ(kept.size(), src.size() - 2);
    ASSERT_EQ(align.inq_destination_points().size(), src.size() - 2);
    // With pair 4 gone, pair 5 moves up to index 4. With pair 11 gone too, pair 12 moves to index
    // 10. The order of the others is kept, and x = 50 and y = 20 tell these two from their
    // neighbours.
    EXPECT_EQ(kept[4].x, src[5].x);
    EXPECT_EQ(kept[10].y, src[12].y);
    // All remaining pairs obey one affine map, which a moving-least-squares affine fit reproduces
    // wherever it is evaluated, so the two missing pairs must not matter.
    const VPoint2D p = align.map_points({VPoint2D(20.0, 15.0)}).at(0), q = affine(VPoint2D(20.0, 15.0));
    EXPECT_NEAR(p.x, q.x, 1e-8);
    EXPECT_NEAR(p.y, q.y, 1e-8);

    // Unequal lengths: a warning and nothing changed, robust or not.
    std::vector<VPoint2D> shorter(dst.begin(), dst.end() - 1);
    {
        Messages m;
        EXPECT_FALSE(align.compute(src, shorter));
        EXPECT_TRUE(m.has("VImageAlignNonRigid::compute -- the point vectors must be the same size\n"));
    }
    {
        Messages m;
        // The robust fit returns the fraction of pairs kept, so 0.0 means failure. The null
        // pointer means that no prior transform is given.
        EXPECT_EQ(align.compute_robust(src, shorter, nullptr), 0.0);
        EXPECT_TRUE(m.has(
            "VImageAlignNonRigid::compute_robust -- the source and destination point vectors must be the same size\n"));
    }
    // The 28 pairs and the mapping of the earlier fit must survive both refusals, so the sizes
    // have to be checked before any member is overwritten.
    EXPECT_EQ(align.inq_source_points().size(), src.size() - 2);
    EXPECT_EQ(align.map_points({VPoint2D(20.0, 15.0)}).at(0).x, p.x);
}

TEST(VImageAlignNonRigid, RobustFitKeepsTheConsistentPairs)
{
    std::vector<VPoint2D> src, dst;
    grid_pairs(src, dst, 80.0, 60.0);
    // Two of the 30 pairs are moved far off, one along each axis; the rest follow the affine
    // motion exactly.
    dst[7].x += 25.0;
    dst[20].y += 30.0;
    // A global type: the robust estimate of the transforms maps points
    // through the transform's own mapping.
    VImageAlignNonRigid align;
    align.set_transform_type(V_TRANSFORM_AFFINE);
    // The seed makes the random samples, and so the result, repeatable.
    VSRand(17);
    const double fraction = align.compute_robust(src, dst, nullptr);
    // The fraction refers to all pairs passed in: 28 kept of 30, about 0.933.
    EXPECT_NEAR(fraction, 28.0 / 30.0, 1e-12);
    ASSERT_EQ(align.inq_source_points().size(), 28u);
    for (const VPoint2D& s : align.inq_source_points())
        EXPECT_FALSE((s.x == src[7].x && s.y == src[7].y) || (s.x == src[20].x && s.y == src[20].y));
    // The kept pairs are exact, so the final fit must reproduce them to rounding error; a single
    // moved pair among them would pull it visibly away.
    const std::vector<VPoint2D> mapped = align.map_points(align.inq_source_points());
    for (size_t i = 0; i < mapped.size(); ++i) {
        EXPECT_NEAR(mapped[i].x, align.inq_destination_points()[i].x, 1e-8);
        EXPECT_NEAR(mapped[i].y, align.inq_destination_points()[i].y, 1e-8);
    }
}

TEST(VImageAlignNonRigid, MeshWithTheSourcePoints)
{
    VArray image(30, 40);
    // Neighbouring pixels differ by 13, or by 84 where the value wraps, so even a small shift of
    // the sampling position changes the grey value clearly.
    for (unsigned int i = 0; i < image.inq_no_elements(); ++i)
        image.inq_data_ptr()[i] = (i * 13) % 97;
    // A motion that bends between the pairs, so that extra mesh points
    // change the warp.
    std::vector<VPoint2D> src = {VPoint2D(5, 5), VPoint2D(34, 4), VPoint2D(20, 14), VPoint2D(6, 25),
                                 VPoint2D(33, 26), VPoint2D(13, 9)};
    // The offsets are (1, 0), (-1, 2), (3, 1), (-1, -1), (1, 1) and (-1, 2), which no single
    // affine map produces.
    std::vector<VPoint2D> dst = {VPoint2D(6, 5), VPoint2D(33, 6), VPoint2D(23, 15), VPoint2D(5, 24),
                                 VPoint2D(34, 27), VPoint2D(12, 11)};
    VImageAlignNonRigid plain;
    plain.set_transform_type(V_TRANSFORM_MLS_AFFINE);
    // A coarse mesh is needed for the comparison: the denser it is, the closer it follows the bend
    // by itself and the less the added source points would change.
    plain.set_mesh_grid(3, 3);
    ASSERT_TRUE(plain.compute(src, dst));
    VImageAlignNonRigid with_points;
    with_points.set_transform_type(V_TRANSFORM_MLS_AFFINE);
    with_points.set_mesh_grid(3, 3);
    with_points.set_mesh_include_source_points(true);
    ASSERT_TRUE(with_points.compute(src, dst));
    // The two calls ask for the same area in different ways, by clip mode and by the image's own
    // rectangle, so the results can be compared element by element.
    const VArray a = plain.apply(image, V_CLIP_NONE), b = with_points.apply(image, VRect(image));
    ASSERT_EQ(a.inq_no_elements(), image.inq_no_elements());
    ASSERT_EQ(b.inq_no_elements(), image.inq_no_elements());
    double change = 0.0;
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        change = std::max(change, std::fabs(a.inq_data_ptr()[i] - b.inq_data_ptr()[i]));
    EXPECT_GT(change, 1.0);
    // Without the points a second alignment warps exactly as the first.
    VImageAlignNonRigid again;
    again.set_transform_type(V_TRANSFORM_MLS_AFFINE);
    again.set_mesh_grid(3, 3);
    ASSERT_TRUE(again.compute(src, dst));
    const VArray c = again.apply(image, V_CLIP_NONE);
    // Equality is exact: fit and warp involve no random choice here, and nothing of the two
    // earlier alignments may leak into this one.
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        ASSERT_EQ(a.inq_data_ptr()[i], c.inq_data_ptr()[i]);
}

TEST(VImageAlignNonRigid, ConfigurationParametersAndSearch)
{
    VImageAlignNonRigid align;
    align.set_transform_type(V_TRANSFORM_MLS_SIMILARITY);
    align.set_mesh_grid(12, 7);
    align.set_no_ransac_points(15);
    align.set_mesh_include_source_points(true);
    VXmlDoc doc, h1, h2, h3, h4;
    const VXmlNode node = rooted(h1, align.write_config_to_xml(doc));
    EXPECT_EQ(node.inq_name().to_std_string(), "image_align_nonrigid_config");
    // A fresh object reads the node, so each value found below must have come from the XML.
    VImageAlignNonRigid back;
    EXPECT_TRUE(back.read_config_from_xml(node));
    EXPECT_EQ(back.inq_transform_type(), V_TRANSFORM_MLS_SIMILARITY);
    EXPECT_EQ(back.inq_mesh_grid_x(), 12u);
    EXPECT_EQ(back.inq_mesh_grid_y(), 7u);
    EXPECT_EQ(back.inq_no_ransac_points(), 15u);
    EXPECT_TRUE(back.inq_mesh_include_source_points());
    // The reader leaves the transform alone: still none.
    EXPECT_EQ(back.inq_transform(), nullptr);
    // Without a type: Euclidean (not moving least squares). Mesh sides of
    // 0 are refused, the old value kept.
    VXmlNode bare(doc, "image_align_nonrigid_config");
    bare.add_property("mesh_grid_x", 0u);
    {
        Messages m;
        EXPECT_TRUE(back.read_config_from_xml(rooted(h2, bare)));
        // Exactly one message, for the zero mesh side. The properties that are absent altogether
        // must pass without one.
        EXPECT_EQ(m.count(), 1u);
    }
    // Missing properties are not all treated alike: an absent type falls back to Euclidean, while
    // the mesh size stays at the 12 read before.
    EXPECT_EQ(back.inq_transform_type(), V_TRANSFORM_EUCLIDEAN);
    EXPECT_EQ(back.inq_mesh_grid_x(), 12u);

    // A fresh alignment has no transform to read parameters into.
    {
        VImageAlignNonRigid fresh;
        Messages m;
        EXPECT_FALSE(fresh.read_params_from_xml(rooted(h3, VXmlNode(doc, "Transform"))));
        EXPECT_TRUE(m.has("VImageAlignBase::read_params_from_xml -- transform has not been created\n"));
    }
    // After a fit the parameters round-trip through the transform.
    std::vector<VPoint2D> src, dst;
    grid_pairs(src, dst, 30.0, 20.0);
    ASSERT_TRUE(align.compute(src, dst));
    // Reading needs an existing transform of the matching type, which this constructor provides.
    VImageAlignNonRigid again(src, dst, V_TRANSFORM_MLS_SIMILARITY);
    // Resetting first discards the object's own fit, so the agreement checked below can come only
    // from the parameters read. The transform itself stays in place, or the reading would fail.
    again.reset_transformation();
    EXPECT_TRUE(again.read_params_from_xml(rooted(h4, align.write_params_to_xml(doc, "p"))));
    const VPoint2D p = align.inq_transform()->apply(VPoint2D(11, 9)), q = again.inq_transform()->apply(VPoint2D(11, 9));
    EXPECT_NEAR(p.x, q.x, 1e-9);
    EXPECT_NEAR(p.y, q.y, 1e-9);

    ASSERT_TRUE(align.register_opt_parameters());
    // Fatal, because the loop below indexes all seven entries. The order is part of the contract:
    // this test later picks entries 2 and 4 by position.
    ASSERT_EQ(align.opt_params.size(), 7u);
    const char* names[] = {"no_ransac_iterations", "ransac_inlier_distance", "transform_type", "no_ransac_points",
                           "mesh_grid_x", "mesh_grid_y", "mesh_include_source_points"};
    // The number of candidate values that each parameter offers to the search.
    const unsigned int counts[] = {5, 5, 3, 5, 4, 4, 2};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(align.opt_params[i].inq_name().to_std_string(), names[i]);
        EXPECT_EQ(align.opt_params[i].inq_no_values(), counts[i]) << names[i];
    }
    const VTransform2DBase* before = align.inq_transform();
    ASSERT_TRUE(align.update_from_opt_parameters());
    // Taking over the searched values changes the settings but must leave the transform object
    // alone. The rigid alignment differs: there the transform follows the chosen type at once.
    EXPECT_EQ(align.inq_transform(), before);
    unsigned int nx = 0;
    align.opt_params[4].inq_current_val(&nx);
    EXPECT_EQ(align.inq_mesh_grid_x(), nx);
    VString type;
    align.opt_params[2].inq_current_val(&type);
    // The type travels through the search as a name, so it is turned back into the enumeration
    // value before comparing.
    EXPECT_EQ(align.inq_transform_type(), VTransform2DBase::inq_transform_type(type));
}
