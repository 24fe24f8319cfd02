#include "HLXVisionLib/Features/VSegmentDescriptorO2P.h"

#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

VArray colour_picture(unsigned int rows, unsigned int cols)
{
    VArray p = VArray::zeros_array(rows, cols, 3);
    for (unsigned int i = 0; i < p.inq_no_elements(); ++i)
        p.inq_data_ptr()[i] = static_cast<double>((i * 37u + 11u) % 256u);
    return p;
}

// The picture's pixels as rows of (red, green, blue), for the references.
VArray pixel_rows(const VArray& picture)
{
    const unsigned int pixels = picture.inq_no_rows() * picture.inq_no_cols();
    VArray rows(pixels, 3);
    for (unsigned int l = 0; l < 3; ++l)
        for (unsigned int n = 0; n < pixels; ++n)
            *rows.inq_data_ptr(n, l) = picture.inq_data_ptr()[static_cast<size_t>(l) * pixels + n];
    return rows;
}

// Python prelude: F holds the colour rows of every pixel of the picture in
// A[0] (pixel_rows of a picture of R rows and C columns): RGB, then OpenCV's
// 8-bit HSV and Lab of the RGB pixels, all over 255.
std::string colour_features_script(unsigned int rows, unsigned int cols)
{
    return "import cv2\nR, C = " + std::to_string(rows) + ", " + std::to_string(cols) + R"(
P = A[0].reshape(R, C, 3).astype(np.uint8)
F = np.concatenate([P.astype(float), cv2.cvtColor(P, cv2.COLOR_RGB2HSV).astype(float),
                    cv2.cvtColor(P, cv2.COLOR_RGB2Lab).astype(float)], axis=2).reshape(R * C, 9).T / 255.0
)";
}

}  // namespace

// The presets' lengths; other values keep the settings.
TEST(VSegmentDescriptorO2PTest, PresetLengths)
{
    VSegmentDescriptorO2P sift(V_SEGMENT_O2P_SIFT);
    EXPECT_EQ(sift.inq_descriptor_length(), 8256);
    EXPECT_EQ(sift.length_before_pooling(), 128);
    EXPECT_EQ(sift.inq_power_normalization_coefficient(), 0.75);
    VSegmentDescriptorO2P all(V_SEGMENT_O2P_ALL);
    EXPECT_EQ(all.inq_descriptor_length(), 10013);
    EXPECT_EQ(all.length_before_pooling(), 141);
    all.set_descriptor_type(7);
    EXPECT_EQ(all.inq_descriptor_length(), 10013);
    EXPECT_NE(VSegmentDescriptorBase::new_instance("VSegmentDescriptorO2P"), nullptr);
}

// A one-pixel region under max pooling with coefficient 1 gives the upper
// triangle, row by row, of that pixel's outer product: RGB, HSV and Lab over
// 255 and a pixel location of zeros (box of one pixel); the location rows
// follow.
TEST(VSegmentDescriptorO2PTest, OnePixelMaxPooling)
{
    VSegmentDescriptorO2P d(V_SEGMENT_O2P_ALL);
    VXmlDoc doc;
    const char* xml = R"(<VSegmentDescriptorO2P use_sift="false" use_average_pooling="false" power_normalization_coefficient="1"/>)";
    ASSERT_TRUE(doc.load_data(xml, std::strlen(xml)));
    ASSERT_TRUE(d.read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(d.length_before_pooling(), 13);
    EXPECT_EQ(d.inq_descriptor_length(), 13 * 14 / 2 + 2);
    const VArray picture = colour_picture(6, 8);
    ASSERT_TRUE(d.precompute(picture));
    VArrayInt mask = VArrayInt::zeros_array(6, 8, 1);
    *mask.inq_data_ptr(2, 5) = 1;
    const VArray column = d.inq_descriptor_binary_mask(VSegmentation(mask, 2));
    ASSERT_EQ(column.inq_no_elements(), 93u);

    // The pixel's RGB, HSV and Lab from OpenCV in Python.
    const arraytest::NumpyResult r =
        arraytest::numpy_run(colour_features_script(6, 8) + "out(F[:, 2 * 8 + 5])\n", {pixel_rows(picture)});
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 1u);
    std::vector<double> f = r.rows[0];
    ASSERT_EQ(f.size(), 9u);
    f.insert(f.end(), 4, 0.0);
    std::vector<double> expected;
    for (size_t i = 0; i < f.size(); ++i)
        for (size_t j = i; j < f.size(); ++j)
            expected.push_back(f[i] * f[j]);
    std::vector<double> ours(column.inq_data_ptr(), column.inq_data_ptr() + 91);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(ours[i], expected[i], 1e-12) << i;
    // The centre of the pixel's box (5.5, 2.5) over the picture's size.
    EXPECT_DOUBLE_EQ(column.inq_data_ptr()[91], 5.5 / 8);
    EXPECT_DOUBLE_EQ(column.inq_data_ptr()[92], 2.5 / 6);
}

