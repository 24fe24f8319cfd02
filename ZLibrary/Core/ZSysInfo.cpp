#include "ZLibrary/Core/ZSysInfo.h"

#include "ZLibrary/Core/zsysinfo_linux.h"

#include <string>

namespace {

// Kernel texts are bytes; they become codes one byte each.
ZUString from_bytes(const std::string& s)
{
    if (s.empty())
        return ZUString();
    return ZUString(s.c_str());
}

ZUString decimal(long long v)
{
    return from_bytes(std::to_string(v));
}

}  // namespace

ZUString ZSysInfo::inq_operating_system()
{
    int major = 0, minor = 0, patch = 0;
    if (!zsysinfo_linux::parse_release(zsysinfo_linux::kernel_release(), &major, &minor, &patch) ||
        major <= 0)
        return ZUString();
    return from_bytes(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch));
}

ZUString ZSysInfo::inq_computer_name()
{
    return from_bytes(zsysinfo_linux::host_name());
}

ZUString ZSysInfo::inq_processor()
{
    return from_bytes(zsysinfo_linux::processor_brand());
}

ZUString ZSysInfo::inq_num_physical_proc()
{
    const int n = zsysinfo_linux::physical_core_count();
    if (n < 1)
        return ZUString();
    return decimal(n);
}

ZUString ZSysInfo::inq_system_model()
{
    return from_bytes(zsysinfo_linux::system_model());
}

ZUString ZSysInfo::inq_system_manufacturer()
{
    return from_bytes(zsysinfo_linux::system_vendor());
}

ZUString ZSysInfo::inq_os_memory_info()
{
    const unsigned long long physical = zsysinfo_linux::physical_memory_bytes() >> 20;
    const unsigned long long user = zsysinfo_linux::user_memory_bytes() >> 20;
    const std::string text = "Physical Memory: " + std::to_string(physical) + " MB\n" +
                             "User Memory: " + std::to_string(user) + " MB\n";
    return from_bytes(text);
}

ZUString ZSysInfo::inq_os_language()
{
    return ZUString();
}

ZUString ZSysInfo::inq_bios()
{
    return ZUString();
}

ZUString ZSysInfo::inq_bios_date()
{
    return ZUString();
}

ZUString ZSysInfo::inq_memory()
{
    return ZUString();
}

ZUString ZSysInfo::inq_free_disk_space()
{
    return ZUString();
}

ZUString ZSysInfo::inq_current_time()
{
    return ZUString();
}

bool ZSysInfo::inq_virtual_machine()
{
    return false;
}

ZUString ZSysInfo::inq_all_sys_info()
{
    ZUString report;
    report += ZUString("Operating System: \t") + inq_operating_system() + ZUString("\n");
    report += ZUString("Computer Name: \t") + inq_computer_name() + ZUString("\n");
    report += ZUString("Processor: \t") + inq_processor() + ZUString("\n");
    report += ZUString("Number of Physical Processors: ") + inq_num_physical_proc() + ZUString("\n");
    report += ZUString("System Model: ") + inq_system_model() + ZUString("\n");
    report += ZUString("System Manufacturer: ") + inq_system_manufacturer() + ZUString("\n");
    report += inq_os_memory_info();
    return report;
}
