// Kernel queries of Linux behind ZSysInfo and ZCpu. Every function answers
// an empty text or a non-positive number when the system cannot tell.
#pragma once

#include <cstdint>
#include <string>

namespace zsysinfo_linux {

// Release of the running kernel (uname), e.g. "6.1.0-18-amd64".
std::string kernel_release();
// Machine hardware name (uname), e.g. "x86_64".
std::string machine();
std::string host_name();
// Value of the first "model name" (or "Hardware"/"Processor") line of /proc/cpuinfo.
std::string processor_brand();
// Distinct (physical id, core id) pairs of /proc/cpuinfo; the processor
// count when the file lists no core ids; 0 when it cannot be read.
int physical_core_count();
// First line of the first readable file of the firmware's product tables.
std::string system_model();
std::string system_vendor();
// Installed memory in bytes, 0 when unknown.
uint64_t physical_memory_bytes();
// Memory available to user programs in bytes, 0 when unknown.
uint64_t user_memory_bytes();
// Processors online, 0 when unknown.
int online_processors();

// Parsing helpers, exposed for tests.
// Leading "major.minor.patch" numbers of a release text; a missing part is 0.
// Returns false when the text does not begin with a number.
bool parse_release(const std::string& release, int* major, int* minor, int* patch);
// Value of the first line whose key (before ':', trimmed) equals key.
std::string cpuinfo_value(const std::string& cpuinfo, const std::string& key);
int cpuinfo_physical_cores(const std::string& cpuinfo);
// Value in kB of key in /proc/meminfo text; -1 when absent.
long long meminfo_kb(const std::string& meminfo, const std::string& key);

}  // namespace zsysinfo_linux
