// The colour-histogram segment descriptor: bin indices, mask histograms and
// per-segment histograms in the joint and per-channel forms against numpy,
// the mask checks, lengths, settings and the XML settings element.
#include "HLXVisionLib/Features/VSegmentDescriptorColorHistogram.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/Processing/VSegmentation.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using HLXVisionLib::V_COLOR_HISTOGRAM_JOINT;
using HLXVisionLib::V_COLOR_HISTOGRAM_PER_CHANNEL;
using HLXVisionLib::VArray;
using HLXVisionLib::VArrayInt;
using HLXVisionLib::VSegmentation;
using HLXVisionLib::VSegmentDescriptorColorHistogram;
using HLXVisionLib::VXmlDoc;
using HLXVisionLib::VXmlNode;
using visiontest::Messages;

// The two sides differ, so swapped rows and columns cannot go unnoticed. Neither is a whole
// multiple of the 7 by 8 blocks used for the labels, so the last blocks are cut short.
constexpr unsigned int kRows = 27, kCols = 31;

// Channel values over the whole range, 0 and 255 included.
VArray picture(unsigned seed)
{
    // The C++ standard fixes the output sequence of mt19937, so a seed gives the same picture on
    // any platform. Taking the remainder directly avoids the standard distributions, whose results
    // may differ between libraries.
    std::mt19937 rng(seed);
    VArray a(kRows, kCols, 3);
    for (unsigned int i = 0; i < a.inq_no_elements(); ++i)
        a.inq_data_ptr()[i] = static_cast<double>(rng() % 256);
    // Elements run layer by layer, so these are the first two pixels of the first channel. With 16
    // bins, 255 / 16 = 15.9 falls in bin 15, the last one. With 5 bins, 255 / 51.2 = 4.98 falls in
    // bin 4.
    a.inq_data_ptr()[0] = 0.0;
    a.inq_data_ptr()[1] = 255.0;
    return a;
}

// Labels 0 .. n - 1 in blocks, label n - 1 left without pixels when asked.
VArrayInt labels(int n, bool last_empty)
{
    // r / 7 and c / 8 both run from 0 to 3, so their sum runs from 0 to 6. With n = 6 and
    // last_empty the remainder by 5 gives 0 .. 4 and label 5 has no pixel; without it the
    // remainder by 6 gives 0 .. 5. When last_empty is set, n must be at least 2, or the remainder
    // is taken by zero.
    VArrayInt l(kRows, kCols);
    for (unsigned int r = 0; r < kRows; ++r)
        for (unsigned int c = 0; c < kCols; ++c)
            *l.inq_data_ptr(r, c) = static_cast<int>((r / 7 + c / 8) % (last_empty ? n - 1 : n));
    if (last_empty)
        *l.inq_data_ptr(0u, 0u) = 0;
    return l;
}

// Turns one label into the 0/1 mask that the binary-mask query accepts. A label that does not
// occur gives an all-zero mask, which that query refuses as empty.
VArrayInt mask_of(const VArrayInt& l, int label)
{
    VArrayInt m(kRows, kCols);
    for (unsigned int i = 0; i < l.inq_no_elements(); ++i)
        m.inq_data_ptr()[i] = l.inq_data_ptr()[i] == label ? 1 : 0;
    return m;
}

// numpy: bin indices, the histogram of the pixels labelled 1 in the mask,
// and the normalised histogram of every segment, for bins b, joint or not.
const char* kScript = R"PY(
import sys, numpy as np
data = sys.stdin.buffer.read()
head, raw = data.split(b'\n', 1)
rows, cols, bins, joint, nseg = [int(x) for x in head.split()]
n = rows * cols
img = np.frombuffer(raw[:8 * 3 * n], dtype='<f8').reshape(3, n)
mask = np.frombuffer(raw[8 * 3 * n:8 * 3 * n + 4 * n], dtype='<i4')
seg = np.frombuffer(raw[8 * 3 * n + 4 * n:], dtype='<i4')
b = np.trunc(img / (256.0 / bins)).astype(np.int64)
if joint:
    idx = (b[0] + bins * b[1] + bins * bins * b[2])[None, :]
    length = bins ** 3
