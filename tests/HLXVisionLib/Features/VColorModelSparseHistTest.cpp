// Sparse colour histogram: quantisation, training from masks, circles and
// lists, the queries and samplers, intersection and complement, the bin map,
// and the 8-bit stream form. The stream bytes are checked against Python's
// struct, the masked histogram of messi5.jpg against cv2.calcHist, the
// samplers against scipy's chi-square test; short, failed and oversized
// streams are refused.
#include "HLXVisionLib/Features/VColorModelSparseHist.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VCircleIterator.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/ExternalTools.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace HLXVisionLib;

namespace {

// Serialises the histogram into memory and returns the raw bytes for comparison. A refused write
// is recorded as a test failure, but the string is still returned.
std::string bytes_of(const VColorModelSparseHist& h)
{
    ZData data;
    {
        // The inner block runs the writer's destructor before the buffer is read below.
        ZWMemory out(&data);
        EXPECT_TRUE(h.write_to_stream_8bit(out));
    }
    // The length is passed explicitly because the big-endian integers contain zero bytes, at which
    // a plain C string would end.
    return std::string(reinterpret_cast<const char*>(data.inq_data()), static_cast<size_t>(data.inq_nbytes()));
}

// Counterpart of bytes_of: feeds a byte string to the reader and hands its verdict back without
// asserting, so callers can expect success or refusal. Bins, total and bit count are then checked
// on the caller's histogram.
bool read_bytes(VColorModelSparseHist* h, const std::string& bytes)
{
    // The data is declared before the reader, so it is destroyed after it and outlives the read.
    const ZData data(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    ZRMemory in(data);
    return h->read_from_stream_8bit(in);
}

// A histogram of given colours, each repeated its count of times.
VColorModelSparseHist histogram(int bits, const std::vector<std::pair<VRgb, int>>& counts)
{
    std::vector<VRgb> colours;
    for (const auto& c : counts)
        colours.insert(colours.end(), static_cast<size_t>(c.second), c.first);
    // Training goes through the list overload, so colours that quantise to the same key add up in
    // one bin, and an empty list yields a histogram without bins.
    VColorModelSparseHist h(bits);
    h.train(colours);
    return h;
}

// The bytes Python's struct packs for a bit count and (key, count) records
// after the writer's scaling, computed by the script from the raw counts.
std::string struct_fixture(int bits, const VColorModelSparseHist& h)
{
    // Both arrays have one slot more than there are bins. Slot 0 of the keys carries the bit
    // count, and the script skips slot 0 of the counts. The extra slot also keeps the arrays
    // non-empty when the histogram has no bins.
    VArray keys(1, h.inq_no_bins() + 1), counts(1, h.inq_no_bins() + 1);
    unsigned int i = 1;
    keys.inq_data_ptr()[0] = bits;
    for (const auto& kv : h.inq_bins()) {
        keys.inq_data_ptr()[i] = kv.first;
        counts.inq_data_ptr()[i] = kv.second;
        ++i;
    }
    // The divisor brings the largest count into one byte. A maximum of 600 gives (600 >> 8) + 1 =
    // 3, so 600 becomes 200 and a count of 2 becomes 0 and is dropped; a maximum of 255 gives 1
    // and changes nothing. The '>' in the format means big-endian without padding, so a record
    // takes exactly 5 bytes: a 4-byte key and a 1-byte count.
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
import struct
bits = int(A[0][0, 0])
keys = [int(k) for k in A[0][0, 1:]]
counts = [int(c) for c in A[1][0, 1:]]
d = (max(counts, default=0) >> 8) + 1
recs = [(k, c // d) for k, c in zip(keys, counts) if c // d > 0]
b = struct.pack('>i', bits) + struct.pack('>i', len(recs))
for k, c in sorted(recs):
    b += struct.pack('>iB', k, c)
out(list(b))
)",
                                                          {keys, counts});
    // This has to be EXPECT, since ASSERT returns without a value and does not compile in a
    // function returning a string. If the script fails, the result is empty and the caller's
    // comparison fails too, because even an empty histogram writes 8 bytes.
    EXPECT_TRUE(r.ok) << r.error;
    std::string out;
    // The script's bytes come back as doubles. They pass through unsigned char because converting
    // a value above 127 directly to a signed char would be out of range.
    if (r.ok && !r.rows.empty())
        for (double v : r.rows[0])
            out.push_back(static_cast<char>(static_cast<unsigned char>(v)));
    return out;
}

// Loads a file as an RGB image. An empty path or an unreadable file gives an empty image instead
// of a failure, which lets the caller skip the test.
VImage rgb_image(const std::string& path)
{
    if (path.empty())
        return VImage();
    const cv::Mat bgr = cv::imread(path, cv::IMREAD_COLOR);
    if (bgr.empty())
        return VImage();
    cv::Mat rgb;
    // imread delivers blue first, while the histogram takes layer 0 as red; without the swap the
    // red and blue parts of the keys would trade places.
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    return VImage(rgb, false);
}

}  // namespace

TEST(VColorModelSparseHist, QuantisesChannelsIntoKeys)
{
    VColorModelSparseHist five(5);
    // Five bits drop the low three of a channel: 200 >> 3 = 25, 100 >> 3 = 12, 50 >> 3 = 6. Red
    // sits in the lowest byte of the key, green in the next, blue above it. Going back shifts left
    // by three, giving 200, 96 and 48: the lower edge of the bin, not its centre.
    const int key = five.map_rgb_to_key(VRgb(200, 100, 50));
    EXPECT_EQ(key, 25 | 12 << 8 | 6 << 16);
    EXPECT_EQ(five.map_key_to_rgb(key), VRgb(200, 96, 48));
    // With eight bits nothing is dropped, so the round trip is exact, including at 0 and 255.
    VColorModelSparseHist eight(8);
    for (const VRgb& c : {VRgb(0, 0, 0), VRgb(255, 255, 255), VRgb(1, 128, 254), VRgb(77, 3, 200)})
        EXPECT_EQ(eight.map_key_to_rgb(eight.map_rgb_to_key(c)), c);
    // One bit keeps just the top bit of a channel: 200 and 130 come back as 128, 100 as 0.
    VColorModelSparseHist one(1);
    EXPECT_EQ(one.map_key_to_rgb(one.map_rgb_to_key(VRgb(200, 100, 130))), VRgb(128, 0, 128));

    // Bit counts outside 1 .. 8 are clamped with a warning.
    visiontest::Messages m;
    EXPECT_EQ(VColorModelSparseHist(0).inq_bits(), 1);
    EXPECT_EQ(VColorModelSparseHist(12).inq_bits(), 8);
    EXPECT_EQ(m.count(), 2u);
}

TEST(VColorModelSparseHist, ClosestBinScansByL1Distance)
{
    // The bins stand for (200, 96, 48) and (8, 8, 8). From (40, 40, 40) the distances are 160 + 56
    // + 8 = 224 and 3 * 32 = 96, so the second is nearer although its count is lower.
    VColorModelSparseHist h = histogram(5, {{VRgb(200, 100, 50), 3}, {VRgb(10, 10, 10), 1}});
    // The colour's own bin: its low bits cleared.
    EXPECT_EQ(h.inq_closest_bin(VRgb(205, 100, 50)), VRgb(200, 96, 48));
    // Elsewhere the bin nearest by L1 distance; ties to the lowest key.
    EXPECT_EQ(h.inq_closest_bin(VRgb(40, 40, 40)), VRgb(8, 8, 8));
    // Both bins lie at distance 10 from black. Their keys are 10 for the red one and 10 << 8 =
    // 2560 for the green one, so red wins the tie.
    VColorModelSparseHist tie = histogram(8, {{VRgb(10, 0, 0), 1}, {VRgb(0, 10, 0), 1}});
    EXPECT_EQ(tie.inq_closest_bin(VRgb(0, 0, 0)), VRgb(10, 0, 0));
    // Without bins the answer is black, not the quantised query colour.
    EXPECT_EQ(VColorModelSparseHist(5).inq_closest_bin(VRgb(9, 9, 9)), VRgb(0, 0, 0));
}

TEST(VColorModelSparseHist, MaskedHistogramOfMessiEqualsOpenCvsCalcHist)
{
    const std::string path = visiontest::opencv_sample("messi5.jpg");
    const VImage image = rgb_image(path);
    // An image that could not be loaded is empty, so the one condition covers a missing sample and
    // an unreadable one.
    KYTEST_REQUIRE(!(image.inq_is_empty() || !arraytest::have_numpy()), "messi5.jpg or numpy is not installed");
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    // An ellipse and every seventh pixel elsewhere, with a few non-unit
    // values that still count.
    VArray mask(rows, cols);
    for (unsigned int r = 0; r < rows; ++r)
        for (unsigned int c = 0; c < cols; ++c) {
            // Offsets from the image centre, scaled by the half axes 0.3 * cols and 0.35 * rows,
            // so that u * u + v * v < 1 is the inside of the ellipse.
            const double u = (c - 0.5 * cols) / (0.3 * cols), v = (r - 0.5 * rows) / (0.35 * rows);
            *mask.inq_data_ptr(r, c) = u * u + v * v < 1.0 ? 1.0 : ((r * cols + c) % 7 == 0 ? 0.25 : 0.0);
        }
    VColorModelSparseHist h(5);
    h.train(image, mask);
    // The script reads the file itself, in BGR order, so the channel list [2, 1, 0] makes the
    // histogram axes red, green, blue. 32 bins over 0 .. 256 are 8 levels wide, the same as a
    // shift by three at 5 bits. Sorting by the packed key gives the order in which a std::map is
    // walked.
    const arraytest::NumpyResult ref = arraytest::numpy_run(
        "import cv2\n"
        "img = cv2.imread(" + std::string("'") + path + "'" + R"(, cv2.IMREAD_COLOR)
m = (A[0] != 0).astype(np.uint8)
hist = cv2.calcHist([img], [2, 1, 0], m, [32, 32, 32], [0, 256, 0, 256, 0, 256])
r, g, b = np.nonzero(hist)
keys = r | (g << 8) | (b << 16)
order = np.argsort(keys)
out(keys[order], hist[r, g, b][order], [m.sum()])
)",
        {mask});
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.rows.size(), 3u);
    // The sizes must agree before the loop, which uses one index for the map and both reference
    // rows.
    ASSERT_EQ(static_cast<size_t>(h.inq_no_bins()), ref.rows[0].size());
    size_t i = 0;
    for (const auto& kv : h.inq_bins()) {
        EXPECT_EQ(kv.first, static_cast<int>(ref.rows[0][i]));
        EXPECT_EQ(kv.second, static_cast<int>(ref.rows[1][i]));
        ++i;
    }
    // The third row is the number of non-zero mask pixels, so the 0.25 entries must count as whole
    // pixels here as well.
    EXPECT_EQ(h.inq_total(), static_cast<int>(ref.rows[2][0]));
}

