#include "HLXVisionLib/Image/VImageBufferCache.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KY_IMAGE_CACHE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KY_IMAGE_CACHE_ASAN 1
#endif
#endif
#if defined(KY_IMAGE_CACHE_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace HLXVisionLib {

namespace {

struct Kept
{
    unsigned char* buffer;
    size_t bytes;
};

struct Cache
{
    std::mutex lock;
    std::deque<Kept> kept;  // oldest first
    size_t bytes = 0;
};

// Never destroyed: images held by other static objects may give their
// buffers back after this file's statics would have gone.
Cache& cache()
{
    static Cache* c = new Cache;
    return *c;
}

// The whole pages inside a kept buffer may be reclaimed by the kernel,
// which then reads as zeros; written again, a page is ours as before.
void offer_pages(unsigned char* buffer, size_t n)
{
#if defined(__linux__) && defined(MADV_FREE)
    const uintptr_t page = 4096;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(buffer), end = begin + n;
    const uintptr_t first = (begin + page - 1) & ~(page - 1), last = end & ~(page - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_FREE);
#else
    (void)buffer;
    (void)n;
#endif
}

// While kept, a buffer is out of bounds for the address checker.
void poison(unsigned char* buffer, size_t n)
{
#if defined(KY_IMAGE_CACHE_ASAN)
    ASAN_POISON_MEMORY_REGION(buffer, n);
#else
    (void)buffer;
    (void)n;
#endif
}

void unpoison(unsigned char* buffer, size_t n)
{
#if defined(KY_IMAGE_CACHE_ASAN)
    ASAN_UNPOISON_MEMORY_REGION(buffer, n);
#else
    (void)buffer;
    (void)n;
#endif
}

}  // namespace

unsigned char* VImageBufferCache::take(size_t n)
{
    if (n >= min_bytes) {
        Cache& c = cache();
        unsigned char* found = nullptr;
        {
            std::lock_guard<std::mutex> guard(c.lock);
            // The most recently kept first: its pages are the likeliest
            // still to be there.
            for (auto it = c.kept.rbegin(); it != c.kept.rend(); ++it)
                if (it->bytes == n) {
                    found = it->buffer;
                    c.bytes -= n;
                    c.kept.erase(std::next(it).base());
                    break;
                }
        }
        if (found) {
            unpoison(found, n);
            return found;
        }
    }
    return new unsigned char[n];
}

void VImageBufferCache::give_back(unsigned char* buffer, size_t n)
{
    if (buffer == nullptr)
        return;
    if (n < min_bytes || n > max_bytes) {
        delete[] buffer;
        return;
    }
    offer_pages(buffer, n);
    poison(buffer, n);
    // At most max_blocks + 1 to drop, so no memory is needed for them.
    Kept dropped[max_blocks + 1];
    size_t no_dropped = 0;
    {
        Cache& c = cache();
        std::lock_guard<std::mutex> guard(c.lock);
        try {
            c.kept.push_back(Kept{buffer, n});
            c.bytes += n;
        } catch (...) {
            // No room to note it: freed instead (this runs in destructors).
            dropped[no_dropped++] = Kept{buffer, n};
        }
        while (!c.kept.empty() && (c.kept.size() > max_blocks || c.bytes > max_bytes)) {
            dropped[no_dropped++] = c.kept.front();
            c.bytes -= c.kept.front().bytes;
            c.kept.pop_front();
        }
    }
    for (size_t i = 0; i < no_dropped; ++i) {
        unpoison(dropped[i].buffer, dropped[i].bytes);
        delete[] dropped[i].buffer;
    }
}

void VImageBufferCache::release_all()
{
    std::deque<Kept> dropped;
    {
        Cache& c = cache();
        std::lock_guard<std::mutex> guard(c.lock);
        dropped.swap(c.kept);
        c.bytes = 0;
    }
    for (const Kept& k : dropped) {
        unpoison(k.buffer, k.bytes);
        delete[] k.buffer;
    }
}

size_t VImageBufferCache::inq_kept_blocks()
{
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.kept.size();
}

size_t VImageBufferCache::inq_kept_bytes()
{
    Cache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.bytes;
}

}  // namespace HLXVisionLib