else:
    idx = np.vstack([bins * k + b[k] for k in range(3)])
    length = 3 * bins
sel = np.broadcast_to(mask == 1, idx.shape)
h = np.bincount(idx[sel], minlength=length).astype(np.float64)
h /= sel.sum()
per = np.zeros((length, nseg))
for layer in idx:
    np.add.at(per, (layer, seg), 1.0)
s = per.sum(axis=0)
per[:, s > 0] /= s[s > 0]
out = sys.stdout.buffer
out.write(idx.astype('<i4').tobytes())
out.write(h.astype('<f8').tobytes())
out.write(per.astype('<f8').tobytes())
)PY";

// Both forms at 16 and 5 bins against numpy: the bin-index map, the mask's
// histogram, and the per-segment histograms (a segment without pixels keeps
// a zero column); the joint histogram sums to 1, each per-channel part to a
// third.
TEST(VSegmentDescriptorColorHistogram, MatchesNumpy)
{
    const QString python = visiontest::python_with_numpy();
    ASSERT_FALSE(python.isEmpty());
    const VArray image = picture(3);
    const VArrayInt seg = labels(6, true);
    // Label 2 covers the three blocks whose row and column numbers add up to 2, so the mask has 3
    // * 7 * 8 = 168 pixels.
    const VArrayInt mask = mask_of(labels(6, false), 2);
    for (int bins : {16, 5})
        for (bool joint : {true, false}) {
            VSegmentDescriptorColorHistogram d(joint ? V_COLOR_HISTOGRAM_JOINT : V_COLOR_HISTOGRAM_PER_CHANNEL);
            d.set_no_bins(bins);
            const int length = joint ? bins * bins * bins : 3 * bins;
            // The length is known from the settings alone, before a picture is given: 4096 and 48
            // at 16 bins, 125 and 15 at 5 bins.
            ASSERT_EQ(d.inq_descriptor_length(), length);
            // Fills bin_index_map, which the mask query below depends on. The bin count has to be
            // set first, because the indices are computed from it.
            ASSERT_TRUE(d.precompute(image));
            const VArray h = d.inq_descriptor_binary_mask(VSegmentation(mask));
            ASSERT_EQ(static_cast<int>(h.inq_no_elements()), length);
            // This call takes the picture itself. The count of 6 is passed explicitly because no
            // pixel carries label 5, and its empty column is still expected in the result.
            const VArray per = d.compute_descriptor_superpixel_map(image, VSegmentation(seg, 6));
            ASSERT_EQ(static_cast<int>(per.inq_no_rows()), length);
            ASSERT_EQ(per.inq_no_cols(), 6u);

            // The script reads one text line and then raw little-endian arrays: the picture as
            // 8-byte doubles, the mask and the label map as 4-byte integers. It splits at the
            // first newline only, so newline bytes inside the binary part do no harm. The order of
            // the appends must match the offsets in the script.
            std::ostringstream head;
            head << kRows << " " << kCols << " " << bins << " " << (joint ? 1 : 0) << " 6\n";
            QByteArray input = QByteArray::fromStdString(head.str());
            input.append(reinterpret_cast<const char*>(image.inq_data_ptr()), 8 * 3 * kRows * kCols);
            input.append(reinterpret_cast<const char*>(mask.inq_data_ptr()), 4 * kRows * kCols);
            input.append(reinterpret_cast<const char*>(seg.inq_data_ptr()), 4 * kRows * kCols);
            const visiontest::ProcessResult r = visiontest::run_process(python, QStringList{"-c", kScript}, input);
            ASSERT_EQ(r.code, 0) << r.err;
            const size_t layers = joint ? 1 : 3, n = kRows * kCols;
            // The reply holds the index map as 4-byte integers, then length doubles for the mask
            // histogram and 6 * length for the segments, hence the factor 7. Checking the size
            // here keeps the copies below from reading past the end.
            ASSERT_EQ(r.out.size(), 4 * layers * n + 8 * static_cast<size_t>(length) * 7);
            std::vector<int> idx(layers * n);
            std::memcpy(idx.data(), r.out.data(), 4 * idx.size());
            // The joint form has one layer of indices r + bins * g + bins * bins * b. The
            // per-channel form has three, with layer k shifted by bins * k so that the channels
            // occupy separate parts of the histogram.
            ASSERT_EQ(d.bin_index_map.inq_no_layers(), layers);
            for (size_t i = 0; i < idx.size(); ++i)
                ASSERT_EQ(d.bin_index_map.inq_data_ptr()[i], idx[i]) << i;
            // The mask histogram comes first, followed by the segment table row by row, so bin k
            // of segment s is at length + 6 * k + s. In the joint form with 5 bins, bin 10 of
            // segment 3 is at 125 + 60 + 3 = 188.
            std::vector<double> want(static_cast<size_t>(length) * 7);
            std::memcpy(want.data(), r.out.data() + 4 * idx.size(), 8 * want.size());
            double sum = 0.0;
            for (int k = 0; k < length; ++k) {
                EXPECT_NEAR(h.inq_data_ptr()[k], want[static_cast<size_t>(k)], 1e-12) << k;
                sum += h.inq_data_ptr()[k];
            }
            EXPECT_NEAR(sum, 1.0, 1e-12);
            for (int k = 0; k < length; ++k)
                for (unsigned int s = 0; s < 6; ++s)
                    ASSERT_NEAR(*per.inq_data_ptr(static_cast<unsigned int>(k), s),
                                want[static_cast<size_t>(length) + static_cast<size_t>(k) * 6 + s],
                                1e-12)
                        << k << " " << s;
            // In this form a pixel is counted once per channel and the total is divided by three
            // times the pixel count. The 168 masked pixels give 504 counts, 168 of them in the
            // first channel.
            if (!joint) {
                double first = 0.0;
                for (int k = 0; k < bins; ++k)
                    first += h.inq_data_ptr()[k];
                EXPECT_NEAR(first, 1.0 / 3.0, 1e-12);
            }
            // Compared exactly: a segment without pixels must skip the division by its count,
            // which would otherwise turn the column into NaN.
            for (int k = 0; k < length; ++k)
                EXPECT_EQ(*per.inq_data_ptr(static_cast<unsigned int>(k), 5u), 0.0);
        }
}