TEST(VColorModelSparseHist, TrainingAddsToEarlierBinsAndRestartsTheTotal)
{
    VImage image(4, 5, 3);
    for (unsigned int r = 0; r < 4; ++r)
        for (unsigned int c = 0; c < 5; ++c) {
            *image.inq_data_ptr(r, c, 0) = static_cast<unsigned char>(c < 2 ? 200 : 10);
            *image.inq_data_ptr(r, c, 1) = 100;
            *image.inq_data_ptr(r, c, 2) = static_cast<unsigned char>(r * 60);
        }
    // Red has two values by column and blue four by row, which makes 8 bins: 2 pixels for red 200
    // and 3 for red 10 in each row, 20 in total.
    const VArray mask = VArray::ones_array(4, 5);
    VColorModelSparseHist h(5);
    h.train(image, mask);
    // A copy, so the second training cannot change the numbers it is compared with.
    const std::map<int, int> once = h.inq_bins();
    EXPECT_EQ(h.inq_total(), 20);
    h.train(image, mask);
    EXPECT_EQ(h.inq_total(), 20);
    for (const auto& kv : h.inq_bins())
        EXPECT_EQ(kv.second, 2 * once.at(kv.first));
    // The two pixels of (200, 100, 0) in row 0, counted twice, over the
    // total of one training.
    EXPECT_DOUBLE_EQ(h.inq_probability(VRgb(200, 100, 0)), 4.0 / 20.0);
    // The bin holds 6 after two trainings but the total is the 3 of the latest one, giving 6 / 3 =
    // 2. After repeated training the result is therefore a ratio that can exceed 1.
    VColorModelSparseHist twice(5);
    twice.train(std::vector<VRgb>(3, VRgb(1, 1, 1)));
    twice.train(std::vector<VRgb>(3, VRgb(1, 1, 1)));
    EXPECT_DOUBLE_EQ(twice.inq_probability(VRgb(1, 1, 1)), 2.0);
    EXPECT_EQ(twice.inq_probability(VRgb(100, 1, 1)), 0.0);

    // Refused inputs leave the histogram, its total included, as it was.
    visiontest::Messages m;
    // Three refusals with one message apiece: a one-layer image, a 5 x 4 mask with the right
    // number of elements but the wrong shape, and a mask with too few rows.
    h.train(VImage(4, 5, 1), mask);
    EXPECT_TRUE(m.has("VColorModelSparseHist::requires RGB image\n"));
    h.train(image, VArray::ones_array(5, 4));
    h.train(image, VArray::ones_array(2, 5));
    EXPECT_EQ(m.count(), 3u);
    EXPECT_EQ(h.inq_total(), 20);
    for (const auto& kv : h.inq_bins())
        EXPECT_EQ(kv.second, 2 * once.at(kv.first));
}

