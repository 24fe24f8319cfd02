/*
 * Checks the Linux answers about the system, processor and memory. Live values are compared with
 * gethostname and sysconf where these give the same fact, and otherwise only by their format,
 * since they differ between machines. The parsers in zsysinfo_linux get fixed text instead, so
 * their exact results can be tested anywhere. The full report is rebuilt from the single queries,
 * which ties its lines to the values they return.
 */
#include "ZLibrary/Core/ZSysInfo.h"
#include "ZLibrary/Core/ZCpu.h"
#include "ZLibrary/Core/ZString.h"
#include "ZLibrary/Core/zsysinfo_linux.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Goes through set_from_ztstring, which replaces characters that do not fit in one byte with '?'.
// Empty text takes the other branch and never reaches the pointer conversion.
std::string to_bytes(const ZUString& u)
{
    ZString s;
    s.set_from_ztstring(u);
    return s.strlen() ? std::string(static_cast<const char*>(s)) : std::string();
}

// getline drops the newline and adds no empty line after a final one, so "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Expects the label at the very start of the line and parses what follows. stoll stops at the
// blank before the unit, so "User Memory: 512 MB" gives 512.
long long number_after(const std::string& line, const std::string& label)
{
    EXPECT_EQ(line.compare(0, label.size(), label), 0) << line;
    return std::stoll(line.substr(label.size()));
}

}  // namespace

TEST(ZSysInfo, OperatingSystemIsDottedVersion)
{
    ZSysInfo info;
    const std::string os = to_bytes(info.inq_operating_system());
    // regex_match must cover the whole text, so 6.1.0 passes while 6.1.0-18-amd64 or a two-part
    // version does not.
    EXPECT_TRUE(std::regex_match(os, std::regex("[1-9][0-9]*\\.[0-9]+\\.[0-9]+"))) << os;
}

TEST(ZSysInfo, ComputerNameIsTheHostName)
{
    char buf[256] = {};
    // The zeroed buffer and the size reduced by one guarantee a closing NUL, since gethostname
    // need not write one when it cuts a long name.
    ASSERT_EQ(gethostname(buf, sizeof buf - 1), 0);
    ZSysInfo info;
    EXPECT_EQ(to_bytes(info.inq_computer_name()), std::string(buf));
    EXPECT_FALSE(std::string(buf).empty());
}

TEST(ZSysInfo, ProcessorAndCores)
{
    ZSysInfo info;
    EXPECT_FALSE(to_bytes(info.inq_processor()).empty());
    const std::string cores = to_bytes(info.inq_num_physical_proc());
    // An ASSERT, because stoi below throws if the text does not start with a number.
    ASSERT_TRUE(std::regex_match(cores, std::regex("[1-9][0-9]*"))) << cores;
    EXPECT_LE(std::stoi(cores), 100000);
}

TEST(ZSysInfo, MemoryLinesArePlausible)
{
    ZSysInfo info;
    const std::vector<std::string> lines = lines_of(to_bytes(info.inq_os_memory_info()));
    // Exactly two lines are needed before they are indexed below.
    ASSERT_EQ(lines.size(), 2u);
    const long long physical = number_after(lines[0], "Physical Memory: ");
    const long long user = number_after(lines[1], "User Memory: ");
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Physical Memory: [0-9]+ MB")));
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("User Memory: [0-9]+ MB")));
    // At least 64 MiB and below 64 TiB; the user part cannot exceed the whole.
    EXPECT_GE(physical, 64);
    EXPECT_LT(physical, 64LL * 1024 * 1024);
    EXPECT_GT(user, 0);
    EXPECT_LE(user, physical);
    // MiB, not bytes or kB: the same as the page count says.
    const long long pages = sysconf(_SC_PHYS_PAGES);
    const long long page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0) {
        // Shifting by 20 divides by 1048576 and rounds down: 4194304 pages of 4096 bytes are
        // 17179869184 bytes, or 16384 MiB. The match is exact, so the query has to round down too.
        EXPECT_EQ(physical, (pages * page_size) >> 20);
    }
}