// Average pooling of RGB, HSV and Lab over 255 and the pixel location over a
// region, with the box centre after it, against numpy: the upper triangle of
// the mean outer product row by row, power-normalised; with the log mapping,
// scipy's logm of the pooled matrix whose eigenvalues below e^0.0001 are
// raised to it (the logarithms clipped at 0.0001). The location offsets over
// the box width and over its height are proportional, so every pooled
// matrix here is singular (the blob's has rank 10 of 13, three pixels give
// rank 3): its null space maps to 0.0001 like any small singular value.
TEST(VSegmentDescriptorO2PTest, AveragePoolingAndLogMapAgainstNumpy)
{
    const unsigned int rows = 12, cols = 16;
    const VArray picture = colour_picture(rows, cols);
    VArray blob = VArray::zeros_array(rows, cols), three = VArray::zeros_array(rows, cols);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c)
            if ((r - 5.0) * (r - 5.0) + (c - 7.0) * (c - 7.0) < 16 || (r == 10 && c > 9))
                *blob.inq_data_ptr(r, c) = 1;
    *three.inq_data_ptr(2, 3) = *three.inq_data_ptr(4, 9) = *three.inq_data_ptr(7, 5) = 1;
    struct Case {
        const char* name;
        const VArray* mask;
        bool log_mapping;
        double coefficient;
        double tolerance;
    };
    for (const Case& c : {Case{"blob", &blob, false, 0.75, 1e-12}, Case{"blob, log", &blob, true, 1.0, 1e-9},
                          Case{"three pixels, log", &three, true, 1.0, 1e-9}}) {
        VSegmentDescriptorO2P d(V_SEGMENT_O2P_ALL);
        const std::string xml = std::string(R"(<VSegmentDescriptorO2P use_sift="false" use_log_mapping=")")
                                + (c.log_mapping ? "true" : "false") + R"(" power_normalization_coefficient=")"
                                + std::to_string(c.coefficient) + R"("/>)";
        VXmlDoc doc;
        ASSERT_TRUE(doc.load_data(xml.c_str(), xml.size()));
        ASSERT_TRUE(d.read_config_from_xml(doc.inq_root()));
        ASSERT_TRUE(d.inq_use_log_mapping() == c.log_mapping);
        ASSERT_EQ(d.length_before_pooling(), 13);
        ASSERT_TRUE(d.precompute(picture));
        VArrayInt mask(rows, cols);
        for (unsigned int i = 0; i < mask.inq_no_elements(); ++i)
            mask.inq_data_ptr()[i] = static_cast<int>(c.mask->inq_data_ptr()[i]);
        const VArray column = d.inq_descriptor_binary_mask(VSegmentation(mask, 2));
        ASSERT_EQ(column.inq_no_elements(), 13u * 14u / 2u + 2u) << c.name;

        const std::string script = colour_features_script(rows, cols) + "LOG, COEF = "
                                   + (c.log_mapping ? "True" : "False") + ", " + std::to_string(c.coefficient) + R"(
import scipy.linalg
ys, xs = np.nonzero(A[1])
x0, y0 = xs.min(), ys.min()
w, h = xs.max() - x0 + 1.0, ys.max() - y0 + 1.0
dx, dy = xs - x0, ys - y0
X = np.vstack([F[:, ys * C + xs], dx / w, dy / w, dx / h, dy / h])
M = X @ X.T / X.shape[1]
if LOG:
    ev, Q = np.linalg.eigh(M)
    M = np.real(scipy.linalg.logm(Q @ np.diag(np.maximum(ev, np.exp(1e-4))) @ Q.T))