// The mask checks, in order: size, then empty, then not binary; a query
// before precompute; a picture without three layers.
TEST(VSegmentDescriptorColorHistogram, RefusedMasksAndPictures)
{
    VSegmentDescriptorColorHistogram d(V_COLOR_HISTOGRAM_JOINT);
    {
        Messages m;
        VArrayInt one = VArrayInt::zeros_array(kRows, kCols, 1);
        one.inq_data_ptr()[5] = 1;
        EXPECT_TRUE(d.inq_descriptor_binary_mask(VSegmentation(VArrayInt(kRows, kCols))).inq_is_empty());
        // Sets the size without computing any bins. The mask now fits the picture and is valid,
        // yet the query must still refuse until precompute has run.
        d.set_image_dimensions(picture(1));
        EXPECT_TRUE(d.inq_descriptor_binary_mask(VSegmentation(one)).inq_is_empty());
        EXPECT_TRUE(m.has("VSegmentDescriptorColorHistogram::inq_descriptor_binary_mask -- descriptor not initialized. "
                          "Call precompute first\n"));
    }
    ASSERT_TRUE(d.precompute(picture(1)));
    struct Case
    {
        VArrayInt map;
        const char* warning;
    };
    // Each mask breaks a single rule. This one is binary and not empty but a column too wide; the
    // next has the right size and a set pixel, but its value is 2.
    VArrayInt wide = VArrayInt::zeros_array(kRows, kCols + 1, 1);
    wide.inq_data_ptr()[0] = 1;
    VArrayInt two = VArrayInt::zeros_array(kRows, kCols, 1);
    two.inq_data_ptr()[3] = 2;
    for (const Case& c :
         {Case{wide, "VSegmentDescriptorBase::is_valid_mask -- mask size different from the image used to initialize the "
                     "descriptor\n"},
          Case{VArrayInt::zeros_array(kRows, kCols, 1), "VSegmentDescriptorBase::is_valid_mask -- mask is empty\n"},
          Case{two, "VSegmentDescriptorBase::is_valid_mask -- mask is not binary\n"}}) {
        // A fresh collector for each case, so the count of 2 covers this query alone: the reason
        // from the base class, then the refusal from the descriptor.
        Messages m;
        EXPECT_TRUE(d.inq_descriptor_binary_mask(VSegmentation(c.map)).inq_is_empty()) << c.warning;
        EXPECT_TRUE(m.has(c.warning)) << c.warning;
        EXPECT_TRUE(m.has("VSegmentDescriptorColorHistogram::inq_descriptor_binary_mask -- mask not valid\n"));
        EXPECT_EQ(m.count(), 2u);
    }
    Messages m;
    EXPECT_FALSE(d.precompute(VArray(kRows, kCols, 1)));
    EXPECT_TRUE(m.has("VSegmentDescriptorColorHistogram::precompute -- input image should have 3 layers\n"));
    // The label map has the right size here, so the single layer is what gets the call refused. In
    // the call after it the picture is good and the map has one column too many.
    EXPECT_TRUE(d.compute_descriptor_superpixel_map(VArray(kRows, kCols, 1), VSegmentation(labels(3, false)))
                    .inq_is_empty());
    EXPECT_TRUE(d.compute_descriptor_superpixel_map(picture(2), VSegmentation(wide)).inq_is_empty());
    EXPECT_TRUE(m.has("VSegmentDescriptorColorHistogram::inq_descriptor_superpixel_map -- mask size different from the "
                      "image used to initialize the descriptor\n"));
}

