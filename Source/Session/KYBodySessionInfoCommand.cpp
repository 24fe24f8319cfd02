#include "Source/Session/KYBodySessionInfoCommand.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <utility>

KYBodySessionInfoCommand::KYBodySessionInfoCommand(int command_index, std::vector<int> parameter_indices,
                                                   std::vector<double> values)
    : command_index(command_index), parameter_indices(std::move(parameter_indices)), values(std::move(values))
{
}

void KYBodySessionInfoCommand::write_to_stream(ZWStream& stream) const
{
    const size_t n = std::min(parameter_indices.size(), values.size());
    stream.put(command_index);
    stream.put(static_cast<int>(n));
    for (size_t i = 0; i < n; ++i)
    {
        stream.put(parameter_indices[i]);
        stream.put(static_cast<float>(values[i]));
    }
    stream.put(repeat_count);
}

bool KYBodySessionInfoCommand::read_from_stream(ZRStream& stream)
{
    int index = 0;
    int n = 0;
    if (!stream.get(&index) || !stream.get(&n))
    {
        VWarn("KYBodySessionInfoCommand::read_from_stream -- the command ends early\n");
        return false;
    }
    // Each pair takes 8 bytes and the repeat count 4 more.
    const long long known = stream.inq_known_nbytes_left();
    if (n < 0 || n > s_max_stream_values || (known >= 0 && 8LL * n + 4 > known))
    {
        VWarn("KYBodySessionInfoCommand::read_from_stream -- invalid value count %d\n", n);
        return false;
    }
    std::vector<int> indices(static_cast<size_t>(n));
    std::vector<double> read_values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        float value = 0.0f;
        if (!stream.get(&indices[static_cast<size_t>(i)]) || !stream.get(&value))
        {
            VWarn("KYBodySessionInfoCommand::read_from_stream -- the command ends early\n");
            return false;
        }
        read_values[static_cast<size_t>(i)] = value;
    }
    int count = 0;
    if (!stream.get(&count))
    {
        VWarn("KYBodySessionInfoCommand::read_from_stream -- the command ends early\n");
        return false;
    }
    command_index = index;
    parameter_indices = std::move(indices);
    values = std::move(read_values);
    repeat_count = count;
    return true;
}
