// Texture exemplars of a body part: the cut-out and mask of a drawn
// photograph, the row bands of the mask, the warp onto a person whose
// contours are a similarity of the exemplar's (against cv::warpAffine with
// that similarity), contour counts that disagree, and the file record
// against Python's struct with its bad forms.
#include "BodySculpting/Estimation/PhotometricExemplarPart.h"

#include "BodySculpting/Curves/BodyCurveSet.h"
#include "HLXVisionLib/Base/VException.h"
#include "HLXVisionLib/Geometry/VMesh.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "tests/BodySculpting/Estimation/PhotometricExemplarTestSupport.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace BodySculpting;
using namespace HLXVisionLib;
using namespace exemplartest;

namespace {

// Reads the file in binary mode so no byte is translated. A path that cannot be opened gives an
// empty vector instead of an error.
std::vector<unsigned char> file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Hex of the first n bytes, or of all of them if there are fewer. The high nibble comes first and
// the digits are lower case, as in Python's bytes.hex(), so a byte of 45 becomes "2d".
std::string hex_of(const std::vector<unsigned char>& b, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < std::min(n, b.size()); ++i) {
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

// Copies one layer into a matrix that owns its pixels, row by row, so OpenCV can work on it
// independently of the VImage.
cv::Mat layer_mat(const VImage& im, unsigned int l)
{
    cv::Mat m(static_cast<int>(im.inq_no_rows()), static_cast<int>(im.inq_no_cols()), CV_8UC1);
    for (int r = 0; r < m.rows; ++r)
        std::copy_n(im.inq_data_ptr(static_cast<unsigned int>(r), 0, l), m.cols, m.ptr<unsigned char>(r));
    return m;
}

// Largest value over all layers, read as one contiguous block. An empty image gives 0, because
// max_element would return the end pointer, which must not be dereferenced.
double largest(const VImage& im)
{
    const size_t n = static_cast<size_t>(im.inq_no_rows()) * im.inq_no_cols() * im.inq_no_layers();
    return n == 0 ? 0.0 : *std::max_element(im.inq_data_ptr(), im.inq_data_ptr() + n);
}

double largest(const VArray& a)
{
    const size_t n = static_cast<size_t>(a.inq_no_rows()) * a.inq_no_cols() * a.inq_no_layers();
    return n == 0 ? 0.0 : *std::max_element(a.inq_data_ptr(), a.inq_data_ptr() + n);
}

}  // namespace

TEST(PhotometricExemplarPart, CutOutAroundTheContoursWithAFeatheredMask)
{
    auto model = person();
    const VImage photo = pattern(760, 460);
    const PhotometricExemplarPart ex(photo, model.get(), 2, 0.0);
    const VRect box = ex.inq_rect();
    // The contours' box grown by 10 pixels on every side, on whole pixels.
    VRect expected(model->inq_curve_set(2)->inq_body_contours());
    // Rounding the box to whole pixels can shift an edge by up to a pixel, hence the tolerance of
    // 1.
    EXPECT_NEAR(box.inq_min_x(), expected.inq_min_x() - 10.0, 1.0);
    EXPECT_NEAR(box.inq_max_y(), expected.inq_max_y() + 10.0, 1.0);
    EXPECT_EQ(box.inq_min_x(), std::round(box.inq_min_x()));
    ASSERT_EQ(ex.inq_texture().inq_no_rows(), static_cast<unsigned int>(box.height));
    ASSERT_EQ(ex.inq_texture().inq_no_cols(), static_cast<unsigned int>(box.width));
    // The photograph's coordinates of the cut-out's top left pixel. Texture pixel (r, c) is
    // photograph pixel (r + y0, c + x0), and the checks below all rely on this offset.
    const int x0 = static_cast<int>(box.inq_min_x()), y0 = static_cast<int>(box.inq_min_y());
    // Samples every 17th row and 13th column in each of the three layers; the pixels are copied,
    // not resampled, so they must be equal.
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int r = 0; r < ex.inq_texture().inq_no_rows(); r += 17)
            for (unsigned int c = 0; c < ex.inq_texture().inq_no_cols(); c += 13)
                ASSERT_EQ(*ex.inq_texture().inq_data_ptr(r, c, l), *photo.inq_data_ptr(r + y0, c + x0, l));
    // Contours and the belly button move with the cut-out.
    const VPoint2D first = model->inq_curve_set(2)->inq_body_contours().inq_all_points().inq(0);
    EXPECT_DOUBLE_EQ(ex.inq_contours().inq_all_points().inq(0).x, first.x - x0);
    ASSERT_TRUE(ex.inq_centre().inq_is_set());
    EXPECT_DOUBLE_EQ(ex.inq_centre().y, model->inq_belly_button().y - y0);