// Lengths follow the bins and the form; set_descriptor_type waits for
// set_descriptor_length; the settings element round-trips and a missing
// property keeps its value.
TEST(VSegmentDescriptorColorHistogram, SettingsAndXml)
{
    VSegmentDescriptorColorHistogram d(V_COLOR_HISTOGRAM_JOINT);
    EXPECT_EQ(d.inq_descriptor_length(), 4096);
    EXPECT_EQ(VSegmentDescriptorColorHistogram(V_COLOR_HISTOGRAM_PER_CHANNEL).inq_descriptor_length(), 48);
    // Changing the type leaves the stored length at 16 * 16 * 16 = 4096 until
    // set_descriptor_length recomputes it as 3 * 16 = 48. set_no_bins, in contrast, updates the
    // length on its own, to 3 * 8 = 24.
    d.set_descriptor_type(V_COLOR_HISTOGRAM_PER_CHANNEL);
    EXPECT_EQ(d.inq_descriptor_length(), 4096);
    d.set_descriptor_length();
    EXPECT_EQ(d.inq_descriptor_length(), 48);
    d.set_no_bins(8);
    EXPECT_EQ(d.inq_descriptor_length(), 24);
    {
        // Both values are refused with one message each, and the count of 8 set before stays in
        // force.
        Messages m;
        d.set_no_bins(0);
        d.set_no_bins(257);
        EXPECT_EQ(m.count(), 2u);
        EXPECT_EQ(d.inq_no_bins(), 8);
    }
    EXPECT_EQ(d.inq_component_name(), "VSegmentDescriptorBase");
    EXPECT_EQ(d.inq_sub_component_name(), "VSegmentDescriptorColorHistogram");

    VXmlDoc doc;
    VXmlDoc holder;
    holder.set_root(d.write_config_to_xml(doc));
    const VXmlNode root = holder.inq_root();
    EXPECT_EQ(root.inq_name(), "VSegmentDescriptorColorHistogram");
    // Both variables start with values other than the expected ones, so a read that reports
    // success without writing its output is caught.
    int bins = 0;
    bool joint = true;
    ASSERT_TRUE(root.inq_prop_val("no_bins_per_channel", &bins));
    ASSERT_TRUE(root.inq_prop_val("use_joint_histogram", &joint));
    EXPECT_EQ(bins, 8);
    EXPECT_FALSE(joint);
    // Starts in the other form with the default bins, so a length of 24 shows that both settings
    // were read and that the length was recomputed from them.
    VSegmentDescriptorColorHistogram back(V_COLOR_HISTOGRAM_JOINT);
    ASSERT_TRUE(back.read_config_from_xml(root));
    EXPECT_EQ(back.inq_no_bins(), 8);
    EXPECT_FALSE(back.inq_use_joint_histogram());
    EXPECT_EQ(back.inq_descriptor_length(), 24);

    const std::string text = "<VSegmentDescriptorColorHistogram no_bins_per_channel=\"4\"/>";
    VXmlDoc parsed;
    ASSERT_TRUE(parsed.load_data(text.data(), text.size()));
    // The element names only the bin count, so the joint form chosen in the constructor stays, and
    // the length becomes 4 * 4 * 4 = 64.
    VSegmentDescriptorColorHistogram partial(V_COLOR_HISTOGRAM_JOINT);
    ASSERT_TRUE(partial.read_config_from_xml(parsed.inq_root()));
    EXPECT_TRUE(partial.inq_use_joint_histogram());
    EXPECT_EQ(partial.inq_descriptor_length(), 64);
}

