// The large-page advice, as the kernel records it: /proc/self/smaps lists
// every mapping with its flags, "hg" where huge pages were advised. The
// buffers are mapped here directly (a private anonymous mapping, the
// pointer 16 bytes in, as an allocator hands out a large block), so no
// earlier advice on reused memory can show.
#include "ZLibrary/Core/ZLargePages.h"

#include "ZLibrary/Image/ZGeneralPixelMap.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::uintptr_t large_page = std::uintptr_t(1) << 21;

bool kernel_has_large_pages()
{
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    return f.good();
}

// The VmFlags of the mapping that holds address a ("" when none does).
std::string flags_at(const void* a)
{
    const std::uintptr_t x = reinterpret_cast<std::uintptr_t>(a);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long begin = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (line.find(':') > line.find(' ') && (head >> std::hex >> begin >> dash >> end) && dash == '-') {
            inside = x >= begin && x < end;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return "";
}

bool advised_at(const void* a)
{
    return flags_at(a).find(" hg ") != std::string::npos;
}

// A mapping of n + 2 large pages, the buffer 16 bytes past its first large
// page boundary: the allocator's bookkeeping lies before it.
class Mapping
{
public:
    explicit Mapping(size_t n) : length(n + 2 * large_page)
    {
        base = static_cast<unsigned char*>(
            mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base == MAP_FAILED) {
            base = nullptr;
            return;
        }
        const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(base);
        buffer = reinterpret_cast<unsigned char*>(((b + large_page - 1) & ~(large_page - 1)) + 16);
    }
    ~Mapping()
    {
        if (base)
            munmap(base, length);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    unsigned char* buffer = nullptr;

private:
    unsigned char* base = nullptr;
    size_t length;
};

}  // namespace

TEST(ZLargePages, TheWholeLargePagesInsideALargeBufferAreAdvisedAndItsBytesKept)
{
    KYTEST_REQUIRE(kernel_has_large_pages(), "this kernel has no transparent huge pages");
    KYTEST_REQUIRE(!flags_at(&large_page).empty(), "/proc/self/smaps cannot be read");
    const size_t n = 5 * large_page + 1000;
    Mapping m(n);
    ASSERT_NE(m.buffer, nullptr);
    for (size_t i = 0; i < n; i += 4096)
        m.buffer[i] = static_cast<unsigned char>(i / 4096 * 7 + 1);
    std::vector<unsigned char> before(m.buffer, m.buffer + n);
    ASSERT_FALSE(advised_at(m.buffer + large_page)) << flags_at(m.buffer + large_page);

    ZLargePages::advise(m.buffer, n);

    EXPECT_EQ(std::memcmp(before.data(), m.buffer, n), 0);
    // The buffer starts 16 bytes past a boundary: its first large page is
    // not whole, nor is its last; the four between are advised.
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(m.buffer) - 16 + large_page;
    for (int k = 0; k < 4; ++k) {
        const void* inner = reinterpret_cast<const void*>(first + k * large_page);
        EXPECT_TRUE(advised_at(inner)) << "large page " << k << ": " << flags_at(inner);
        EXPECT_TRUE(advised_at(static_cast<const unsigned char*>(inner) + large_page - 1)) << k;
    }
    EXPECT_FALSE(advised_at(m.buffer)) << "the page with the allocator's bookkeeping: " << flags_at(m.buffer);
    EXPECT_FALSE(advised_at(reinterpret_cast<const void*>(first - 1)));
    EXPECT_FALSE(advised_at(reinterpret_cast<const void*>(first + 4 * large_page)));
}

TEST(ZLargePages, SmallBuffersAndNoBufferAreLeftAlone)
{
    KYTEST_REQUIRE(kernel_has_large_pages(), "this kernel has no transparent huge pages");
    KYTEST_REQUIRE(!flags_at(&large_page).empty(), "/proc/self/smaps cannot be read");
    // Under two large pages, even one that spans a whole large page.
    const size_t n = 2 * large_page - 1;
    Mapping m(n);
    ASSERT_NE(m.buffer, nullptr);
    ZLargePages::advise(m.buffer - 16, n);
    EXPECT_FALSE(advised_at(m.buffer)) << flags_at(m.buffer);
    EXPECT_FALSE(advised_at(m.buffer + large_page)) << flags_at(m.buffer + large_page);
    ZLargePages::advise(nullptr, 64 * large_page);
    ZLargePages::advise(m.buffer, 0);
}

// A photograph-sized pixel map asks for large pages for its rows, whatever
// allocator block it gets; a small one does not.
TEST(ZLargePages, LargePixelMapsAreAdvised)
{
    KYTEST_REQUIRE(kernel_has_large_pages(), "this kernel has no transparent huge pages");
    KYTEST_REQUIRE(!flags_at(&large_page).empty(), "/proc/self/smaps cannot be read");
    for (zpixelformat_t format : {zpf_bgra8, zpf_y16, zpf_bgra16}) {
        ZGeneralPixelMap map(2000, 1500, format);
        ASSERT_FALSE(map.inq_is_empty());
        const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(map.inq_data());
        const void* inner = reinterpret_cast<const void*>((b + large_page - 1) & ~(large_page - 1));
        EXPECT_TRUE(advised_at(inner)) << format << ": " << flags_at(inner);
    }
}