TEST(VColorModelSparseHist, CircleTrainingRecordsRepresentatives)
{
    // Three colour bands; the circle covers pixels of all three.
    VImage image(12, 12, 3);
    for (unsigned int r = 0; r < 12; ++r)
        for (unsigned int c = 0; c < 12; ++c) {
            const unsigned char v = static_cast<unsigned char>(c < 4 ? 20 : (c < 8 ? 120 : 240));
            for (unsigned int k = 0; k < 3; ++k)
                *image.inq_data_ptr(r, c, k) = v;
        }
    // The circle reaches 4 pixels either way from 5.5, so it takes in the four middle columns and
    // about two of each outer band. That makes the middle band's bin the fullest.
    const VCircle circle(VPoint2D(5.5, 5.5), 4.0);
    VColorModelSparseHist h(8);
    h.train(image, circle);
    ASSERT_EQ(h.inq_no_bins(), 3);
    EXPECT_EQ(h.inq_representatives().size(), 3u);
    // Each representative is the last pixel of its colour in the circle
    // iterator's order, and the counts are the circle's pixels per band.
    const VArrayInt visited = VCircleIterator::inq_all_indices(image, circle);
    std::map<int, int> last, count;
    for (unsigned int i = 0; i < visited.inq_no_elements(); ++i) {
        const int idx = visited.inq_data_ptr()[i];
        // The pixels are grey, so red alone identifies the colour, and the low byte of the
        // histogram's keys can be matched against it.
        const int key = h.map_rgb_to_key(VRgb(image.inq(idx / 12, idx % 12, 0), 0, 0)) & 0xff;
        last[key] = idx;
        ++count[key];
    }
    ASSERT_EQ(last.size(), 3u);
    for (const auto& kv : h.inq_representatives()) {
        EXPECT_EQ(kv.second, last.at(kv.first & 0xff));
        EXPECT_EQ(h.inq_bins().at(kv.first), count.at(kv.first & 0xff));
    }
    EXPECT_EQ(h.inq_total(), static_cast<int>(visited.inq_no_elements()));
    // The fullest bin first (the middle band), padded with -1.
    const std::vector<int> top = h.inq_top_representative_indices(5);
    ASSERT_EQ(top.size(), 5u);
    EXPECT_EQ(image.inq(top[0] / 12, top[0] % 12, 0), 120);
    EXPECT_EQ(top[3], -1);
    EXPECT_EQ(top[4], -1);

    // With a mask image only matching pixels count, and no representative
    // is kept: the top list warns and is empty.
    VImage mask(12, 12, 1);
    for (unsigned int r = 0; r < 12; ++r)
        for (unsigned int c = 0; c < 12; ++c)
            *mask.inq_data_ptr(r, c, 0) = static_cast<unsigned char>(c < 6 ? 7 : 0);
    // The mask value 7 covers columns 0 to 5, which leaves the bands of 20 and 120 and shuts out
    // the one of 240.
    VColorModelSparseHist masked(8);
    masked.train(image, circle, mask, 7);
    EXPECT_EQ(masked.inq_no_bins(), 2);
    visiontest::Messages m;
    EXPECT_TRUE(masked.inq_top_representative_indices(3).empty());
    EXPECT_TRUE(
        m.has("VColorModelSparseHist::inq_top_representative_indices -- representative indices not initialised\n"));
    // A histogram without bins is a different case from bins without representatives: the list
    // keeps the requested length and is filled with -1.
    EXPECT_EQ(VColorModelSparseHist(8).inq_top_representative_indices(2), std::vector<int>({-1, -1}));
    // A mask image of another size trains nothing.
    masked.train(image, circle, VImage(5, 5, 1), 7);
    EXPECT_EQ(masked.inq_no_bins(), 2);
}