// Single pixels in their bins: the joint corners and (16, 16, 16), the
// per-channel thirds, and channel values beyond 0 .. 255 kept in the end bins.
TEST(VSegmentDescriptorColorHistogram, BinsOfSinglePixels)
{
    const double nan = std::nan("");
    // With 16 bins the joint index is r + 16 * g + 256 * b, so (16, 16, 16) gives 1 + 16 + 256 =
    // 273. Per channel the offsets are 0, 16 and 32, so 128 in the second channel gives 16 + 8 =
    // 24. Negative values and NaN go to bin 0, values of 256 and more to bin 15. Converting 1e300
    // or NaN straight to int is undefined in C++, so the range must be limited before the
    // conversion.
    const struct {
        double r, g, b;
        bool joint;
        std::vector<int> bins;
    } cases[] = {{255, 0, 0, true, {15}},          {0, 255, 0, true, {240}},       {0, 0, 255, true, {3840}},
                 {16, 16, 16, true, {273}},        {15.99, 31.99, 0, true, {16}},  {255, 128, 0, false, {15, 24, 32}},
                 {-3, 300, 255.9, true, {3840 + 240}}, {1e300, -1e300, nan, true, {15}},
                 {-0.5, 256, 1e9, false, {0, 31, 47}}};
    for (const auto& c : cases) {
        VSegmentDescriptorColorHistogram d(c.joint ? V_COLOR_HISTOGRAM_JOINT : V_COLOR_HISTOGRAM_PER_CHANNEL);
        // The other eleven pixels are black. If the mask let one through, weight would appear in
        // the zero bins. The pixel lies off the diagonal, so swapped coordinates would miss it.
        VArray image = VArray::zeros_array(3, 4, 3);
        *image.inq_data_ptr(1, 2, 0) = c.r;
        *image.inq_data_ptr(1, 2, 1) = c.g;
        *image.inq_data_ptr(1, 2, 2) = c.b;
        ASSERT_TRUE(d.precompute(image));
        VArrayInt mask = VArrayInt::zeros_array(3, 4, 1);
        *mask.inq_data_ptr(1u, 2u) = 1;
        Messages m;
        const VArray h = d.inq_descriptor_binary_mask(VSegmentation(mask));
        EXPECT_EQ(m.count(), 0u);
        ASSERT_EQ(h.inq_no_elements(), c.joint ? 4096u : 48u);
        // One pixel puts its whole weight of 1 in a single joint bin, or a third in each of its
        // three per-channel bins.
        std::vector<double> want(h.inq_no_elements(), 0.0);
        for (const int b : c.bins)
            want[static_cast<size_t>(b)] += 1.0 / c.bins.size();
        for (unsigned int k = 0; k < h.inq_no_elements(); ++k)
            ASSERT_NEAR(h.inq_data_ptr()[k], want[k], 1e-15) << c.r << " " << c.g << " " << c.b << " bin " << k;
        // The superpixel path counts the same pixel in the same bins.
        const VArray per = d.compute_descriptor_superpixel_map(image, VSegmentation(mask));
        // No segment count is given here, and the labels 0 and 1 of the mask yield two columns.
        // Column 1 is the marked pixel, column 0 the rest.
        ASSERT_EQ(per.inq_no_cols(), 2u);
        for (unsigned int k = 0; k < h.inq_no_elements(); ++k)
            ASSERT_NEAR(*per.inq_data_ptr(k, 1u), want[k], 1e-15) << k;
    }
}

