// VColorModelSparseHist: the colours of an image region counted in a sparse
// histogram over quantised RGB. Each channel keeps its top `bits` bits; with
// s = 8 - bits the key of (red, green, blue) is
// (red >> s) | (green >> s) << 8 | (blue >> s) << 16, and only keys that
// occur are stored. The colour of a key is the lowest colour of its bin.
//
//   VColorModelSparseHist hist(5);
//   hist.train(photo, mask);
//   ZData bytes;
//   ZWMemory out(&bytes);
//   hist.write_to_stream_8bit(out);
//
// The 8-bit stream form (big-endian): the bit count (int32), the record
// count (int32), then per bin in ascending key order the key (int32) and
// its count scaled to 1 .. 255 (uint8). Scaling divides every count by
// (largest >> 8) + 1; bins that fall to 0 are not written.
//
// Every training first sets the total to 0 and then adds its samples; bins
// of earlier trainings stay and keep growing, so probabilities (count over
// total) may exceed 1 after several trainings.
#pragma once

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Image/VRgb.h"

#include <map>
#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VCircle;
class VImage;

class VColorModelSparseHist
{
public:
    // Bits kept per channel, 1 to 8; another count warns and is clamped.
    explicit VColorModelSparseHist(int bits);

    int map_rgb_to_key(const VRgb& colour) const;
    VRgb map_key_to_rgb(int key) const;

    // --- Training ------------------------------------------------------------------
    // Every pixel whose mask value at (row, column) is not 0. An image
    // without three layers, or a mask of another size, warns and leaves the
    // histogram as it was.
    void train(const VImage& image, const VArray& mask);
    // Every pixel of the circle, each recorded as the representative of its
    // key (the last one of a key wins).
    void train(const VImage& image, const VCircle& circle);
    // The circle's pixels whose mask value (first layer) equals value; no
    // representatives. A mask of another size warns and trains nothing.
    void train(const VImage& image, const VCircle& circle, const VImage& mask, unsigned char value);
    void train(const std::vector<VRgb>& colours);

    // --- Queries ---------------------------------------------------------------------
    // The colour's bin count over the total; 0 without that bin or total.
    double inq_probability(const VRgb& colour) const;
    // The colour's own bin, or the bin nearest by L1 distance (lowest key on
    // ties); black when no bin is closer than 765.
    VRgb inq_closest_bin(const VRgb& colour) const;
    // Colours drawn with probability proportional to the counts, over the
    // first min(total, sum of counts) positions; an empty histogram gives
    // black, and empty lists.
    VRgb inq_sample() const;
    std::vector<VRgb> inq_samples(int n) const;
    // The same as three rows (red, green, blue) and one column per sample.
    VArray inq_samples_array(int n) const;
    // The representatives of the n fullest bins, padded with -1; -1 also for
    // a bin without representative. A representative map of another size
    // than the bins warns and gives an empty list.
    std::vector<int> inq_top_representative_indices(int n) const;
    // The smaller count of every key present in both, total their sum, no
    // representatives.
    VColorModelSparseHist inq_intersection(const VColorModelSparseHist& other) const;
    // This histogram without the bins whose keys occur in other.
    VColorModelSparseHist inq_complement(const VColorModelSparseHist& other) const;
    // Per pixel the number of its colour's bin among the keys that occur in
    // the image, in ascending key order; *no_bins receives their count. An
    // image without three layers or bits outside 1 .. 8 warn and give an
    // empty array (and 0 bins).
    static VArrayInt inq_histogram_bin_map(const VImage& image, int bits, int* no_bins);

    // --- Stream --------------------------------------------------------------------
    // The stream form above; the stored counts are not changed. False when
    // the stream fails.
    bool write_to_stream_8bit(ZWStream& stream) const;
    // Empties the bins (not the representatives), then reads the stream
    // form: a repeated key overwrites its bin, the total is the sum of the
    // counts read. A short or failed stream, a bit count outside 1 .. 8 or a
    // record count beyond the bytes left give false with a warning and an
    // empty histogram.
    bool read_from_stream_8bit(ZRStream& stream);

    const std::map<int, int>& inq_bins() const { return bins; }
    const std::map<int, int>& inq_representatives() const { return representatives; }
    int inq_total() const { return total; }
    int inq_bits() const { return bits; }
    int inq_no_bins() const { return static_cast<int>(bins.size()); }

    // The most records a stream may announce: one per 8-bit colour.
    static constexpr int s_max_records = 1 << 24;

private:
    void add(const VRgb& colour);
    int shift() const { return 8 - bits; }
    // The number of positions the samplers draw from.
    long long sample_positions() const;

    std::map<int, int> bins;
    std::map<int, int> representatives;
    int total = 0;
    int bits = 8;
};

}  // namespace HLXVisionLib
