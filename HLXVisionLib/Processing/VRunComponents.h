// VRunComponents: the connected components of a one-layer plane found on
// runs, the stretches of consecutive pixels of a row that take part, rather
// than pixel by pixel. Runs of neighbouring rows are joined where they share
// a column (four-connected) or where they share or touch diagonally a column
// (eight-connected). A component's runs in raster order start with the run
// holding its first pixel, so the components are numbered 1 .. count in the
// raster order of their first pixels, as a pixel labelling in raster order
// numbers them. No label image is made: callers flag components and paint
// their runs, count their pixels or list them.
//
//   VRunComponents parts;
//   parts.build(mask.inq_data_ptr(), rows, cols, VRunComponents::NonZero, false);
//   parts.paint(parts.meeting(seed.inq_data_ptr()), 1, out.inq_data_ptr());
//
// Planes of many pixels are scanned and joined in stripes of rows on the
// threads the thread policy gives, then joined across the stripes' borders;
// the result does not depend on the number of threads.
#pragma once

#include "HLXVisionLib/Geometry/VBlob.h"

#include <cstdint>
#include <vector>

namespace HLXVisionLib {

class VRunComponents
{
public:
    // Columns c0 .. c1 - 1 of one row.
    struct Run {
        int32_t c0, c1;
    };
    // Which pixels of a plane take part.
    enum Taking { NonZero, Zero };

    // The pixels of the rows x cols plane (row major) that are non-zero
    // (NonZero) or zero (Zero). work: the caller's estimate of the work in
    // the thread policy's units, where it knows the plane to hold many runs
    // (one unit a pixel is assumed, and at least that is taken).
    void build(const unsigned char* plane, int rows, int cols, Taking taking, bool eight_connected,
               long long work = 0);
    // The pixels of other's grid outside the runs of the components whose
    // entry in keep is non-zero (entry k for component k of other).
    void build_outside(const VRunComponents& other, const std::vector<uint8_t>& keep, bool eight_connected);
    // The pixels where either plane is non-zero.
    void build_either(const unsigned char* a, const unsigned char* b, int rows, int cols, bool eight_connected);

    int inq_count() const { return count; }
    int inq_rows() const { return rows; }
    int inq_cols() const { return cols; }
    const std::vector<Run>& inq_runs() const { return runs; }
    // The first run of each row; rows + 1 entries.
    const std::vector<int32_t>& inq_row_first() const { return row_first; }
    // Each run's component, 1 .. count.
    const std::vector<int32_t>& inq_components() const { return comp; }

    // Pixels per component, entry 0 the pixels of the grid outside every
    // run.
    std::vector<int32_t> sizes() const;
    // Flags (entry k for component k) the components holding a run in which
    // any byte of the rows x cols plane is non-zero.
    std::vector<uint8_t> meeting(const unsigned char* plane) const;
    // Sets the pixels of the components whose entry in take is non-zero to
    // value in the rows x cols plane out.
    void paint(const std::vector<uint8_t>& take, unsigned char value, unsigned char* out) const;
    // Blob number[k] lists component k's pixels (number[k] > 0; kept blobs
    // after entry 0, which lists the pixels outside every run when
    // store_background, else stays empty), each in raster order.
    VBlobVec blobs(const std::vector<int32_t>& number, int32_t kept, int width, bool store_background) const;

private:
    template <typename Src>
    void build_from(const Src& src, int n_rows, int n_cols, bool eight_connected, long long work);
    int32_t first_run(int s) const { return row_first[static_cast<size_t>(stripe_row[static_cast<size_t>(s)])]; }
    int stripes() const { return static_cast<int>(stripe_row.size()) - 1; }
    bool tally_per_stripe() const;
    std::vector<std::vector<int32_t>> tallies(bool per_stripe) const;

    int rows = 0, cols = 0;
    bool eight = false;
    std::vector<Run> runs;
    std::vector<int32_t> row_first;
    std::vector<int32_t> comp;
    int32_t count = 0;
    // The first row of each stripe; stripes + 1 entries.
    std::vector<int> stripe_row;
};

}  // namespace HLXVisionLib