// A refused picture drops the map of the one before: queries report the
// descriptor uninitialised instead of reading a map of another size.
TEST(VSegmentDescriptorColorHistogram, RefusedPictureClearsTheBins)
{
    VSegmentDescriptorColorHistogram d(V_COLOR_HISTOGRAM_JOINT);
    ASSERT_TRUE(d.precompute(picture(5)));
    EXPECT_FALSE(d.bin_index_map.inq_is_empty());
    Messages m;
    // The refused picture still sets the image dimensions, here 5 by 6, while the index map is
    // emptied. Keeping the old map would pair the new size with 27 by 31 indices.
    EXPECT_FALSE(d.precompute(VArray(5, 6, 1)));
    EXPECT_TRUE(d.bin_index_map.inq_is_empty());
    EXPECT_EQ(d.inq_image_width(), 6u);
    // This mask fits the refused picture and is binary and not empty, so the missing bins are the
    // only ground left for refusing it.
    VArrayInt one = VArrayInt::zeros_array(5, 6, 1);
    one.inq_data_ptr()[7] = 1;
    EXPECT_TRUE(d.inq_descriptor_binary_mask(VSegmentation(one)).inq_is_empty());
    EXPECT_TRUE(m.has("VSegmentDescriptorColorHistogram::inq_descriptor_binary_mask -- descriptor not initialized. "
                      "Call precompute first\n"));
}

