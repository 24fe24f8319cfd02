// VPartition: the real line divided into positive and negative stretches,
// held as the state left of the first change point and the ascending list of
// parameters where the state flips. A change point opens the stretch to its
// right, so stretches are half-open [p_k, p_k+1). Every operation keeps the
// number of change points even: the two outer, unbounded stretches share the
// start state, which the combinations rely on.
//
// The readers accept only such lists. Narrowing to floats (the stream form)
// can make two neighbouring change points equal; equal neighbours are
// dropped in pairs, which keeps every state. A descending list, an odd
// count or a change point that is not finite is refused with a warning and
// leaves the partition as it was.
#pragma once

#include "HLXVisionLib/Graphs/VPartitionSegment.h"

#include <list>
#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VFile;

class VPartition
{
public:
    explicit VPartition(bool state = false);
    // Negative everywhere except [i, i + 1) for every element i (storage
    // order) that is not 0; a NaN counts as not 0.
    explicit VPartition(const VArray& values);

    void init(bool state);
    bool inq(double x) const;
    bool inq_start_state() const { return start_state; }
    const std::list<double>& inq_change_points() const { return change_points; }

    void set_positive_region(double a, double b);
    void set_negative_region(double a, double b);
    void set_not();
    VPartition inq_not() const;
    // Flips the state on exactly [a, b).
    void set_not(double a, double b);

    // Finite stretches of at most the given length change state; the outer
    // stretches are unbounded and stay.
    void remove_positive_segments_smaller_than(double length);
    VPartition inq_remove_positive_segments_smaller_than(double length) const;
    void remove_negative_segments_smaller_than(double length);
    VPartition inq_remove_negative_segments_smaller_than(double length) const;

    VPartition inq_or(const VPartition& other) const;
    void set_or(const VPartition& other);
    VPartition inq_nand(const VPartition& other) const;
    void set_nand(const VPartition& other);
    VPartition inq_and(const VPartition& other) const;
    void set_and(const VPartition& other);
    VPartition inq_nor(const VPartition& other) const;
    void set_nor(const VPartition& other);

    // The positive (negative) stretches cut to [a, b], ascending.
    std::vector<VPartitionSegment> inq_positive_segments(double a, double b) const;
    std::vector<VPartitionSegment> inq_negative_segments(double a, double b) const;
    double inq_total_positive(double a, double b) const;
    // True when [a, b] holds a stretch, that is when a < b.
    bool inq_no_segments(int a, int b) const;

    // The start state as a bool, the count as an int32, the change points as
    // floats. A failed read leaves the partition unchanged and puts the
    // stream into a failed state.
    void write_to_stream(ZWStream& stream) const;
    void read_from_stream(ZRStream& stream);
    // The start state as a file bool, the change points as a list of
    // doubles; false when the transfer (or, reading, the list) fails.
    bool write(VFile& file) const;
    bool read(VFile& file);

private:
    bool start_state = false;
    std::list<double> change_points;
};

}  // namespace HLXVisionLib
