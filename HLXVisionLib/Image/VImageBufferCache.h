// VImageBufferCache: the byte buffers of photograph-sized images, kept when
// an image lets go of one for the next image of exactly the same size.
// Fresh memory costs the kernel a page fault and a cleared page on the first
// touch of each page; for a 24-megapixel picture that is a fair share of a
// warp drawn into it, and a warp repeated after every slider move frees one
// result just before it makes the next of the same size.
//
// Only buffers of at least min_bytes are kept, no more than max_blocks of
// them and max_bytes in all (the longest kept go first). A kept buffer's
// pages are offered back to the kernel to take whenever it needs memory
// (MADV_FREE), so keeping one never holds memory the system runs short of.
// A buffer taken from the cache holds whatever its last image left there
// (or zeros where the kernel took its pages back): only callers that write
// every byte take them (VImage::create_for_overwrite); every image gives
// its buffer back. Thread-safe.
//
//   unsigned char* p = VImageBufferCache::take(n);   // n bytes
//   ...
//   VImageBufferCache::give_back(p, n);              // the same n
#pragma once

#include <cstddef>

namespace HLXVisionLib {

class VImageBufferCache
{
public:
    static constexpr size_t min_bytes = size_t(8) << 20;
    static constexpr size_t max_bytes = size_t(256) << 20;
    static constexpr size_t max_blocks = 4;

    // n bytes (n > 0) for a caller that writes all of them: a kept buffer
    // of exactly n bytes when there is one, else new[] memory (which throws
    // std::bad_alloc when there is none).
    static unsigned char* take(size_t n);
    // Ends the use of a buffer of n bytes from take(n) or new[]: kept when
    // it is large enough, else delete[]d. nullptr is ignored.
    static void give_back(unsigned char* buffer, size_t n);
    // delete[]s every kept buffer.
    static void release_all();

    static size_t inq_kept_blocks();
    static size_t inq_kept_bytes();
};

}  // namespace HLXVisionLib