TEST(ZSysInfo, EmptyQueriesOfThisPlatform)
{
    ZSysInfo info;
    // On this platform these queries give empty text, and the virtual machine query gives false.
    EXPECT_EQ(info.inq_os_language().strlen(), 0);
    EXPECT_EQ(info.inq_bios().strlen(), 0);
    EXPECT_EQ(info.inq_bios_date().strlen(), 0);
    EXPECT_EQ(info.inq_memory().strlen(), 0);
    EXPECT_EQ(info.inq_free_disk_space().strlen(), 0);
    EXPECT_EQ(info.inq_current_time().strlen(), 0);
    EXPECT_FALSE(info.inq_virtual_machine());
}

TEST(ZSysInfo, ReportHasEveryLabelledLineInOrder)
{
    ZSysInfo info;
    const std::string report = to_bytes(info.inq_all_sys_info());
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.back(), '\n');
    const std::vector<std::string> lines = lines_of(report);
    // Six labelled values plus the two memory lines. A stray newline inside a value would change
    // the count and shift the lines checked below.
    ASSERT_EQ(lines.size(), 8u) << report;
    // The labels must match to the character: the first three end in a blank and a tab, the next
    // three in a blank only.
    EXPECT_EQ(lines[0], "Operating System: \t" + to_bytes(info.inq_operating_system()));
    EXPECT_EQ(lines[1], "Computer Name: \t" + to_bytes(info.inq_computer_name()));
    EXPECT_EQ(lines[2], "Processor: \t" + to_bytes(info.inq_processor()));
    EXPECT_EQ(lines[3], "Number of Physical Processors: " + to_bytes(info.inq_num_physical_proc()));
    EXPECT_EQ(lines[4], "System Model: " + to_bytes(info.inq_system_model()));
    EXPECT_EQ(lines[5], "System Manufacturer: " + to_bytes(info.inq_system_manufacturer()));
    // Only the labels are compared here, 17 and 13 characters long including the final blank.
    EXPECT_EQ(lines[6].compare(0, 17, "Physical Memory: "), 0);
    EXPECT_EQ(lines[7].compare(0, 13, "User Memory: "), 0);
    // The values are really there, not only the labels.
    EXPECT_GT(lines[0].size(), std::string("Operating System: \t").size());
    EXPECT_GT(lines[1].size(), std::string("Computer Name: \t").size());
    EXPECT_GT(lines[2].size(), std::string("Processor: \t").size());
}

TEST(ZCpu, CoreCountsAgreeAndArePositive)
{
    const int logical = ZCpu::inq_n_logical_cores();
    EXPECT_GE(logical, 1);
    // Here the physical count equals the logical one, so two hardware threads on one core count as
    // two. cpuinfo_physical_cores, tested below, does tell them apart.
    EXPECT_EQ(ZCpu::inq_n_physical_cores(), logical);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online > 0) {
        EXPECT_EQ(logical, online);
    }
}

TEST(ZCpu, SixtyFourBitSystem)
{
    // A 32-bit program on a 64-bit kernel must also answer true. Its pointers have 4 bytes, but a
    // machine name such as x86_64 contains "64".
    EXPECT_EQ(ZCpu::inq_os_x64(), sizeof(void*) == 8 || zsysinfo_linux::machine().find("64") != std::string::npos);
    EXPECT_TRUE(ZCpu::inq_os_x64() || sizeof(void*) == 4);
}

TEST(ZSysInfoLinux, ParseRelease)
{
    struct Case {
        const char* text;
        bool ok;
        int major, minor, patch;
    };
    const Case cases[] = {
        {"6.1.0-18-amd64", true, 6, 1, 0},
        {"5.15.153.1-microsoft-standard-WSL2", true, 5, 15, 153},
        {"4.9", true, 4, 9, 0},
        {"3", true, 3, 0, 0},
        {"10.0.22", true, 10, 0, 22},
        {"", false, 0, 0, 0},
        {"abc", false, 0, 0, 0},
        {"-1.2.3", false, 0, 0, 0},
        {"99999999999999999999.1", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // No row expects -7, so a part left unset in a successful parse is noticed, such as the
        // patch number of "3".
        int a = -7, b = -7, p = -7;
        EXPECT_EQ(zsysinfo_linux::parse_release(c.text, &a, &b, &p), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a, c.major) << c.text;
            EXPECT_EQ(b, c.minor) << c.text;
            EXPECT_EQ(p, c.patch) << c.text;
        }
    }
}