TEST(VColorModelSparseHist, StreamBytesEqualPythonsStruct)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python");
    // The fixed seed makes the random colours and counts the same on each run. Counts may pass
    // 255, which exercises the scaling.
    VSRand(5);
    std::vector<std::pair<VRgb, int>> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({VRgb(static_cast<unsigned char>(VRandInt(255u)), static_cast<unsigned char>(VRandInt(255u)),
                             static_cast<unsigned char>(VRandInt(255u))),
                        1 + static_cast<int>(VRandInt(700u))});
    struct Case {
        const char* name;
        int bits;
        std::vector<std::pair<VRgb, int>> counts;
    };
    // With one bit there are at most 8 keys, so the forty random colours share bins and their
    // counts add up before scaling.
    const Case cases[] = {
        {"empty", 5, {}},
        {"counts 600 and 2 scale by 3", 8, {{VRgb(1, 2, 3), 600}, {VRgb(9, 9, 9), 2}}},
        {"counts up to 255 unchanged", 5, {{VRgb(200, 100, 50), 255}, {VRgb(3, 90, 250), 1}}},
        {"random colours and counts", 5, many},
        {"random colours in one bit", 1, many},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VColorModelSparseHist h = histogram(c.bits, c.counts);
        const std::map<int, int> stored = h.inq_bins();
        const std::string bytes = bytes_of(h);
        // The fixture starts from the unscaled bins, so the scaling, the dropped records and the
        // key order are all computed independently of the writer.
        EXPECT_EQ(bytes, struct_fixture(c.bits, h));
        // Writing leaves the counts, so probabilities stay.
        EXPECT_EQ(h.inq_bins(), stored);
        // Write, read, write repeats the bytes; the read total is the sum
        // of the scaled counts.
        VColorModelSparseHist back(3);
        ASSERT_TRUE(read_bytes(&back, bytes));
        EXPECT_EQ(back.inq_bits(), c.bits);
        // Scaled counts are at most 255, so the second write divides by 1 and changes nothing.
        EXPECT_EQ(bytes_of(back), bytes);
        int sum = 0;
        for (const auto& kv : back.inq_bins())
            sum += kv.second;
        EXPECT_EQ(back.inq_total(), sum);
    }
    // Just the two header integers, the bit count and a record count of zero.
    EXPECT_EQ(bytes_of(VColorModelSparseHist(5)).size(), 8u);
    const std::string scaled = bytes_of(histogram(8, {{VRgb(1, 2, 3), 600}, {VRgb(9, 9, 9), 2}}));
    // The 8 header bytes and one 5-byte record. Byte 7 is the low byte of the record count, which
    // is 1 because 2 / 3 rounds down to 0 and is left out; byte 12 is the count 600 / 3 = 200.
    ASSERT_EQ(scaled.size(), 13u);
    EXPECT_EQ(static_cast<unsigned char>(scaled[7]), 1u);
    EXPECT_EQ(static_cast<unsigned char>(scaled[12]), 200u);
}

