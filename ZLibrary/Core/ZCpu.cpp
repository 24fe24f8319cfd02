/*
 * Answers processor questions from zsysinfo_linux, with one clamped count serving both core
 * queries.
 */
#include "ZLibrary/Core/ZCpu.h"

#include "ZLibrary/Core/zsysinfo_linux.h"

namespace {

int available_processors()
{
    const int n = zsysinfo_linux::online_processors();
    return n < 1 ? 1 : n;
}

}  // namespace

int ZCpu::inq_n_logical_cores()
{
    return available_processors();
}

int ZCpu::inq_n_physical_cores()
{
    return available_processors();
}

bool ZCpu::inq_os_x64()
{
    const std::string m = zsysinfo_linux::machine();
    // A 32-bit process can still answer true here; the pointer size decides only otherwise.
    if (m.find("64") != std::string::npos)
        return true;
    return sizeof(void*) == 8;
}
