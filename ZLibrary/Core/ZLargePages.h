// ZLargePages: asks the kernel to back a large buffer with large (2 MB)
// pages. Fresh memory costs a page fault per 4 KB page on its first touch;
// for a photograph-sized buffer written through once that outweighs much of
// the work that fills it. Only the whole large pages inside the buffer are
// advised, so the allocator's bookkeeping around it stays on ordinary pages;
// buffers under 4 MB and systems without the advice are left as they are.
// Call it on memory not yet touched; the contents are not changed.
#pragma once

#include <cstddef>

namespace ZLargePages {

void advise(void* buffer, std::size_t bytes);

}  // namespace ZLargePages
