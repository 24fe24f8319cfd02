// How many processors to use, and whether the system is 64-bit.
#pragma once

class ZCpu
{
public:
    // Both answer the number of processors available to the process; 1 when
    // the system cannot tell.
    static int inq_n_logical_cores();
    static int inq_n_physical_cores();
    static bool inq_os_x64();
};
