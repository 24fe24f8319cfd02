// Feeds arbitrary bytes to the session-data collector's readers: the first
// byte picks the record reader (odd) or the reader of the whole recorded
// work (even); the rest is the input. A refused input leaves the command or
// collector exactly as it was; an accepted one names only entries inside
// its tables, and written again and read back it writes the same bytes.
// Shared by the libFuzzer harness and the regression test over its corpus;
// any inconsistency aborts.
#pragma once

#include "Source/Session/KYBodySessionInfo.h"
#include "Source/Session/KYBodySessionInfoCommand.h"
#include "ZLibrary/Core/ZData.h"
#include "ZLibrary/Core/ZRMemory.h"
#include "ZLibrary/Core/ZWMemory.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz_session_info_detail {

using fuzz_support::check;

inline bool same(const ZData& a, const ZData& b)
{
    return a.inq_nbytes() == b.inq_nbytes() &&
           (a.inq_nbytes() == 0 || std::memcmp(a.inq_data(), b.inq_data(), a.inq_nbytes()) == 0);
}

inline bool same(const KYBodySessionInfoCommand& a, const KYBodySessionInfoCommand& b)
{
    return a.command_index == b.command_index && a.repeat_count == b.repeat_count &&
           a.parameter_indices == b.parameter_indices && a.values.size() == b.values.size() &&
           (a.values.empty() || std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0);
}

inline ZData written(const KYBodySessionInfoCommand& c)
{
    ZData out;
    ZWMemory w(&out);
    c.write_to_stream(w);
    return out;
}

inline ZData written(const KYBodySessionInfo& info)
{
    ZData out;
    ZWMemory w(&out);
    info.write_command_data(w);
    return out;
}

inline void one_command(const ZData& input)
{
    KYBodySessionInfoCommand c(3, {1, 2}, {0.5, -4.0});
    c.repeat_count = 6;
    const KYBodySessionInfoCommand before = c;
    ZRMemory in(input);
    if (!c.read_from_stream(in))
    {
        check(same(c, before));
        return;
    }
    check(c.parameter_indices.size() == c.values.size());
    check(c.values.size() * 8 + 12 <= static_cast<size_t>(input.inq_nbytes()));
    const ZData once = written(c);
    KYBodySessionInfoCommand again;
    ZRMemory back(once);
    check(again.read_from_stream(back));
    check(same(written(again), once));
}

inline void whole_work(const ZData& input)
{
    KYBodySessionInfo info(nullptr);
    info.add_command("SliderWaist", "SliderVal", 0.25);
    info.add_command("FaceSlider", "slider_id", 2, "value", 0.5);
    const ZData before = written(info);
    ZRMemory in(input);
    if (!info.read_command_data(in))
    {
        check(same(written(info), before));
        return;
    }
    const int no_commands = static_cast<int>(info.inq_command_names().inq_no_strings());
    const int no_params = static_cast<int>(info.inq_param_names().inq_no_strings());
    for (const KYBodySessionInfoCommand& c : info.inq_commands())
    {
        check(c.command_index >= 0 && c.command_index < no_commands);
        for (int p : c.parameter_indices)
            check(p >= 0 && p < no_params);
    }
    const ZData once = written(info);
    KYBodySessionInfo again(nullptr);
    ZRMemory back(once);
    check(again.read_command_data(back));
    check(same(written(again), once));
}

}  // namespace fuzz_session_info_detail

inline void fuzz_session_info_one(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const ZData input(data + 1, static_cast<int>(size - 1));
    if (data[0] & 1)
        fuzz_session_info_detail::one_command(input);
    else
        fuzz_session_info_detail::whole_work(input);
}