TEST(VColorModelSparseHist, ShortOrBadStreamsAreRefused)
{
    // Packs an int as four big-endian bytes. The cast to unsigned keeps the shifts well defined
    // for negative values, so -1 becomes four 0xff bytes.
    auto be32 = [](int v) {
        std::string s(4, '\0');
        for (int k = 0; k < 4; ++k)
            s[k] = static_cast<char>((static_cast<unsigned int>(v) >> (24 - 8 * k)) & 0xff);
        return s;
    };
    // One complete record: key 5 with count 7.
    const std::string record = be32(5) + std::string(1, '\x07');
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The refusals follow the layout: a header cut short, bit counts outside 1 .. 8, then record
    // counts that the remaining bytes cannot satisfy. For the huge count, five bytes per record
    // would not even fit in a 32-bit int.
    const Case cases[] = {
        {"nothing", ""},
        {"half a bit count", std::string(2, '\0')},
        {"no record count", be32(5)},
        {"bits 0", be32(0) + be32(0)},
        {"bits 9", be32(9) + be32(0)},
        {"negative bits", be32(-3) + be32(0)},
        {"negative record count", be32(5) + be32(-1)},
        {"more records than bytes", be32(5) + be32(3) + record + record},
        {"a huge record count", be32(5) + be32(0x7fffffff) + record},
        {"a record cut short", be32(5) + be32(1) + be32(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The histogram starts filled and with 6 bits, a value absent from the streams. A refused
        // read must empty the bins and the total yet leave the bit count alone, even when the
        // header held a valid 5.
        VColorModelSparseHist h = histogram(6, {{VRgb(4, 4, 4), 9}});
        visiontest::Messages m;
        EXPECT_FALSE(read_bytes(&h, c.bytes));
        EXPECT_EQ(h.inq_no_bins(), 0);
        EXPECT_EQ(h.inq_total(), 0);
        EXPECT_EQ(h.inq_bits(), 6);
        EXPECT_EQ(m.count(), 1u);
    }
    // A repeated key overwrites its bin while the total adds both counts.
    VColorModelSparseHist h(5);
    // Key 1 arrives with 5, key 2 with 9, then key 1 again with 3. The bins end as 3 and 9, a sum
    // of 12, while the total is 5 + 9 + 3 = 17.
    ASSERT_TRUE(read_bytes(&h, be32(4) + be32(3) + be32(1) + "\x05" + be32(2) + "\x09" + be32(1) + "\x03"));
    EXPECT_EQ(h.inq_bits(), 4);
    EXPECT_EQ(h.inq_bins(), (std::map<int, int>{{1, 3}, {2, 9}}));
    EXPECT_EQ(h.inq_total(), 17);
    // The samplers walk the 12 positions the bins hold, never past them.
    VSRand(3);
    // Drawing positions from the total of 17 would run beyond the 12 held by the bins. With 200
    // draws such a position would almost surely turn up, so each colour is checked to belong to an
    // existing bin.
    const std::vector<VRgb> drawn = h.inq_samples(200);
    ASSERT_EQ(drawn.size(), 200u);
    for (const VRgb& c : drawn)
        EXPECT_TRUE(h.inq_bins().count(h.map_rgb_to_key(c)));
    // Reading keeps the representatives, and a key without one gives -1.
    VImage image(2, 2, 3);
    VColorModelSparseHist circle(8);
    circle.train(image, VCircle(VPoint2D(1.0, 1.0), 1.0));
    ASSERT_EQ(circle.inq_representatives().size(), 1u);
    // The stream replaces the bins by key 77, while the one representative belongs to a colour
    // from the training. The first -1 stands for that bin, the second is padding; since the
    // representatives are not empty, the list is not empty either.
    ASSERT_TRUE(read_bytes(&circle, be32(8) + be32(1) + be32(77) + "\x04"));
    EXPECT_EQ(circle.inq_representatives().size(), 1u);
    EXPECT_EQ(circle.inq_top_representative_indices(2), std::vector<int>({-1, -1}));
}

TEST(VColorModelSparseHist, SamplesFollowTheCountsByChiSquare)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python");
    // The counts add up to 1000, so the probabilities are 0.5, 0.3, 0.15 and 0.05, and 20000
    // samples should give about 10000, 6000, 3000 and 1000. Eight bits keep the colours exact, so
    // samples can be matched by key.
    const VColorModelSparseHist h =
        histogram(8, {{VRgb(10, 0, 0), 500}, {VRgb(0, 20, 0), 300}, {VRgb(0, 0, 30), 150}, {VRgb(5, 5, 5), 50}});
    VSRand(11);
    const int n = 20000;
    const VArray samples = h.inq_samples_array(n);
    // One column per sample, with red, green and blue as the rows.
    ASSERT_EQ(samples.inq_no_rows(), 3u);
    ASSERT_EQ(samples.inq_no_cols(), static_cast<unsigned int>(n));
    VArray observed = VArray::zeros_array(1, 4), expected(1, 4);
    const int keys[4] = {10, 20 << 8, 30 << 16, 5 | 5 << 8 | 5 << 16};
    for (int k = 0; k < 4; ++k)
        expected.inq_data_ptr()[k] = h.inq_probability(h.map_key_to_rgb(keys[k])) * n;
    for (int i = 0; i < n; ++i) {
        const VRgb c(static_cast<unsigned char>(*samples.inq_data_ptr(0, i)),
                     static_cast<unsigned char>(*samples.inq_data_ptr(1, i)),
                     static_cast<unsigned char>(*samples.inq_data_ptr(2, i)));
        for (int k = 0; k < 4; ++k)
            if (h.map_rgb_to_key(c) == keys[k])
                observed.inq_data_ptr()[k] += 1.0;
    }
    // A sample outside the four bins would be missing from this sum. scipy's chisquare also needs
    // the observed and expected sums to agree.
    EXPECT_EQ(observed.inq_data_ptr()[0] + observed.inq_data_ptr()[1] + observed.inq_data_ptr()[2] +
                  observed.inq_data_ptr()[3],
              n);
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
from scipy.stats import chisquare
out([chisquare(A[0].ravel(), A[1].ravel()).pvalue])
)",
                                                          {observed, expected});
    ASSERT_TRUE(r.ok) << r.error;
    // The seed is fixed, so the p-value does not vary between runs; the low bound rejects a
    // clearly wrong distribution, not ordinary scatter.
    EXPECT_GT(r.rows[0][0], 1e-4);
    // The emitted samples come out in random order, not sorted by bin.
    int changes = 0;
    // Samples sorted by bin would change red at most 3 times. In random order neighbours differ in
    // red with probability 1 - (0.5² + 0.45² + 0.05²), about 0.55, which is well above the
    // required quarter.
    for (int i = 1; i < n; ++i)
        changes += *samples.inq_data_ptr(0, i) != *samples.inq_data_ptr(0, i - 1) ? 1 : 0;
    EXPECT_GT(changes, n / 4);

    // One bin gives n copies; an empty histogram black and empty lists.
    const std::vector<VRgb> same = histogram(5, {{VRgb(99, 99, 99), 2}}).inq_samples(7);
    EXPECT_EQ(same, std::vector<VRgb>(7, VRgb(96, 96, 96)));
    EXPECT_TRUE(h.inq_samples(0).empty());
    const VColorModelSparseHist empty(5);
    EXPECT_EQ(empty.inq_sample(), VRgb(0, 0, 0));
    EXPECT_TRUE(empty.inq_samples(4).empty());
    EXPECT_TRUE(empty.inq_samples_array(4).inq_is_empty());
}