TEST(ZSysInfoLinux, CpuinfoParsing)
{
    // Two sockets, two cores each, two hardware threads per core.
    std::string info;
    // Numbers the processors from 0 to 7 across all three loops. With the thread loop outside the
    // core loop, the core ids within a socket run 0, 1, 0, 1, so threads of the same core are not
    // neighbours.
    int n = 0;
    for (int socket = 0; socket < 2; ++socket)
        for (int thread = 0; thread < 2; ++thread)
            for (int core = 0; core < 2; ++core) {
                info += "processor\t: " + std::to_string(n++) + "\n";
                info += "model name\t: Example CPU @ 3.00GHz\n";
                info += "physical id\t: " + std::to_string(socket) + "\n";
                info += "core id\t\t: " + std::to_string(core) + "\n\n";
            }
    // Eight entries hold four different pairs of physical id and core id. Counting core ids alone
    // would give 2, because both sockets use 0 and 1.
    EXPECT_EQ(zsysinfo_linux::cpuinfo_physical_cores(info), 4);
    EXPECT_EQ(zsysinfo_linux::cpuinfo_value(info, "model name"), "Example CPU @ 3.00GHz");
    EXPECT_EQ(zsysinfo_linux::cpuinfo_value(info, "missing"), "");

    // No core ids: the processor count.
    const std::string arm = "processor\t: 0\nBogoMIPS\t: 50\n\nprocessor\t: 1\nBogoMIPS\t: 50\n\n"
                            "Hardware\t: Example board\n";
    EXPECT_EQ(zsysinfo_linux::cpuinfo_physical_cores(arm), 2);
    // This value stands in a block of its own after the processors, so the lookup must search the
    // whole text and not just the first block.
    EXPECT_EQ(zsysinfo_linux::cpuinfo_value(arm, "Hardware"), "Example board");
    // Without any processor entry the count is 0, which a caller must be ready for.
    EXPECT_EQ(zsysinfo_linux::cpuinfo_physical_cores(""), 0);
}

TEST(ZSysInfoLinux, MeminfoParsing)
{
    const std::string meminfo = "MemTotal:       16777216 kB\nMemFree:         1000 kB\n"
                                "MemAvailable:    8388608 kB\nBroken: x kB\n";
    EXPECT_EQ(zsysinfo_linux::meminfo_kb(meminfo, "MemTotal"), 16777216);
    // 16 GiB is 16384 MiB.
    EXPECT_EQ((zsysinfo_linux::meminfo_kb(meminfo, "MemTotal") * 1024) >> 20, 16384);
    EXPECT_EQ(zsysinfo_linux::meminfo_kb(meminfo, "MemAvailable"), 8388608);
    // The name must match in full: "Mem" begins three of the lines, yet none of them may be taken.
    EXPECT_EQ(zsysinfo_linux::meminfo_kb(meminfo, "Mem"), -1);
    // A value that is not a number gives -1, the same as a missing name.
    EXPECT_EQ(zsysinfo_linux::meminfo_kb(meminfo, "Broken"), -1);
    EXPECT_EQ(zsysinfo_linux::meminfo_kb("", "MemTotal"), -1);
}

TEST(ZSysInfo, NumbersIgnoreTheUserLocale)
{
    // The string setlocale returns may be overwritten by a later call, so the old name is copied
    // before the locale changes.
    const char* old = setlocale(LC_ALL, nullptr);
    const std::string saved = old ? old : "C";
    KYTEST_REQUIRE(setlocale(LC_ALL, "de_DE.UTF-8"), "no German locale");
    ZSysInfo info;
    const std::string memory = to_bytes(info.inq_os_memory_info());
    const std::string os = to_bytes(info.inq_operating_system());
    // The locale applies to the whole process, so it is put back as soon as both texts have been
    // read.
    setlocale(LC_ALL, saved.c_str());
    // With German grouping 16384 would appear as 16.384, which the digits-only pattern rejects.
    EXPECT_TRUE(std::regex_match(memory, std::regex("Physical Memory: [0-9]+ MB\nUser Memory: [0-9]+ MB\n")))
        << memory;
    EXPECT_TRUE(std::regex_match(os, std::regex("[1-9][0-9]*\\.[0-9]+\\.[0-9]+"))) << os;
}
