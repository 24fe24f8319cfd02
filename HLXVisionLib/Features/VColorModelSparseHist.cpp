/*
 * Counts quantised RGB colours in an ordered map from packed key to count, and derives
 * probabilities, nearest bins, random draws and combined histograms from it. Array-mask training
 * collects its pixels in a KeyCounter and merges them into the map at the end, while the other
 * trainings add one colour at a time. Keys have a meaning only together with the bit count that
 * made them, so the two are replaced together when a stream is read. Sampling, tie-breaking and
 * the stream form all lean on the map's ascending key order.
 */
#include "HLXVisionLib/Features/VColorModelSparseHist.h"

#include "HLXVisionLib/Base/VRandPerm.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VCircleIterator.h"
#include "HLXVisionLib/Image/VImage.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <unordered_map>

namespace HLXVisionLib {

namespace {

// Bytes of one record of the stream form: key and count.
constexpr long long s_record_bytes = 5;

// Counts quantised colours of a pixel sequence: a dense table for up to 7
// bits per channel, a hash map for 8, merged into the ordered bins at the
// end (the dense table is walked in ascending key order).
class KeyCounter
{
public:
    explicit KeyCounter(int bits) : bits(bits), shift(8 - bits)
    {
        // At 7 bits the table has 2^21 = 2,097,152 entries; at 8 it would need 2^24. An empty
        // table doubles as the sign, in add and merge_into, that the hash map is in use.
        if (bits <= 7)
            dense.assign(static_cast<size_t>(1) << (3 * bits), 0);
    }
    void add(unsigned char r, unsigned char g, unsigned char b)
    {
        if (!dense.empty())
            ++dense[static_cast<size_t>(r >> shift) | static_cast<size_t>(g >> shift) << bits |
                    static_cast<size_t>(b >> shift) << (2 * bits)];
        else
            ++sparse[r | g << 8 | b << 16];
    }
    // The counts added to bins; the number of samples counted.
    long long merge_into(std::map<int, int>* bins) const
    {
        long long n = 0;
        if (!dense.empty()) {
            const size_t mask = (static_cast<size_t>(1) << bits) - 1;
            auto hint = bins->begin();
            for (size_t q = 0; q < dense.size(); ++q) {
                if (dense[q] == 0)
                    continue;
                // The table index packs the channels without gaps, while a key gives each one 8
                // bits. With 5 bits, (255, 0, 8) is counted at 31 | 0 << 5 | 1 << 10 = 1055 and
                // becomes key 31 | 0 << 8 | 1 << 16 = 65567. Blue is the highest part in both
                // forms, so ascending indices give ascending keys.
                const int key = static_cast<int>((q & mask) | ((q >> bits) & mask) << 8 | (q >> (2 * bits)) << 16);
                // An existing bin is left as it is and returned, so the count is added to what
                // earlier trainings put there; the 0 matters only for a new bin.
                hint = bins->emplace_hint(hint, key, 0);
                hint->second += dense[q];
                n += dense[q];
            }
            return n;
        }
        for (const auto& kv : sparse) {
            (*bins)[kv.first] += kv.second;
            n += kv.second;
        }
        // This is the number of samples this counter took, not the sum of the bins, which may hold
        // older counts too.
        return n;
    }

private:
    int bits;
    int shift;
    std::vector<int> dense;
    std::unordered_map<int, int> sparse;
};

bool three_layers(const VImage& image)
{
    if (image.inq_no_layers() == 3 && !image.inq_is_empty())
        return true;
    VWarn("VColorModelSparseHist::requires RGB image\n");
    return false;
}

VRgb pixel(const VImage& image, int index)
{
    // The index counts pixels row by row within one layer: with 10 columns, index 23 is row 2,
    // column 3.
    const unsigned int cols = image.inq_no_cols();
    const unsigned int r = static_cast<unsigned int>(index) / cols, c = static_cast<unsigned int>(index) % cols;
    return VRgb(image.inq(r, c, 0), image.inq(r, c, 1), image.inq(r, c, 2));
}

}  // namespace

VColorModelSparseHist::VColorModelSparseHist(int b) : bits(b)
{
    if (b < 1 || b > 8) {
        VWarn("VColorModelSparseHist::VColorModelSparseHist -- %d bits per channel is outside 1 .. 8\n", b);
        // Clamping keeps the shift within 0 to 7 and the table size of KeyCounter valid: 0 becomes
        // 1 and 12 becomes 8.
        bits = std::min(8, std::max(1, b));
    }
}

int VColorModelSparseHist::map_rgb_to_key(const VRgb& c) const
{
    // With 5 bits the shift is 3, and (200, 100, 50) gives 25 | 12 << 8 | 6 << 16 = 396313.
    const int s = shift();
    return (c.inq_r() >> s) | (c.inq_g() >> s) << 8 | (c.inq_b() >> s) << 16;
}

VRgb VColorModelSparseHist::map_key_to_rgb(int key) const
{
    // The dropped low bits come back as zeros: with 5 bits, key 396313 gives (200, 96, 48), though
    // it may have been counted from (200, 100, 50).
    const int s = shift();
    return VRgb(static_cast<unsigned char>((key & 0xff) << s), static_cast<unsigned char>(((key >> 8) & 0xff) << s),
                static_cast<unsigned char>(((key >> 16) & 0xff) << s));
}

void VColorModelSparseHist::add(const VRgb& colour)
{
    ++bins[map_rgb_to_key(colour)];
    ++total;
}

void VColorModelSparseHist::train(const VImage& image, const VArray& mask)
{
    if (!three_layers(image))
        return;
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    // The element count is tested as well because the loop below reads the mask linearly, rows *
    // cols values from its start; further layers of the mask play no part.
    if (mask.inq_no_rows() != rows || mask.inq_no_cols() != cols || mask.inq_no_elements() < size_t(rows) * cols) {
        VWarn("VColorModelSparseHist::train -- the mask has %u x %u elements, the image %u x %u\n",
              mask.inq_no_rows(), mask.inq_no_cols(), rows, cols);
        return;
    }
    KeyCounter counter(bits);
    const size_t plane = static_cast<size_t>(rows) * cols;
    const unsigned char* red = image.inq_data_ptr();
    // Layers are stored as whole planes one after the other, so in a 4 x 5 image green starts at
    // byte 20 and blue at byte 40.
    const unsigned char* green = red + plane;
    const unsigned char* blue = green + plane;
    const double* m = mask.inq_data_ptr();
    for (size_t i = 0; i < plane; ++i)
        if (m[i] != 0.0)
            counter.add(red[i], green[i], blue[i]);
    // The total is replaced, not increased, and is capped at the largest int. A mask that selects
    // nothing therefore leaves a total of 0 beside any older bins, and inq_probability then
    // answers 0.
    total = static_cast<int>(std::min<long long>(counter.merge_into(&bins), 0x7fffffff));
}

void VColorModelSparseHist::train(const VImage& image, const VCircle& circle)
{
    if (!three_layers(image))
        return;
    total = 0;
    VCircleIterator it(image, circle);
    // A negative index ends the walk.
    for (int index = it.inq_next_index(); index >= 0; index = it.inq_next_index()) {
        const VRgb colour = pixel(image, index);
        add(colour);
        // The index refers to the image of this call. A key that does not occur in this circle
        // keeps the index recorded by an earlier training.
        representatives[map_rgb_to_key(colour)] = index;
    }
}

void VColorModelSparseHist::train(const VImage& image, const VCircle& circle, const VImage& mask,
                                  unsigned char value)
{
    if (!three_layers(image))
        return;
    if (mask.inq_no_rows() != image.inq_no_rows() || mask.inq_no_cols() != image.inq_no_cols() ||
        mask.inq_no_layers() < 1) {
        VWarn("VColorModelSparseHist::train -- the mask image is not of the image's size\n");
        return;
    }
    total = 0;
    const unsigned int cols = image.inq_no_cols();
    VCircleIterator it(image, circle);
    for (int index = it.inq_next_index(); index >= 0; index = it.inq_next_index()) {
        const unsigned int r = static_cast<unsigned int>(index) / cols, c = static_cast<unsigned int>(index) % cols;
        // Bins added here get no representative, so the two maps can differ in size afterwards,
        // and inq_top_representative_indices then refuses.
        if (mask.inq(r, c, 0) == value)
            add(pixel(image, index));
    }
}

void VColorModelSparseHist::train(const std::vector<VRgb>& colours)
{
    total = 0;
    for (const VRgb& c : colours)
        add(c);
}

double VColorModelSparseHist::inq_probability(const VRgb& colour) const
{
    const auto it = bins.find(map_rgb_to_key(colour));
    // Bins can outlive a training that counted nothing, so the total is tested apart from the bin
    // to avoid dividing by zero.
    if (it == bins.end() || total == 0)
        return 0.0;
    return static_cast<double>(it->second) / total;
}

VRgb VColorModelSparseHist::inq_closest_bin(const VRgb& colour) const
{
    const int key = map_rgb_to_key(colour);
    // The own bin must be looked up first, because distances run to a bin's lowest colour. With 1
    // bit, (127, 0, 0) belongs to the bin of (0, 0, 0) at distance 127, yet the bin of (128, 0, 0)
    // lies at distance 1.
    if (bins.count(key))
        return map_key_to_rgb(key);
    // 765 is 3 * 255, the largest L1 distance two colours can have. The strict comparison below
    // keeps the first, and so lowest, key among equals.
    int best = 765;
    VRgb result(0, 0, 0);
    for (const auto& kv : bins) {
        const VRgb c = map_key_to_rgb(kv.first);
        const int d = colour.inq_L1_distance(c);
        if (d < best) {
            best = d;
            result = c;
        }
    }
    return result;
}

long long VColorModelSparseHist::sample_positions() const
{
    long long sum = 0;
    for (const auto& kv : bins)
        sum += std::max(0, kv.second);
    // The sum exceeds the total when bins of earlier trainings remain: counts adding up to 50 with
    // a total of 20 give 20 positions, which fall in the lowest keys.
    return std::min<long long>(sum, total);
}

VRgb VColorModelSparseHist::inq_sample() const
{
    const long long n = sample_positions();
    if (n <= 0)
        return VRgb(0, 0, 0);
    const long long u = VRandInt(static_cast<unsigned int>(n - 1));
    long long start = 0;
    for (const auto& kv : bins) {
        // Each bin covers as many positions as its count. With counts 3 and 2, positions 0 to 2
        // give the first bin and 3 and 4 the second.
        start += std::max(0, kv.second);
        if (u < start)
            return map_key_to_rgb(kv.first);
    }
    return map_key_to_rgb(bins.rbegin()->first);
}

std::vector<VRgb> VColorModelSparseHist::inq_samples(int n) const
{
    const long long positions = sample_positions();
    if (n <= 0 || positions <= 0)
        return {};
    std::vector<long long> drawn(static_cast<size_t>(n));
    for (long long& u : drawn)
        u = VRandInt(static_cast<unsigned int>(positions - 1));
    // Sorting the draws lets a single pass over the bins serve all of them, where separate calls
    // of inq_sample would each scan from the start.
    std::sort(drawn.begin(), drawn.end());
    std::vector<VRgb> emitted;
    emitted.reserve(drawn.size());
    size_t next = 0;
    long long end = 0;
    for (auto it = bins.begin(); it != bins.end() && next < drawn.size(); ++it) {
        end += std::max(0, it->second);
        const VRgb colour = map_key_to_rgb(it->first);
        // One bin may take several draws: with bins ending at 3 and 5, the draws 0, 2, 4 give the
        // first colour twice and the second once.
        while (next < drawn.size() && drawn[next] < end) {
            emitted.push_back(colour);
            ++next;
        }
    }
    // The colours were emitted in key order, so a random permutation is applied to take that order
    // out of the result.
    const VRandPerm order(static_cast<unsigned int>(emitted.size()));
    std::vector<VRgb> out(emitted.size());
    for (size_t k = 0; k < emitted.size(); ++k)
        out[k] = emitted[order.inq(static_cast<unsigned int>(k))];
    return out;
}

VArray VColorModelSparseHist::inq_samples_array(int n) const
{
    const std::vector<VRgb> samples = inq_samples(n);
    if (samples.empty())
        return VArray();
    const unsigned int count = static_cast<unsigned int>(samples.size());
    VArray out(3, count);
    for (unsigned int k = 0; k < count; ++k) {
        *out.inq_data_ptr(0, k) = samples[k].inq_r();
        *out.inq_data_ptr(1, k) = samples[k].inq_g();
        *out.inq_data_ptr(2, k) = samples[k].inq_b();
    }
    return out;
}

std::vector<int> VColorModelSparseHist::inq_top_representative_indices(int n) const
{
    if (representatives.size() != bins.size()) {
        VWarn("VColorModelSparseHist::inq_top_representative_indices -- representative indices not initialised\n");
        return {};
    }
    if (n <= 0)
        return {};
    std::vector<std::pair<int, int>> by_count(bins.begin(), bins.end());
    // The pairs arrive in ascending key order and the sort is stable, so among bins of equal count
    // the lowest key comes first.
    std::stable_sort(by_count.begin(), by_count.end(),
                     [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.second > b.second; });
    std::vector<int> out(static_cast<size_t>(n), -1);
    // The two maps are of equal size here, so this bound also keeps by_count[j] in range; entries
    // past it stay -1.
    const size_t filled = std::min(out.size(), representatives.size());
    for (size_t j = 0; j < filled; ++j) {
        const auto it = representatives.find(by_count[j].first);
        if (it != representatives.end())
            out[j] = it->second;
    }
    return out;
}

VColorModelSparseHist VColorModelSparseHist::inq_intersection(const VColorModelSparseHist& other) const
{
    // Keys are compared as plain numbers, so both histograms must use the same bit count for the
    // result to be meaningful; it is not checked here.
    VColorModelSparseHist out(bits);
    long long sum = 0;
    for (const auto& kv : bins) {
        const auto it = other.bins.find(kv.first);
        if (it == other.bins.end())
            continue;
        const int c = std::min(kv.second, it->second);
        // Keys are visited in ascending order, so each new one belongs at the end of the result.
        out.bins.emplace_hint(out.bins.end(), kv.first, c);
        sum += c;
    }
    out.total = static_cast<int>(std::min<long long>(sum, 0x7fffffff));
    return out;
}

VColorModelSparseHist VColorModelSparseHist::inq_complement(const VColorModelSparseHist& other) const
{
    VColorModelSparseHist out(*this);
    for (const auto& kv : other.bins) {
        const auto it = out.bins.find(kv.first);
        // Presence alone decides: a bin of count 100 is removed even if other holds that key only
        // once.
        if (it == out.bins.end())
            continue;
        out.total -= it->second;
        out.bins.erase(it);
    }
    return out;
}

VArrayInt VColorModelSparseHist::inq_histogram_bin_map(const VImage& image, int bits, int* no_bins)
{
    if (no_bins)
        *no_bins = 0;
    if (bits < 1 || bits > 8) {
        VWarn("VColorModelSparseHist::inq_histogram_bin_map -- %d bits per channel is outside 1 .. 8\n", bits);
        return VArrayInt();
    }
    if (!three_layers(image))
        return VArrayInt();
    const unsigned int rows = image.inq_no_rows(), cols = image.inq_no_cols();
    const size_t plane = static_cast<size_t>(rows) * cols;
    const int s = 8 - bits;
    const unsigned char* red = image.inq_data_ptr();
    const unsigned char* green = red + plane;
    const unsigned char* blue = green + plane;
    std::vector<int> keys(plane);
    for (size_t i = 0; i < plane; ++i)
        keys[i] = (red[i] >> s) | (green[i] >> s) << 8 | (blue[i] >> s) << 16;
    std::vector<int> distinct(keys);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    VArrayInt out(rows, cols);
    int* o = out.inq_data_ptr();
    // Every key is present in the sorted list, so lower_bound finds its exact position. Keys 7, 2,
    // 7, 9 give the list 2, 7, 9 and the bin numbers 1, 0, 1, 2.
    for (size_t i = 0; i < plane; ++i)
        o[i] = static_cast<int>(std::lower_bound(distinct.begin(), distinct.end(), keys[i]) - distinct.begin());
    if (no_bins)
        *no_bins = static_cast<int>(distinct.size());
    return out;
}

bool VColorModelSparseHist::write_to_stream_8bit(ZWStream& stream) const
{
    int largest = 0;
    for (const auto& kv : bins)
        largest = std::max(largest, kv.second);
    // This divisor brings the largest count to 255 or less: 255 gives 1, 256 gives 2 and 1000
    // gives 4, storing 250. In the last case counts below 4 become 0 and are left out.
    const int d = (largest >> 8) + 1;
    int written = 0;
    // The record count precedes the records in the stream, so it is found in a pass of its own.
    // Its condition must match the skip in the writing loop, or a reader would expect the wrong
    // number of records.
    for (const auto& kv : bins)
        written += kv.second / d > 0 ? 1 : 0;
    stream.put(bits);
    stream.put(written);
    for (const auto& kv : bins) {
        const int c = kv.second / d;
        if (c <= 0)
            continue;
        stream.put(kv.first);
        stream.put(static_cast<unsigned char>(c & 0xff));
    }
    return stream.is_good();
}

bool VColorModelSparseHist::read_from_stream_8bit(ZRStream& stream)
{
    bins.clear();
    total = 0;
    // Every failure leaves through here, so records already read are dropped as well.
    auto refuse = [this](const char* why) {
        VWarn("VColorModelSparseHist::read_from_stream_8bit -- %s\n", why);
        bins.clear();
        total = 0;
        return false;
    };
    int read_bits = 0, records = 0;
    if (!stream.get(&read_bits))
        return refuse("the stream ends before the bit count");
    if (read_bits < 1 || read_bits > 8)
        return refuse("the bit count is outside 1 .. 8");
    if (!stream.get(&records))
        return refuse("the stream ends before the record count");
    const long long left = stream.inq_known_nbytes_left();
    // A negative left means the length is not known, and then only s_max_records limits the count.
    // Otherwise 100 records, for example, need at least 500 bytes.
    if (records < 0 || records > s_max_records || (left >= 0 && records * s_record_bytes > left))
        return refuse("the record count does not fit the bytes left");
    long long sum = 0;
    for (int i = 0; i < records; ++i) {
        int key = 0;
        unsigned char count = 0;
        if (!stream.get(&key) || !stream.get(&count))
            return refuse("the stream ends inside a record");
        bins[key] = count;
        sum += count;
    }
    // Set only once all records are in, so a refused stream leaves the previous bit count in
    // place.
    bits = read_bits;
    total = static_cast<int>(std::min<long long>(sum, 0x7fffffff));
    return true;
}

}  // namespace HLXVisionLib
