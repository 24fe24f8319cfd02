// Short plain-text report about the machine: operating-system version, host
// name, processor, core count, model and memory. Every query answers an
// empty text when the system cannot tell; none throws.
#pragma once

#include "ZLibrary/Core/ZUString.h"

class ZSysInfo
{
public:
    ZSysInfo() = default;
    ~ZSysInfo() = default;

    // "major.minor.patch" of the running kernel; empty when the major
    // number is not positive.
    ZUString inq_operating_system();
    ZUString inq_computer_name();
    // Processor brand text.
    ZUString inq_processor();
    // Physical core count in decimal.
    ZUString inq_num_physical_proc();
    ZUString inq_system_model();
    ZUString inq_system_manufacturer();
    // "Physical Memory: N MB\n" and "User Memory: N MB\n" (MiB).
    ZUString inq_os_memory_info();

    // Not available on this platform: always empty.
    ZUString inq_os_language();
    ZUString inq_bios();
    ZUString inq_bios_date();
    ZUString inq_memory();
    ZUString inq_free_disk_space();
    ZUString inq_current_time();
    bool inq_virtual_machine();

    // The whole report, one labelled line per item.
    ZUString inq_all_sys_info();
};
