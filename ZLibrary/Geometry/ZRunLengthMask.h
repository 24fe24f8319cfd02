// Run-length mask over an index range 0 .. N - 1: alternating run lengths,
// beginning with an outside run (0 when position 0 is inside). No run
// exceeds 32767; longer stretches are split by zero-length runs of the other
// kind (32767, 0, rest). A missing last inside run counts as 0.
//
// Packed order: the inside positions in increasing order; the inside
// position of rank k has packed index k. Data handled through a mask holds
// a elements per position: position p of a full array occupies elements
// p * a .. p * a + a - 1, packed index k of a packed array k * a .. k * a + a - 1.
#pragma once

#include "ZLibrary/Geometry/ZShortVectorN.h"

class ZVector;
class ZIntVector;
class ZShortMatrixMN;

class ZRunLengthMask
{
public:
    static constexpr int max_run = 32767;

    ZRunLengthMask() = default;
    // n runs with unspecified values, for callers that fill them and then
    // call compact.
    explicit ZRunLengthMask(int n) : runs(n) {}
    // The run list, copied unchanged.
    explicit ZRunLengthMask(ZShortVectorN const& r) : runs(r) {}
    ZRunLengthMask(ZRunLengthMask const& o) = default;
    ZRunLengthMask(ZRunLengthMask&& o) noexcept = default;
    ZRunLengthMask& operator=(ZRunLengthMask const& o) = default;
    ZRunLengthMask& operator=(ZRunLengthMask&& o) noexcept = default;
    ZRunLengthMask& operator=(ZShortVectorN const& r);

    // All n positions inside (no runs for n <= 0).
    void init_inside(int n);
    // All n positions outside (no runs for n <= 0).
    void init_outside(int n);
    // Inside where values[i] equals v.
    static ZRunLengthMask get_value_mask(ZShortVectorN const& values, short v);

    ZShortVectorN const& inq_runs() const { return runs; }
    ZShortVectorN& inq_runs() { return runs; }
    int inq_no_runs() const { return runs.inq_size(); }

    // N, the sum of the runs.
    int inq_total_length() const;
    // Sums of the odd-indexed and the even-indexed runs.
    int inq_inside_length() const;
    int inq_outside_length() const;
    // A position outside 0 .. N - 1 is reported and gives false.
    bool is_inside(int p) const;
    // The packed index of p, or -1 when p is outside or beyond N.
    int inq_packed_idx(int p) const;

    // Makes position p inside; a p outside 0 .. N - 1 changes nothing.
    void set_inside(int p);
    // Swaps inside and outside.
    void invert();
    // Merges runs across zero-length runs where the sum fits.
    void compact();

    // Inside where inside this mask or inside o (tests every position).
    ZRunLengthMask inq_union(ZRunLengthMask const& o) const;
    // Inside where inside both. With packed true the positions where o is
    // outside are dropped: entry k tells whether o's k-th inside position is
    // inside this mask.
    ZRunLengthMask inq_intersection(ZRunLengthMask const& o, bool packed) const;
    // m is a mask over this mask's packed order; the result covers this
    // mask's positions and is inside where this mask is inside and the
    // packed index is inside m.
    ZRunLengthMask inq_combine_with(ZRunLengthMask const& m) const;

    // packed := the elements of the inside positions, in packed order.
    void pack(ZShortVectorN const& full, ZShortVectorN& packed, int a) const;
    void pack(ZVector const& full, ZVector& packed, int a) const;
    // The packed elements written to the inside positions of full; the
    // outside elements stay, full is not resized.
    void unpack(ZVector const& packed, ZVector& full, int a) const;
    // Adds the packed elements to the inside positions of full (16-bit
    // wrap-around).
    void add_data(ZShortVectorN& packed, int a, ZShortVectorN* full) const;
    // Copies the packed elements to the inside positions of full.
    void set_data(ZIntVector& packed, int a, ZIntVector* full) const;
    // Adds a fixed-point linear model to the inside positions of full: for
    // the packed element r, full += (sum over c of m(r, c) * v_c) >> 12, with
    // a wrapping 32-bit accumulator and 16-bit wrap-around. m has one row per
    // packed element; shift must be 12.
    void fp_multiply_and_add_data(ZShortMatrixMN const& m, ZShortVectorN const& v, int shift,
                                  int a, ZShortVectorN* full) const;

private:
    // True when no run is negative; N and the inside length through the
    // pointers. Reports through the sink otherwise.
    bool measure(int line, long long* total, long long* inside) const;
    // Checks the sizes of a data operation; false after a report.
    bool check_data(int a, long long full_size, long long packed_size, int line) const;

    ZShortVectorN runs;
};