v = M[np.triu_indices(M.shape[0])]
v = np.sign(v) * np.abs(v) ** COEF
out(np.concatenate([v, [(x0 + w / 2) / C, (y0 + h / 2) / R]]))
)";
        const arraytest::NumpyResult r = arraytest::numpy_run(script, {pixel_rows(picture), *c.mask});
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(r.rows.size(), 1u);
        ASSERT_EQ(r.rows[0].size(), column.inq_no_elements());
        for (unsigned int i = 0; i < column.inq_no_elements(); ++i)
            EXPECT_NEAR(column.inq_data_ptr()[i], r.rows[0][i], c.tolerance) << c.name << ", value " << i;
    }
}

// Superpixels: each column equals the mask descriptor of its segment; a map
// of another size warns and gives nothing; settings refuse a step below 1.
TEST(VSegmentDescriptorO2PTest, SuperpixelsAndSettings)
{
    VSegmentDescriptorO2P d(V_SEGMENT_O2P_ALL);
    d.use_sift = false;
    d.ini_external_descriptors();
    const VArray picture = colour_picture(6, 8);
    VArrayInt labels(6, 8);
    for (unsigned int r = 0; r < 6; ++r)
        for (unsigned int c = 0; c < 8; ++c)
            *labels.inq_data_ptr(r, c) = static_cast<int>(c / 3 + (r / 3) * 3);
    const VArray all = d.compute_descriptor_superpixel_map(picture, VSegmentation(labels, 6));
    ASSERT_EQ(all.inq_no_rows(), static_cast<unsigned int>(d.inq_descriptor_length()));
    ASSERT_EQ(all.inq_no_cols(), 6u);
    ASSERT_TRUE(d.precompute(picture));
    for (int s = 0; s < 6; ++s) {
        VArrayInt one(6, 8);
        for (unsigned int i = 0; i < one.inq_no_elements(); ++i)
            one.inq_data_ptr()[i] = labels.inq_data_ptr()[i] == s ? 1 : 0;
        const VArray column = d.inq_descriptor_binary_mask(VSegmentation(one, 2));
        ASSERT_EQ(column.inq_no_elements(), all.inq_no_rows());
        for (unsigned int r = 0; r < all.inq_no_rows(); ++r)
            ASSERT_NEAR(*all.inq_data_ptr(r, static_cast<unsigned int>(s)), column.inq_data_ptr()[r], 1e-12);
    }
    {
        visiontest::Messages log;
        EXPECT_TRUE(d.compute_descriptor_superpixel_map(picture, VSegmentation(VArrayInt(5, 8), 1)).inq_is_empty());
        EXPECT_TRUE(log.has("VSegmentDescriptorO2P::compute_descriptor_superpixel_map -- superpixel map has the "
                            "wrong format.\n"));
    }
    VXmlDoc doc;
    const char* xml = R"(<VSegmentDescriptorO2P use_sift="false" grid_step_size="0" power_normalization_coefficient="2"/>)";
    ASSERT_TRUE(doc.load_data(xml, std::strlen(xml)));
    visiontest::Messages log;
    EXPECT_TRUE(d.read_config_from_xml(doc.inq_root()));
    EXPECT_EQ(d.inq_grid_step_size(), 1);
    EXPECT_EQ(d.inq_power_normalization_coefficient(), 0.75);
    EXPECT_EQ(log.count(), 2u);
    VSegmentDescriptorO2P fresh(V_SEGMENT_O2P_SIFT);
    visiontest::Messages quiet;
    EXPECT_TRUE(fresh.inq_descriptor_binary_mask(VSegmentation(VArrayInt(4, 4), 2)).inq_is_empty());
    EXPECT_TRUE(quiet.has("VSegmentDescriptorO2P::inq_descriptor_binary_mask -- descriptor not initialized. Call "
                          "VSegmentDescriptorO2P::precompute(image) first to initialize the descriptor\n"));
}