    // The mask: one layer, 0 outside the torso's polygons and over the top
    // third (a woman), rising over 2 cm from the polygons' edge to 255.
    const VImage& mask = ex.inq_mask();
    ASSERT_EQ(mask.inq_no_layers(), 1u);
    // The inside map has the photograph's size, not the cut-out's, so it is indexed with the
    // offset while the mask is not.
    const VArray inside = model->inq_curve_set(2)->inq_bone_and_intervening_polygons().inq_inside_map(760, 460);
    const unsigned int R = mask.inq_no_rows();
    int full = 0;
    for (unsigned int r = 0; r < R; ++r)
        for (unsigned int c = 0; c < mask.inq_no_cols(); ++c) {
            // The check goes one way only: a pixel inside the polygons and below the top third may
            // hold any value, since it can lie on a ramp or on the feathered edge.
            const unsigned char m = *mask.inq_data_ptr(r, c);
            if (*inside.inq_data_ptr(r + y0, c + x0) == 0.0 || r < R / 3) {
                ASSERT_EQ(m, 0) << r << " " << c;
            }
            full += m == 255;
        }
    // Without this count a mask of nothing but zeros would pass the loop above.
    EXPECT_GT(full, 100);
}

TEST(PhotometricExemplarPart, MaskBandsByPartAndGender)
{
    // One body part, gender and height, with the factor expected at chosen rows of a column that
    // starts as ones.
    struct Case {
        int part;
        bool female;
        unsigned int rows;
        std::vector<std::pair<unsigned int, double>> expect;  // row, value of a one
    };
    // Band limits are whole rows. The woman's ramp covers 90 / 6 = 15 rows from row 30, so row 36
    // gives (36 - 30) / 15 = 0.4. For a man of 4 rows, a fifth and a tenth both round down to 0
    // rows, so nothing is cut. A leg ramps over 20 rows: of 45 rows, row 35 gives 1 - 5 / 20 =
    // 0.75.
    const std::vector<Case> cases = {
        // A woman's torso of 90 rows: rows 0-29 are 0, 30-44 ramp, then 1.
        {2, true, 90, {{0, 0.0}, {29, 0.0}, {30, 0.0}, {36, 6.0 / 15.0}, {44, 14.0 / 15.0}, {45, 1.0}, {89, 1.0}}},
        // A man's torso of 100 rows: the top fifth and the bottom tenth go.
        {2, false, 100, {{0, 0.0}, {19, 0.0}, {20, 1.0}, {89, 1.0}, {90, 0.0}, {99, 0.0}}},
        {2, false, 4, {{0, 1.0}, {3, 1.0}}},
        // A leg of 45 rows: nothing zeroed or ramped above, the lower ramp
        // from row 30 stops at the last row.
        {3, false, 45, {{0, 1.0}, {14, 1.0}, {29, 1.0}, {30, 1.0}, {35, 0.75}, {44, 0.3}}},
        // A leg of 120 rows: 20-row ramps either side of the middle third.
        {4, true, 120,
         {{0, 0.0}, {19, 0.0}, {20, 0.0}, {30, 0.5}, {39, 0.95}, {40, 1.0}, {80, 1.0}, {90, 0.5}, {99, 0.05}, {100, 0.0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "part " << k.part << " rows " << k.rows);
        // Column 0 keeps its ones and so shows the band factor directly; column 2 is cleared to
        // show that the bands never raise a zero.
        VArray map = VArray::ones_array(k.rows, 3, 1);
        *map.inq_data_ptr(0, 2) = 0.0;
        for (unsigned int r = 0; r < k.rows; ++r)
            *map.inq_data_ptr(r, 2) = 0.0;  // a column outside stays outside
        PhotometricExemplarPart::apply_mask_bands(&map, k.part, k.female);
        for (const auto& e : k.expect) {
            EXPECT_NEAR(*map.inq_data_ptr(e.first, 0), e.second, 1e-12) << "row " << e.first;
            EXPECT_EQ(*map.inq_data_ptr(e.first, 2), 0.0);
        }
    }
}

TEST(PhotometricExemplarPart, SimilarPersonWarpsLikeWarpAffine)
{
    auto model = person();
    const VImage photo = pattern(760, 460);
    struct Case {
        double angle, scale, dx, dy;
        int part;
    };
    // The first case is the identity, which tests the offsets alone; the next two turn and scale
    // in opposite directions, and the last repeats the check on another part. Angles are in
    // radians, as the cosine and sine below need.
    for (const Case& k : {Case{0.0, 1.0, 0.0, 0.0, 2}, Case{0.12, 1.15, -30.0, 25.0, 2}, Case{-0.2, 0.85, 40.0, 60.0, 2},
                          Case{0.1, 1.1, 10.0, -20.0, 3}}) {
        SCOPED_TRACE(testing::Message() << "angle " << k.angle << " scale " << k.scale << " part " << k.part);
        const PhotometricExemplarPart ex(photo, model.get(), k.part, 0.0);
        // Maps photograph coordinates of the exemplar's person to coordinates of the other person,
        // so the warp that is expected is known exactly.
        const VTransform2DSim sim(k.angle, k.scale, k.dx, k.dy);
        auto other = moved(*model, sim);
        VRect rect(other->inq_curve_set(static_cast<unsigned int>(k.part))->inq_body_contours());
        rect.add_border(25.0);
        // Whole-pixel edges make the width and height whole numbers, which the size checks below
        // cast to unsigned.
        rect.align_to_pixel_grid();
        VArray weights;
        const VImage out = ex.inq_warped_target(other.get(), k.part, rect, &weights);
        ASSERT_EQ(out.inq_no_rows(), static_cast<unsigned int>(rect.height));
        ASSERT_EQ(out.inq_no_cols(), static_cast<unsigned int>(rect.width));
        ASSERT_EQ(weights.inq_no_rows(), out.inq_no_rows());
        // Texture pixel p lands at sim(p + exemplar corner) - rect corner.
        const VPoint2D e0 = ex.inq_rect().inq_corner1(), r0 = rect.inq_corner1();
        // First two columns of the similarity's matrix. The third column of M is sim(e0) - r0. For
        // the identity, the exemplar's box has a border of 10 pixels and rect one of 25, so the
        // shift is about 15 pixels in x and y.
        const double c = k.scale * std::cos(k.angle), s = k.scale * std::sin(k.angle);
        cv::Mat M = (cv::Mat_<double>(2, 3) << c, -s, c * e0.x - s * e0.y + k.dx - r0.x, s, c,
                     s * e0.x + c * e0.y + k.dy - r0.y);
        cv::Mat Minv;
        // warpAffine takes M as the forward map and inverts it itself; this inverse only tells the
        // loop which texture position an output pixel comes from.
        cv::invertAffineTransform(M, Minv);
        const cv::Size size(out.inq_no_cols(), out.inq_no_rows());
        const VImage& tex = ex.inq_texture();
        int compared = 0, worst = 0;
        for (unsigned int l = 0; l < 3; ++l) {
            cv::Mat ref;
            cv::warpAffine(layer_mat(tex, l), ref, M, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
            for (int r = 0; r < size.height; ++r)
                for (int q = 0; q < size.width; ++q) {
                    // Only where the source lies well inside the texture.
                    const double sx = Minv.at<double>(0, 0) * q + Minv.at<double>(0, 1) * r + Minv.at<double>(0, 2);
                    const double sy = Minv.at<double>(1, 0) * q + Minv.at<double>(1, 1) * r + Minv.at<double>(1, 2);
                    // Close to the texture's edge bilinear sampling mixes in the constant zero
                    // border, where the two methods need not agree.
                    if (sx < 3 || sy < 3 || sx > tex.inq_no_cols() - 4 || sy > tex.inq_no_rows() - 4)
                        continue;
                    ++compared;
                    // The largest difference is kept and tested once after the loops, so a failure
                    // reports how far off the warp is.
                    worst = std::max(worst, std::abs(int(*out.inq_data_ptr(r, q, l)) - int(ref.at<unsigned char>(r, q))));
                }
        }
        // Guards against a comparison of nothing, which would leave worst at 0 and pass. Each
        // pixel counts once per layer, so 3000 stands for 1000 pixels.
        EXPECT_GT(compared, 3000);
        EXPECT_LE(worst, 1);
        // The weights are the mask carried the same way, over 255: 1 and 0
        // where warpAffine's mask is flat, the same mass overall (the mask's
        // 2 cm edges are steep, so edge pixels differ with the sampling).
        cv::Mat ref_mask, low, high;
        cv::warpAffine(layer_mat(ex.inq_mask(), 0), ref_mask, M, size, cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
        // With an empty kernel these take the minimum and the maximum over 3 x 3 pixels. The two
        // are equal only where the whole neighbourhood has one value, which picks out the flat
        // parts of the mask.
        cv::erode(ref_mask, low, cv::Mat());
        cv::dilate(ref_mask, high, cv::Mat());
        double total = 0.0, ref_total = 0.0;
        int flat = 0;
        for (int r = 0; r < size.height; ++r)
            for (int q = 0; q < size.width; ++q) {
                const double w = *weights.inq_data_ptr(r, q);
                ASSERT_GE(w, 0.0);
                ASSERT_LE(w, 1.0);
                total += w;
                // Divided by 255 to bring the reference to the same 0 to 1 scale as the weights
                // before the sums are compared.
                ref_total += ref_mask.at<unsigned char>(r, q) / 255.0;
                if (low.at<unsigned char>(r, q) == high.at<unsigned char>(r, q)) {
                    ++flat;
                    // One grey level is allowed for rounding in the 8-bit reference, plus a little
                    // for floating point.
                    ASSERT_NEAR(w * 255.0, ref_mask.at<unsigned char>(r, q), 1.0 + 1e-9) << r << " " << q;
                }
            }
        EXPECT_GT(flat, size.area() / 2);
        // Shows that the mask really reaches the output; with an empty one the relative check
        // below would compare zero with zero.
        EXPECT_GT(ref_total, 100.0);
        EXPECT_NEAR(total, ref_total, 0.01 * ref_total);
    }
}

TEST(PhotometricExemplarPart, ContourCountsThatDisagreeGiveZeros)
{
    auto model = person();
    const PhotometricExemplarPart torso(pattern(760, 460), model.get(), 2, 0.0);
    // Read back as a leg, its torso contours no longer match the person's leg.
    QTemporaryDir dir;
    const VString path = (dir.path() + "/ex.bin").toStdString();
    {
        // The writer lives in its own block, so it is gone before the same path is opened for
        // reading.
        VFile out(path, VFile::WRITE);
        // The record is written field by field in the order write_to_file uses: part, angle,
        // centre x and y, an int that is 1 for a set centre, texture, mask, contours. Only the
        // part number and the 0 for the centre depart from the torso's own record.
        ASSERT_TRUE(out.write(3));
        ASSERT_TRUE(out.write(0.0) && out.write(0.0) && out.write(0.0) && out.write(0));
        ASSERT_TRUE(out.write_compressed(torso.inq_texture()) && out.write_compressed(torso.inq_mask()));
        ASSERT_TRUE(out.write(torso.inq_contours()));
    }
    VFile in(path, VFile::READ);
    const PhotometricExemplarPart leg(&in);
    ASSERT_EQ(leg.inq_part(), 3);
    // Precondition of the test: if the two counts happened to agree, the warp would take its
    // normal path.
    ASSERT_NE(model->inq_curve_set(3)->inq_body_contours().inq_all_points().inq_no_points(),
              torso.inq_contours().inq_all_points().inq_no_points());
    // Starts with the wrong size and with ones, so the call must both resize and clear it to pass.
    VArray weights = VArray::ones_array(2, 2, 1);
    // The rectangle runs from x 10 to 70 and y 20 to 60, hence 60 columns and 40 rows of zeros.
    const VImage out = leg.inq_warped_target(model.get(), 3, VRect(VPoint2D(10, 20), VPoint2D(70, 60)), &weights);
    ASSERT_EQ(out.inq_no_rows(), 40u);
    ASSERT_EQ(out.inq_no_cols(), 60u);
    EXPECT_EQ(out.inq_no_layers(), 3u);
    EXPECT_EQ(largest(out), 0.0);
    ASSERT_EQ(weights.inq_no_rows(), 40u);
    ASSERT_EQ(weights.inq_no_cols(), 60u);
    EXPECT_EQ(largest(weights), 0.0);
}

TEST(PhotometricExemplarPart, RecordMatchesStructAndRoundTrips)
{
    auto model = person();
    const PhotometricExemplarPart ex(pattern(760, 460), model.get(), 2, -45.0);
    QTemporaryDir dir;
    const std::string a = (dir.path() + "/a.bin").toStdString(), b = (dir.path() + "/b.bin").toStdString();
    {
        VFile out(VString(a), VFile::WRITE);
        ASSERT_TRUE(ex.write_to_file(&out));
    }
    VFile in(VString(a), VFile::READ);
    const PhotometricExemplarPart back(&in);
    {
        VFile out(VString(b), VFile::WRITE);
        ASSERT_TRUE(back.write_to_file(&out));
    }
    const std::vector<unsigned char> bytes = file_bytes(a);
    // Writing, reading and writing again must give the same bytes, which covers every stored
    // field, the compressed blocks included. It cannot show that the layout itself is right; the
    // comparison with struct does that.
    EXPECT_EQ(bytes, file_bytes(b));
    EXPECT_EQ(back.inq_contours(), ex.inq_contours());
    EXPECT_EQ(back.inq_angle(), -45.0);
    ASSERT_EQ(back.inq_texture().inq_no_rows(), ex.inq_texture().inq_no_rows());
    // The mask has a single layer, so rows times columns is its whole length.
    EXPECT_TRUE(std::equal(ex.inq_mask().inq_data_ptr(), ex.inq_mask().inq_data_ptr() + static_cast<size_t>(ex.inq_mask().inq_no_rows()) * ex.inq_mask().inq_no_cols(),
                           back.inq_mask().inq_data_ptr()));

    // The head and the first image block's header against struct.pack.
    const QString python = visiontest::python_with_numpy();
    // Only the layout check below needs Python; the round trip has been tested by this point.
    KYTEST_REQUIRE(!python.isEmpty(), "no Python");
    // The "<" means little endian without padding; native alignment could put a gap between the
    // first int and the double. The sizes are 4 + 3 * 8 + 4 + 3 * 4 = 44 bytes, the length
    // compared below.
    const std::string script = "import struct,sys\nsys.stdout.write(struct.pack('<iddd iIII', 2, -45.0, " +
                               std::to_string(ex.inq_centre().x) + ", " + std::to_string(ex.inq_centre().y) + ", 1, " +
                               std::to_string(ex.inq_texture().inq_no_rows()) + ", " +
                               std::to_string(ex.inq_texture().inq_no_cols()) + ", 3).hex())\n";
    const visiontest::ProcessResult r = visiontest::run_process(python, QStringList{"-c", QString::fromStdString(script)});
    ASSERT_EQ(r.code, 0) << r.err;
    // std::to_string keeps six decimals; the centre is on a quarter pixel.
    EXPECT_EQ(hex_of(bytes, 44), r.out);
}

TEST(PhotometricExemplarPart, BadRecordsThrowAndKeepTheExemplar)
{
    auto model = person();
    const PhotometricExemplarPart ex(pattern(760, 460), model.get(), 2, 0.0);
    QTemporaryDir dir;
    const std::string good = (dir.path() + "/good.bin").toStdString();
    {
        VFile out(VString(good), VFile::WRITE);
        ASSERT_TRUE(ex.write_to_file(&out));
    }
    const std::vector<unsigned char> bytes = file_bytes(good);
    struct Bad {
        const char* what;
        std::vector<unsigned char> data;
    };
    // The head and the texture's size fields fill bytes 0 to 43. A cut at 20 therefore falls
    // between the centre's x and y, and one at 80 falls after the sizes, within the texture's
    // block.
    std::vector<Bad> bad = {{"empty", {}},
                            {"in the head", {bytes.begin(), bytes.begin() + 20}},
                            {"in the texture", {bytes.begin(), bytes.begin() + 80}},
                            {"before the contours", {bytes.begin(), bytes.end() - 30}},
                            {"a non-finite angle", bytes}};
    const double nan = std::nan("");
    // The angle follows the 4-byte part number, so it starts at byte 4. This must run before the
    // next push_back, while back() is still the copy meant for the bad angle.
    std::memcpy(bad.back().data.data() + 4, &nan, 8);
    Bad huge{"a huge texture size", bytes};
    const unsigned int rows = 0x7fffffffu;
    // The texture's row count starts at byte 32, after 4 + 24 + 4 bytes. The reader has to reject
    // 2147483647 rows by throwing a VException.
    std::memcpy(huge.data.data() + 32, &rows, 4);
    bad.push_back(huge);
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        const std::string path = (dir.path() + "/bad.bin").toStdString();
        {
            // The block closes the stream, so all bytes are on disk before the reader opens the
            // path. Truncating matters because each case reuses the same file name.
            std::ofstream f(path, std::ios::binary | std::ios::trunc);
            f.write(reinterpret_cast<const char*>(b.data.data()), static_cast<std::streamsize>(b.data.size()));
        }
        // Part and angle differ from the good record's 2 and 0, so a read that stored some fields
        // before it failed would show up in the checks after the throw.
        PhotometricExemplarPart target(pattern(760, 460), model.get(), 4, 45.0);
        VFile in(VString(path), VFile::READ);
        EXPECT_THROW(target.read_from_file(&in), VException);
        EXPECT_EQ(target.inq_part(), 4);
        EXPECT_EQ(target.inq_angle(), 45.0);
    }
}

TEST(PhotometricExemplarPart, MeshCoversTheTextureAndHoldsTheContours)
{
    auto model = person();
    const PhotometricExemplarPart ex(pattern(760, 460), model.get(), 2, 0.0);
    VMesh mesh;
    ex.precompute_mesh(&mesh, 0);
    const std::vector<VPoint2D> points = mesh.inq_points(true);
    const VImage& t = ex.inq_texture();
    // The longer side gets 20 grid points and the other a proportional number, rounded down. A
    // texture of 200 rows and 100 columns gives 10 * 20 = 200 points.
    const double m = std::max(t.inq_no_rows(), t.inq_no_cols());
    const unsigned int grid = static_cast<unsigned int>(20.0 * t.inq_no_cols() / m) *
                              static_cast<unsigned int>(20.0 * t.inq_no_rows() / m);
    // A lower bound only, since the mesh also holds points such as the centre.
    EXPECT_GE(points.size(), grid + ex.inq_contours().inq_all_points().inq_no_points());
    // Searches by distance with a tiny tolerance, so neither the order of the mesh points nor
    // rounding matters.
    auto has = [&](const VPoint2D& p) {
        return std::any_of(points.begin(), points.end(),
                           [&](const VPoint2D& q) { return std::hypot(q.x - p.x, q.y - p.y) < 1e-9; });
    };
    EXPECT_TRUE(has(VPoint2D(0, 0)));
    // The far corner is the outer edge of the last pixel, (columns, rows), not the last pixel's
    // index.
    EXPECT_TRUE(has(VPoint2D(t.inq_no_cols(), t.inq_no_rows())));
    EXPECT_TRUE(has(ex.inq_centre()));
    EXPECT_TRUE(has(ex.inq_contours().inq_all_points().inq(3)));
}
