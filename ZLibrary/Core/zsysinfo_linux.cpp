#include "ZLibrary/Core/zsysinfo_linux.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include <sys/utsname.h>
#include <unistd.h>

namespace zsysinfo_linux {

namespace {

// Largest file read whole; the files read here are a few kilobytes.
const std::streamsize kMaxFileBytes = 4 * 1024 * 1024;

std::string read_text_file(const char* path)
{
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in)
        return std::string();
    std::string text;
    char buf[4096];
    while (in && static_cast<std::streamsize>(text.size()) < kMaxFileBytes) {
        in.read(buf, sizeof buf);
        text.append(buf, static_cast<size_t>(in.gcount()));
    }
    return text;
}

std::string trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string first_line(const std::string& s)
{
    const size_t nl = s.find('\n');
    return trim(nl == std::string::npos ? s : s.substr(0, nl));
}

// Reads a non-negative decimal number; false when none is there or it is
// implausibly long.
bool parse_uint(const std::string& s, size_t* pos, long long* out)
{
    size_t i = *pos;
    long long v = 0;
    int digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (++digits > 15)
            return false;
        v = v * 10 + (s[i] - '0');
        ++i;
    }
    if (digits == 0)
        return false;
    *pos = i;
    *out = v;
    return true;
}

std::string first_readable_line(std::initializer_list<const char*> paths)
{
    for (const char* p : paths) {
        // Device-tree strings end in NUL.
        std::string text = read_text_file(p);
        const size_t nul = text.find('\0');
        if (nul != std::string::npos)
            text.resize(nul);
        std::string line = first_line(text);
        if (!line.empty())
            return line;
    }
    return std::string();
}

}  // namespace

bool parse_release(const std::string& release, int* major, int* minor, int* patch)
{
    int parts[3] = {0, 0, 0};
    size_t pos = 0;
    for (int k = 0; k < 3; ++k) {
        long long v = 0;
        if (!parse_uint(release, &pos, &v) || v > 1000000) {
            if (k == 0)
                return false;
            break;
        }
        parts[k] = static_cast<int>(v);
        if (pos >= release.size() || release[pos] != '.')
            break;
        ++pos;
    }
    *major = parts[0];
    *minor = parts[1];
    *patch = parts[2];
    return true;
}

std::string cpuinfo_value(const std::string& cpuinfo, const std::string& key)
{
    std::istringstream in(cpuinfo);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        if (trim(line.substr(0, colon)) == key)
            return trim(line.substr(colon + 1));
    }
    return std::string();
}

int cpuinfo_physical_cores(const std::string& cpuinfo)
{
    std::set<std::pair<std::string, std::string>> cores;
    int processors = 0;
    std::string physical_id, core_id;
    bool have_core = false;

    auto end_block = [&]() {
        if (have_core)
            cores.insert({physical_id, core_id});
        physical_id.clear();
        core_id.clear();
        have_core = false;
    };

    std::istringstream in(cpuinfo);
    std::string line;
    while (std::getline(in, line)) {
        if (trim(line).empty()) {
            end_block();
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = trim(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        if (key == "processor") {
            // A new block without a blank line in between.
            end_block();
            ++processors;
        } else if (key == "physical id") {
            physical_id = value;
        } else if (key == "core id") {
            core_id = value;
            have_core = true;
        }
    }
    end_block();
    if (!cores.empty())
        return static_cast<int>(cores.size());
    return processors;
}

long long meminfo_kb(const std::string& meminfo, const std::string& key)
{
    std::istringstream in(meminfo);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos || trim(line.substr(0, colon)) != key)
            continue;
        std::string rest = trim(line.substr(colon + 1));
        size_t pos = 0;
        long long v = 0;
        if (!parse_uint(rest, &pos, &v))
            return -1;
        return v;
    }
    return -1;
}

std::string kernel_release()
{
    struct utsname u;
    if (uname(&u) != 0)
        return std::string();
    return std::string(u.release, strnlen(u.release, sizeof u.release));
}

std::string machine()
{
    struct utsname u;
    if (uname(&u) != 0)
        return std::string();
    return std::string(u.machine, strnlen(u.machine, sizeof u.machine));
}

std::string host_name()
{
    char buf[1024];
    std::memset(buf, 0, sizeof buf);
    if (gethostname(buf, sizeof buf - 1) != 0)
        return std::string();
    return std::string(buf);
}

std::string processor_brand()
{
    const std::string info = read_text_file("/proc/cpuinfo");
    for (const char* key : {"model name", "Hardware", "Processor", "cpu model", "cpu"}) {
        std::string v = cpuinfo_value(info, key);
        if (!v.empty())
            return v;
    }
    return std::string();
}

int physical_core_count()
{
    return cpuinfo_physical_cores(read_text_file("/proc/cpuinfo"));
}

std::string system_model()
{
    return first_readable_line({"/sys/devices/virtual/dmi/id/product_name",
                                "/sys/firmware/devicetree/base/model", "/proc/device-tree/model"});
}

std::string system_vendor()
{
    return first_readable_line({"/sys/devices/virtual/dmi/id/sys_vendor",
                                "/sys/devices/virtual/dmi/id/board_vendor"});
}

uint64_t physical_memory_bytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0)
        return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
    const long long kb = meminfo_kb(read_text_file("/proc/meminfo"), "MemTotal");
    return kb > 0 ? static_cast<uint64_t>(kb) * 1024u : 0u;
}

uint64_t user_memory_bytes()
{
    const std::string info = read_text_file("/proc/meminfo");
    long long kb = meminfo_kb(info, "MemAvailable");
    if (kb < 0)
        kb = meminfo_kb(info, "MemFree");
    return kb > 0 ? static_cast<uint64_t>(kb) * 1024u : 0u;
}

int online_processors()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    if (n < 1 || n > 1000000)
        return 0;
    return static_cast<int>(n);
}

}  // namespace zsysinfo_linux
