// KYBodySessionInfoCommand: one edit command as the session-data collector
// records it: how many times in a row it was reported, the index of its
// name, and its named numbers as indices into the collector's parameter
// names with one value each.
#pragma once

#include <vector>

class ZRStream;
class ZWStream;

class KYBodySessionInfoCommand
{
public:
    KYBodySessionInfoCommand() = default;
    KYBodySessionInfoCommand(int command_index, std::vector<int> parameter_indices, std::vector<double> values);

    // Command index, value count, each (parameter index, value) pair, repeat
    // count; 32-bit big-endian integers, values narrowed to 32-bit floats.
    void write_to_stream(ZWStream& stream) const;
    // The form write_to_stream writes; values come back widened. A count
    // that is negative or needs more bytes than the stream is known to hold
    // (or more than a sane maximum) and a stream that ends early give a
    // warning and false, and leave the command as it was.
    bool read_from_stream(ZRStream& stream);

    int repeat_count = 1;
    int command_index = 0;
    std::vector<int> parameter_indices;
    std::vector<double> values;

    // More pairs than any edit command reports, by far.
    static constexpr int s_max_stream_values = 1 << 16;
};
