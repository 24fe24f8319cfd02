#include "Source/Session/KYBodySessionInfo.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <algorithm>
#include <utility>

using HLXVisionLib::VString;
using HLXVisionLib::VStringVector;

namespace {

int index_in(VStringVector* table, const VString& name)
{
    const int found = table->inq_index(name);
    if (found >= 0)
        return found;
    table->push_back(name);
    return static_cast<int>(table->inq_no_strings()) - 1;
}

}  // namespace

KYBodySessionInfo::KYBodySessionInfo(KYBodyMain* main) : main(main)
{
}

void KYBodySessionInfo::reset()
{
    command_names = VStringVector();
    param_names = VStringVector();
    commands.clear();
}

int KYBodySessionInfo::inq_command_index(const VString& name)
{
    return index_in(&command_names, name);
}

int KYBodySessionInfo::inq_param_index(const VString& name)
{
    return index_in(&param_names, name);
}

void KYBodySessionInfo::add_pairs(const VString& command, std::initializer_list<Pair> pairs)
{
    KYBodySessionInfoCommand record;
    record.command_index = inq_command_index(command);
    for (const Pair& pair : pairs)
    {
        record.parameter_indices.push_back(inq_param_index(*pair.name));
        record.values.push_back(pair.value);
    }
    add_or_merge_command(std::move(record));
}

void KYBodySessionInfo::add_command(const VString& command, const VString& p1, double v1)
{
    add_pairs(command, {{&p1, v1}});
}

void KYBodySessionInfo::add_command(const VString& command, const VString& p1, double v1, const VString& p2,
                                    double v2)
{
    add_pairs(command, {{&p1, v1}, {&p2, v2}});
}

void KYBodySessionInfo::add_command(const VString& command, const VString& p1, double v1, const VString& p2,
                                    double v2, const VString& p3, double v3)
{
    add_pairs(command, {{&p1, v1}, {&p2, v2}, {&p3, v3}});
}

void KYBodySessionInfo::add_command(const VString& command, const VString& p1, double v1, const VString& p2,
                                    double v2, const VString& p3, double v3, const VString& p4, double v4)
{
    add_pairs(command, {{&p1, v1}, {&p2, v2}, {&p3, v3}, {&p4, v4}});
}

void KYBodySessionInfo::add_command(const VString& command, const VString& p1, double v1, const VString& p2,
                                    double v2, const VString& p3, double v3, const VString& p4, double v4,
                                    const VString& p5, double v5)
{
    add_pairs(command, {{&p1, v1}, {&p2, v2}, {&p3, v3}, {&p4, v4}, {&p5, v5}});
}

void KYBodySessionInfo::add_command(const VString& command, const VString& p1, double v1, const VString& p2,
                                    double v2, const VString& p3, double v3, const VString& p4, double v4,
                                    const VString& p5, double v5, const VString& p6, double v6)
{
    add_pairs(command, {{&p1, v1}, {&p2, v2}, {&p3, v3}, {&p4, v4}, {&p5, v5}, {&p6, v6}});
}

void KYBodySessionInfo::add_command(const VString& command, VStringVector parameters, std::vector<double> values)
{
    const size_t names = parameters.inq_no_strings();
    if (values.size() < names)
        VWarn(VString("KYBodySessionInfo::add_command -- fewer values than parameters for ") + command +
              ", only the pairs both lists have are recorded\n");
    const size_t n = std::min(names, values.size());
    KYBodySessionInfoCommand record;
    record.command_index = inq_command_index(command);
    for (size_t i = 0; i < n; ++i)
    {
        record.parameter_indices.push_back(inq_param_index(parameters[static_cast<unsigned int>(i)]));
        record.values.push_back(values[i]);
    }
    add_or_merge_command(std::move(record));
}

void KYBodySessionInfo::add_or_merge_command(KYBodySessionInfoCommand command)
{
    if (!commands.empty() && commands.back().command_index == command.command_index)
    {
        command.repeat_count += commands.back().repeat_count;
        commands.back() = std::move(command);
        return;
    }
    commands.push_back(std::move(command));
}

double KYBodySessionInfo::get_param(KYBodySessionInfoCommand command, VString name) const
{
    const int wanted = param_names.inq_index(name);
    if (wanted < 0)
        return -1.0;
    const size_t n = std::min(command.parameter_indices.size(), command.values.size());
    for (size_t i = 0; i < n; ++i)
        if (command.parameter_indices[i] == wanted)
            return command.values[i];
    return -1.0;
}

void KYBodySessionInfo::write_command_data(ZWStream& stream) const
{
    // The string-vector writer does not change the list; it is not const.
    VStringVector commands_table = command_names;
    VStringVector params_table = param_names;
    commands_table.write_to_stream(stream);
    params_table.write_to_stream(stream);
    stream.put(static_cast<int>(commands.size()));
    for (const KYBodySessionInfoCommand& command : commands)
        command.write_to_stream(stream);
}

bool KYBodySessionInfo::read_command_data(ZRStream& stream)
{
    VStringVector read_command_names;
    VStringVector read_param_names;
    if (!read_command_names.read_from_stream(stream) || !read_param_names.read_from_stream(stream) ||
        !stream.is_good())
    {
        VWarn("KYBodySessionInfo::read_command_data -- the name tables cannot be read\n");
        return false;
    }
    int count = 0;
    if (!stream.get(&count))
    {
        VWarn("KYBodySessionInfo::read_command_data -- the record count cannot be read\n");
        return false;
    }
    // A record takes at least 12 bytes: its index, its value count and its
    // repeat count.
    const long long known = stream.inq_known_nbytes_left();
    if (count < 0 || count > s_max_stream_commands || (known >= 0 && 12LL * count > known))
    {
        VWarn("KYBodySessionInfo::read_command_data -- invalid record count %d\n", count);
        return false;
    }
    const int no_commands = static_cast<int>(read_command_names.inq_no_strings());
    const int no_params = static_cast<int>(read_param_names.inq_no_strings());
    std::vector<KYBodySessionInfoCommand> read_commands(static_cast<size_t>(count));
    for (KYBodySessionInfoCommand& command : read_commands)
    {
        if (!command.read_from_stream(stream))
            return false;
        bool valid = command.command_index >= 0 && command.command_index < no_commands;
        for (int index : command.parameter_indices)
            valid = valid && index >= 0 && index < no_params;
        if (!valid)
        {
            VWarn("KYBodySessionInfo::read_command_data -- a record names an entry beyond the tables\n");
            return false;
        }
    }
    command_names = read_command_names;
    param_names = read_param_names;
    commands = std::move(read_commands);
    return true;
}
