// VPartitionSegment: one stretch [start, end) of a partition of the line.
#pragma once

namespace HLXVisionLib {

class VPartitionSegment
{
public:
    VPartitionSegment() = default;
    // start must be below end, else a warning and (0, 0).
    VPartitionSegment(double start, double end);

    // start must be below end, else a warning and no change.
    void set(double start, double end);
    void set_start(double value) { start = value; }
    void set_end(double value) { end = value; }
    double inq_start() const { return start; }
    double inq_end() const { return end; }

private:
    double start = 0.0;
    double end = 0.0;
};

}  // namespace HLXVisionLib