// A masked crop of messi5.jpg and SLIC superpixels of an astronaut.png crop
// (skimage) against np.histogramdd of the quantised channels.
TEST(VSegmentDescriptorColorHistogram, PhotographsAgainstHistogramdd)
{
    const std::string messi = visiontest::opencv_sample("messi5.jpg");
    const std::string astronaut = visiontest::skimage_sample("astronaut.png");
    KYTEST_REQUIRE(!(messi.empty() || astronaut.empty() || !arraytest::have_numpy()), "no sample pictures or no Python");
    // Must agree with the 8 written into the script below, both in the bin width and in the
    // histogram shape.
    const int bins = 8;
    // histogramdd returns axes in the order r, g, b; reversing them before flattening makes r run
    // fastest, as in the descriptor's index r + 8 * g + 64 * b. Bins (1, 2, 3) thus land at 1 + 16
    // + 192 = 209. np.unique renumbers the SLIC labels without gaps, so no segment is empty and no
    // division is by zero.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import cv2
from skimage import io
from skimage.segmentation import slic
def hist(pixels):
    q = np.trunc(pixels / (256.0 / 8))
    h, _ = np.histogramdd(q, bins=(8, 8, 8), range=((0, 8), (0, 8), (0, 8)))
    return h.transpose(2, 1, 0).ravel()
a = cv2.cvtColor(cv2.imread(')" + messi + R"('), cv2.COLOR_BGR2RGB)[100:170, 200:290].astype(float)
yy, xx = np.mgrid[0:70, 0:90]
mask = ((yy - 35) ** 2 + (xx - 40) ** 2 < 600).astype(float)
b = io.imread(')" + astronaut + R"(')[20:90, 150:230].astype(float)
seg = slic(b.astype(np.uint8), n_segments=30, compactness=10, start_label=0)
_, seg = np.unique(seg, return_inverse=True)
seg = seg.reshape(b.shape[:2])
ha = hist(a[mask > 0]) / (mask > 0).sum()
hb = np.stack([hist(b[seg == s]) / (seg == s).sum() for s in range(seg.max() + 1)], axis=1)
out(a.transpose(2, 0, 1), mask, ha, b.transpose(2, 0, 1), seg, hb)
)");
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.rows.size(), 6u);
    // Copies values flattened as layer, row, column, which is also the element order of VArray.
    // The vector must hold at least 3 * rows * cols values; this is not checked.
    auto picture_of = [](const std::vector<double>& v, unsigned int rows, unsigned int cols) {
        VArray p(rows, cols, 3);
        for (unsigned int i = 0; i < 3 * rows * cols; ++i)
            p.inq_data_ptr()[i] = v[i];
        return p;
    };
    auto labels_of = [](const std::vector<double>& v, unsigned int rows, unsigned int cols) {
        VArrayInt l(rows, cols);
        for (unsigned int i = 0; i < rows * cols; ++i)
            l.inq_data_ptr()[i] = static_cast<int>(v[i]);
        return l;
    };
    VSegmentDescriptorColorHistogram d(V_COLOR_HISTOGRAM_JOINT);
    d.set_no_bins(bins);
    ASSERT_TRUE(d.precompute(picture_of(r.rows[0], 70, 90)));
    const VArray h = d.inq_descriptor_binary_mask(VSegmentation(labels_of(r.rows[1], 70, 90)));
    ASSERT_EQ(h.inq_no_elements(), 512u);
    for (unsigned int k = 0; k < 512; ++k)
        EXPECT_NEAR(h.inq_data_ptr()[k], r.rows[2][k], 1e-12) << k;

    const VArrayInt seg = labels_of(r.rows[4], 70, 80);
    // The expected table has 512 rows and one column per segment, so its size gives the count.
    // SLIC treats the requested 30 as a target, so the real number has to be read back.
    const int segments = static_cast<int>(r.rows[5].size() / 512);
    ASSERT_GE(segments, 10);
    // The descriptor last saw a picture of 70 by 90. This call passes one of 70 by 80 without a
    // new precompute, so the earlier size must not stand in the way.
    const VArray per = d.compute_descriptor_superpixel_map(picture_of(r.rows[3], 70, 80), VSegmentation(seg, segments));
    ASSERT_EQ(per.inq_no_rows(), 512u);
    ASSERT_EQ(per.inq_no_cols(), static_cast<unsigned int>(segments));
    for (unsigned int i = 0; i < per.inq_no_elements(); ++i)
        ASSERT_NEAR(per.inq_data_ptr()[i], r.rows[5][i], 1e-12) << i;
}

// Pixels whose label is not below the given segment count belong to no
// segment: the other segments' histograms are those of their own pixels.
TEST(VSegmentDescriptorColorHistogram, LabelsBeyondTheSegmentCountAreLeftOut)
{
    const VArray image = picture(8);
    VArrayInt l = labels(3, false);
    // Relabels every fifth pixel. For i = 0, 5, 10, 15 the remainder by 4 is 0, 1, 2, 3, giving
    // labels 3, 1003, 2003 and 3003: the first value past the count as well as ones far beyond the
    // three columns.
    for (unsigned int i = 0; i < l.inq_no_elements(); i += 5)
        l.inq_data_ptr()[i] = 3 + static_cast<int>(i % 4) * 1000;
    VSegmentDescriptorColorHistogram d(V_COLOR_HISTOGRAM_PER_CHANNEL);
    const VArray per = d.compute_descriptor_superpixel_map(image, VSegmentation(l, 3));
    ASSERT_EQ(per.inq_no_cols(), 3u);
    ASSERT_TRUE(d.precompute(image));
    for (int s = 0; s < 3; ++s) {
        // The mask is made from the altered map, so relabelled pixels are 0 in it. The columns
        // agree only if those pixels are left out of the divisor as well as the counts.
        const VArray q = d.inq_descriptor_binary_mask(VSegmentation(mask_of(l, s)));
        ASSERT_EQ(q.inq_no_elements(), 48u);
        for (unsigned int k = 0; k < 48; ++k)
            EXPECT_NEAR(*per.inq_data_ptr(k, static_cast<unsigned int>(s)), q.inq_data_ptr()[k], 1e-15) << s;
    }
}

}  // namespace