TEST(VColorModelSparseHist, IntersectionComplementAndBinMap)
{
    const VColorModelSparseHist a = histogram(5, {{VRgb(8, 8, 8), 4}, {VRgb(16, 8, 8), 2}, {VRgb(200, 0, 0), 5}});
    const VColorModelSparseHist b = histogram(5, {{VRgb(8, 8, 8), 1}, {VRgb(200, 0, 0), 9}, {VRgb(0, 0, 200), 3}});
    // A shared bin takes the smaller count, min(4, 1) = 1 and min(5, 9) = 5, and the total is
    // recomputed as 6. Bins found in one histogram alone disappear.
    const VColorModelSparseHist both = a.inq_intersection(b);
    EXPECT_EQ(both.inq_bins(), (std::map<int, int>{{a.map_rgb_to_key(VRgb(8, 8, 8)), 1},
                                                   {a.map_rgb_to_key(VRgb(200, 0, 0)), 5}}));
    EXPECT_EQ(both.inq_total(), 6);
    EXPECT_TRUE(both.inq_representatives().empty());
    // The complement works on keys, not by subtraction: (8, 8, 8) goes entirely although a holds 4
    // and b just 1, and (16, 8, 8) keeps its full count of 2.
    const VColorModelSparseHist rest = a.inq_complement(b);
    EXPECT_EQ(rest.inq_bins(), (std::map<int, int>{{a.map_rgb_to_key(VRgb(16, 8, 8)), 2}}));
    EXPECT_EQ(rest.inq_total(), 2);
    EXPECT_EQ(a.inq_complement(a).inq_no_bins(), 0);
    EXPECT_EQ(a.inq_complement(a).inq_total(), 0);
    const VColorModelSparseHist apart = histogram(5, {{VRgb(100, 100, 100), 3}});
    EXPECT_EQ(a.inq_intersection(apart).inq_no_bins(), 0);
    EXPECT_EQ(a.inq_intersection(apart).inq_total(), 0);

    // Three quantised colours numbered by ascending key.
    VImage image(2, 3, 3);
    const VRgb colours[6] = {VRgb(0, 0, 9), VRgb(250, 0, 0), VRgb(3, 0, 12),
                             VRgb(0, 40, 0), VRgb(252, 1, 2), VRgb(0, 0, 8)};
    // Row-major placement, so entry i of the returned map belongs to colours[i].
    for (unsigned int i = 0; i < 6; ++i) {
        *image.inq_data_ptr(i / 3, i % 3, 0) = colours[i].inq_r();
        *image.inq_data_ptr(i / 3, i % 3, 1) = colours[i].inq_g();
        *image.inq_data_ptr(i / 3, i % 3, 2) = colours[i].inq_b();
    }
    int no_bins = 0;
    const VArrayInt map = VColorModelSparseHist::inq_histogram_bin_map(image, 5, &no_bins);
    EXPECT_EQ(no_bins, 3);
    // Keys: (0,0,1) 65536, (31,0,0) 31, (0,5,0) 1280: ascending 31, 1280, 65536.
    const int expected[6] = {2, 0, 2, 1, 0, 2};
    for (unsigned int i = 0; i < 6; ++i)
        EXPECT_EQ(map.inq_data_ptr()[i], expected[i]) << i;
    visiontest::Messages m;
    // The count still holds 3 from the call above, so the zero shows that a refusal resets it.
    EXPECT_TRUE(VColorModelSparseHist::inq_histogram_bin_map(VImage(2, 2, 1), 5, &no_bins).inq_is_empty());
    EXPECT_EQ(no_bins, 0);
    // Zero bits are refused here, whereas the constructor clamps them to 1. The bin count pointer
    // may be null.
    EXPECT_TRUE(VColorModelSparseHist::inq_histogram_bin_map(image, 0, nullptr).inq_is_empty());
    EXPECT_EQ(m.count(), 2u);
}
